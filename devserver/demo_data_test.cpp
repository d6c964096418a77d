/*
 * Checks that seeding the demo data gives one exact set of rows, can be repeated without change,
 * and gives way to rows a store already has. The tests call seedDemoData with a fixed time, then
 * read the store back through GraphQL, by seed or under a user's own row rules, and compare. Row
 * totals come from one table, kPlanned, which counts() also uses to build its query, so a change
 * to the demo's size is entered there and in the tests that spell out a number. Later tests cover
 * the refusals: an address already taken, an insert that fails halfway, a stopped server. The
 * longest one restarts the server over one folder to show that a coach's edits survive a second
 * seeding.
 */
#include "devserver/demo_data.h"

#include "devserver/demo_users.h"
#include "devserver/test_support.h"

#include <QTemporaryDir>

#include <QRegularExpression>
#include <QString>

#include <map>
#include <set>

namespace kv::devserver::test {
namespace {

// A Saturday at noon, UTC. The day matters: the two planned sessions then both fall on the Sunday,
// and the day counts below are measured back from this moment.
const DateTime kNow = DateTime::utc(2025, 3, 15, 12, 0);

// Rows per table after seeding an empty store. The numbers hang together: 41 sessions with 8
// players each make 328 session_players, and the 303 assignments equal the entries marked
// attended. session_data stays at 0, since seeding makes no recordings. The keys are the GraphQL
// table names and go into the query text as they are.
const std::map<std::string, int> kPlanned = {
    {"user", 1},           {"coaches", 1},          {"account", 2},          {"teams", 2},
    {"players", 16},       {"player_sports", 16},   {"pod", 14},             {"team_players", 16},
    {"sessions", 41},      {"session_teams", 41},   {"session_players", 328}, {"player_pod_assignments", 303},
    {"session_segments", 78}, {"session_events", 7}, {"session_drills", 3},  {"return_to_play", 2},
    {"notification", 13},   {"session_data", 0},      {"playing_categories", 2}, {"sport_positions", 14},
    {"position_age_benchmarks", 12}, {"metric_thresholds", 2},
};

class DemoDataTest : public DevServerTest {
protected:
    // Asks for every table of kPlanned in one query, giving each aggregate the table's own name as
    // alias, as in "pod: pod_aggregate { aggregate { count } }". The result has the same keys as
    // kPlanned, so the two maps can be compared whole and a failure shows the table that differs.
    std::map<std::string, int> counts() {
        std::string doc = "query {";
        for (const auto& [table, n] : kPlanned) doc += " " + table + ": " + table + "_aggregate { aggregate { count } }";
        Json d = seed(doc + " }");
        std::map<std::string, int> out;
        for (const auto& [table, n] : kPlanned) out[table] = d[table]["aggregate"]["count"].get<int>();
        return out;
    }
};

// A fresh store, a second start, an older store that lost rows (or never had the newer ones).
TEST_F(DemoDataTest, SeedsWhatTheStoreLacksAndNothingTwice) {
    EXPECT_TRUE(seedDemoData(*server, kNow));
    EXPECT_EQ(counts(), kPlanned);
    // The ids with their start times, kept to show later that neither a repeat nor a repair moves
    // a session.
    const Json before = seed("query { sessions(order_by: {id: asc}) { id start_time } }");

    EXPECT_FALSE(seedDemoData(*server, kNow));
    // Three days on there is still nothing to write: the sessions are placed from the first
    // seeding's time, not from the one passed here.
    EXPECT_FALSE(seedDemoData(*server, kNow.add(Duration::fromDays(3))));
    EXPECT_EQ(counts(), kPlanned);

    // An older folder: some rows missing. A later start puts back only those, on the first days.
    seed(R"G(mutation { delete_notification(where: {}) { affected_rows }
        delete_return_to_play(where: {}) { affected_rows }
        delete_sessions(where: {name: {_eq: "U16 Pre-season Fitness"}}) { affected_rows } })G");
    // Makes sure the deletions took rows away; otherwise the repair below would have nothing to
    // prove.
    EXPECT_NE(counts(), kPlanned);
    // Twelve days after the first seeding. The sessions left in the store tell the original time,
    // so the deleted one has to return on its old day and not twelve days later.
    EXPECT_TRUE(seedDemoData(*server, kNow.add(Duration::fromDays(12))));
    EXPECT_EQ(counts(), kPlanned);
    // Compares ids as well as times, so a restored session must come back under its fixed id.
    EXPECT_EQ(seed("query { sessions(order_by: {id: asc}) { id start_time } }"), before);
}

// The categories the sessions record, the squads' positions with their groups and the U16
// soccer benchmarks; categories and positions a store already has (any letter case) stay alone.
TEST_F(DemoDataTest, CategoriesPositionsAndBenchmarks) {
    // Entered before seeding under the demo's code but with another label. The label "Under-16s"
    // in the result shows that the store's row was kept and no second U16 row was added.
    insertRow("playing_categories", {{"code", "U16"}, {"label", "Under-16s"}, {"sort_order", 3}});
    // Lower case on purpose. The query below asks for both "winger" and "Winger", so a seeded
    // duplicate that differs only in case would show up as a fourth row.
    insertRow("sport_positions", {{"sport", "soccer"}, {"position", "winger"}, {"position_group", "Wide"}});
    EXPECT_TRUE(seedDemoData(*server, kNow));
    const Json d = seed(R"G(query { playing_categories(order_by: {code: asc}) { code label }
        sport_positions(where: {position: {_in: ["Central Midfielder", "Wing", "winger", "Winger"]}}, order_by: {position: asc}) { sport position position_group }
        position_age_benchmarks(where: {position_group: {_is_null: true}}, order_by: {metric_key: asc}) { sport category metric_key p50 source competition_year sample_size } })G");
    EXPECT_EQ(d["playing_categories"], Json::parse(R"([{"code":"Senior","label":"Senior"},{"code":"U16","label":"Under-16s"}])"));
    EXPECT_EQ(d["sport_positions"], Json::parse(R"([{"sport":"soccer","position":"Central Midfielder","position_group":"Midfielders"},
        {"sport":"rugby","position":"Wing","position_group":"Backs"},{"sport":"soccer","position":"winger","position_group":"Wide"}])"));
    // The rows without a position group, which hold for a whole category; the other nine of the
    // twelve benchmarks belong to a position group.
    ASSERT_EQ(d["position_age_benchmarks"].size(), 3u);
    EXPECT_EQ(d["position_age_benchmarks"][0], Json::parse(R"({"sport":"soccer","category":"U16","metric_key":"distance_per_min","p50":90,
        "source":"seed","competition_year":null,"sample_size":0})"));
    // What a coach reads of them.
    const Json coach = as(demoCoachId, "query { position_age_benchmarks(where: {sport: {_eq: \"soccer\"}}) { metric_key } }");
    // Twelve is also the total in kPlanned, so all the seeded benchmarks are for soccer and the
    // coach's row rules hide none of them.
    EXPECT_EQ(coach["data"]["position_age_benchmarks"].size(), 12u) << coach.dump();
}

TEST_F(DemoDataTest, TheCoachOwnsTeamsSessionsAndPods) {
    // The tests from here on stop at once if nothing was seeded, as every later check would fail
    // for that one reason.
    ASSERT_TRUE(seedDemoData(*server, kNow));
    Json coach = seed(R"G(query($id: uuid!) { user_by_pk(id: $id) {
        name surname email role_id is_demo coach_profile { id preferred_sport } } })G",
                      {{"id", demoCoachId}})["user_by_pk"];
    EXPECT_EQ(coach["name"], "Demo");
    EXPECT_EQ(coach["surname"], "Coach");
    EXPECT_EQ(coach["email"], "coach@korvane.local");
    EXPECT_EQ(coach["role_id"], 2);
    EXPECT_EQ(coach["is_demo"], true);
    EXPECT_FALSE(coach["coach_profile"].is_null());

    // Through the coach's own row rules, as the app would read them.
    Json mine = server->execute(R"G(query { teams(order_by: {name: asc}) { name sport team_players_aggregate { aggregate { count } } }
        sessions_aggregate { aggregate { count } } pod_aggregate { aggregate { count } }
        notification(order_by: {created_at: desc}) { read type created_at } })G",
                                Json::object(), Access::user(demoCoachId));
    // A refused query comes back as a reply with "errors" and not as an exception, so this is
    // checked before "data" is read.
    ASSERT_FALSE(mine.contains("errors")) << mine.dump();
    const Json& teams = mine["data"]["teams"];
    ASSERT_EQ(teams.size(), 2u);
    // The order by name fixes which team is which: the soccer team sorts first.
    EXPECT_EQ(teams[0]["sport"], "soccer");
    EXPECT_EQ(teams[1]["sport"], "rugby");
    EXPECT_EQ(teams[0]["team_players_aggregate"]["aggregate"]["count"], 8);
    EXPECT_EQ(mine["data"]["sessions_aggregate"]["aggregate"]["count"], 41);
    // Nine of the 14 pods. The other five belong to the second club or to nobody and must not be
    // visible to this coach.
    EXPECT_EQ(mine["data"]["pod_aggregate"]["aggregate"]["count"], 9);
    int unread = 0;
    // The comparison counts as 1 or 0, so the sum is the number of unread notifications.
    for (const Json& n : mine["data"]["notification"]) unread += n["read"] == false;
    EXPECT_EQ(mine["data"]["notification"].size(), 13u);
    EXPECT_EQ(unread, 6);
    std::set<std::string> types;
    for (const Json& n : mine["data"]["notification"]) types.insert(n["type"].get<std::string>());
    // An exact set: a type missing from the demo fails here, and so does a new one.
    EXPECT_EQ(types, (std::set<std::string>{"alert", "general", "pod", "session"}));

    // An id that has no row in the demo. The row rules filter without an error, so a stranger gets
    // counts of 0.
    Json other = server->execute("query { sessions_aggregate { aggregate { count } } notification_aggregate { aggregate { count } } }",
                                 Json::object(), Access::user("0c000000-0000-4000-8000-00000000000c"));
    EXPECT_EQ(other["data"]["sessions_aggregate"]["aggregate"]["count"], 0) << other.dump();
    EXPECT_EQ(other["data"]["notification_aggregate"]["aggregate"]["count"], 0) << other.dump();

    // The administrator's fleet: the demo coach's pods, a second club's and stock.
    Json fleet = seed(R"G(query { second: pod_aggregate(where: {account: {name: {_eq: "Harbour Hockey Club"}}}) { aggregate { count } }
        stock: pod_aggregate(where: {coach_user_id: {_is_null: true}}) { aggregate { count } } })G");
    // Three here and two in stock, with the coach's nine, make up the 14 pods of kPlanned.
    EXPECT_EQ(fleet["second"]["aggregate"]["count"], 3);
    EXPECT_EQ(fleet["stock"]["aggregate"]["count"], 2);
}

TEST_F(DemoDataTest, BothTeamsHaveNineWeeksAndAPlayerInReturnToPlay) {
    ASSERT_TRUE(seedDemoData(*server, kNow));
    // The window runs from 64 days before kNow up to kNow and needs both ends of a session inside
    // it, so a planned session falls out. The plans are read newest first, which fixes the two
    // indexes used below.
    Json d = seed(R"G(query($from: timestamptz!, $to: timestamptz!, $u16: uuid!, $seniors: uuid!) {
        inside: sessions_aggregate(where: {start_time: {_gte: $from}, end_time: {_lte: $to}}) { aggregate { count } }
        academy: sessions_aggregate(where: {session_teams: {team_id: {_eq: $u16}}}) { aggregate { count min { date } } }
        seniors: sessions_aggregate(where: {session_teams: {team_id: {_eq: $seniors}}}) { aggregate { count min { date } } }
        matches: sessions_aggregate(where: {activity: {_eq: "match"}}) { aggregate { count } }
        attended: session_players_aggregate(where: {status: {_eq: "attended"}}) { aggregate { count } }
        return_to_play(order_by: {created_at: desc}) { current_stage is_active stage_history player { first_name last_name } }
        drills: session_drills(order_by: {order_index: asc}) { name session { name } } })G",
                  {{"from", kNow.subtract(Duration::fromDays(64)).toIso8601String()},
                   {"to", kNow.toIso8601String()},
                   {"u16", "de030000-0000-4000-8000-000000000001"},
                   {"seniors", "de030000-0000-4000-8000-000000000002"}});
    // All 41 sessions but the two planned ones.
    EXPECT_EQ(d["inside"]["aggregate"]["count"], 39);
    EXPECT_EQ(d["academy"]["aggregate"]["count"], 26);  // one of them planned
    const auto first = DateTime::tryParse(d["academy"]["aggregate"]["min"]["date"].get<std::string>());
    ASSERT_TRUE(first);
    // Nine weeks are 63 days. With kNow at noon on 15 March, 62 full days reach back to noon on 12
    // January, so the first session's date may not be later than that. The window above sets the
    // other limit, 64 days.
    EXPECT_GE(kNow.difference(*first).inDays(), 62);
    // With the academy's 26 this gives 41, so no session is shared by the two teams.
    EXPECT_EQ(d["seniors"]["aggregate"]["count"], 15);
    const auto firstSeniors = DateTime::tryParse(d["seniors"]["aggregate"]["min"]["date"].get<std::string>());
    ASSERT_TRUE(firstSeniors);
    EXPECT_GE(kNow.difference(*firstSeniors).inDays(), 61);
    EXPECT_EQ(d["matches"]["aggregate"]["count"], 11);
    // As many as the pod assignments in kPlanned. The other 25 of the 328 entries have some other
    // status.
    EXPECT_EQ(d["attended"]["aggregate"]["count"], 303);
    ASSERT_EQ(d["return_to_play"].size(), 2u);
    const Json& rtp = d["return_to_play"][0];
    EXPECT_EQ(rtp["current_stage"], "partialTraining");
    EXPECT_EQ(rtp["is_active"], true);
    // Stops the test here if the size is wrong, before the entry at index 1 is read.
    ASSERT_EQ(rtp["stage_history"].size(), 3u);
    // The history entries carry their notes under the key the plan's record reads.
    EXPECT_EQ(rtp["stage_history"][1]["notes"], "Pain-free at rest");
    EXPECT_EQ(rtp["player"]["first_name"], "Lucas");
    // The older plan, finished: no longer active, with six stages in its history against three in
    // the running one.
    const Json& done = d["return_to_play"][1];
    EXPECT_EQ(done["current_stage"], "monitoring");
    EXPECT_EQ(done["is_active"], false);
    EXPECT_EQ(done["stage_history"].size(), 6u);
    EXPECT_EQ(done["player"]["first_name"], "Ben");
    ASSERT_EQ(d["drills"].size(), 3u);
    EXPECT_EQ(d["drills"][0]["session"]["name"], "U16 Pressing Patterns");
}

// Every session's expected length is the one from its start to its end (the recordings' window);
// a planned session has no intensity band, as nothing is measured yet.
TEST_F(DemoDataTest, ExpectedLengthsAreTheSessionsOwnAndPlannedOnesHaveNoIntensity) {
    ASSERT_TRUE(seedDemoData(*server, kNow));
    const Json sessions = seed("query { sessions { name start_time end_time expected_duration_minutes session_status session_intensity } }")["sessions"];
    ASSERT_EQ(sessions.size(), 41u);
    int planned = 0;
    for (const Json& s : sessions) {
        SCOPED_TRACE(s.dump());
        const DateTime start = *DateTime::tryParse(s["start_time"].get<std::string>());
        const DateTime end = *DateTime::tryParse(s["end_time"].get<std::string>());
        // A session from 17:00 to 18:30, for instance, must say 90. Planned sessions are held to
        // this too.
        EXPECT_EQ(end.difference(start).inMinutes(), s["expected_duration_minutes"].get<int>());
        if (s["session_status"] == "planned") {
            ++planned;
            EXPECT_TRUE(s["session_intensity"].is_null());
        } else {
            EXPECT_TRUE(s["session_intensity"].is_string());
        }
    }
    // Shows that the branch for planned sessions was taken, so its check on the intensity did run.
    EXPECT_EQ(planned, 2);
}

// Two planned sessions after the seeding, later in its week (Monday to Sunday, UTC): on a
// Saturday both on the Sunday, on a Sunday later that day, or Monday and Tuesday when the day is
// too far gone.
TEST_F(DemoDataTest, TwoPlannedSessionsLaterInTheWeek) {
    // Each case gives a seeding time and the days on which the two planned sessions must start,
    // counted from that day's midnight: 1 and 1 on a Saturday mean both on the Sunday.
    const struct {
        DateTime now;
        int firstDay, secondDay;  // days after the seeding's
    } cases[] = {
        {DateTime::utc(2025, 3, 10, 9, 0), 1, 2},   // Monday
        {DateTime::utc(2025, 3, 12, 21, 0), 1, 2},  // Wednesday night
        {DateTime::utc(2025, 3, 15, 12, 0), 1, 1},  // Saturday
        {DateTime::utc(2025, 3, 16, 8, 0), 0, 0},   // Sunday morning
        {DateTime::utc(2025, 3, 16, 20, 0), 1, 2},  // Sunday night: the next week's Monday and Tuesday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toIso8601String().toStdString());
        // Clears the case before. With its sessions still in the store, seeding would go by the
        // first case's time and ignore c.now.
        seed("mutation { delete_user(where: {}) { affected_rows } delete_sessions(where: {}) { affected_rows } }");
        ASSERT_TRUE(seedDemoData(*server, c.now));
        const Json planned = seed(R"G(query { sessions(where: {session_status: {_eq: "planned"}}, order_by: {start_time: asc}) {
            start_time session_teams { team_id } session_players_aggregate { aggregate { count } } } })G")["sessions"];
        ASSERT_EQ(planned.size(), 2u);
        const DateTime day = DateTime::utc(c.now.year(), c.now.month(), c.now.day());
        // Weekdays run from 1 for Monday to 7 for Sunday, so a Saturday gives 8 - 6 = 2 days, a
        // Sunday 1 and a Monday 7, never the same day.
        const DateTime nextMonday = day.add(Duration::fromDays(8 - day.weekday()));
        std::set<std::string> teams;
        for (size_t i = 0; i < 2; ++i) {
            const DateTime start = *DateTime::tryParse(planned[i]["start_time"].get<std::string>());
            EXPECT_GT(start, c.now);
            // Measured from midnight and cut to full days, so the result is the number of calendar
            // days whatever the hour of the start.
            EXPECT_EQ(start.difference(day).inDays(), i == 0 ? c.firstDay : c.secondDay);
            // True for the Sunday night case alone. The other cases with days 1 and 2 are not on a
            // Sunday, and Sunday morning has days 0 and 0.
            if (c.firstDay == 1 && c.secondDay == 2 && day.weekday() == 7) EXPECT_GE(start, nextMonday);
            else EXPECT_LT(start, nextMonday);
            EXPECT_EQ(planned[i]["session_players_aggregate"]["aggregate"]["count"], 8);
            teams.insert(planned[i]["session_teams"][0]["team_id"].get<std::string>());
        }
        // One planned session for each team, not two for the same one.
        EXPECT_EQ(teams.size(), 2u);
    }
}

// The notifications name players of the demo and weekdays that are their sessions': every two
// capitalised words outside a session's, team's or pod's name are a player's full name, and
// a weekday is the day (UTC) the named session starts on.
TEST_F(DemoDataTest, NotificationsNameDemoPlayersAndTheirSessionsWeekdays) {
    ASSERT_TRUE(seedDemoData(*server, kNow));
    const Json d = seed("query { players { first_name last_name } sessions { name start_time } teams { name } pod { name } "
                        "notification { title message } }");
    std::set<QString> players;
    for (const Json& p : d["players"]) players.insert(QString::fromStdString(p["first_name"].get<std::string>() + " " + p["last_name"].get<std::string>()));
    std::vector<std::pair<QString, DateTime>> sessions;
    // Names of sessions, teams and pods, which may hold two capitalised words without being a
    // person's.
    QStringList names;
    for (const Json& s : d["sessions"]) {
        sessions.emplace_back(QString::fromStdString(s["name"].get<std::string>()), *DateTime::tryParse(s["start_time"].get<std::string>()));
        names << sessions.back().first;
    }
    for (const char* table : {"teams", "pod"})
        for (const Json& t : d[table]) names << QString::fromStdString(t["name"].get<std::string>());
    static const QStringList kWeekdays = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Matches pairs joined by one space. The line break put between title and message below keeps
    // the last word of one from pairing with the first of the other.
    const QRegularExpression twoWords(QStringLiteral("\\b([A-Z][a-z]+ [A-Z][a-z]+)\\b"));
    int named = 0, days = 0;
    for (const Json& n : d["notification"]) {
        const QString text = QString::fromStdString(n["title"].get<std::string>() + "\n" + n["message"].get<std::string>());
        SCOPED_TRACE(text.toStdString());
        QString rest = text;
        // Cuts the names out of a copy. The full text is still needed further down, where the
        // weekday check looks for the session's name.
        for (const QString& name : names) rest.replace(name, QStringLiteral("_"));
        for (auto it = twoWords.globalMatch(rest); it.hasNext();) {
            const QString words = it.next().captured(1);
            // A capitalised word after a weekday would look like a full name, so a pair that
            // begins with a weekday is passed over.
            if (kWeekdays.contains(words.section(QLatin1Char(' '), 0, 0))) continue;
            EXPECT_TRUE(players.count(words)) << words.toStdString();
            ++named;
        }
        for (int w = 0; w < 7; ++w) {
            if (!text.contains(kWeekdays[w])) continue;
            ++days;
            const std::pair<QString, DateTime>* session = nullptr;
            // The longest session name found in the text wins, so a name that is part of a longer
            // one does not bring in the wrong session's day.
            for (const auto& s : sessions)
                if (text.contains(s.first) && (!session || s.first.size() > session->first.size())) session = &s;
            ASSERT_NE(session, nullptr) << "a weekday without its session";
            // The list starts with Monday at 0 while weekday() starts with Monday at 1, hence the
            // + 1.
            EXPECT_EQ(session->second.weekday(), w + 1) << session->first.toStdString();
        }
    }
    // Without these two totals the test would also pass if the pattern or the weekday search
    // matched nothing at all. A change to the notifications' wording may call for new numbers.
    EXPECT_GE(named, 5);
    EXPECT_EQ(days, 2);
}

TEST_F(DemoDataTest, AnExistingAccountWithTheDemoAddressIsLeftAlone) {
    // Written with capitals, unlike demoCoachEmail, so the address must be recognised in any
    // letter case.
    insertRow("user", {{"name", "Someone"}, {"email", "Coach@Korvane.local"}});
    EXPECT_FALSE(seedDemoData(*server, kNow));
    std::map<std::string, int> c = counts();
    // Just the account entered above: the demo coach was not added beside it, nor were any
    // sessions.
    EXPECT_EQ(c["user"], 1);
    EXPECT_EQ(c["sessions"], 0);
}

TEST_F(DemoDataTest, AFailedInsertWritesNothing) {
    // A position row under the first demo position's id that is not the demo's: the insert fails
    // at it, after the categories before it.
    insertRow("sport_positions", {{"id", "de150000-0000-4000-8000-000000000001"}, {"sport", "soccer"}, {"position", "Sweeper"}});
    EXPECT_THROW(seedDemoData(*server, kNow), std::runtime_error);
    std::map<std::string, int> c = counts();
    // The categories go in before the failing position, so 0 shows that they were rolled back with
    // the rest.
    EXPECT_EQ(c["playing_categories"], 0);
    // The test's own row, which the rollback leaves in place.
    EXPECT_EQ(c["sport_positions"], 1);
    EXPECT_EQ(c["user"], 0);
    EXPECT_EQ(c["pod"], 0);
}

// The program's start with the demo, twice over one store folder, with a coach's edits of seeded
// rows in between, each entering anew a row that a unique key allows once: the second start
// fails on none, keeps each edit and leaves out what hung on a row it no longer has.
TEST_F(DemoDataTest, ASecondStartKeepsTheCoachsEditsOfSeededRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DevServerOptions options;
    options.dataDir = dir.path();
    options.signingKey = sharedKey();
    // Does what a program start does, over the same folder and key each time. The old server is
    // stopped first because the new one is built while the old object still exists. Seeding comes
    // after start(), as it needs a running server.
    auto startWithDemo = [&](DateTime now) {
        server->stop();
        server = std::make_unique<DevServer>(options);
        server->start();
        seedDemoData(*server, now);
        ensureDemoUsers(*server, dir.path());
    };
    startWithDemo(kNow);
    std::map<std::string, int> planned = kPlanned;
    planned["user"] += 2;  // the administrator and the assistant
    ASSERT_EQ(counts(), planned);

    const std::string liam = "de040000-0000-4000-8000-000000000001", firstSession = "de060000-0000-4000-8000-000000000001";
    const std::string u16 = "de030000-0000-4000-8000-000000000001", firstPod = "de050000-0000-4000-8000-000000000001";
    const Access coach = Access::user(demoCoachId, {demoAccountId});
    // Ids outside the demo's own, so that the final check can tell the coach's rows from seeded
    // ones.
    const std::string editedLink = "ed000000-0000-4000-8000-000000000001", editedPod = "ed000000-0000-4000-8000-000000000002";
    // Each edit deletes a seeded row and enters its like again in one mutation. The unique key is
    // then held by a row with another id, which a check by id alone would miss.
    const struct {
        const char* what;
        const char* doc;
        Json variables;
    } edits[] = {
        {"the player's sports saved anew",
         R"G(mutation ReplacePlayerSports($player_id: uuid!, $objects: [player_sports_insert_input!]!) {
             delete_player_sports(where: {player_id: {_eq: $player_id}}) { affected_rows }
             insert_player_sports(objects: $objects) { affected_rows } })G",
         {{"player_id", liam},
          {"objects", Json::array({{{"player_id", liam}, {"sport_value", "soccer"}, {"is_primary", false}},
                                   {{"player_id", liam}, {"sport_value", "rugby"}, {"is_primary", true}}})}}},
        {"the session's team link made again",
         R"G(mutation($s: uuid!, $t: uuid!, $id: uuid!) {
             delete_session_teams(where: {session_id: {_eq: $s}, team_id: {_eq: $t}}) { affected_rows }
             insert_session_teams_one(object: {id: $id, session_id: $s, team_id: $t}) { id } })G",
         {{"s", firstSession}, {"t", u16}, {"id", editedLink}}},
        {"a pod entered again under its serial",
         R"G(mutation($old: uuid!, $id: uuid!) {
             delete_pod_by_pk(id: $old) { id }
             insert_pod_one(object: {id: $id, name: "Spare pod", device_serial: "KVP-2411-0101", coach_user_id: "de010000-0000-4000-8000-000000000001"}) { id } })G",
         {{"old", firstPod}, {"id", editedPod}}},
    };
    // Run under the coach's own row rules, as the app would do it, so an edit the rules forbid
    // stops the test here.
    for (const auto& e : edits) {
        const Json r = server->execute(e.doc, e.variables, coach);
        ASSERT_FALSE(r.contains("errors")) << e.what << r.dump();
    }
    const char* check = R"G(query($p: uuid!, $s: uuid!, $pod: uuid!) {
        sports: player_sports(where: {player_id: {_eq: $p}}, order_by: {sport_value: asc}) { sport_value is_primary }
        links: session_teams(where: {session_id: {_eq: $s}}) { id }
        pods: pod(where: {device_serial: {_eq: "KVP-2411-0101"}}) { id name }
        worn: player_pod_assignments_aggregate(where: {pod_id: {_eq: $pod}}) { aggregate { count } } })G";
    const Json vars = {{"p", liam}, {"s", firstSession}, {"pod", firstPod}};
    const Json edited = seed(check, vars);
    // Once the pod is deleted, none of its assignments are left.
    EXPECT_EQ(edited["worn"]["aggregate"]["count"], 0);

    // The helper drops the result of seedDemoData, so an exception is the one sign of a failed
    // seeding. Five days on, a session placed anew would also get other dates.
    ASSERT_NO_THROW(startWithDemo(kNow.add(Duration::fromDays(5))));
    // The whole answer must be unchanged, including the 0 assignments: the demo's pod stays out
    // because its serial is taken, and so do the rows that hung on it.
    EXPECT_EQ(seed(check, vars), edited);
    EXPECT_EQ(edited["sports"], Json::parse(R"([{"sport_value":"rugby","is_primary":true},{"sport_value":"soccer","is_primary":false}])"));
    EXPECT_EQ(edited["links"], Json::parse("[{\"id\":\"" + editedLink + "\"}]"));
    EXPECT_EQ(edited["pods"], Json::parse("[{\"id\":\"" + editedPod + "\",\"name\":\"Spare pod\"}]"));
    // The rest of the demo is there as planned.
    std::map<std::string, int> c = counts();
    EXPECT_EQ(c["sessions"], kPlanned.at("sessions"));
    EXPECT_EQ(c["session_players"], kPlanned.at("session_players"));
    // The player's single seeded row became two, so 16 grows to 17; a seeded row coming back would
    // make it more.
    EXPECT_EQ(c["player_sports"], kPlanned.at("player_sports") + 1);
}

TEST_F(DemoDataTest, AStoppedServerIsAnError) {
    server->stop();
    // An exception and not false, which would read as "nothing to add".
    EXPECT_THROW(seedDemoData(*server, kNow), std::runtime_error);
}

} // namespace
} // namespace kv::devserver::test
