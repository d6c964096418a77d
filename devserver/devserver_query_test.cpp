/*
 * Runs GraphQL query documents against a dev server and checks the JSON that comes back, covering
 * filters, ordering, paging, aggregates, nested relationships, fragments and computed columns. A
 * shared fixture seeds two coaches with teams, players and sessions before each test, and the
 * tests add extra rows where they need them. Queries go either through the as helper with a coach
 * id or straight to server->execute. The expected counts, sums and orders are derived by hand from
 * the seeded values, so changing a fixture row can break several tests at once.
 */
#include "devserver/test_support.h"

#include <set>

namespace kv::devserver::test {
namespace {

// GoogleTest builds a new instance and runs SetUp for every TEST_F, so each test starts from the
// same seed data. The rows are chosen as near misses: a soft-deleted team, an inactive membership,
// another coach's records and a session without a start time each have to be kept or dropped by
// some filter or ordering.
class QueryTest : public DevServerTest {
protected:
    void SetUp() override {
        // The override replaces the base SetUp, so it must call it explicitly. Rows are then
        // inserted parents first: users, then teams and players, then the rows that refer to them
        // by id.
        DevServerTest::SetUp();
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"sport", "rugby"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Bears"}, {"coach_user_id", coachB}});
        // This team has no coach, so a coach's team query reaches it only through the is_generic
        // branch of its _or filter.
        insertRow("teams", {{"id", teamGeneric}, {"name", "Generic"}, {"is_generic", true}});
        // Belongs to coachA but is soft-deleted, so it would appear in the team list if the
        // deleted_at condition were lost.
        insertRow("teams", {{"name", "Archived"}, {"coach_user_id", coachA}, {"deleted_at", "2024-01-01T00:00:00Z"}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Smith"}, {"coach_id", coachA}, {"is_managed", true}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Zulu"}, {"coach_id", coachA}});
        insertRow("players", {{"id", playerB1}, {"first_name", "Cal"}, {"coach_id", coachB}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}, {"jersey_number", "7"}, {"joined_at", "2024-02-01T00:00:00Z"}});
        // Ben is the only inactive member. Filters on is_active therefore leave one player in
        // teamA, although it has two team_players rows.
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA2}, {"is_active", false}});
        insertRow("team_players", {{"team_id", teamB}, {"player_id", playerB1}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Morning"}, {"user_id", coachA}, {"date", "2024-03-01T09:00:00Z"},
                               {"start_time", "2024-03-01T09:00:00Z"}});
        // Has no start_time and is linked to no team. The missing start_time drives the
        // nulls-first check, and the missing link keeps this future session out of the team's
        // next_session.
        insertRow("sessions", {{"name", "Planned"}, {"user_id", coachA}, {"date", "2999-01-01T09:00:00Z"}});
        insertRow("sessions", {{"id", sessionB}, {"name", "Other"}, {"user_id", coachB}, {"date", "2024-03-02T09:00:00Z"}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        // Ann's duration exists only inside detailed_metrics. With 5000 m over 2500 s, the
        // computed average speed comes out at 2.0.
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 5000},
                                   {"player_load", 300.5}, {"max_speed_ms", 8.5}, {"detailed_metrics", {{"duration_seconds", 2500}}}});
        // Ben's time on pitch is zero, which exercises the division guard for the computed average
        // speed.
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA2}, {"total_distance_m", 3000},
                                   {"player_load", 100}, {"max_speed_ms", 9.25}, {"time_on_pitch_seconds", 0}});
    }
};

TEST_F(QueryTest, GetTeamsListsOwnTeamsThenGenericWithAggregates) {
    // The G delimiter on the raw string is required here: the query contains "now()" in quotes,
    // and its closing parenthesis followed by a quote would end a plain raw string early.
    const char* doc = R"G(
        query GetTeams($id: uuid!) {
          teams(where: {deleted_at: {_is_null: true}, _or: [{coach_user_id: {_eq: $id}}, {is_generic: {_eq: true}}]},
                order_by: [{is_generic: asc}, {name: asc}]) {
            id name sport is_generic created_at
            team_players_aggregate(where: {is_active: {_eq: true}}) { aggregate { count } }
            session_teams_aggregate(where: {session: {deleted_at: {_is_null: true}}}) { aggregate { count } }
            last_session: session_teams(where: {session: {deleted_at: {_is_null: true}, date: {_lte: "now()"}}},
                                        order_by: {session: {date: desc}}, limit: 1) { session { date name } }
            next_session: session_teams(where: {session: {deleted_at: {_is_null: true}, date: {_gt: "now()"}}},
                                        order_by: {session: {date: asc}}, limit: 1) { session { date name } }
          }
        })G";
    Json r = as(coachA, doc, {{"id", coachA}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    const Json& teams = r["data"]["teams"];
    // Lions and Generic remain. Bears belongs to the other coach and is not generic, and Archived
    // is soft-deleted. ASSERT is used rather than EXPECT so that the test stops before indexing
    // into a list of the wrong size.
    ASSERT_EQ(teams.size(), 2u);
    // Ascending order on is_generic puts false before true, so the coach's own team comes first
    // even though Generic sorts before Lions by name.
    EXPECT_EQ(teams[0]["name"], "Lions");
    EXPECT_EQ(teams[1]["name"], "Generic");
    // The fixture never sets is_generic for this team, so the false comes from a default.
    EXPECT_EQ(teams[0]["is_generic"], false);
    EXPECT_EQ(teams[0]["team_players_aggregate"]["aggregate"]["count"], 1);
    EXPECT_EQ(teams[0]["session_teams_aggregate"]["aggregate"]["count"], 1);
    EXPECT_EQ(teams[0]["last_session"][0]["session"]["name"], "Morning");
    // The date was inserted with a Z suffix and no fraction. It is returned with six fractional
    // digits and a numeric offset, and clients comparing strings depend on that exact form.
    EXPECT_EQ(teams[0]["last_session"][0]["session"]["date"], "2024-03-01T09:00:00.000000+00:00");
    EXPECT_TRUE(teams[0]["next_session"].empty());
    EXPECT_EQ(teams[1]["team_players_aggregate"]["aggregate"]["count"], 0);
}

TEST_F(QueryTest, ByPkReturnsSoftDeletedRowsAndNullForUnknownIds) {
    // Soft-deletes the team first, so the lookup below shows that by_pk applies no implicit
    // deleted_at filter. List queries must state that condition themselves.
    seed("mutation($id: uuid!) { update_teams_by_pk(pk_columns: {id: $id}, _set: {deleted_at: \"now()\"}) { id } }", {{"id", teamA}});
    const char* doc = R"G(
        query GetTeam($id: uuid!) {
          teams_by_pk(id: $id) {
            id name deleted_at __typename
            team_players(where: {is_active: {_eq: true}}, order_by: {joined_at: asc}) {
              id jersey_number role is_active player { id first_name user { id } } pod { id }
            }
          }
        })G";
    Json r = as(coachA, doc, {{"id", teamA}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    const Json& team = r["data"]["teams_by_pk"];
    EXPECT_EQ(team["name"], "Lions");
    EXPECT_FALSE(team["deleted_at"].is_null());
    EXPECT_EQ(team["__typename"], "teams");
    ASSERT_EQ(team["team_players"].size(), 1u);
    EXPECT_EQ(team["team_players"][0]["role"], "player"); // server default
    EXPECT_EQ(team["team_players"][0]["player"]["first_name"], "Ann");
    // Ann's membership was inserted without a pod, so the object relationship yields null instead
    // of dropping the parent row.
    EXPECT_TRUE(team["team_players"][0]["pod"].is_null());

    // An id that matches no row gives null for the field.
    Json none = as(coachA, doc, {{"id", "99999999-0000-4000-8000-000000000000"}});
    EXPECT_TRUE(none["data"]["teams_by_pk"].is_null()) << none.dump();
}

TEST_F(QueryTest, SessionListWithNestedListsAndAggregates) {
    const char* doc = R"G(
        query GET_SESSION($userId: uuid!, $limit: Int = 20, $offset: Int = 0) {
          sessions(where: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}},
                   order_by: [{start_time: desc_nulls_first}, {created_at: desc}], limit: $limit, offset: $offset) {
            id name start_time session_status
            session_data_aggregate(where: {drill_id: {_is_null: true}}) {
              aggregate { count sum { player_load total_distance_m } max { max_speed_ms } }
            }
            session_segments(where: {deleted_at: {_is_null: true}}, order_by: {start: asc}) { id }
            session_teams(order_by: {added_at: asc}) { id team { id name } }
          }
          sessions_aggregate(where: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}}) { aggregate { count } }
        })G";
    // limit is not passed, so the default of 20 declared in the document applies and both of
    // coachA's sessions come back.
    Json r = as(coachA, doc, {{"userId", coachA}, {"offset", 0}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    const Json& s = r["data"]["sessions"];
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]["name"], "Planned"); // no start time: first
    EXPECT_EQ(s[0]["session_status"], "planned");
    EXPECT_EQ(s[0]["session_data_aggregate"]["aggregate"]["count"], 0);
    // Over zero rows the sum is null while the count is 0, as in SQL. Callers must handle the null
    // rather than expect a zero.
    EXPECT_TRUE(s[0]["session_data_aggregate"]["aggregate"]["sum"]["player_load"].is_null());
    const Json& agg = s[1]["session_data_aggregate"]["aggregate"];
    EXPECT_EQ(agg["count"], 2);
    // The two session_data rows add up as 300.5 + 100 = 400.5 for load and 5000 + 3000 = 8000 for
    // distance. The maximum speed is the larger of 8.5 and 9.25.
    EXPECT_DOUBLE_EQ(agg["sum"]["player_load"].get<double>(), 400.5);
    EXPECT_EQ(agg["sum"]["total_distance_m"], 8000);
    EXPECT_DOUBLE_EQ(agg["max"]["max_speed_ms"].get<double>(), 9.25);
    EXPECT_EQ(s[1]["session_teams"][0]["team"]["name"], "Lions");
    EXPECT_EQ(r["data"]["sessions_aggregate"]["aggregate"]["count"], 2);

    // With the order Planned, Morning, an offset of 1 skips Planned and a limit of 1 returns only
    // Morning.
    Json page2 = as(coachA, doc, {{"userId", coachA}, {"limit", 1}, {"offset", 1}});
    ASSERT_EQ(page2["data"]["sessions"].size(), 1u);
    EXPECT_EQ(page2["data"]["sessions"][0]["name"], "Morning");
}

TEST_F(QueryTest, FilterOperators) {
    // The pods differ in letter case, in battery level and in the wildcard characters within their
    // serials. Pod-3 has null for both battery and serial, so it shows how each operator treats
    // missing values.
    for (auto [name, battery, serial] : std::vector<std::tuple<const char*, Json, Json>>{
             {"Pod-1", 80, "SER_1"}, {"pod-2", 20, "ser%2"}, {"Pod-3", nullptr, nullptr}, {"Zed", 50, "Z"}})
        insertRow("pod", {{"name", name}, {"battery_percentage", battery}, {"device_serial", serial}, {"coach_user_id", coachA}});
    // Pairs the text of a where argument with the pod names it should select. A set is used
    // because these queries give no order_by.
    struct Case {
        const char* where;
        std::set<std::string> names;
    };
    // Some expectations are easy to misread. An empty _in matches nothing, while an empty
    // condition or _eq: null is ignored and matches every pod. Negating _gt: 30 keeps Pod-3 with
    // its null battery, although SQL's three-valued logic would drop it. In the patterns, GraphQL
    // turns the double backslash into one, which makes the next % or _ literal, so "%\\%%" finds
    // only the serial containing a percent sign.
    const std::vector<Case> cases = {
        {R"G({name: {_eq: "Pod-1"}})G", {"Pod-1"}},
        {R"G({name: {_neq: "Pod-1"}})G", {"pod-2", "Pod-3", "Zed"}},
        {R"G({name: {_in: ["Pod-1", "Zed"]}})G", {"Pod-1", "Zed"}},
        {R"G({name: {_nin: ["Pod-1", "Zed"]}})G", {"pod-2", "Pod-3"}},
        {R"G({name: {_in: []}})G", {}},
        {R"G({battery_percentage: {_is_null: true}})G", {"Pod-3"}},
        {R"G({battery_percentage: {_is_null: false}})G", {"Pod-1", "pod-2", "Zed"}},
        {R"G({battery_percentage: {_gt: 50}})G", {"Pod-1"}},
        {R"G({battery_percentage: {_gte: 50}})G", {"Pod-1", "Zed"}},
        {R"G({battery_percentage: {_lt: 50}})G", {"pod-2"}},
        {R"G({battery_percentage: {_lte: 50}})G", {"pod-2", "Zed"}},
        {R"G({name: {_like: "Pod-%"}})G", {"Pod-1", "Pod-3"}},
        {R"G({name: {_ilike: "pod-%"}})G", {"Pod-1", "pod-2", "Pod-3"}},
        {R"G({device_serial: {_ilike: "%\\%%"}})G", {"pod-2"}},
        {R"G({device_serial: {_like: "SER\\_1"}})G", {"Pod-1"}},
        {R"G({device_serial: {_like: "SER_1"}})G", {"Pod-1"}},
        {R"G({_and: [{battery_percentage: {_gt: 10}}, {battery_percentage: {_lt: 60}}]})G", {"pod-2", "Zed"}},
        {R"G({_or: [{name: {_eq: "Zed"}}, {battery_percentage: {_is_null: true}}]})G", {"Zed", "Pod-3"}},
        {R"G({_not: {name: {_ilike: "pod%"}}})G", {"Zed"}},
        {R"G({_not: {battery_percentage: {_gt: 30}}})G", {"pod-2", "Pod-3"}},
        {R"G({name: {}})G", {"Pod-1", "pod-2", "Pod-3", "Zed"}},
        {R"G({})G", {"Pod-1", "pod-2", "Pod-3", "Zed"}},
        {R"G({name: {_eq: null}})G", {"Pod-1", "pod-2", "Pod-3", "Zed"}},
    };
    for (const auto& c : cases) {
        Json r = as(coachA, std::string("query { pod(where: ") + c.where + ") { name } }");
        // A query error ends the whole test here, whereas a mismatch in the EXPECT below is
        // reported with its where text and the loop goes on to the next case.
        ASSERT_FALSE(r.contains("errors")) << c.where << " " << r.dump();
        std::set<std::string> got;
        for (const auto& row : r["data"]["pod"]) got.insert(row["name"].get<std::string>());
        EXPECT_EQ(got, c.names) << c.where;
    }
}

TEST_F(QueryTest, OrderingWithNulls) {
    // Single-letter names let the loop below join the result rows into one string that spells out
    // their order.
    for (auto [name, battery] : std::vector<std::pair<const char*, Json>>{{"a", 30}, {"b", nullptr}, {"c", 10}, {"d", 20}})
        insertRow("pod", {{"name", name}, {"battery_percentage", battery}, {"coach_user_id", coachA}});
    // Nulls sort as if larger than any value, as in PostgreSQL: plain asc puts b last and plain
    // desc puts it first. For example, desc_nulls_last gives 30, 20, 10, null, which reads "adcb".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"asc", "cdab"},           {"desc", "badc"},           {"asc_nulls_first", "bcda"},
        {"asc_nulls_last", "cdab"}, {"desc_nulls_first", "badc"}, {"desc_nulls_last", "adcb"}};
    for (const auto& [dir, expected] : cases) {
        Json r = as(coachA, "query { pod(order_by: {battery_percentage: " + dir + "}) { name } }");
        std::string got;
        for (const auto& row : r["data"]["pod"]) got += row["name"].get<std::string>();
        EXPECT_EQ(got, expected) << dir << " " << r.dump();
    }
    // An unknown direction must produce an error that mentions order_by rather than fall back to
    // some default order.
    Json bad = as(coachA, "query { pod(order_by: {battery_percentage: sideways}) { name } }");
    EXPECT_NE(firstError(bad).find("order_by"), std::string::npos) << bad.dump();
}

TEST_F(QueryTest, OrderThroughObjectRelationshipAndDistinctOn) {
    // Links coachB's session to teamA as well, so the team has two sessions with different dates
    // to sort through the relationship.
    insertRow("session_teams", {{"session_id", sessionB}, {"team_id", teamA}});
    Json r = server->execute(R"G(
        query GetSessionsByTeam($team_id: uuid!, $limit: Int = 20, $offset: Int = 0) {
          session_teams(where: {team_id: {_eq: $team_id}, session: {deleted_at: {_is_null: true}}},
                        order_by: {session: {date: desc}}, limit: $limit, offset: $offset) { session { name } }
        })G", {{"team_id", teamA}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    ASSERT_EQ(r["data"]["session_teams"].size(), 2u);
    // Other is dated 2 March and Morning 1 March, so descending order by the related session's
    // date puts Other first.
    EXPECT_EQ(r["data"]["session_teams"][0]["session"]["name"], "Other");
    EXPECT_EQ(r["data"]["session_teams"][1]["session"]["name"], "Morning");

    insertRow("team_players", {{"team_id", teamGeneric}, {"player_id", playerA1}});
    Json d = server->execute(R"G(
        query GetActiveTeamsForPlayers($playerIds: [uuid!]!) {
          team_players(where: {player_id: {_in: $playerIds}, is_active: {_eq: true}}, distinct_on: team_id) { team_id }
        })G", {{"playerIds", {playerA1, playerA2, playerB1}}});
    ASSERT_FALSE(d.contains("errors")) << d.dump();
    // A multiset keeps duplicates, so a team_id returned twice would fail the comparison, which a
    // plain set would hide. Ben's inactive membership is removed by the where clause.
    std::multiset<std::string> teams;
    for (const auto& row : d["data"]["team_players"]) teams.insert(row["team_id"].get<std::string>());
    EXPECT_EQ(teams, (std::multiset<std::string>{teamA, teamB, teamGeneric}));
}

TEST_F(QueryTest, FragmentsAliasesDirectivesAndAbsentVariables) {
    insertRow("session_templates", {{"name", "Rugby basics"}, {"sport", "rugby"}, {"activity", "training"}, {"created_by_user_id", coachA}});
    // Has no creator, so coachA can match it only through is_public in the _or filter.
    insertRow("session_templates", {{"name", "Netball basics"}, {"sport", "netball"}, {"activity", "training"}, {"is_public", true}});
    const char* doc = R"G(
        fragment T on session_templates { id name ...on session_templates { sport } }
        query GET_TEMPLATES($userId: uuid!, $sport: String, $activity: String, $withId: Boolean = false) {
          session_templates(where: {deleted_at: {_is_null: true},
                                    _or: [{created_by_user_id: {_eq: $userId}}, {is_public: {_eq: true}}],
                                    sport: {_eq: $sport}, activity: {_eq: $activity}},
                            order_by: [{is_system_template: desc}, {name: asc}]) {
            ...T
            label: name
            id @include(if: $withId)
            __typename
          }
        })G";
    // sport is left out of the variables, so its _eq condition drops away and both templates
    // match. If it were compared as null instead, the list would be empty.
    Json all = as(coachA, doc, {{"userId", coachA}, {"activity", "training"}});
    ASSERT_FALSE(all.contains("errors")) << all.dump();
    ASSERT_EQ(all["data"]["session_templates"].size(), 2u);
    // Neither template sets is_system_template, so the tie falls to name, and Netball sorts before
    // Rugby.
    EXPECT_EQ(all["data"]["session_templates"][0]["label"], "Netball basics");
    EXPECT_EQ(all["data"]["session_templates"][0]["__typename"], "session_templates");
    // With sport supplied, the same condition takes effect and only the rugby template is left.
    Json rugby = as(coachA, doc, {{"userId", coachA}, {"activity", "training"}, {"sport", "rugby"}});
    ASSERT_EQ(rugby["data"]["session_templates"].size(), 1u);
    EXPECT_EQ(rugby["data"]["session_templates"][0]["sport"], "rugby");

    Json typename_ = as(coachA, "query HealthPing { __typename }");
    EXPECT_EQ(typename_["data"]["__typename"], "query_root");
}

TEST_F(QueryTest, ComputedColumnsAndAggregateNodesAndAverages) {
    Json r = as(coachA, R"G(
        query CHECK_SESSION_DATA_EXISTS($sessionId: uuid!) {
          session_data_aggregate(where: {session_id: {_eq: $sessionId}}) {
            aggregate { count avg { total_distance_m } count_players: count(columns: player_id, distinct: true) }
            nodes { player_id duration_seconds avg_speed_ms __typename }
          }
        })G", {{"sessionId", sessionA}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    const Json& a = r["data"]["session_data_aggregate"];
    EXPECT_EQ(a["aggregate"]["count"], 2);
    EXPECT_EQ(a["aggregate"]["count_players"], 2);
    // The average is (5000 + 3000) / 2 = 4000.
    EXPECT_DOUBLE_EQ(a["aggregate"]["avg"]["total_distance_m"].get<double>(), 4000.0);
    ASSERT_EQ(a["nodes"].size(), 2u);
    // The query asks for no order on nodes, so they are indexed by player id before being checked.
    std::map<std::string, Json> byPlayer;
    for (const auto& n : a["nodes"]) byPlayer[n["player_id"]] = n;
    EXPECT_EQ(byPlayer[playerA1]["duration_seconds"], 2500);
    // Average speed is distance over duration: 5000 / 2500 = 2.0.
    EXPECT_DOUBLE_EQ(byPlayer[playerA1]["avg_speed_ms"].get<double>(), 2.0);
    EXPECT_EQ(byPlayer[playerA2]["duration_seconds"], 0);
    EXPECT_DOUBLE_EQ(byPlayer[playerA2]["avg_speed_ms"].get<double>(), 3000.0); // under one second: / 1

    // Computed columns are read-only. Trying to set one must fail with an error that says so.
    Json w = as(coachA, "mutation { update_session_data(where: {}, _set: {duration_seconds: 3}) { affected_rows } }");
    EXPECT_NE(firstError(w).find("computed"), std::string::npos) << w.dump();
}

TEST_F(QueryTest, NestedListsWithTheirOwnLimitPerParent) {
    // Creates segments A0, A1 and A2 starting at 0, 10 and 20, one more than the nested limit used
    // below.
    for (int i = 0; i < 3; ++i)
        insertRow("session_segments", {{"session_id", sessionA}, {"title", "A" + std::to_string(i)}, {"start", i * 10}, {"end", i * 10 + 5}});
    insertRow("session_segments", {{"session_id", sessionB}, {"title", "B0"}, {"start", 0}, {"end", 5}});
    Json r = server->execute(R"G(
        query { sessions(order_by: {name: asc}) { name session_segments(order_by: {start: desc}, limit: 2) { title start } } })G");
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    std::map<std::string, Json> byName;
    for (const auto& s : r["data"]["sessions"]) byName[s["name"]] = s["session_segments"];
    // The limit applies to each parent separately. Morning keeps the latest two of its three
    // segments, A2 then A1, and Other still gets its single one; a limit of 2 across all sessions
    // could not return these three rows.
    ASSERT_EQ(byName["Morning"].size(), 2u);
    EXPECT_EQ(byName["Morning"][0]["title"], "A2");
    EXPECT_EQ(byName["Morning"][0]["start"], 20);
    EXPECT_EQ(byName["Other"].size(), 1u);
    EXPECT_TRUE(byName["Planned"].empty());
}

} // namespace
} // namespace kv::devserver::test
