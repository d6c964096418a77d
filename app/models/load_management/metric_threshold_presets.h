#pragma once

#include "app/config/keyed_list.h"
#include "app/models/metric_thresholds.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// Built-in threshold sets by age group, and scaling of a set to an age group.
class MetricThresholdPresets {
public:
    // "U6" … "U21", "Senior", each a new object.
    static KeyedList<MetricThresholds> getPresets();
    // Exact name; "Amateur", "Professional" and "Masters" give the senior preset.
    static std::optional<MetricThresholds> getPresetByAgeGroup(const QString& name);
    static QStringList getAgeGroupNames();
    // The group's sprint threshold over the senior one; 1.0 for an empty or unknown name.
    static double speedScaleFactor(const QString& name);
    // Speeds scaled by the factor, accelerations by the group's share of the senior value;
    // with a factor of exactly 1.0 the given set unchanged.
    static MetricThresholds scaleThresholdsForAge(const MetricThresholds& thresholds, const QString& name);
};

} // namespace kv
