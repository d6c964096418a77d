// The segment editor's store against the local backend: what the editor loads for a player and
// what a store leaves, store after store.
#include "app/providers/sessions/segment_edit_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/holder_test_support.h"
#include "app/providers/sessions/session_context_providers.h"
#include "platform/testing/run_task.h"

namespace kv {
namespace {

using namespace devserver::test;

QString segEditText(const std::string& s) { return QString::fromStdString(s); }

class SegmentEditTest : public test::HolderBackendTest {
protected:
    // The fixture signs in a coach who owns both the session and the two players. The last name is
    // the final two characters of the id, so each id needs at least two characters.
    void SetUp() override {
        HolderBackendTest::SetUp();
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "training"},
                               {"date", "2026-03-03T09:00:00Z"}});
        for (const std::string& p : {playerA1, playerA2})
            insertRow("players", {{"id", p}, {"first_name", "P"}, {"last_name", p.substr(p.size() - 2)}, {"coach_id", coachA}});
    }
    // Without a player the row has no player_id at all, which is what makes a segment session-wide
    // here.
    void segment(std::optional<std::string> player, const std::string& title, double start, double end) {
        Json row = {{"session_id", sessionA}, {"title", title}, {"start", start}, {"end", end}};
        if (player) row["player_id"] = *player;
        insertRow("session_segments", row);
    }
    // What the editor opens with for the player: the session read afresh, then his segments.
    std::vector<SegmentModel> loaded(const std::string& player) {
        // The test reads the same session id several times in a round, so without this
        // invalidation a later read could be answered from the value held before the store.
        c->invalidate(sessionContextProvider(segEditText(sessionA)));
        const SessionModel session = run(c->future(sessionContextProvider(segEditText(sessionA))));
        return segmentsOfPlayer(session.session_segments.value_or(std::vector<SegmentModel>{}), segEditText(player));
    }
    static QStringList titles(const std::vector<SegmentModel>& segments) {
        QStringList out;
        // A segment without a title still adds an empty entry, so the list keeps one entry per
        // segment and an extra one cannot go unnoticed.
        for (const SegmentModel& s : segments) out << s.title.value_or(QString());
        return out;
    }
    QStringList storedTitles(const std::string& player) {
        QStringList out;
        // Only rows with no deleted_at count, so a store may mark replaced rows as deleted, but a
        // replaced row left live appears here as a second title.
        for (const Json& row : adminRows("session_segments", "title", {{"player_id", {{"_eq", player}}}, {"deleted_at", {{"_is_null", true}}}}))
            out << QString::fromStdString(row["title"].get<std::string>());
        out.sort();
        return out;
    }
};

// Round 0 loads Ann's two copies, round 1 loads those two and adds "Sprint", and round 2 loads the
// three that round 1 stored. The expected sizes are therefore 2, 3 and 3; a store that appended
// instead of replacing would show more from the second round on.
TEST_F(SegmentEditTest, ThreeStoresInARowLeaveExactlyTheShownSegments) {
    // The session-wide segments, and Ann's own copies of them.
    segment(std::nullopt, "Warm-up", 0, 20);
    segment(std::nullopt, "Main block", 20, 100);
    segment(playerA1, "Warm-up", 0, 20);
    segment(playerA1, "Main block", 20, 100);
    const QStringList edits[] = {{}, {"Sprint"}, {}}; // the second store adds one
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<SegmentModel> shown = loaded(playerA1);
        for (const QString& title : edits[round]) {
            SegmentModel added;
            added.title = title;
            added.start = 40;
            added.end = 50;
            shown.push_back(added);
        }
        // Her copies stand for the session-wide ones: never both.
        EXPECT_EQ(shown.size(), round == 0 ? 2u : 3u);
        SegmentStoreRequest request;
        request.context.sessionId = segEditText(sessionA);
        request.context.playerId = segEditText(playerA1);
        for (const SegmentModel& s : shown) {
            // Only title, start and end are taken over from the loaded segment. Any other loaded
            // value, such as a row's identity, stays behind, so the request describes the wanted
            // segments and not edits of known rows.
            SegmentModel m;
            m.session_id = segEditText(sessionA);
            m.player_id = segEditText(playerA1);
            m.title = s.title;
            m.start = s.start;
            m.end = s.end;
            request.segments.push_back(m);
        }
        auto job = std::make_shared<SegmentEditJob>();
        const SegmentEditOutcome out = run(c->notifier(segmentEditProvider).storeSegments(job, request));
        EXPECT_EQ(out.end, SegmentEditEnd::done) << out.error.toStdString();
        EXPECT_EQ(out.stored, shown.size());
        QStringList want = titles(shown);
        want.sort();
        EXPECT_EQ(storedTitles(playerA1), want);
        QStringList reloaded = titles(loaded(playerA1));
        // Both sides are sorted because Ann's check concerns which titles exist, duplicates
        // included. Ben's check below is left unsorted and so fixes the order too.
        reloaded.sort();
        EXPECT_EQ(reloaded, want);
        // Ben has no copies: the session-wide segments are still his.
        EXPECT_EQ(titles(loaded(playerA2)), (QStringList{"Warm-up", "Main block"}));
    }
}

} // namespace
} // namespace kv
