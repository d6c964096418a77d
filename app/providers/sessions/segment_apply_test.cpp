#include "app/providers/sessions/segment_apply_provider.h"

#include "app/services/service_test_support.h"
#include "platform/testing/run_task.h"

#include <algorithm>

namespace kv {
namespace {

using namespace devserver::test;

// A recording of `count` samples one second apart from `start`.
std::vector<GPSDataPoint> segApplyRecording(const QString& start, int count) {
    std::vector<GPSDataPoint> out;
    const int64_t t0 = DateTime::parse(start).microsecondsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 1000000, true);
        out.emplace_back(f);
    }
    return out;
}

SegmentModel segApplySegment(std::optional<double> start, std::optional<double> end) {
    SegmentModel s;
    s.id = QStringLiteral("seg-1");
    s.title = QStringLiteral("Warm-up");
    s.start = start;
    s.end = end;
    return s;
}

TEST(SegmentApplyRemap, KeepsTheWallClockWindow) {
    struct Case {
        const char* name;
        QString refStart;
        int refCount;
        QString playerStart;
        int playerCount;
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
        ASSERT_EQ(out.size(), 1u) << c.name;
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
    flat.push_back(flat[0]);
    const auto same = SegmentApplyNotifier::remapSegmentsToPlayer({segApplySegment(10, 20)}, flat, segApplyRecording(QStringLiteral("2025-03-01T10:00:00Z"), 10));
    EXPECT_EQ(same[0].start, 10);
}

const std::string kSegApplySession = "5e000000-0000-4000-8000-000000000001";

std::string segApplyPlayer(int i) { return QStringLiteral("2a000000-0000-4000-8000-0000000005%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(); }
std::string segApplyRow(int i) { return QStringLiteral("6a000000-0000-4000-8000-0000000005%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(); }

class SegmentApplyTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("sessions", {{"id", kSegApplySession}, {"name", "Tuesday"}, {"user_id", coachA}});
        c = std::make_unique<ProviderContainer>();
    }
    void TearDown() override {
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Player i's full-session row, created i minutes after 9:00 (rows come newest first), and
    // `samples` cached points one second apart from `start`.
    void player(int i, int samples, const QString& start = QStringLiteral("2025-03-01T10:00:00.000Z"), const char* fullOrDrill = "FULL") {
        insertRow("players", {{"id", segApplyPlayer(i)}, {"first_name", "P" + std::to_string(i)}, {"coach_id", coachA}});
        insertRow("session_data", {{"id", segApplyRow(i)}, {"session_id", kSegApplySession}, {"player_id", segApplyPlayer(i)},
                                   {"full_or_drill", fullOrDrill}, {"total_distance_m", 1.0},
                                   {"created_at", QStringLiteral("2025-03-01T09:%1:00Z").arg(59 - i, 2, 10, QLatin1Char('0')).toStdString()}});
        const int64_t t0 = DateTime::parse(start).microsecondsSinceEpoch();
        for (int k = 0; k < samples; ++k)
            insertRow("gps_data_points_cache",
                      {{"session_data_id", segApplyRow(i)}, {"sequence_index", k}, {"velocity", 3.0}, {"distance_delta", 3.0},
                       {"latitude", 51.5}, {"longitude", -0.1},
                       {"timestamp", DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(k) * 1000000, true).toIso8601String().toStdString()}});
    }
    Json segmentsOf(int i) {
        return adminRows("session_segments", "title start end player_id", {{"player_id", {{"_eq", segApplyPlayer(i)}}}});
    }
    ApplyToAllResult apply(std::vector<SegmentModel> segments) {
        auto& n = c->notifier(segmentApplyProvider);
        return test::runTask(n.applyToAllPlayers(QString::fromStdString(segApplyPlayer(0)), std::move(segments),
                                                 QString::fromStdString(kSegApplySession), std::nullopt));
    }
    static SegmentModel editorSegment(double start, double end) {
        SegmentModel s;
        s.session_id = QString::fromStdString(kSegApplySession);
        s.player_id = QString::fromStdString(segApplyPlayer(0));
        s.title = QStringLiteral("First half");
        s.start = start;
        s.end = end;
        return s;
    }
    std::unique_ptr<ProviderContainer> c;
};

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
    auto sub = c->listen(segmentApplyProvider, [&](const SegmentApplyStates& states) {
        for (const auto& [id, s] : states)
            if (s.status != SegmentApplyStatus::processing && std::find(finished.begin(), finished.end(), id) == finished.end()) finished.push_back(id);
    });
    EXPECT_EQ(apply({editorSegment(10, 20)}).outcome, ApplyToAllOutcome::applied);

    const SegmentApplyStates states = c->read(segmentApplyProvider);
    ASSERT_EQ(states.size(), 7u);
    for (int i : {1, 2, 3, 4, 5}) EXPECT_EQ(states.at(QString::fromStdString(segApplyPlayer(i))), (PlayerSegmentApplyState{SegmentApplyStatus::completed, std::nullopt})) << i;
    EXPECT_EQ(states.at(QString::fromStdString(segApplyPlayer(6))), (PlayerSegmentApplyState{SegmentApplyStatus::completed, QStringLiteral("No GPS data")}));
    EXPECT_EQ(states.at(QString::fromStdString(segApplyPlayer(7))),
              (PlayerSegmentApplyState{SegmentApplyStatus::error, QStringLiteral("Couldn't apply the segments. Please try again.")}));
    // Batches: nobody of a later batch finishes before everybody of the earlier one.
    ASSERT_EQ(finished.size(), 7u);
    auto indexOf = [&](const QString& id) { for (int i = 1; i <= 7; ++i) if (id == QString::fromStdString(segApplyPlayer(i))) return i; return 0; };
    for (size_t k = 0; k < finished.size(); ++k) EXPECT_EQ((indexOf(finished[k]) - 1) / 3, int(k) / 3) << k;

    // The reference keeps its window; player 1 started a minute later and sees it at 0 to 10.
    ASSERT_EQ(segmentsOf(0).size(), 1u);
    EXPECT_EQ(segmentsOf(0)[0]["start"], 10);
    ASSERT_EQ(segmentsOf(1).size(), 1u);
    EXPECT_NEAR(segmentsOf(1)[0]["start"].get<double>(), 0, 1e-9);
    EXPECT_NEAR(segmentsOf(1)[0]["end"].get<double>(), 10, 1e-9);
    EXPECT_EQ(segmentsOf(1)[0]["title"], "First half");
    EXPECT_NEAR(segmentsOf(2)[0]["end"].get<double>(), 20, 1e-9);
    EXPECT_TRUE(segmentsOf(6).empty());
    // Player 1's row was recomputed in place from the points inside the window.
    const Json rows = adminRows("session_data", "id full_or_drill total_distance_m", {{"player_id", {{"_eq", segApplyPlayer(1)}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], segApplyRow(1));
    EXPECT_GT(rows[0]["total_distance_m"].get<double>(), 100.0);
}

// Without a full-session row of the reference player the first full-session row is the time
// reference; a failure before the per-player work marks every player.
TEST_F(SegmentApplyTest, ReferenceFallbackAndFailureBeforeDispatch) {
    insertRow("players", {{"id", segApplyPlayer(0)}, {"first_name", "P0"}, {"coach_id", coachA}});
    player(1, 601, QStringLiteral("2025-03-01T10:01:00.000Z")); // the newest row: the reference recording
    player(2, 601);
    EXPECT_EQ(apply({editorSegment(0, 10)}).outcome, ApplyToAllOutcome::applied);
    EXPECT_NEAR(segmentsOf(2)[0]["start"].get<double>(), 10, 1e-9); // player 1's 10:01 is 10 % into player 2's recording
    EXPECT_NEAR(segmentsOf(1)[0]["start"].get<double>(), 0, 1e-9);

    c->notifier(segmentApplyProvider).clear();
    SegmentModel broken = editorSegment(0, 10);
    broken.end.reset(); // the reference segments cannot be saved
    EXPECT_EQ(apply({broken}).outcome, ApplyToAllOutcome::applied);
    const SegmentApplyStates states = c->read(segmentApplyProvider);
    ASSERT_EQ(states.size(), 2u);
    for (const auto& [id, s] : states)
        EXPECT_EQ(s, (PlayerSegmentApplyState{SegmentApplyStatus::error, QStringLiteral("Couldn't apply the segments. Please try again.")}));

    signOut(); // loading the session's rows fails: thrown, state untouched
    c->notifier(segmentApplyProvider).clear();
    EXPECT_ANY_THROW(apply({editorSegment(0, 10)}));
    EXPECT_TRUE(c->read(segmentApplyProvider).empty());
}

} // namespace
} // namespace kv
