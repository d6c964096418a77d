#pragma once
// Test helpers of the metric tests: traces built from speeds, callbacks and delivery times.

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/gps_data_processing/metrics_geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace kv::metrics_test {

using MC = MetricsCalculator;
using Points = std::vector<GPSDataPoint>;
using F = GPSDataPoint::Fields;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline const DateTime kT0 = DateTime::utc(2024, 3, 5, 10, 0, 0);
inline DateTime at(double seconds) { return kT0.add(Duration::fromMicroseconds(std::llround(seconds * 1e6))); }

// Samples `dt` apart at the given speeds; each covers speed × dt metres.
inline Points bySpeed(std::vector<double> speeds, double dt = 0.1) {
    Points out;
    for (size_t i = 0; i < speeds.size(); ++i)
        out.emplace_back(F{.timestamp = at(double(i) * dt), .velocity = speeds[i], .distance = speeds[i] * dt});
    return out;
}

// Samples 0.1 s apart, each built from a callback on its index.
template <typename Fn>
inline Points build(size_t n, Fn fn, double dt = 0.1) {
    Points out;
    for (size_t i = 0; i < n; ++i) {
        F f;
        f.timestamp = at(double(i) * dt);
        fn(i, f);
        out.emplace_back(f);
    }
    return out;
}

inline MetricThresholds defaults() { return MetricThresholds::defaults(); }

inline Points bowling(std::vector<double> spikeTimes, std::vector<double> fastTimes, double span) {
    Points out;
    const size_t n = size_t(std::llround(span * 10)) + 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / 10;
        auto near = [&](const std::vector<double>& ts) {
            for (double x : ts)
                if (std::abs(x - t) < 1e-9) return true;
            return false;
        };
        out.emplace_back(F{.timestamp = at(t), .velocity = near(fastTimes) ? 3.0 : 1.0, .accelX = 0, .accelY = 0,
                           .accelZ = near(spikeTimes) ? 5.0 : 1.0});
    }
    return out;
}

} // namespace kv::metrics_test
