/*
 * Turns recorded samples into impacts, collision load, power plays, deliveries, repeated bouts and
 * covered area. The sample-based functions build step objects, send them through walk() and reduce
 * what they gathered. Impact and delivery detection walk twice: the first pass learns whether
 * enough samples carry all three accelerometer axes, and if not the answer is nullopt, which
 * differs from a count of zero. The two functions in the inner namespace do only the final
 * reduction of steps that have already walked the samples.
 */
#include "app/services/gps_data_processing/metrics_contact_steps.h"

#include "app/services/gps_data_processing/metrics_event_steps.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace metrics {


// Pools speed runs with strong acceleration and deceleration events, merges those close in time
// and counts the chains of merged efforts. A stretch above both speed limits enters twice, but the
// copies overlap and merge into one effort.
int rhieFromEfforts(std::vector<Interval> efforts, const MetricThresholds& t,
                    const std::vector<AccelerationEvent>& accelAt2, const std::vector<AccelerationEvent>& decelAt2) {
    for (const auto& e : accelAt2)
        if (e.peakValue > t.highAccelMs2)
            efforts.emplace_back(e.startTime.microsecondsSinceEpoch(), e.endTime.microsecondsSinceEpoch());
    for (const auto& e : decelAt2)
        if (e.peakValue > t.highDecelMs2)
            efforts.emplace_back(e.startTime.microsecondsSinceEpoch(), e.endTime.microsecondsSinceEpoch());
    // Merging can only lower the number, so fewer than three here already settles the result.
    if (efforts.size() < 3) return 0;
    // The merge looks only at the last merged effort, so it needs the efforts in order of start.
    std::stable_sort(efforts.begin(), efforts.end(), [](const Interval& a, const Interval& b) { return a.first < b.first; });

    std::vector<Interval> merged;
    merged.reserve(efforts.size());
    // The gap runs from the end of the merged effort to the next start, cut to whole milliseconds:
    // 3.000 s merges, 3.001 s does not. Taking the larger end keeps a nested short effort from
    // shortening the longer one.
    for (const auto& e : efforts) {
        if (!merged.empty() && (e.first - merged.back().second) / 1000 <= kEffortMergeGapMs)
            merged.back().second = std::max(merged.back().second, e.second);
        else
            merged.push_back(e);
    }
    if (merged.size() < 3) return 0;

    int run = 1, bouts = 0;
    for (size_t k = 1; k < merged.size(); ++k) {
        // Bouts measure start to start, unlike the merge: starts at 0, 20 and 40 s form one run of
        // three, starts at 0, 21 and 42 s three runs of one.
        const double gap = double((merged[k].first - merged[k - 1].first) / 1000) / 1000.0;
        if (gap < kBoutGapSeconds) {
            ++run;
        } else {
            if (run >= kMinEffortsPerBout) ++bouts;
            run = 1;
        }
    }
    // No later gap closes the last run, so it is counted here.
    if (run >= kMinEffortsPerBout) ++bouts;
    return bouts;
}

// Overwrites the step's shared per-thread buffer with metres around the mean position, so a step
// can be reduced only once, and before another one is filled on the same thread.
std::optional<double> movementArea(MeanPositionStep& mean) {
    const size_t kept = mean.count;
    if (kept < 3) return std::nullopt;
    const double meanLat = mean.sumLat / double(kept), meanLon = mean.sumLon / double(kept);
    const double c = std::cos(meanLat * kPi / 180);
    const std::span<geometry::Point2D> projected(mean.lonLat, kept);
    for (auto& q : projected) q = {c * kMetresPerDegree * (q.x - meanLon), (q.y - meanLat) * kMetresPerDegree};
    const auto hull = geometry::convexHullInPlace(projected);
    // Coincident or collinear positions enclose nothing and give nullopt, not an area of 0.
    if (hull.size() < 3) return std::nullopt;
    return geometry::polygonArea(hull);
}

} // namespace metrics

// ---- Impacts, collisions, power plays, deliveries, repeated efforts, area ------------

std::optional<std::vector<ImpactEvent>> MetricsCalculator::detectImpacts(GPSPoints points,
                                                                         const Thresholds& thresholds) {
    if (points.empty()) return std::nullopt;
    metrics::PresenceStep presence;
    metrics::walk(points, presence);
    if (!metrics::PresenceStep::half(presence.accelXYZ, points.size())) return std::nullopt;
    metrics::ImpactStep s(true, metrics::resolved(thresholds));
    metrics::walk(points, s);
    // A member of a local is not moved on return by itself; without std::move the list would be
    // copied.
    return std::move(s.impacts);
}

std::optional<int> MetricsCalculator::countImpactsGForce(GPSPoints points, const Thresholds& thresholds) {
    const auto impacts = detectImpacts(points, thresholds);
    if (!impacts) return std::nullopt;
    return int(impacts->size());
}

// Counts from deceleration alone, so it still answers when the accelerometer axes are absent.
int MetricsCalculator::countImpacts(GPSPoints points, const Thresholds& thresholds) {
    if (points.empty()) return 0;
    metrics::RunStep s(metrics::resolved(thresholds).impactDecelMs2, false);
    metrics::walk(points, s);
    return s.countAbove;
}

double MetricsCalculator::calculateCollisionLoad(const std::vector<ImpactEvent>& impacts) {
    double load = 0;
    for (const auto& i : impacts) load += metrics::collisionWeight(i.peakG);
    return load;
}

std::optional<double> MetricsCalculator::calculateCollisionLoad(GPSPoints points, const Thresholds& thresholds) {
    const auto impacts = detectImpacts(points, thresholds);
    if (!impacts) return std::nullopt;
    return calculateCollisionLoad(*impacts);
}

int MetricsCalculator::countPowerPlays(const std::vector<AccelerationEvent>& events, const MetricThresholds& t) {
    int n = 0;
    for (const auto& e : events)
        n += e.isAcceleration && e.maxVelocity > t.powerPlayVelocityMs && e.peakValue > t.powerPlayAccelMs2;
    return n;
}

int MetricsCalculator::countPowerPlays(GPSPoints points, const Thresholds& thresholds) {
    if (points.empty()) return 0;
    const MetricThresholds& t = metrics::resolved(thresholds);
    std::vector<AccelerationEvent> events;
    metrics::RunStep s(t.powerPlayAccelMs2, true, &events);
    metrics::walk(points, s);
    return countPowerPlays(events, t);
}

std::optional<int> MetricsCalculator::detectBowlingDeliveries(GPSPoints points) {
    if (points.size() < 3) return std::nullopt;
    metrics::PresenceStep presence;
    metrics::walk(points, presence);
    if (!metrics::PresenceStep::half(presence.accelXYZ, points.size())) return std::nullopt;
    metrics::DeliveryStep s(true);
    metrics::walk(points, s);
    return s.count;
}

int MetricsCalculator::detectRhieBouts(GPSPoints points, const MetricThresholds& thresholds) {
    if (points.empty()) return 0;
    std::vector<metrics::Interval> efforts;
    std::vector<AccelerationEvent> accel, decel;
    // Both steps append to one list as their runs close, so it is not in start order until
    // rhieFromEfforts sorts it.
    metrics::SpeedRunStep sprint(thresholds.sprintThresholdMs, &efforts), hsr(thresholds.hsrThresholdMs, &efforts);
    metrics::RunStep a(metrics::kImaAccelThresholdMs2, true, &accel), d(metrics::kImaAccelThresholdMs2, false, &decel);
    metrics::walk(points, sprint, hsr, a, d);
    return metrics::rhieFromEfforts(std::move(efforts), thresholds, accel, decel);
}

std::optional<double> MetricsCalculator::calculateMovementArea(GPSPoints points) {
    metrics::MeanPositionStep mean(points.size());
    metrics::walk(points, mean);
    return metrics::movementArea(mean);
}

} // namespace kv
