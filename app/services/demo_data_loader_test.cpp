/*
 * Checks the sample recording's path from asset to cache file to parsed points to summary, and the
 * trimming of a point list by duration. Fake asset readers stand in for the application's
 * resources, so reads can be counted and failures forced, while one test runs the real bundled
 * asset. Each loader test has its own temporary cache folder, so no copy carries over between
 * them.
 */
#include "app/services/demo_data_loader.h"

#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace kv {
namespace {

using test::runTask;

// Rows are a tenth of a second apart, written as minutes, seconds and tenths: i = 599 gives
// 06:00:59.9 and i = 600 gives 06:01:00.0. So 601 rows span exactly one minute.
QByteArray demoCsv(int points) {
    QByteArray out;
    for (int i = 0; i < points; ++i)
        out += QStringLiteral("$06:%1:%2.%3,0,0,1,-26.09,27.77,2.0*\n")
                   .arg(i / 600, 2, 10, QLatin1Char('0'))
                   .arg(i / 10 % 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 10)
                   .toUtf8();
    return out;
}

TEST(DemoDataLoaderTest, CopiesOnceParsesOnceAndSummarises) {
    QTemporaryDir cache;
    int reads = 0;
    DemoDataLoader loader([&](const QString& asset) { ++reads; EXPECT_EQ(asset, DemoDataLoader::kAssetPath); return demoCsv(601); },
                          cache.path() + QStringLiteral("/nested"));
    EXPECT_TRUE(runTask(loader.isDemoDataAvailable()));
    const auto path = runTask(loader.loadDemoDataToTemp());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, cache.path() + QStringLiteral("/nested/korvane_demo.csv"));
    EXPECT_EQ(runTask(loader.loadDemoDataToTemp()), path);
    EXPECT_EQ(reads, 2); // availability check and first copy
    // Remembering the path is not enough: with the file gone the loader has to read the asset
    // again, which takes the count from 2 to 3.
    QFile::remove(*path);
    EXPECT_EQ(runTask(loader.loadDemoDataToTemp()), path); // copied again
    EXPECT_EQ(reads, 3);

    const auto points = runTask(loader.getDemoDataPoints());
    ASSERT_EQ(points.size(), 601u);
    QFile::remove(*path);
    EXPECT_EQ(runTask(loader.getDemoDataPoints()).size(), 601u); // cached, the file is not read again
    const DemoDataSummary s = runTask(loader.getDemoDataSummary());
    EXPECT_EQ(s.pointCount, 601);
    EXPECT_EQ(s.durationMinutes, 1);
    // Every row adds 0.2, the first included, which is 2.0 from the last column times the 0.1 s
    // step.
    EXPECT_NEAR(s.totalDistance, 601 * 0.2, 1e-6);
    EXPECT_EQ(s.firstTime, points.front().timestamp());
}

// A throwing reader becomes false or an empty path in the first two calls, and only the request
// for points throws.
TEST(DemoDataLoaderTest, FailuresKeepNoState) {
    QTemporaryDir cache;
    DemoDataLoader missing([](const QString&) -> QByteArray { throw std::runtime_error("no asset"); }, cache.path());
    EXPECT_FALSE(runTask(missing.isDemoDataAvailable()));
    EXPECT_FALSE(runTask(missing.loadDemoDataToTemp()));
    try {
        runTask(missing.getDemoDataPoints());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to load demo data file");
    }
    DemoDataLoader empty([](const QString&) { return QByteArray("timestamp\n"); }, cache.path());
    // A file with a heading and no rows is not an error: the summary equals a default one.
    EXPECT_EQ(runTask(empty.getDemoDataSummary()), DemoDataSummary{});
}

TEST(DemoDataLoaderTest, TheBundledRecordingReads) {
    QTemporaryDir cache;
    DemoDataLoader loader(&DemoDataLoader::readBundledAsset, cache.path());
    const DemoDataSummary s = runTask(loader.getDemoDataSummary());
    EXPECT_EQ(s.pointCount, 6000);
    EXPECT_EQ(s.durationMinutes, 9);
    EXPECT_GT(s.totalDistance, 500.0);
}

TEST(DemoDataSummaryTest, Texts) {
    struct Case {
        int minutes;
        double metres;
        const char* duration;
        const char* distance;
    } cases[] = {{90, 12345.6, "1h 30m", "12.35 km"}, {45, 999.6, "45m", "1000 m"}, {65, 1534.2, "1h 5m", "1.53 km"},
                 {0, 0.0, "0m", "0 m"}};
    // 999.6 is still under 1000, so it stays in metres and rounds to "1000 m", while 12345.6
    // becomes 12.35 km.
    for (const auto& c : cases) {
        DemoDataSummary s{.durationMinutes = c.minutes, .totalDistance = c.metres};
        EXPECT_EQ(s.formattedDuration(), QString::fromLatin1(c.duration));
        EXPECT_EQ(s.formattedDistance(), QString::fromLatin1(c.distance));
    }
}

TEST(DataVarianceGeneratorTest, TrimToSessionDuration) {
    std::vector<GPSDataPoint> points;
    for (int i = 0; i <= 700; ++i)
        points.push_back(GPSDataPoint({.timestamp = DateTime::utc(2024, 5, 18).add(Duration::fromMilliseconds(i * 100))}));
    // The limit is inclusive: samples 0 to 600 lie within 60 s, which makes 601 of the 701.
    EXPECT_EQ(DataVarianceGenerator::trimToSessionDuration(points, Duration::fromSeconds(60)).size(), 601u);
    EXPECT_EQ(DataVarianceGenerator::trimToSessionDuration(points, Duration::fromMilliseconds(900)).size(), 701u);
    EXPECT_EQ(DataVarianceGenerator::trimToSessionDuration(points, Duration::fromSeconds(-5)).size(), 701u);
    EXPECT_TRUE(DataVarianceGenerator::trimToSessionDuration({}, Duration::fromSeconds(60)).empty());
    // A point before the first one's time stays.
    points.push_back(GPSDataPoint({.timestamp = DateTime::utc(2024, 5, 17)}));
    EXPECT_EQ(DataVarianceGenerator::trimToSessionDuration(points, Duration::fromSeconds(60)).size(), 602u);
}

} // namespace
} // namespace kv
