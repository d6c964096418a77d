/*
 * Tests GraphQL mutations against the dev server: nested inserts, upserts, updates, deletes with
 * cascades, constraint errors, account removal and pod ownership. The fixture stores a small world
 * owned by coach A, and each test sends its mutation under a coach's token and then checks the
 * reply, the stored rows or both. Rows are read back through seed or count, so a check does not
 * rest on the mutation's own reply alone. Several tests depend on the order of their writes, since
 * a later write is meant to collide with an earlier one.
 */
#include "devserver/test_support.h"

namespace kv::devserver::test {
namespace {

class MutationTest : public DevServerTest {
protected:
    // Users come first because the other rows name coachA. The two sports must exist before a test
    // gives a player a sport, as player_sports leads to sports_enum through its sport
    // relationship.
    void SetUp() override {
        DevServerTest::SetUp();
        insertUser(coachA, "Alice");
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Morning"}, {"user_id", coachA}});
        insertRow("pod", {{"id", podA}, {"name", "Pod A"}, {"coach_user_id", coachA}});
        insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
        insertRow("sports_enum", {{"value", "soccer"}, {"title", "Soccer"}});
    }
    // Builds the query from the table name and a GraphQL filter written as text; the default "{}"
    // sets no condition and counts the whole table. It reads through seed, not through a coach's
    // token.
    int64_t count(const std::string& table, const std::string& where = "{}") {
        Json d = seed("query { " + table + "_aggregate(where: " + where + ") { aggregate { count } } }");
        return d[table + "_aggregate"]["aggregate"]["count"].get<int64_t>();
    }
};

// The children are sent inside the player and carry no player_id, so the server has to fill it in
// from the new parent row. Fields left out on purpose, such as is_generic, is_active and the
// second sport's is_primary, show the column defaults.
TEST_F(MutationTest, NestedInsertOfPlayerWithMembershipAndSports) {
    Json player = {{"first_name", "Dan"}, {"last_name", "Lee"}, {"coach_id", coachA}, {"created_by_user_id", coachA},
                   {"is_managed", true}, {"date_of_birth", "2010-05-04T00:00:00.000"}, {"weight_kg", 61.5},
                   {"team_players", {{"data", {{{"team_id", teamA}, {"jersey_number", "9"}, {"role", "captain"}}}}}},
                   {"player_sports", {{"data", {{{"sport_value", "rugby"}, {"is_primary", true}}, {{"sport_value", "soccer"}}}}}}};
    Json r = as(coachA, R"G(
        mutation CreateManagedPlayer($player: players_insert_input!) { insert_players_one(object: $player) { id } })G",
                {{"player", player}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    std::string id = r["data"]["insert_players_one"]["id"];
    // Reads the player back by the returned id with both child lists. The sports are sorted by
    // value, so index 0 is rugby and index 1 is soccer whatever order they were stored in.
    Json p = seed(R"G(query($id: uuid!) { players_by_pk(id: $id) {
        date_of_birth weight_kg is_generic
        team_players { team_id jersey_number role is_active joined_at }
        player_sports(order_by: {sport_value: asc}) { sport_value is_primary sport { title } } } })G",
                  {{"id", id}})["players_by_pk"];
    // The input had a time part, "2010-05-04T00:00:00.000"; a date column keeps only the day.
    EXPECT_EQ(p["date_of_birth"], "2010-05-04");
    EXPECT_DOUBLE_EQ(p["weight_kg"].get<double>(), 61.5);
    EXPECT_EQ(p["is_generic"], false);
    ASSERT_EQ(p["team_players"].size(), 1u);
    EXPECT_EQ(p["team_players"][0]["team_id"], teamA);
    EXPECT_EQ(p["team_players"][0]["is_active"], true);
    // joined_at was not sent, so a value here comes from the column's default.
    EXPECT_FALSE(p["team_players"][0]["joined_at"].is_null());
    ASSERT_EQ(p["player_sports"].size(), 2u);
    EXPECT_EQ(p["player_sports"][0]["sport"]["title"], "Rugby");
    // Soccer was sent without is_primary, so this is the default and not a stored false from the
    // input.
    EXPECT_EQ(p["player_sports"][1]["is_primary"], false);
}

TEST_F(MutationTest, TemplateWithNestedDrillsAndDefaultEmptyPeriods) {
    // $periods is not passed, so its declared default of an empty list reaches the nested insert,
    // which must accept empty data and write no child rows. $isPublic and $sessionClassification
    // are not passed either and have no default in the document.
    Json r = as(coachA, R"G(
        mutation CREATE_TEMPLATE($name: String!, $sport: String!, $activity: String!, $createdByUserId: uuid!,
                                 $isPublic: Boolean, $sessionClassification: String,
                                 $drills: [template_drills_insert_input!]! = [], $periods: [match_template_periods_insert_input!]! = []) {
          insert_session_templates_one(object: {name: $name, sport: $sport, activity: $activity, created_by_user_id: $createdByUserId,
                                                is_public: $isPublic, session_classification: $sessionClassification,
                                                template_drills: {data: $drills}, match_template_periods: {data: $periods}}) { id name }
        })G",
                {{"name", "Drills"}, {"sport", "rugby"}, {"activity", "training"}, {"createdByUserId", coachA},
                 {"drills", {{{"name", "Warm up"}, {"planned_duration_minutes", 10}, {"order_index", 0}},
                             {{"name", "Sprints"}, {"planned_duration_minutes", 15}, {"order_index", 1}}}}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    // Both drills from the list were stored, although neither names the template it belongs to.
    EXPECT_EQ(count("template_drills"), 2);
    EXPECT_EQ(count("match_template_periods"), 0);
    // Absent variables leave their columns to the defaults.
    Json t = seed("query { session_templates { is_public session_classification } }");
    EXPECT_EQ(t["session_templates"][0]["is_public"], false);
}

// Each constraint that on_conflict names: a second insert of the same key updates (or keeps) the row.
TEST_F(MutationTest, EachOnConflictConstraint) {
    const std::string userId = coachA;
    // With this row already there, even the first write of the session_players case is a conflict:
    // the status goes from "invited" to "confirmed" to "declined" and the table still holds one
    // row.
    insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA1}, {"status", "invited"}});
    // One upsert played twice. first and second share the key behind constraint, updateColumns is
    // pasted into the mutation as written, and expected is the value of column after the second
    // write.
    struct Case {
        std::string table, constraint, updateColumns;
        Json first, second;
        std::string column;
        Json expected;
    };
    // The session_segments case conflicts on the primary key, so both writes must send the same
    // id.
    const std::string seg = "5a000000-0000-4000-8000-00000000000a";
    // Most of these lists name the checked column, so the second value wins: jersey_number goes
    // from "1" to "2". Two cases show the opposite. player_sports has an empty list, so is_primary
    // stays true although false was sent, and session_teams lists only team_id, so
    // added_by_user_id stays null although a user was sent.
    const std::vector<Case> cases = {
        {"team_players", "team_players_team_id_player_id_key", "[is_active, left_at, jersey_number, role]",
         {{"team_id", teamA}, {"player_id", playerA1}, {"jersey_number", "1"}},
         {{"team_id", teamA}, {"player_id", playerA1}, {"jersey_number", "2"}, {"is_active", true}, {"left_at", nullptr}}, "jersey_number", "2"},
        {"player_sports", "player_sports_player_id_sport_value_key", "[]",
         {{"player_id", playerA1}, {"sport_value", "rugby"}, {"is_primary", true}},
         {{"player_id", playerA1}, {"sport_value", "rugby"}, {"is_primary", false}}, "is_primary", true},
        {"session_segments", "session_segments_pkey", "[start, end, title, player_id]",
         {{"id", seg}, {"session_id", sessionA}, {"title", "S"}, {"start", 0}, {"end", 50}},
         {{"id", seg}, {"session_id", sessionA}, {"title", "S2"}, {"start", 10}, {"end", 60}}, "title", "S2"},
        {"session_data", "unique_session_player", "[total_distance_m, updated_at]",
         {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 100}, {"position", "wing"}},
         {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 200}, {"position", "prop"}}, "total_distance_m", 200},
        {"session_players", "session_players_session_id_player_id_key", "[status, notes, updated_at]",
         {{"session_id", sessionA}, {"player_id", playerA1}, {"status", "confirmed"}},
         {{"session_id", sessionA}, {"player_id", playerA1}, {"status", "declined"}}, "status", "declined"},
        {"player_pod_assignments", "player_pod_assignments_session_id_pod_id_filename_key", "[player_id, notes, updated_at]",
         {{"session_id", sessionA}, {"pod_id", podA}, {"source_filename", "a.csv"}, {"notes", "x"}},
         {{"session_id", sessionA}, {"pod_id", podA}, {"source_filename", "a.csv"}, {"player_id", playerA1}, {"notes", "y"}}, "notes", "y"},
        {"session_metric_visibility", "session_metric_visibility_session_id_metric_key_key", "[is_visible, updated_by, updated_at]",
         {{"session_id", sessionA}, {"metric_key", "total_distance_m"}, {"is_visible", true}},
         {{"session_id", sessionA}, {"metric_key", "total_distance_m"}, {"is_visible", false}}, "is_visible", false},
        {"user_metric_preferences", "user_metric_preferences_pkey", "[visible_keys, updated_at]",
         {{"user_id", userId}, {"visible_keys", {"a"}}},
         {{"user_id", userId}, {"visible_keys", {"b", "c"}}, {"updated_at", "now()"}}, "visible_keys", Json::array({"b", "c"})},
        {"session_metric_selection", "session_metric_selection_pkey", "[visible_keys, updated_by, updated_at]",
         {{"session_id", sessionA}, {"visible_keys", {"a"}}},
         {{"session_id", sessionA}, {"visible_keys", {"z"}}, {"updated_by", userId}}, "visible_keys", Json::array({"z"})},
        {"session_teams", "session_teams_session_id_team_id_key", "[team_id]",
         {{"session_id", sessionA}, {"team_id", teamA}},
         {{"session_id", sessionA}, {"team_id", teamA}, {"added_by_user_id", userId}}, "added_by_user_id", nullptr},
        {"metric_thresholds", "metric_thresholds_team_id_key", "[sprint_threshold_ms, updated_at]",
         {{"team_id", teamA}, {"sprint_threshold_ms", 5.5}},
         {{"team_id", teamA}, {"sprint_threshold_ms", 6.5}}, "sprint_threshold_ms", 6.5},
        {"metric_profile_overrides", "metric_profile_overrides_team_id_key", "[label, updated_at]",
         {{"team_id", teamA}, {"label", "first"}},
         {{"team_id", teamA}, {"label", "second"}}, "label", "second"},
    };
    for (const auto& c : cases) {
        // Table, constraint and column list belong to the text of the document, so they are joined
        // in; only the row travels as a variable. The selection is __typename because it can be
        // asked of any table, whatever its key columns are called.
        std::string doc = "mutation($o: " + c.table + "_insert_input!) { insert_" + c.table + "_one(object: $o, on_conflict: {constraint: " +
                          c.constraint + ", update_columns: " + c.updateColumns + "}) { __typename } }";
        Json r1 = as(coachA, doc, {{"o", c.first}});
        // A failed first write has to stop the test here, since the second would then be a plain
        // insert and show nothing about the conflict.
        ASSERT_FALSE(r1.contains("errors")) << c.constraint << r1.dump();
        Json r2 = as(coachA, doc, {{"o", c.second}});
        ASSERT_FALSE(r2.contains("errors")) << c.constraint << r2.dump();
        Json rows = seed("query { " + c.table + " { " + c.column + " } }")[c.table];
        // One row proves that the second write met the first instead of adding to it. This relies
        // on the table holding no unrelated rows.
        ASSERT_EQ(rows.size(), 1u) << c.constraint;
        EXPECT_EQ(rows[0][c.column], c.expected) << c.constraint;
    }
    // The columns a conflict does not name keep their values.
    EXPECT_EQ(seed("query { session_data { position } }")["session_data"][0]["position"], "wing");

    // The team_players case above left a row with this team and player, so the same key without
    // on_conflict is refused.
    Json dup = as(coachA, "mutation { insert_team_players_one(object: {team_id: \"" + teamA + "\", player_id: \"" + playerA1 +
                              "\"}) { id } }");
    EXPECT_NE(firstError(dup).find("Uniqueness violation"), std::string::npos) << dup.dump();
    EXPECT_NE(firstError(dup).find("team_players_team_id_player_id_key"), std::string::npos) << dup.dump();
    EXPECT_EQ(firstCode(dup), "constraint-violation");

    // The list of objects is empty, so no row can conflict; the error shows that the constraint
    // name itself is checked against the table's team_players_constraint type.
    Json unknown = as(coachA, "mutation { insert_team_players(objects: [], on_conflict: {constraint: no_such_key, update_columns: []}) { affected_rows } }");
    EXPECT_NE(firstError(unknown).find("team_players_constraint"), std::string::npos) << unknown.dump();
}

// Keys whose null is one value: a player's full-session row (no drill) and split rows, a pod's
// current assignment without a file (an ended one is outside the key), a team's threshold row
// beside a session's.
TEST_F(MutationTest, KeysWithAnOptionalColumn) {
    // The second player lets the pod case change who holds the pod while the key stays the same.
    insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"coach_id", coachA}});
    const std::string drill1 = "7a000000-0000-4000-8000-0000000000d1", drill2 = "7a000000-0000-4000-8000-0000000000d2";
    insertRow("session_drills", {{"id", drill1}, {"session_id", sessionA}, {"name", "Rondo"}});
    insertRow("session_drills", {{"id", drill2}, {"session_id", sessionA}, {"name", "Sprints"}});
    // A full-session row is one without drill_id; the split rows are made from it by adding a
    // drill.
    const Json full = {{"session_id", sessionA}, {"player_id", playerA1}};
    // Takes the object by value, so full stays unchanged and can be used again for the next row.
    // Keys in more replace those of the same name.
    const auto with = [](Json o, const Json& more) {
        o.update(more);
        return o;
    };
    struct Case {
        std::string table, constraint, updateColumns;
        // Sent in this order, as a later write is meant to meet an earlier one.
        std::vector<Json> writes;
        std::string column;
        Json expected; // the column of the stored rows, ascending
    };
    // In session_data, 100 and 200 both lack a drill and share one row, which ends at 200; drill1
    // goes from 10 to 20 and drill2 is new with 30, leaving 20, 30 and 200. For the pod, the ended
    // row stays, "second" replaces "first", and the row with a file name is separate. For the
    // thresholds, 6 replaces 5 for the team, while 7 has a session and gets its own row.
    const Case cases[] = {
        {"session_data", "unique_session_player", "[total_distance_m, updated_at]",
         {with(full, {{"total_distance_m", 100}}), with(full, {{"drill_id", drill1}, {"total_distance_m", 10}}),
          with(full, {{"drill_id", drill1}, {"total_distance_m", 20}}), with(full, {{"total_distance_m", 200}}),
          with(full, {{"drill_id", drill2}, {"total_distance_m", 30}})},
         "total_distance_m", {20, 30, 200}},
        {"player_pod_assignments", "player_pod_assignments_session_id_pod_id_filename_key", "[player_id, notes, updated_at]",
         {{{"session_id", sessionA}, {"pod_id", podA}, {"unassigned_at", "2026-01-01T10:00:00Z"}, {"notes", "ended"}},
          {{"session_id", sessionA}, {"pod_id", podA}, {"player_id", playerA1}, {"notes", "first"}},
          {{"session_id", sessionA}, {"pod_id", podA}, {"player_id", playerA2}, {"notes", "second"}},
          {{"session_id", sessionA}, {"pod_id", podA}, {"source_filename", "a.bin"}, {"notes", "file"}}},
         "notes", {"ended", "file", "second"}},
        {"metric_thresholds", "metric_thresholds_team_id_key", "[sprint_threshold_ms, updated_at]",
         {{{"team_id", teamA}, {"sprint_threshold_ms", 5}}, {{"team_id", teamA}, {"sprint_threshold_ms", 6}},
          {{"team_id", teamA}, {"session_id", sessionA}, {"sprint_threshold_ms", 7}}},
         "sprint_threshold_ms", {6, 7}},
    };
    for (const auto& c : cases) {
        const std::string doc = "mutation($o: " + c.table + "_insert_input!) { insert_" + c.table +
                                "_one(object: $o, on_conflict: {constraint: " + c.constraint +
                                ", update_columns: " + c.updateColumns + "}) { id } }";
        for (const Json& w : c.writes) {
            const Json r = as(coachA, doc, {{"o", w}});
            ASSERT_FALSE(r.contains("errors")) << c.table << r.dump();
        }
        // Sorted by the checked column, so the comparison does not depend on storage order; the
        // expected lists are written ascending to match.
        const Json stored = seed("query { " + c.table + "(order_by: {" + c.column + ": asc}) { " + c.column + " } }");
        Json values = Json::array();
        for (const Json& row : stored[c.table]) values.push_back(row[c.column]);
        EXPECT_EQ(values, c.expected) << c.table;
    }
    // Without on_conflict a second full-session row is refused by the key's name.
    const Json dup = as(coachA, "mutation($o: session_data_insert_input!) { insert_session_data_one(object: $o) { id } }",
                        {{"o", full}});
    // full still carries the session and player of the stored row and no drill. The refusal
    // therefore shows that two missing drills count as equal in this key, where plain SQL
    // uniqueness would treat nulls as distinct.
    EXPECT_NE(firstError(dup).find("unique constraint \"unique_session_player\""), std::string::npos) << dup.dump();
    EXPECT_EQ(firstCode(dup), "constraint-violation");
}

// With an empty update list a conflicting row is skipped, and a skipped row appears neither in
// affected_rows nor in returning.
TEST_F(MutationTest, UpsertReportsOnlyTheRowsWrittenInAffectedRows) {
    const char* doc = R"G(
        mutation AddPlayerSportsBatch($objects: [player_sports_insert_input!]!) {
          insert_player_sports(objects: $objects, on_conflict: {constraint: player_sports_player_id_sport_value_key, update_columns: []}) {
            affected_rows returning { sport_value }
          }
        })G";
    // The outer braces make an array with one object, so the next row can be added with push_back.
    Json objects = {{{"player_id", playerA1}, {"sport_value", "rugby"}}};
    EXPECT_EQ(as(coachA, doc, {{"objects", objects}})["data"]["insert_player_sports"]["affected_rows"], 1);
    objects.push_back({{"player_id", playerA1}, {"sport_value", "soccer"}});
    Json r = as(coachA, doc, {{"objects", objects}});
    // The batch now holds rugby, which is already stored, and soccer, which is new: two objects
    // sent, one row written.
    EXPECT_EQ(r["data"]["insert_player_sports"]["affected_rows"], 1) << r.dump();
    // Index 0 is soccer although it was sent second, because the skipped rugby row is not
    // returned.
    EXPECT_EQ(r["data"]["insert_player_sports"]["returning"][0]["sport_value"], "soccer");
}

TEST_F(MutationTest, TwoFieldMutationIsAllOrNothing) {
    // The row the delete will hit; it is also the evidence that a failed mutation puts things
    // back.
    insertRow("player_sports", {{"player_id", playerA1}, {"sport_value", "rugby"}});
    // The fields run in the order written, so the old sports are gone before the new ones arrive.
    // Turned round, the delete would also remove the rows just inserted.
    const char* doc = R"G(
        mutation ReplacePlayerSports($player_id: uuid!, $objects: [player_sports_insert_input!]!) {
          delete_player_sports(where: {player_id: {_eq: $player_id}}) { affected_rows }
          insert_player_sports(objects: $objects) { affected_rows returning { id sport_value } }
        })G";
    // The second field fails on a duplicate within its own objects: the delete is undone too.
    Json bad = as(coachA, doc, {{"player_id", playerA1},
                                {"objects", {{{"player_id", playerA1}, {"sport_value", "soccer"}}, {{"player_id", playerA1}, {"sport_value", "soccer"}}}}});
    EXPECT_NE(firstError(bad).find("Uniqueness violation"), std::string::npos) << bad.dump();
    // A failure in one field clears the whole data object, so the client does not see the delete's
    // count as if it had held.
    EXPECT_TRUE(bad["data"].is_null());
    // One rugby row means that the delete was rolled back and that the first of the two soccer
    // rows was not kept.
    Json left = seed("query { player_sports { sport_value } }")["player_sports"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["sport_value"], "rugby");

    // The same document with a single soccer row goes through: one row deleted, one inserted.
    Json ok = as(coachA, doc, {{"player_id", playerA1}, {"objects", {{{"player_id", playerA1}, {"sport_value", "soccer"}}}}});
    ASSERT_FALSE(ok.contains("errors")) << ok.dump();
    EXPECT_EQ(ok["data"]["delete_player_sports"]["affected_rows"], 1);
    EXPECT_EQ(ok["data"]["insert_player_sports"]["affected_rows"], 1);
}

TEST_F(MutationTest, UpdatesByPkAndByFilterWithNow) {
    // session_intensity is passed as an explicit null, which writes null, unlike a variable that
    // is left out. updated_at gets the text "now()", which the server must accept for a timestamp
    // column.
    Json r = as(coachA, R"G(
        mutation UpdateSession($id: uuid!, $name: String, $ball_in_play: Boolean, $session_intensity: String) {
          update_sessions_by_pk(pk_columns: {id: $id}, _set: {name: $name, ball_in_play: $ball_in_play,
                                                              session_intensity: $session_intensity, updated_at: "now()"}) {
            id name ball_in_play session_intensity updated_at
          }
        })G", {{"id", sessionA}, {"name", "Evening"}, {"ball_in_play", true}, {"session_intensity", nullptr}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    // Refers into r, so r has to stay alive and unchanged while s is in use.
    const Json& s = r["data"]["update_sessions_by_pk"];
    EXPECT_EQ(s["name"], "Evening");
    EXPECT_EQ(s["ball_in_play"], true);
    EXPECT_TRUE(s["session_intensity"].is_null());

    // An id that matches no row is not an error: the field comes back as null, and callers have to
    // test for that.
    Json missing = as(coachA, "mutation($id: uuid!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {name: \"x\"}) { id } }",
                      {{"id", "99999999-0000-4000-8000-000000000000"}});
    EXPECT_TRUE(missing["data"]["update_sessions_by_pk"].is_null()) << missing.dump();

    // Sent without read, so it relies on the default being false. The second row is already read
    // and must be left out by the filter, which makes the expected count 1 and not 2.
    insertRow("notification", {{"user_id", coachA}, {"title", "a"}});
    insertRow("notification", {{"user_id", coachA}, {"title", "b"}, {"read", true}});
    Json all = as(coachA, R"G(
        mutation MarkAllNotificationsRead($userId: uuid!) {
          update_notification(where: {user_id: {_eq: $userId}, read: {_eq: false}}, _set: {read: true}) { affected_rows }
        })G", {{"userId", coachA}});
    EXPECT_EQ(all["data"]["update_notification"]["affected_rows"], 1) << all.dump();
}

// Covers three ways a row can go: by a filter on a related table, along with its parent row, and
// by primary key.
TEST_F(MutationTest, DeletesThroughRelationshipsByPkAndCascades) {
    // Used first as the id of a session_data row and later of a session_players row; the tables
    // are separate, so the two do not clash.
    std::string row = "6a000000-0000-4000-8000-00000000000a";
    insertRow("session_data", {{"id", row}, {"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA}});
    Json points = Json::array();
    // The points carry no id of their own, so the same list can be inserted a second time after
    // the first set is deleted.
    for (int i = 0; i < 5; ++i) points.push_back({{"session_data_id", row}, {"sequence_index", i * 10}, {"velocity", 1.5}});
    seed("mutation($p: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $p) { affected_rows } }", {{"p", points}});
    // The filter finds the points through their session_data row, which holds the session and the
    // pod; the points were sent with session_data_id alone.
    Json r = as(coachA, R"G(
        mutation DELETE_GPS_CACHE_BY_SESSION_AND_POD($sessionId: uuid!, $podId: uuid!) {
          delete_gps_data_points_cache(where: {session_data: {session_id: {_eq: $sessionId}, pod_id: {_eq: $podId}}}) { affected_rows }
        })G", {{"sessionId", sessionA}, {"podId", podA}});
    EXPECT_EQ(r["data"]["delete_gps_data_points_cache"]["affected_rows"], 5) << r.dump();

    // Puts the five points back, as the delete above removed them and the cascade check would
    // otherwise pass on an empty table.
    seed("mutation($p: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $p) { affected_rows } }", {{"p", points}});
    Json d = as(coachA, R"G(
        mutation DELETE_SESSION_DATA_BY_SESSION($sessionId: uuid!) {
          delete_session_data(where: {session_id: {_eq: $sessionId}}) { affected_rows returning { id } }
        })G", {{"sessionId", sessionA}});
    // Counts only the session_data row; the five points removed with it are not added to
    // affected_rows.
    EXPECT_EQ(d["data"]["delete_session_data"]["affected_rows"], 1) << d.dump();
    EXPECT_EQ(d["data"]["delete_session_data"]["returning"][0]["id"], row);
    EXPECT_EQ(count("gps_data_points_cache"), 0); // the cache rows of the row went with it

    insertRow("session_players", {{"id", row}, {"session_id", sessionA}, {"player_id", playerA1}});
    // A delete by primary key returns the row as it was, so fields such as player_id can still be
    // read from the reply.
    Json p = as(coachA, "mutation RemovePlayerFromSession($id: uuid!) { delete_session_players_by_pk(id: $id) { id player_id } }", {{"id", row}});
    EXPECT_EQ(p["data"]["delete_session_players_by_pk"]["player_id"], playerA1) << p.dump();
    Json again = as(coachA, "mutation RemovePlayerFromSession($id: uuid!) { delete_session_players_by_pk(id: $id) { id } }", {{"id", row}});
    // Deleting the same id again gives null without an error, just like an update by primary key
    // that finds nothing.
    EXPECT_TRUE(again["data"]["delete_session_players_by_pk"].is_null());
}

// Checks that one request can carry a large batch of variables and that none of its rows is
// dropped or merged.
TEST_F(MutationTest, FiveHundredCacheRowsInOneMutation) {
    insertRow("session_data", {{"id", "6b000000-0000-4000-8000-00000000000b"}, {"session_id", sessionA}, {"player_id", playerA1}});
    Json points = Json::array();
    // sequence_index runs from 0 to 4990 in steps of ten, and elapsed_seconds from 0 to about
    // 49.9. The timestamp is the same for all points, so rows must not be told apart by it. is_hie
    // is true for i = 0, 7, 14 and so on up to 497.
    for (int i = 0; i < 500; ++i)
        points.push_back({{"session_data_id", "6b000000-0000-4000-8000-00000000000b"}, {"timestamp", "2024-03-01T09:00:00.000Z"},
                          {"elapsed_seconds", i * 0.1}, {"sequence_index", i * 10}, {"velocity", 3.2}, {"is_hie", i % 7 == 0}});
    Json r = as(coachA, R"G(
        mutation InsertGpsCachePoints($points: [gps_data_points_cache_insert_input!]!) {
          insert_gps_data_points_cache(objects: $points) { affected_rows }
        })G", {{"points", points}});
    // The reply is cut to 300 characters in the failure message to keep a long error readable.
    EXPECT_EQ(r["data"]["insert_gps_data_points_cache"]["affected_rows"], 500) << r.dump().substr(0, 300);
    // affected_rows is the server's own word; this counts what was stored.
    EXPECT_EQ(count("gps_data_points_cache"), 500);
}

// Each mutation breaks a different rule, and the checks look for the wording by which a client can
// tell them apart.
TEST_F(MutationTest, ConstraintMessages) {
    // The object leaves out the team's name, so the database refuses the null.
    Json nn = as(coachA, "mutation { insert_teams_one(object: {sport: \"x\", coach_user_id: \"" + coachA + "\"}) { id } }");
    EXPECT_NE(firstError(nn).find("Not-NULL violation"), std::string::npos) << nn.dump();
    // The session exists and the team id does not, so the team reference is what fails.
    Json fk = as(coachA, "mutation { insert_session_teams_one(object: {session_id: \"" + sessionA +
                             "\", team_id: \"99999999-0000-4000-8000-000000000000\"}) { id } }");
    EXPECT_NE(firstError(fk).find("Foreign key violation"), std::string::npos) << fk.dump();
    // ecms is not a field of the input type, so the request is refused while it is checked against
    // the schema, before a row is written.
    Json field = as(coachA, "mutation { insert_teams_one(object: {name: \"x\", ecms: 0.9}) { id } }");
    EXPECT_NE(firstError(field).find("not found in type: 'teams_insert_input'"), std::string::npos) << field.dump();
}

TEST_F(MutationTest, RemoveUserAccountRemovesOnlyTheCallersOwnRows) {
    insertRow("notification", {{"user_id", coachA}, {"title", "x"}});
    // Coach B asks to remove coach A. The id in the argument has to match the caller's token, so
    // this ends in a permission error.
    Json other = as(coachB, "mutation($id: String!) { remove_user_account(userId: $id) { success } }", {{"id", coachA}});
    EXPECT_EQ(firstCode(other), "permission-error") << other.dump();
    Json r = as(coachA, "mutation RemoveUserAccount($id: String!) { remove_user_account(userId: $id) { success } }", {{"id", coachA}});
    EXPECT_EQ(r["data"]["remove_user_account"]["success"], true) << r.dump();
    // Alice was the only user, so the table is now empty.
    EXPECT_EQ(count("user"), 0);
    EXPECT_EQ(count("notification"), 0);
    // Her notification goes with her, but the team stays although she was its coach.
    EXPECT_EQ(count("teams"), 1);
}

TEST_F(MutationTest, RemoveUserAccountRefusesAnOwnerWhoseAccountHasMembers) {
    insertUser(coachB, "Bea");
    const std::string account = "7a000000-0000-4000-8000-0000000000aa";
    insertRow("account", {{"id", account}, {"name", "Club"}, {"owner_user_id", coachA}});
    // The owner has a member row of her own here. The last removal succeeds with that row present,
    // so only other people's memberships hold her back.
    insertRow("account_member", {{"account_id", account}, {"user_id", coachA}, {"role", "owner"}});
    insertRow("account_member", {{"account_id", account}, {"user_id", coachB}, {"role", "member"}});
    const char* remove = "mutation($id: String!) { remove_user_account(userId: $id) { success } }";
    Json owner = as(coachA, remove, {{"id", coachA}});
    EXPECT_NE(firstError(owner).find("team members"), std::string::npos) << owner.dump();
    // The refused removal left both users in place.
    EXPECT_EQ(count("user"), 2);
    // A member may leave; then the owner, alone, may go too.
    Json member = as(coachB, remove, {{"id", coachB}});
    EXPECT_FALSE(member.contains("errors")) << member.dump();
    Json alone = as(coachA, remove, {{"id", coachA}});
    EXPECT_FALSE(alone.contains("errors")) << alone.dump();
    EXPECT_EQ(count("user"), 0);
}


// A pod's owner comes from the token; a serial is stored once; the serial check tells another
// coach only that it is taken.
TEST_F(MutationTest, PodOwnerFromTokenAndOneRowPerSerial) {
    insertUser(coachB, "Bea");
    // The object names no owner, so both coach_user_id and user_id in the reply have to come from
    // the caller's token.
    const char* create = R"G(mutation($s: String) { insert_pod_one(object: {name: "P", device_serial: $s, linked: true}) {
        id user_id coach_user_id linked } })G";
    Json r = as(coachA, create, {{"s", "aa:bb"}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    EXPECT_EQ(r["data"]["insert_pod_one"]["coach_user_id"], coachA);
    EXPECT_EQ(r["data"]["insert_pod_one"]["user_id"], coachA);
    const std::string id = r["data"]["insert_pod_one"]["id"];
    // The same serial from another coach is refused, so a pod cannot be registered a second time
    // under a new owner.
    EXPECT_TRUE(as(coachB, create, {{"s", "aa:bb"}}).contains("errors"));
    // The fixture's own pod has no serial and does not match the filter, so the count is of this
    // serial alone.
    EXPECT_EQ(count("pod", R"({device_serial: {_eq: "aa:bb"}})"), 1);

    const char* check = R"G(query($s: String!) { check_device_serial(args: {p_device_serial: $s}) {
        registered own linked pod_id } })G";
    // want is the whole reply object, so a wrong value in one of its four fields fails the case.
    struct Case {
        std::string who, serial;
        Json want;
    };
    // Coach A sees the full state of the pod, pod_id included. For coach B the same serial gives
    // registered true, but linked reads false though the pod is linked, and pod_id is null.
    // "AA:BB" is not found, so the match depends on case. The last serial holds a quote and SQL
    // words; it is compared as plain text and matches nothing.
    const Case cases[] = {
        {coachA, "aa:bb", {{"registered", true}, {"own", true}, {"linked", true}, {"pod_id", id}}},
        {coachB, "aa:bb", {{"registered", true}, {"own", false}, {"linked", false}, {"pod_id", nullptr}}},
        {coachA, "AA:BB", {{"registered", false}, {"own", false}, {"linked", false}, {"pod_id", nullptr}}},
        {coachB, "x' OR 1=1 --", {{"registered", false}, {"own", false}, {"linked", false}, {"pod_id", nullptr}}},
    };
    for (const Case& c : cases) {
        Json got = as(c.who, check, {{"s", c.serial}});
        EXPECT_EQ(got["data"]["check_device_serial"], c.want) << c.serial << " " << got.dump();
    }
    // Unlinked, the pod stays its coach's.
    as(coachA, R"G(mutation($id: uuid!) { update_pod_by_pk(pk_columns: {id: $id}, _set: {user_id: null, linked: false}) { id } })G",
       {{"id", id}});
    // linked now follows the update, while pod_id is still filled in for coach A. Since user_id
    // was set to null, the check must recognise her by coach_user_id.
    EXPECT_EQ(as(coachA, check, {{"s", "aa:bb"}})["data"]["check_device_serial"]["linked"], false);
    EXPECT_EQ(as(coachA, check, {{"s", "aa:bb"}})["data"]["check_device_serial"]["pod_id"], id);
    // Without a token the check gives an error instead of an answer, so even whether a serial is
    // taken is told only to a signed-in caller.
    EXPECT_TRUE(gql(check, {{"s", "aa:bb"}}).contains("errors"));
}

} // namespace
} // namespace kv::devserver::test
