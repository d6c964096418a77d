/*
 * Computes single speed, distance and timing figures, each in a pass of its own. A function sets
 * up a local step object, lets `metrics::walk` feed it the points, then reads the figure off it,
 * so calls share no state. The rules for odd samples live in the steps, which the whole-row sweep
 * uses too: changing one there moves both results.
 */
#include "app/services/gps_data_processing/metrics_speed_steps.h"

namespace kv {

// ---- Speed, distance and timing ------------------------------------------------------

double MetricsCalculator::findMaxSpeed(GPSPoints points) {
    metrics::MaxSpeedStep s;
    metrics::walk(points, s);
    return s.best;
}

double MetricsCalculator::findMaxAcceleration(GPSPoints points) {
    metrics::MaxAccelerationStep s;
    metrics::walk(points, s);
    return s.best;
}

ZoneDistances MetricsCalculator::calculateDistanceByZone(GPSPoints points, const Thresholds& thresholds) {
    metrics::ZoneDistanceStep s(metrics::resolved(thresholds));
    metrics::walk(points, s);
    return s.z;
}

// With a threshold of 7, speeds 6, 8, NaN, 8, 6, 8 give 2: the NaN doesn't end the effort.
int MetricsCalculator::countSprintEfforts(GPSPoints points, const Thresholds& thresholds) {
    metrics::EffortEntriesStep s(metrics::resolved(thresholds).sprintThresholdMs);
    metrics::walk(points, s);
    return s.efforts;
}

int MetricsCalculator::countHSREfforts(GPSPoints points, const Thresholds& thresholds) {
    metrics::EffortEntriesStep s(metrics::resolved(thresholds).hsrThresholdMs);
    metrics::walk(points, s);
    return s.efforts;
}

Duration MetricsCalculator::calculateTimeAbove90PercentMax(GPSPoints points, std::optional<double> personalMaxSpeed) {
    metrics::Above90Step s(personalMaxSpeed);
    metrics::walk(points, s);
    return s.result();
}

// The walk finds the first top-speed sample; `runUpDistance` then reads back from it, so it needs
// the same points.
double MetricsCalculator::calculateDistanceToMaxSpeed(GPSPoints points) {
    metrics::TopSpeedStep s;
    metrics::walk(points, s);
    return s.runUpDistance(points);
}

// Empty below two points. The first sample's distance is never counted, as it precedes the first
// interval.
std::optional<double> MetricsCalculator::calculatePeakDistanceWindow(GPSPoints points, Duration window) {
    metrics::PeakWindowStep s(window);
    metrics::walk(points, s);
    return s.result(points);
}

std::optional<int64_t> MetricsCalculator::calculateTimeOnPitchSeconds(GPSPoints points) {
    metrics::TimeOnPitchStep s;
    metrics::walk(points, s);
    return s.result(points);
}

int MetricsCalculator::countDataGaps(GPSPoints points) {
    metrics::DataGapsStep s;
    metrics::walk(points, s);
    return s.gaps;
}

std::optional<double> MetricsCalculator::calculateGPSQuality(GPSPoints points) {
    metrics::GpsQualityStep s;
    metrics::walk(points, s);
    return s.result();
}

} // namespace kv
