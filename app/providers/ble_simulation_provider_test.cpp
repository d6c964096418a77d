#include "app/providers/ble_simulation_provider.h"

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
    EXPECT_EQ(s.formattedDuration(), QStringLiteral("00:01"));

    n.setPlaybackSpeed(10);
    n.toggleLoop();
    EXPECT_TRUE(container.read(bLESimulationProvider).loopEnabled);
    n.toggleLoop();
    n.start();
    // Ticks every 10 ms; the queued events arrive after each tick.
    EXPECT_TRUE(test::waitUntil([&] { return container.read(bLESimulationProvider).status == SimulationState::completed; }, 5000));
    s = container.read(bLESimulationProvider);
    EXPECT_EQ(s.progress, 1.0);
    ASSERT_TRUE(s.liveMetrics);
    EXPECT_NEAR(s.liveMetrics->totalDistance, 20 * 0.3, 1e-9);
    ASSERT_TRUE(s.currentDataPoint);
    EXPECT_EQ(s.playbackSpeed, 10.0);

    n.seekTo(0.5);
    EXPECT_EQ(container.read(bLESimulationProvider).progress, 0.5);
    EXPECT_EQ(container.read(bLESimulationProvider).currentPosition, Duration::fromMilliseconds(1000));
    n.stop();
    EXPECT_EQ(container.read(bLESimulationProvider).progress, 0.0);

    test::runTask(n.loadFromFile(dir.filePath(QStringLiteral("missing.csv"))));
    s = container.read(bLESimulationProvider);
    EXPECT_EQ(s.status, SimulationState::error);
    ASSERT_TRUE(s.errorMessage);
    EXPECT_TRUE(s.errorMessage->startsWith(QStringLiteral("File not found: ")));
}

TEST(BLESimulationStateTest, ClockTexts) {
    const BLESimulationState s = BLESimulationState{}.copyWith({.currentPosition = Duration::fromSeconds(95),
                                                                .totalDuration = Duration::fromSeconds(6000)});
    EXPECT_EQ(s.formattedPosition(), QStringLiteral("01:35"));
    EXPECT_EQ(s.formattedDuration(), QStringLiteral("100:00"));
}

} // namespace
} // namespace kv
