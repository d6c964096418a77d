// Recomputing a session's rows from their raw recordings against the local backend.
#include "app/providers/session_data/session_recalculation.h"

#include "app/providers/graphql_client_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/services/raw_object_reader.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "platform/testing/run_task.h"

namespace kv {
namespace {

using namespace devserver::test;

const std::string kRecalcRowsSession = "5e000000-0000-4000-8000-000000000a01";

std::string recalcRowsPlayer(int i) { return "2a000000-0000-4000-8000-000000000a" + std::to_string(10 + i); }
std::string recalcRowsRow(int i) { return "6a000000-0000-4000-8000-000000000a" + std::to_string(10 + i); }

// A 10 Hz pod recording without accelerometer values: runs at 6 m/s, each ended by a one-second
// hard deceleration (an impact) and a recovery.
std::vector<GPSDataPoint> recalcRowsRecording(int count) {
    const int64_t t0 = DateTime::parse(QStringLiteral("2025-03-01T10:00:00.000Z")).microsecondsSinceEpoch();
    std::vector<GPSDataPoint> out;
    for (int i = 0; i < count; ++i) {
        const int k = i % 200;
        const bool braking = k >= 100 && k < 110, recovering = k >= 110 && k < 150;
        const double v = braking ? 6.0 - 0.3 * (k - 100) : recovering ? 3.0 + 0.075 * (k - 110) : 6.0 + 0.01 * (i % 7);
        out.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 100000, true),
                                              .latitude = 51.5 + 1e-6 * i, .longitude = -0.1, .velocity = v,
                                              .acceleration = recovering ? 0.75 : 0.0, .deceleration = braking ? 3.0 : 0.0,
                                              .distance = v * 0.1, .metabolicPower = 12.0});
    }
    return out;
}

class SessionRowsRecalculationTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("sessions", {{"id", kRecalcRowsSession}, {"name", "Tuesday"}, {"user_id", coachA}});
        cloud = std::make_unique<test::RawStoreSession>(*server);
        c = std::make_unique<ProviderContainer>();
        // The services read the recordings from the backend's object storage, as the app's do.
        std::shared_ptr<RawObjectStore> store = cloud->store;
        c->overrideWith(segmentProcessingServiceProvider, Provider<std::shared_ptr<SegmentProcessingService>>([store](Ref& ref) {
                            return std::make_shared<SegmentProcessingService>(
                                store, std::make_shared<SessionDataService>(ref.read(graphQLClientProvider), store));
                        }));
    }
    void TearDown() override {
        c.reset();
        cloud.reset();
        ServiceBackendTest::TearDown();
    }
    Json stored(int i) {
        return adminRow("session_data", recalcRowsRow(i), "total_distance_m impact_count momentum_peak max_speed_ms personal_max_percentage");
    }
    std::unique_ptr<test::RawStoreSession> cloud;
    std::unique_ptr<ProviderContainer> c;
};

// Each row is recomputed in place from its whole raw recording with the player's weight and
// personal maximum on file: the impacts and the momentum keep what the recording gives (the
// chart cache has neither); without a weight the stored momentum stays. A row whose recording is
// not stored or cannot be read is left as it was, and the result says how many and why.
TEST_F(SessionRowsRecalculationTest, RowsComeFromTheirRawRecordingWithThePlayersWeightOrStayAndAreReported) {
    const std::vector<GPSDataPoint> recording = recalcRowsRecording(3000);
    enum class Raw { stored, damaged, none };
    struct Case {
        int player;
        std::optional<double> weightKg, personalMax;
        Raw raw;
    } cases[] = {{0, 70.0, 8.0, Raw::stored}, {1, 82.5, std::nullopt, Raw::stored}, {2, std::nullopt, 7.5, Raw::stored},
                 {3, 90.0, 8.0, Raw::damaged}, {4, 60.0, 8.0, Raw::none}};
    test::runTask(cloud->store->uploadData(QStringLiteral("public/gps_data/damaged.json.gz"), QByteArray("not a recording")));
    for (const Case& k : cases) {
        Json player = {{"id", recalcRowsPlayer(k.player)}, {"first_name", "P" + std::to_string(k.player)}, {"coach_id", coachA}};
        if (k.weightKg) player["weight_kg"] = *k.weightKg;
        if (k.personalMax) player["personal_max_speed_ms"] = *k.personalMax;
        insertRow("players", player);
        Json row = {{"id", recalcRowsRow(k.player)}, {"session_id", kRecalcRowsSession}, {"player_id", recalcRowsPlayer(k.player)},
                    {"full_or_drill", "FULL"}, {"total_distance_m", 1.0}, {"impact_count", 84}, {"momentum_peak", 500.0},
                    {"created_at", "2025-03-01T09:5" + std::to_string(k.player) + ":00Z"}};
        if (k.raw == Raw::stored) {
            const QString key = QStringLiteral("gps_data/%1/%2.json.gz").arg(QString::fromStdString(kRecalcRowsSession)).arg(k.player);
            test::runTask(cloud->store->uploadData(
                QStringLiteral("public/") + key,
                SegmentProcessingService::rawGpsObject(recording, QString::fromStdString(recalcRowsPlayer(k.player)),
                                                       QString::fromStdString(kRecalcRowsSession), DateTime::utc(2025, 3, 1))));
            row["raw_data_url"] = key.toStdString();
        } else if (k.raw == Raw::damaged) {
            row["raw_data_url"] = "gps_data/damaged.json.gz";
        }
        insertRow("session_data", row);
    }
    // The session has segments: player 1's drill row goes.
    const std::string drill = "7a000000-0000-4000-8000-000000000a01";
    insertRow("session_drills", {{"id", drill}, {"session_id", kRecalcRowsSession}, {"name", "Rondo"}});
    insertRow("session_data", {{"session_id", kRecalcRowsSession}, {"player_id", recalcRowsPlayer(1)}, {"full_or_drill", "DRILL"},
                               {"drill_id", drill}, {"total_distance_m", 2.0}});
    SessionModel session;
    session.id = QString::fromStdString(kRecalcRowsSession);
    SegmentModel half;
    half.start = 0;
    half.end = 50;
    session.session_segments = std::vector<SegmentModel>{half};

    const SessionRowsRecalculation result = test::runTask(
        recalculateSessionRows(c.get(), session, QString::fromStdString(kRecalcRowsSession), MetricThresholds::defaults()));
    EXPECT_FALSE(result.noRows);
    EXPECT_EQ(result.recalculated, 3);
    ASSERT_EQ(result.keptUnchanged.size(), 2u);
    EXPECT_EQ(result.keptUnchangedText,
              "Metrics left unchanged for 2 players: no raw GPS recording is stored (1); the raw GPS recording could not be read (1).");

    // What the stored recording gives back.
    const std::vector<GPSDataPoint> back =
        decodeRawGpsObject(SegmentProcessingService::rawGpsObject(recording, "p", "s", DateTime::utc(2025, 3, 1)), 1 << 30).points;
    for (const Case& k : cases) {
        const Json row = stored(k.player);
        if (k.raw != Raw::stored) {
            EXPECT_EQ(row["total_distance_m"], 1.0) << k.player;
            EXPECT_EQ(row["impact_count"], 84) << k.player;
            EXPECT_EQ(row["momentum_peak"], 500.0) << k.player;
            continue;
        }
        const SessionDataModel expected = SegmentProcessingService::calculateSegmentMetrics(
            back, QString::fromStdString(recalcRowsPlayer(k.player)), k.personalMax, k.weightKg, "Full Session",
            QString::fromStdString(kRecalcRowsSession), MetricThresholds::defaults());
        EXPECT_GT(*expected.impact_count, 5) << k.player;
        EXPECT_EQ(row["impact_count"], *expected.impact_count) << k.player;
        EXPECT_NEAR(row["total_distance_m"].get<double>(), *expected.total_distance_m, 1e-6) << k.player;
        EXPECT_NEAR(row["max_speed_ms"].get<double>(), *expected.max_speed_ms, 1e-9) << k.player;
        EXPECT_NEAR(row["momentum_peak"].get<double>(), k.weightKg ? *k.weightKg * *expected.max_speed_ms : 500.0, 1e-6) << k.player;
        if (k.personalMax) {
            EXPECT_NEAR(row["personal_max_percentage"].get<double>(), *expected.max_speed_ms / *k.personalMax * 100, 1e-6) << k.player;
        }
    }
    EXPECT_TRUE(adminRows("session_data", "id", {{"full_or_drill", {{"_eq", "DRILL"}}}}).empty());
}

// With segments stored each row is recomputed from the samples the player's segments cover (his
// own, else the session-wide ones), equal to what the segment store wrote, every figure alike.
TEST_F(SessionRowsRecalculationTest, RowsOfPlayersWithSegmentsComeFromTheSamplesTheSegmentsCover) {
    const std::vector<GPSDataPoint> recording = recalcRowsRecording(3000);
    const QString sessionId = QString::fromStdString(kRecalcRowsSession);
    insertRow("session_segments", {{"session_id", kRecalcRowsSession}, {"title", "First half"}, {"start", 0}, {"end", 47}});
    insertRow("session_segments", {{"session_id", kRecalcRowsSession}, {"title", "Second half"}, {"start", 53}, {"end", 100}});
    insertRow("session_segments", {{"session_id", kRecalcRowsSession}, {"player_id", recalcRowsPlayer(1)}, {"title", "Own"},
                                   {"start", 10}, {"end", 60}});
    SessionModel session;
    session.id = sessionId;
    const std::vector<std::vector<SegmentModel>> segmentsOf = {
        {SegmentModel::fromMap({{"start", 0}, {"end", 47}}), SegmentModel::fromMap({{"start", 53}, {"end", 100}})},
        {SegmentModel::fromMap({{"start", 10}, {"end", 60}})}};
    const char* figures = "total_distance_m impact_count sprint_efforts hmld_distance_m accelerations_3ms";
    std::shared_ptr<SegmentProcessingService> processing = c->read(segmentProcessingServiceProvider);
    std::vector<Json> written;
    for (int i = 0; i < 2; ++i) {
        insertRow("players", {{"id", recalcRowsPlayer(i)}, {"first_name", "P" + std::to_string(i)}, {"coach_id", coachA},
                              {"weight_kg", 75.0}});
        const QString key = QStringLiteral("gps_data/%1/%2.json.gz").arg(sessionId).arg(i);
        test::runTask(cloud->store->uploadData(QStringLiteral("public/") + key,
                                               SegmentProcessingService::rawGpsObject(recording, QString::fromStdString(recalcRowsPlayer(i)),
                                                                                      sessionId, DateTime::utc(2025, 3, 1))));
        insertRow("session_data", {{"id", recalcRowsRow(i)}, {"session_id", kRecalcRowsSession}, {"player_id", recalcRowsPlayer(i)},
                                   {"full_or_drill", "FULL"}, {"raw_data_url", key.toStdString()}});
        // What the segment store writes.
        std::optional<RowRecording> raw = test::runTask(processing->loadRowRecording(QString::fromStdString(recalcRowsRow(i))));
        ASSERT_TRUE(raw);
        test::runTask(processing->processSegmentsOnRecording(*raw, segmentsOf[size_t(i)], sessionId, MetricThresholds::defaults()));
        written.push_back(adminRow("session_data", recalcRowsRow(i), figures));
        const SessionDataModel whole = SegmentProcessingService::calculateSegmentMetrics(
            recording, QString::fromStdString(recalcRowsPlayer(i)), std::nullopt, 75.0, "Full Session", sessionId,
            MetricThresholds::defaults());
        EXPECT_LT(written.back()["total_distance_m"].get<double>(), *whole.total_distance_m - 1) << i;
        EXPECT_NE(written.back()["impact_count"], *whole.impact_count) << i;
    }
    EXPECT_NE(written[0]["total_distance_m"], written[1]["total_distance_m"]); // his own segments, not the session's

    const SessionRowsRecalculation result =
        test::runTask(recalculateSessionRows(c.get(), session, sessionId, MetricThresholds::defaults()));
    EXPECT_EQ(result.recalculated, 2);
    for (int i = 0; i < 2; ++i) {
        const Json now = adminRow("session_data", recalcRowsRow(i), figures);
        for (const char* k : {"impact_count", "sprint_efforts", "accelerations_3ms"}) EXPECT_EQ(now[k], written[size_t(i)][k]) << i << k;
        for (const char* k : {"total_distance_m", "hmld_distance_m"})
            EXPECT_NEAR(now[k].get<double>(), written[size_t(i)][k].get<double>(), 1e-6) << i << k;
    }
}

TEST(SessionRowsRecalculationText, NamesHowManyRowsWereLeftAndWhy) {
    EXPECT_EQ(keptSessionRowsText(0, 0, 0), "");
    EXPECT_EQ(keptSessionRowsText(1, 0, 0), "Metrics left unchanged for 1 player: no raw GPS recording is stored.");
    EXPECT_EQ(keptSessionRowsText(0, 3, 0), "Metrics left unchanged for 3 players: the raw GPS recording could not be read.");
    EXPECT_EQ(keptSessionRowsText(2, 0, 1),
              "Metrics left unchanged for 3 players: no raw GPS recording is stored (2); the raw GPS recording has too few samples (1).");
}

} // namespace
} // namespace kv
