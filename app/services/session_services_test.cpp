/*
 * Runs the session, template, pod, return-to-play, notification, profile and FAQ services against
 * a test backend and checks what they return as well as what the rows then hold. Calls under test
 * go through services built on the signed-in client, which acts as coach A. Rows that a service
 * would refuse or hide, such as those of coach B, are planted with insertRow and read back with
 * adminRow or adminRows. The fixture seeds the coaches' teams and players before each of its
 * tests; one plain test at the end checks the return-to-play targets without a backend.
 */
#include "app/services/faq_service.h"
#include "app/services/client_source.h"
#include "app/services/notification_service.h"
#include "app/services/pod_service.h"
#include "app/services/profile_service.h"
#include "app/services/return_to_play_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/session_service.h"
#include "app/services/template_service.h"
#include "platform/testing/scoped_time_zone.h"

#include <ctime>
#include <stdexcept>

namespace kv {
namespace {

using namespace devserver::test;

// Coach A is the acting user and coach B the stranger: rows of B are there to show that a list
// leaves them out or that a write to them is refused. Tests add the sessions they need themselves,
// so counts such as totalCount start from none.
class SessionServicesTest : public test::ServiceBackendTest {
protected:
    // The base class is set up first because the inserts below work on the backend it provides.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "A"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "B"}, {"coach_user_id", coachB}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}});
        insertRow("players", {{"id", playerB1}, {"first_name", "Cid"}, {"coach_id", coachB}});
    }
    // Creates the session through the service under test, not with insertRow, and returns its new
    // id. The keys of extra are merged last, so they add columns and would also replace the
    // default name or user_id.
    std::string addSession(const std::string& name, const Json& extra = Json::object()) {
        Json s = {{"name", name}, {"user_id", coachA}};
        s.update(extra);
        return run(sessions.addSession(s)).toStdString();
    }
    static UserModel userA() {
        UserModel u;
        u.id = QString::fromStdString(coachA);
        return u;
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    // This member is built together with the fixture, before SetUp runs, so it is handed a
    // function that yields the client rather than a client.
    SessionService sessions{ClientSource(&svc::signedInClient)};
};

// ---- sessions ---------------------------------------------------------------------------------

TEST_F(SessionServicesTest, SessionPagesOrderAndCount) {
    // Inserted as "no start", "early", "late" but expected as "no start", "late", "early": a
    // session without a start time leads, and the rest run from newest to oldest.
    const std::string noStart = addSession("no start");
    addSession("early", {{"start_time", "2026-01-01T09:00:00Z"}});
    addSession("late", {{"start_time", "2026-02-01T09:00:00Z"}});
    // Five sessions are stored in all. The deleted one and the one of coach B must be missing from
    // the list and from the count, which leaves 3.
    const std::string gone = addSession("gone");
    run(sessions.deleteSession(q(gone)));
    insertRow("sessions", {{"name", "other coach"}, {"user_id", coachB}});
    // This single data row is what makes aggregate_row_count 1 for the first session on the page.
    insertRow("session_data", {{"session_id", noStart}, {"player_id", playerA1}, {"total_distance_m", 500}});

    SessionsPage page = run(sessions.getSessions(userA(), 0));
    ASSERT_EQ(page.sessions.size(), 3u);
    EXPECT_EQ(page.totalCount, 3);
    EXPECT_EQ(page.sessions[0].name, "no start");
    EXPECT_EQ(page.sessions[0].aggregate_row_count, 1);
    EXPECT_EQ(page.sessions[1].name, "late");
    EXPECT_EQ(page.sessions[2].name, "early");
    // Asking past the end gives an empty list, yet the total is still reported as 3, so it can't
    // be derived from the size of the page.
    SessionsPage beyond = run(sessions.getSessions(userA(), 3));
    EXPECT_TRUE(beyond.sessions.empty());
    EXPECT_EQ(beyond.totalCount, 3);
}

TEST_F(SessionServicesTest, SearchAndActivityCountsCoverEverySessionNotOnlyTheFirstPage) {
    // 24 newer trainings fill the first page; the older ones lie beyond it.
    Json objects = Json::array();
    // The dates run from 2026-05-01 to 2026-05-24; i = 8 gives "09" and i = 9 gives "10", hence
    // the padding test i < 9. Half of the activities are capitalised, so the training count of 24
    // holds only if letter case is ignored.
    for (int i = 0; i < 24; ++i)
        objects.push_back({{"name", "Team Run " + std::to_string(i)}, {"user_id", coachA}, {"activity", i % 2 ? "training" : "Training"},
                           {"sport", "rugby"}, {"start_time", "2026-05-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T18:00:00Z"}});
    // Two matches, one recovery session and one with no name or activity. The last two count as
    // neither match nor training, so the counts add up as 24 + 2 + 2 = 28.
    for (const Json& o : {Json{{"name", "Seniors vs Castleton RFC"}, {"activity", "match"}, {"sport", "rugby"}},
                          Json{{"name", "Cup tie"}, {"activity", "Match"}, {"sport", "Castleton league"}},
                          Json{{"name", "100% effort_day"}, {"activity", "recovery"}},
                          Json{{"name", nullptr}, {"activity", nullptr}}}) {
        Json row = o;
        row["user_id"] = coachA;
        row["start_time"] = "2026-01-01T10:00:00Z";
        objects.push_back(row);
    }
    // One mutation inserts all 28 rows of coach A together.
    seed("mutation($o: [sessions_insert_input!]!) { insert_sessions(objects: $o) { affected_rows } }", {{"o", objects}});
    // Another coach's match whose name fits the search: if it leaked in, "castleton" would find 3
    // and matchCount would be 3.
    insertRow("sessions", {{"name", "Castleton away"}, {"user_id", coachB}, {"activity", "match"}});

    struct Case {
        const char* search;
        std::vector<std::string> names; // on the first page, in list order
        int64_t found;
    };
    // "castleton" finds one session by its name and the other by its sport, in any letter case.
    // "%" and "_" are wildcards in an SQL LIKE pattern and would match far more; here they have to
    // be taken literally and find only the name that contains them.
    const Case cases[] = {
        {"castleton", {"Seniors vs Castleton RFC", "Cup tie"}, 2},
        {"CASTLETON RFC", {"Seniors vs Castleton RFC"}, 1},
        {"% effort_", {"100% effort_day"}, 1},
        {"%", {"100% effort_day"}, 1},
        {"_", {"100% effort_day"}, 1},
        {"nowhere", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        const SessionsPage page = run(sessions.getSessions(userA(), 0, QString::fromUtf8(c.search)));
        std::vector<std::string> names;
        // A session without a name becomes an empty string, so an unnamed row found by mistake
        // shows up as a mismatch in the comparison.
        for (const SessionModel& s : page.sessions) names.push_back(s.name.value_or(QString()).toStdString());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(page.foundCount, c.found);
        // The counts are the coach's, whatever the search.
        EXPECT_EQ(page.totalCount, 28);
        EXPECT_EQ(page.matchCount, 2);
        EXPECT_EQ(page.trainingCount, 24);
    }
    // Without a search the found count equals the total of 28, while the page itself stops at 20
    // sessions.
    const SessionsPage all = run(sessions.getSessions(userA(), 0));
    EXPECT_EQ(all.sessions.size(), 20u);
    EXPECT_EQ(all.foundCount, 28);
    EXPECT_EQ(all.matchCount, 2);
    EXPECT_EQ(all.trainingCount, 24);
}

TEST_F(SessionServicesTest, TeamSessionsAndCompareList) {
    // 22 sessions are two more than the 20 that getSessionsByTeamId returns, so the limit shows,
    // whereas the compare list has to return all 22.
    for (int i = 0; i < 22; ++i) {
        const std::string id = addSession("s" + std::to_string(i), {{"date", "2026-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T10:00:00Z"}});
        insertRow("session_teams", {{"session_id", id}, {"team_id", teamA}});
    }
    auto team = run(sessions.getSessionsByTeamId(q(teamA)));
    ASSERT_EQ(team.size(), 20u);
    // "s21" has the latest date, 2026-01-22, so the cut keeps the newest sessions and drops the
    // oldest two.
    EXPECT_EQ(team[0].name, "s21");
    EXPECT_EQ(run(sessions.getCompareTeamSessions(q(teamA))).size(), 22u);
    // A team with no linked session gives an empty list, not an error.
    EXPECT_TRUE(run(sessions.getSessionsByTeamId(q(teamB))).empty());
}

TEST_F(SessionServicesTest, UpdateWritesEveryColumnWithTimesInUtcAndRefusesForeignSessions) {
    // The zone has to be in force before the local times below are built, since their UTC values
    // depend on it.
    test::ScopedTimeZone zone("Europe/London");
    // end_time and sport are stored here but left unset in the model below. The update must turn
    // both into null, so a caller of updateSession has to pass the complete session and not just
    // its changes.
    const std::string id = addSession("x", {{"end_time", "2026-03-29T10:00:00Z"}, {"sport", "rugby"}});
    SessionModel s;
    s.id = q(id);
    s.name = QStringLiteral("renamed");
    // 00:30 local on the day the clocks go forward (still GMT), 02:30 local (already BST).
    s.date = DateTime::local(2026, 3, 29, 0, 30);
    // The clocks jump from 01:00 to 02:00 at 01:00 UTC. The two times are therefore two hours
    // apart on the wall clock but one hour apart in UTC: 00:30 stays 00:30Z and 02:30 becomes
    // 01:30Z.
    s.start_time = DateTime::local(2026, 3, 29, 2, 30);
    Json vars = SessionService::updateVariables(s);
    EXPECT_EQ(vars["date"], "2026-03-29T00:30:00.000Z");
    EXPECT_EQ(vars["start_time"], "2026-03-29T01:30:00.000Z");
    run(sessions.updateSession(s));
    Json row = adminRow("sessions", id, "name date start_time end_time sport");
    EXPECT_EQ(row["name"], "renamed");
    EXPECT_TRUE(row["end_time"].is_null());
    EXPECT_TRUE(row["sport"].is_null());
    SessionsPage page = run(sessions.getSessions(userA(), 0));
    ASSERT_EQ(page.sessions.size(), 1u);
    EXPECT_EQ(page.sessions[0].start_time->hour(), 2); // read back as local time
    EXPECT_EQ(page.sessions[0].date->day(), 29);

    const std::string foreign = q(coachB).isEmpty() ? std::string() : std::string("3f000000-0000-4000-8000-00000000000f");
    insertRow("sessions", {{"id", foreign}, {"name", "theirs"}, {"user_id", coachB}});
    // The model carries an id and no name, so an update that got through would have wiped the
    // name; finding "theirs" afterwards proves that the row was not touched.
    SessionModel theirs;
    theirs.id = q(foreign);
    // A write to a session of another coach has to surface as NotFoundException instead of ending
    // quietly with nothing changed.
    EXPECT_THROW(run(sessions.updateSession(theirs)), NotFoundException);
    EXPECT_THROW(run(sessions.deleteSession(q(foreign))), NotFoundException);
    EXPECT_EQ(adminRow("sessions", foreign, "name")["name"], "theirs");
}

TEST_F(SessionServicesTest, StatusUpdateSetsOnlyTheStatusAndRefusesForeignSessions) {
    const std::string id = addSession("imported", {{"sport", "soccer"}});
    // Unlike updateSession, this call must leave the other columns alone, which is why sport and
    // name are read back too.
    run(sessions.updateSessionStatus(q(id), QStringLiteral("completed")));
    Json row = adminRow("sessions", id, "name sport session_status");
    EXPECT_EQ(row["session_status"], "completed");
    EXPECT_EQ(row["sport"], "soccer");
    EXPECT_EQ(row["name"], "imported");
    const std::string foreign = "3f000000-0000-4000-8000-00000000000e";
    insertRow("sessions", {{"id", foreign}, {"name", "theirs"}, {"user_id", coachB}});
    EXPECT_THROW(run(sessions.updateSessionStatus(q(foreign), QStringLiteral("completed"))), NotFoundException);
    // The insert gave no status, so "planned" is the value the backend filled in, and it must
    // survive the refused update.
    EXPECT_EQ(adminRow("sessions", foreign, "session_status")["session_status"], "planned");
}

TEST_F(SessionServicesTest, SegmentsAreCheckedFirstThenUpsertedAndDeleted) {
    const std::string id = addSession("seg");
    // Builds a segment from 10 to 20, leaving the test to vary the title, player and session.
    auto seg = [&](std::optional<QString> title, std::optional<QString> player, std::optional<QString> session) {
        SegmentModel s;
        s.title = title;
        s.player_id = player;
        s.session_id = session;
        s.start = 10;
        s.end = 20;
        return s;
    };
    SegmentModel bad = seg(QStringLiteral("B"), std::nullopt, std::nullopt);
    try {
        // The first segment is valid and the second has no session. The whole list must be refused
        // before anything is written; the empty table checked further down shows that "A" was not
        // stored either.
        run(sessions.insertSessionSegments({seg(QStringLiteral("A"), std::nullopt, q(id)), bad}));
        // Reached only if the call returns without throwing, which has to fail the test.
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Segment \"B\" is missing session_id");
    }
    // A missing end is refused in the same way as a missing session.
    SegmentModel noEnd = seg(std::nullopt, std::nullopt, q(id));
    noEnd.end.reset();
    EXPECT_THROW(run(sessions.insertSessionSegments({noEnd})), std::invalid_argument);
    EXPECT_TRUE(adminRows("session_segments", "id").empty());

    // The first title is unset and the third is empty; both are replaced by the segment's place in
    // the list, counted from 1. The titled one in the middle uses up its number, hence "Segment 1"
    // and "Segment 3".
    auto stored = run(sessions.insertSessionSegments(
        {seg(std::nullopt, std::nullopt, q(id)), seg(QStringLiteral("Mid"), q(playerA1), q(id)), seg(QString(), std::nullopt, q(id))}));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].title, "Segment 1");
    EXPECT_EQ(stored[2].title, "Segment 3");
    // The stored segment already has an id, so passing it in again changes that row instead of
    // adding another.
    SegmentModel moved = stored[1];
    moved.start = 50;
    auto again = run(sessions.insertSessionSegments({moved}));
    EXPECT_EQ(again[0].id, stored[1].id);
    EXPECT_DOUBLE_EQ(*again[0].start, 50);
    // An empty list is accepted and gives an empty result.
    EXPECT_TRUE(run(sessions.insertSessionSegments({})).empty());

    // Deletion sets deleted_at and keeps the row, which adminRow can still read by its id.
    run(sessions.deleteSegment(*stored[2].id));
    EXPECT_FALSE(adminRow("session_segments", stored[2].id->toStdString(), "deleted_at")["deleted_at"].is_null());
    insertRow("session_segments", {{"session_id", id}, {"player_id", playerB1}, {"start", 1}, {"end", 2}});
    // Besides the segment of player A1, this also removes stored[0], which belongs to the session
    // but to no player: only the segment of player B1 may be left. stored[2] was deleted above and
    // is no longer listed.
    run(sessions.deleteSegmentsBySessionAndPlayer(q(id), q(playerA1)));
    Json left = adminRows("session_segments", "player_id");
    ASSERT_EQ(left.size(), 1u); // only the other player's segment
    EXPECT_EQ(left[0]["player_id"], playerB1);
    // Clears whatever the session still has, whichever player it belongs to.
    run(sessions.deleteSegmentsBySession(q(id)));
    EXPECT_TRUE(adminRows("session_segments", "id").empty());
}

// ---- templates --------------------------------------------------------------------------------

TEST_F(SessionServicesTest, TemplatesListDetailsUpdateDelete) {
    TemplateService templates(ClientSource(&svc::signedInClient));
    SessionTemplateModel t;
    t.name = QStringLiteral("Speed");
    t.sport = QStringLiteral("rugby");
    t.activity = QStringLiteral("training");
    t.createdByUserId = q(coachA);
    t.expectedDurationMinutes = 60;
    std::vector<TemplateDrillModel> drills(3);
    for (int i = 0; i < 3; ++i) {
        drills[i].name = QStringLiteral("Drill %1").arg(i);
        drills[i].plannedDurationMinutes = 10 + i;
        drills[i].orderIndex = i;
    }
    t.templateDrills = drills;
    const QString id = run(templates.createTemplate(t));
    // Three templates of coach B: a public system one, a private one and a public one. Coach A
    // must see the first and third but not "B private".
    insertRow("session_templates", {{"name", "Aaa system"}, {"sport", "rugby"}, {"activity", "training"}, {"is_system_template", true}, {"is_public", true}, {"created_by_user_id", coachB}});
    insertRow("session_templates", {{"name", "B private"}, {"sport", "rugby"}, {"activity", "training"}, {"created_by_user_id", coachB}});
    insertRow("session_templates", {{"name", "B public"}, {"sport", "soccer"}, {"activity", "training"}, {"created_by_user_id", coachB}, {"is_public", true}});

    auto all = run(templates.getTemplates(QStringLiteral("training"), std::nullopt, q(coachA)));
    std::vector<QString> names;
    for (const auto& x : all) names.push_back(x.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Aaa system"), QStringLiteral("B public"), QStringLiteral("Speed")}));
    // The rugby filter drops "B public", which is a soccer template, and leaves "Aaa system" and
    // "Speed".
    EXPECT_EQ(run(templates.getTemplates(QStringLiteral("training"), QStringLiteral("rugby"), q(coachA))).size(), 2u);

    SessionTemplateModel details = run(templates.getTemplateDetails(id));
    ASSERT_TRUE(details.templateDrills);
    EXPECT_EQ(details.templateDrills->size(), 3u);
    details.name = QStringLiteral("Speed 2");
    run(templates.updateTemplate(details));
    // Without an id there is no row to address, so the update has to fail with this message.
    SessionTemplateModel noId;
    EXPECT_EQ(test::expectThrows<ServiceException>(templates.updateTemplate(noId)), "Template ID is required for update");
    run(templates.deleteTemplate(id));
    // The deleted template leaves the list, which goes from 3 to 2, but it can still be loaded by
    // its id with its last saved name.
    EXPECT_EQ(run(templates.getTemplates(QStringLiteral("training"), std::nullopt, q(coachA))).size(), 2u);
    EXPECT_EQ(run(templates.getTemplateDetails(id)).name, "Speed 2"); // by primary key
    // An id that no template has is an error both for deleting and for loading; the loading error
    // quotes the id.
    EXPECT_THROW(run(templates.deleteTemplate(QStringLiteral("9f000000-0000-4000-8000-000000000000"))), NotFoundException);
    EXPECT_EQ(test::expectThrows<ServiceException>(templates.getTemplateDetails(QStringLiteral("9f000000-0000-4000-8000-000000000000"))),
              "Template not found: 9f000000-0000-4000-8000-000000000000");
}

TEST_F(SessionServicesTest, TemplatesListEveryVisibleTemplateUnderItsTabWhateverItsLetterCase) {
    // Saved from sessions without a sport ("General") and with activities written as a session
    // or a file gave them: each is listed under its tab, and a sport matches in any case.
    insertRow("session_templates", {{"name", "Imported"}, {"sport", "General"}, {"activity", "Training"}, {"created_by_user_id", coachA}});
    insertRow("session_templates", {{"name", "Cup final"}, {"sport", "Soccer"}, {"activity", "Match"}, {"created_by_user_id", coachA}});
    // "recovery" is neither of the two tabs, so this template belongs under training.
    insertRow("session_templates", {{"name", "Recovery swim"}, {"sport", "soccer"}, {"activity", "recovery"}, {"created_by_user_id", coachA}});
    // A private template of another coach that would fit both the training tab and the soccer
    // filter if ownership were not checked.
    insertRow("session_templates", {{"name", "Other coach"}, {"sport", "soccer"}, {"activity", "training"}, {"created_by_user_id", coachB}});
    TemplateService templates(ClientSource(&svc::signedInClient));
    const auto names = [&](const char* activity, std::optional<QString> sport) {
        QStringList out;
        for (const auto& t : run(templates.getTemplates(QString::fromLatin1(activity), sport, q(coachA)))) out << t.name;
        return out;
    };
    // A sport filter that matches nothing, such as rugby here, must give an empty list and not
    // fall back to the whole tab.
    const struct {
        const char* activity;
        std::optional<QString> sport;
        QStringList expected;
    } cases[] = {
        {"training", std::nullopt, {"Imported", "Recovery swim"}},
        {"match", std::nullopt, {"Cup final"}},
        {"training", QStringLiteral("general"), {"Imported"}},
        {"match", QStringLiteral("soccer"), {"Cup final"}},
        {"training", QStringLiteral("SOCCER"), {"Recovery swim"}},
        {"training", QStringLiteral("rugby"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(c.activity, c.sport), c.expected) << c.activity;
    // Surrounding spaces and letter case are ignored, and an activity that isn't a match falls
    // under training.
    EXPECT_EQ(TemplateService::templateActivityTab(QStringLiteral(" MATCH ")), "match");
    EXPECT_EQ(TemplateService::templateActivityTab(QStringLiteral("trial")), "training");
}

TEST_F(SessionServicesTest, SessionFromTemplateKeepsTheLocalDayInItsNameAndTheInstantInUtc) {
    TemplateService templates(ClientSource(&svc::signedInClient));
    SessionTemplateModel t;
    t.name = QStringLiteral("Match prep");
    t.sport = QStringLiteral("rugby");
    t.activity = QStringLiteral("match");
    t.createdByUserId = q(coachA);
    std::vector<TemplateDrillModel> drills(2);
    drills[0].name = QStringLiteral("Warm-up");
    drills[1].name = QStringLiteral("Set pieces");
    // The second drill is placed explicitly at index 1; the session's drills are read in
    // order_index order below, so "Set pieces" must come second.
    drills[1].orderIndex = 1;
    t.templateDrills = drills;
    const QString templateId = run(templates.createTemplate(t));

    struct Case {
        const char* zone;
        int y, mo, d, h, mi; // local wall-clock time in the zone
        const char* day;
        const char* utc;
    };
    // In each case the local day and the UTC day differ. Auckland is 13 hours ahead, so 08:00 on
    // the 14th is 19:00 on the 13th. Los Angeles moved its clocks forward that morning and is 7
    // hours behind, so 23:30 is 06:30 the next day. London is still on summer time at 00:15, so
    // the instant is 23:15 the day before.
    const Case cases[] = {
        {"Pacific/Auckland", 2026, 3, 14, 8, 0, "2026-03-14", "2026-03-13T19:00:00"},
        {"America/Los_Angeles", 2026, 3, 8, 23, 30, "2026-03-08", "2026-03-09T06:30:00"},
        {"Europe/London", 2026, 10, 25, 0, 15, "2026-10-25", "2026-10-24T23:15:00"},
    };
    for (const auto& c : cases) {
        // The zone must be set before the time is built and stay set through the call, because the
        // name takes its day from the local time.
        test::ScopedTimeZone zone(c.zone);
        const DateTime when = DateTime::local(c.y, c.mo, c.d, c.h, c.mi);
        SessionModel s = run(templates.createSessionFromTemplate(when, templateId, q(coachA), q(teamA)));
        EXPECT_EQ(s.name, QStringLiteral("Match prep - ") + QLatin1String(c.day)) << c.zone;
        Json row = adminRow("sessions", s.id->toStdString(),
                            "date session_status session_drills(order_by: {order_index: asc}) { name drill_status template_drill_id } session_teams { team_id }");
        // The first 19 characters are the date and time to the second, so the comparison doesn't
        // depend on how fractions and the zone are written.
        EXPECT_EQ(row["date"].get<std::string>().substr(0, 19), c.utc) << c.zone;
        ASSERT_EQ(row["session_drills"].size(), 2u);
        EXPECT_EQ(row["session_drills"][1]["name"], "Set pieces");
        EXPECT_EQ(row["session_drills"][0]["drill_status"], "pending");
        // Each drill of the session keeps a reference to the template drill it was made from.
        EXPECT_FALSE(row["session_drills"][0]["template_drill_id"].is_null());
        EXPECT_EQ(row["session_teams"].size(), 1u);
    }
    // A team the coach may not use: the session stays, without a team.
    SessionModel s = run(templates.createSessionFromTemplate(DateTime::utc(2026, 5, 1), templateId, q(coachA), q(teamB)));
    EXPECT_TRUE(adminRow("sessions", s.id->toStdString(), "session_teams { id }")["session_teams"].empty());
}

// ---- pods -------------------------------------------------------------------------------------

TEST_F(SessionServicesTest, PodsCreateUpdateUnlinkAndRecordings) {
    PodService pods(ClientSource(&svc::signedInClient));
    PodModel b = run(pods.createPod(QStringLiteral("SER-2"), QStringLiteral("Beta"), QStringLiteral("active"), q(coachA)));
    // Creating a pod for a coach does not yet link it, and a firmware version that isn't given
    // stays unset.
    EXPECT_FALSE(b.linked);
    EXPECT_FALSE(b.firmwareVersion);
    PodModel a = run(pods.createPod(QStringLiteral("SER-1"), QStringLiteral("Alpha"), QStringLiteral("active"), q(coachA),
                                    QStringLiteral("1.0")));
    insertRow("pod", {{"name", "Theirs"}, {"device_serial", "SER-9"}, {"coach_user_id", coachB}, {"user_id", coachB}});
    auto list = run(pods.getPods(q(coachA)));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Alpha");

    // The unset fourth argument clears the firmware version "1.0" stored at creation; leaving it
    // out of an update does not preserve the old value.
    PodModel updated = run(pods.updatePod(*a.id, QStringLiteral("Alpha 2"), QStringLiteral("SER-1"), std::nullopt,
                                          QStringLiteral("ublox"), QStringLiteral("maintenance"), QStringLiteral("Bag")));
    EXPECT_EQ(updated.name, "Alpha 2");
    EXPECT_TRUE(adminRow("pod", a.id->toStdString(), "firmware_version")["firmware_version"].is_null());
    // Serial numbers are compared with letter case, so "ser-1" does not count as "SER-1".
    EXPECT_TRUE(run(pods.checkDeviceSerialExists(QStringLiteral("SER-1"))));
    EXPECT_FALSE(run(pods.checkDeviceSerialExists(QStringLiteral("ser-1"))));

    // For another coach's pod the caller learns that the serial is taken, but not the pod's id.
    const DeviceSerialStatus theirs = run(pods.checkDeviceSerial(QStringLiteral("SER-9")));
    EXPECT_TRUE(theirs.registered);
    EXPECT_FALSE(theirs.own);
    EXPECT_FALSE(theirs.podId);

    // Unlinking clears the user of the pod while the pod stays in the coach's list, so it can be
    // linked again later.
    run(pods.unlinkPod(*a.id));
    list = run(pods.getPods(q(coachA)));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].userId);
    EXPECT_FALSE(list[0].linked);
    // An unlinked pod still counts as the coach's own, and its id is returned; relinkPod needs
    // that id.
    const DeviceSerialStatus mine = run(pods.checkDeviceSerial(QStringLiteral("SER-1")));
    EXPECT_TRUE(mine.own);
    EXPECT_FALSE(mine.linked);
    EXPECT_EQ(mine.podId, a.id);
    PodModel relinked = run(pods.relinkPod(*a.id, q(coachA)));
    EXPECT_TRUE(relinked.linked);
    EXPECT_EQ(relinked.userId, q(coachA));
    run(pods.markPodSynced(*b.id));
    EXPECT_FALSE(adminRow("pod", b.id->toStdString(), "last_synced")["last_synced"].is_null());
    EXPECT_THROW(run(pods.updatePod(QStringLiteral("9f000000-0000-4000-8000-000000000000"), QStringLiteral("x"), {}, {}, {}, {}, {})),
                 NotFoundException);

    const std::string live = addSession("live", {{"start_time", "2026-01-01T10:00:00Z"}});
    const std::string dead = addSession("dead");
    run(sessions.deleteSession(q(dead)));
    // Pod b has a recording in a live session and one in a deleted session, and only the live one
    // may be listed.
    insertRow("session_data", {{"session_id", live}, {"player_id", playerA1}, {"pod_id", b.id->toStdString()}, {"total_distance_m", 10}});
    insertRow("session_data", {{"session_id", dead}, {"player_id", playerA1}, {"pod_id", b.id->toStdString()}});
    auto recordings = run(pods.getPodRecordings(*b.id));
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].sessionName, "live");
    EXPECT_EQ(recordings[0].playerName, "Ann Archer");
}

// ---- return to play ---------------------------------------------------------------------------

TEST_F(SessionServicesTest, ReturnToPlayBaselineStagesAndHistoryKeptOnReEnrolment) {
    test::ScopedTimeZone zone("Australia/Sydney");
    ReturnToPlayService rtp(ClientSource(&svc::signedInClient));
    // A player without a plan gives an empty result, not an exception.
    EXPECT_FALSE(run(rtp.getProgression(q(playerA1))));
    // Injury on 2026-04-10 (local); the window is [2026-03-13 00:00, 2026-04-10 00:00) local, across
    // the end of daylight saving time on 2026-04-05.
    auto sessionOn = [&](const DateTime& local, double metres, const Json& extra = Json::object()) {
        // Takes a local time and stores it in UTC; the keys of extra are merged into the data row,
        // as the drill case below does.
        const std::string id = addSession("d", {{"date", local.toUtc().toIso8601String().toStdString()}});
        Json row = {{"session_id", id}, {"player_id", playerA1}, {"total_distance_m", metres}};
        row.update(extra);
        insertRow("session_data", row);
        return id;
    };
    // The window is 28 calendar days, not 28 times 24 hours. With the clock change inside it,
    // counting 672 hours back from midnight on 10 April would land at 01:00 on 13 March and lose
    // this session.
    sessionOn(DateTime::local(2026, 3, 13, 0, 0), 4000);  // at the window's start: counts
    sessionOn(DateTime::local(2026, 4, 9, 23, 59), 8000); // the evening before: counts
    sessionOn(DateTime::local(2026, 4, 10, 0, 0), 100000);  // the injury day: no
    sessionOn(DateTime::local(2026, 3, 12, 23, 59), 100000); // before the window: no
    // Inside the window, but the row covers a drill and not a full session, so it is left out.
    sessionOn(DateTime::local(2026, 4, 1, 12, 0), 100000, {{"full_or_drill", "DRILL"}});
    // A distance of zero is left out of the average too; counted in, it would pull the baseline
    // down from 6000 to 4000.
    sessionOn(DateTime::local(2026, 4, 1, 12, 0), 0);
    const std::string gone = sessionOn(DateTime::local(2026, 4, 2, 12, 0), 100000);
    run(sessions.deleteSession(q(gone)));

    ReturnToPlayProgression plan = ReturnToPlayProgression::create(
        {.playerId = q(playerA1), .playerName = QStringLiteral("Ann Archer"), .injuryType = QStringLiteral("Hamstring"),
         .injuryDescription = QStringLiteral("Grade 1")});
    // The injury is at 15:00, yet the window closes at the midnight that begins this day.
    plan.injuryDate = DateTime::local(2026, 4, 10, 15, 0);
    ReturnToPlayProgression stored = run(rtp.startProgression(plan));
    ASSERT_TRUE(stored.baselineDistanceM);
    // The average of the two sessions that count: (4000 + 8000) / 2 = 6000.
    EXPECT_DOUBLE_EQ(*stored.baselineDistanceM, 6000);
    EXPECT_EQ(test::expectThrows<ServiceException>(rtp.progressToNextStage(stored, QStringLiteral("x"))),
              "Medical clearance required to progress");

    // There is no stage before injured, so the plan stays there, but the attempt is still recorded
    // as an unsuccessful entry in the history.
    stored = run(rtp.regressToPreviousStage(stored, QStringLiteral("pain")));
    EXPECT_EQ(stored.currentStage, RTPStage::injured);
    ASSERT_EQ(stored.stageHistory.size(), 1u);
    EXPECT_FALSE(stored.stageHistory[0].successful);
    EXPECT_EQ(stored.stageHistory[0].notes, "Regressed: pain");
    EXPECT_EQ(stored.stageHistory[0].daysInStage, 0);

    // Moving on uses up the medical clearance, so each of the six steps has to be cleared anew.
    for (RTPStage expected : {RTPStage::rest, RTPStage::activeRecovery, RTPStage::partialTraining, RTPStage::fullTraining,
                              RTPStage::returnToPlay, RTPStage::monitoring}) {
        stored = run(rtp.grantMedicalClearance(stored, QStringLiteral("ok")));
        EXPECT_TRUE(stored.medicalClearance);
        stored = run(rtp.progressToNextStage(stored, QStringLiteral("fine")));
        EXPECT_EQ(stored.currentStage, expected);
        EXPECT_FALSE(stored.medicalClearance);
        EXPECT_DOUBLE_EQ(stored.progressPercent, rtpStageProgressPercent(expected));
        if (expected == RTPStage::partialTraining) {
            // The target at this stage is half the baseline, 3000. Reaching it exactly counts as
            // met, and 2999.9 does not.
            stored = run(rtp.addLoadData(stored, QStringLiteral("training"), 3000));
            stored = run(rtp.addLoadData(stored, QStringLiteral("training"), 2999.9));
            ASSERT_EQ(stored.loadData.size(), 2u);
            EXPECT_DOUBLE_EQ(stored.loadData[0].targetLoad.value_or(-1), 3000);
            EXPECT_EQ(stored.loadData[0].targetMet, true);
            EXPECT_EQ(stored.loadData[1].targetMet, false);
        }
    }
    // Arriving at monitoring closes the plan, though a note can still be added and is tagged with
    // that stage.
    EXPECT_FALSE(stored.isActive);
    EXPECT_TRUE(stored.completedDate);
    stored = run(rtp.addNote(stored, q(coachA), QStringLiteral("Alice"), QStringLiteral("cleared for matches")));
    ASSERT_EQ(stored.notes.size(), 1u);
    EXPECT_EQ(stored.notes[0].relatedStage, RTPStage::monitoring);

    // A second injury: the new plan keeps the earlier history and notes.
    ReturnToPlayProgression second = ReturnToPlayProgression::create({.playerId = q(playerA1), .playerName = QStringLiteral("Ann"), .injuryType = QString(), .injuryDescription = QString()});
    second.injuryDate = DateTime::local(2026, 6, 1);
    ReturnToPlayProgression again = run(rtp.startProgression(second));
    // No session falls in the weeks before 1 June, so there is no average to take and the baseline
    // stays empty instead of becoming zero.
    EXPECT_FALSE(again.baselineDistanceM);
    // One regression and six progressions from the first plan make 7 entries.
    EXPECT_EQ(again.stageHistory.size(), 7u);
    ASSERT_EQ(again.notes.size(), 1u);
    EXPECT_EQ(again.notes[0].note, "cleared for matches");
    EXPECT_EQ(again.currentStage, RTPStage::injured);
    EXPECT_EQ(run(rtp.getProgression(q(playerA1)))->id, again.id);
    again = run(rtp.addLoadData(again, QStringLiteral("rehab"), 100));
    // Without a baseline there is no target, and targetMet stays unset rather than false.
    EXPECT_FALSE(again.loadData.back().targetLoad);
    EXPECT_FALSE(again.loadData.back().targetMet);

    // A copy of a valid plan under an id that no stored plan has: adding a note must throw and
    // name that id.
    ReturnToPlayProgression foreign = again;
    foreign.id = QStringLiteral("9f000000-0000-4000-8000-000000000000");
    try {
        run(rtp.addNote(foreign, q(coachA), QStringLiteral("A"), QStringLiteral("x")));
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Return-to-play plan 9f000000-0000-4000-8000-000000000000 was not found or you no longer have access to it");
    }
}

TEST(ReturnToPlayGuidelinesTest, TargetsAndLabels) {
    struct Case {
        RTPStage stage;
        double target;
        const char* label;
    };
    // With a baseline of 6000 the targets are shares of it: 20% gives 1200, 50% gives 3000, 80%
    // gives 4800, and the last two stages ask for the full distance.
    const Case cases[] = {{RTPStage::injured, 0, "Injured"},           {RTPStage::rest, 0, "Complete Rest"},
                          {RTPStage::activeRecovery, 1200, "Active Recovery"}, {RTPStage::partialTraining, 3000, "Partial Training"},
                          {RTPStage::fullTraining, 4800, "Full Training"},     {RTPStage::returnToPlay, 6000, "Return to Play"},
                          {RTPStage::monitoring, 6000, "Post-Return Monitoring"}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(*rtpTargetLoadFor(c.stage, 6000.0), c.target);
        EXPECT_EQ(rtpStageLabel(c.stage), c.label);
        // Without a baseline there is no target at all, even for the stages whose target is
        // otherwise 0.
        EXPECT_FALSE(rtpTargetLoadFor(c.stage, std::nullopt));
    }
    EXPECT_EQ(rtpStageGuidelines().at(RTPStage::rest)["activities"].size(), 3u);
}

// ---- notifications, profile, help -------------------------------------------------------------

TEST_F(SessionServicesTest, NotificationsProfileAndFaq) {
    insertRow("notification_type", {{"value", "info"}, {"title", "Info"}});
    const std::string n1 = "7a000000-0000-4000-8000-0000000000a1";
    insertRow("notification", {{"id", n1}, {"user_id", coachA}, {"title", "t1"}, {"message", "m1"}, {"type", "info"}, {"created_at", "2026-01-01T10:00:00Z"}});
    insertRow("notification", {{"user_id", coachA}, {"title", "t2"}, {"message", "m2"}, {"type", "info"}, {"created_at", "2026-01-02T10:00:00Z"}});
    insertRow("notification", {{"user_id", coachB}, {"title", "theirs"}, {"message", "m"}, {"type", "info"}});
    NotificationService notifications(ClientSource(&svc::signedInClient));
    auto list = run(notifications.getNotifications(q(coachA)));
    ASSERT_EQ(list.size(), 2u);
    // "t2" is dated a day after "t1", so the newest notification comes first.
    EXPECT_EQ(list[0].title, "t2");
    // Marking the same notification twice must not turn it back to unread. If it did, the next
    // call would report 2 changed rows instead of 1.
    run(notifications.updateNotifications(q(n1)));
    run(notifications.updateNotifications(q(n1)));
    // The result counts the rows that changed: first the one still unread, then none.
    EXPECT_EQ(run(notifications.markAllNotificationsAsRead(q(coachA))), 1);
    EXPECT_EQ(run(notifications.markAllNotificationsAsRead(q(coachA))), 0);
    // Marking all as read must stay within coach A's own notifications, and asking for coach B's
    // gives an empty list although a row exists.
    EXPECT_EQ(adminRows("notification", "read", {{"user_id", {{"_eq", coachB}}}})[0]["read"], false);
    EXPECT_TRUE(run(notifications.getNotifications(q(coachB))).empty());

    insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
    insertRow("sport_positions", {{"position", "Wing"}, {"sport", "rugby"}});
    ProfileService profile(ClientSource(&svc::signedInClient));
    EXPECT_EQ(run(profile.getSportOptions()).size(), 1u);
    auto positions = run(profile.getSportPositions());
    ASSERT_EQ(positions.size(), 1u);

    const std::string q1 = "8a000000-0000-4000-8000-0000000000a1";
    insertRow("faq", {{"id", q1}, {"name", "Pods"}, {"question", "How?"}});
    // Of the three entries the deleted one is dropped, while the one without an answer stays,
    // which leaves 2.
    insertRow("faq", {{"name", "Old"}, {"question", "Gone?"}, {"deleted_at", "2026-01-01T00:00:00Z"}});
    insertRow("faq", {{"name", "Empty"}, {"question", "None?"}});
    insertRow("faq_answers", {{"question_id", q1}, {"name", "a"}, {"answer", "Like this"}});
    FaqService faq(ClientSource(&svc::signedInClient));
    auto entries = run(faq.getFaq());
    ASSERT_EQ(entries.size(), 2u);
}

} // namespace
} // namespace kv
