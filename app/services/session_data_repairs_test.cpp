// Segment processing, re-anchoring, recalculation and resync against the local backend.
#include "app/services/gps_cache_inserter.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/metric_profile_service.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_support.h"
#include "platform/storage/preferences_store.h"
#include "app/services/session_data_service.h"
#include "app/services/session_data_test_support.h"
#include "app/utils/file_failure.h"

#include <QScopeGuard>
#include <QTcpServer>

#include <cmath>

namespace kv {
namespace {

using test::runTask;
using SPS = SegmentProcessingService;
using Points = std::vector<GPSDataPoint>;

// A 10 Hz recording of runs and recoveries, with rates and a sensor block.
Points repairsTrace(size_t n) {
    // Builds the samples from formulas of the index alone, so two calls with the same n give equal
    // recordings and the tests can compare figures across separate syncs. With n = 0 the result is
    // empty.
    Points out;
    out.reserve(n);
    const DateTime t0 = DateTime::utc(2024, 6, 1, 10);
    double previous = 0;
    for (size_t i = 0; i < n; ++i) {
        // The two sine terms add at most 4.4 to or take it from 4.5, so the speed stays between
        // 0.1 and 8.9 m/s. It is never negative, and over a long trace it crosses the speed
        // thresholds the tests use many times.
        const double v = 4.5 + 3.8 * std::sin(double(i) / 37.0) + 0.6 * std::sin(double(i) / 5.0);
        // The rate is the speed change over the 0.1 s between samples. The first sample has no
        // predecessor and gets 0; without that guard it would show a jump of 45 m/s² from the
        // initial previous = 0.
        const double a = i ? (v - previous) / 0.1 : 0.0;
        previous = v;
        // Acceleration and deceleration are two non-negative fields, so a rate of -2 is stored as
        // 0 and 2. The distance is that of one sample, not a running total, so a test gets the
        // distance of a stretch by summing. accelZ is 8.5 at index 0, 97, 194 and so on and 1.05
        // elsewhere, which places the peaks at known indexes.
        out.emplace_back(GPSDataPoint::Fields{.timestamp = t0.add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                              .latitude = 51.5 + 1e-6 * double(i),
                                              .longitude = -0.1 + 1e-6 * std::sin(double(i) / 50.0),
                                              .velocity = v,
                                              .acceleration = std::max(a, 0.0),
                                              .deceleration = std::max(-a, 0.0),
                                              .distance = v * 0.1,
                                              .heartRate = 150,
                                              .metabolicPower = 8.0 + 4.0 * v,
                                              .gpsQuality = 92.0,
                                              .accelX = 0.1 * std::sin(double(i)),
                                              .accelY = 0.1 * std::cos(double(i)),
                                              .accelZ = 1.0 + (i % 97 == 0 ? 7.5 : 0.05)});
    }
    return out;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Fixture for the tests that write to the local backend. The segment service holds the same
// SessionDataService instance the tests call directly, and both work on the store of the base
// fixture, so a row written through one can be read and recalculated through the other.
class SessionDataRepairsTest : public test::SessionBackendTest {
protected:
    void SetUp() override {
        // The base set-up has to run first: the two services are built on cloud->store, which
        // belongs to the base fixture.
        SessionBackendTest::SetUp();
        data = std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient), cloud->store);
        service = std::make_unique<SPS>(cloud->store, data);
    }
    Json row(const std::string& id, const std::string& selection) {
        // Reads with adminQuery instead of the signed-in client, so a test can still inspect rows
        // after signing out. The selection is pasted into the query text and must therefore be a
        // valid list of column names.
        const Json rows = adminQuery("query($id: uuid!) { session_data(where: {id: {_eq: $id}}) { " + selection + " } }",
                                     {{"id", id}})["session_data"];
        // A row that does not exist comes back as a JSON null. Tests rely on that to show that a
        // row was deleted, by calling is_null() on the result.
        return rows.empty() ? Json() : rows[0];
    }
    // A stored row, raw object and cache of player A from the pod-sync pipeline.
    std::string synced(const Points& pts) {
        // Syncs with a weight of 75 kg, which goes into the stored momentum but is not written to
        // the player by this helper. Later recalculations look for the weight on the player and
        // can find none.
        const auto id = runTask(service->processFullSessionWithProgress(pts, nullptr, qs(playerA), 75.0, std::nullopt,
                                                                        std::nullopt, qs(session), std::nullopt,
                                                                        QStringLiteral("a.csv"), std::nullopt));
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value. After a failed sync the caller gets an empty id and its own row lookups
        // fail next.
        EXPECT_TRUE(id);
        return id ? id->toStdString() : std::string();
    }
    // A drill row of the player (a drill of the session made for it).
    std::string drillRow(const std::string& player) {
        // Makes a new drill for each call, so drill rows of different players in one test do not
        // share a drill.
        const std::string drill = insert("session_drills", {{"session_id", session}, {"name", "Rondo"}});
        return sessionDataRow(player, {{"drill_id", drill}, {"full_or_drill", "DRILL"}});
    }
    std::shared_ptr<SessionDataService> data;
    std::unique_ptr<SPS> service;
};

TEST_F(SessionDataRepairsTest, ACancelBeforeTheSaveStoresNoRow) {
    // The flag is shared between the progress callback, which sets it, and the pipeline, which
    // reads it. It is atomic because the two may run on different threads.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<QString> error;
    const auto progress = [&](const SyncProgress& p) {
        // Setting the flag at the uploading stage puts the cancel after the metrics are computed
        // but before the row is saved. The pipeline has to look at the flag again once the upload
        // is done; a check at the start alone would let the row through.
        if (p.stage == SyncStage::uploading) cancel->store(true); // cancelled while the upload runs
        if (p.error) error = p.error;
    };
    EXPECT_FALSE(runTask(service->processFullSessionWithProgress(repairsTrace(600), progress, qs(playerA), 75.0,
                                                                 std::nullopt, std::nullopt, qs(session), std::nullopt,
                                                                 std::nullopt, std::nullopt, cancel)));
    // A cancel reaches the caller in two ways: the returned id is empty, and the progress callback
    // receives the cancel text as its error. The two counts then show that neither the row nor its
    // chart cache was written.
    EXPECT_EQ(error, SPS::kCancelledText);
    EXPECT_EQ(count("session_data"), 0);
    EXPECT_EQ(count("gps_data_points_cache"), 0);
}

// A pod sync given no thresholds computes the row with the session's resolved ones: its own
// override, else its team's, else its sport's profile scaled to the team's age group; the chart
// cache's speed zones come from that profile's bands, whose HSR band starts at the same speed.
TEST_F(SessionDataRepairsTest, ThePodSyncPipelineComputesWithTheSessionsResolvedThresholds) {
    // The local copies of the teams' thresholds stay in this test.
    svc::setPreferences(std::make_shared<InMemoryPreferencesStore>());
    // The preferences are global to the process. The guard resets them on every way out of the
    // test, including the early return of a failed ASSERT, so that later tests do not pick up the
    // thresholds cached here.
    const auto restore = qScopeGuard([] { svc::setPreferences(nullptr); });
    const MetricThresholds u16 = MetricProfileService::ageScaledProfile(QStringLiteral("soccer"), QStringLiteral("U16")).thresholds;
    ASSERT_LT(u16.hsrThresholdMs, 5.5);
    // The scaled threshold must differ from the defaults. If they were equal, a pipeline that
    // ignored the age group and fell back to the defaults would pass the first case.
    ASSERT_GT(u16.hsrThresholdMs, MetricThresholds::defaults().hsrThresholdMs);
    // The cases add one source at a time. The third has a team row and a session row together, so
    // 4.0 and 6.0 can come out only if the session's row wins over the team's 5.0 and 6.5.
    const struct {
        const char* name;
        bool teamRow, sessionRow;
        double hsr, sprint;
    } cases[] = {{"the sport's profile", false, false, u16.hsrThresholdMs, u16.sprintThresholdMs},
                 {"the team's thresholds", true, false, 5.0, 6.5},
                 {"the session's override", true, true, 4.0, 6.0}};
    const Points pts = repairsTrace(1200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own team and session. Threshold rows hang on those ids, so a row
        // inserted for one case cannot decide the outcome of the next.
        const std::string team = insert("teams", {{"name", "U16"}, {"coach_user_id", coach}, {"sport", "soccer"}, {"age_group", "U16"}});
        const std::string s = insert("sessions", {{"name", c.name}, {"user_id", coach}, {"sport", "soccer"}, {"date", "2024-06-01T10:00:00Z"}});
        insert("session_teams", {{"session_id", s}, {"team_id", team}});
        insert("session_players", {{"session_id", s}, {"player_id", playerA}});
        if (c.teamRow) insert("metric_thresholds", {{"team_id", team}, {"hsr_threshold_ms", 5.0}, {"sprint_threshold_ms", 6.5}});
        if (c.sessionRow) insert("metric_thresholds", {{"session_id", s}, {"hsr_threshold_ms", 4.0}, {"sprint_threshold_ms", 6.0}});
        const auto id = runTask(service->processFullSessionWithProgress(pts, nullptr, qs(playerA), 75.0, std::nullopt, std::nullopt, qs(s),
                                                                        std::nullopt, QStringLiteral("a.csv"), std::nullopt));
        ASSERT_TRUE(id);
        const Json stored = row(id->toStdString(), "hsr_distance_m sprint_distance_m detailed_metrics");
        // The thresholds are read back from the detailed metrics stored with the row, which shows
        // what the computation used and not merely what could be resolved for the session
        // afterwards.
        const MetricThresholds used = MetricThresholds::usedBy(SessionDataModel::fromMap(stored).detailed_metrics);
        EXPECT_DOUBLE_EQ(used.hsrThresholdMs, c.hsr);
        EXPECT_DOUBLE_EQ(used.sprintThresholdMs, c.sprint);
        // Recomputes both distances from the samples. HSR has no upper limit, so sprint distance
        // is part of it: with the override of 4.0 and 6.0, a sample at 7.0 m/s adds its 0.7 m to
        // both sums. The comparison is strict, so a sample exactly at a threshold counts for
        // neither.
        double hsr = 0, sprint = 0;
        for (const GPSDataPoint& p : pts) {
            hsr += p.velocity() > c.hsr ? p.distance() : 0.0;
            sprint += p.velocity() > c.sprint ? p.distance() : 0.0;
        }
        EXPECT_NEAR(stored["hsr_distance_m"].get<double>(), hsr, 0.01);
        EXPECT_NEAR(stored["sprint_distance_m"].get<double>(), sprint, 0.01);
        // The profile the pages show measures with the same thresholds.
        const MetricProfile profile = runTask(data->resolveProfileForSession(qs(s)));
        EXPECT_DOUBLE_EQ(profile.thresholds.hsrThresholdMs, c.hsr);
        // Finds a band by name and gives a default-constructed one when the name is absent, so a
        // profile without that band shows up in the comparisons below.
        const auto band = [&](const char* name) {
            for (const SpeedBand& b : profile.speedBands.bands)
                if (b.name == QLatin1String(name)) return b;
            return SpeedBand{};
        };
        EXPECT_DOUBLE_EQ(band("HSR").minMs, c.hsr);
        // The bands, unlike the distances above, do not overlap: HSR ends at the speed where
        // Sprint starts.
        EXPECT_EQ(band("HSR").maxMs, std::optional<double>(c.sprint));
        EXPECT_DOUBLE_EQ(band("Sprint").minMs, c.sprint);
    }
}

// ---- Segments --------------------------------------------------------------------------------

TEST(SegmentWindows, IndexesOfOverlappingSwappedAndOpenSegments) {
    // Start and end are percentages of the recording, and either may be absent. With 100 points,
    // as used below, a percentage and an index are the same number, which keeps the expected
    // values readable.
    const auto seg = [](std::optional<double> a, std::optional<double> b) {
        SegmentModel s;
        s.start = a;
        s.end = b;
        return s;
    };
    // Points 10 to 29 and 20 to 39 overlap in ten places. Their union is 30 indexes, each listed
    // once and in rising order; adding up the two windows would give 40 and count the shared
    // samples twice. The end is exclusive, so 40 is not included.
    const auto indexes = SPS::segmentPointIndexes(100, {seg(10, 30), seg(20, 40)});
    ASSERT_EQ(indexes.size(), 30u);
    EXPECT_EQ(indexes.front(), 10u);
    EXPECT_EQ(indexes.back(), 39u);
    // A segment dragged backwards counts as the same stretch, so 40 to 20 selects what 20 to 40
    // selects.
    EXPECT_EQ(SPS::segmentPointIndexes(100, {seg(40, 20)}), SPS::segmentPointIndexes(100, {seg(20, 40)}));
    // Absent limits mean the ends of the recording, so a segment with neither covers every point.
    EXPECT_EQ(SPS::segmentPointIndexes(100, {seg(std::nullopt, std::nullopt)}).size(), 100u);
    // A zero-width segment at the very end would start at index 100, one past the last point. It
    // is moved back to index 99 and still yields one point, so a non-empty recording does not end
    // in an empty selection here.
    EXPECT_EQ(SPS::segmentPointIndexes(100, {seg(100, 100)}), (std::vector<size_t>{99}));
    // With no points there is no index to clamp to, and the result has to be empty.
    EXPECT_TRUE(SPS::segmentPointIndexes(0, {seg(0, 100)}).empty());
}

// Percentages refer to the length of a recording, so cutting the recording changes what they mean.
// Here the first half goes: a position p in the old recording becomes (p - 50) / 50 in the new
// one. 60 to 80 turns into 20 to 60, and 10 to 20 lies wholly in the part that was cut and is
// reported as deleted.
TEST(SegmentWindows, ReanchoringAfterATrim) {
    const Points previous = test::steadyPoints(1000, 3.0);
    const Points trimmed(previous.begin() + 500, previous.end());
    const auto seg = [](const char* id, double a, double b) {
        SegmentModel s;
        s.id = QString::fromLatin1(id);
        s.session_id = QStringLiteral("s");
        s.title = QStringLiteral("T");
        s.start = a;
        s.end = b;
        return s;
    };
    const auto r = SPS::reanchorSegments(trimmed, previous, {seg("late", 60, 80), seg("early", 10, 20), seg("edge", 40, 55)});
    ASSERT_EQ(r.keptSegments.size(), 2u);
    // Kept segments stay in the order they were given, which is why "late" is still first although
    // another kept segment starts before it. The other fields, such as the title, are carried
    // over.
    EXPECT_EQ(r.keptSegments[0].id, QStringLiteral("late"));
    EXPECT_DOUBLE_EQ(*r.keptSegments[0].start, 20.0);
    EXPECT_DOUBLE_EQ(*r.keptSegments[0].end, 60.0);
    EXPECT_EQ(r.keptSegments[0].title, QStringLiteral("T"));
    // Overlapping only at its end: the overlapping part stays.
    EXPECT_DOUBLE_EQ(*r.keptSegments[1].start, 0.0);
    // "edge" ran from 40 to 55. Its part before the cut at 50 is gone, so the start is clamped to
    // 0, and the end becomes (55 - 50) / 50, which is 10 percent.
    EXPECT_DOUBLE_EQ(*r.keptSegments[1].end, 10.0);
    EXPECT_EQ(r.deletedSegmentIds, std::vector<QString>{QStringLiteral("early")});
    // One new point: nothing moves, nothing goes.
    const auto same = SPS::reanchorSegments(Points(trimmed.begin(), trimmed.begin() + 1), previous, {seg("late", 60, 80)});
    EXPECT_EQ(same.keptSegments, std::vector<SegmentModel>{seg("late", 60, 80)});
    EXPECT_TRUE(same.deletedSegmentIds.empty());
    // Without segments the result equals a default-constructed one: nothing kept, nothing deleted.
    EXPECT_EQ(SPS::reanchorSegments(trimmed, previous, {}), SegmentReanchorResult{});
}

TEST_F(SessionDataRepairsTest, SegmentsRecomputeTheRowAndReplaceDrillRowsInOneRequest) {
    const Points pts = repairsTrace(100);
    // The two windows overlap and one is swapped; together they cover 10 to 40 percent. With 100
    // points that is the slice of points 10 to 39 used for the expected figures below, where the
    // shared samples count once.
    SegmentModel a, b;
    a.start = 10;
    a.end = 30;
    b.start = 40; // swapped: 20 to 40
    b.end = 20;
    // A drill row of player B; the full row of player B comes from points 10..39.
    const std::string drill = drillRow(playerB);
    const auto ids = runTask(service->processSegments(pts, qs(playerB), std::nullopt, {a, b}, qs(session), std::nullopt));
    ASSERT_EQ(ids.size(), 1u);
    // The full row and the removal of the player's drill rows belong to the same call, so the
    // drill row must be gone as soon as the new row's id is returned.
    EXPECT_TRUE(row(drill, "id").is_null());
    const Points chosen(pts.begin() + 10, pts.begin() + 40);
    // The expected figures come from the service's own calculation on a hand-cut slice. The test
    // thus checks which points were chosen and stored, not the formulas themselves.
    const auto expected = SPS::calculateSegmentMetrics(chosen, qs(playerB), std::nullopt, std::nullopt, "Full Session",
                                                       qs(session), std::nullopt);
    const Json stored = row(ids[0].toStdString(), "total_distance_m full_or_drill position");
    EXPECT_NEAR(stored["total_distance_m"].get<double>(), *expected.total_distance_m, 1e-9);
    EXPECT_EQ(stored["full_or_drill"], "FULL");
    // The call passes no position, so this value has to come from what is already stored.
    EXPECT_EQ(stored["position"], "ST");

    // In place: the row keeps its pod and raw key.
    const std::string kept = synced(pts);
    // Taken before the row is recomputed, so that the raw key can be compared afterwards. If the
    // recomputation dropped it, the row would lose its link to the recording and could not be
    // recalculated again.
    const Json before = row(kept, "raw_data_url source_filename");
    SegmentModel first;
    first.start = 0;
    first.end = 50;
    // With existingSessionDataId the service writes into the given row and returns that same id,
    // where the call above without it created a new row. 0 to 50 percent of 100 points is points 0
    // to 49.
    EXPECT_EQ(runTask(service->processSegments(pts, qs(playerA), std::nullopt, {first}, qs(session), std::nullopt,
                                               {.existingSessionDataId = qs(kept)})),
              std::vector<QString>{qs(kept)});
    const Json after = row(kept, "raw_data_url source_filename total_distance_m");
    EXPECT_EQ(after["raw_data_url"], before["raw_data_url"]);
    EXPECT_NEAR(after["total_distance_m"].get<double>(),
                *SPS::calculateSegmentMetrics(Points(pts.begin(), pts.begin() + 50), qs(playerA), std::nullopt,
                                              std::nullopt, "Full Session", qs(session), std::nullopt)
                     .total_distance_m,
                1e-9);

    // Only the drill rows: nothing else written.
    const std::string drill2 = drillRow(insert("players", {{"first_name", "Cy"}, {"coach_id", coach}}));
    // The player was created inside the call that made the drill row, so the id is read back from
    // that row.
    const std::string cy = row(drill2, "player_id")["player_id"];
    // With skipFullRecalc there is no full row to report, so the id list is empty although the
    // drill row was removed. The count of 0 covers both: the drill row is gone and no full row
    // took its place.
    EXPECT_TRUE(runTask(service->processSegments(pts, qs(cy), std::nullopt, {first}, qs(session), std::nullopt,
                                                 {.skipFullRecalc = true}))
                    .empty());
    EXPECT_EQ(count("session_data", {{"player_id", {{"_eq", cy}}}}), 0);
    // No points or no segments is not an error: the service returns an empty list and does not
    // throw.
    EXPECT_TRUE(runTask(service->processSegments({}, qs(cy), std::nullopt, {first}, qs(session), std::nullopt)).empty());
    EXPECT_TRUE(runTask(service->processSegments(pts, qs(cy), std::nullopt, {}, qs(session), std::nullopt)).empty());
}

TEST_F(SessionDataRepairsTest, AFailedSegmentWriteIsReportedAndLeavesTheDrillRows) {
    // The drill row must exist before the sign-out. It is the evidence that a failed write removes
    // nothing.
    const std::string drill = drillRow(playerB);
    signOut(); // the write cannot be sent
    SegmentModel all;
    EXPECT_THROW(runTask(service->processSegments(repairsTrace(60), qs(playerB), std::nullopt, {all}, qs(session),
                                                  std::nullopt)),
                 SegmentWriteException);
    // Deleting the drill rows before the new row is known to be stored would leave the player with
    // neither. The remaining count of 1 is the drill row itself, so no partial full row was
    // written.
    EXPECT_FALSE(row(drill, "id").is_null());
    EXPECT_EQ(count("session_data"), 1);
}

TEST_F(SessionDataRepairsTest, ReanchoredSegmentsAreStoredTogetherOrNotAtAll) {
    const auto segment = [&](double a, double b) {
        return insert("session_segments", {{"session_id", session}, {"title", "Half"}, {"start", a}, {"end", b}});
    };
    // The same positions as in the pure re-anchoring test: after the first half is cut, "late"
    // becomes 20 to 60 and "early" has to go.
    const std::string late = segment(60, 80), early = segment(10, 20);
    std::vector<SegmentModel> segments;
    for (const std::string& id : {late, early}) {
        // Reads the segments back with their ids and session, because the service needs the stored
        // ids to update one and delete the other.
        SegmentModel s = SegmentModel::fromMap(adminQuery("query($id: uuid!) { session_segments_by_pk(id: $id) { id "
                                                          "session_id player_id title start end } }",
                                                          {{"id", id}})["session_segments_by_pk"]);
        segments.push_back(s);
    }
    const Points previous = test::steadyPoints(1000, 3.0);
    const Points trimmed(previous.begin() + 500, previous.end());

    // A segment the backend refuses (its session does not exist) fails the whole request.
    std::vector<SegmentModel> refused = segments;
    // Only the kept segment is made invalid; "early" stays a segment the backend would gladly
    // delete. If updates and deletions were sent separately, that deletion could go through on its
    // own. The count of 2 undeleted segments shows that it did not.
    refused[0].session_id = QStringLiteral("9a000000-0000-4000-8000-000000000000");
    refused[0].id = QStringLiteral("9b000000-0000-4000-8000-000000000000");
    EXPECT_THROW(runTask(service->persistReanchoredSegments(refused, trimmed, previous)), SegmentWriteException);
    EXPECT_EQ(count("session_segments", {{"deleted_at", {{"_is_null", true}}}}), 2);

    const auto kept = runTask(service->persistReanchoredSegments(segments, trimmed, previous));
    ASSERT_EQ(kept.size(), 1u);
    // Two rows are still there because removal marks a segment through deleted_at and leaves the
    // row in place. Code that reads segments therefore has to filter on that column.
    const Json stored = adminQuery("query { session_segments(order_by: {created_at: asc}) { id start end deleted_at } }")["session_segments"];
    ASSERT_EQ(stored.size(), 2u);
    for (const Json& s : stored) {
        if (s["id"] == late) {
            EXPECT_DOUBLE_EQ(s["start"].get<double>(), 20.0);
            EXPECT_DOUBLE_EQ(s["end"].get<double>(), 60.0);
            EXPECT_TRUE(s["deleted_at"].is_null());
        } else {
            EXPECT_FALSE(s["deleted_at"].is_null());
        }
    }
}

// ---- Recalculation -------------------------------------------------------------------------------

TEST(SessionDataRecalculationRules, MessagesAndRatesFromVelocity) {
    // Parts with a count of 0 are left out, and "record" is singular for 1. The arguments come as
    // updated, failed, skipped, while the text names the skipped before the failed ones: 2, 1, 1
    // reads "2 records updated, 1 skipped (no GPS data), 1 failed".
    struct Case {
        int updated, failed, skipped;
        const char* message;
    } cases[] = {
        {0, 0, 0, "No records to process"},
        {1, 0, 0, "1 record updated"},
        {0, 0, 3, "3 skipped (no GPS data)"},
        {2, 1, 1, "2 records updated, 1 skipped (no GPS data), 1 failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionDataService::buildRecalculationMessage(c.updated, c.failed, c.skipped), c.message);

    const DateTime t0 = DateTime::utc(2024, 6, 1, 10);
    // Every sample starts with an acceleration of 9. None of the expected results is 9, so a value
    // that was passed through and not recomputed is noticed. The heart rate must come through
    // unchanged.
    const auto at = [&](int64_t ms, double v) {
        return GPSDataPoint(GPSDataPoint::Fields{.timestamp = t0.add(Duration::fromMilliseconds(ms)), .velocity = v,
                                                 .acceleration = 9, .heartRate = 120});
    };
    // From 1 to 3 m/s in 0.5 s is an acceleration of 4; from 3 to 2 in 0.5 s is a deceleration of
    // 2. Two samples at the same time would divide by zero and give 0. The 6 s gap also gives 0,
    // although the speed falls from 5 to 1, since a rate across such a hole says nothing about the
    // movement. The first sample has nothing to compare with and gets 0.
    const auto out = SessionDataService::calculateAccelDecelFromVelocity(
        {at(0, 1), at(500, 3), at(1000, 2), at(1000, 5), at(7000, 1), at(7100, 1)});
    const std::vector<std::pair<double, double>> want = {{0, 0}, {4, 0}, {0, 2}, {0, 0}, {0, 0}, {0, 0}};
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_DOUBLE_EQ(out[i].acceleration(), want[i].first) << i;
        EXPECT_DOUBLE_EQ(out[i].deceleration(), want[i].second) << i;
        EXPECT_EQ(out[i].heartRate(), 120);
    }
    EXPECT_TRUE(SessionDataService::calculateAccelDecelFromVelocity({}).empty());
}

TEST_F(SessionDataRepairsTest, RecalculationWorksFromTheRawRecordingOrLeavesTheRow) {
    const Points pts = repairsTrace(3000);
    const std::string id = synced(pts);
    const char* counts = "power_play_count impact_count hie_count hmld_distance_m sprint_efforts hsr_efforts "
                         "accelerations_3ms decelerations_3ms load_score personal_max_percentage momentum_peak";
    // The figures as the sync stored them are the reference. The recalculation has to arrive at
    // the same ones from the stored recording.
    const Json fresh = row(id, counts);
    // Overwrites several figures with values the recording cannot produce. Without this, a
    // recalculation that wrote nothing would pass the comparisons.
    server->execute("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {power_play_count: 999, "
                    "hie_count: 999, hmld_distance_m: 1, decelerations_3ms: 999}) { id } }",
                    {{"id", id}});
    EXPECT_EQ(runTask(data->recalculateAllMetrics(qs(playerA), qs(session))),
              AllMetricsRecalculationResult::succeeded("All metrics recalculated from GPS data"));
    const Json again = row(id, counts);
    // Counts are whole numbers and must match exactly; the distance and the load below are sums of
    // floating-point values and get a small tolerance.
    for (const char* key : {"power_play_count", "impact_count", "hie_count", "sprint_efforts", "hsr_efforts",
                            "accelerations_3ms", "decelerations_3ms"})
        EXPECT_EQ(again[key], fresh[key]) << key;
    EXPECT_NEAR(again["hmld_distance_m"].get<double>(), fresh["hmld_distance_m"].get<double>(), 1e-6);
    EXPECT_NEAR(again["load_score"].get<double>(), fresh["load_score"].get<double>(), 1e-6);
    EXPECT_DOUBLE_EQ(again["personal_max_percentage"].get<double>(), 100.0); // no personal best known
    // No weight on file: the momentum stored at sync (75 kg then) stays.
    EXPECT_NEAR(again["momentum_peak"].get<double>(), fresh["momentum_peak"].get<double>(), 1e-9);

    // Power plays and impacts of the session: player A's row from its recording, player B's
    // row without one skipped and left as it is.
    const std::string bare = sessionDataRow(playerB, {{"power_play_count", 7}});
    server->execute("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {power_play_count: 999}) "
                    "{ id } }",
                    {{"id", id}});
    // The numbers in the result are updated, failed and skipped, in that order. A row without a
    // recording counts as skipped, not as failed, so it does not turn the whole run into an error.
    const RecalculationResult r = runTask(data->recalculatePowerPlaysAndImpacts(qs(session)));
    EXPECT_EQ(r, (RecalculationResult{1, 0, 1, "1 record updated, 1 skipped (no GPS data)"}));
    EXPECT_EQ(row(id, "power_play_count")["power_play_count"], fresh["power_play_count"]);
    EXPECT_EQ(row(bare, "power_play_count")["power_play_count"], 7);

    // No recording, or one that cannot be read: the row stays as it is.
    const AllMetricsRecalculationResult none = runTask(data->recalculateAllMetrics(qs(playerB), qs(session)));
    EXPECT_FALSE(none.success);
    EXPECT_TRUE(none.message.contains("left unchanged")) << none.message.toStdString();
    // Now the row has a key, but no object is stored under it. hie_count is set to 5 to show that
    // a download that fails ends the recalculation before anything is written.
    server->execute("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {raw_data_url: "
                    "\"gps_data/gone.json.gz\", hie_count: 5}) { id } }",
                    {{"id", bare}});
    EXPECT_FALSE(runTask(data->recalculateAllMetrics(qs(playerB), qs(session))).success);
    EXPECT_EQ(row(bare, "hie_count")["hie_count"], 5);
    // A player without a row gets a message of its own, distinct from a row whose recording is
    // absent.
    EXPECT_EQ(runTask(data->recalculateAllMetrics(qs(insert("players", {{"first_name", "Cy"}, {"coach_id", coach}})), qs(session))),
              AllMetricsRecalculationResult::error("No session data found for this player"));
    EXPECT_EQ(runTask(data->recalculatePowerPlaysAndImpacts(qs(insert("sessions", {{"name", "Empty"}, {"user_id", coach}})))),
              (RecalculationResult{0, 0, 0, "No records to process"}));
}

// A figure whose input the recalculation lacks (the weight, the row's top speed, its duration)
// keeps its stored value; the figures it has every input for are written.
TEST_F(SessionDataRepairsTest, RecalculationKeepsEachFigureWhoseInputIsMissing) {
    const std::string id = synced(repairsTrace(3000));
    const Json fresh = row(id, "max_speed_ms load_score accelerations_3ms duration_seconds");
    const double top = fresh["max_speed_ms"].get<double>();
    const double load = fresh["load_score"].get<double>();
    // Accelerations per minute: the count divided by the duration in minutes. With 30
    // accelerations in 300 s that would be 30 / 5 = 6.
    const double perMin = fresh["accelerations_3ms"].get<double>() / (fresh["duration_seconds"].get<double>() / 60.0);
    // Each case starts from these stored values (the top speed put back).
    const Json marked = {{"personal_max_percentage", 42.0}, {"momentum_peak", 123.0}, {"load_score", 7.0},
                         {"accelerations_per_min", 3.0}, {"session_intensity", "MARKED"}, {"hie_count", 999},
                         {"max_speed_ms", top}};
    // The order of the cases matters. The last one clears detailed_metrics and
    // time_on_pitch_seconds, and the marked values do not put those back, so a case that needs a
    // duration has to stand before it. The top speed, cleared by the third case, is among the
    // marked values and returns.
    struct Case {
        const char* name;
        std::optional<double> weightKg;
        Json rowChange; // what the row lacks
        std::optional<double> momentum, percentage, load, accelsPerMin; // none: the marked value stays
    } cases[] = {
        {"no weight on file", std::nullopt, Json::object(), std::nullopt, 100.0, load, perMin},
        {"weight on file", 80.0, Json::object(), 80.0 * top, 100.0, load, perMin},
        {"no top speed", 80.0, {{"max_speed_ms", nullptr}}, std::nullopt, std::nullopt, load, perMin},
        {"no duration", 80.0, {{"detailed_metrics", nullptr}, {"time_on_pitch_seconds", nullptr}}, 80.0 * top, 100.0,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A case without a weight writes null to the player, which also removes a weight set by an
        // earlier case.
        server->execute("mutation($id: uuid!, $player: uuid!, $set: session_data_set_input!, $w: numeric) { "
                        "update_session_data_by_pk(pk_columns: {id: $id}, _set: $set) { id } "
                        "update_players_by_pk(pk_columns: {id: $player}, _set: {weight_kg: $w}) { id } }",
                        {{"id", id}, {"player", playerA}, {"set", marked}, {"w", c.weightKg ? Json(*c.weightKg) : Json()}});
        // Sent after the marked values, because it takes away some of what they set. In the case
        // without a top speed, max_speed_ms is first restored and then cleared again.
        if (!c.rowChange.empty())
            server->execute("mutation($id: uuid!, $set: session_data_set_input!) { update_session_data_by_pk(pk_columns: {id: $id}, "
                            "_set: $set) { id } }",
                            {{"id", id}, {"set", c.rowChange}});
        EXPECT_TRUE(runTask(data->recalculateAllMetrics(qs(playerA), qs(session))).success) << c.name;
        const Json after = row(id, "hie_count personal_max_percentage momentum_peak load_score accelerations_per_min session_intensity");
        EXPECT_NE(after["hie_count"], 999) << c.name; // the counts come from the recording
        // Without an expected value the figure must still hold its marked one, for example 123 for
        // the momentum when no weight is on file. The ASSERT leaves just this lambda, so the
        // remaining figures of the case are checked even when one of them is null.
        const auto expectFigure = [&](const char* key, const std::optional<double>& want) {
            ASSERT_TRUE(after[key].is_number()) << c.name << ": " << key;
            EXPECT_NEAR(after[key].get<double>(), want ? *want : marked[key].get<double>(), 1e-6) << c.name << ": " << key;
        };
        expectFigure("momentum_peak", c.momentum);
        expectFigure("personal_max_percentage", c.percentage);
        expectFigure("load_score", c.load);
        expectFigure("accelerations_per_min", c.accelsPerMin);
        // The intensity label goes with the load: it is rewritten when the load is computed and
        // stays "MARKED" when the load is kept. A new label beside an old load would contradict
        // it.
        EXPECT_EQ(after["session_intensity"] == "MARKED", !c.load) << c.name;
    }
}

// Recache + recalculate and the recalculation of the stored row work on the samples the row was
// stored from: those the player's segments cover (his own, else the session-wide ones), as the
// segment store wrote them, or the whole recording without segments. Every figure from one set.
TEST_F(SessionDataRepairsTest, RecalculationsOfTheRowUseTheSamplesItsSegmentsCover) {
    const std::string id = synced(repairsTrace(3000));
    const char* figures = "total_distance_m impact_count sprint_efforts hmld_distance_m accelerations_3ms";
    const Json whole = row(id, figures);
    const QString key = qs(row(id, "raw_data_url")["raw_data_url"]);
    struct Segment {
        double start, end;
        bool own; // the player's copy, else session-wide
    };
    // The case without segments must stay first. It expects the figures of the synced row, and the
    // later cases store figures computed from part of the recording. In the last case the
    // session-wide segment covers everything, so using it in place of the player's own halves
    // would give the figures of the whole recording and fail.
    struct Case {
        const char* name;
        std::vector<Segment> segments;
    } cases[] = {
        {"no segments", {}}, // the row as synced
        {"session-wide halves", {{0, 47, false}, {53, 100, false}}},
        {"own halves over a session-wide whole", {{0, 100, false}, {0, 47, true}, {53, 100, true}}},
    };
    for (const Case& c : cases) {
        // Removes the segments of the previous case, which would otherwise still count towards the
        // samples the row covers.
        server->execute("mutation($s: uuid!) { delete_session_segments(where: {session_id: {_eq: $s}}) { affected_rows } }",
                        {{"s", session}});
        std::vector<SegmentModel> stored;
        for (const Segment& s : c.segments) {
            Json object = {{"session_id", session}, {"title", "Half"}, {"start", s.start}, {"end", s.end}};
            if (s.own) object["player_id"] = playerA;
            insert("session_segments", object);
            // Collects the segments expected to apply to the player. The session-wide ones are
            // taken below only if he has none of his own; the two kinds are not mixed.
            if (s.own) stored.push_back(SegmentModel::fromMap(object));
        }
        if (stored.empty())
            for (const Segment& s : c.segments) stored.push_back(SegmentModel::fromMap({{"start", s.start}, {"end", s.end}}));
        // What the segment store writes (the whole recording without segments).
        Json want = whole;
        if (!c.segments.empty()) {
            std::optional<RowRecording> recording = runTask(service->loadRowRecording(qs(id)));
            ASSERT_TRUE(recording) << c.name;
            // Writes the row from the two halves, which sets the reference for both
            // recalculations. 0 to 47 and 53 to 100 percent of 3000 points leave out indexes 1410
            // to 1589.
            runTask(service->processSegmentsOnRecording(*recording, stored, qs(session), std::nullopt));
            want = row(id, figures);
            EXPECT_LT(want["total_distance_m"].get<double>(), whole["total_distance_m"].get<double>()) << c.name;
            // The part left out holds two of the trace's accelZ peaks, at 1455 and 1552. If the
            // halves or the spacing of the peaks change, the gap still has to contain an impact,
            // or this check no longer tells the two sets of samples apart.
            EXPECT_NE(want["impact_count"], whole["impact_count"]) << c.name;
        }
        // Shared by both ways of recalculating, so they are held to the same reference. The path
        // name goes into the failure text to tell which of them differed.
        const auto expectStored = [&](const char* path) {
            const Json now = row(id, figures);
            for (const char* k : {"impact_count", "sprint_efforts", "accelerations_3ms"})
                EXPECT_EQ(now[k], want[k]) << c.name << ", " << path << ": " << k;
            EXPECT_NEAR(now["hmld_distance_m"].get<double>(), want["hmld_distance_m"].get<double>(), 1e-6) << c.name << ", " << path;
            EXPECT_NEAR(now["total_distance_m"].get<double>(), want["total_distance_m"].get<double>(), 1e-6)
                << c.name << ", " << path;
        };

        // Recache + recalculate writes the counts; the distance it leaves is the stored one.
        server->execute("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {impact_count: 999, "
                        "sprint_efforts: 999, hmld_distance_m: 1, accelerations_3ms: 999}) { id } }",
                        {{"id", id}});
        EXPECT_TRUE(runTask(data->recacheGpsData(qs(id), qs(playerA), key, qs(session))).success) << c.name;
        EXPECT_TRUE(runTask(data->recalculateAllMetrics(qs(playerA), qs(session))).success) << c.name;
        expectStored("recache + recalculate");

        // The recalculation of the stored row rewrites every figure.
        server->execute("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {total_distance_m: 1, "
                        "impact_count: 999, sprint_efforts: 999, hmld_distance_m: 1, accelerations_3ms: 999}) { id } }",
                        {{"id", id}});
        // Loads the recording again after the row's figures were overwritten, so nothing from the
        // earlier load can carry over into the result.
        std::optional<RowRecording> recording = runTask(service->loadRowRecording(qs(id)));
        ASSERT_TRUE(recording) << c.name;
        EXPECT_EQ(runTask(service->recalculateFullRowOnRecording(*recording, qs(session), std::nullopt)), qs(id)) << c.name;
        expectStored("recalculation");
    }
}

TEST_F(SessionDataRepairsTest, RecacheRebuildsTheChartCacheFromTheRawRecording) {
    const std::string id = synced(repairsTrace(1234));
    // Empties the cache first, so that the points counted afterwards must have been written by the
    // recache.
    server->execute("mutation($id: uuid!) { delete_gps_data_points_cache(where: {session_data_id: {_eq: $id}}) { affected_rows } }",
                    {{"id", id}});
    const QString key = qs(row(id, "raw_data_url")["raw_data_url"]);
    // 1234 samples become 124 cached points, which fits one sample in ten counted from the first:
    // indexes 0, 10 and so on up to 1230.
    EXPECT_EQ(runTask(data->recacheGpsData(qs(id), qs(playerA), key, qs(session))),
              GpsRecacheResult::succeeded("Successfully re-cached 124 GPS points"));
    EXPECT_EQ(count("gps_data_points_cache", {{"session_data_id", {{"_eq", id}}}}), 124);
    EXPECT_EQ(runTask(data->recacheGpsData(qs(id), qs(playerA), "gps_data/gone.json.gz", qs(session))),
              GpsRecacheResult::error("Failed to download or parse GPS data from S3"));
    // The failed recache must not have cleared the old points: the recording has to be read
    // successfully before the cache is replaced, or the chart would end up empty.
    EXPECT_EQ(count("gps_data_points_cache", {{"session_data_id", {{"_eq", id}}}}), 124);
}

// A 10 Hz pod recording without accelerometer values: runs ended by a one-second hard
// deceleration (an impact by the deceleration count) and a recovery.
Points repairsBareImpactTrace(size_t n) {
    Points out;
    const DateTime t0 = DateTime::utc(2024, 6, 1, 10);
    for (size_t i = 0; i < n; ++i) {
        // One cycle lasts 200 samples, or 20 s. The speed holds at 6 m/s, drops by 0.3 per sample
        // from k = 100 to reach 3.0 at k = 110, then climbs by 0.075 per sample back to 6.0 at k =
        // 150. The stored rates agree with those steps: 0.3 / 0.1 = 3.0 and 0.075 / 0.1 = 0.75.
        const size_t k = i % 200;
        const bool braking = k >= 100 && k < 110, recovering = k >= 110 && k < 150;
        const double v = braking ? 6.0 - 0.3 * double(k - 100) : recovering ? 3.0 + 0.075 * double(k - 110) : 6.0;
        out.emplace_back(GPSDataPoint::Fields{.timestamp = t0.add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                              .latitude = 51.5 + 1e-6 * double(i),
                                              .longitude = -0.1,
                                              .velocity = v,
                                              .acceleration = recovering ? 0.75 : 0.0,
                                              .deceleration = braking ? 3.0 : 0.0,
                                              .distance = v * 0.1,
                                              .metabolicPower = 12.0});
    }
    return out;
}

// The stored recording gives back the figures it was synced with: recache and recalculation,
// and the row recomputed from segments over the whole recording, keep the impacts; a recording
// that cannot be read leaves the row as it was and says so.
TEST_F(SessionDataRepairsTest, TheRawRecordingKeepsItsImpactsAndAnUnreadableOneLeavesTheRow) {
    const std::string id = synced(repairsBareImpactTrace(3000));
    const Json fresh = row(id, "impact_count momentum_peak raw_data_url");
    // Guards the test itself: with no impacts in the synced row, the comparisons below would hold
    // even if the recording lost them. The 3000 samples contain 15 braking phases.
    ASSERT_GT(fresh["impact_count"].get<int>(), 5);
    const QString key = qs(fresh["raw_data_url"]);
    EXPECT_TRUE(runTask(data->recacheGpsData(qs(id), qs(playerA), key, qs(session))).success);
    EXPECT_EQ(runTask(data->recalculateAllMetrics(qs(playerA), qs(session))),
              AllMetricsRecalculationResult::succeeded("All metrics recalculated from GPS data"));
    EXPECT_EQ(row(id, "impact_count")["impact_count"], fresh["impact_count"]);

    // Sets the stored count to 0, so the right number can only come from the recomputation that
    // follows.
    server->execute("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {impact_count: 0}) { id } }",
                    {{"id", id}});
    std::optional<RowRecording> recording = runTask(service->loadRowRecording(qs(id)));
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->points->size(), 3000u);
    SegmentModel whole;
    whole.start = 0;
    whole.end = 100;
    // The returned model and the stored row are both checked, because a caller may show the model
    // without reading the row again.
    const SessionDataModel stored = runTask(service->processSegmentsOnRecording(*recording, {whole}, qs(session), std::nullopt));
    EXPECT_EQ(stored.id, qs(id));
    EXPECT_EQ(*stored.impact_count, fresh["impact_count"].get<int>());
    EXPECT_EQ(row(id, "impact_count")["impact_count"], fresh["impact_count"]);

    // Three different ways to be unreadable: no object at all, bytes that are not gzip, and a
    // well-formed object without any points. The last one would decode without an error, so an
    // empty recording has to be refused explicitly. Objects are stored under "public/", while the
    // key in the row leaves that prefix out.
    putObject(QStringLiteral("public/gps_data/damaged.json.gz"), QByteArray("not gzip"));
    putObject(QStringLiteral("public/gps_data/empty.json.gz"), SPS::rawGpsObject({}, qs(playerA), qs(session), DateTime::utc(2024, 6, 1)));
    for (const char* unreadable : {"gps_data/gone.json.gz", "gps_data/damaged.json.gz", "gps_data/empty.json.gz"}) {
        // 84 marks the row in each round. It must survive the recalculation, the recache and the
        // load that follow.
        server->execute("mutation($id: uuid!, $key: String!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {raw_data_url: "
                        "$key, impact_count: 84}) { id } }",
                        {{"id", id}, {"key", unreadable}});
        const AllMetricsRecalculationResult r = runTask(data->recalculateAllMetrics(qs(playerA), qs(session)));
        EXPECT_FALSE(r.success) << unreadable;
        EXPECT_TRUE(r.message.contains("left unchanged")) << r.message.toStdString();
        EXPECT_FALSE(runTask(data->recacheGpsData(qs(id), qs(playerA), qs(unreadable), qs(session))).success) << unreadable;
        // Checks the text as well as the type of the failure, which EXPECT_THROW alone would not
        // do. ADD_FAILURE is reached only when the load returns without throwing.
        try {
            runTask(service->loadRowRecording(qs(id)));
            ADD_FAILURE() << unreadable << " was read";
        } catch (const FileFailure& e) {
            EXPECT_EQ(e.message, SPS::kRawRecordingUnreadableText);
        }
        EXPECT_EQ(row(id, "impact_count")["impact_count"], 84) << unreadable;
    }
}

// ---- Re-import detection and resync ------------------------------------------------------------

class SessionDataResyncTest : public SessionDataRepairsTest {
protected:
    void SetUp() override {
        SessionDataRepairsTest::SetUp();
        playerC = insert("players", {{"first_name", "Cy"}, {"coach_id", coach}});
        pod = insert("pod", {{"name", "Pod 1"}});
        // The creation times are fixed, and B's is the earlier one although it is inserted second.
        // A check that took the first row it found would report 12:00 instead of 11:00.
        fileA = sessionDataRow(playerA, {{"source_filename", "vendor.csv"}, {"created_at", "2024-06-01T12:00:00Z"}});
        fileB = sessionDataRow(playerB, {{"source_filename", "vendor.csv"}, {"created_at", "2024-06-01T11:00:00Z"}});
        podRow = sessionDataRow(playerC, {{"source_filename", "vendor.csv"}, {"pod_id", pod}});
        // Only file A's row and the pod's row get a chart cache, 5 points each from 50 samples, so
        // the table starts with 10. The tests below tell from 10, 5 or 0 whose cache is left.
        for (const std::string& r : {fileA, podRow})
            runTask(insertGpsCachePointsChunked(
                GpsCacheService::buildCacheRows(test::steadyPoints(50, 2.0), qs(r), std::nullopt, std::nullopt, {}, nullptr),
                "Test", client));
    }
    std::string playerC, pod, fileA, fileB, podRow;
};

TEST_F(SessionDataResyncTest, ChecksAtTheirScopes) {
    const ExistingSessionDataInfo all = runTask(data->checkExistingSessionData(qs(session)));
    EXPECT_EQ(all.count, 3);
    EXPECT_EQ(all.playerIds, (std::vector<QString>{qs(playerA), qs(playerB), qs(playerC)}));
    const ExistingSessionDataInfo file = runTask(data->checkExistingImportByFile(qs(session), "vendor.csv"));
    EXPECT_EQ(file.count, 2); // not the pod's row
    ASSERT_TRUE(file.createdAt);
    // Of the two creation times the earlier one is reported, here that of player B's row.
    EXPECT_EQ(*file.createdAt, DateTime::utc(2024, 6, 1, 11));
    EXPECT_EQ(runTask(data->checkExistingImportByFile(qs(session), "other.csv")), ExistingSessionDataInfo::empty());
    const QString empty = qs(insert("sessions", {{"name", "Empty"}, {"user_id", coach}}));
    EXPECT_EQ(runTask(data->checkExistingSessionData(empty)), ExistingSessionDataInfo::empty());

    // The check for direct imports leaves out rows with a pod, but the pod check does not ask for
    // one: player A's row has no pod and still counts there. It goes by session, player and file
    // name.
    struct Case {
        std::string player;
        std::optional<QString> file;
        int direct, pod;
    } cases[] = {
        {playerA, QStringLiteral("vendor.csv"), 1, 1},
        {playerC, QStringLiteral("vendor.csv"), 0, 1}, // the pod's row is not a direct import
        {playerA, QStringLiteral("other.csv"), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runTask(data->checkExistingDirectImport(qs(session), qs(c.player), c.file)).count, c.direct);
        const ExistingPodSessionDataInfo p = runTask(data->checkExistingPodSessionData(qs(session), qs(c.player), c.file));
        EXPECT_EQ(p.count, c.pod);
        EXPECT_EQ(p.playerId, c.pod ? std::optional<QString>(qs(c.player)) : std::nullopt);
    }
    // A direct-import check that cannot reach the backend reports nothing found.
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port. Once the probe is closed nothing
    // answers there, so a connection to it is refused at once and the test needs no timeout.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    SessionDataService down(fixedClient(test::sessionBackendClient(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(closed), "x")));
    // Zero can therefore mean "nothing stored" or "could not ask" for this check. The session-wide
    // check below throws instead, so its callers can tell the two apart.
    EXPECT_EQ(runTask(down.checkExistingDirectImport(qs(session), qs(playerA), QStringLiteral("vendor.csv"))).count, 0);
    EXPECT_THROW(runTask(down.checkExistingSessionData(qs(session))), OperationException);
}

TEST_F(SessionDataResyncTest, ResyncsDeleteOnlyTheirScope) {
    // One segment for the whole session, one for player C and one for player A, so the deletions
    // below show which of them each scope reaches.
    insert("session_segments", {{"session_id", session}, {"title", "All"}, {"start", 0}, {"end", 100}});
    insert("session_segments", {{"session_id", session}, {"player_id", playerC}, {"title", "C"}, {"start", 0}, {"end", 50}});
    insert("session_segments", {{"session_id", session}, {"player_id", playerA}, {"title", "A"}, {"start", 0}, {"end", 50}});

    // The result gives the deleted rows and then the cache points deleted on their own account.
    // File A's 5 points disappear along with their row and are not counted, hence the 0.
    EXPECT_EQ(runTask(data->performImportResyncByFile(qs(session), "vendor.csv")), (ResyncResult{2, 0}));
    EXPECT_EQ(count("session_data"), 1);
    EXPECT_EQ(count("gps_data_points_cache"), 5); // the pod row's cache; file A's went with its row

    // Here the cache points are deleted and counted explicitly, which gives the 5 next to the one
    // row.
    EXPECT_EQ(runTask(data->performPodResync(qs(session), qs(pod), qs(playerC))), (ResyncResult{1, 5}));
    EXPECT_EQ(count("session_segments"), 1); // player C's and the session-wide one went; A's stays
    EXPECT_EQ(count("session_data"), 0);

    sessionDataRow(playerA, {{"source_filename", "x.csv"}});
    EXPECT_EQ(runTask(data->performResync(qs(session))), (ResyncResult{1, 0}));
    // By now the row of x.csv is gone, so this resync finds nothing to delete. It must finish
    // without an exception.
    runTask(data->performDirectImportResync(qs(session), qs(playerA), QStringLiteral("x.csv")));
}

TEST_F(SessionDataResyncTest, ReplacementIsOneRequestThatKeepsTheOldRowsWhenRefused) {
    Json fresh = {{"session_id", session}, {"player_id", playerA}, {"source_filename", "vendor.csv"},
                  {"total_distance_m", 4321.0}, {"full_or_drill", "FULL"}};
    // The file scope names the session and the file. It covers the rows of players A and B and
    // leaves out the pod's row, although that one has the same file name.
    ResyncScope scope{ResyncScope::Kind::file, qs(session), QStringLiteral("vendor.csv")};

    // A row the backend refuses in the same request: nothing is deleted either.
    Json bad = fresh;
    // The bad row differs from the valid one in its player and in a column the table does not
    // have. The valid row is sent beside it and must be rejected with it; otherwise the import
    // would be half stored.
    bad["player_id"] = playerB;
    bad["no_such_column"] = 1;
    EXPECT_THROW(runTask(data->replaceSessionData(scope, {fresh, bad})), OperationException);
    EXPECT_EQ(count("session_data"), 3);
    // All 10 cache points are still there. They go when their row is deleted, so this also shows
    // that no row was deleted and created anew.
    EXPECT_EQ(count("gps_data_points_cache"), 10);

    const auto ids = runTask(data->replaceSessionData(scope, {fresh}));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(count("session_data"), 2); // player B's file row gone, player A's replaced, the pod's kept
    EXPECT_DOUBLE_EQ(row(ids[0].toStdString(), "total_distance_m")["total_distance_m"].get<double>(), 4321.0);
    // File A's 5 points left with the old row, and the replacement writes none for the new one.
    // What remains is the pod's cache; a caller that wants a chart for the new row has to fill the
    // cache itself.
    EXPECT_EQ(count("gps_data_points_cache"), 5);
    // No scope: only the upsert.
    Json more = fresh;
    // Player B's old row was deleted by the replacement above, so the upsert adds a row and the
    // count rises from 2 to 3. Player A's new row shares the file name and stays, since nothing is
    // deleted without a scope.
    more["player_id"] = playerB;
    EXPECT_EQ(runTask(data->replaceSessionData(std::nullopt, {more})).size(), 1u);
    EXPECT_EQ(count("session_data"), 3);
}

} // namespace
} // namespace kv
