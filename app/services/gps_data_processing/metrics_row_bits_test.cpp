/*
 * Builds seeded pseudo-random sessions and checks that the one-call session calculation agrees
 * with the separate metric functions, down to the last bit. Each case generates one point list,
 * passes it with the same thresholds to both sides, and compares the figures one after another.
 * Doubles go through `bits` first, so a different order of summing, which a tolerance would hide,
 * fails the test. The expected values are computed on the spot, so the test shows agreement
 * between the two paths, not that either figure is right.
 */
#include "app/services/gps_data_processing/metrics_calculator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace kv {
namespace {

using MC = MetricsCalculator;
using Points = std::vector<GPSDataPoint>;

// A player's session: speed bouts, turns, jumps and contacts, positions on a pitch; now and then
// a value missing or not finite and a time repeated or skipped.
Points bitsSession(unsigned seed, size_t n, bool flawed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A clean session stops at `flawed` and draws nothing here; a flawed one swaps about 3 values
    // in 1000 for NaN or +infinity, half each.
    const auto spoil = [&](double x) { return flawed && u(rng) < 0.003 ? (u(rng) < 0.5 ? nan : inf) : x; };
    const auto present = [&] { return !flawed || u(rng) > 0.02; };
    const DateTime t0 = DateTime::utc(2024, 9, 14, 15, 0, 0);
    Points out;
    double v = 0, target = 2, x = 50, y = 30, heading = 0;
    int64_t us = 0;
    for (size_t i = 0; i < n; ++i) {
        if (u(rng) < 0.01) target = u(rng) * 8.5;
        const double before = v;
        // Closes 8% of the gap to the target per sample, plus noise: from 2 towards 7 the pull is
        // 0.4. The clamp keeps speed from going negative.
        v = std::clamp(v + 0.08 * (target - v) + noise(rng) * 0.2, 0.0, 10.0);
        const double a = (v - before) / 0.1;
        heading += noise(rng) * 0.1;
        x += v * 0.1 * std::cos(heading), y += v * 0.1 * std::sin(heading);
        // Time normally advances 100 ms. In flawed sessions it rarely jumps 2.5 s or stands still,
        // while the motion above still moves on by 0.1 s.
        us += flawed && u(rng) < 0.002 ? 2'500'000 : (flawed && u(rng) < 0.002 ? 0 : 100'000);
        // Made anew for each sample, so a field skipped by `present()` can't carry over the
        // previous sample's value.
        GPSDataPoint::Fields f;
        f.timestamp = t0.add(Duration::fromMicroseconds(us));
        // Only the stored copy is spoiled; `v` stays finite, or one NaN would run through all
        // later samples.
        f.velocity = spoil(v);
        // The signed change is split into two magnitudes: −1.5 is stored as acceleration 0 and
        // deceleration 1.5.
        f.acceleration = spoil(std::max(a, 0.0));
        f.deceleration = spoil(std::max(-a, 0.0));
        f.distance = spoil(v * 0.1);
        if (present()) f.latitude = spoil(51.5 + y / 111320);
        if (present()) f.longitude = -0.12 + x / (111320 * std::cos(51.5 * M_PI / 180));
        if (present()) f.metabolicPower = spoil(MC::calculateMetabolicPower(v, a));
        if (present()) f.gpsQuality = 60 + 40 * u(rng);
        // One draw decides for all four motion channels, so they are present or missing together.
        if (present()) {
            const size_t phase = i % 500;
            f.accelX = spoil(noise(rng) * 0.4);
            f.accelY = noise(rng) * 0.4;
            // Two low samples, an ordinary one, then a 3.2 peak, once per 500 samples; even the
            // 511-point case contains it, at 200 to 203.
            f.accelZ = (phase == 200 || phase == 201) ? 0.2 : phase == 203 ? 3.2 : u(rng) < 0.004 ? 7.0 : 1 + noise(rng) * 0.2;
            f.gyroZ = spoil(noise(rng) * 1.6);
        }
        out.emplace_back(f);
    }
    return out;
}

// Plain == would call two NaNs different and +0 equal to −0; the bit patterns settle both cases
// strictly.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
// An absent value matches only another absent one, never a present 0.
std::optional<uint64_t> bits(const std::optional<double>& x) {
    return x ? std::optional<uint64_t>(bits(*x)) : std::nullopt;
}

// Every figure of the row has the bits of its single function's result.
TEST(MetricsRowBitsTest, TheRowHasTheBitsOfTheSingleFunctions) {
    const MetricThresholds t = MetricThresholds::defaults();
    struct Case {
        unsigned seed;
        size_t points;
        bool flawed;
    };
    // Longest first: the shorter sessions reuse the buffers the longer ones left.
    for (const Case c : {Case{1, 20000, false}, Case{2, 20000, true}, Case{3, 7777, true}, Case{4, 511, false}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        const Points pts = bitsSession(c.seed, c.points, c.flawed);
        // The 81.0 must match the one given to `calculateEnergy` below, or the energies would
        // differ.
        const SessionSampleMetrics m = MC::calculateSessionMetrics(pts, t, 8.0, 81.0);
        const ZoneDistances z = MC::calculateDistanceByZone(pts, t);
        EXPECT_EQ(bits(m.distances.totalDistance), bits(z.totalDistance));
        EXPECT_EQ(bits(m.distances.sprintDistance), bits(z.sprintDistance));
        EXPECT_EQ(bits(m.distances.hsrDistance), bits(z.hsrDistance));
        EXPECT_EQ(bits(m.distances.activityDistance), bits(z.activityDistance));
        EXPECT_EQ(bits(m.maxSpeedMs), bits(MC::findMaxSpeed(pts)));
        EXPECT_EQ(bits(m.maxAcceleration), bits(MC::findMaxAcceleration(pts)));
        EXPECT_EQ(bits(m.distanceToMaxSpeedM), bits(MC::calculateDistanceToMaxSpeed(pts)));
        EXPECT_EQ(bits(m.peakDistance1minM), bits(MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(1))));
        EXPECT_EQ(bits(m.peakDistance5minM), bits(MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(5))));
        EXPECT_EQ(bits(m.gpsQualityPercentage), bits(MC::calculateGPSQuality(pts)));
        EXPECT_EQ(m.metabolicPowerZoneDistribution, MC::calculateMetabolicPowerZones(pts));
        EXPECT_EQ(bits(m.hmldDistanceM), bits(MC::calculateHMLD(pts, t)));
        EXPECT_EQ(bits(m.energyKcal), bits(MC::calculateEnergy(pts, 81.0)));
        EXPECT_EQ(bits(m.metabolicPowerAvg), bits(MC::calculatePowerScore(pts)));
        EXPECT_EQ(bits(m.playerLoad), bits(MC::calculatePlayerLoad(pts)));
        const auto jumps = MC::detectJumps(pts);
        // Has to stop the test on a mismatch, since the block below dereferences `m.jumps` after
        // testing only `jumps`.
        ASSERT_EQ(m.jumps.has_value(), jumps.has_value());
        if (jumps) {
            EXPECT_EQ(bits(m.jumps->jumpLoad), bits(jumps->jumpLoad));
            EXPECT_EQ(m.jumps->landingPeaks, jumps->landingPeaks);
        }
        const auto cod = MC::detectChangeOfDirectionAndIma(pts);
        ASSERT_EQ(m.changeOfDirection.has_value(), cod.has_value());
        if (cod) {
            EXPECT_EQ(bits(m.changeOfDirection->codSeverityAvg), bits(cod->codSeverityAvg));
            EXPECT_EQ(bits(m.changeOfDirection->lateralDistanceM), bits(cod->lateralDistanceM));
        }
        EXPECT_EQ(m.impacts, MC::detectImpacts(pts, t));
        EXPECT_EQ(bits(m.collisionLoad), bits(MC::calculateCollisionLoad(pts, t)));
        EXPECT_EQ(bits(m.movementAreaM2), bits(MC::calculateMovementArea(pts)));
        // Two absent areas would pass the comparison above, so this demands that one was really
        // computed.
        EXPECT_TRUE(m.movementAreaM2.has_value());
    }
}

} // namespace
} // namespace kv
