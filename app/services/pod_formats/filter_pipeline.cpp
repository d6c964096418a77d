/*
 * Turns raw pod records into repaired ones with smoothed motion axes. The trajectory filter
 * repairs first, since smoothing needs its output series; each axis is then copied out, filtered
 * and written back. Empty input, or a repair that keeps nothing, gives a default result.
 */
#include "app/services/pod_formats/filter_pipeline.h"

#include "app/services/pod_formats/butterworth_filter.h"
#include "app/services/pod_formats/trajectory_filter.h"

namespace kv {

namespace {
// Shorter logs skip the stage, so their non-finite values stay in place.
constexpr size_t kMinFilterLength = 6;
constexpr double SensorLog::*kMotionAxes[] = {
    &SensorLog::accelX, &SensorLog::accelY, &SensorLog::accelZ,
    &SensorLog::gyroX,  &SensorLog::gyroY,  &SensorLog::gyroZ,
};
} // namespace

FilterPipelineResult FilterPipeline::process(const std::vector<SensorLog>& logs) { return processWithConfig(logs); }

FilterPipelineResult FilterPipeline::processWithConfig(const std::vector<SensorLog>& logs) {
    if (logs.empty()) return {};
    TrajectoryResult repaired = TrajectoryFilter::sanitizeAndRepairOnly(logs);
    if (repaired.logs.empty()) return {};
    FilterPipelineResult result;
    result.healthPercentage = repaired.healthPercentage;
    result.logs = repaired.logs.size() >= kMinFilterLength ? _applyButterworth(repaired.logs)
                                                           : std::move(repaired.logs);
    return result;
}

std::vector<SensorLog> FilterPipeline::_applyButterworth(const std::vector<SensorLog>& logs) {
    // The default cut-off of 5 Hz is half the 10 Hz rate, so only the replacement of non-finite
    // values changes anything.
    const ButterworthFilter filter;
    std::vector<SensorLog> out = logs;
    std::vector<double> series(logs.size());
    for (auto axis : kMotionAxes) {
        for (size_t i = 0; i < logs.size(); ++i) series[i] = logs[i].*axis;
        const std::vector<double> filtered = filter.filtfilt(series);
        for (size_t i = 0; i < out.size(); ++i) out[i].*axis = filtered[i];
    }
    return out;
}

} // namespace kv
