/*
 * Sends a development server input meant to break it, then checks the LIKE matcher, the schema and
 * the document parser on their own. The SafetyTest cases send GraphQL as one coach and look both
 * at the answer and at the number of stored teams, so a refused request that still wrote something
 * shows up too. SetUp has to run first, because it inserts the user whom the requests and the
 * coach_user_id of the teams refer to. The DevServerParts cases call their parts directly, without
 * the fixture.
 */
#include "devserver/graphql_document.h"
#include "devserver/schema.h"
#include "devserver/store.h"
#include "devserver/test_support.h"

namespace kv::devserver::test {
namespace {

// The entries must stay distinct, even with case ignored, because the tests expect exactly one
// team for each name. Only one may begin with "ünï", or the count for the pattern "ÜNÏ%" below is
// wrong.
const std::vector<std::string> kHostile = {
    "'", "''", "\"", "'; DROP TABLE teams; --", "\" OR 1=1 --", "%", "_", "%_%", "\\", "\\%", ";", "--", "/* x */",
    "*/", "Robert'); DELETE FROM teams;--", "ünïcødé ☃ 😀", "\x01\x02", "a\nb", "X-Hasura-User-Id", "$1", "?", "NULL",
};

class SafetyTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        insertUser(coachA, "Alice");
    }
    int64_t teamCount() {
        return seed("query { teams_aggregate { aggregate { count } } }")["teams_aggregate"]["aggregate"]["count"].get<int64_t>();
    }
};

TEST_F(SafetyTest, HostileStringsAreDataNotSql) {
    for (size_t i = 0; i < kHostile.size(); ++i) {
        Json r = as(coachA, "mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { name } }",
                    {{"o", {{"name", kHostile[i]}, {"coach_user_id", coachA}, {"description", kHostile[i]}}}});
        ASSERT_FALSE(r.contains("errors")) << i << r.dump();
        EXPECT_EQ(r["data"]["insert_teams_one"]["name"], kHostile[i]);
    }
    EXPECT_EQ(teamCount(), int64_t(kHostile.size()));
    for (const auto& s : kHostile) {
        Json eq = as(coachA, "query($n: String!) { teams(where: {name: {_eq: $n}}) { name } }", {{"n", s}});
        ASSERT_EQ(eq["data"]["teams"].size(), 1u) << s << eq.dump();
        EXPECT_EQ(eq["data"]["teams"][0]["name"], s);
        // As a pattern with its wildcards escaped, a string matches only itself.
        std::string escaped;
        // Going byte by byte is enough for UTF-8, since the bytes of a multi-byte character are
        // all above 0x7F and can't equal one of the three special ones. "%_%" becomes "\%\_\%",
        // while "$1" stays as it is.
        for (char c : s) {
            if (c == '%' || c == '_' || c == '\\') escaped += '\\';
            escaped += c;
        }
        Json like = as(coachA, "query($p: String!) { teams(where: {name: {_ilike: $p}}) { name } }", {{"p", escaped}});
        ASSERT_EQ(like["data"]["teams"].size(), 1u) << s << like.dump();
        // In the text of the document itself, as a literal.
        Json literal = as(coachA, "query { teams(where: {name: {_eq: " + Json(s).dump() + "}}) { name } }");
        // The parser may refuse the literal form of a string, but a document that it accepts has
        // to find the one row.
        if (!literal.contains("errors")) {
            EXPECT_EQ(literal["data"]["teams"].size(), 1u) << s;
        }
    }
    // The unescaped wildcards behave as wildcards, and case folds for Unicode too.
    EXPECT_EQ(as(coachA, "query { teams(where: {name: {_ilike: \"%\"}}) { name } }")["data"]["teams"].size(), kHostile.size());
    // The upper-case pattern finds the lower-case "ünïcødé ☃ 😀", which needs case folding beyond
    // ASCII.
    EXPECT_EQ(as(coachA, "query { teams(where: {name: {_ilike: \"ÜNÏ%\"}}) { name } }")["data"]["teams"].size(), 1u);
    // A placeholder of the row rules written by a client is only a string.
    Json ph = as(coachA, "query { teams(where: {coach_user_id: {_eq: \"X-Hasura-User-Id\"}}) { name } }");
    // If the server put the caller's id in place of this text, the query would return the coach's
    // teams. It is read as a uuid instead, which fails.
    EXPECT_EQ(firstCode(ph), "data-exception") << ph.dump();
    EXPECT_EQ(teamCount(), int64_t(kHostile.size()));
}

TEST_F(SafetyTest, HostileNamesAreRefusedByTheSchema) {
    for (const auto& s : kHostile) {
        std::string name = Json(s).dump();
        // Each document is valid apart from the hostile string, which stands where a name belongs:
        // a column, an operator, a sort direction, a constraint. The on_conflict documents insert
        // an empty list, so the refusal can't come from a row.
        std::vector<std::pair<std::string, Json>> docs = {
            {"query($w: teams_bool_exp!) { teams(where: $w) { id } }", {{"w", {{s, {{"_eq", "x"}}}}}}},
            {"query($w: teams_bool_exp!) { teams(where: $w) { id } }", {{"w", {{"name", {{s, "x"}}}}}}},
            {"query($o: teams_order_by!) { teams(order_by: $o) { id } }", {{"o", {{s, "asc"}}}}},
            {"query($o: teams_order_by!) { teams(order_by: $o) { id } }", {{"o", {{"name", s}}}}},
            {"query($d: [teams_select_column!]) { teams(distinct_on: $d) { id } }", {{"d", {s}}}},
            {"mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { id } }", {{"o", {{"name", "n"}, {s, 1}}}}},
            {"mutation($s: teams_set_input!) { update_teams(where: {}, _set: $s) { affected_rows } }", {{"s", {{s, "x"}}}}},
            {"mutation($c: teams_constraint!) { insert_teams(objects: [], on_conflict: {constraint: $c, update_columns: []}) { affected_rows } }",
             {{"c", s}}},
            {"mutation($u: [teams_update_column!]!) { insert_teams(objects: [], on_conflict: {constraint: teams_pkey, update_columns: $u}) { affected_rows } }",
             {{"u", {s}}}},
        };
        for (const auto& [doc, vars] : docs) {
            Json r = as(coachA, doc, vars);
            ASSERT_TRUE(r.contains("errors")) << s << " " << doc << " " << r.dump();
            EXPECT_TRUE(firstCode(r) == "validation-failed" || firstCode(r) == "parse-failed") << r.dump();
        }
    }
    // One of the inserts had a good name next to the hostile column. A count of zero shows that it
    // was refused whole and not stored without the bad field.
    EXPECT_EQ(teamCount(), 0);
    Json table = as(coachA, "query { sqlite_master { name } }");
    // sqlite_master is SQLite's own catalogue table. The query fields come from the schema, so a
    // table that exists only in the database can't be reached by its name.
    EXPECT_NE(firstError(table).find("not found in type: 'query_root'"), std::string::npos);
}

TEST_F(SafetyTest, MalformedDocumentsAndVariablesGiveClearErrors) {
    const std::vector<std::string> docs = {
        "", "{", "}", "query {", "query { teams { id }", "query { teams { } }", "query { teams(where: {name: }) { id } }",
        "query { teams(where: {name: {_eq: \"x}}) { id } }", "query ($x) { teams { id } }", "mutation { insert_teams_one(object: {name: \"a\", name: \"b\"}) { id } }",
        "query { ...Missing }", "fragment F on teams { ...F } query { teams { ...F } }", std::string(200, '{'),
        "query { teams(limit: -1) { id } }", "query { teams(limit: \"5\") { id } }", "query { teams(where: [1]) { id } }",
        "query { teams { id { name } } }", "query { teams }", "query { nope { id } }", "query A { __typename } query B { __typename }",
        "subscription { teams { id } }", "query { teams(color: red) { id } }", "query { teams @bogus { id } }",
        "query { teams(where: {name: {_eq: $undeclared}}) { id } }", "query { teams(where: {id: {_eq: \"not-a-uuid\"}}) { id } }",
        "query { teams(where: {is_generic: {_eq: \"yes\"}}) { id } }", "query { teams(where: {name: {_ilike: 5}}) { id } }",
        "query { teams(where: {is_generic: {_ilike: \"x\"}}) { id } }", "query { teams_by_pk { id } }",
        "mutation { update_teams(where: {}) { affected_rows } }", "query { teams_aggregate { aggregate { sum { name } } } }",
    };
    for (const auto& d : docs) {
        Json r = as(coachA, d);
        ASSERT_TRUE(r.contains("errors")) << d << " " << r.dump();
        EXPECT_FALSE(firstError(r).empty()) << d;
        // An error must not come with partial results: data is either absent or null.
        EXPECT_FALSE(r.contains("data") && !r["data"].is_null()) << d;
    }
    // These documents are well formed, so the error has to come from the variables: one missing
    // although its type ends in "!", a value of another JSON type, or text that its column can't
    // take. Nothing is converted on the way, so "true" is no Boolean and 5 is no name.
    const std::vector<std::pair<std::string, Json>> wrongVars = {
        {"query($id: uuid!) { teams_by_pk(id: $id) { id } }", Json::object()},
        {"query($id: uuid!) { teams_by_pk(id: $id) { id } }", {{"id", 5}}},
        {"query($id: uuid!) { teams_by_pk(id: $id) { id } }", {{"id", "'; DROP TABLE teams; --"}}},
        {"query($l: Int) { teams(limit: $l) { id } }", {{"l", "ten"}}},
        {"query($b: Boolean!) { teams(where: {is_generic: {_eq: $b}}) { id } }", {{"b", "true"}}},
        {"query($w: teams_bool_exp!) { teams(where: $w) { id } }", {{"w", "name = 'x'"}}},
        {"query($x: NoSuchType) { teams { id } }", {{"x", 1}}},
        {"mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { id } }", {{"o", {{"name", 5}}}}},
        {"mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { id } }", {{"o", {{"name", "n"}, {"created_at", "yesterday"}}}}},
    };
    for (const auto& [d, v] : wrongVars) {
        Json r = as(coachA, d, v);
        ASSERT_TRUE(r.contains("errors")) << d << " " << v.dump() << " " << r.dump();
    }
    // Sent as raw text, since a body that isn't JSON can't be built from a Json value.
    auto raw = postRaw(nam, server->graphqlUrl(), "{not json", tokenFor(coachA));
    EXPECT_EQ(raw.status, 400);
    EXPECT_EQ(raw.body["errors"][0]["extensions"]["code"], "invalid-json");
    // Valid JSON without a query gets the same code as text that doesn't parse.
    auto noQuery = postRaw(nam, server->graphqlUrl(), "{\"variables\": {}}", tokenFor(coachA));
    EXPECT_EQ(noQuery.body["errors"][0]["extensions"]["code"], "invalid-json");
    EXPECT_EQ(teamCount(), 0);
    // The server still answers.
    EXPECT_FALSE(as(coachA, "query { teams { id } }").contains("errors"));
}

TEST(DevServerParts, LikeMatcher) {
    struct Case { const char* value; const char* pattern; bool ci; bool match; };
    // The pattern has to cover the whole value, so "a_" doesn't match "abc". A backslash makes the
    // next wildcard literal: the C++ text "a\\%c" is the pattern a\%c, which matches "a%c" but not
    // "abc". With ci set, case is ignored outside ASCII too, and a % may stand for nothing, so it
    // matches the empty value.
    const std::vector<Case> cases = {
        {"abc", "abc", false, true},   {"abc", "ABC", false, false}, {"abc", "ABC", true, true},   {"abc", "a%", false, true},
        {"abc", "%c", false, true},    {"abc", "a_c", false, true},  {"abc", "a_", false, false}, {"a%c", "a\\%c", false, true},
        {"abc", "a\\%c", false, false}, {"a_c", "a\\_c", false, true}, {"abc", "a\\_c", false, false}, {"", "%", false, true},
        {"ÄÖÜ", "äöü", true, true}, {"Ünï", "ünï", true, true}, {"xaaab", "%a%b", false, true}, {"ab", "%%%", false, true},
    };
    for (const auto& c : cases) EXPECT_EQ(likeMatch(c.value, c.pattern, c.ci), c.match) << c.value << " " << c.pattern;
}

TEST(DevServerParts, SchemaHoldsTheNamedConstraintsAndCreatesCleanly) {
    const Schema& s = Schema::instance();
    const std::vector<std::pair<const char*, const char*>> constraints = {
        {"team_players", "team_players_team_id_player_id_key"},
        {"player_sports", "player_sports_player_id_sport_value_key"},
        {"session_segments", "session_segments_pkey"},
        {"session_data", "unique_session_player"},
        {"session_players", "session_players_session_id_player_id_key"},
        {"player_pod_assignments", "player_pod_assignments_session_id_pod_id_filename_key"},
        {"session_metric_visibility", "session_metric_visibility_session_id_metric_key_key"},
        {"user_metric_preferences", "user_metric_preferences_pkey"},
        {"session_metric_selection", "session_metric_selection_pkey"},
        {"session_teams", "session_teams_session_id_team_id_key"},
        {"metric_thresholds", "metric_thresholds_team_id_key"},
        {"metric_thresholds", "metric_thresholds_session_id_key"},
        {"metric_profile_overrides", "metric_profile_overrides_team_id_key"},
    };
    for (const auto& [t, c] : constraints) {
        // This must stop the test, because the next line goes through the pointer. A table may
        // appear twice in the list, once for each of its constraints.
        ASSERT_NE(s.table(t), nullptr) << t;
        EXPECT_NE(s.table(t)->constraint(c), nullptr) << c;
    }
    Store store("");
    for (const auto& sql : s.createStatements()) EXPECT_NO_THROW(store.exec(sql)) << sql;
    // The key names column b, but the table declares only a, so parsing has to fail and not leave
    // the error to the database.
    EXPECT_THROW(Schema::parse("table t\n  a text\n  pk b\n"), std::runtime_error);
}

TEST(DevServerParts, DocumentParser) {
    GDocument d = parseDocument(R"G(
        # comment
        query Q($a: [uuid!]! = [], $b: String = "x\u00e9") @x { t: teams(where: {name: {_eq: """block"""}}) { id ...F } }
        fragment F on teams { name })G");
    ASSERT_EQ(d.operations.size(), 1u);
    EXPECT_EQ(d.operations[0].variables[0].type.toString(), "[uuid!]!");
    EXPECT_EQ(d.operations[0].variables[1].defaultValue->text, "x\xc3\xa9");
    EXPECT_EQ(d.operations[0].selections[0].alias, "t");
    EXPECT_EQ(d.operations[0].selections[0].name, "teams");
    // The path goes from the first argument, where, through its field name to the field _eq, whose
    // block string loses its three quotes on either side.
    EXPECT_EQ(d.operations[0].selections[0].arguments[0].second.fields[0].second.fields[0].second.text, "block");
    EXPECT_EQ(d.fragments.count("F"), 1u);
    // A number needs a digit after its point, and in the next line the word fragment needs a name
    // after it.
    EXPECT_THROW(parseDocument("query { a(x: 1.) }"), DocumentError);
    EXPECT_THROW(parseDocument("query { a(x: $v) } fragment"), DocumentError);
}

} // namespace
} // namespace kv::devserver::test
