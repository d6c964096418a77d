/*
 * These tests run the GPS cache providers against a test backend whose tables are filled row by
 * row. The heat map provider reads cached points, the track provider turns them into timed points,
 * and the refresh provider rebuilds the cache from a stored recording. The fixture inserts the
 * parent rows first, then a test adds cache rows or a recording and waits until the provider has
 * stopped loading. The last test needs no backend and checks the segment filter on plain numbers.
 */
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/services/client_source.h"
#include "app/services/gps_cache_service.h"
#include "app/services/raw_object_store.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_test_support.h"

#include <map>

namespace kv {
namespace {

using namespace devserver::test;

// Tests put cache rows or a recording behind this session data row, while the one below keeps an
// empty cache to check the case without points.
const std::string gpsRow = "6a000000-0000-4000-8000-00000000000a";
const std::string gpsEmptyRow = "6b000000-0000-4000-8000-00000000000b";

class GpsCacheStateTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        // The base class has to set up the backend before the container is built and rows are
        // inserted. Players and the session go in before the session data rows that carry their
        // ids.
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}});
        insertRow("session_data", {{"id", gpsRow}, {"session_id", sessionA}, {"player_id", playerA1}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"coach_id", coachA}});
        insertRow("session_data", {{"id", gpsEmptyRow}, {"session_id", sessionA}, {"player_id", playerA2}});
    }
    void TearDown() override {
        // The container goes first, so its providers are torn down while the backend they talk to
        // is still there.
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Latitude and longitude are taken as Json so that a test can pass nullptr and store a row
    // without a position. Acceleration and distance are not written, which is why the tests expect
    // 0 for them.
    void cacheRow(double elapsed, Json lat, Json lon) {
        insertRow("gps_data_points_cache", {{"session_data_id", gpsRow}, {"elapsed_seconds", elapsed}, {"latitude", lat},
                                            {"longitude", lon}, {"velocity", 4.5}});
    }
    // Starts a provider by listening to it, then waits up to 15 seconds for loading to end. A
    // timeout is recorded as a test failure but does not stop here, so the caller may get a state
    // that is still loading.
    template <typename P>
    typename P::State settle(const P& p) {
        // The subscription is stored in the fixture, so the provider still has a listener after
        // this method returns.
        subs.push_back(c->listen(p, [](const typename P::State&) {}));
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(p).isLoading(); }, 15000));
        return c->read(p);
    }
    std::unique_ptr<ProviderContainer> c;
    std::vector<ProviderSubscription> subs;
};

TEST_F(GpsCacheStateTest, HeatMapAndTrackFromTheCache) {
    // The later point is inserted first on purpose: the expectation that heat[0] is at 3 seconds
    // holds only if the points come back in time order.
    cacheRow(12.3456, 51.5, -0.1);
    cacheRow(3, 51.4, -0.2);
    cacheRow(5, nullptr, -0.2); // no position: never sent
    auto heat = settle(gpsHeatmapPointsProvider(QString::fromStdString(gpsRow))).requireValue();
    ASSERT_EQ(heat.size(), 2u);
    EXPECT_DOUBLE_EQ(heat[0].elapsedSeconds, 3);
    EXPECT_DOUBLE_EQ(heat[1].velocity, 4.5);
    EXPECT_DOUBLE_EQ(heat[1].acceleration, 0);
    auto track = settle(gpsTrackPointsProvider(QString::fromStdString(gpsRow))).requireValue();
    ASSERT_EQ(track.size(), 2u);
    // Times are cut to whole milliseconds, not rounded: 12.3456 s becomes 12345 ms. Less 3000 ms
    // that leaves 9345 ms, or 9345000 microseconds.
    EXPECT_EQ(track[1].timestampUs() - track[0].timestampUs(), (12345 - 3000) * 1000);
    EXPECT_EQ(track[1].latitude(), 51.5);
    EXPECT_EQ(track[1].distance(), 0);

    // A recording without cached points must load as an empty list, not as an error.
    EXPECT_TRUE(settle(gpsHeatmapPointsProvider(QString::fromStdString(gpsEmptyRow))).requireValue().empty());
    EXPECT_TRUE(settle(gpsTrackPointsProvider(QString::fromStdString(gpsEmptyRow))).requireValue().empty());

    cacheRow(20, 51.6, nullptr); // a position without a longitude fails the load
    // Only the heat map is invalidated, yet the track must fail as well, which shows that the
    // track is built from the heat map's result.
    c->invalidate(gpsHeatmapPointsProvider(QString::fromStdString(gpsRow)));
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(gpsTrackPointsProvider(QString::fromStdString(gpsRow))).isLoading() &&
                                             !c->read(gpsHeatmapPointsProvider(QString::fromStdString(gpsRow))).isLoading(); }, 15000));
    EXPECT_TRUE(c->read(gpsHeatmapPointsProvider(QString::fromStdString(gpsRow))).hasError());
    EXPECT_TRUE(c->read(gpsTrackPointsProvider(QString::fromStdString(gpsRow))).hasError());
}

TEST_F(GpsCacheStateTest, RefreshRefusesASecondRunAndReportsAMissingRecording) {
    auto holder = gpsCacheRefreshProvider(QString::fromStdString(gpsRow));
    auto sub = c->listen(holder, [](const GpsCacheRefreshState&) {});
    auto& refresher = c->notifier(holder);
    // The task is kept without waiting for it. The refresh has already marked itself as running
    // when the call returns, which the next line relies on.
    auto first = refresher.refresh(QString::fromStdString(playerA1), std::nullopt, QStringLiteral("gps_data/none.json.gz"),
                                   QString::fromStdString(sessionA));
    EXPECT_TRUE(c->read(holder).isRefreshing);
    // While the first run is pending, a second one must give false without disturbing it. The
    // first then gives false too, because there is no recording under its path.
    EXPECT_FALSE(test::runTask(refresher.refresh(QString::fromStdString(playerA1), std::nullopt, QStringLiteral("x"), std::nullopt)));
    EXPECT_FALSE(test::runTask(std::move(first)));
    const GpsCacheRefreshState s = c->read(holder);
    EXPECT_FALSE(s.isRefreshing);
    EXPECT_EQ(s.errorMessage, "Failed to refresh GPS cache - no data available");
    EXPECT_FALSE(s.lastRefreshResult.has_value());
}

// Objects in memory, under their full keys.
class GpsMemoryStore final : public RawObjectStore {
public:
    QCoro::Task<QString> uploadData(QString path, QByteArray data) override {
        objects[path] = std::move(data);
        co_return path;
    }
    QCoro::Task<QByteArray> downloadData(QString path) override {
        auto it = objects.find(path);
        // A missing object throws instead of giving empty bytes, so a wrong key shows up as a
        // failed download.
        if (it == objects.end()) throw std::runtime_error("no such object");
        co_return it->second;
    }
    std::map<QString, QByteArray> objects;
};

TEST_F(GpsCacheStateTest, RefreshRebuildsTheCacheFromTheRecording) {
    std::vector<GPSDataPoint> points;
    const DateTime t0 = DateTime::utc(2026, 3, 3, 10, 0, 0);
    // 300 points at steps of 100000 microseconds make ten points a second, from 0 to 29.9 s. The
    // refresh is expected to store 30 rows, one for each second.
    for (int i = 0; i < 300; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = t0.add(Duration::fromMicroseconds(int64_t(i) * 100000));
        f.latitude = 51.0 + i * 1e-5;
        f.longitude = -0.1;
        f.velocity = 3.0;
        f.distance = 0.3;
        points.emplace_back(f);
    }
    auto store = std::make_shared<GpsMemoryStore>();
    // The object lies under a key with the "public/" prefix, while the refresh below is given the
    // path without it, so the test also covers how the service completes the path.
    store->objects[QStringLiteral("public/gps_data/run.json.gz")] =
        SegmentProcessingService::rawGpsObject(points, QString::fromStdString(playerA1), QString::fromStdString(sessionA), t0);
    GpsCacheService service(ClientSource(&svc::signedInClient), store);
    GpsCacheService* servicePtr = &service;
    c->overrideWith(gpsCacheServiceProvider, Provider<GpsCacheService*>([servicePtr](Ref&) { return servicePtr; }));

    const QString row = QString::fromStdString(gpsRow);
    // Loading the heat map before the refresh leaves an empty result in the provider. The 30
    // points seen at the end can then come only from a reload.
    EXPECT_TRUE(settle(gpsHeatmapPointsProvider(row)).requireValue().empty());
    auto holder = gpsCacheRefreshProvider(row);
    std::vector<double> progress;
    auto sub = c->listen(holder, [&](const GpsCacheRefreshState& s) { progress.push_back(s.progress); });
    EXPECT_TRUE(test::runTask(c->notifier(holder).refresh(QString::fromStdString(playerA1), std::nullopt,
                                                          QStringLiteral("gps_data/run.json.gz"), QString::fromStdString(sessionA))));
    const GpsCacheRefreshState s = c->read(holder);
    EXPECT_FALSE(s.isRefreshing);
    EXPECT_EQ(s.lastRefreshResult, 30);
    EXPECT_DOUBLE_EQ(s.progress, 1.0);
    // Progress may stand still between two states but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The heat map was invalidated and reads the new rows.
    ASSERT_TRUE(test::waitUntil([&] {
        auto v = c->read(gpsHeatmapPointsProvider(row));
        return v.hasValue() && !v.isLoading() && v.requireValue().size() == 30;
    }, 15000));
}

// Segment bounds are percentages of the time between the first and the last point. For times 0 to
// 20, the segment 0 to 50 covers 0 to 10 and keeps the point at 10, while 60 to 90 covers 12 to 18
// and keeps nothing. When the points share one time there is no span to divide, and they are kept.
TEST(GpsCacheStateRules, PointsInsideSegments) {
    struct Seg {
        std::optional<double> start, end;
    };
    // The points are plain numbers that serve as their own times, so the accessor below just
    // returns its argument.
    const std::vector<double> points = {0, 10, 20};
    auto at = [](double t) { return t; };
    struct Case {
        const char* what;
        std::vector<double> pts;
        std::vector<Seg> segs;
        std::vector<double> kept;
    } cases[] = {
        {"first half, end bound inclusive", points, {{0.0, 50.0}}, {0, 10}},
        {"no bounds", points, {{std::nullopt, std::nullopt}}, points},
        {"no segments", points, {}, points},
        {"overlapping segments keep a point once", points, {{0.0, 60.0}, {40.0, 100.0}}, points},
        {"one time only", {5, 5}, {{90.0, 100.0}}, {5, 5}},
        {"between points", points, {{60.0, 90.0}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(filterPointsBySegments(c.pts, c.segs, at), c.kept) << c.what;
}

} // namespace
} // namespace kv
