// Acceleration events, player load, jumps and turns.
#include "app/services/gps_data_processing/metrics_calculator_test_support.h"

namespace kv {
namespace {

using namespace metrics_test;

TEST(MetricsCalculatorTest, AccelerationBurstJustUnderAndOver0_3s) {
    auto burst = [](size_t samples) {
        // The burst starts at sample 2 and is followed by two zero samples, which close the run
        // before the data ends.
        return build(samples + 4, [=](size_t i, F& f) {
            f.velocity = double(i);
            f.acceleration = (i >= 2 && i < 2 + samples) ? 3.5 + double(i) * 0.1 : 0;
        });
    };
    // A run's length goes from its first to its last sample, so three samples at 10 Hz span two
    // intervals.
    EXPECT_TRUE(MC::detectAccelerationEvents(burst(3), 3).empty()); // 0.2 s
    const auto events = MC::detectAccelerationEvents(burst(4), 3);  // 0.3 s
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].startTime, at(0.2));
    EXPECT_EQ(events[0].endTime, at(0.5));
    // Samples 2 to 5 carry 3.7, 3.8, 3.9 and 4.0, so peak and top speed both come from sample 5.
    EXPECT_DOUBLE_EQ(events[0].peakValue, 4.0);
    EXPECT_EQ(events[0].maxVelocity, 5.0);
    EXPECT_TRUE(events[0].isAcceleration);
    EXPECT_DOUBLE_EQ(events[0].durationSeconds(), 0.3);
    EXPECT_TRUE(events[0].isValidEvent());
    EXPECT_EQ(MC::countHighAccelerations(burst(4)), 1);
    EXPECT_EQ(MC::countHighDecelerations(burst(4)), 0);
}

TEST(MetricsCalculatorTest, AccelerationRunRules) {
    // A deceleration equal to the threshold ends an acceleration run; deceleration runs
    // ignore acceleration; events come out by start time.
    const Points pts = build(12, [](size_t i, F& f) {
        // The acceleration run covers samples 0 to 3 and ends at 4. Sample 5 opens another, which
        // the deceleration at 6 closes at zero length, so it makes no event.
        f.acceleration = i < 8 ? 4 : 0;
        f.deceleration = (i == 4) ? 3 : ((i >= 6 && i < 11) ? 5 : 0);
    });
    const auto events = MC::detectAccelerationEvents(pts, 3);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isAcceleration);
    EXPECT_EQ(events[0].startTime, at(0));
    EXPECT_EQ(events[0].endTime, at(0.3));
    EXPECT_FALSE(events[1].isAcceleration);
    EXPECT_EQ(events[1].startTime, at(0.6));
    EXPECT_EQ(events[1].endTime, at(1.0));

    struct Case {
        double accel, decel, threshold;
        size_t accelerations, decelerations;
    };
    const Case cases[] = {
        {4, 4, 3, 0, 1},     // deceleration not below the threshold: no acceleration run
        {4, 2.5, 2, 0, 1},   // deceleration runs ignore acceleration
        {4, 2.5, 2.6, 1, 0},
        {4, 4, 4.5, 0, 0},
        {kNaN, 0, 1, 0, 0},
    };
    // Six equal samples span 0.5 s, so the length rule never decides a case; only the threshold
    // comparisons do. A NaN acceleration is skipped and opens no run.
    for (const Case& c : cases) {
        const auto ev = MC::detectAccelerationEvents(build(6, [&](size_t, F& f) {
            f.acceleration = c.accel;
            f.deceleration = c.decel;
        }), c.threshold);
        size_t a = 0, d = 0;
        for (const auto& e : ev) ++(e.isAcceleration ? a : d);
        EXPECT_EQ(a, c.accelerations) << c.accel << " " << c.decel << " " << c.threshold;
        EXPECT_EQ(d, c.decelerations) << c.accel << " " << c.decel << " " << c.threshold;
    }

    // A deceleration run before an acceleration run comes first.
    const Points later = build(20, [](size_t i, F& f) {
        f.deceleration = i < 5 ? 4 : 0;
        f.acceleration = i >= 10 && i < 15 ? 4 : 0;
    });
    // Before sorting, accelerations stand first whatever their time, so this order holds only if
    // detectAccelerationEvents sorts.
    const auto ordered = MC::detectAccelerationEvents(later, 3);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_FALSE(ordered[0].isAcceleration);
    EXPECT_EQ(MC::countHighAccelerations(later), 1);
    EXPECT_EQ(MC::countHighDecelerations(later), 1);
}

TEST(MetricsCalculatorTest, BothKindsAtTheSameStartAreKept) {
    Points pts;
    // Timestamps run from 0 to 0.3 s twice, first for the acceleration and then for the
    // deceleration, giving both runs the same start. The second run lasts to the final sample, so
    // it is recorded only when the step is finished after the walk.
    for (int k = 0; k < 8; ++k)
        pts.emplace_back(F{.timestamp = at((k % 4) * 0.1), .acceleration = k < 4 ? 4.0 : 0.0,
                           .deceleration = k < 4 ? 0.0 : 4.0});
    const auto events = MC::detectAccelerationEvents(pts, 3);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].startTime, events[1].startTime);
    EXPECT_NE(events[0].isAcceleration, events[1].isAcceleration);
}

TEST(MetricsCalculatorTest, PlayerLoad) {
    auto accel = [](std::vector<std::array<std::optional<double>, 3>> axes) {
        Points out;
        for (size_t i = 0; i < axes.size(); ++i)
            out.emplace_back(F{.timestamp = at(double(i) * 0.1), .accelX = axes[i][0], .accelY = axes[i][1],
                               .accelZ = axes[i][2]});
        return out;
    };
    // Player load is the summed length of the changes between neighbouring samples divided by 100:
    // a change of 1 gives 0.01.
    EXPECT_NEAR(*MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, 0, 2}})), 0.01, 1e-15);
    // The middle sample lacks one axis, which drops both pairs it belongs to. The sum stays 0, and
    // that is reported as no value, just as for the unchanging samples below.
    EXPECT_FALSE(MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, std::nullopt, 3}, {0, 0, 2}})));
    EXPECT_FALSE(MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, 0, 1}})));
    EXPECT_FALSE(MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, kNaN, 3}})));
    // The first pair changes by 3 and 4, a length of 5, hence 0.05; the pair with the missing axis
    // adds nothing.
    EXPECT_NEAR(*MC::calculatePlayerLoad(accel({{0, 0, 1}, {3, 4, 1}, {3, 4, std::nullopt}})), 0.05, 1e-15);

    const Points a = build(3, [](size_t i, F& f) { f.acceleration = i == 1 ? 2 : 0; });
    // The acceleration goes 0, 2, 0, so the absolute changes add up to 4. This variant returns a
    // plain number, not an optional.
    EXPECT_NEAR(MC::calculatePlayerLoadFromAcceleration(a), 0.04, 1e-15);
}

// Vertical accelerations in g at 10 Hz at the given speed.
Points verticals(std::vector<double> g, double speed = 3) {
    return build(g.size(), [&](size_t i, F& f) {
        f.velocity = speed;
        f.accelZ = g[i];
    });
}

TEST(MetricsCalculatorTest, Jumps) {
    struct Case {
        const char* name;
        std::vector<double> g;
        double speed;
        int jumps;
    };
    // The landings are at indexes 3 and 11 here, and at 3 and 12 in the next row. The step's
    // counter starts at 9, so the first landing is not held back by the spacing rule.
    std::vector<double> twoJumps8 = {1, 0.2, 0.2, 3, 1, 1, 1, 1, 1, 0.2, 0.2, 3}; // second landing 8 after
    std::vector<double> twoJumps9 = {1, 0.2, 0.2, 3, 1, 1, 1, 1, 1, 1, 0.2, 0.2, 3};
    // Each further low sample sets the count since free fall back to 0. The landing is judged
    // before its own sample is counted, so 7 samples after the last low one compares as 6.
    std::vector<double> longFall = {1, 0.2, 0.2, 0.2, 1, 1, 1, 1, 1, 1, 3}; // 7 after the last low sample
    const Case cases[] = {
        {"one low sample", {1, 0.2, 3, 1}, 3, 0},
        {"two low samples then 3 g", {1, 0.2, 0.2, 3, 1}, 3, 1},
        {"too fast", {1, 0.2, 0.2, 3, 1}, 4.5, 0},
        {"landing 7 samples after the fall", {1, 0.2, 0.2, 1, 1, 1, 1, 1, 1, 3}, 3, 1},
        {"landing 8 samples after the fall", {1, 0.2, 0.2, 1, 1, 1, 1, 1, 1, 1, 3}, 3, 0},
        {"second landing 8 samples after a jump", twoJumps8, 3, 1},
        {"second landing 9 samples after a jump", twoJumps9, 3, 2},
        {"a long fall counts from its last low sample", longFall, 3, 1},
        {"2.4 g is no landing", {1, 0.2, 0.2, 2.4, 1}, 3, 0},
    };
    for (const Case& c : cases) {
        const auto r = MC::detectJumps(verticals(c.g, c.speed));
        // A result must exist even where no jump is expected, because every sample has accelZ.
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->jumpCount, c.jumps) << c.name;
    }
    const auto one = *MC::detectJumps(verticals({1, 0.2, 0.2, 3, 1}));
    EXPECT_EQ(one.jumpLoad, 3.0);
    EXPECT_EQ(one.landingPeaks, std::vector<double>{3.0});
    // The sign of accelZ is dropped, so -0.2 continues the free fall and -3.5 lands with a peak of
    // 3.5.
    const auto neg = *MC::detectJumps(verticals({1, -0.2, 0.2, -3.5, 1}));
    EXPECT_EQ(neg.landingPeaks, std::vector<double>{3.5});

    // Half the points with accelZ is enough; fewer gives nothing.
    Points half = verticals({1, 1, 1, 1});
    half.emplace_back(F{.timestamp = at(1)});
    half.emplace_back(F{.timestamp = at(1.1)});
    half.emplace_back(F{.timestamp = at(1.2)});
    half.emplace_back(F{.timestamp = at(1.3)});
    // Four of eight points have accelZ, and 4 * 2 >= 8 passes; the ninth point below makes it 8
    // against 9. The result exists although it holds no jump.
    EXPECT_TRUE(MC::detectJumps(half));
    half.emplace_back(F{.timestamp = at(1.4)});
    EXPECT_FALSE(MC::detectJumps(half));
}

// Yaw rates at 10 Hz; the first sample's rate plays no part.
Points yaws(std::vector<std::optional<double>> rates, double dt = 0.1) {
    Points out;
    // Every sample has distance 1, so the lateral distance equals the number of samples after the
    // first that turn fast enough to count.
    for (size_t i = 0; i < rates.size(); ++i)
        out.emplace_back(F{.timestamp = at(double(i) * dt), .distance = 1, .gyroZ = rates[i]});
    return out;
}

TEST(MetricsCalculatorTest, ChangeOfDirection) {
    const auto turn = *MC::detectChangeOfDirectionAndIma(yaws({0, 3, 3, 3, 0}));
    EXPECT_EQ(turn.codCount, 1);
    // Three samples of 3 rad/s for 0.1 s each turn 0.9 rad; the closing 0 ends the turn, which
    // falls in the low band below 90 degrees.
    EXPECT_NEAR(turn.codSeverityAvg, 0.9 * 57.29577951308232, 1e-9); // about 51.6°
    EXPECT_EQ(turn.lateralDistanceM, 3);
    EXPECT_EQ(turn.imaEvents["counts"]["change_of_direction"], Json::parse(R"({"low":1,"medium":0,"high":0})"));
    EXPECT_EQ(turn.imaEvents["total"], 1);

    struct Case {
        const char* name;
        std::vector<std::optional<double>> rates;
        int turns;
        double lateral;
    };
    // Converts the wanted angle to radians and spreads it over 0.3 s, giving about 2.62 rad/s,
    // which is fast enough to open a turn. Only the total angle then separates the two rows.
    const double just45 = 45.1 / 57.29577951308232 / 0.3; // rad/s over three 0.1 s intervals
    const double under45 = 44.9 / 57.29577951308232 / 0.3;
    const Case cases[] = {
        {"1.9 rad/s adds lateral distance only", {0, 1.9, 1.9, 1.9, 1.9, 1.9}, 0, 5},
        {"turning back cancels", {0, 3, 3, -3, -3, 0}, 0, 4},
        {"missing rate closes the turn", {0, 3, 3, std::nullopt, 3, 3}, 0, 4},
        {"NaN rate closes the turn", {0, 3, 3, kNaN, 3, 3, 0}, 0, 4},
        {"just over 45°", {0, just45, just45, just45, 0}, 1, 3},
        {"just under 45°", {0, under45, under45, under45, 0}, 0, 3},
        {"turn open at the end", {0, 0, 4, 4, 4}, 1, 3},
    };
    // A break matters because the angle restarts: 3, 3, gap, 3, 3 makes two turns of about 34
    // degrees, each too small, where 1.2 rad in one piece would be about 69 and count. The last
    // row reaches that angle with no closing sample, so the end of the data must close the turn.
    for (const Case& c : cases) {
        const auto r = MC::detectChangeOfDirectionAndIma(yaws(c.rates));
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->codCount, c.turns) << c.name;
        EXPECT_EQ(r->lateralDistanceM, c.lateral) << c.name;
    }
    const auto none = *MC::detectChangeOfDirectionAndIma(yaws({0, 0, 0}));
    // No turns leave the average at 0, and without accelZ the jump bands are present but zero.
    EXPECT_EQ(none.codSeverityAvg, 0);
    EXPECT_EQ(none.imaEvents, Json::parse(R"({"total":0,"counts":{
        "acceleration":{"low":0,"medium":0,"high":0},"deceleration":{"low":0,"medium":0,"high":0},
        "change_of_direction":{"low":0,"medium":0,"high":0},"jump":{"low":0,"medium":0,"high":0}}})"));
    // Checks the order in the written text, which comparing parsed values need not show: "total"
    // comes right after the opening brace.
    EXPECT_EQ(none.imaEvents.dump().find("\"total\""), 1u);

    // Two of four rates are exactly half and suffice; one of four does not.
    EXPECT_TRUE(MC::detectChangeOfDirectionAndIma(yaws({1, 1, std::nullopt, std::nullopt})));
    EXPECT_FALSE(MC::detectChangeOfDirectionAndIma(yaws({1, std::nullopt, std::nullopt, std::nullopt})));
}

TEST(MetricsCalculatorTest, ImaBandsAccelerationsAndJumps) {
    // Accelerations of 2.5, 3.5 and 4.5 m/s², a deceleration of 3 and a 5 g landing, each
    // over its own stretch of samples; every sample turns slowly so the gyro check passes.
    const Points pts = build(80, [](size_t i, F& f) {
        f.velocity = 3;
        f.gyroZ = 0.1;
        f.accelZ = 1;
        if (i < 5) f.acceleration = 2.5;
        if (i >= 10 && i < 15) f.acceleration = 3.5;
        if (i >= 20 && i < 25) f.acceleration = 4.5;
        if (i >= 30 && i < 35) f.deceleration = 3;
        // Two low samples make the free fall that the landing at 52 needs; the speed of 3 set
        // above is slow enough for a jump.
        if (i == 50 || i == 51) f.accelZ = 0.1;
        if (i == 52) f.accelZ = 5;
    });
    const auto r = *MC::detectChangeOfDirectionAndIma(pts);
    EXPECT_EQ(r.imaEvents["counts"]["acceleration"], Json::parse(R"({"low":1,"medium":1,"high":1})"));
    // A peak of exactly 3 is medium, as the limit belongs to the upper band; likewise the landing
    // of exactly 5 g is high.
    EXPECT_EQ(r.imaEvents["counts"]["deceleration"], Json::parse(R"({"low":0,"medium":1,"high":0})"));
    EXPECT_EQ(r.imaEvents["counts"]["jump"], Json::parse(R"({"low":0,"medium":0,"high":1})"));
    // Three accelerations, one deceleration and one jump; the slow turning adds no change of
    // direction.
    EXPECT_EQ(r.imaEvents["total"], 5);
}

} // namespace
} // namespace kv
