/*
 * Checks that the core figures worked out from columns equal those of the separate
 * MetricsCalculator functions run over the points. columnsTrace() makes a repeatable trace with
 * the chosen flaws, SessionColumns::from() turns it into columns, and fromSingleFunctions()
 * supplies the expected result. The second test covers the default arguments and unusual body
 * masses.
 */
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/gps_data_processing/session_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kv {
namespace {

using Points = std::vector<GPSDataPoint>;

const DateTime kColumnsT0 = DateTime::utc(2024, 3, 5, 10, 0, 0);

// What to spoil in a generated trace.
struct ColumnsFlaw {
    const char* name;
    // False leaves all three accelerometer axes unset in the whole trace, which alone keeps the
    // columns from being clean.
    bool imu = true;
    bool nonFinite = false;    // NaN and infinities in every column now and then
    bool gaps = false;         // optional values missing now and then
    bool timesGoBack = false;  // repeated, earlier and far-apart times
    size_t points = 3000;
};

// The fixed seed makes the trace repeatable. A flaw that is off draws no random number, so turning
// one on also shifts the values that follow.
Points columnsTrace(const ColumnsFlaw& flaw) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto spoil = [&](double x) {
        if (!flaw.nonFinite) return x;
        // One draw picks the outcome: below 0.004 NaN, below 0.006 +inf, below 0.008 -inf, so
        // about 0.8 % of values are spoiled.
        const double r = u(rng);
        return r < 0.004 ? nan : (r < 0.006 ? inf : (r < 0.008 ? -inf : x));
    };
    Points out;
    double v = 2;
    int64_t us = 0;
    for (size_t i = 0; i < flaw.points; ++i) {
        const double prev = v;
        v = std::clamp(v + 0.06 * (4 - v) + noise(rng) * 0.45, 0.0, 11.0);
        // A fall from 3.0 to 2.75 gives a = -2.5, stored below as deceleration 2.5 and
        // acceleration 0.
        const double a = (v - prev) / 0.1;
        us += 100'000;
        // Taken off after the 0.1 s step: 100,000 µs repeats the previous time, and more goes back
        // by up to 0.3 s.
        if (flaw.timesGoBack && u(rng) < 0.01) us -= int64_t(u(rng) * 400'000);
        if (flaw.timesGoBack && u(rng) < 0.003) us += 3'000'000;
        GPSDataPoint::Fields f;
        f.timestamp = kColumnsT0.add(Duration::fromMicroseconds(us));
        // Only the stored velocity jumps: v itself is untouched, so distance, power and the next
        // sample's acceleration follow the smooth trace.
        f.velocity = spoil(u(rng) < 0.003 ? 14.0 : v); // a glitch above the ceiling now and then
        f.acceleration = spoil(std::max(a, 0.0));
        f.deceleration = spoil(std::max(-a, 0.0));
        f.distance = spoil(v * 0.1);
        if (!flaw.gaps || u(rng) > 0.05) f.metabolicPower = spoil(MetricsCalculator::calculateMetabolicPower(v, a));
        if (flaw.imu && (!flaw.gaps || u(rng) > 0.05)) {
            f.accelX = spoil(noise(rng) * 0.3);
            f.accelY = spoil(noise(rng) * 0.3);
            f.accelZ = spoil(1 + noise(rng) * 0.2);
        }
        out.emplace_back(f);
    }
    return out;
}

CoreSessionFigures fromSingleFunctions(const Points& pts, const MetricThresholds& t, double mass) {
    using MC = MetricsCalculator;
    CoreSessionFigures f;
    f.distances = MC::calculateDistanceByZone(pts, t);
    f.maxSpeedMs = MC::findMaxSpeed(pts);
    f.accelerations = MC::countHighAccelerations(pts, t);
    f.decelerations = MC::countHighDecelerations(pts, t);
    f.energyKcal = MC::calculateEnergy(pts, mass);
    f.powerScore = MC::calculatePowerScore(pts);
    f.playerLoad = MC::calculatePlayerLoad(pts);
    return f;
}

TEST(SessionColumnsTest, CoreFiguresEqualTheSingleFunctions) {
    const ColumnsFlaw cases[] = {
        {.name = "clean"},
        {.name = "no accelerometer", .imu = false},
        {.name = "non-finite values", .nonFinite = true},
        {.name = "missing values", .gaps = true},
        {.name = "times out of order", .timesGoBack = true},
        {.name = "everything", .nonFinite = true, .gaps = true, .timesGoBack = true},
        {.name = "empty", .points = 0},
        {.name = "one point", .points = 1},
        {.name = "two points", .points = 2},
    };
    const MetricThresholds t = MetricThresholds::defaults().copyWith({.highDecelMs2 = 2.5});
    for (const auto& flaw : cases) {
        SCOPED_TRACE(flaw.name);
        const Points pts = columnsTrace(flaw);
        const SessionColumns columns = SessionColumns::from(pts);
        EXPECT_EQ(columns.size(), pts.size());
        // Times out of order leave the set clean, since from() tests only the value columns.
        EXPECT_EQ(columns.clean, flaw.imu && !flaw.nonFinite && !flaw.gaps);
        const auto figures = MetricsCalculator::calculateCoreFigures(columns, t, 80.0);
        EXPECT_EQ(figures, fromSingleFunctions(pts, t, 80.0));
        // From the points, a block of columns at a time (3,000 points span several blocks).
        EXPECT_EQ(MetricsCalculator::calculateCoreFigures(GPSPoints(pts), t, 80.0), figures);
        // Keeps the comparison from passing on two zeros: the long traces must hold events, while
        // those of 0 to 2 points need not.
        if (pts.size() > 100) {
            EXPECT_GT(figures.accelerations + figures.decelerations, 0);
        }
    }
}

TEST(SessionColumnsTest, DefaultsAndBodyMass) {
    const Points pts = columnsTrace({.name = "clean"});
    const SessionColumns columns = SessionColumns::from(pts);
    const auto d = MetricThresholds::defaults();
    EXPECT_EQ(MetricsCalculator::calculateCoreFigures(columns), fromSingleFunctions(pts, d, 75.0));
    // NaN equals nothing, so for a NaN mass both sides have to give a number for this to pass.
    for (double mass : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(MetricsCalculator::calculateCoreFigures(columns, d, mass).energyKcal,
                  MetricsCalculator::calculateEnergy(pts, mass));
}

} // namespace
} // namespace kv
