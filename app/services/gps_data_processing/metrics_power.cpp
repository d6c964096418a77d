/*
 * Turns a session's samples into power and load figures: time in power zones, high-load distance,
 * bursts of effort, energy, scores and an intensity colour. The figures taken from samples run one
 * step object through metrics::walk and read its result only afterwards, since the walk feeds the
 * samples in order and then calls done. The burst count alone has a second path, a recount from
 * the points when its step reports that its own count is not valid. The per-minute and rating
 * functions work on totals already computed and guard against durations too short to divide by.
 */
#include "app/services/gps_data_processing/metrics_power_steps.h"

#include "app/services/gps_data_processing/first_at_least.h"

#include <algorithm>

namespace kv {

namespace metrics {

// Counts windows in which at least three of the four criteria are met, not necessarily by the same
// sample. Indices are stored in 32 bits, so the number of points must fit.
int hieUnordered(GPSPoints points, const MetricThresholds& t) {
    const size_t n = points.size();
    const HieCriteria criteria(t);
    std::vector<std::array<uint32_t, 4>> nextMet(n + 1);
    // The extra row means "not met again": n is never below a window's end, so it needs no special
    // case.
    nextMet[n].fill(uint32_t(n));
    for (size_t i = n; i-- > 0;) {
        const unsigned c = criteria(points[i]);
        // Filled backwards, so row i holds the first index at or after i that meets criterion k.
        for (size_t k = 0; k < 4; ++k) nextMet[i][k] = ((c >> k) & 1) ? uint32_t(i) : nextMet[i + 1][k];
    }
    const FirstAtLeast windowEnd(points);
    int count = 0;
    size_t s = 0;
    while (s < n) {
        const size_t e = windowEnd.find(s, points[s].timestampUs() + kHieWindowUs);
        int met = 0;
        // Criterion k occurs within [s, e) exactly when its next index is before e, so the
        // window's samples need no rescan.
        for (size_t k = 0; k < 4; ++k) met += nextMet[s][k] < e;
        if (met >= 3) {
            ++count;
            // Continuing at e keeps counted windows from sharing samples; a window that fails
            // moves on by one sample only.
            s = e;
        } else {
            ++s;
        }
    }
    return count;
}

int hieResult(GPSPoints points, const HieStep& step, const MetricThresholds& t) {
    if (points.empty()) return 0;
    return step.valid ? step.count : hieUnordered(points, t);
}

} // namespace metrics

// ---- Metabolic power and load --------------------------------------------------------

double MetricsCalculator::calculateMetabolicPower(double speed, double acceleration) {
    return metrics::metabolicPower(speed, acceleration);
}

std::optional<Json> MetricsCalculator::calculateMetabolicPowerZones(GPSPoints points) {
    metrics::PowerZonesStep s;
    metrics::walk(points, s);
    return s.result(points);
}

double MetricsCalculator::calculateHMLD(GPSPoints points, const Thresholds& thresholds) {
    metrics::HmldStep s(metrics::resolved(thresholds).hmldWkg);
    metrics::walk(points, s);
    return s.sum;
}

double MetricsCalculator::calculateHMLDPerMin(Duration duration, double hmld) {
    const int64_t seconds = duration.inSeconds();
    if (seconds <= 0 || !metrics::fin(hmld)) return 0;
    return hmld / (double(seconds) / 60.0);
}

int MetricsCalculator::detectHIE(GPSPoints points, const Thresholds& thresholds) {
    const MetricThresholds& t = metrics::resolved(thresholds);
    metrics::HieStep s(t);
    metrics::walk(points, s);
    return metrics::hieResult(points, s, t);
}

double MetricsCalculator::calculateHIEPerMin(int hieCount, Duration duration) {
    const int64_t seconds = duration.inSeconds();
    if (seconds <= 0) return 0;
    return double(hieCount) / (double(seconds) / 60.0);
}

double MetricsCalculator::calculateEnergy(GPSPoints points, std::optional<double> bodyMassKg) {
    metrics::EnergyStep s;
    metrics::walk(points, s);
    return s.result(points, bodyMassKg);
}

std::optional<double> MetricsCalculator::calculatePowerScore(GPSPoints points) {
    metrics::PowerScoreStep s;
    metrics::walk(points, s);
    return s.result();
}

double MetricsCalculator::calculateLoadScore(int highAccelerations, Duration duration, int hieCount, int sprintEfforts,
                                             double hmld) {
    const int64_t seconds = duration.inSeconds();
    if (seconds <= 0) return 0;
    const double minutes = double(seconds) / 60.0;
    // A non-finite hmld counts as 0, so the other terms survive. For 60 minutes, hmld 1200, 30
    // HIE, 12 sprints and 60 accelerations: 8 + 0.45 + 0.2 + 0.05 = 8.7.
    const double score = (metrics::finiteOr0(hmld) / minutes) * 0.4 + (hieCount / minutes) * 3 * 0.3 +
                         (sprintEfforts / minutes) * 5 * 0.2 + (highAccelerations / minutes) * 0.5 * 0.1;
    return std::min(score, 100.0);
}

std::optional<QString> MetricsCalculator::classifySessionIntensityOrNull(double hmldPerMin, double durationMinutes,
                                                                         std::optional<double> totalDistanceM) {
    if (!metrics::fin(durationMinutes) || durationMinutes < 1) return std::nullopt;
    // An absent distance does not prevent a rating; a known one under 50 does.
    if (totalDistanceM && (!metrics::fin(*totalDistanceM) || *totalDistanceM < 50)) return std::nullopt;
    if (!metrics::fin(hmldPerMin)) return std::nullopt;
    // Lower bounds are inclusive: exactly 10 is AMBER and exactly 15 is RED.
    if (hmldPerMin < 10) return QStringLiteral("GREEN");
    if (hmldPerMin < 15) return QStringLiteral("AMBER");
    return QStringLiteral("RED");
}

} // namespace kv
