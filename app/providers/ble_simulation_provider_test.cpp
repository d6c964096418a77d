/*
 * Exercises the replay holder with small recordings written to a temporary folder. One test
 * follows a single notifier through loading, playing, seeking, stopping and a missing file;
 * another loads the same run with and without a session to see which thresholds apply; the last
 * checks the clock texts. The first two keep a subscription open while they use the notifier.
 */
#include "app/providers/ble_simulation_provider.h"

#include "app/services/metric_test_support.h"
#include "app/services/playback_report.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kv {
namespace {

TEST(BLESimulationNotifierTest, LoadsPlaysAndReportsErrors) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // Writes 20 samples 0.1 s apart, all at one place with a speed of 3 m/s; i = 13 gives the time
    // 10:00:01.3.
    for (int i = 0; i < 20; ++i) g.write(QStringLiteral("$10:00:0%1.%2,0,0,1,51.5,-0.1,3*\n").arg(i / 10).arg(i % 10).toUtf8());
    g.close();

    ProviderContainer container;
    auto sub = container.listen(bLESimulationProvider, [](const BLESimulationState&) {});
    auto& n = container.notifier(bLESimulationProvider);
    n.start(); // no service yet: nothing happens
    EXPECT_FALSE(container.read(bLESimulationProvider).isInitialized);
    EXPECT_TRUE(n.allDataPoints()->empty());

    test::runTask(n.loadFromFile(good));
    auto s = container.read(bLESimulationProvider);
    EXPECT_TRUE(s.isInitialized);
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.status, SimulationState::ready);
    EXPECT_EQ(s.dataPointCount, 20);
    // The samples span 1.9 s, and the clock text cuts off the fraction.
    EXPECT_EQ(s.formattedDuration(), QStringLiteral("00:01"));

    n.setPlaybackSpeed(10);
    n.toggleLoop();
    EXPECT_TRUE(container.read(bLESimulationProvider).loopEnabled);
    // Looping is switched off again so that the replay can reach completed.
    n.toggleLoop();
    n.start();
    // Ticks every 10 ms; the queued events arrive after each tick.
    EXPECT_TRUE(test::waitUntil([&] { return container.read(bLESimulationProvider).status == SimulationState::completed; }, 5000));
    s = container.read(bLESimulationProvider);
    EXPECT_EQ(s.progress, 1.0);
    ASSERT_TRUE(s.liveMetrics);
    // Each sample adds 3 m/s times 0.1 s, or 0.3 m, making 6 m in all. The coordinates never
    // change, so the distance must come from the speed.
    EXPECT_NEAR(s.liveMetrics->totalDistance, 20 * 0.3, 1e-9);
    ASSERT_TRUE(s.currentDataPoint);
    EXPECT_EQ(s.playbackSpeed, 10.0);

    n.seekTo(0.5);
    EXPECT_EQ(container.read(bLESimulationProvider).progress, 0.5);
    // The exact middle of 1.9 s would be 950 ms; the expected position is that of the sample at
    // 1.0 s.
    EXPECT_EQ(container.read(bLESimulationProvider).currentPosition, Duration::fromMilliseconds(1000));
    n.stop();
    EXPECT_EQ(container.read(bLESimulationProvider).progress, 0.0);

    // The same notifier is used again, so the error has to replace the status left by the good
    // recording.
    test::runTask(n.loadFromFile(dir.filePath(QStringLiteral("missing.csv"))));
    s = container.read(bLESimulationProvider);
    EXPECT_EQ(s.status, SimulationState::error);
    ASSERT_TRUE(s.errorMessage);
    EXPECT_TRUE(s.errorMessage->startsWith(QStringLiteral("File not found: ")));
}

class BLESimulationThresholdsTest : public test::MetricBackendTest {
protected:
    void SetUp() override {
        MetricBackendTest::SetUp();
        signInAs(devserver::test::coachA);
    }
};

// A recording tied to a session is computed with the session's thresholds (here sprint 7.0 and
// HSR 5.5 m/s), one without a session with the defaults: a 10 s run at 6 m/s is a sprint only
// under the defaults.
TEST_F(BLESimulationThresholdsTest, ARecordingOfASessionUsesItsThresholds) {
    using namespace devserver::test;
    insertRow("metric_thresholds", {{"session_id", sessionA}, {"sprint_threshold_ms", 7.0}, {"hsr_threshold_ms", 5.5}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    double lat = 51.5;
    // Three stretches of 10 s at ten samples a second: 1 m/s, then 6 m/s for i from 100 to 199,
    // then 1 m/s again.
    for (int i = 0; i < 300; ++i) {
        const double v = i >= 100 && i < 200 ? 6.0 : 1.0;
        // A degree of latitude is about 111320 m, so the position moves 0.6 m per sample at 6 m/s
        // and agrees with the written speed.
        lat += v * 0.1 / 111320.0;
        // For i = 125 the time reads 10:00:12.5.
        f.write(QStringLiteral("$10:%1:%2.%3,0,0,1,%4,-0.1,%5*\n")
                    .arg(i / 600, 2, 10, QLatin1Char('0'))
                    .arg(i / 10 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 10)
                    .arg(lat, 0, 'f', 7)
                    .arg(v, 0, 'f', 2)
                    .toUtf8());
    }
    f.close();
    struct Case {
        std::optional<QString> sessionId;
        bool sprint;
        const char* sprintZone;
    };
    for (const Case& k : {Case{std::nullopt, true, "Sprint (>4.4 m/s)"}, Case{q(sessionA), false, "Sprint (>7.0 m/s)"}}) {
        SCOPED_TRACE(k.sessionId.value_or(QStringLiteral("no session")).toStdString());
        // Each case has its own container, so no thresholds carry over from the one before.
        ProviderContainer container;
        auto sub = container.listen(bLESimulationProvider, [](const BLESimulationState&) {});
        auto& n = container.notifier(bLESimulationProvider);
        test::runTask(n.loadFromFile(path, k.sessionId));
        ASSERT_EQ(container.read(bLESimulationProvider).status, SimulationState::ready);
        // Jumping to the end makes the metrics cover the whole run without playing it.
        n.seekTo(1.0);
        const LiveMetrics& m = n.service()->metrics();
        // The fast stretch is about 60 m long, and 6 m/s is also above the session's HSR bound of
        // 5.5, so this holds in both cases and only the sprint figures differ.
        EXPECT_GT(m.hsrDistance, 50.0);
        EXPECT_EQ(m.sprintEfforts > 0, k.sprint);
        EXPECT_EQ(m.sprintDistance > 0.0, k.sprint);
        EXPECT_EQ(playbackZones(m)[3].name, QString::fromLatin1(k.sprintZone)); // the reports name the bounds used
    }
}

TEST(BLESimulationStateTest, ClockTexts) {
    const BLESimulationState s = BLESimulationState{}.copyWith({.currentPosition = Duration::fromSeconds(95),
                                                                .totalDuration = Duration::fromSeconds(6000)});
    EXPECT_EQ(s.formattedPosition(), QStringLiteral("01:35"));
    // 6000 s is 100 minutes, which shows that the minutes may take three digits.
    EXPECT_EQ(s.formattedDuration(), QStringLiteral("100:00"));
}

} // namespace
} // namespace kv
