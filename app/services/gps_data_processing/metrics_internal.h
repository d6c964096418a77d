#pragma once

// Internal to the metrics calculator: constants, value rules and walks. Shared by its single functions and
// the whole-row sweep; no other code includes it.

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/speed_limits.h"
#include "app/services/gps_data_processing/metrics_calculator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::metrics {

// Speed, distance and timing.
constexpr double kSpeedCeilingMs = kMaxPlausibleSpeedMs;
constexpr double kShareOfPersonalMax = 0.9;
constexpr int64_t kLongestAbove90IntervalUs = 2'000'000;
constexpr double kLowestRunUpTopSpeedMs = 3.0;
constexpr double kStandingSpeedMs = 0.5;
constexpr int64_t kLongestOnPitchIntervalMs = 3000;
constexpr int64_t kLongestOnPitchPauseMs = 60'000; // exclusive
constexpr int64_t kDataGapSeconds = 2;             // gaps are longer than this
constexpr double kGoodGpsQuality = 80;

// Metabolic power.
constexpr double kGravity = 9.80665;
constexpr double kMetabolicPowerCap = 50;
constexpr double kLowestCostSpeedMs = 0.1;
constexpr int64_t kHieWindowUs = 5'000'000;
constexpr double kJoulesPerKcal = 4184;
constexpr double kDefaultBodyMassKg = 75;
constexpr int64_t kNominalIntervalMs = 100;
constexpr double kPowerScoreMinSpeedMs = 1.0;

struct MetabolicPowerZone {
    int zone;
    const char* label;
    double minWkg;
    std::optional<double> maxWkg;
};
const std::array<MetabolicPowerZone, 5> kMetabolicPowerZones = {{
    {1, "Low", 0, 10.0},
    {2, "Moderate", 10, 20.0},
    {3, "High", 20, 35.0},
    {4, "Elevated", 35, 50.0},
    {5, "Maximal", 50, std::nullopt},
}};

// Acceleration events, jumps and turns.
constexpr int64_t kMinEventMs = 300;
constexpr double kImaAccelThresholdMs2 = 2.0;
constexpr double kFreeFallG = 0.5;
constexpr double kLandingG = 2.5;
constexpr int64_t kFreeFallToLandingSamples = 6;
constexpr int64_t kSamplesBetweenJumps = 8; // exclusive
constexpr double kMaxJumpSpeedMs = 4.0;
constexpr int64_t kNoFreeFallYet = 1'048'576;
constexpr double kLateralGyroRadS = 0.8;
constexpr double kTurnGyroRadS = 2.0;
constexpr double kLongestTurnIntervalS = 2.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMinTurnDegrees = 45;

// Impacts, deliveries and repeated efforts.
constexpr int64_t kImpactLookBack = 10;
constexpr int64_t kImpactLookAhead = 20;
constexpr int64_t kPostContactLookAhead = 50;
constexpr int64_t kSamplesBetweenImpacts = 30; // exclusive
constexpr double kDeliveryG = 4.0;
constexpr double kRunUpSpeedMs = 3.0;
constexpr int64_t kRunUpLookBackUs = 4'000'000;
constexpr int64_t kDeliveryPauseMs = 8000;
constexpr int64_t kEffortMergeGapMs = 3000;
constexpr double kBoutGapSeconds = 21;
constexpr int kMinEffortsPerBout = 3;
constexpr double kMetresPerDegree = 111320;
constexpr double kPi = 3.141592653589793;

inline bool fin(double x) { return std::isfinite(x); }

// Whole milliseconds from a to b, truncated towards zero.
inline int64_t intervalMs(const GPSDataPoint& a, const GPSDataPoint& b) {
    return (b.timestampUs() - a.timestampUs()) / 1000;
}

inline double finiteOr0(double x) { return fin(x) ? x : 0.0; }

inline const MetricThresholds& resolved(const std::optional<MetricThresholds>& t) {
    static const MetricThresholds defaults = MetricThresholds::defaults();
    return t ? *t : defaults;
}

inline bool hasFiniteAccelXYZ(const GPSDataPoint& p) {
    return p.hasAccelXYZ() && fin(p.accelXOr0()) && fin(p.accelYOr0()) && fin(p.accelZOr0());
}
inline bool hasFiniteAccelZ(const GPSDataPoint& p) { return p.hasAccelZ() && fin(p.accelZOr0()); }
inline bool hasFiniteGyroZ(const GPSDataPoint& p) { return p.hasGyroZ() && fin(p.gyroZOr0()); }
// The squared magnitude of the acceleration; its root is the magnitude.
inline double accelSquared(const GPSDataPoint& p) {
    const double x = p.accelXOr0(), y = p.accelYOr0(), z = p.accelZOr0();
    return x * x + y * y + z * z;
}


// Energy cost of running on the equivalent slope of the acceleration, W/kg. Written
// without branches (every operation is done, the result then chosen), which gives the
// same values and keeps loops over many samples free of mispredictions.
inline double metabolicPower(double speed, double acceleration) {
    const double es = acceleration / kGravity;
    const double ec = ((((155.4 * es - 30.4) * es - 43.3) * es + 46.3) * es + 19.5) * es + 3.6;
    const double power = ec * std::sqrt(es * es + 1) * speed;
    const double capped = power > kMetabolicPowerCap ? kMetabolicPowerCap : power;
    const bool counts = fin(speed) && fin(acceleration) && speed >= kLowestCostSpeedMs && ec > 0;
    return counts ? capped : 0.0;
}

// metabolicPower of n samples into out, two at a time: each lane does the same operations
// in the same order, so the values are the same to the last bit. Writes out[0 … n − 1], and
// out[n] too when n is odd (reading speed[n] and acceleration[n], which must be readable).
inline void metabolicPowers(const double* speed, const double* acceleration, double* out, size_t n) {
#if defined(__SSE2__)
    const __m128d g = _mm_set1_pd(kGravity), zero = _mm_setzero_pd();
    for (size_t k = 0; k < n; k += 2) {
        const __m128d v = _mm_loadu_pd(speed + k), a = _mm_loadu_pd(acceleration + k);
        const __m128d es = _mm_div_pd(a, g);
        __m128d ec = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(155.4), es), _mm_set1_pd(30.4));
        ec = _mm_sub_pd(_mm_mul_pd(ec, es), _mm_set1_pd(43.3));
        ec = _mm_add_pd(_mm_mul_pd(ec, es), _mm_set1_pd(46.3));
        ec = _mm_add_pd(_mm_mul_pd(ec, es), _mm_set1_pd(19.5));
        ec = _mm_add_pd(_mm_mul_pd(ec, es), _mm_set1_pd(3.6));
        const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(es, es), _mm_set1_pd(1)));
        const __m128d power = _mm_mul_pd(_mm_mul_pd(ec, root), v);
        const __m128d cap = _mm_set1_pd(kMetabolicPowerCap);
        const __m128d over = _mm_cmpgt_pd(power, cap);
        const __m128d capped = _mm_or_pd(_mm_and_pd(over, cap), _mm_andnot_pd(over, power));
        // x − x is 0 exactly when x is finite.
        const __m128d finite = _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(v, v), zero), _mm_cmpeq_pd(_mm_sub_pd(a, a), zero));
        const __m128d counts = _mm_and_pd(_mm_and_pd(finite, _mm_cmpge_pd(v, _mm_set1_pd(kLowestCostSpeedMs))),
                                          _mm_cmpgt_pd(ec, zero));
        _mm_storeu_pd(out + k, _mm_and_pd(counts, capped));
    }
#else
    for (size_t k = 0; k < n; ++k) out[k] = metabolicPower(speed[k], acceleration[k]);
#endif
}

// ---- Walks ---------------------------------------------------------------------------
//
// A figure that walks the samples once is a step: step(points, i) for i = 0 … n−1 in order,
// then done(points). Each step's rule is in its at(…), which takes the sample's values, so
// that the single functions (over the points) and calculateSessionMetrics (over columns,
// see below) apply the same rule in the same order and get the same results.

struct Step {
    void done(GPSPoints) {}
};

template <typename... Steps>
void walk(GPSPoints points, Steps&... steps) {
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) (steps.step(points, i), ...);
    (steps.done(points), ...);
}

// The time from the sample before, in microseconds (0 for the first sample).
inline int64_t sinceBeforeUs(GPSPoints p, size_t i) {
    return i == 0 ? 0 : p[i].timestampUs() - p[i - 1].timestampUs();
}

} // namespace kv::metrics
