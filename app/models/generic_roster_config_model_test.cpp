/*
 * Checks several small row models: the roster rules and their lookup, the profile models for
 * adding and editing, and the team memberships in a coach's player list. Rows are written as JSON
 * text and read through fixture, and the outputs are mostly compared as exact text, which fixes
 * key names and nulls as well.
 */
#include "app/models/coach_player_list_item.h"
#include "app/models/generic_roster_config_model.h"
#include "app/models/profile_edit_model.h"
#include "app/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

// Numbers are cut toward zero: 12.7 gives 12, and -3.9 gives -3, where rounding down would give
// -4. A number written as text is refused, not converted.
TEST(GenericRosterConfigModelTest, ReadsRows) {
    EXPECT_EQ(GenericRosterConfigModel::fromMap(fixture(R"({"sport":"Rugby","session_type":"Training","max_players":12.7})")).max_players, 12);
    EXPECT_EQ(GenericRosterConfigModel::fromMap(fixture(R"({"max_players":-3.9})")).max_players, -3);
    EXPECT_FALSE(GenericRosterConfigModel::fromMap(fixture(R"({"sport":"Rugby"})")).max_players);
    for (const char* bad : {R"({"sport":1})", R"({"session_type":true})", R"({"max_players":"12"})"}) {
        EXPECT_THROW(GenericRosterConfigModel::fromMap(fixture(bad)), RowFormatException) << bad;
    }
    const auto r = GenericRosterConfigModel::fromMap(fixture(R"({"sport":"Rugby","session_type":"Training","max_players":12})"));
    EXPECT_EQ(r.toJson(), QStringLiteral(R"({"sport":"Rugby","session_type":"Training","max_players":12})"));
    EXPECT_EQ(GenericRosterConfigModel::fromMap(r.toMap()), r);
}

// The rule order carries the test. The first rule has no sport and a cap of 1, which would win if
// null matched anything. The next two are the same rule in different case, so 12 instead of 20
// shows that the earlier one counts. The soccer rule matches but has no cap, so its result is as
// empty as that for hockey, which has no rule.
TEST(GenericRosterConfigModelTest, ResolveMaxPlayers) {
    const std::vector<GenericRosterConfigModel> rules = {
        GenericRosterConfigModel::fromMap(fixture(R"({"sport":null,"session_type":"training","max_players":1})")),
        GenericRosterConfigModel::fromMap(fixture(R"({"sport":"Rugby","session_type":"Training","max_players":12})")),
        GenericRosterConfigModel::fromMap(fixture(R"({"sport":"rugby","session_type":"training","max_players":20})")),
        GenericRosterConfigModel::fromMap(fixture(R"({"sport":"soccer","session_type":"match"})")),
    };
    const QString rugby = QStringLiteral("rugby"), training = QStringLiteral("training");
    EXPECT_EQ(GenericRosterConfigModel::resolveMaxPlayers(rules, rugby, training), 12);
    EXPECT_EQ(GenericRosterConfigModel::resolveMaxPlayers(rules, QStringLiteral("RUGBY"), QStringLiteral("Training")), 12);
    EXPECT_FALSE(GenericRosterConfigModel::resolveMaxPlayers(rules, std::nullopt, training));
    EXPECT_FALSE(GenericRosterConfigModel::resolveMaxPlayers(rules, rugby, std::nullopt));
    EXPECT_FALSE(GenericRosterConfigModel::resolveMaxPlayers(rules, QStringLiteral("soccer"), QStringLiteral("match")));
    EXPECT_FALSE(GenericRosterConfigModel::resolveMaxPlayers(rules, QStringLiteral("hockey"), training));
}

TEST(ProfileEditModelTest, PlayerAddInsertObject) {
    PlayerAddModel m;
    m.user_id = QStringLiteral("u1");
    m.preferred_sport = QStringLiteral("rugby");
    const auto withId = m.copyWith({.id = "p1", .club = "Lions"});
    EXPECT_EQ(withId.id, QStringLiteral("p1"));
    EXPECT_EQ(withId.user_id, QStringLiteral("u1"));
    const Json j = withId.toMap();
    // The map leaves out the id even when it is set, while an unset field such as contact_number
    // stays in as null.
    EXPECT_FALSE(j.contains("id"));
    EXPECT_TRUE(j.contains("contact_number"));
    EXPECT_TRUE(j["contact_number"].is_null());
    EXPECT_EQ(withId.toJson(), QStringLiteral(R"({"user_id":"u1","preferred_sport":"rugby","position":null,)"
                                              R"("age_group":null,"school":null,"club":"Lions","id_number":null,)"
                                              R"("contact_number":null})"));
    EXPECT_NE(m, withId);
    EXPECT_EQ(m, m.copyWith({}));
}

// Null means unchanged and is left out, but an empty name is a change and stays in. toJson differs
// from toChangesMap here: it writes the id and the nulls too.
TEST(ProfileEditModelTest, ChangesMapLeavesOutIdAndNulls) {
    EditProfileModel e;
    e.id = QStringLiteral("u1");
    EXPECT_EQ(jsonText(e.copyWith({.surname = "Lee"}).toChangesMap()), QStringLiteral(R"({"surname":"Lee"})"));
    EXPECT_EQ(jsonText(e.copyWith({.name = "", .dob = "1990-01-01"}).toChangesMap()),
              QStringLiteral(R"({"name":"","dob":"1990-01-01"})"));
    EXPECT_EQ(e.copyWith({.name = "A"}).id, QStringLiteral("u1"));
    EXPECT_EQ(e.toJson(), QStringLiteral(R"({"id":"u1","name":null,"surname":null,"dob":null,"contact_number":null})"));
}

// The team name falls back to "Team" both when the team is null and when it has no name. team_id
// has no such fallback: a missing one throws even though the team is given, and so does a number.
TEST(CoachPlayerListItemTest, MembershipSummaries) {
    const auto m = PlayerTeamMembershipSummary::fromMap(fixture(
        R"({"id":"m1","team_id":"t1","jersey_number":"7","role":"captain","team":{"id":"t1","name":"U16"},"pod":{"id":"p","name":"Pod 3"}})"));
    EXPECT_EQ(m.teamName, QStringLiteral("U16"));
    EXPECT_EQ(m.defaultPodName, QStringLiteral("Pod 3"));
    EXPECT_EQ(m.jerseyNumber, QStringLiteral("7"));
    EXPECT_EQ(PlayerTeamMembershipSummary::fromMap(fixture(R"({"team_id":"t1","team":null})")).teamName, QStringLiteral("Team"));
    EXPECT_EQ(PlayerTeamMembershipSummary::fromMap(fixture(R"({"team_id":"t1","team":{"id":"t1"}})")).teamName,
              QStringLiteral("Team"));
    EXPECT_THROW(PlayerTeamMembershipSummary::fromMap(fixture(R"({"team":{"name":"U16"}})")), RowFormatException);
    EXPECT_THROW(PlayerTeamMembershipSummary::fromMap(fixture(R"({"team_id":5})")), RowFormatException);

    // The last two members are passed as empty, so the item must hold up with memberships but no
    // performance.
    const CoachPlayerListItem item{PlayerModel::fromMap(fixture(R"({"id":"p1"})")), {m}, nullptr, std::nullopt};
    EXPECT_EQ(item.memberships.size(), 1u);
    EXPECT_FALSE(item.performance);
}
