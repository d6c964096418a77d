/*
 * Runs SessionContextService against a test backend and checks what it reads and writes around a
 * session: teams, players, pods, drills, periods, events and whole copies. The fixture inserts a
 * small set of rows for two coaches before each test, and seedContext fills the session for the
 * tests that need more. A test calls the service, waits for the task through run, then checks the
 * returned model or reads the stored rows with adminRows. insertRow bypasses the service, so a
 * test can set up ended assignments or another coach's team. Steps within a test often build on
 * the rows left by earlier ones.
 */
#include "app/models/player_model.h"
#include "app/services/client_source.h"
#include "app/models/pod_model.h"
#include "app/models/team_model.h"
#include "app/services/session_context_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"

#include <QUuid>

namespace kv {
namespace {

using namespace devserver::test;

// Ids for a second pod and a third player. The tests need them to move a pod between players and
// to enrol somebody who is in no team.
const std::string ctxPodB = "4b000000-0000-4000-8000-00000000000b";
const std::string ctxPlayerA3 = "2a000000-0000-4000-8000-0000000000a3";

// The base rows give both coaches a team, but the players, pods and the session all belong to
// coachA. sessionB is deliberately not inserted here, so the tests can use it as the id of an
// unknown session.
class SessionContextServiceTest : public test::ServiceBackendTest {
protected:
    // The base set-up runs first, then rows go in before the rows that name their ids, such as
    // teams and players before team_players. Tests depend on details here: changing a name, a
    // position or a membership breaks expectations further down.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Owls"}, {"coach_user_id", coachB}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA},
                              {"position", "Winger"}});
        // Ben and Cal have no usual position, unlike Ann with "Winger". The enrolment test relies
        // on this when it expects a null position for Cal.
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"coach_id", coachA}});
        insertRow("players", {{"id", ctxPlayerA3}, {"first_name", "Cal"}, {"coach_id", coachA}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}});
        // An inactive membership: Ben must not show up among the team's players, nor bring the
        // team along when teams are linked through players.
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA2}, {"is_active", false}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 1"}, {"coach_user_id", coachA}, {"battery_percentage", 80}});
        insertRow("pod", {{"id", ctxPodB}, {"name", "Pod 2"}, {"coach_user_id", coachA}});
        // start_time and date differ by half an hour on purpose. The duplication test can then
        // tell that the copy takes its date from the argument but keeps the start time of the
        // source.
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "Training"},
                               {"sport", "Rugby"}, {"session_intensity", "AMBER"}, {"expected_duration_minutes", 90},
                               {"ball_in_play", true}, {"start_time", "2026-03-03T09:30:00Z"},
                               {"date", "2026-03-03T09:00:00Z"}, {"session_status", "completed"}});
    }
    // Fixture ids are std::string for the inserts and JSON comparisons, while the service takes
    // and returns QString.
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    // The full context of sessionA: teams, players, pods, events, segments and rows.
    void seedContext() {
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        // The status, notes and position all differ from what a fresh enrolment of Ann would give:
        // "Centre" here against her usual "Winger". This shows whether a write kept the row's
        // value or took the player's.
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA1}, {"status", "absent"},
                                      {"notes", "knee strapped"}, {"position", "Centre"}});
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA2}, {"status", "confirmed"}});
        insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA},
                                             {"assigned_at", "2026-03-03T09:00:00Z"}});
        insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA2}, {"pod_id", ctxPodB},
                                             {"assigned_at", "2026-03-03T09:01:00Z"}});
        // An ended assignment of podA, from 08:00 to 08:30, before Ann got the same pod at 09:00.
        // The session thus has three assignment rows, of which two are current.
        insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA2}, {"pod_id", podA},
                                             {"assigned_at", "2026-03-03T08:00:00Z"}, {"source_filename", "old.bin"},
                                             {"unassigned_at", "2026-03-03T08:30:00Z"}});
        const std::string rondo = seedDrill("Rondo", 1, {{"description", "Keep the ball"}});
        insertRow("session_events", {{"session_id", sessionA}, {"event_type", "goal"}, {"event_time_seconds", 30},
                                     {"drill_id", rondo}});
        insertRow("session_segments", {{"session_id", sessionA}, {"title", "Warm-up"}, {"start", 0}, {"end", 20}});
        // A soft-deleted segment: the row exists but carries deleted_at, so a context read must
        // leave it out and return "Warm-up" alone.
        insertRow("session_segments", {{"session_id", sessionA}, {"title", "Gone"}, {"start", 20}, {"end", 30},
                                       {"deleted_at", "2026-03-04T00:00:00Z"}});
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 5000},
                                   {"player_load", 300}, {"max_speed_ms", 8.5}});
        // A row tied to a drill, with a higher top speed than the full-session row. If it leaked
        // into the aggregates they would show 2 rows, 5900 m and 9.5 instead of 1 row, 5000 m and
        // 8.5.
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA2}, {"total_distance_m", 900},
                                   {"max_speed_ms", 9.5}, {"drill_id", rondo}});
    }
    // Inserts a drill of sessionA and returns its id, which events and data rows can then refer
    // to. The fields in extra are merged last, so they add to the defaults or replace them:
    // passing drill_status adds a column, passing order_index would override the order argument.
    std::string seedDrill(const std::string& name, int order, const Json& extra = Json::object()) {
        Json d = {{"id", QUuidText()}, {"session_id", sessionA}, {"name", name}, {"planned_duration_minutes", 10},
                  {"order_index", order}, {"drill_category", "technical"}};
        d.update(extra);
        return insertRow("session_drills", d);
    }
    // Without braces, the id has the same plain form as the fixed ids above.
    static std::string QUuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }
    // Counts the stored sessions through the admin read, not through the service, so rows left by
    // a failed copy would be seen too.
    int sessionCount() { return int(adminRows("sessions", "id").size()); }
    // The service is given a function that supplies the client. The tests can therefore sign in as
    // another coach or sign out and go on with the same service object.
    SessionContextService service{ClientSource(&svc::signedInClient)};
};

// Checks one context read field by field, then compares it with the narrower reads. The seeded
// rows include an inactive member, an ended assignment, a deleted segment and a drill row, and
// each must be missing from the part of the context it would distort.
TEST_F(SessionContextServiceTest, ContextReadCarriesCurrentContextOnly) {
    seedContext();
    const std::string halfTime = insertRow("session_match_periods",
                                           {{"id", QUuidText()}, {"session_id", sessionA}, {"period_name", "Half time"},
                                            {"period_number", 2}, {"planned_duration_minutes", 15}, {"is_break", true}});
    // This event hangs on a period, while the seeded goal hangs on a drill. Their times, 30 and
    // 2700 seconds, fix the order in which the checks below find them.
    insertRow("session_events", {{"session_id", sessionA}, {"event_type", "timeout"}, {"event_time_seconds", 2700},
                                 {"period_id", halfTime}});
    SessionModel s = run(service.getSessionWithContext(q(sessionA)));
    EXPECT_EQ(s.name, "Tuesday");
    // The ASSERT forms stop the test here when a list is missing or has the wrong size, because
    // the next lines take its front element and would otherwise read an empty list.
    ASSERT_TRUE(s.session_teams && s.session_teams->size() == 1);
    const TeamModel& team = *s.session_teams->front().team;
    ASSERT_TRUE(team.teamPlayers.has_value());
    ASSERT_EQ(team.teamPlayers->size(), 1u); // the inactive member is left out
    // Both players are returned, including Ann, who is marked absent: the status does not filter
    // the roster.
    ASSERT_EQ(s.session_players->size(), 2u);
    EXPECT_EQ(s.session_players->front().notes, "knee strapped");
    ASSERT_EQ(s.player_pod_assignments->size(), 2u); // the ended one is left out
    EXPECT_EQ(s.player_pod_assignments->front().pod_id, q(podA));
    EXPECT_EQ(s.player_pod_assignments->front().pod->batteryPercentage, 80);
    ASSERT_EQ(s.session_segments->size(), 1u);
    EXPECT_EQ(s.session_segments->front().title, "Warm-up");
    EXPECT_EQ(s.aggregate_row_count, 1); // one full-session row; the drill row does not count
    // value_or(0) turns a missing aggregate into an ordinary mismatch, so the test reports a
    // failed comparison and does not throw.
    EXPECT_DOUBLE_EQ(s.aggregate_distance_m.value_or(0), 5000);
    EXPECT_DOUBLE_EQ(s.aggregate_max_speed_ms.value_or(0), 8.5);
    // The structure comes with the context: the details page shows it from this read.
    ASSERT_TRUE(s.session_drills.has_value());
    ASSERT_EQ(s.session_drills->size(), 1u);
    EXPECT_EQ(s.session_drills->front().description, "Keep the ball");
    ASSERT_TRUE(s.session_match_periods.has_value());
    ASSERT_EQ(s.session_match_periods->size(), 1u);
    EXPECT_TRUE(s.session_match_periods->front().isBreak);
    // Each event carries its drill or period.
    ASSERT_EQ(s.session_events->size(), 2u);
    EXPECT_EQ(s.session_events->at(0).contextName(), "Drill: Rondo");
    EXPECT_EQ(s.session_events->at(1).contextName(), "Period: Half time");

    // The structure read has to agree with the context read on the drills of the same session.
    SessionModel structured = run(service.getSessionWithStructure(q(sessionA)));
    ASSERT_TRUE(structured.session_drills.has_value());
    EXPECT_EQ(structured.session_drills->size(), 1u);

    // Ended assignments are listed by the assignment read, oldest first.
    auto all = run(service.getSessionPodAssignments(q(sessionA)));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front().source_filename, "old.bin");
    EXPECT_TRUE(all.front().unassigned_at.has_value());
    EXPECT_EQ(run(service.getSessionTeams(q(sessionA))).size(), 1u);
}

// Covers a session with no context rows, an id that does not exist, and a session owned by
// somebody else. An empty context is a normal result, whereas the other two throw a
// ServiceException.
TEST_F(SessionContextServiceTest, ContextReadOfEmptyAndUnknownSessions) {
    SessionModel s = run(service.getSessionWithContext(q(sessionA)));
    // A list without rows may come back unset or empty; both are accepted here, so callers have to
    // handle both.
    EXPECT_TRUE(!s.session_teams || s.session_teams->empty());
    EXPECT_TRUE(!s.player_pod_assignments || s.player_pod_assignments->empty());
    EXPECT_EQ(s.aggregate_row_count.value_or(0), 0);
    EXPECT_EQ(test::expectThrows<ServiceException>(service.getSessionWithContext(q(sessionB))),
              "Session not found: " + sessionB);
    // Another coach's session is not found either.
    signInAs(coachB);
    // The message is the same as for an id that does not exist, so the caller cannot learn from it
    // that the session is there.
    EXPECT_EQ(test::expectThrows<ServiceException>(service.getSessionWithContext(q(sessionA))),
              "Session not found: " + sessionA);
}

TEST_F(SessionContextServiceTest, CompareMetaReadsOnlyExistingSessionsAndNothingForNoIds) {
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    // sessionB has no row. It is dropped from the result without an error, so the result can be
    // shorter than the list of ids asked for.
    auto meta = run(service.getCompareSessionMeta({q(sessionA), q(sessionB)}));
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta.front().id, q(sessionA));
    EXPECT_EQ(meta.front().session_teams->front().team->name, "Hawks");
    signOut(); // a request would fail now
    // Signed out, an empty id list still succeeds, which shows that it is answered without a
    // request. The next line proves the point: with one id the same call throws.
    EXPECT_TRUE(run(service.getCompareSessionMeta({})).empty());
    EXPECT_THROW(run(service.getCompareSessionMeta({q(sessionA)})), std::exception);
}

// Enrols Ann, who already has a row, together with Cal, who has none. Ann's row must be updated in
// place, its status going from absent to confirmed, and not be doubled or reset.
TEST_F(SessionContextServiceTest, EnrolmentKeepsNotesAndPositionOfAnEarlierRow) {
    seedContext();
    auto rows = run(service.enrollPlayersInSession({q(playerA1), q(ctxPlayerA3)}, q(sessionA)));
    ASSERT_EQ(rows.size(), 2u);
    Json again = adminRows("session_players", "status notes position",
                           {{"session_id", {{"_eq", sessionA}}}, {"player_id", {{"_eq", playerA1}}}});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["status"], "confirmed");
    EXPECT_EQ(again[0]["notes"], "knee strapped");
    EXPECT_EQ(again[0]["position"], "Centre"); // not the usual "Winger"
    Json fresh = adminRows("session_players", "status position",
                           {{"session_id", {{"_eq", sessionA}}}, {"player_id", {{"_eq", ctxPlayerA3}}}});
    ASSERT_EQ(fresh.size(), 1u);
    // A new row has no earlier position to keep and Cal has no usual one, so the column stays
    // null.
    EXPECT_TRUE(fresh[0]["position"].is_null());
}

// Walks through the roster and pod writes in one sequence. Later steps use ids and rows from
// earlier ones: the removal needs the row id read just before it, and the reassigning and
// unassigning act on the assignment made from "f.bin".
TEST_F(SessionContextServiceTest, RosterWritesAgainstTheBackend) {
    seedContext();
    // Lineup and position by session and player; a player not in the session changes nothing.
    EXPECT_EQ(run(service.updateSessionPlayerLineup(q(sessionA), q(playerA2), true)), 1);
    // The position and lineup calls return the number of rows they changed. Cal is not enrolled in
    // the session, so the next two calls give 0 and raise no error.
    EXPECT_EQ(run(service.updateSessionPlayerPosition(q(sessionA), q(playerA2), q("Hooker"))), 1);
    EXPECT_EQ(run(service.updateSessionPlayerPosition(q(sessionA), q(ctxPlayerA3), q("Hooker"))), 0);
    EXPECT_EQ(run(service.updateSessionPlayerLineup(q(sessionA), q(ctxPlayerA3), std::nullopt)), 0);
    Json a2 = adminRows("session_players", "id is_starter position", {{"player_id", {{"_eq", playerA2}}}});
    EXPECT_EQ(a2[0]["is_starter"], true);
    EXPECT_EQ(a2[0]["position"], "Hooker");
    // Removal takes the id of the session_players row, not the player's id. That is why the row is
    // read first.
    run(service.removePlayerFromSession(q(a2[0]["id"].get<std::string>())));
    EXPECT_TRUE(adminRows("session_players", "id", {{"player_id", {{"_eq", playerA2}}}}).empty());

    // Assigning the same pod and file again moves the assignment to the new player.
    auto first = run(service.assignPodsToPlayers({{q(playerA1), q(ctxPodB)}}, q(sessionA), q(coachA), q("f.bin")));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().source_filename, "f.bin");
    // The same pod, session and file name match the row made above, so its id stays and its player
    // changes from Ann to Cal.
    auto moved = run(service.assignPodsToPlayers({{q(ctxPlayerA3), q(ctxPodB)}}, q(sessionA), std::nullopt, q("f.bin")));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front().id, first.front().id);
    EXPECT_EQ(moved.front().player_id, q(ctxPlayerA3));

    // Reassigning clears the notes; unassigning keeps the row with its end.
    seed("mutation($id: uuid!) { update_player_pod_assignments_by_pk(pk_columns: {id: $id}, _set: {notes: \"spare\"}) { id } }",
         {{"id", first.front().id.toStdString()}});
    auto re = run(service.reassignPod(first.front().id, q(podA)));
    EXPECT_EQ(re.pod_id, q(podA));
    EXPECT_FALSE(re.notes.has_value());
    run(service.unassignPod(first.front().id));
    Json ended = adminRow("player_pod_assignments", first.front().id.toStdString(), "unassigned_at notes");
    EXPECT_FALSE(ended["unassigned_at"].is_null());
    EXPECT_TRUE(ended["notes"].is_null());

    // The two times are 42 seconds apart, and the model works the sync duration out of them. No
    // battery level is passed, so that field must stay unset and not turn into 0.
    PodSyncLogModel log = run(service.logPodSync(q(podA), q(sessionA), DateTime::utc(2026, 3, 3, 10, 0, 0),
                                                 DateTime::utc(2026, 3, 3, 10, 0, 42), 100, 98, 2, 91.5));
    EXPECT_EQ(log.syncDurationSeconds(), 42);
    EXPECT_FALSE(log.battery_at_sync.has_value());
    EXPECT_EQ(log.data_points_processed, 98);
}

// Follows the row count through repeated saves: 2 after the first, still 2 after the second, 3
// once an ended assignment is followed by a new one, and 4 after an assignment that carries a file
// name.
TEST_F(SessionContextServiceTest, SavingTheSamePodsAgainUpdatesTheirRows) {
    const auto assignments = [&] {
        return adminRows("player_pod_assignments", "id player_id source_filename unassigned_at",
                         {{"session_id", {{"_eq", sessionA}}}});
    };
    // The sheet's pairs carry no file name: a second save moves the pod; after the pod was taken
    // back, a new assignment begins and the ended one is kept.
    auto first = run(service.assignPodsToPlayers({{q(playerA1), q(podA)}, {q(playerA2), q(ctxPodB)}}, q(sessionA), q(coachA)));
    ASSERT_EQ(first.size(), 2u);
    auto second = run(service.assignPodsToPlayers({{q(ctxPlayerA3), q(podA)}, {q(playerA2), q(ctxPodB)}}, q(sessionA)));
    ASSERT_EQ(second.size(), 2u);
    // Results come back in the order of the pairs given, so the index is enough to compare the
    // saves. Pair 0 changed its player and kept its row id; pair 1 was saved again unchanged.
    EXPECT_EQ(second[0].id, first[0].id);
    EXPECT_EQ(second[0].player_id, q(ctxPlayerA3));
    EXPECT_EQ(second[1].id, first[1].id);
    EXPECT_EQ(assignments().size(), 2u);
    run(service.unassignPod(first[0].id));
    const auto third = run(service.assignPodsToPlayers({{q(playerA1), q(podA)}}, q(sessionA)));
    ASSERT_EQ(third.size(), 1u);
    // The row with an end time is no longer a match for the same pod, so the save begins a new
    // row. The ended row must keep Cal as its player, since it records who wore the pod until
    // then.
    EXPECT_NE(third[0].id, first[0].id);
    EXPECT_EQ(assignments().size(), 3u);
    const Json ended = adminRow("player_pod_assignments", first[0].id.toStdString(), "player_id unassigned_at");
    EXPECT_EQ(ended["player_id"], ctxPlayerA3);
    EXPECT_FALSE(ended["unassigned_at"].is_null());
    // A pod file's assignment is a row of its own.
    run(service.assignPodsToPlayers({{q(playerA1), q(podA)}}, q(sessionA), std::nullopt, q("pod1.bin")));
    EXPECT_EQ(assignments().size(), 4u);
    // Of the 4 stored rows one has ended, which leaves 3 in the context.
    EXPECT_EQ(run(service.getSessionWithContext(q(sessionA))).player_pod_assignments->size(), 3u);
}

// Adding a team is repeatable: the second call returns the existing link, with its team loaded,
// and does not fail or insert another.
TEST_F(SessionContextServiceTest, ATeamAddedTwiceIsLinkedOnce) {
    const SessionTeamModel first = run(service.addTeamToSession(q(sessionA), q(teamA), q(coachA)));
    const SessionTeamModel again = run(service.addTeamToSession(q(sessionA), q(teamA)));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.team->name, "Hawks");
    const Json links = adminRows("session_teams", "id added_by_user_id");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["added_by_user_id"], coachA); // the first link is kept as it was
    // Another coach's team is still refused.
    EXPECT_THROW(run(service.addTeamToSession(q(sessionA), q(teamB))), std::exception);
    EXPECT_EQ(adminRows("session_teams", "id").size(), 1u);
}

// Inserts a drill and a period with just an id, a session and a name. Their missing numbers must
// read as 0, and one sparse row must not make the whole session unreadable.
TEST_F(SessionContextServiceTest, DrillAndPeriodRowsWithEmptyColumnsStillReadTheSession) {
    const std::string drill = insertRow("session_drills", {{"id", QUuidText()}, {"session_id", sessionA}, {"name", "Rondo"}});
    const std::string period = insertRow("session_match_periods",
                                         {{"id", QUuidText()}, {"session_id", sessionA}, {"period_name", "First half"}});
    insertRow("session_events", {{"session_id", sessionA}, {"event_type", "goal"}, {"event_time_seconds", 30},
                                 {"drill_id", drill}});
    insertRow("session_events", {{"session_id", sessionA}, {"event_type", "timeout"}, {"event_time_seconds", 60},
                                 {"period_id", period}});
    const SessionModel s = run(service.getSessionWithContext(q(sessionA)));
    ASSERT_TRUE(s.session_drills && s.session_drills->size() == 1u);
    EXPECT_EQ(s.session_drills->front().name, "Rondo");
    EXPECT_EQ(s.session_drills->front().plannedDurationMinutes, 0);
    EXPECT_EQ(s.session_drills->front().orderIndex, 0);
    ASSERT_TRUE(s.session_match_periods && s.session_match_periods->size() == 1u);
    EXPECT_EQ(s.session_match_periods->front().periodNumber, 0);
    EXPECT_EQ(s.session_match_periods->front().plannedDurationMinutes, 0);
    ASSERT_EQ(s.session_events->size(), 2u);
    EXPECT_EQ(s.session_events->at(0).contextName(), "Drill: Rondo");
    EXPECT_EQ(s.session_events->at(1).contextName(), "Period: First half");
}

// Ann is an active member of two teams here, "Hawks" and "Spare", while Ben has just his inactive
// membership.
TEST_F(SessionContextServiceTest, TeamsAreLinkedThroughTheirActivePlayers) {
    insertRow("teams", {{"id", teamGeneric}, {"name", "Spare"}, {"coach_user_id", coachA}});
    insertRow("team_players", {{"team_id", teamGeneric}, {"player_id", playerA1}});
    struct Case {
        std::vector<QString> players;
        int attached;
    } cases[] = {
        {{}, 0},
        {{q(playerA2)}, 0},             // only an inactive membership
        {{q(playerA1), q(playerA2)}, 2}, // both of A1's teams
        {{q(playerA1)}, 0},             // already attached
    };
    // The cases share one session and run in order, so the counts are of new links. Ann's two
    // teams are attached in the third case, which is why the fourth, with Ann again, gives 0.
    for (const auto& c : cases) EXPECT_EQ(run(service.linkTeamsOfPlayers(c.players, q(sessionA))), c.attached);
    EXPECT_EQ(run(service.getSessionTeams(q(sessionA))).size(), 2u);
}

// Copies a full session and then a bare one. The plan is carried over (drills, periods, teams,
// players, current pods), while what happened in the session (events, segments, data rows,
// progress of the drills) must stay with the source.
TEST_F(SessionContextServiceTest, DuplicationCopiesWhatIsAskedInOneRequest) {
    seedContext();
    seedDrill("Sprints", 2, {{"started_at", "2026-03-03T09:40:00Z"}, {"drill_status", "completed"}});
    insertRow("session_match_periods", {{"session_id", sessionA}, {"period_name", "First half"}, {"period_number", 1},
                                        {"planned_duration_minutes", 40}});
    // A second current assignment of A1 replaces the first in the copy; it takes A2's pod, so
    // A2 has none there.
    insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", ctxPodB},
                                         {"assigned_at", "2026-03-03T09:05:00Z"}, {"source_filename", "x.bin"}});
    const DateTime date = DateTime::utc(2026, 4, 1, 9, 0, 0);
    QString copy = run(service.duplicateSession(q(sessionA), q("Tuesday again"), date, q(coachA), true, true));
    SessionModel s = run(service.getSessionWithStructure(copy));
    EXPECT_EQ(s.name, "Tuesday again");
    EXPECT_EQ(s.session_status, "planned");
    EXPECT_EQ(s.sport, "Rugby");
    EXPECT_EQ(s.session_intensity, "AMBER");
    EXPECT_EQ(s.expected_duration_minutes, 90);
    EXPECT_EQ(s.start_time->toUtc(), DateTime::utc(2026, 3, 3, 9, 30, 0));
    EXPECT_EQ(s.date->toUtc(), date);
    ASSERT_EQ(s.session_drills->size(), 2u);
    EXPECT_EQ(s.session_drills->at(1).name, "Sprints");
    EXPECT_EQ(s.session_drills->at(1).drillStatus, "pending"); // starts afresh
    EXPECT_FALSE(s.session_drills->at(1).startedAt.has_value());
    EXPECT_EQ(s.session_match_periods->size(), 1u);
    EXPECT_EQ(s.session_teams->size(), 1u);
    ASSERT_EQ(s.session_players->size(), 2u);
    for (const auto& p : *s.session_players) {
        EXPECT_EQ(p.status, SessionPlayerStatus::confirmed);
        // The copied players start fresh: Ann was absent with notes and "Centre", and arrives
        // confirmed, without notes and with her usual position.
        EXPECT_FALSE(p.notes.has_value());
        if (p.player_id == q(playerA1)) {
            EXPECT_EQ(p.position, "Winger"); // the usual one
        }
    }
    // Ann had podA from 09:00 and Pod 2 from 09:05, so the later one counts. Ben's claim on Pod 2
    // dates from 09:01 and loses to hers, which leaves one assignment out of three current ones.
    ASSERT_EQ(s.player_pod_assignments->size(), 1u);
    EXPECT_EQ(s.player_pod_assignments->front().player_id, q(playerA1));
    EXPECT_EQ(s.player_pod_assignments->front().pod_id, q(ctxPodB));
    EXPECT_TRUE(!s.session_segments || s.session_segments->empty());
    EXPECT_TRUE(!s.session_events || s.session_events->empty());
    EXPECT_EQ(s.aggregate_row_count.value_or(0), 0);

    // With both flags false the copy has no drills, players or teams, yet the session's own
    // fields, such as the activity and start time, are still taken over.
    QString bare = run(service.duplicateSession(q(sessionA), q("Bare"), date, q(coachA), false, false));
    SessionModel b = run(service.getSessionWithStructure(bare));
    EXPECT_TRUE(b.session_drills->empty());
    EXPECT_TRUE(b.session_players->empty());
    EXPECT_TRUE(b.session_teams->empty());
    EXPECT_EQ(b.start_time->toUtc(), DateTime::utc(2026, 3, 3, 9, 30, 0));
    EXPECT_EQ(b.activity, "Training");
}

// A copy is all or nothing. If one part is refused, neither the new session nor its drills may
// remain.
TEST_F(SessionContextServiceTest, FailedDuplicationLeavesNothingBehind) {
    seedContext();
    // Another coach's team on the source cannot be attached by this coach: the whole copy fails.
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamB}});
    // The count is taken after the seeding and right before the call, so a difference afterwards
    // can come from the copy alone.
    const int before = sessionCount();
    EXPECT_THROW(run(service.duplicateSession(q(sessionA), q("Copy"), DateTime::utc(2026, 4, 1), q(coachA), true, true)),
                 std::exception);
    EXPECT_EQ(sessionCount(), before);
    // The source has one drill. A second row here would mean that the drills of the failed copy
    // were stored.
    EXPECT_EQ(adminRows("session_drills", "id").size(), 1u);
    EXPECT_EQ(test::expectThrows<ServiceException>(
                  service.duplicateSession(q(sessionB), q("Copy"), DateTime::utc(2026, 4, 1), q(coachA), true, true)),
              "Session not found: " + sessionB);
}

} // namespace
} // namespace kv
