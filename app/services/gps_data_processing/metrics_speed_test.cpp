// Speed, distance and timing: zones, efforts, peaks, time on pitch and the quality of the trace.
#include "app/services/gps_data_processing/metrics_calculator_test_support.h"

namespace kv {
namespace {

using namespace metrics_test;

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

} // namespace
} // namespace kv
