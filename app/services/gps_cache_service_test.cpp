/*
 * Checks how raw GPS recordings become chart cache rows, first through the service's static
 * functions on in-memory data, then through its tasks against a local backend and object store. In
 * the second half, built points are packed into a stored object or turned into rows and inserted,
 * and the outcome is read back by counting or loading rows. The fixture gives a second
 * session-data row three cache rows of its own, and tests that replace or take back rows count
 * those again to show that the change stayed within its target.
 */
#include "app/services/gps_cache_service.h"
#include "app/services/gzip_test_support.h"

#include "app/config/metric_profiles.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_data_test_support.h"

#include <QTcpServer>

#include <zlib.h>

namespace kv {
namespace {

using test::runTask;

// Gives an object that is sound as gzip and as JSON, so a refusal must come from its content or
// size. Cases with a broken encoding build their bytes directly instead.
QByteArray cacheTestObject(const Json& object) { return test::gzipText(QByteArray::fromStdString(object.dump())); }

// ---- Pure steps -------------------------------------------------------------------------------

TEST(GpsCacheServiceRules, CandidateKeysAndTimestampsAsUtc) {
    // A key stored without the prefix is tried under "public/" first and then exactly as stored;
    // the order matters because the first hit is used.
    EXPECT_EQ(GpsCacheService::candidateKeys("gps_data/s/p_1.json.gz"),
              (std::vector<QString>{"public/gps_data/s/p_1.json.gz", "gps_data/s/p_1.json.gz"}));
    // A key that already has the prefix yields one candidate, not a second one under
    // "public/public/".
    EXPECT_EQ(GpsCacheService::candidateKeys("public/gps_data/x"), (std::vector<QString>{"public/gps_data/x"}));
    // Without a zone 10:00 stays 10:00 UTC, while 10:00+02:00 becomes 08:00 UTC. The fraction
    // .123456 must survive as 123 milliseconds and 456 microseconds.
    struct Case {
        const char* text;
        DateTime utc;
    } cases[] = {
        {"2024-06-01T10:00:00.000", DateTime::utc(2024, 6, 1, 10)},
        {"2024-06-01T10:00:00+02:00", DateTime::utc(2024, 6, 1, 8)},
        {"2024-06-01T10:00:00.123456Z", DateTime::utc(2024, 6, 1, 10, 0, 0, 123, 456)},
    };
    for (const auto& c : cases) {
        const DateTime t = GpsCacheService::parseTimestampAsUtc(c.text);
        EXPECT_TRUE(t.isUtc()) << c.text;
        EXPECT_EQ(t, c.utc) << c.text;
    }
    // Text that is no time throws instead of turning into some default time.
    EXPECT_THROW(GpsCacheService::parseTimestampAsUtc("noon"), FormatException);
}

TEST(GpsCacheServiceRules, InvalidSamplesAreLeftOutAndTheRestKept) {
    // Six entries go in and two come out: one bad field drops its whole sample, and the stated
    // point_count of 6 does not decide the result's size. A fractional heart_rate is refused, yet
    // a fractional gps_quality is accepted.
    const Json object = {{"point_count", 6},
                         {"points",
                          {{{"latitude", 51.0}},                                              // no timestamp
                           {{"timestamp", "2024-06-01T10:00:00.000"}, {"latitude", 51.5}, {"velocity", 3.5}},
                           {{"timestamp", "2024-06-01T10:00:00.100"}, {"heart_rate", 72.5}},  // a real heart rate
                           {{"timestamp", "2024-06-01T10:00:00.200"}, {"velocity", "fast"}},  // text for a number
                           7,                                                                 // not an object
                           {{"timestamp", "2024-06-01T10:00:00.300"}, {"heart_rate", 72}, {"gps_quality", 88.5}}}}};
    const auto points = GpsCacheService::parseGpsData(object);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].latitude(), 51.5);
    // A missing position stays empty, so it cannot be mistaken for the coordinate 0, whereas a
    // missing acceleration reads as 0.0.
    EXPECT_FALSE(points[0].longitude());
    EXPECT_EQ(points[0].velocity(), 3.5);
    EXPECT_EQ(points[0].acceleration(), 0.0);
    EXPECT_FALSE(points[1].latitude());
    EXPECT_EQ(points[1].heartRate(), 72);
    EXPECT_EQ(points[1].gpsQuality(), 88.5);
    EXPECT_EQ(points[1].timestamp(), DateTime::utc(2024, 6, 1, 10, 0, 0, 300));
    // A "points" value that is not an array, or none at all, gives an empty result rather than an
    // exception.
    EXPECT_TRUE(GpsCacheService::parseGpsData(Json{{"points", "many"}}).empty());
    EXPECT_TRUE(GpsCacheService::parseGpsData(Json{{"point_count", 0}}).empty());
}

TEST(GpsCacheServiceRules, RebuiltRowsDecimateSumAndFlag) {
    // 25 samples at a stride of 10 keep samples 0, 10 and 20, so three rows are expected, and the
    // progress total is that row count, not 25.
    auto pts = test::steadyPoints(25, 3.0);
    std::vector<std::pair<int, int>> calls;
    const auto rows = GpsCacheService::buildCacheRows(pts, "row", std::nullopt, QStringLiteral("p"),
                                                      generalMetricProfile().speedBands,
                                                      [&](int a, int b) { calls.emplace_back(a, b); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // The expected names are not alphabetical, so this comparison also relies on Json iterating
    // its keys in insertion order.
    std::vector<std::string> keys;
    for (auto it = rows[2].begin(); it != rows[2].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"session_data_id", "pod_id", "player_id", "timestamp", "elapsed_seconds",
                                              "sequence_index", "latitude", "longitude", "velocity", "acceleration",
                                              "deceleration", "distance_cumulative", "distance_delta", "heart_rate",
                                              "metabolic_power", "speed_zone", "is_high_acceleration",
                                              "is_high_deceleration", "is_hie", "gps_quality", "gyro_x", "gyro_y",
                                              "gyro_z", "sample_rate"}));
    // An absent id is written as an explicit null, so the key is still present and rows keep the
    // same columns.
    EXPECT_TRUE(rows[2]["pod_id"].is_null());
    // The index is the sample's place in the full recording, not the row's place in the cache: the
    // third row has 20, and at 10 samples a second that is 2.0 seconds.
    EXPECT_EQ(rows[2]["sequence_index"], 20);
    EXPECT_EQ(rows[2]["elapsed_seconds"], 2.0);
    // Skipped samples still count towards the distance: samples 0 to 20 are 21 steps of 0.3 m,
    // which gives 6.3 m.
    EXPECT_NEAR(rows[2]["distance_cumulative"].get<double>(), 21 * 0.3, 1e-12);
    EXPECT_EQ(rows[2]["timestamp"], "2024-06-01T10:00:02.000Z");
    EXPECT_EQ(rows[2]["gps_quality"], 90);
    EXPECT_TRUE(rows[2]["gyro_x"].is_null());
    EXPECT_EQ(rows[2]["sample_rate"], 10);

    // The first two cases straddle the flag limits: exactly 3.0, 2.75 and 25.5 set no flag, and
    // values just above set all three. The others test the zones, where a band's minimum belongs
    // to it: 6.99 is still zone 4 and 7.0 is zone 5. A negative velocity falls back to zone 1.
    struct Case {
        double velocity, acceleration, deceleration, power;
        int zone;
        bool highAccel, highDecel, hie;
    } cases[] = {
        {0.0, 3.0, 2.75, 25.5, 1, false, false, false},
        {2.0, 3.01, 2.76, 25.6, 2, true, true, true},
        {5.5, 0, 0, 0, 4, false, false, false},
        {6.99, 0, 0, 0, 4, false, false, false},
        {7.0, 0, 0, 0, 5, false, false, false},
        {-1.0, 0, 0, 0, 1, false, false, false},
    };
    for (const auto& c : cases) {
        const std::vector<GPSDataPoint> one = {GPSDataPoint(GPSDataPoint::Fields{
            .timestamp = DateTime::utc(2024, 6, 1), .velocity = c.velocity, .acceleration = c.acceleration,
            .deceleration = c.deceleration, .metabolicPower = c.power})};
        // A single point always yields a row, because sample 0 is on the stride. The null progress
        // callback must be tolerated.
        const Json row = GpsCacheService::buildCacheRows(one, "r", QStringLiteral("pod"), std::nullopt,
                                                         generalMetricProfile().speedBands, nullptr)[0];
        EXPECT_EQ(row["speed_zone"], c.zone) << c.velocity;
        EXPECT_EQ(row["is_high_acceleration"], c.highAccel) << c.acceleration;
        EXPECT_EQ(row["is_high_deceleration"], c.highDecel) << c.deceleration;
        EXPECT_EQ(row["is_hie"], c.hie) << c.power;
    }
    // A scheme without bands puts every velocity in zone 1; the backend tests depend on this when
    // they pass an empty scheme.
    EXPECT_EQ(GpsCacheService::speedZone(SpeedBandScheme{}, 9.0), 1);
}

TEST(GpsCacheServiceRules, GunzipIsCappedAndRefusesDamagedStreams) {
    const QByteArray text(100000, 'x');
    const QByteArray packed = test::gzipText(text);
    // The limit is inclusive: 100000 bytes pass a limit of 100000, and the same stream is refused
    // further down at 99999.
    EXPECT_EQ(GpsCacheService::gunzip(packed, 100000), text);
    // A small object that inflates far past the limit (the stream stops being read there).
    const QByteArray bomb = test::gzipText(QByteArray(8 << 20, '\0'));
    // 8 MiB of zeros packs into less than 100000 bytes, so the packed size says nothing about the
    // inflated one and the limit has to be applied to the output.
    EXPECT_LT(bomb.size(), 100000);
    try {
        GpsCacheService::gunzip(bomb, 1 << 20);
        ADD_FAILURE() << "inflated past the limit";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gunzip: the object inflates to more than 1048576 bytes");
    }
    EXPECT_THROW(GpsCacheService::gunzip(packed, 99999), std::runtime_error);
    // Half a stream must throw, not return the part that could be inflated, or a cut-off recording
    // would pass for a short one.
    EXPECT_THROW(GpsCacheService::gunzip(packed.left(packed.size() / 2), 1 << 20), std::runtime_error);
    EXPECT_THROW(GpsCacheService::gunzip("not gzip at all", 1 << 20), std::runtime_error);
    // Empty input is a damaged stream too, not an empty text.
    EXPECT_THROW(GpsCacheService::gunzip({}, 1 << 20), std::runtime_error);
}

// ---- Against the local backend ---------------------------------------------------------------

class GpsCacheServiceTest : public test::SessionBackendTest {
protected:
    // Cache rows of another row, which no operation here may touch.
    void SetUp() override {
        // Must run first, since the client and players used below come from the base fixture.
        SessionBackendTest::SetUp();
        other = sessionDataRow(playerB);
        const auto rows = GpsCacheService::buildCacheRows(test::steadyPoints(30, 2.0), QString::fromStdString(other),
                                                          std::nullopt, std::nullopt, {}, nullptr);
        // 30 samples give 3 rows, the count that later checks on this row expect to find
        // unchanged.
        EXPECT_EQ(runTask(insertGpsCachePointsChunked(rows, "Test", client)), 3);
    }
    int64_t cacheRows(const std::string& row) { return count("gps_data_points_cache", {{"session_data_id", {{"_eq", row}}}}); }
    // Id of playerB's session-data row, set anew for each test in SetUp.
    std::string other;
};

TEST_F(GpsCacheServiceTest, RebuildDownloadsTheRawObjectAndReplacesTheCache) {
    const auto pts = test::steadyPoints(25, 4.5);
    // The key is passed on without "public/" while the object is stored with it, so the download
    // has to go through the first candidate key.
    const QString key = QStringLiteral("gps_data/%1/%2_1.json.gz").arg(QString::fromStdString(session), QString::fromStdString(playerA));
    putObject("public/" + key, SegmentProcessingService::rawGpsObject(pts, QString::fromStdString(playerA),
                                                                      QString::fromStdString(session), DateTime::utc(2024, 6, 1)));
    const std::string row = sessionDataRow(playerA, {{"raw_data_url", key.toStdString()}});
    GpsCacheService service(fixedClient(client), cloud->store);
    // Old rows of this row, which the rebuild replaces.
    runTask(insertGpsCachePointsChunked(GpsCacheService::buildCacheRows(test::steadyPoints(70, 1.0), QString::fromStdString(row),
                                                                        std::nullopt, std::nullopt, {}, nullptr),
                                        "Test", client));
    ASSERT_EQ(cacheRows(row), 7);

    const auto raw = runTask(service.downloadAndParseGpsData(key));
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 25u);
    EXPECT_EQ((*raw)[24].timestamp(), pts[24].timestamp());
    EXPECT_EQ((*raw)[3].velocity(), 4.5);

    std::vector<double> progress;
    const auto built = runTask(service.refreshCacheForSession([&](double v) { progress.push_back(v); },
                                                              QString::fromStdString(playerA), std::nullopt, std::nullopt,
                                                              key, QString::fromStdString(row)));
    EXPECT_EQ(built, 3);
    ASSERT_GE(progress.size(), 6u);
    // The first five steps are fixed; what follows depends on the rows and need only rise to 1.0.
    EXPECT_EQ(std::vector<double>(progress.begin(), progress.begin() + 5), (std::vector<double>{0.0, 0.1, 0.3, 0.5, 0.6}));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(cacheRows(row), 3);
    EXPECT_EQ(cacheRows(other), 3);

    const auto cached = runTask(service.loadGpsPointsFromCache(QString::fromStdString(row)));
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->size(), 3u);
    // The third cached point is sample 20 of the recording, which shows that the stride survived
    // the round trip through the backend.
    EXPECT_EQ((*cached)[2].timestamp(), pts[20].timestamp().toUtc());
    EXPECT_EQ((*cached)[2].velocity(), 4.5);
    // Each cached point carries the distance since the one before it (ten samples of 0.45 m).
    EXPECT_NEAR((*cached)[0].distance(), 0.45, 1e-9);
    // The third point covers samples 11 to 20, ten steps of 0.45 m, while the first has just its
    // own step of 0.45 m.
    EXPECT_NEAR((*cached)[2].distance(), 4.5, 1e-9);
    EXPECT_EQ((*cached)[2].gpsQuality(), 90.0);
    EXPECT_FALSE((*cached)[2].heartRate());

    // Nothing to rebuild from: none, and the cache stays as it is.
    const std::string bare = sessionDataRow(insert("players", {{"first_name", "Cy"}, {"coach_id", coach}}));
    // A row without cached points gives none, not an empty list.
    EXPECT_FALSE(runTask(service.loadGpsPointsFromCache(QString::fromStdString(bare))));
    EXPECT_FALSE(runTask(service.refreshCacheForSession(nullptr, std::nullopt, std::nullopt, std::nullopt,
                                                        "gps_data/missing.json.gz", QString::fromStdString(row))));
    // The object is readable but its one sample has no timestamp, so no point is left. The rebuild
    // must find this out before it clears the old rows.
    putObject("public/gps_data/empty.json.gz", cacheTestObject({{"points", Json::array({{{"velocity", 1}}})}}));
    EXPECT_FALSE(runTask(service.refreshCacheForSession(nullptr, std::nullopt, std::nullopt, std::nullopt,
                                                        "gps_data/empty.json.gz", QString::fromStdString(row))));
    EXPECT_EQ(cacheRows(row), 3);
}

TEST_F(GpsCacheServiceTest, DownloadTriesBothKeysAndRefusesWhatItCannotUse) {
    GpsCacheService service(fixedClient(client), cloud->store);
    // An object outside "public/" is found under its key as stored, after the "public/" try.
    const QString id = runTask(cloud->auth->identityId());
    // Stored under this exact key and not under "public/", so the first candidate misses and the
    // second must be tried.
    const QString own = QStringLiteral("protected/%1/gps.json.gz").arg(id);
    putObject(own, cacheTestObject({{"point_count", 1}, {"points", {{{"timestamp", "2024-06-01T10:00:00Z"}}}}}));
    const auto found = runTask(service.downloadAndParseGpsData(own));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1u);

    // Each object fails at a different stage: unpacking, JSON shape, text encoding, missing or
    // empty points, and size. The last holds a valid point, but its 5000 spaces of padding take it
    // past the 4096-byte limit set below.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"plain.json.gz", QByteArray("{\"points\": []}")},                     // not gzip
        {"list.json.gz", test::gzipText("[1, 2]")},                             // not an object
        {"latin1.json.gz", test::gzipText("{\"points\": [], \"n\": \"\xe9\"}")}, // not UTF-8
        {"empty.json.gz", cacheTestObject(Json::object())},
        {"nopoints.json.gz", cacheTestObject({{"points", Json::array()}})},
        {"big.json.gz", cacheTestObject({{"points", {{{"timestamp", "2024-06-01T10:00:00Z"}}}}, {"pad", std::string(5000, ' ')}})},
    };
    service.setMaxInflatedBytes(4096);
    for (const auto& c : cases) {
        const QString key = QStringLiteral("gps_data/") + c.name;
        putObject("public/" + key, c.bytes);
        // These failures come back as none; no exception may reach the caller.
        EXPECT_FALSE(runTask(service.downloadAndParseGpsData(key))) << c.name;
    }
    EXPECT_FALSE(runTask(service.downloadAndParseGpsData("gps_data/never-written.json.gz")));
}

TEST_F(GpsCacheServiceTest, ChunksOf500AndAFailedChunkTakesBackTheRun) {
    const std::string row = sessionDataRow(playerA);
    const auto rowsOf = [&](size_t n) {
        // Ten samples for each wanted row, so that n rows come out after the stride.
        return GpsCacheService::buildCacheRows(test::steadyPoints(n * 10, 3.0), QString::fromStdString(row), std::nullopt,
                                               std::nullopt, {}, nullptr);
    };
    // 1234 rows travel as chunks of 500, 500 and 234, and the result is their sum.
    EXPECT_EQ(runTask(insertGpsCachePointsChunked(rowsOf(1234), "Test", client)), 1234);
    EXPECT_EQ(cacheRows(row), 1234);
    // Waits belong to retries, so a run without failures records none.
    EXPECT_TRUE(timers->waits.empty());

    // The second chunk names a row that does not exist: refused three times, the first chunk
    // taken back, the third never sent.
    auto rows = rowsOf(1234);
    // Index 700 falls in the second chunk, which holds rows 500 to 999, so one chunk has already
    // been stored when the failure comes.
    rows[700]["session_data_id"] = "99999999-9999-4999-8999-999999999999";
    try {
        runTask(insertGpsCachePointsChunked(std::move(rows), "Test", client));
        ADD_FAILURE() << "no exception";
    } catch (const GpsCacheIncompleteException& e) {
        EXPECT_EQ(e.expected, 1234);
        // Zero although 500 rows had gone in, because they were removed again; the count tells
        // what remains, not what was once sent.
        EXPECT_EQ(e.inserted, 0);
        EXPECT_STREQ(e.what(), "GpsCacheIncompleteException: inserted 0 of 1234 GPS cache points (1234 missing)");
    }
    // Three attempts have two waits between them, the second twice the first, and none after the
    // last attempt.
    EXPECT_EQ(timers->waits, (std::vector<int64_t>{300, 600}));
    EXPECT_EQ(cacheRows(row), 1234); // the earlier run's rows only
    EXPECT_EQ(cacheRows(other), 3);

    // Nothing to send: 0 without a request (the client's backend is not even there).
    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the probe is closed, nothing listens there and
    // connections are refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    auto down = test::sessionBackendClient(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(closed), "x");
    EXPECT_EQ(runTask(insertGpsCachePointsChunked({}, "Test", down)), 0);
    // Unreachable backend: three attempts, then the failure.
    EXPECT_THROW(runTask(insertGpsCachePointsChunked(rowsOf(3), "Test", down)), GpsCacheIncompleteException);
}

} // namespace
} // namespace kv
