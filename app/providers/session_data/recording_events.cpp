/*
 * Lists the impact times of a recording in microseconds since the epoch, from detected impacts or,
 * failing that, from hard braking.
 */
#include "app/providers/session_data/recording_events.h"

#include "app/models/metric_thresholds.h"
#include "app/services/gps_data_processing/metrics_calculator.h"

namespace kv {

std::vector<int64_t> impactTimesUs(const std::vector<GPSDataPoint>& points) {
    std::vector<int64_t> out;
    const GPSPoints all(points.data(), points.size());
    // A present but empty result also returns here; only an absent one leads to the braking runs.
    if (const auto impacts = MetricsCalculator::detectImpacts(all)) {
        for (const ImpactEvent& e : *impacts) out.push_back(e.timestamp.microsecondsSinceEpoch());
        return out;
    }
    // What countImpacts counts: braking runs whose peak is above the impact deceleration.
    const double threshold = MetricThresholds::defaults().impactDecelMs2;
    // The comparison is strict, so a peak exactly at the threshold is left out.
    for (const AccelerationEvent& e : MetricsCalculator::detectAccelerationEvents(all, threshold))
        if (!e.isAcceleration && e.peakValue > threshold) out.push_back(e.startTime.microsecondsSinceEpoch());
    return out;
}

} // namespace kv
