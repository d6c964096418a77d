/*
 * Checks how team and membership rows are read, written, compared, copied and filtered for active
 * players. Each test parses small JSON texts through fixture() and the models' own fromMap, so the
 * expectations cover the row keys as well as the resulting fields. Tables of cases cover the
 * fallbacks and the malformed rows, and stream the row text into each expectation so that a
 * failure shows which case broke. One full team row is shared by the tests that need many fields
 * filled.
 */
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/record_test_support.h"
#include "app/models/team_model.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// The two player aggregates differ, 7 and 9, so a test can tell which one was read. The first
// membership leaves out is_active and the second sets it to false, which covers both the default
// and the explicit value.
const char* kTeamRow = R"({
  "id": "t1", "name": "U16 A", "sport": "rugby", "description": "First team", "coach_user_id": "c1",
  "age_group": "U16", "level": "A", "location": "North", "contact_email": "t@example.com", "season": "2024",
  "is_generic": false, "created_at": "2024-01-10T09:00:00Z",
  "team_players_aggregate": {"aggregate": {"count": 7}},
  "players_aggregate": {"aggregate": {"count": 9}},
  "session_teams_aggregate": {"aggregate": {"count": 12}},
  "next_session": [{"session": {"date": "2024-07-01T18:00:00Z", "name": "Training"}}],
  "last_session": [{"session": {"date": "2024-06-20T18:00:00Z", "name": "Match"}}],
  "team_players": [
    {"id": "m1", "team_id": "t1", "player_id": "p1", "jersey_number": "7", "role": "captain",
     "joined_at": "2024-01-11T00:00:00Z", "default_pod_id": "pod1", "pod": {"id": "pod1", "name": "Pod 1"},
     "player": {"id": "p1", "first_name": "A", "is_managed": true}},
    {"id": "m2", "team_id": "t1", "player_id": "p2", "is_active": false, "left_at": "2024-03-01T00:00:00Z",
     "player": {"id": "p2"}}
  ]
})";
} // namespace

TEST(TeamModelTest, ReadsATeamRowWithAggregatesAndMemberships) {
    const auto t = TeamModel::fromMap(fixture(kTeamRow));
    EXPECT_EQ(t.name, QStringLiteral("U16 A"));
    // The membership aggregate wins over the 9 in "players_aggregate".
    EXPECT_EQ(t.playerCount, 7);
    EXPECT_EQ(t.sessionCount, 12);
    // The row has no "upcoming_sessions" key, and an absent count must stay absent instead of
    // becoming 0.
    EXPECT_FALSE(t.upcomingSessionsCount);
    EXPECT_EQ(t.nextSessionName, QStringLiteral("Training"));
    ASSERT_TRUE(t.nextSessionDate);
    EXPECT_EQ(t.nextSessionDate->toIso8601String(), QStringLiteral("2024-07-01T18:00:00.000Z"));
    ASSERT_TRUE(t.lastSessionDate);
    ASSERT_TRUE(t.createdAt);
    ASSERT_TRUE(t.teamPlayers);
    ASSERT_EQ(t.teamPlayers->size(), 2u);
    const auto& m1 = (*t.teamPlayers)[0];
    // Comes from the default, since this membership's row has no is_active.
    EXPECT_TRUE(m1.is_active);
    EXPECT_TRUE(m1.isLeadershipRole());
    ASSERT_TRUE(m1.defaultPod);
    EXPECT_EQ(m1.defaultPod->name, QStringLiteral("Pod 1"));
    EXPECT_FALSE((*t.teamPlayers)[1].is_active);
}

TEST(TeamModelTest, AggregateAndSessionFallbacks) {
    struct Case {
        const char* row;
        std::optional<int64_t> playerCount;
        bool hasNextDate;
        std::optional<QString> nextName;
    };
    // The first two rows mark the border of the count fallback: a null aggregate object lets the 9
    // through, while an aggregate with a null count blocks it. The others show that an unreadable
    // date, text or number, does not cost the session its name, and that a null name does not cost
    // it its date.
    const Case cases[] = {
        {R"({"team_players_aggregate":{"aggregate":null},"players_aggregate":{"aggregate":{"count":9}}})", 9, false,
         std::nullopt},
        {R"({"team_players_aggregate":{"aggregate":{"count":null}},"players_aggregate":{"aggregate":{"count":9}}})",
         std::nullopt, false, std::nullopt},
        {R"({"next_session":[]})", std::nullopt, false, std::nullopt},
        {R"({"next_session":[{"session":null}]})", std::nullopt, false, std::nullopt},
        {R"({"next_session":[{"session":{"date":"next week","name":"Camp"}}]})", std::nullopt, false,
         QStringLiteral("Camp")},
        {R"({"next_session":[{"session":{"date":42,"name":"Camp"}}]})", std::nullopt, false, QStringLiteral("Camp")},
        {R"({"next_session":[{"session":{"date":"2024-07-01","name":null}}]})", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto t = TeamModel::fromMap(fixture(c.row));
        EXPECT_EQ(t.playerCount, c.playerCount) << c.row;
        EXPECT_EQ(t.nextSessionDate.has_value(), c.hasNextDate) << c.row;
        EXPECT_EQ(t.nextSessionName, c.nextName) << c.row;
    }
    // The team's own creation date is lenient for both unparsable text and a wrong type; the
    // membership date "last year" in the malformed rows below must fail instead.
    EXPECT_FALSE(TeamModel::fromMap(fixture(R"({"created_at":"yesterday"})")).createdAt);
    EXPECT_FALSE(TeamModel::fromMap(fixture(R"({"created_at":5})")).createdAt);
}

TEST(TeamModelTest, TeamPlayersKeyWinsOverTeamPlayersRowKey) {
    // The lists differ in length as well as ids, so merging them or picking the wrong one would
    // show.
    const auto t = TeamModel::fromMap(fixture(R"({"teamPlayers":[{"id":"a"}],"team_players":[{"id":"b"},{"id":"c"}]})"));
    ASSERT_TRUE(t.teamPlayers);
    ASSERT_EQ(t.teamPlayers->size(), 1u);
    EXPECT_EQ((*t.teamPlayers)[0].id, QStringLiteral("a"));
    // A null under the preferred key counts as absent, so the other key is read.
    const auto u = TeamModel::fromMap(fixture(R"({"teamPlayers":null,"team_players":[{"id":"b"}]})"));
    EXPECT_EQ((*u.teamPlayers)[0].id, QStringLiteral("b"));
}

TEST(TeamModelTest, MalformedRowsFailNamingTheField) {
    struct Case {
        const char* row;
        const char* field;
    };
    // Each row has one fault, paired with the full path expected in the error. List elements
    // appear with their index and nested objects are joined by dots, as in
    // "team_players[0].pod.battery_percentage" for a fault three levels down.
    const Case cases[] = {
        {R"({"name":1})", "name"},
        {R"({"is_generic":"no"})", "is_generic"},
        {R"({"players":{}})", "players"},
        {R"({"players":["p"]})", "players[0]"},
        {R"({"team_players":[{"is_active":"yes"}]})", "team_players[0].is_active"},
        {R"({"team_players":[{"joined_at":"last year"}]})", "team_players[0].joined_at"},
        {R"({"team_players":[{"pod":{"battery_percentage":"80"}}]})", "team_players[0].pod.battery_percentage"},
        {R"({"team_players_aggregate":{"aggregate":{"count":7.5}}})", "team_players_aggregate.aggregate.count"},
        {R"({"next_session":{}})", "next_session"},
        {R"({"next_session":[5]})", "next_session[0]"},
        {R"({"next_session":[{"session":{"name":3}}]})", "next_session[0].session.name"},
    };
    for (const auto& c : cases) {
        try {
            TeamModel::fromMap(fixture(c.row));
            // Reached only when fromMap accepts the row; without it, a reader that became too
            // lenient would pass unnoticed.
            ADD_FAILURE() << "no failure for " << c.row;
        } catch (const RowFormatException& e) {
            EXPECT_EQ(e.field(), c.field) << c.row;
        }
    }
}

TEST(TeamModelTest, ToMapRoundTripDropsCountsAndDates) {
    const auto t = TeamModel::fromMap(fixture(kTeamRow));
    const Json m = t.toMap();
    // The map holds the bare number 7, where the source row had it inside an aggregate object.
    EXPECT_EQ(m["playerCount"], 7);
    EXPECT_EQ(m["nextSessionDate"], "2024-07-01T18:00:00.000Z");
    EXPECT_FALSE(m.contains("sessionCount"));
    // The pod moves from the row key "pod" to "defaultPod" on writing, which is why it is lost
    // when the map is read again below.
    EXPECT_EQ(m["team_players"][0]["defaultPod"]["name"], "Pod 1");
    EXPECT_FALSE(m["team_players"][0].contains("pod"));

    // Reading the map back finds none of the aggregate, session or "created_at" keys, so those
    // fields come back absent while the plain columns and memberships survive.
    const auto back = TeamModel::fromMap(m);
    EXPECT_FALSE(back.playerCount);
    EXPECT_FALSE(back.nextSessionName);
    EXPECT_FALSE(back.nextSessionDate);
    EXPECT_FALSE(back.lastSessionDate);
    EXPECT_FALSE(back.createdAt);
    EXPECT_EQ(back.name, t.name);
    EXPECT_EQ(back.season, t.season);
    EXPECT_EQ(back.is_generic, t.is_generic);
    ASSERT_TRUE(back.teamPlayers);
    // Holds although the first membership has lost its pod, because membership equality does not
    // look at the nested records.
    EXPECT_EQ(*back.teamPlayers, *t.teamPlayers);
    EXPECT_FALSE((*back.teamPlayers)[0].defaultPod); // written under "defaultPod", read from "pod"
}

TEST(TeamModelTest, EqualityIgnoresGenericFlagMembershipsAndSessionCount) {
    const auto a = TeamModel::fromMap(fixture(kTeamRow));
    auto b = a;
    // Changes just the three fields that take no part in equality; the hashes must then agree as
    // well.
    b.is_generic = true;
    b.teamPlayers = std::nullopt;
    b.sessionCount = 99;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_NE(a, a.copyWith({.season = "2025"}));
    // The empty patch changes nothing, so the inequality comes from the new name alone.
    EXPECT_NE(a, b.copyWith({}).copyWith({.name = "Other"}));
}

TEST(TeamModelTest, CopyWithKeepsEverythingElse) {
    const auto a = TeamModel::fromMap(fixture(kTeamRow));
    // Patches two fields and leaves the rest unset, so id, coach, count and memberships must come
    // through from the source team.
    const auto b = a.copyWith({.name = "U16 B", .level = "B"});
    EXPECT_EQ(b.name, QStringLiteral("U16 B"));
    EXPECT_EQ(b.level, QStringLiteral("B"));
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.coach_user_id, a.coach_user_id);
    EXPECT_EQ(b.playerCount, a.playerCount);
    EXPECT_EQ(b.teamPlayers->size(), 2u);
}

TEST(TeamModelTest, GenericTeam) {
    // The reserved id outweighs an explicit false; the next two rows show that the id alone and
    // the flag alone are each enough.
    EXPECT_TRUE(TeamModel::fromMap(fixture(R"({"id":"00000000-0000-0000-0000-000000000218","is_generic":false})")).isGeneric());
    EXPECT_TRUE(TeamModel::fromMap(fixture(R"({"id":"00000000-0000-0000-0000-000000000218"})")).isGeneric());
    EXPECT_TRUE(TeamModel::fromMap(fixture(R"({"id":"x","is_generic":true})")).isGeneric());
    EXPECT_FALSE(TeamModel::fromMap(fixture(R"({"id":"x"})")).isGeneric());
}

TEST(TeamModelTest, ActivePlayersAndMemberships) {
    // The three memberships are one active with a player, one inactive, and one with neither a
    // flag nor a player. The plain player "x" is there to show that it is ignored once memberships
    // exist.
    const auto t = TeamModel::fromMap(fixture(R"({"id":"t1","players":[{"id":"x"}],"team_players":[
        {"id":"m1","is_active":true,"player":{"id":"p1"}},
        {"id":"m2","is_active":false,"player":{"id":"p2"}},
        {"id":"m3"}]})"));
    const auto players = t.activePlayers();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].id, QStringLiteral("p1"));
    // Counts m1 and m3: m3 is active by default and needs no nested player here, whereas
    // activePlayers() leaves it out.
    EXPECT_EQ(t.activeTeamPlayers().size(), 2u);

    // An inactive membership still keeps the plain list from being used, so "x" does not appear.
    const auto inactive = TeamModel::fromMap(fixture(R"({"players":[{"id":"x"}],"team_players":[{"is_active":false,"player":{"id":"p"}}]})"));
    EXPECT_TRUE(inactive.activePlayers().empty());

    const auto onlyPlayers = TeamModel::fromMap(fixture(R"({"id":"t9","players":[{"id":"A"},{"id":"B"}]})"));
    EXPECT_EQ(onlyPlayers.activePlayers().size(), 2u);
    const auto made = onlyPlayers.activeTeamPlayers();
    ASSERT_EQ(made.size(), 2u);
    // The made-up memberships take the player's id as their own id, and the team id from the team
    // they are built for.
    EXPECT_EQ(made[0].id, QStringLiteral("A"));
    EXPECT_EQ(made[0].player_id, QStringLiteral("A"));
    EXPECT_EQ(made[1].id, QStringLiteral("B"));
    EXPECT_EQ(made[1].team_id, QStringLiteral("t9"));
    EXPECT_TRUE(made[1].is_active);
    ASSERT_TRUE(made[1].player);
    // A plain player carries no role, so none is invented.
    EXPECT_FALSE(made[1].role);
    // A team with neither list gives an empty result, not a failure.
    EXPECT_TRUE(TeamModel{}.activeTeamPlayers().empty());
}

TEST(TeamPlayerModelTest, DefaultsRolesAndEquality) {
    EXPECT_TRUE(TeamPlayerModel::fromMap(fixture(R"({"id":"m"})")).is_active);
    EXPECT_FALSE(TeamPlayerModel::fromMap(fixture(R"({"is_active":false})")).is_active);
    for (const char* r : {R"({"role":"vice_captain"})", R"({"role":"captain"})"}) {
        EXPECT_TRUE(TeamPlayerModel::fromMap(fixture(r)).isLeadershipRole()) << r;
    }
    for (const char* r : {R"({"role":"player"})", R"({})"}) {
        EXPECT_FALSE(TeamPlayerModel::fromMap(fixture(r)).isLeadershipRole()) << r;
    }
    // The two rows differ in notes and in the nested player, neither of which counts for equality;
    // the jersey number set below does.
    const auto a = TeamPlayerModel::fromMap(fixture(R"({"id":"m","role":"player","notes":"x"})"));
    auto b = TeamPlayerModel::fromMap(fixture(R"({"id":"m","role":"player","notes":"y","player":{"id":"p"}})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    b.jersey_number = QStringLiteral("9");
    EXPECT_NE(a, b);
}
