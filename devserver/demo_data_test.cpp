#include "devserver/demo_data.h"

#include "devserver/test_support.h"

#include <map>
#include <set>

namespace kv::devserver::test {
namespace {

const DateTime kNow = DateTime::utc(2025, 3, 15, 12, 0);

const std::map<std::string, int> kPlanned = {
    {"user", 1},          {"coaches", 1},           {"teams", 2},           {"players", 16},
    {"player_sports", 16}, {"pod", 9},              {"team_players", 16},   {"sessions", 9},
    {"session_teams", 9}, {"session_players", 72},  {"player_pod_assignments", 69},
    {"session_segments", 18}, {"session_events", 7}, {"session_data", 69},
};

class DemoDataTest : public DevServerTest {
protected:
    std::map<std::string, int> counts() {
        std::string doc = "query {";
        for (const auto& [table, n] : kPlanned) doc += " " + table + ": " + table + "_aggregate { aggregate { count } }";
        Json d = seed(doc + " }");
        std::map<std::string, int> out;
        for (const auto& [table, n] : kPlanned) out[table] = d[table]["aggregate"]["count"].get<int>();
        return out;
    }
    Json figures() {
        return seed("query { session_data(order_by: {id: asc}) { id player_id total_distance_m max_speed_ms player_load hr_max_bpm } }")
            ["session_data"];
    }
};

TEST_F(DemoDataTest, SeedsThePlannedRowsOnce) {
    EXPECT_TRUE(seedDemoData(*server, kNow));
    EXPECT_EQ(counts(), kPlanned);

    EXPECT_FALSE(seedDemoData(*server, kNow));
    EXPECT_FALSE(seedDemoData(*server, kNow.add(Duration::fromDays(3))));
    EXPECT_EQ(counts(), kPlanned);
}

TEST_F(DemoDataTest, TheCoachOwnsTeamsSessionsAndPods) {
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
        sessions_aggregate { aggregate { count } } pod_aggregate { aggregate { count } } })G",
                                Json::object(), Access::user(demoCoachId));
    ASSERT_FALSE(mine.contains("errors")) << mine.dump();
    const Json& teams = mine["data"]["teams"];
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[0]["sport"], "soccer");
    EXPECT_EQ(teams[1]["sport"], "rugby");
    EXPECT_EQ(teams[0]["team_players_aggregate"]["aggregate"]["count"], 8);
    EXPECT_EQ(mine["data"]["sessions_aggregate"]["aggregate"]["count"], 9);
    EXPECT_EQ(mine["data"]["pod_aggregate"]["aggregate"]["count"], 9);

    Json other = server->execute("query { sessions_aggregate { aggregate { count } } }", Json::object(),
                                 Access::user("0c000000-0000-4000-8000-00000000000c"));
    EXPECT_EQ(other["data"]["sessions_aggregate"]["aggregate"]["count"], 0) << other.dump();
}

TEST_F(DemoDataTest, SessionsFallInTheLastFourWeeksWithPlausibleFigures) {
    ASSERT_TRUE(seedDemoData(*server, kNow));
    Json d = seed(R"G(query($from: timestamptz!, $to: timestamptz!) {
        inside: sessions_aggregate(where: {start_time: {_gte: $from}, end_time: {_lte: $to}}) { aggregate { count } }
        matches: sessions_aggregate(where: {activity: {_eq: "match"}}) { aggregate { count } }
        data: session_data_aggregate { aggregate {
          min { total_distance_m max_speed_ms hr_max_bpm } max { total_distance_m max_speed_ms hr_max_bpm } } }
        attended: session_players_aggregate(where: {status: {_eq: "attended"}}) { aggregate { count } } })G",
                  {{"from", kNow.subtract(Duration::fromDays(28)).toIso8601String()}, {"to", kNow.toIso8601String()}});
    EXPECT_EQ(d["inside"]["aggregate"]["count"], 9);
    EXPECT_EQ(d["matches"]["aggregate"]["count"], 3);
    EXPECT_EQ(d["attended"]["aggregate"]["count"], 69);
    const Json& agg = d["data"]["aggregate"];
    EXPECT_GE(agg["min"]["total_distance_m"].get<double>(), 4000);
    EXPECT_LE(agg["max"]["total_distance_m"].get<double>(), 11000);
    EXPECT_GE(agg["min"]["max_speed_ms"].get<double>(), 6.0);
    EXPECT_LE(agg["max"]["max_speed_ms"].get<double>(), 9.5);
    EXPECT_GE(agg["min"]["hr_max_bpm"].get<int>(), 170);
    EXPECT_LE(agg["max"]["hr_max_bpm"].get<int>(), 205);

    // Every metric row is of an attending player, with the pod assigned to them.
    Json rows = seed(R"G(query {
        player_pod_assignments { session_id player_id pod_id }
        session_players(where: {status: {_eq: "attended"}}) { session_id player_id }
        session_data { session_id player_id pod_id } })G");
    std::set<std::string> assigned, attended;
    for (const Json& a : rows["player_pod_assignments"])
        assigned.insert(a["session_id"].get<std::string>() + a["player_id"].get<std::string>() + a["pod_id"].get<std::string>());
    for (const Json& a : rows["session_players"]) attended.insert(a["session_id"].get<std::string>() + a["player_id"].get<std::string>());
    for (const Json& r : rows["session_data"]) {
        EXPECT_TRUE(assigned.count(r["session_id"].get<std::string>() + r["player_id"].get<std::string>() + r["pod_id"].get<std::string>()))
            << r.dump();
        EXPECT_TRUE(attended.count(r["session_id"].get<std::string>() + r["player_id"].get<std::string>())) << r.dump();
    }
}

TEST_F(DemoDataTest, FiguresAreTheSameOnEveryRunAndDay) {
    ASSERT_TRUE(seedDemoData(*server, kNow));
    Json first = figures();

    DevServerOptions o;
    o.signingKey = sharedKey();
    DevServer later(o);
    later.start();
    ASSERT_TRUE(seedDemoData(later, kNow.add(Duration::fromDays(40))));
    Json second = later.execute("query { session_data(order_by: {id: asc}) { id player_id total_distance_m max_speed_ms player_load hr_max_bpm } }")
                      ["data"]["session_data"];
    later.stop();
    EXPECT_EQ(first, second);
}

TEST_F(DemoDataTest, AnExistingAccountWithTheDemoAddressIsLeftAlone) {
    insertRow("user", {{"name", "Someone"}, {"email", "Coach@Korvane.local"}});
    EXPECT_FALSE(seedDemoData(*server, kNow));
    std::map<std::string, int> c = counts();
    EXPECT_EQ(c["user"], 1);
    EXPECT_EQ(c["sessions"], 0);
}

TEST_F(DemoDataTest, AFailedInsertWritesNothing) {
    // A stray row holding one of the demo pod ids makes the seed collide half way.
    insertRow("pod", {{"id", "de050000-0000-4000-8000-000000000001"}, {"name", "Stray"}});
    EXPECT_THROW(seedDemoData(*server, kNow), std::runtime_error);
    std::map<std::string, int> c = counts();
    EXPECT_EQ(c["user"], 0);
    EXPECT_EQ(c["teams"], 0);
    EXPECT_EQ(c["pod"], 1);
}

TEST_F(DemoDataTest, AStoppedServerIsAnError) {
    server->stop();
    EXPECT_THROW(seedDemoData(*server, kNow), std::runtime_error);
}

} // namespace
} // namespace kv::devserver::test
