/*
 * Drives the replay service through its public calls and, where exact counts matter, by calling
 * its tick by hand, so those tests need no event loop or waiting. Synthetic samples at even
 * intervals go in, and the tests read back the state, progress, position and running metrics. One
 * test runs the real timer under an event loop to compare replay time with clock time. The last
 * test feeds files through the loader and looks at the state left by failure and by success.
 */
#include "app/services/ble_simulation_service.h"

#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

namespace kv {
namespace {

// Samples lie 100 ms apart and carry 1 m each, so n of them add up to n metres but span only n - 1
// intervals: 3 samples give 3 m over 200 ms.
std::vector<GPSDataPoint> simPoints(int n, double velocity = 3.0, double power = 30.0) {
    std::vector<GPSDataPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back(GPSDataPoint({.timestamp = DateTime::utc(2024, 5, 18, 10).add(Duration::fromMilliseconds(100 * i)),
                                       .velocity = velocity,
                                       .distance = 1.0,
                                       .metabolicPower = power}));
    return points;
}

TEST(BLESimulationServiceTest, SpeedsAndTimerPeriods) {
    BLESimulationService s;
    struct Case {
        double speed, clamped;
        int periodMs;
    } cases[] = {{3.0, 3.0, 33}, {0.1, 0.25, 400}, {20, 10, 10}, {1, 1, 100}, {2, 2, 50}};
    // The period is 100 ms divided by the clamped speed, cut to whole milliseconds: 100 / 3 gives
    // 33. The speed is held within 0.25 and 10, so 0.1 gives 400 ms and 20 gives 10 ms.
    for (const auto& c : cases) {
        s.setPlaybackSpeed(c.speed);
        EXPECT_EQ(s.playbackSpeed(), c.clamped);
        EXPECT_EQ(s.tickIntervalMs(), c.periodMs);
    }
}

TEST(BLESimulationServiceTest, TicksToTheEndAndLoops) {
    BLESimulationService s;
    int points = 0, states = 0;
    s.dataStream.listen([&](const GPSDataPoint&) { ++points; });
    s.stateStream.listen([&](const SimulationState&) { ++states; });
    s.start(); // nothing loaded: only logged
    EXPECT_EQ(s.state(), SimulationState::idle);
    s.loadPoints(simPoints(3));
    s.start();
    EXPECT_EQ(s.state(), SimulationState::playing);
    // No event loop runs here, so the timer cannot add ticks of its own and each call delivers one
    // sample.
    for (int i = 0; i < 3; ++i) s._onTick();
    EXPECT_EQ(points, 3);
    EXPECT_DOUBLE_EQ(s.metrics().totalDistance, 3.0);
    EXPECT_EQ(s.metrics().elapsedTime, Duration::fromMilliseconds(200));
    // The samples are used up by now; it takes this further tick to reach the completed state.
    s._onTick();
    EXPECT_EQ(s.state(), SimulationState::completed);
    EXPECT_EQ(s.progress(), 1.0);
    EXPECT_EQ(s.currentPosition(), s.totalDuration()); // the clock at the end with the slider
    EXPECT_EQ(s.currentPosition(), Duration::fromMilliseconds(200));

    // A start after completion begins again. The point counter goes on to 4, while the distance is
    // 1.0 and not 4.0 because the metrics were reset.
    s.setLoopEnabled(true);
    s.start();
    s._onTick(); // back to the first sample, metrics from the reset value
    EXPECT_EQ(points, 4);
    EXPECT_DOUBLE_EQ(s.metrics().totalDistance, 1.0);
    s.pause();
    EXPECT_EQ(s.state(), SimulationState::paused);
    s.resume();
    EXPECT_EQ(s.state(), SimulationState::playing);
    s.stop();
    EXPECT_EQ(s.state(), SimulationState::ready);
    EXPECT_EQ(s.metrics(), LiveMetrics{});
    // Only a lower bound, so that extra notifications within a transition do not break the test.
    EXPECT_GE(states, 6);
}

TEST(BLESimulationServiceTest, SeekRecomputesTheMetrics) {
    BLESimulationService s;
    s.loadPoints(simPoints(1000, 5.0));
    // Half of 1000 samples is index 500, and the metrics cover samples 0 to 499: 500 m, 499
    // intervals of elapsed time, but 500 times 100 ms of active time, as the first sample counts
    // too. The position is that of sample 500, at 50 s. All the distance is sprint distance at 5.0
    // m/s.
    s.seekTo(0.5);
    EXPECT_EQ(s.progress(), 0.5);
    EXPECT_DOUBLE_EQ(s.metrics().totalDistance, 500.0);
    EXPECT_DOUBLE_EQ(s.metrics().sprintDistance, 500.0);
    EXPECT_EQ(s.metrics().elapsedTime, Duration::fromMilliseconds(499 * 100));
    EXPECT_EQ(s.metrics().activeTime, Duration::fromMilliseconds(500 * 100));
    EXPECT_EQ(s.currentPosition(), Duration::fromMilliseconds(500 * 100));
    // A seek stops at the last sample, index 999, so progress is 999 / 1000; only playing to the
    // end gives 1.0.
    s.seekTo(1.0);
    EXPECT_EQ(s.progress(), 0.999);
    BLESimulationService empty;
    empty.seekTo(0.5);
    EXPECT_EQ(empty.progress(), 0.0);
    empty.stop();
    EXPECT_EQ(empty.state(), SimulationState::ready);
}

TEST(BLESimulationServiceTest, StrictThresholds) {
    // The row's zones: HSR above 2.5 m/s includes the sprint distance above 4.4.
    struct Case {
        double v;
        double hsr, sprint;
        Duration active;
    } cases[] = {{4.4, 1, 0, Duration::fromMilliseconds(100)}, {2.5, 0, 0, Duration::fromMilliseconds(100)},
                 {1.5, 0, 0, Duration()}, {4.41, 1, 1, Duration::fromMilliseconds(100)}};
    // A single tick means each figure comes from one sample: 1 m or nothing, 100 ms or nothing. A
    // speed equal to a limit stays below it, so 4.4 is no sprint and 4.41 is.
    for (const auto& c : cases) {
        BLESimulationService s;
        s.loadPoints(simPoints(2, c.v, 25.5));
        s._onTick();
        EXPECT_DOUBLE_EQ(s.metrics().hsrDistance, c.hsr) << c.v;
        EXPECT_DOUBLE_EQ(s.metrics().sprintDistance, c.sprint) << c.v;
        EXPECT_DOUBLE_EQ(s.metrics().hmldDistance, 0.0) << c.v; // 25.5 W/kg is not above
        EXPECT_EQ(s.metrics().activeTime, c.active) << c.v;
    }
}

TEST(LiveMetricsTest, ZonesAndText) {
    const LiveMetrics zones = LiveMetrics{}.copyWith({.totalDistance = 1000, .hsrDistance = 300, .sprintDistance = 100, .activityDistance = 700});
    // The bands are differences of nested totals: 1000 - 700, 700 - 300, 300 - 100, and the sprint
    // 100.
    EXPECT_EQ(zones.zoneDistances(), (std::array<double, 4>{300, 400, 200, 100}));
    const LiveMetrics m = LiveMetrics{}.copyWith({.totalDistance = 1234.5, .currentSpeed = 3.25, .maxSpeed = 7.0, .hmldDistance = 99.5, .hieCount = 4});
    // Halves round up: 1234.5 becomes 1235 and 3.25 becomes 3.3, where printf-style rounding to
    // even could give 1234 and 3.2.
    EXPECT_EQ(m.toString(), QStringLiteral("LiveMetrics(dist: 1235m, speed: 3.3m/s, max: 7.0m/s, hmld: 100m, hie: 4)"));
    EXPECT_EQ(LiveMetrics{}.gpsQuality, 100.0);
}

// A replay at 10x under a real event loop, each frame of its listener costing longer than a
// timer period (as a page's does): 20 s of recording take 2 s of clock time.
TEST(BLESimulationServiceTest, TenTimesSpeedIsMeasuredAgainstTheClock) {
    BLESimulationService s;
    s.loadPoints(simPoints(201)); // 0 … 20 s
    s.setPlaybackSpeed(10);
    QElapsedTimer clock;
    qint64 lastAt = -1;
    s.dataStream.listen([&](const GPSDataPoint& p) {
        QElapsedTimer busy;
        busy.start();
        // Blocks the thread for 15 ms against a timer period of 10 ms. Handling all 201 samples
        // one by one would take about 3 s, so the 2 s expected below needs the replay to pass over
        // samples when it falls behind.
        while (busy.elapsed() < 15) {
        }
        // Stays at -1 if the last sample is never delivered, which fails the time check at the
        // end.
        if (p.timestampUs() == s.allDataPoints()->back().timestampUs()) lastAt = clock.elapsed();
    });
    QEventLoop loop;
    s.stateStream.listen([&](const SimulationState& st) {
        if (st == SimulationState::completed) loop.quit();
    });
    // Ends the loop after 6 s if the replay never completes, so the test fails instead of hanging.
    QTimer::singleShot(6000, &loop, &QEventLoop::quit);
    clock.start();
    s.start();
    loop.exec();
    EXPECT_EQ(s.state(), SimulationState::completed);
    EXPECT_NEAR(double(lastAt), 2000.0, 200.0);
}

TEST(BLESimulationServiceTest, LoadingFiles) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage\n1,2\n");
    f.close();
    BLESimulationService s;
    try {
        test::runTask(s.loadFromFile(bad));
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No valid data points found in file");
    }
    EXPECT_EQ(s.state(), SimulationState::error);
    EXPECT_THROW(test::runTask(s.loadFromFile(dir.filePath(QStringLiteral("missing.csv")))), std::exception);

    const QString good = dir.filePath(QStringLiteral("good.csv"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // Two samples 100 ms apart, loaded into the service that has just failed twice: an earlier
    // error does not block a later load.
    g.write("$10:00:00.0,0,0,1,51.5,-0.1,2*\n$10:00:00.1,0,0,1,51.5,-0.1,2*\n");
    g.close();
    test::runTask(s.loadFromFile(good));
    EXPECT_EQ(s.state(), SimulationState::ready);
    EXPECT_EQ(s.dataPointCount(), 2);
    EXPECT_EQ(s.allDataPoints()->size(), 2u);
    EXPECT_EQ(s.totalDuration(), Duration::fromMilliseconds(100));
}

} // namespace
} // namespace kv
