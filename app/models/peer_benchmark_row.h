#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// One row of `position_age_benchmarks` as the peer benchmarks page keeps it.
struct PeerBenchmarkRow {
    QString id;
    std::optional<int> competitionYear; // none: a default for every year
    std::optional<QString> positionGroup;
    std::optional<QString> position;
    QString metricKey;
    std::optional<double> mean;
    std::optional<double> p50;
    std::optional<double> p90;
    QString source; // "admin", "observed", or anything else as stored; empty when missing

    // id, sport, category and metric_key must be text, competition_year and sample_size numbers
    // or null, computed_at a time or null; anything else throws.
    static PeerBenchmarkRow fromGraphql(const Json& row);
    // The year as a number, or "Default".
    QString yearLabel() const;
    // The position, else the group, else "Global".
    QString scopeLabel() const;
    bool isObserved() const { return source == QLatin1String("observed"); }
    bool operator==(const PeerBenchmarkRow&) const = default;
};

// The benchmark metrics in their order, with their labels.
const std::vector<std::pair<QString, QString>>& peerBenchmarkMetrics();
// The metric's label; the key itself for one outside the list.
QString peerBenchmarkMetricLabel(const QString& key);
// "—" for none, a whole number without decimals, any other with one decimal.
QString peerBenchmarkValueText(std::optional<double> value);
// The trimmed text as a decimal number; none for empty text or text that is not a number.
std::optional<double> parsePeerBenchmarkValue(const QString& text);
// The value as an edit field starts with: none empty, a whole value with one zero decimal.
QString peerBenchmarkFieldText(std::optional<double> value);

// What a new admin default holds; an empty group or position goes out as null.
struct PeerBenchmarkDefault {
    QString sport;
    QString category;
    std::optional<QString> positionGroup;
    std::optional<QString> position;
    QString metricKey;
    std::optional<double> mean;
    std::optional<double> p50;
    std::optional<double> p90;
};

} // namespace kv
