/*
 * Supplies the headline metrics of each sport and the texts for the two speed zones. The table and
 * the labels are built on first use and then returned by reference, so callers share one copy that
 * stays valid for the run. The zone labels take their numbers from the default thresholds through
 * the same one-decimal formatter.
 */
#include "app/config/sport_metric_config.h"

#include "app/models/metric_thresholds.h"
#include "platform/base/number_format.h"

namespace kv {

QString toString(MetricAggregation aggregation) {
    // Indexed by the enumerator's value, so the names must follow the enum's order: sum is 1 and
    // gives "MetricAggregation.sum". A new enumerator needs a name here, or the lookup reads past
    // the end.
    static const char* const names[] = {"avg", "sum", "max", "leader"};
    return QStringLiteral("MetricAggregation.") + QLatin1String(names[int(aggregation)]);
}

namespace {

HighlightMetricDef highlight(const char* key, const char* label, const char* icon, MetricAggregation aggregation) {
    return {QString::fromUtf8(key), QString::fromUtf8(label), MaterialIcon{QString::fromUtf8(icon)}, aggregation};
}

} // namespace

const KeyedList<SportMetricConfig>& sportConfigs() {
    using A = MetricAggregation;
    // A key can occur twice within a sport: netball lists decelerations_3ms once as an average and
    // once as a sum. The key alone therefore does not identify an entry.
    static const KeyedList<SportMetricConfig> configs{
        {QStringLiteral("rugby"),
         {{highlight("distance_to_max_speed_m", "Avg Meters After Impact", "sports_rugby", A::avg),
           highlight("impact_count", "Total Impacts", "flash_on", A::sum),
           highlight("sprint_distance_m", "Sprint Distance Leader", "directions_run", A::leader)}}},
        {QStringLiteral("netball"),
         {{highlight("decelerations_3ms", "Avg Direction Changes", "swap_horiz", A::avg),
           highlight("decelerations_3ms", "Deceleration Events", "trending_down", A::sum),
           highlight("hie_per_min", "Movement Intensity", "speed", A::avg)}}},
        {QStringLiteral("soccer"),
         {{highlight("total_distance_m", "Total Distance", "straighten", A::sum),
           highlight("hsr_distance_m", "HSR Distance", "directions_run", A::sum),
           highlight("sprint_efforts", "Sprint Count", "bolt", A::sum)}}},
        {QStringLiteral("hockey"),
         {{highlight("distance_per_min", "Distance/Min", "timer", A::avg),
           highlight("hie_count", "High Intensity Events", "local_fire_department", A::sum),
           highlight("max_speed_ms", "Top Speed", "speed", A::max)}}},
        {QStringLiteral("cricket"),
         {{highlight("sprint_distance_m", "Sprint Distance", "directions_run", A::sum),
           highlight("accelerations_3ms", "Acceleration Bursts", "flash_on", A::sum),
           highlight("recovery_score", "Recovery Time", "refresh", A::avg)}}},
    };
    return configs;
}

// Returns the bare number; the callers add the unit.
QString _ms(double value) { return toStringAsFixed(value, 1); }

const QString& sprintZoneLabel() {
    static const QString label =
        QStringLiteral("Sprint (>") + _ms(MetricThresholds::defaults().sprintThresholdMs) + QStringLiteral(" m/s)");
    return label;
}

const QString& hsrZoneLabel() {
    // The lambda runs once, reading both limits from the same defaults. The upper limit is the
    // sprint threshold, so this zone ends at the number where the sprint label starts.
    static const QString label = [] {
        const auto d = MetricThresholds::defaults();
        return QStringLiteral("HSR (") + _ms(d.hsrThresholdMs) + QLatin1Char('-') + _ms(d.sprintThresholdMs) +
               QStringLiteral(" m/s)");
    }();
    return label;
}

} // namespace kv
