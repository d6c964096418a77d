// Metabolic power and load: power zones, HMLD, high-intensity events, per-minute figures and intensity.
#include "app/services/gps_data_processing/metrics_calculator_test_support.h"

namespace kv {
namespace {

using namespace metrics_test;

// Flat running costs 3.6 J/kg per metre here, so 5 m/s gives 18 W/kg and 7 m/s gives 25.2. The
// result is held between 0 and 50: 6 m/s at 2 m/s² would pass 50 and must give exactly 50, as its
// tolerance is 0. Speeds near standstill, hard braking and values that are not finite give 0,
// never NaN.
TEST(MetricsCalculatorTest, MetabolicPower) {
    struct Case {
        double speed, accel, expected, tolerance;
    };
    const Case cases[] = {
        {5, 0, 18.0, 1e-12},          {7, 0, 25.2, 1e-12},     {4, 2, 37.3027, 5e-5},
        {6, 2, 50, 0},                {0.09, 5, 0, 0},         {4, -9.80665, 0, 0},
        {kNaN, 1, 0, 0},              {4, kInf, 0, 0},         {4, 1e300, 50, 0},
        {4, -1e300, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MC::calculateMetabolicPower(c.speed, c.accel), c.expected, c.tolerance)
            << c.speed << " m/s at " << c.accel;
    EXPECT_FALSE(MC::calculateMetabolicPower(7, 0) > 25.5);
}

TEST(MetricsCalculatorTest, MetabolicPowerZones) {
    // Interval lengths: 0.1, 0 ms (0.1), 2.5 s (0.1), exactly 2 s (2).
    Points pts;
    // The first sample has no interval before it, so its 5 W/kg adds no time and zone 1 stays at 0
    // s.
    pts.emplace_back(F{.timestamp = at(0), .metabolicPower = 5});
    // A zone includes its lower bound, so exactly 50 counts in the fifth zone, together with the
    // 60 below: 0.1 + 0.1 = 0.2 s.
    pts.emplace_back(F{.timestamp = at(0.1), .metabolicPower = 50});
    pts.emplace_back(F{.timestamp = at(0.1), .metabolicPower = 60});
    pts.emplace_back(F{.timestamp = at(2.6), .metabolicPower = 10});
    // The cut-off is ms > 2000, so an interval of exactly 2 s keeps its full length instead of
    // falling back to 0.1 s.
    pts.emplace_back(F{.timestamp = at(4.6), .velocity = 5}); // no stored power: 18 W/kg computed
    const Json z = *MC::calculateMetabolicPowerZones(pts);
    EXPECT_NEAR(z["total_seconds"].get<double>(), 2.3, 1e-12);
    const Json& zones = z["zones"];
    ASSERT_EQ(zones.size(), 5u);
    // Exact equality holds because the time is summed in whole milliseconds and divided once: 2100
    // / 1000.0.
    EXPECT_EQ(zones[1]["seconds"].get<double>(), 2.1); // 0.1 at exactly 10 + 2 s at 18
    EXPECT_EQ(zones[4]["seconds"].get<double>(), 0.2);
    EXPECT_EQ(zones[0]["seconds"].get<double>(), 0.0);
    EXPECT_EQ(zones[4]["label"], "Maximal");
    EXPECT_FALSE(zones[4].contains("max_wkg"));
    EXPECT_EQ(zones[3]["max_wkg"], 50.0);
    EXPECT_NEAR(zones[1]["percentage"].get<double>(), 2.1 / 2.3 * 100, 1e-9);

    const Json two = *MC::calculateMetabolicPowerZones(bySpeed({1, 1}));
    EXPECT_NEAR(two["total_seconds"].get<double>(), 0.1, 1e-12);
    EXPECT_EQ(two["zones"][0]["percentage"].get<double>(), 100.0);
    // Comparing the text also fixes the order of the keys, which is the order they are set in.
    EXPECT_EQ(two["zones"][0].dump(),
              R"({"zone":1,"label":"Low","min_wkg":0.0,"max_wkg":10.0,"seconds":0.1,"percentage":100.0})");
}

TEST(MetricsCalculatorTest, HmldSkipsTheFirstSample) {
    // 6 m/s at 2 m/s² is 50 W/kg; 7 m/s flat is 25.2 W/kg, not above 25.5.
    Points pts;
    // The distance of 100 would swamp the sum if the first sample were counted.
    pts.emplace_back(F{.timestamp = at(0), .velocity = 6, .acceleration = 2, .distance = 100});
    pts.emplace_back(F{.timestamp = at(0.1), .velocity = 6, .acceleration = 2, .distance = 0.6});
    pts.emplace_back(F{.timestamp = at(0.2), .velocity = 7, .distance = 0.7});
    EXPECT_DOUBLE_EQ(MC::calculateHMLD(pts), 0.6);
    // With the limit lowered to 25, the 25.2 W/kg sample counts too: 0.6 + 0.7 = 1.3.
    EXPECT_DOUBLE_EQ(MC::calculateHMLD(pts, defaults().copyWith({.hmldWkg = 25})), 1.3);
}

// Direct form of the 5 s HIE window walk, for comparison.
int hieReference(const Points& pts, const MetricThresholds& t) {
    int count = 0;
    size_t s = 0;
    while (s < pts.size()) {
        size_t e = s;
        bool c[4] = {};
        // The window is half open, and the scan stops at the first sample past its end, even if a
        // later one goes back into it. The sample at s is always inside, so e ends beyond s and
        // the outer loop always advances.
        while (e < pts.size() && pts[e].timestampUs() < pts[s].timestampUs() + 5'000'000) {
            const auto& p = pts[e];
            c[0] |= p.acceleration() > t.highAccelMs2;
            c[1] |= p.deceleration() > t.highDecelMs2;
            c[2] |= p.velocity() > t.sprintThresholdMs;
            c[3] |= p.metabolicPower().value_or(0) > t.hmldWkg;
            ++e;
        }
        if (c[0] + c[1] + c[2] + c[3] >= 3) {
            ++count;
            // Restarting at the window's end keeps a sample from counting in two events; without
            // an event the start moves by just one sample.
            s = e;
        } else {
            ++s;
        }
    }
    return count;
}

// The 50 samples span 4.9 s and fit one window. The criteria are met by different samples, so this
// checks that they are gathered over the window and that three of the four are enough.
TEST(MetricsCalculatorTest, HighIntensityEvents) {
    auto window = [](bool accel, bool decel, bool sprint, bool power) {
        return build(50, [=](size_t i, F& f) {
            f.velocity = (sprint && i == 10) ? 5 : 2;
            f.acceleration = (accel && i == 20) ? 3.5 : 0;
            f.deceleration = (decel && i == 30) ? 3.5 : 0;
            f.metabolicPower = (power && i == 40) ? 30 : 10;
        });
    };
    EXPECT_EQ(MC::detectHIE(window(true, true, true, false)), 1);
    EXPECT_EQ(MC::detectHIE(window(false, false, true, true)), 0);
    EXPECT_EQ(MC::detectHIE(window(true, true, false, true)), 1);

    // Hard work at 0 s, 4.9 s and 5.0 s: the event's window ends before 5.0 s, so the
    // sample at 5.0 s starts the next window.
    const Points pts = build(120, [](size_t i, F& f) {
        // A hard sample meets three criteria alone. Samples 0 to 49 give the first event, 50 to 99
        // the second, and the 20 left give none.
        const bool hard = i == 0 || i == 49 || i == 50 || i == 99;
        f.velocity = hard ? 5 : 1;
        f.acceleration = hard ? 4 : 0;
        f.deceleration = hard ? 4 : 0;
    });
    EXPECT_EQ(MC::detectHIE(pts), 2);
}

TEST(MetricsCalculatorTest, HighIntensityEventsMatchTheDirectWalkOnAnyTimes) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    const MetricThresholds t = defaults();
    for (int mode = 0; mode < 3; ++mode) {
        Points pts;
        for (int i = 0; i < 3000; ++i) {
            // Mode 0 has steady times. Mode 1 gives all samples the same time, so no window closes
            // until the list ends. Mode 2 has times that go back, which makes HieStep give up and
            // leaves the count to the unordered walk.
            double time = mode == 0 ? i * 0.1 : (mode == 1 ? 0.0 : u(rng) * 60);
            pts.emplace_back(F{.timestamp = at(time),
                               .velocity = u(rng) < 0.02 ? 6.0 : 2.0,
                               .acceleration = u(rng) < 0.02 ? 4.0 : 0.0,
                               .deceleration = u(rng) < 0.02 ? 4.0 : 0.0,
                               .metabolicPower = u(rng) < 0.02 ? 40.0 : 5.0});
        }
        EXPECT_EQ(MC::detectHIE(pts, t), hieReference(pts, t)) << "mode " << mode;
    }
}

TEST(MetricsCalculatorTest, PerMinuteEnergyPowerScoreAndLoadScore) {
    // A session under a second gives 0 instead of a huge rate.
    EXPECT_EQ(MC::calculateHIEPerMin(3, Duration::fromMilliseconds(900)), 0);
    EXPECT_EQ(MC::calculateHIEPerMin(3, Duration::fromSeconds(90)), 2);
    EXPECT_EQ(MC::calculateHMLDPerMin(Duration::fromSeconds(120), 300), 150);
    EXPECT_EQ(MC::calculateHMLDPerMin(Duration::fromSeconds(-120), 300), 0);

    const Points pts = build(10, [](size_t, F& f) { f.metabolicPower = 20; });
    // Ten samples have nine intervals of 0.1 s: 18 J/kg at 20 W/kg, turned into kcal for the
    // default 75 kg. A mass of 0 falls back to that default.
    const double expected = 9 * 0.1 * 20 / 4184.0 * 75;
    EXPECT_NEAR(MC::calculateEnergy(pts), expected, 1e-12);
    EXPECT_NEAR(MC::calculateEnergy(pts, 0.0), expected, 1e-12);
    EXPECT_NEAR(MC::calculateEnergy(pts, 60.0), expected / 75 * 60, 1e-12);
    EXPECT_NEAR(expected, 0.3227, 1e-4);

    Points fast = bySpeed({0.5, 1.0, 2, 3});
    // This power must be ignored, because 0.5 m/s is too slow to count; so is 1.0 m/s, as the
    // speed limit is strict. The sample at 3 m/s stores no power but still counts, as 0.
    fast[0] = fast[0].copyWith({.metabolicPower = 99});
    fast[2] = fast[2].copyWith({.metabolicPower = 12});
    EXPECT_EQ(MC::calculatePowerScore(fast), 6.0); // (12 + 0) / 2
    EXPECT_FALSE(MC::calculatePowerScore(bySpeed({1.0, 0.5})));

    EXPECT_NEAR(MC::calculateLoadScore(30, Duration::fromMinutes(10), 20, 10, 500), 22.95, 1e-9);
    // The score is capped at 100.
    EXPECT_EQ(MC::calculateLoadScore(3000, Duration::fromMinutes(1), 500, 500, 9000), 100);
    EXPECT_EQ(MC::calculateLoadScore(30, Duration::fromMilliseconds(999), 20, 10, 500), 0);
}

TEST(MetricsCalculatorTest, SessionIntensity) {
    struct Case {
        double perMin, minutes;
        std::optional<double> distance;
        std::optional<QString> expected;
    };
    // Below 10 per minute is GREEN, 10 is already AMBER and 15 already RED. A session of 0.9
    // minutes or 49 m gets no class, while a distance that is not given does not prevent one.
    const Case cases[] = {
        {20, 0.9, std::nullopt, std::nullopt}, {20, 10, 49, std::nullopt}, {9.99, 10, 5000, "GREEN"},
        {10, 10, std::nullopt, "AMBER"},       {15, 10, 50, "RED"},        {kNaN, 10, 5000, std::nullopt},
        {12, kNaN, 5000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MC::classifySessionIntensityOrNull(c.perMin, c.minutes, c.distance), c.expected)
            << c.perMin << " " << c.minutes;
}

} // namespace
} // namespace kv
