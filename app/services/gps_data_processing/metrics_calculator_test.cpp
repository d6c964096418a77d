#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/gps_data_processing/metrics_geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace kv {
namespace {

using MC = MetricsCalculator;
using Points = std::vector<GPSDataPoint>;
using F = GPSDataPoint::Fields;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const DateTime kT0 = DateTime::utc(2024, 3, 5, 10, 0, 0);
DateTime at(double seconds) { return kT0.add(Duration::fromMicroseconds(std::llround(seconds * 1e6))); }

// Samples `dt` apart at the given speeds; each covers speed × dt metres.
Points bySpeed(std::vector<double> speeds, double dt = 0.1) {
    Points out;
    for (size_t i = 0; i < speeds.size(); ++i)
        out.emplace_back(F{.timestamp = at(double(i) * dt), .velocity = speeds[i], .distance = speeds[i] * dt});
    return out;
}

// Samples 0.1 s apart, each built from a callback on its index.
template <typename Fn>
Points build(size_t n, Fn fn, double dt = 0.1) {
    Points out;
    for (size_t i = 0; i < n; ++i) {
        F f;
        f.timestamp = at(double(i) * dt);
        fn(i, f);
        out.emplace_back(f);
    }
    return out;
}

MetricThresholds defaults() { return MetricThresholds::defaults(); }

// ---- No value for an empty list or a single point --------------------------------------

TEST(MetricsCalculatorTest, EmptyAndSinglePointGiveNoValue) {
    const Points one = bySpeed({6});
    for (const Points& pts : {Points{}, one}) {
        const bool empty = pts.empty();
        SCOPED_TRACE(empty ? "empty" : "one point");
        EXPECT_EQ(MC::calculateTimeAbove90PercentMax(pts, 8.0), Duration());
        EXPECT_FALSE(MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(60)));
        EXPECT_FALSE(MC::calculateTimeOnPitchSeconds(pts));
        EXPECT_EQ(MC::countDataGaps(pts), 0);
        EXPECT_FALSE(MC::calculateGPSQuality(pts));
        EXPECT_FALSE(MC::calculateMetabolicPowerZones(pts));
        EXPECT_EQ(MC::calculateHMLD(pts), 0);
        EXPECT_EQ(MC::calculateEnergy(pts), 0);
        EXPECT_FALSE(MC::calculatePlayerLoad(pts));
        EXPECT_EQ(MC::calculatePlayerLoadFromAcceleration(pts), 0);
        EXPECT_FALSE(MC::detectJumps(pts));
        EXPECT_FALSE(MC::detectChangeOfDirectionAndIma(pts));
        EXPECT_FALSE(MC::detectBowlingDeliveries(pts));
        EXPECT_FALSE(MC::calculateMovementArea(pts));
        EXPECT_EQ(MC::detectRhieBouts(pts, defaults()), 0);
        if (empty) {
            EXPECT_EQ(MC::findMaxSpeed(pts), 0);
            EXPECT_EQ(MC::findMaxAcceleration(pts), 0);
            EXPECT_EQ(MC::calculateDistanceByZone(pts), ZoneDistances());
            EXPECT_EQ(MC::countSprintEfforts(pts), 0);
            EXPECT_EQ(MC::calculateDistanceToMaxSpeed(pts), 0);
            EXPECT_EQ(MC::detectHIE(pts), 0);
            EXPECT_FALSE(MC::calculatePowerScore(pts));
            EXPECT_TRUE(MC::detectAccelerationEvents(pts, 3).empty());
            EXPECT_EQ(MC::countHighAccelerations(pts), 0);
            EXPECT_EQ(MC::countHighDecelerations(pts), 0);
            EXPECT_FALSE(MC::detectImpacts(pts));
            EXPECT_FALSE(MC::countImpactsGForce(pts));
            EXPECT_EQ(MC::countImpacts(pts), 0);
            EXPECT_FALSE(MC::calculateCollisionLoad(pts));
            EXPECT_EQ(MC::countPowerPlays(pts), 0);
            const auto all = MC::calculateSessionMetrics(pts);
            EXPECT_EQ(all.impactCount, 0);
            EXPECT_FALSE(all.sessionIntensity);
        } else {
            EXPECT_EQ(MC::findMaxSpeed(pts), 6);
            EXPECT_EQ(MC::countSprintEfforts(pts), 1);
        }
    }
}

// ---- Speed, distance and timing ----------------------------------------------------------

TEST(MetricsCalculatorTest, ConstantSpeedTrace) {
    const Points pts = bySpeed(std::vector<double>(100, 3.0)); // 9.9 s at 3 m/s, 0.3 m per sample
    EXPECT_EQ(MC::findMaxSpeed(pts), 3.0);
    const ZoneDistances z = MC::calculateDistanceByZone(pts);
    EXPECT_NEAR(z.totalDistance, 30.0, 1e-9);
    EXPECT_NEAR(z.hsrDistance, 30.0, 1e-9);
    EXPECT_NEAR(z.activityDistance, 30.0, 1e-9);
    EXPECT_EQ(z.sprintDistance, 0);
    EXPECT_EQ(MC::countSprintEfforts(pts), 0);
    EXPECT_EQ(MC::countHSREfforts(pts), 1);
    EXPECT_EQ(MC::calculateTimeOnPitchSeconds(pts), 10); // 9.9 s rounds up
    EXPECT_NEAR(*MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(60)), 29.7, 1e-9);
    EXPECT_NEAR(*MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(1)), 3.0, 1e-9);
    EXPECT_EQ(MC::countDataGaps(pts), 0);
    EXPECT_EQ(MC::calculateDistanceToMaxSpeed(pts), pts[0].distance()); // top speed at the first sample
}

TEST(MetricsCalculatorTest, DistanceByZoneEdges) {
    const MetricThresholds t = defaults();
    const Json m = MC::calculateDistanceByZone(bySpeed({13, 12.5, 4.4, 4.5}, 1), t).toMap();
    EXPECT_EQ(m, Json::parse(R"({"total_distance": 21.4, "sprint_distance": 17.0, "hsr_distance": 21.4,
                                 "activity_distance": 21.4})"));
}

TEST(MetricsCalculatorTest, EffortsCountEntries) {
    struct Case {
        std::vector<double> speeds;
        int sprints, hsr;
    };
    const Case cases[] = {
        {{5, 5, 3, 5}, 2, 1},
        {{4.4, 4.4}, 0, 1},
        {{5}, 1, 1},
        {{1, 5, 1, 5, 1, 5}, 3, 3},
        {{5, kNaN, 5, kInf, 5}, 1, 1}, // glitches are passed over and do not split an effort
    };
    for (const Case& c : cases) {
        const Points pts = bySpeed(c.speeds);
        EXPECT_EQ(MC::countSprintEfforts(pts), c.sprints);
        EXPECT_EQ(MC::countHSREfforts(pts), c.hsr);
    }
    const MetricThresholds low = defaults().copyWith({.sprintThresholdMs = 2.0});
    EXPECT_EQ(MC::countSprintEfforts(bySpeed({3, 1, 3}), low), 2);
}

TEST(MetricsCalculatorTest, TimeAbove90PercentMax) {
    Points pts;
    pts.emplace_back(F{.timestamp = at(0), .velocity = 7.2});
    pts.emplace_back(F{.timestamp = at(1), .velocity = 1});   // 1 s counted: earlier sample at 7.2
    pts.emplace_back(F{.timestamp = at(1.5), .velocity = 8}); // earlier sample slow
    pts.emplace_back(F{.timestamp = at(4), .velocity = 8});   // 2.5 s never counts
    pts.emplace_back(F{.timestamp = at(6), .velocity = 8});   // exactly 2 s counts
    EXPECT_EQ(MC::calculateTimeAbove90PercentMax(pts, 8.0), Duration::fromSeconds(3));
    EXPECT_EQ(MC::calculateTimeAbove90PercentMax(pts, 0.0), Duration());
    EXPECT_EQ(MC::calculateTimeAbove90PercentMax(pts, std::nullopt), Duration());
    EXPECT_EQ(MC::calculateTimeAbove90PercentMax(pts, kNaN), Duration());
}

TEST(MetricsCalculatorTest, DistanceToMaxSpeed) {
    struct Case {
        std::vector<double> speeds;
        double expected; // distances are speed × 1 s
    };
    const Case cases[] = {
        {{0, 2, 2.9, 1}, 0},                 // top speed under 3 m/s
        {{1, 0.2, 2, 4, 6, 3}, 0.2 + 2 + 4 + 6}, // standing sample starts the run-up, its distance counts
        {{2, 1, 1.5, 5, 7}, 1 + 1.5 + 5 + 7},    // never standing: from the slowest (nearest of equals)
        {{2, 1, 3, 1, 5}, 1 + 5},
        {{8, 2, 8}, 8},                      // first of equal top speeds wins
        {{0.1, 4, kInf, kNaN, 6}, 0.1 + 4 + 6},
    };
    for (const Case& c : cases) {
        const Points pts = bySpeed(c.speeds, 1);
        EXPECT_NEAR(MC::calculateDistanceToMaxSpeed(pts), c.expected, 1e-9) << ::testing::PrintToString(c.speeds);
    }
}

TEST(MetricsCalculatorTest, PeakDistanceWindow) {
    // Ten samples 1 s apart covering 1…10 m: the best 3 s span ends with 8 + 9 + 10.
    const Points pts = build(10, [](size_t i, F& f) { f.distance = double(i + 1); }, 1.0);
    EXPECT_EQ(MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(3)), 27.0);
    EXPECT_EQ(MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(60)), 54.0); // all but the first
    EXPECT_EQ(MC::calculatePeakDistanceWindow(pts, Duration::fromMilliseconds(999)), 0.0); // no span fits
    EXPECT_EQ(MC::calculatePeakDistanceWindow(bySpeed({0, 0, 0}), Duration::fromSeconds(60)), 0.0);

    // Constant times: every sample lies inside every window.
    Points flat;
    for (int i = 0; i < 20000; ++i) flat.emplace_back(F{.timestamp = kT0, .distance = 0.5});
    EXPECT_NEAR(*MC::calculatePeakDistanceWindow(flat, Duration::fromSeconds(60)), 0.5 * 19999, 1e-6);
}

TEST(MetricsCalculatorTest, TimeOnPitch) {
    // 10 s running, a standing pause, 10 s running; samples 0.1 s apart.
    auto session = [](double pauseSeconds) {
        std::vector<double> speeds(100, 3.0);
        speeds.insert(speeds.end(), size_t(std::llround(pauseSeconds * 10)), 0.0);
        speeds.insert(speeds.end(), 100, 3.0);
        return bySpeed(speeds);
    };
    // Run intervals: 99 + 1 (into the pause) + 1 (out of it) + 99 = 20 s; the pause adds its
    // length minus the 0.1 s edge counted as running.
    EXPECT_EQ(MC::calculateTimeOnPitchSeconds(session(60.1)), 20); // pause of exactly 60 s
    EXPECT_EQ(MC::calculateTimeOnPitchSeconds(session(60.0)), 80); // pause of 59.9 s
    Points hole = bySpeed(std::vector<double>(50, 0.0));              // 4.9 s standing
    Points more = bySpeed(std::vector<double>(30, 3.0));
    for (auto& p : more) hole.emplace_back(F{.timestamp = p.timestamp().add(Duration::fromMilliseconds(8400)),
                                             .velocity = p.velocity()});
    // The 3.5 s hole counts nothing and closes the pending 4.9 s pause, which counts as a
    // pause under 60 s; then 2.9 s of running: 7.8 s.
    EXPECT_EQ(MC::calculateTimeOnPitchSeconds(hole), 8);
}

TEST(MetricsCalculatorTest, DataGapsAndGpsQuality) {
    Points pts;
    for (double t : {0.0, 2.999, 5.999, 5.0, 9.0}) pts.emplace_back(F{.timestamp = at(t)});
    EXPECT_EQ(MC::countDataGaps(pts), 2); // 2.999 no, 3.0 yes, negative no, 4.0 yes

    Points q;
    for (std::optional<double> s : {std::optional<double>(90), std::optional<double>(80), std::optional<double>()})
        q.emplace_back(F{.timestamp = kT0, .gpsQuality = s});
    EXPECT_EQ(MC::calculateGPSQuality(q), 50.0);
    q.emplace_back(F{.timestamp = kT0, .gpsQuality = kNaN});
    EXPECT_EQ(MC::calculateGPSQuality(q), 50.0);
}

TEST(MetricsCalculatorTest, GlitchesStayOutOfSumsAndMaxima) {
    Points pts = bySpeed({3, 3, kNaN, 3, kInf, 3});
    pts.emplace_back(F{.timestamp = at(0.6), .velocity = 3, .acceleration = kInf, .distance = kNaN});
    EXPECT_EQ(MC::findMaxSpeed(pts), 3);
    EXPECT_EQ(MC::findMaxAcceleration(pts), 0);
    EXPECT_NEAR(MC::calculateDistanceByZone(pts).totalDistance, 1.2, 1e-9);
    EXPECT_TRUE(std::isfinite(*MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(60))));
    EXPECT_TRUE(std::isfinite(MC::calculateHMLD(pts)));
    EXPECT_TRUE(std::isfinite(MC::calculatePlayerLoadFromAcceleration(pts)));
    EXPECT_TRUE(MC::detectAccelerationEvents(pts, 1).empty());
}

// ---- Metabolic power and load ------------------------------------------------------------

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
    pts.emplace_back(F{.timestamp = at(0), .metabolicPower = 5});
    pts.emplace_back(F{.timestamp = at(0.1), .metabolicPower = 50});
    pts.emplace_back(F{.timestamp = at(0.1), .metabolicPower = 60});
    pts.emplace_back(F{.timestamp = at(2.6), .metabolicPower = 10});
    pts.emplace_back(F{.timestamp = at(4.6), .velocity = 5}); // no stored power: 18 W/kg computed
    const Json z = *MC::calculateMetabolicPowerZones(pts);
    EXPECT_NEAR(z["total_seconds"].get<double>(), 2.3, 1e-12);
    const Json& zones = z["zones"];
    ASSERT_EQ(zones.size(), 5u);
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
    EXPECT_EQ(two["zones"][0].dump(),
              R"({"zone":1,"label":"Low","min_wkg":0.0,"max_wkg":10.0,"seconds":0.1,"percentage":100.0})");
}

TEST(MetricsCalculatorTest, HmldSkipsTheFirstSample) {
    // 6 m/s at 2 m/s² is 50 W/kg; 7 m/s flat is 25.2 W/kg, not above 25.5.
    Points pts;
    pts.emplace_back(F{.timestamp = at(0), .velocity = 6, .acceleration = 2, .distance = 100});
    pts.emplace_back(F{.timestamp = at(0.1), .velocity = 6, .acceleration = 2, .distance = 0.6});
    pts.emplace_back(F{.timestamp = at(0.2), .velocity = 7, .distance = 0.7});
    EXPECT_DOUBLE_EQ(MC::calculateHMLD(pts), 0.6);
    EXPECT_DOUBLE_EQ(MC::calculateHMLD(pts, defaults().copyWith({.hmldWkg = 25})), 1.3);
}

// Direct form of the 5 s HIE window walk, for comparison.
int hieReference(const Points& pts, const MetricThresholds& t) {
    int count = 0;
    size_t s = 0;
    while (s < pts.size()) {
        size_t e = s;
        bool c[4] = {};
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
            s = e;
        } else {
            ++s;
        }
    }
    return count;
}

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
        const bool hard = i == 0 || i == 49 || i == 50 || i == 99;
        f.velocity = hard ? 5 : 1;
        f.acceleration = hard ? 4 : 0;
        f.deceleration = hard ? 4 : 0;
    });
    EXPECT_EQ(MC::detectHIE(pts), 2);
}

TEST(MetricsCalculatorTest, HighIntensityEventsMatchTheDirectWalkOnAnyTimes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    const MetricThresholds t = defaults();
    for (int mode = 0; mode < 3; ++mode) {
        Points pts;
        for (int i = 0; i < 3000; ++i) {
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
    EXPECT_EQ(MC::calculateHIEPerMin(3, Duration::fromMilliseconds(900)), 0);
    EXPECT_EQ(MC::calculateHIEPerMin(3, Duration::fromSeconds(90)), 2);
    EXPECT_EQ(MC::calculateHMLDPerMin(Duration::fromSeconds(120), 300), 150);
    EXPECT_EQ(MC::calculateHMLDPerMin(Duration::fromSeconds(-120), 300), 0);

    const Points pts = build(10, [](size_t, F& f) { f.metabolicPower = 20; });
    const double expected = 9 * 0.1 * 20 / 4184.0 * 75;
    EXPECT_NEAR(MC::calculateEnergy(pts), expected, 1e-12);
    EXPECT_NEAR(MC::calculateEnergy(pts, 0.0), expected, 1e-12);
    EXPECT_NEAR(MC::calculateEnergy(pts, 60.0), expected / 75 * 60, 1e-12);
    EXPECT_NEAR(expected, 0.3227, 1e-4);

    Points fast = bySpeed({0.5, 1.0, 2, 3});
    fast[0] = fast[0].copyWith({.metabolicPower = 99});
    fast[2] = fast[2].copyWith({.metabolicPower = 12});
    EXPECT_EQ(MC::calculatePowerScore(fast), 6.0); // (12 + 0) / 2
    EXPECT_FALSE(MC::calculatePowerScore(bySpeed({1.0, 0.5})));

    EXPECT_NEAR(MC::calculateLoadScore(30, Duration::fromMinutes(10), 20, 10, 500), 22.95, 1e-9);
    EXPECT_EQ(MC::calculateLoadScore(3000, Duration::fromMinutes(1), 500, 500, 9000), 100);
    EXPECT_EQ(MC::calculateLoadScore(30, Duration::fromMilliseconds(999), 20, 10, 500), 0);
}

TEST(MetricsCalculatorTest, SessionIntensity) {
    struct Case {
        double perMin, minutes;
        std::optional<double> distance;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {20, 0.9, std::nullopt, std::nullopt}, {20, 10, 49, std::nullopt}, {9.99, 10, 5000, "GREEN"},
        {10, 10, std::nullopt, "AMBER"},       {15, 10, 50, "RED"},        {kNaN, 10, 5000, std::nullopt},
        {12, kNaN, 5000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MC::classifySessionIntensityOrNull(c.perMin, c.minutes, c.distance), c.expected)
            << c.perMin << " " << c.minutes;
}

// ---- Acceleration events, player load, jumps and turns -----------------------------------

TEST(MetricsCalculatorTest, AccelerationBurstJustUnderAndOver0_3s) {
    auto burst = [](size_t samples) {
        return build(samples + 4, [=](size_t i, F& f) {
            f.velocity = double(i);
            f.acceleration = (i >= 2 && i < 2 + samples) ? 3.5 + double(i) * 0.1 : 0;
        });
    };
    EXPECT_TRUE(MC::detectAccelerationEvents(burst(3), 3).empty()); // 0.2 s
    const auto events = MC::detectAccelerationEvents(burst(4), 3);  // 0.3 s
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].startTime, at(0.2));
    EXPECT_EQ(events[0].endTime, at(0.5));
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
    const auto ordered = MC::detectAccelerationEvents(later, 3);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_FALSE(ordered[0].isAcceleration);
    EXPECT_EQ(MC::countHighAccelerations(later), 1);
    EXPECT_EQ(MC::countHighDecelerations(later), 1);
}

TEST(MetricsCalculatorTest, BothKindsAtTheSameStartAreKept) {
    Points pts;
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
    EXPECT_NEAR(*MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, 0, 2}})), 0.01, 1e-15);
    EXPECT_FALSE(MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, std::nullopt, 3}, {0, 0, 2}})));
    EXPECT_FALSE(MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, 0, 1}})));
    EXPECT_FALSE(MC::calculatePlayerLoad(accel({{0, 0, 1}, {0, kNaN, 3}})));
    EXPECT_NEAR(*MC::calculatePlayerLoad(accel({{0, 0, 1}, {3, 4, 1}, {3, 4, std::nullopt}})), 0.05, 1e-15);

    const Points a = build(3, [](size_t i, F& f) { f.acceleration = i == 1 ? 2 : 0; });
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
    std::vector<double> twoJumps8 = {1, 0.2, 0.2, 3, 1, 1, 1, 1, 1, 0.2, 0.2, 3}; // second landing 8 after
    std::vector<double> twoJumps9 = {1, 0.2, 0.2, 3, 1, 1, 1, 1, 1, 1, 0.2, 0.2, 3};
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
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->jumpCount, c.jumps) << c.name;
    }
    const auto one = *MC::detectJumps(verticals({1, 0.2, 0.2, 3, 1}));
    EXPECT_EQ(one.jumpLoad, 3.0);
    EXPECT_EQ(one.landingPeaks, std::vector<double>{3.0});
    const auto neg = *MC::detectJumps(verticals({1, -0.2, 0.2, -3.5, 1}));
    EXPECT_EQ(neg.landingPeaks, std::vector<double>{3.5});

    // Half the points with accelZ is enough; fewer gives nothing.
    Points half = verticals({1, 1, 1, 1});
    half.emplace_back(F{.timestamp = at(1)});
    half.emplace_back(F{.timestamp = at(1.1)});
    half.emplace_back(F{.timestamp = at(1.2)});
    half.emplace_back(F{.timestamp = at(1.3)});
    EXPECT_TRUE(MC::detectJumps(half));
    half.emplace_back(F{.timestamp = at(1.4)});
    EXPECT_FALSE(MC::detectJumps(half));
}

// Yaw rates at 10 Hz; the first sample's rate plays no part.
Points yaws(std::vector<std::optional<double>> rates, double dt = 0.1) {
    Points out;
    for (size_t i = 0; i < rates.size(); ++i)
        out.emplace_back(F{.timestamp = at(double(i) * dt), .distance = 1, .gyroZ = rates[i]});
    return out;
}

TEST(MetricsCalculatorTest, ChangeOfDirection) {
    const auto turn = *MC::detectChangeOfDirectionAndIma(yaws({0, 3, 3, 3, 0}));
    EXPECT_EQ(turn.codCount, 1);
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
    for (const Case& c : cases) {
        const auto r = MC::detectChangeOfDirectionAndIma(yaws(c.rates));
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->codCount, c.turns) << c.name;
        EXPECT_EQ(r->lateralDistanceM, c.lateral) << c.name;
    }
    const auto none = *MC::detectChangeOfDirectionAndIma(yaws({0, 0, 0}));
    EXPECT_EQ(none.codSeverityAvg, 0);
    EXPECT_EQ(none.imaEvents, Json::parse(R"({"total":0,"counts":{
        "acceleration":{"low":0,"medium":0,"high":0},"deceleration":{"low":0,"medium":0,"high":0},
        "change_of_direction":{"low":0,"medium":0,"high":0},"jump":{"low":0,"medium":0,"high":0}}})"));
    EXPECT_EQ(none.imaEvents.dump().find("\"total\""), 1u);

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
        if (i == 50 || i == 51) f.accelZ = 0.1;
        if (i == 52) f.accelZ = 5;
    });
    const auto r = *MC::detectChangeOfDirectionAndIma(pts);
    EXPECT_EQ(r.imaEvents["counts"]["acceleration"], Json::parse(R"({"low":1,"medium":1,"high":1})"));
    EXPECT_EQ(r.imaEvents["counts"]["deceleration"], Json::parse(R"({"low":0,"medium":1,"high":0})"));
    EXPECT_EQ(r.imaEvents["counts"]["jump"], Json::parse(R"({"low":0,"medium":0,"high":1})"));
    EXPECT_EQ(r.imaEvents["total"], 5);
}

// ---- Impacts, collisions, power plays, deliveries, repeated efforts, area ----------------

// 80 samples at 6 m/s with accelerometer data; `spike` marks samples of the given g.
Points impactTrace(std::vector<std::pair<size_t, double>> spikes, double speedAfter = 4, size_t n = 80) {
    Points out = build(n, [&](size_t i, F& f) {
        f.velocity = 6;
        f.distance = 0.5;
        f.accelX = 0;
        f.accelY = 0;
        f.accelZ = 1;
        for (auto [at, g] : spikes)
            if (i == at) f.accelZ = g;
        for (auto [at, g] : spikes)
            if (i > at && i <= at + 5) f.velocity = speedAfter;
    });
    return out;
}

TEST(MetricsCalculatorTest, ImpactAboveAndBelowThreshold) {
    const auto above = *MC::detectImpacts(impactTrace({{20, 5.8}}));
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].timestamp, at(2.0));
    EXPECT_EQ(above[0].peakG, 5.8);
    EXPECT_EQ(above[0].speedBeforeMs, 6);
    EXPECT_EQ(above[0].speedAfterMs, 4);
    EXPECT_EQ(above[0].speedDropMs, 2);
    EXPECT_EQ(above[0].toJson().dump(),
              R"({"timestamp":"2024-03-05T10:00:02.000Z","peak_g":5.8,"speed_before_ms":6.0,)"
              R"("speed_after_ms":4.0,"speed_drop_ms":2.0,"post_contact_meters":25.0})");
    EXPECT_TRUE(MC::detectImpacts(impactTrace({{20, 5.7}}))->empty());
    EXPECT_EQ(MC::countImpactsGForce(impactTrace({{20, 5.8}})), 1);
}

TEST(MetricsCalculatorTest, ImpactRules) {
    // Slow up to sample 20, fast at 21 (and 22), then 3 m/s: an impact examined at 20 fails
    // the speed-before test, one examined at 21 or 22 would pass.
    auto lateFast = [](std::vector<size_t> spikes, bool lastFast) {
        Points pts = impactTrace({});
        for (size_t i = 0; i < pts.size(); ++i) {
            const double v = i <= 20 ? 1.0 : ((i == 21 || (lastFast && i == 22)) ? 6.0 : 3.0);
            double g = 1;
            for (size_t s : spikes)
                if (s == i) g = 6;
            pts[i] = GPSDataPoint(F{.timestamp = pts[i].timestamp(), .velocity = v, .distance = 0.5, .accelX = 0,
                                    .accelY = 0, .accelZ = g});
        }
        return pts;
    };
    Points gap = lateFast({20, 22}, true);
    gap[21] = GPSDataPoint(F{.timestamp = gap[21].timestamp(), .velocity = 6, .accelX = 0, .accelY = 0});
    struct Case {
        const char* name;
        Points pts;
        size_t impacts;
    };
    const Case cases[] = {
        {"a peak is examined once", impactTrace({{20, 6}, {21, 6}, {22, 6}, {23, 6}, {24, 6}}), 1},
        {"a lone spike at 21 passes", lateFast({21}, false), 1},
        {"later samples of a failed peak are not examined", lateFast({20, 21, 22}, false), 0},
        {"a sample lacking an axis does not end the peak", gap, 0},
        {"30 samples after an impact", impactTrace({{10, 6}, {40, 6}}), 1},
        {"31 samples after an impact", impactTrace({{10, 6}, {41, 6}}), 2},
        {"drop of 0.8 m/s", impactTrace({{20, 6}}, 5.2), 0},
        {"drop of 0.9 m/s", impactTrace({{20, 6}}, 5.1), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MC::detectImpacts(c.pts)->size(), c.impacts) << c.name;

    Points slow = impactTrace({{20, 6}});
    for (auto& p : slow) p = p.copyWith({.velocity = 1.4});
    EXPECT_TRUE(MC::detectImpacts(slow)->empty());
}

TEST(MetricsCalculatorTest, PostContactDistance) {
    // Slower than 0.5 m/s 3 samples after the impact: samples 21…23 count.
    Points stop = impactTrace({{20, 6}});
    stop[23] = stop[23].copyWith({.velocity = 0.4, .distance = 0.04});
    EXPECT_NEAR(MC::detectImpacts(stop)->at(0).postContactMeters, 0.5 + 0.5 + 0.04, 1e-12);
    // Never stopping: at most 50 samples ahead.
    const auto far = MC::detectImpacts(impactTrace({{20, 6}}, 4, 200))->at(0);
    EXPECT_EQ(far.postContactMeters, 25.0);
    const auto end = MC::detectImpacts(impactTrace({{20, 6}}, 4, 30))->at(0);
    EXPECT_EQ(end.postContactMeters, 4.5);
}

TEST(MetricsCalculatorTest, ImpactsNeedAccelerometerOnHalfThePoints) {
    Points pts = impactTrace({{5, 8}}, 4, 10);
    for (size_t i = 0; i < 6; ++i)
        pts[i] = GPSDataPoint(F{.timestamp = pts[i].timestamp(), .velocity = 6, .deceleration = 4});
    EXPECT_FALSE(MC::detectImpacts(pts));
    EXPECT_FALSE(MC::calculateCollisionLoad(pts));
    EXPECT_FALSE(MC::countImpactsGForce(pts));
    EXPECT_EQ(MC::countImpacts(pts), 1); // from the 0.5 s of deceleration
    EXPECT_EQ(MC::calculateSessionMetrics(pts).impactCount, 1);
}

TEST(MetricsCalculatorTest, CollisionLoad) {
    const auto pts = impactTrace({{10, 6}, {45, 12}, {80, 25}, {115, 4}}, 4, 150);
    EXPECT_EQ(MC::detectImpacts(pts)->size(), 3u);
    EXPECT_EQ(MC::calculateCollisionLoad(pts), 45.0);
    EXPECT_EQ(MC::calculateCollisionLoad(impactTrace({})), 0.0);
    std::vector<ImpactEvent> bands;
    for (double g : {2.9, 3.0, 5.0, 10.0, 15.0, 20.0}) bands.push_back(ImpactEvent{.peakG = g});
    EXPECT_EQ(MC::calculateCollisionLoad(bands), 4.0 + 7.5 + 12.5 + 17.5 + 25.0);
}

TEST(MetricsCalculatorTest, PowerPlays) {
    auto run = [](double top) {
        return build(10, [=](size_t i, F& f) {
            f.acceleration = (i >= 2 && i < 7) ? 1.5 : 0;
            f.velocity = i == 5 ? top : 2;
        });
    };
    EXPECT_EQ(MC::countPowerPlays(run(3.6)), 1);
    EXPECT_EQ(MC::countPowerPlays(run(3.5)), 0);
    EXPECT_EQ(MC::countPowerPlays(run(3.6), defaults().copyWith({.powerPlayAccelMs2 = 1.5})), 0);
}

// Direct form of the delivery look-back, for comparison.
int deliveriesReference(const Points& pts) {
    int count = 0;
    std::optional<int64_t> last;
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pts[i];
        if (!p.accelX() || !p.accelY() || !p.accelZ()) continue;
        const double g = std::sqrt(*p.accelX() * *p.accelX() + *p.accelY() * *p.accelY() + *p.accelZ() * *p.accelZ());
        if (!(g > 4.0) || (last && (p.timestampUs() - *last) / 1000 < 8000)) continue;
        for (size_t j = i; j-- > 0;) {
            if (pts[j].timestampUs() < p.timestampUs() - 4'000'000) break;
            if (pts[j].velocity() >= 3.0) {
                ++count;
                last = p.timestampUs();
                break;
            }
        }
    }
    return count;
}

Points bowling(std::vector<double> spikeTimes, std::vector<double> fastTimes, double span) {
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

TEST(MetricsCalculatorTest, BowlingDeliveries) {
    struct Case {
        std::vector<double> spikes, fast;
        int deliveries;
    };
    const Case cases[] = {
        {{5.0, 12.9}, {4.0, 11.9}, 1},
        {{5.0, 13.0}, {4.0, 12.0}, 2},
        {{5.0}, {0.9}, 0},      // last fast sample 4.1 s before
        {{5.0}, {1.0}, 1},      // exactly 4 s before
        {{5.0, 6.0}, {4.5}, 1}, // the second is within 8 s
        {{2.0, 9.0}, {8.5}, 1}, // no run-up for the first: it starts no pause
    };
    for (const Case& c : cases) {
        const Points pts = bowling(c.spikes, c.fast, 20);
        EXPECT_EQ(MC::detectBowlingDeliveries(pts), c.deliveries);
        EXPECT_EQ(deliveriesReference(pts), c.deliveries);
    }
}

TEST(MetricsCalculatorTest, BowlingMatchesTheDirectLookBackOnAnyTimes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    for (int mode = 0; mode < 3; ++mode) {
        Points pts;
        for (int i = 0; i < 4000; ++i) {
            const double time = mode == 0 ? i * 0.1 : (mode == 1 ? 0.0 : u(rng) * 100);
            pts.emplace_back(F{.timestamp = at(time), .velocity = u(rng) < 0.05 ? 3.5 : 1.0, .accelX = 0,
                               .accelY = 0, .accelZ = u(rng) < 0.01 ? 5.0 : 1.0});
        }
        EXPECT_EQ(MC::detectBowlingDeliveries(pts), deliveriesReference(pts)) << "mode " << mode;
    }
}

// Efforts of one sample each (zero length) at the given times.
Points efforts(std::vector<double> starts) {
    Points out;
    const double end = starts.back() + 5;
    for (double t = 0; t <= end + 1e-9; t += 0.5) {
        bool fast = false;
        for (double s : starts) fast |= std::abs(s - t) < 1e-9;
        out.emplace_back(F{.timestamp = at(t), .velocity = fast ? 3.0 : 1.0});
    }
    return out;
}

TEST(MetricsCalculatorTest, RepeatedHighIntensityEfforts) {
    const MetricThresholds t = defaults();
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 20, 40}), t), 1);
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 21, 42}), t), 0);
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 20, 40, 80, 100, 120}), t), 2);
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 10}), t), 0);
    // Merging: efforts 3.000 s apart become one, 3.001 s apart stay apart.
    auto exact = [](double gap) {
        Points out;
        for (double s : {0.0, gap, 10.0}) {
            out.emplace_back(F{.timestamp = at(s), .velocity = 3});
            out.emplace_back(F{.timestamp = at(s + 0.0005), .velocity = 1});
        }
        return out;
    };
    EXPECT_EQ(MC::detectRhieBouts(exact(3.0), t), 0);   // two efforts remain
    EXPECT_EQ(MC::detectRhieBouts(exact(3.001), t), 1); // three efforts within 21 s
}

TEST(MetricsCalculatorTest, MovementArea) {
    auto at2d = [](std::vector<std::pair<double, double>> metres) {
        Points out;
        for (auto [x, y] : metres)
            out.emplace_back(F{.timestamp = kT0, .latitude = y / 111320.0, .longitude = x / 111320.0});
        return out;
    };
    EXPECT_NEAR(*MC::calculateMovementArea(at2d({{0, 0}, {10, 0}, {0, 20}})), 100, 1e-6);
    EXPECT_NEAR(*MC::calculateMovementArea(at2d({{0, 0}, {10, 0}, {0, 20}, {2, 2}, {1, 5}})), 100, 1e-6);
    // A square walk, 10 m a side, sampled every metre.
    std::vector<std::pair<double, double>> walk;
    for (int k = 0; k < 10; ++k) walk.insert(walk.end(), {{k, 0}, {10, k}, {10 - k, 10}, {0, 10 - k}});
    EXPECT_NEAR(*MC::calculateMovementArea(at2d(walk)), 100, 1e-6);
    EXPECT_FALSE(MC::calculateMovementArea(at2d({{1, 1}, {1, 1}, {1, 1}, {1, 1}})));
    EXPECT_FALSE(MC::calculateMovementArea(at2d({{0, 0}, {1, 1}, {2, 2}, {5, 5}})));

    Points partial = at2d({{0, 0}, {10, 0}, {0, 20}});
    partial.emplace_back(F{.timestamp = kT0, .latitude = 1.0});
    partial.emplace_back(F{.timestamp = kT0, .latitude = kInf, .longitude = 0.001});
    EXPECT_NEAR(*MC::calculateMovementArea(partial), 100, 1e-6);
    EXPECT_FALSE(MC::calculateMovementArea(at2d({{0, 0}, {10, 0}})));
}

TEST(MetricsCalculatorTest, MovementAreaOfALargeCloud) {
    // A regular 720-gon of radius 40 m around many points inside it, near the equator where
    // the projection keeps metres: the area is the polygon's.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    Points pts;
    auto add = [&](double x, double y) {
        pts.emplace_back(F{.timestamp = kT0, .latitude = y / 111320.0, .longitude = x / 111320.0});
    };
    const int corners = 720;
    const double r = 40;
    for (int i = 0; i < 20000; ++i) {
        const double x = u(rng) * r, y = u(rng) * r;
        if (x * x + y * y < 0.9 * r * r) add(x, y);
        if (i % 27 == 0) add(r * std::cos(i * 2 * M_PI / corners), r * std::sin(i * 2 * M_PI / corners));
    }
    for (int k = 0; k < corners; ++k) add(r * std::cos(k * 2 * M_PI / corners), r * std::sin(k * 2 * M_PI / corners));
    const double expected = 0.5 * corners * r * r * std::sin(2 * M_PI / corners);
    EXPECT_NEAR(*MC::calculateMovementArea(pts), expected, expected * 1e-9);
}

TEST(MetricsCalculatorTest, SquaredLimitAgreesWithTheRoot) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 2);
    const double limits[] = {0.0, -0.0, -1.0, 1e-300, 0.1, 1.0, 2.5, 3.0, 4.0, 8.0, 1e154, 1e200, kInf, kNaN};
    for (double limit : limits) {
        SCOPED_TRACE(limit);
        const double m0 = geometry::squaredLimit(limit);
        const double scale = std::isfinite(m0) && m0 > 1 ? m0 : 1.0;
        std::vector<double> squares = {0.0, 1e-320, 1e300, DBL_MAX, kInf};
        if (std::isfinite(m0) && m0 >= 0)
            for (double m = m0, n = m0, k = 0; k < 3; ++k) {
                squares.push_back(m = std::nextafter(m, kInf));
                squares.push_back(n);
                n = std::nextafter(n, 0.0);
            }
        for (int k = 0; k < 200; ++k) squares.push_back(scale * u(rng));
        for (double m : squares) EXPECT_EQ(std::sqrt(m) > limit, m > m0) << m;
    }
}

// ---- The whole set equals the single functions ---------------------------------------------

Points mixedTrace(size_t n, bool imu) {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    double v = 2;
    Points out;
    for (size_t i = 0; i < n; ++i) {
        const double prev = v;
        v = std::clamp(v + 0.05 * (3 - v) + noise(rng) * 0.35, 0.0, 9.0);
        const double a = (v - prev) / 0.1;
        F f;
        f.timestamp = at(double(i) * 0.1 + (u(rng) < 0.002 ? 4.0 : 0.0));
        f.latitude = 51.5 + 1e-5 * std::sin(double(i) / 300);
        f.longitude = -0.1 + 1e-5 * std::cos(double(i) / 170);
        f.velocity = u(rng) < 0.001 ? kNaN : v;
        f.acceleration = std::max(a, 0.0);
        f.deceleration = std::max(-a, 0.0);
        f.distance = v * 0.1;
        f.metabolicPower = MC::calculateMetabolicPower(v, a);
        f.gpsQuality = 60 + 40 * u(rng);
        if (imu) {
            f.accelX = noise(rng) * 0.3;
            f.accelY = noise(rng) * 0.3;
            const size_t phase = i % 400;
            f.accelZ = (phase == 100 || phase == 101) ? 0.2
                       : phase == 103                 ? 3.0
                       : u(rng) < 0.01                ? 6.5
                                                      : 1 + noise(rng) * 0.2;
            f.gyroZ = noise(rng) * 1.5;
        }
        out.emplace_back(f);
    }
    return out;
}

TEST(MetricsCalculatorTest, SessionMetricsEqualTheSingleFunctions) {
    for (bool imu : {true, false}) {
        const Points pts = mixedTrace(6000, imu);
        const MetricThresholds t = defaults().copyWith({.highDecelMs2 = 2.5});
        const auto m = MC::calculateSessionMetrics(pts, t, 9.0, 80.0);
        EXPECT_EQ(m.duration, pts.back().timestamp().difference(pts.front().timestamp()));
        EXPECT_EQ(m.distances, MC::calculateDistanceByZone(pts, t));
        EXPECT_EQ(m.maxSpeedMs, MC::findMaxSpeed(pts));
        EXPECT_EQ(m.sprintEfforts, MC::countSprintEfforts(pts, t));
        EXPECT_EQ(m.hsrEfforts, MC::countHSREfforts(pts, t));
        EXPECT_EQ(m.timeAbove90PercentMax, MC::calculateTimeAbove90PercentMax(pts, 9.0));
        EXPECT_EQ(m.peakDistance3minM, MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(3)));
        EXPECT_EQ(m.timeOnPitchSeconds, MC::calculateTimeOnPitchSeconds(pts));
        EXPECT_EQ(m.dataGapsCount, MC::countDataGaps(pts));
        EXPECT_EQ(m.metabolicPowerZoneDistribution, MC::calculateMetabolicPowerZones(pts));
        EXPECT_EQ(m.hmldDistanceM, MC::calculateHMLD(pts, t));
        EXPECT_EQ(m.hieCount, MC::detectHIE(pts, t));
        EXPECT_EQ(m.energyKcal, MC::calculateEnergy(pts, 80.0));
        EXPECT_EQ(m.accelerations3ms, MC::countHighAccelerations(pts, t));
        EXPECT_EQ(m.decelerations3ms, MC::countHighDecelerations(pts, t));
        EXPECT_EQ(m.loadScore, MC::calculateLoadScore(m.accelerations3ms, m.duration, m.hieCount,
                                                      m.sprintEfforts, m.hmldDistanceM));
        EXPECT_EQ(m.powerPlayCount, MC::countPowerPlays(pts, t));
        EXPECT_EQ(m.jumps, MC::detectJumps(pts));
        const auto cod = MC::detectChangeOfDirectionAndIma(pts);
        ASSERT_EQ(m.changeOfDirection.has_value(), cod.has_value());
        if (cod) {
            EXPECT_EQ(m.changeOfDirection->imaEvents, cod->imaEvents);
            EXPECT_EQ(m.changeOfDirection->codCount, cod->codCount);
        }
        EXPECT_EQ(m.impacts, MC::detectImpacts(pts, t));
        EXPECT_EQ(m.collisionLoad, MC::calculateCollisionLoad(pts, t));
        EXPECT_EQ(m.impactCount, imu ? int(m.impacts->size()) : MC::countImpacts(pts, t));
        EXPECT_EQ(m.bowlingDeliveryCount, MC::detectBowlingDeliveries(pts));
        EXPECT_EQ(m.rhieBoutCount, MC::detectRhieBouts(pts, t));
        EXPECT_EQ(m.movementAreaM2, MC::calculateMovementArea(pts));
        EXPECT_EQ(m.playerLoad, imu ? MC::calculatePlayerLoad(pts)
                                    : std::optional<double>(MC::calculatePlayerLoadFromAcceleration(pts)));
        if (imu) {
            EXPECT_GT(m.impacts->size(), 0u);
            EXPECT_GT(m.jumps->jumpCount, 0);
        }
        EXPECT_GT(m.hieCount + m.accelerations3ms, 0);
    }
}

} // namespace
} // namespace kv
