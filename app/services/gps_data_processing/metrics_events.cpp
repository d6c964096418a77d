/*
 * Turns a session's samples into acceleration and deceleration events, player load, jumps, turns
 * and a banded summary of them. The functions build steps from the event steps header, pass them
 * with the points to walk, and then read what the steps gathered. Detection that rests on an
 * optional sensor takes two walks: the first counts usable values, and the second runs only if at
 * least half of the points have one. The steps are local to a call, so nothing carries over
 * between calls.
 */
#include "app/services/gps_data_processing/metrics_event_steps.h"

#include "platform/base/json.h"

#include <algorithm>

namespace kv {

namespace metrics {

void sortByStart(std::vector<AccelerationEvent>& events) {
    // The sort is stable, so events with equal starts keep their incoming order; from
    // accelerationEventsUnsorted that puts an acceleration before a deceleration.
    std::stable_sort(events.begin(), events.end(), [](const AccelerationEvent& a, const AccelerationEvent& b) {
        return a.startTime.microsecondsSinceEpoch() < b.startTime.microsecondsSinceEpoch();
    });
}

std::vector<AccelerationEvent> accelerationEventsUnsorted(GPSPoints points, double threshold) {
    std::vector<AccelerationEvent> accel, decel;
    // Each step keeps a pointer to its vector, so both vectors must outlive the walk. Separate
    // vectors keep the kinds apart although their runs close interleaved in one pass.
    RunStep a(threshold, true, &accel), d(threshold, false, &decel);
    walk(points, a, d);
    accel.insert(accel.end(), decel.begin(), decel.end());
    return accel;
}

namespace {

Json bandCounts(const int c[3]) { return Json{{"low", c[0]}, {"medium", c[1]}, {"high", c[2]}}; }

} // namespace

ChangeOfDirectionResult codResult(const TurnStep& turns, const std::vector<AccelerationEvent>& accelAt2,
                                  const std::vector<AccelerationEvent>& decelAt2,
                                  const std::optional<JumpDetectionResult>& jumps) {
    ChangeOfDirectionResult r;
    r.codCount = int(turns.turns.size());
    // Without turns the average keeps its initial value instead of dividing by zero.
    if (!turns.turns.empty()) {
        double sum = 0;
        for (double t : turns.turns) sum += t;
        r.codSeverityAvg = sum / double(turns.turns.size());
    }
    r.lateralDistanceM = turns.lateral;

    int accel[3] = {}, decel[3] = {}, cod[3] = {}, jump[3] = {};
    // The limits belong to the higher band: a peak of 3 is medium, 4 is high. The turn and jump
    // bands below work the same way, so 90 degrees is medium.
    auto band = [](double peak) { return peak < 3 ? 0 : (peak < 4 ? 1 : 2); };
    for (const auto& e : accelAt2) ++accel[band(e.peakValue)];
    for (const auto& e : decelAt2) ++decel[band(e.peakValue)];
    for (double t : turns.turns) ++cod[t < 90 ? 0 : (t < 135 ? 1 : 2)];
    // Without a jump result the jump bands stay zero but still appear in the JSON.
    if (jumps)
        for (double g : jumps->landingPeaks) ++jump[g < 3.5 ? 0 : (g < 5 ? 1 : 2)];
    int total = 0;
    for (int k = 0; k < 3; ++k) total += accel[k] + decel[k] + cod[k] + jump[k];
    r.imaEvents = Json{{"total", total},
                       {"counts",
                        Json{{"acceleration", bandCounts(accel)},
                             {"deceleration", bandCounts(decel)},
                             {"change_of_direction", bandCounts(cod)},
                             {"jump", bandCounts(jump)}}}};
    return r;
}

} // namespace metrics

// ---- Acceleration events, player load, jumps and turns -------------------------------

std::vector<AccelerationEvent> MetricsCalculator::detectAccelerationEvents(GPSPoints points, double threshold) {
    auto events = metrics::accelerationEventsUnsorted(points, threshold);
    metrics::sortByStart(events);
    return events;
}

int MetricsCalculator::countHighAccelerations(GPSPoints points, const Thresholds& thresholds) {
    // With no vector passed, the step stores no events and only raises countAbove.
    metrics::RunStep s(metrics::resolved(thresholds).highAccelMs2, true);
    metrics::walk(points, s);
    return s.countAbove;
}

int MetricsCalculator::countHighDecelerations(GPSPoints points, const Thresholds& thresholds) {
    metrics::RunStep s(metrics::resolved(thresholds).highDecelMs2, false);
    metrics::walk(points, s);
    return s.countAbove;
}

// Judges by peak alone. An event found at threshold 2 with a single sample of 3.5 counts here for
// a limit of 3, while the overload taking points needs a run of 0.3 s above 3.
int MetricsCalculator::countHighAccelerations(const std::vector<AccelerationEvent>& events, double highAccelMs2) {
    int n = 0;
    for (const auto& e : events) n += e.isAcceleration && e.peakValue > highAccelMs2;
    return n;
}

int MetricsCalculator::countHighDecelerations(const std::vector<AccelerationEvent>& events, double highDecelMs2) {
    int n = 0;
    for (const auto& e : events) n += !e.isAcceleration && e.peakValue > highDecelMs2;
    return n;
}

std::optional<double> MetricsCalculator::calculatePlayerLoad(GPSPoints points) {
    metrics::PlayerLoadStep s;
    metrics::walk(points, s);
    return s.result(points);
}

double MetricsCalculator::calculatePlayerLoadFromAcceleration(GPSPoints points) {
    metrics::PlayerLoadFromAccelerationStep s;
    metrics::walk(points, s);
    return s.result(points);
}

std::optional<JumpDetectionResult> MetricsCalculator::detectJumps(GPSPoints points) {
    if (points.size() < 3) return std::nullopt;
    metrics::PresenceStep presence;
    metrics::walk(points, presence);
    if (!metrics::PresenceStep::half(presence.accelZ, points.size())) return std::nullopt;
    metrics::JumpStep s(true);
    metrics::walk(points, s);
    // A result with jumpCount 0 means the data sufficed but held no jump; nullopt means there was
    // too little data.
    return std::move(s.result);
}

std::optional<ChangeOfDirectionResult> MetricsCalculator::detectChangeOfDirectionAndIma(GPSPoints points) {
    if (points.size() < 3) return std::nullopt;
    metrics::PresenceStep presence;
    metrics::walk(points, presence);
    if (!metrics::PresenceStep::half(presence.gyroZ, points.size())) return std::nullopt;
    std::vector<AccelerationEvent> accel, decel;
    metrics::RunStep a(metrics::kImaAccelThresholdMs2, true, &accel), d(metrics::kImaAccelThresholdMs2, false, &decel);
    metrics::TurnStep turns(true);
    // Too few gyroZ values end the call above, but too few accelZ values only switch the jump step
    // off.
    metrics::JumpStep jumps(metrics::PresenceStep::half(presence.accelZ, points.size()));
    metrics::walk(points, a, d, turns, jumps);
    std::optional<JumpDetectionResult> jumpResult;
    if (jumps.enabled) jumpResult = std::move(jumps.result);
    // The events go in unsorted, since codResult only bands their peaks.
    return metrics::codResult(turns, accel, decel, jumpResult);
}

} // namespace kv
