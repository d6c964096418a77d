#pragma once

#include "app/config/keyed_list.h"
#include "app/models/material_icon.h"

#include <QString>
#include <vector>

namespace kv {

// How a metric is combined over the players of a session. The order is a rank: consumers
// that know only mean, total and highest treat `leader` like `max`.
enum class MetricAggregation { avg, sum, max, leader };

// "MetricAggregation.avg" …
QString toString(MetricAggregation aggregation);

// A headline figure of a sport: a catalogue column with its own label and icon.
struct HighlightMetricDef {
    QString key;
    QString label;
    MaterialIcon icon;
    MetricAggregation aggregation = MetricAggregation::avg;

    bool operator==(const HighlightMetricDef&) const = default;
};

struct SportMetricConfig {
    std::vector<HighlightMetricDef> highlightMetrics;
};

// Lower-case sport key to its configuration: rugby, netball, soccer, hockey, cricket.
const KeyedList<SportMetricConfig>& sportConfigs();

// A speed in m/s with one decimal.
QString _ms(double value);
// "Sprint (>4.4 m/s)" and "HSR (2.5-4.4 m/s)", from the default thresholds; fixed texts.
const QString& sprintZoneLabel();
const QString& hsrZoneLabel();

} // namespace kv
