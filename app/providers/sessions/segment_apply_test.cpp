/*
 * Checks how segments set on one player's recording are carried over to the other players of the
 * same session. A table test covers the percentage mapping alone, without a backend. The fixture
 * tests run the whole application against a test server, with recordings in object storage and
 * rows in tables, then compare the per-player states with what was stored. Player 0 stands for the
 * player whose segments are applied, and the helpers derive ids, keys and creation times from a
 * player's index, which makes the row order predictable.
 */
#include "app/providers/sessions/segment_apply_provider.h"

#include "app/providers/graphql_client_provider.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/sessions/session_segment_edits.h"
#include "app/services/gps_cache_service.h"
#include "app/services/raw_object_reader.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "platform/testing/run_task.h"

#include <algorithm>

namespace kv {
namespace {

using namespace devserver::test;

// A recording of `count` samples one second apart from `start`.
std::vector<GPSDataPoint> segApplyRecording(const QString& start, int count) {
    std::vector<GPSDataPoint> out;
    const int64_t t0 = DateTime::parse(start).microsecondsSinceEpoch();
    // Whole microseconds are added to the parsed start, so no rounding enters the times. A count
    // of 1 gives a recording without any duration, which the "unchanged" cases rely on.
    for (int i = 0; i < count; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 1000000, true);
        out.emplace_back(f);
    }
    return out;
}

// The id and title are fixed so that a test can see them come through the remapping untouched.
// Start and end are percentages of the recording's duration, and either may be absent.
SegmentModel segApplySegment(std::optional<double> start, std::optional<double> end) {
    SegmentModel s;
    s.id = QStringLiteral("seg-1");
    s.title = QStringLiteral("Warm-up");
    s.start = start;
    s.end = end;
    return s;
}

// A window is turned into clock time on the reference and back into a percentage of the player's
// recording. In the first case 10 and 20 % of 600 s from 10:00 are 10:01 and 10:02, which lie 0
// and 60 s into a recording that starts at 10:01, hence 0 and 10. A window wholly outside the
// player's recording collapses onto its nearer end, 0 or 100.
TEST(SegmentApplyRemap, KeepsTheWallClockWindow) {
    struct Case {
        const char* name;
        QString refStart;
        int refCount;
        QString playerStart;
        int playerCount;
        // An unset start counts as the beginning and an unset end as the end of the reference. Its
        // 600 s fill the first half of a player's 1200 s (1201 samples), hence 0 to 50.
        std::optional<double> start, end;
        double wantStart, wantEnd;
    };
    // 601 samples one second apart are ten minutes.
    const Case cases[] = {
        {"player started a minute later", "2025-03-01T10:00:00.000Z", 601, "2025-03-01T10:01:00.000Z", 601, 10, 20, 0, 10},
        {"same recording", "2025-03-01T10:00:00.000Z", 601, "2025-03-01T10:00:00.000Z", 601, 25, 75, 25, 75},
        {"window before the player's recording", "2025-03-01T10:00:00.000Z", 601, "2025-03-01T11:00:00.000Z", 601, 10, 20, 0, 0},
        {"window after the player's recording", "2025-03-01T10:00:00.000Z", 601, "2025-03-01T09:00:00.000Z", 601, 10, 20, 100, 100},
        {"absent start and end are 0 and 100", "2025-03-01T10:00:00.000Z", 601, "2025-03-01T10:00:00.000Z", 1201, std::nullopt,
         std::nullopt, 0, 50},
        {"one reference point: unchanged", "2025-03-01T10:00:00.000Z", 1, "2025-03-01T10:01:00.000Z", 601, 10, 20, 10, 20},
        {"one player point: unchanged", "2025-03-01T10:00:00.000Z", 601, "2025-03-01T10:01:00.000Z", 1, 10, 20, 10, 20},
    };
    for (const Case& c : cases) {
        const auto out = SegmentApplyNotifier::remapSegmentsToPlayer({segApplySegment(c.start, c.end)}, segApplyRecording(c.refStart, c.refCount),
                                                                     segApplyRecording(c.playerStart, c.playerCount));
        // Asserted rather than expected, because the checks below index the first element.
        ASSERT_EQ(out.size(), 1u) << c.name;
        // With a single point on either side there is no duration to convert by, so the bounds
        // must come back exactly as given. Converted values have been through a division and are
        // compared with a tolerance.
        if (c.refCount > 1 && c.playerCount > 1) {
            EXPECT_NEAR(*out[0].start, c.wantStart, 1e-9) << c.name;
            EXPECT_NEAR(*out[0].end, c.wantEnd, 1e-9) << c.name;
        } else {
            EXPECT_EQ(out[0].start, c.start) << c.name;
            EXPECT_EQ(out[0].end, c.end) << c.name;
        }
        EXPECT_EQ(out[0].id, QStringLiteral("seg-1")) << c.name;
        EXPECT_EQ(out[0].title, QStringLiteral("Warm-up")) << c.name;
    }
    // Zero duration (all samples at one time): unchanged.
    std::vector<GPSDataPoint> flat = segApplyRecording(QStringLiteral("2025-03-01T10:00:00Z"), 1);
    // Two points would pass a check on the count alone, yet their time span is 0 and cannot be
    // divided by. This case shows that the duration is looked at as well.
    flat.push_back(flat[0]);
    const auto same = SegmentApplyNotifier::remapSegmentsToPlayer({segApplySegment(10, 20)}, flat, segApplyRecording(QStringLiteral("2025-03-01T10:00:00Z"), 10));
    EXPECT_EQ(same[0].start, 10);
}

// The one session that the fixture's rows belong to; SetUp() inserts it.
const std::string kSegApplySession = "5e000000-0000-4000-8000-000000000001";

// The index is padded to two digits, so player 7 ends in 0507 and the last group keeps the twelve
// digits a UUID needs. Indexes from 0 to 99 fit.
std::string segApplyPlayer(int i) { return QStringLiteral("2a000000-0000-4000-8000-0000000005%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(); }
// Differs from the player's id in the first group, so a mix-up of row id and player id cannot go
// unnoticed.
std::string segApplyRow(int i) { return QStringLiteral("6a000000-0000-4000-8000-0000000005%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(); }

// Gives each test a session owned by coachA and a container whose GPS cache and segment processing
// services read from the test's own store. A test first adds its players, then calls apply(), then
// compares the provider's states and the tables.
class SegmentApplyTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        // The base class goes first: the row insert and the storage session below need its server.
        ServiceBackendTest::SetUp();
        insertRow("sessions", {{"id", kSegApplySession}, {"name", "Tuesday"}, {"user_id", coachA}});
        cloud = std::make_unique<test::RawStoreSession>(*server);
        c = std::make_unique<ProviderContainer>();
        // The services read the recordings from the backend's object storage, as the app's do.
        std::shared_ptr<RawObjectStore> store = cloud->store;
        gps = std::make_unique<GpsCacheService>(ClientSource(&svc::signedInClient), store);
        // The override holds a plain pointer, so gps has to outlive the container. TearDown()
        // keeps to that order.
        GpsCacheService* gpsPtr = gps.get();
        c->overrideWith(gpsCacheServiceProvider, Provider<GpsCacheService*>([gpsPtr](Ref&) { return gpsPtr; }));
        // The service takes its GraphQL client from the container and shares the store, so the
        // recordings uploaded by storeRecording() are the ones it reads.
        c->overrideWith(segmentProcessingServiceProvider, Provider<std::shared_ptr<SegmentProcessingService>>([store](Ref& ref) {
                            return std::make_shared<SegmentProcessingService>(
                                store, std::make_shared<SessionDataService>(ref.read(graphQLClientProvider), store));
                        }));
    }
    void TearDown() override {
        // The container goes before gps, which its override points to, and the storage session
        // goes before the base class takes down the server it was made from.
        c.reset();
        gps.reset();
        cloud.reset();
        ServiceBackendTest::TearDown();
    }
    // The raw object of the samples, stored under the player's key; the key.
    std::string storeRecording(int i, const std::vector<GPSDataPoint>& samples) {
        // The key is returned, and later put in raw_data_url, without the public/ prefix that is
        // added for the upload. Uploading under the bare key would put the object in a different
        // place from the one used here.
        const QString key = QStringLiteral("gps_data/%1/%2.json.gz").arg(QString::fromStdString(kSegApplySession)).arg(i);
        test::runTask(cloud->store->uploadData(QStringLiteral("public/") + key,
                                               SegmentProcessingService::rawGpsObject(samples, QString::fromStdString(segApplyPlayer(i)),
                                                                                      QString::fromStdString(kSegApplySession),
                                                                                      DateTime::utc(2025, 3, 1))));
        return key.toStdString();
    }
    // Player i's full-session row, created i minutes after 9:00 (rows come newest first), with a
    // raw recording of `samples` one second apart from `start` at 3 m/s (none without samples)
    // and their chart cache.
    void player(int i, int samples, const QString& start = QStringLiteral("2025-03-01T10:00:00.000Z"), const char* fullOrDrill = "FULL") {
        insertRow("players", {{"id", segApplyPlayer(i)}, {"first_name", "P" + std::to_string(i)}, {"coach_id", coachA}});
        // The minute is 59 - i: player 0 gets 09:59 and player 1 gets 09:58, so a lower index
        // means a newer row and an earlier place in the newest-first order. Indexes must stay
        // below 60. The distance of 1 m is a marker: whole samples of 3 m cannot add up to it, so
        // any other value shows that the row was recomputed.
        Json row = {{"id", segApplyRow(i)}, {"session_id", kSegApplySession}, {"player_id", segApplyPlayer(i)},
                    {"full_or_drill", fullOrDrill}, {"total_distance_m", 1.0},
                    {"created_at", QStringLiteral("2025-03-01T09:%1:00Z").arg(59 - i, 2, 10, QLatin1Char('0')).toStdString()}};
        const int64_t t0 = DateTime::parse(start).microsecondsSinceEpoch();
        std::vector<GPSDataPoint> recording;
        // At 3 m per one-second sample a window's distance is easy to foresee: 60 samples give 180
        // m.
        for (int k = 0; k < samples; ++k)
            recording.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(k) * 1000000, true),
                                                        .latitude = 51.5, .longitude = -0.1, .velocity = 3.0, .distance = 3.0});
        // With no samples the row gets neither a raw_data_url nor cache points, the case that is
        // expected to end as "No GPS data".
        if (samples > 0) row["raw_data_url"] = storeRecording(i, recording);
        insertRow("session_data", row);
        for (int k = 0; k < samples; ++k)
            insertRow("gps_data_points_cache",
                      {{"session_data_id", segApplyRow(i)}, {"sequence_index", k}, {"velocity", 3.0}, {"distance_delta", 3.0},
                       {"latitude", 51.5}, {"longitude", -0.1},
                       {"timestamp", recording[size_t(k)].timestamp().toIso8601String().toStdString()}});
    }
    // Reads the table itself, so a test sees what was stored and not what the provider reports.
    Json segmentsOf(int i) {
        return adminRows("session_segments", "title start end player_id", {{"player_id", {{"_eq", segApplyPlayer(i)}}}});
    }
    // Waits for the task to end, so states and rows can be compared right after the call. Player 0
    // is passed as the owner of the segments in each call, whether or not a test gave that player
    // a recording.
    ApplyToAllResult apply(std::vector<SegmentModel> segments) {
        auto& n = c->notifier(segmentApplyProvider);
        return test::runTask(n.applyToAllPlayers(QString::fromStdString(segApplyPlayer(0)), std::move(segments),
                                                 QString::fromStdString(kSegApplySession), std::nullopt));
    }
    // The segment names player 0 and has no id of its own. Since segmentsOf() filters by player,
    // finding a copy under another player also shows that the player id was replaced.
    static SegmentModel editorSegment(double start, double end) {
        SegmentModel s;
        s.session_id = QString::fromStdString(kSegApplySession);
        s.player_id = QString::fromStdString(segApplyPlayer(0));
        s.title = QStringLiteral("First half");
        s.start = start;
        s.end = end;
        return s;
    }
    std::unique_ptr<test::RawStoreSession> cloud;
    std::unique_ptr<GpsCacheService> gps;
    std::unique_ptr<ProviderContainer> c;
};

// Both early outcomes have to be reached before anything is written. The saved segment has the
// same 0 to 50 window as the one applied, so its title is what shows that it was not replaced.
TEST_F(SegmentApplyTest, NothingToDoLeavesStateAndSegments) {
    player(0, 11);
    insertRow("session_segments", {{"session_id", kSegApplySession}, {"player_id", segApplyPlayer(0)}, {"title", "Saved"}, {"start", 0}, {"end", 50}});
    EXPECT_EQ(apply({}).outcome, ApplyToAllOutcome::emptySegments);
    player(1, 11, QStringLiteral("2025-03-01T10:00:00.000Z"), "DRILL"); // a drill row is not another player's recording
    EXPECT_EQ(apply({editorSegment(0, 50)}).outcome, ApplyToAllOutcome::noOtherPlayers);
    EXPECT_TRUE(c->read(segmentApplyProvider).empty());
    ASSERT_EQ(segmentsOf(0).size(), 1u);
    EXPECT_EQ(segmentsOf(0)[0]["title"], "Saved");
}

// Seven other players in batches of 3, 3 and 1, in row order; one without points, one whose
// recording is too short to give a row; the others get shifted segments and a recomputed row.
TEST_F(SegmentApplyTest, AppliesToEveryOtherPlayerInBatches) {
    player(0, 601); // the reference: 10:00:00 to 10:10:00
    player(1, 601, QStringLiteral("2025-03-01T10:01:00.000Z"));
    for (int i = 2; i <= 5; ++i) player(i, 601);
    player(6, 0);
    player(7, 1);
    std::vector<QString> finished;
    std::vector<int> processingAtFinish;
    // The listener gets the whole map on each change, so a player is noted just the first time it
    // is seen out of processing. Players that finish within one change are noted in map order,
    // which is harmless because the check below compares batches and not places.
    auto sub = c->listen(segmentApplyProvider, [&](const SegmentApplyStates& states) {
        for (const auto& [id, s] : states)
            if (s.status != SegmentApplyStatus::processing && std::find(finished.begin(), finished.end(), id) == finished.end()) finished.push_back(id);
    });
    // This outcome means that the run took place, not that it worked for everybody: player 7 ends
    // in an error below.
    EXPECT_EQ(apply({editorSegment(10, 20)}).outcome, ApplyToAllOutcome::applied);

    const SegmentApplyStates states = c->read(segmentApplyProvider);
    // The reference player has no entry, so seven states stand for players 1 to 7.
    ASSERT_EQ(states.size(), 7u);
    for (int i : {1, 2, 3, 4, 5}) EXPECT_EQ(states.at(QString::fromStdString(segApplyPlayer(i))), (PlayerSegmentApplyState{SegmentApplyStatus::completed, std::nullopt})) << i;
    // Having no recording is a completed state with a note, not an error, and no segments are
    // stored for that player.
    EXPECT_EQ(states.at(QString::fromStdString(segApplyPlayer(6))), (PlayerSegmentApplyState{SegmentApplyStatus::completed, QStringLiteral("No GPS data")}));
    EXPECT_EQ(states.at(QString::fromStdString(segApplyPlayer(7))),
              (PlayerSegmentApplyState{SegmentApplyStatus::error, QStringLiteral("Couldn't apply the segments. Please try again.")}));
    // Batches: nobody of a later batch finishes before everybody of the earlier one.
    ASSERT_EQ(finished.size(), 7u);
    auto indexOf = [&](const QString& id) { for (int i = 1; i <= 7; ++i) if (id == QString::fromStdString(segApplyPlayer(i))) return i; return 0; };
    // Integer division gives the batch on both sides: players 1 to 3 are batch 0, 4 to 6 batch 1
    // and 7 batch 2. Player 5 finishing fourth (k = 3) gives (5 - 1) / 3 = 1 and 3 / 3 = 1. The
    // order within a batch is left open.
    for (size_t k = 0; k < finished.size(); ++k) EXPECT_EQ((indexOf(finished[k]) - 1) / 3, int(k) / 3) << k;

    // The reference keeps its window; player 1 started a minute later and sees it at 0 to 10.
    ASSERT_EQ(segmentsOf(0).size(), 1u);
    EXPECT_EQ(segmentsOf(0)[0]["start"], 10);
    ASSERT_EQ(segmentsOf(1).size(), 1u);
    EXPECT_NEAR(segmentsOf(1)[0]["start"].get<double>(), 0, 1e-9);
    EXPECT_NEAR(segmentsOf(1)[0]["end"].get<double>(), 10, 1e-9);
    EXPECT_EQ(segmentsOf(1)[0]["title"], "First half");
    // Player 2 started together with the reference, so the end stays at 20.
    EXPECT_NEAR(segmentsOf(2)[0]["end"].get<double>(), 20, 1e-9);
    EXPECT_TRUE(segmentsOf(6).empty());
    // Player 1's row was recomputed in place from the points inside the window.
    const Json rows = adminRows("session_data", "id full_or_drill total_distance_m", {{"player_id", {{"_eq", segApplyPlayer(1)}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], segApplyRow(1));
    // The window 0 to 10 covers about 60 of the 601 samples, some 180 m, well clear of the 1 m the
    // row began with.
    EXPECT_GT(rows[0]["total_distance_m"].get<double>(), 100.0);
}

// A 10 Hz pod recording without accelerometer values: runs at 6 m/s, each ended by a one-second
// hard deceleration (an impact) and a recovery; every tenth sample goes to the chart cache.
std::vector<GPSDataPoint> segApplyImpactRecording(int count) {
    const int64_t t0 = DateTime::parse(QStringLiteral("2025-03-01T10:00:00.000Z")).microsecondsSinceEpoch();
    std::vector<GPSDataPoint> out;
    for (int i = 0; i < count; ++i) {
        // The pattern repeats every 200 samples, or 20 s: 10 s of running, 1 s of braking, 4 s of
        // recovery and 5 s of running.
        const int k = i % 200;
        const bool braking = k >= 100 && k < 110, recovering = k >= 110 && k < 150;
        // Speed and the acceleration fields agree: braking loses 0.3 m/s per 0.1 s, which is 3
        // m/s², and recovery gains 0.075 m/s per 0.1 s, which is 0.75 m/s². Braking runs from 6.0
        // to 3.3, recovery starts at 3.0 and reaches 5.925, and the next sample is back at about
        // 6, so there is no jump that could pass for another impact.
        const double v = braking ? 6.0 - 0.3 * (k - 100) : recovering ? 3.0 + 0.075 * (k - 110) : 6.0 + 0.001 * (i % 7);
        out.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 100000, true),
                                              .latitude = 51.5 + 1e-6 * i, .longitude = -0.1, .velocity = v,
                                              .acceleration = recovering ? 0.75 : 0.0, .deceleration = braking ? 3.0 : 0.0,
                                              .distance = v * 0.1, .metabolicPower = 12.0});
    }
    return out;
}

// Every other player's row is recomputed from the samples of its raw recording that the shifted
// segments cover, with the player's weight on file: the impacts and the momentum keep their
// values (the chart cache has neither); without a weight the stored momentum stays. A recording
// that cannot be read leaves the row as it was and says so.
TEST_F(SegmentApplyTest, RowsComeFromTheRawRecordingWithThePlayersWeight) {
    // 3000 samples are 300 s, or fifteen rounds of the pattern with one braking each.
    const std::vector<GPSDataPoint> recording = segApplyImpactRecording(3000);
    // The weights differ from player to player, so a weight taken from the wrong player would show
    // in the momentum. Player 3 has none, and player 4's recording is the damaged one.
    struct Case {
        int player;
        std::optional<double> weightKg;
        bool readable;
    } cases[] = {{0, 70.0, true}, {1, 82.5, true}, {2, 64.0, true}, {3, std::nullopt, true}, {4, 90.0, false}};
    for (const Case& k : cases) {
        Json player = {{"id", segApplyPlayer(k.player)}, {"first_name", "P" + std::to_string(k.player)}, {"coach_id", coachA}};
        if (k.weightKg) player["weight_kg"] = *k.weightKg;
        insertRow("players", player);
        std::string key = storeRecording(k.player, recording);
        // The object exists and can be fetched, but its content is no recording, so the failure
        // comes from decoding and not from a missing object.
        if (!k.readable) {
            key = "gps_data/damaged.json.gz";
            test::runTask(cloud->store->uploadData(QStringLiteral("public/") + QString::fromStdString(key), QByteArray("not a recording")));
        }
        // The distance of 1 m, 84 impacts and momentum of 500 are starting marks: by them the
        // checks below tell a recomputed figure from one that was kept.
        insertRow("session_data", {{"id", segApplyRow(k.player)}, {"session_id", kSegApplySession}, {"player_id", segApplyPlayer(k.player)},
                                   {"full_or_drill", "FULL"}, {"raw_data_url", key}, {"total_distance_m", 1.0}, {"impact_count", 84},
                                   {"momentum_peak", 500.0},
                                   {"created_at", QStringLiteral("2025-03-01T09:%1:00Z").arg(59 - k.player, 2, 10, QLatin1Char('0')).toStdString()}});
        // One cache row per second, 300 for each player. A braking of ten samples leaves a single
        // row here, too little to find the impacts again, so matching counts point to the raw
        // recording.
        for (size_t i = 0; i < recording.size(); i += 10)
            insertRow("gps_data_points_cache", {{"session_data_id", segApplyRow(k.player)}, {"sequence_index", i},
                                                {"velocity", recording[i].velocity()}, {"deceleration", recording[i].deceleration()},
                                                {"distance_delta", recording[i].distance()},
                                                {"timestamp", recording[i].timestamp().toIso8601String().toStdString()}});
    }
    EXPECT_EQ(apply({editorSegment(10, 60)}).outcome, ApplyToAllOutcome::applied);
    const SegmentApplyStates states = c->read(segmentApplyProvider);

    // What the stored recording gives back, cut to the player's stored window.
    const std::vector<GPSDataPoint> stored =
        decodeRawGpsObject(SegmentProcessingService::rawGpsObject(recording, "p", "s", DateTime::utc(2025, 3, 1)), 1 << 30).points;
    for (const Case& k : cases) {
        // The reference player has no state in this run; that row is checked at the end through
        // saveSegmentMetrics().
        if (k.player == 0) continue;
        const QString id = QString::fromStdString(segApplyPlayer(k.player));
        const Json row = adminRows("session_data", "total_distance_m impact_count momentum_peak max_speed_ms",
                                   {{"id", {{"_eq", segApplyRow(k.player)}}}})[0];
        if (!k.readable) {
            // The state carries the text for an unreadable recording instead of the general one.
            // That no segments are stored either shows that the failure leaves no half-applied
            // player behind.
            EXPECT_EQ(states.at(id), (PlayerSegmentApplyState{SegmentApplyStatus::error, SegmentProcessingService::kRawRecordingUnreadableText}));
            EXPECT_EQ(row["total_distance_m"], 1.0);
            EXPECT_EQ(row["impact_count"], 84);
            EXPECT_EQ(row["momentum_peak"], 500.0);
            EXPECT_TRUE(segmentsOf(k.player).empty());
            continue;
        }
        EXPECT_EQ(states.at(id), (PlayerSegmentApplyState{SegmentApplyStatus::completed, std::nullopt})) << k.player;
        const Json segments = segmentsOf(k.player);
        ASSERT_EQ(segments.size(), 1u) << k.player;
        // The window is read back from the table rather than taken as 10 to 60, so the same points
        // are chosen here as from the stored values.
        SegmentModel window;
        window.start = segments[0]["start"].get<double>();
        window.end = segments[0]["end"].get<double>();
        std::vector<GPSDataPoint> covered;
        for (size_t i : SegmentProcessingService::segmentPointIndexes(stored.size(), {window})) covered.push_back(stored[i]);
        // The expected figures come from the same calculation the service offers, so this compares
        // which points and which weight went in; it does not prove the formulas themselves.
        const SessionDataModel expected = SegmentProcessingService::calculateSegmentMetrics(
            covered, id, std::nullopt, k.weightKg, "Full Session", QString::fromStdString(kSegApplySession), MetricThresholds::defaults());
        // About half of the fifteen brakings fall inside 10 to 60 %. The lower bound makes sure
        // that the next comparison is not one of zero with zero.
        EXPECT_GT(*expected.impact_count, 5) << k.player;
        EXPECT_EQ(row["impact_count"], *expected.impact_count) << k.player;
        EXPECT_NEAR(row["total_distance_m"].get<double>(), *expected.total_distance_m, 1e-6) << k.player;
        // Momentum is weight times top speed: 82.5 kg at about 6 m/s is near 495, which the
        // tolerance still tells apart from the stored 500.
        if (k.weightKg) EXPECT_NEAR(row["momentum_peak"].get<double>(), *k.weightKg * row["max_speed_ms"].get<double>(), 1e-6) << k.player;
        else EXPECT_EQ(row["momentum_peak"], 500.0) << k.player; // no weight on file: the stored momentum stays
    }

    // The editor's store for one player recomputes the same way and gives back the row as stored.
    ProcessSegmentsOptions options;
    options.existingSessionDataId = QString::fromStdString(segApplyRow(0));
    // No points are passed and no weight is set in the options, yet impacts are found and the
    // momentum matches 70 kg. Both therefore come from what is stored for the player: the raw
    // recording and the weight on file.
    const std::optional<SessionDataModel> saved =
        test::runTask(saveSegmentMetrics(c.get(), {}, QString::fromStdString(segApplyPlayer(0)), std::nullopt, {editorSegment(10, 60)},
                                         QString::fromStdString(kSegApplySession), std::nullopt, options));
    ASSERT_TRUE(saved);
    const Json row = adminRows("session_data", "total_distance_m impact_count momentum_peak", {{"id", {{"_eq", segApplyRow(0)}}}})[0];
    EXPECT_GT(*saved->impact_count, 5);
    EXPECT_EQ(row["impact_count"], *saved->impact_count);
    EXPECT_NEAR(row["total_distance_m"].get<double>(), *saved->total_distance_m, 1e-6);
    EXPECT_NEAR(*saved->momentum_peak, 70.0 * *saved->max_speed_ms, 1e-6);
    EXPECT_NEAR(row["momentum_peak"].get<double>(), *saved->momentum_peak, 1e-6);
}

// Without a full-session row of the reference player the first full-session row is the time
// reference; a failure before the per-player work marks every player.
TEST_F(SegmentApplyTest, ReferenceFallbackAndFailureBeforeDispatch) {
    insertRow("players", {{"id", segApplyPlayer(0)}, {"first_name", "P0"}, {"coach_id", coachA}});
    player(1, 601, QStringLiteral("2025-03-01T10:01:00.000Z")); // the newest row: the reference recording
    player(2, 601);
    // On player 1's clock 0 to 10 % is 10:01 to 10:02. Player 2 recorded from 10:00 to 10:10, so
    // the same minute is 10 to 20 % there.
    EXPECT_EQ(apply({editorSegment(0, 10)}).outcome, ApplyToAllOutcome::applied);
    EXPECT_NEAR(segmentsOf(2)[0]["start"].get<double>(), 10, 1e-9); // player 1's 10:01 is 10 % into player 2's recording
    EXPECT_NEAR(segmentsOf(1)[0]["start"].get<double>(), 0, 1e-9);

    // Drops the completed states of the first run, so the two states counted below belong to the
    // second.
    c->notifier(segmentApplyProvider).clear();
    SegmentModel broken = editorSegment(0, 10);
    broken.end.reset(); // the reference segments cannot be saved
    // A failed save of the reference segments is not thrown: the call still reports applied, and
    // the error shows in the state of each player.
    EXPECT_EQ(apply({broken}).outcome, ApplyToAllOutcome::applied);
    const SegmentApplyStates states = c->read(segmentApplyProvider);
    ASSERT_EQ(states.size(), 2u);
    for (const auto& [id, s] : states)
        EXPECT_EQ(s, (PlayerSegmentApplyState{SegmentApplyStatus::error, QStringLiteral("Couldn't apply the segments. Please try again.")}));

    signOut(); // loading the session's rows fails: thrown, state untouched
    c->notifier(segmentApplyProvider).clear();
    // The rows are loaded before any player is marked as processing, so a failure there reaches
    // the caller and leaves no player stuck in that state.
    EXPECT_ANY_THROW(apply({editorSegment(0, 10)}));
    EXPECT_TRUE(c->read(segmentApplyProvider).empty());
}

} // namespace
} // namespace kv
