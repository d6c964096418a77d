/*
 * Checks how user, coach, parent and role card models read rows and write maps and text. Most user
 * tests start from a JSON row, pass it through UserModel::fromMap and inspect the fields; one
 * shared row mirrors the user query and also serves the map and equality tests. The remaining
 * tests build objects directly where no row is needed. Failures are covered too: a malformed row
 * must throw and name the offending field.
 */
#include "app/models/player_model.h"
#include "app/models/record_test_support.h"
#include "app/models/user_model.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// As the user query returns it: no "role", no "number".
const char* kQueriedUser = R"({
  "id": "u1", "name": "Ann", "surname": "Lee", "email": "ann@example.com", "role_id": 2,
  "dob": "1990-02-03", "unsub": true, "avatar_key": "avatars/u1.png", "player_id": null, "coach_id": "c1",
  "playerProfile": null,
  "coachProfile": {"id": "c1", "preferred_sport": "rugby", "age_group": "U16", "school": "North",
                   "club": "Lions", "contact_number": "0123", "id_number": "9001"}
})";
} // namespace

TEST(UserModelTest, ReadsTheUserQueryRow) {
    const auto u = UserModel::fromMap(fixture(kQueriedUser));
    EXPECT_EQ(u.id, QStringLiteral("u1"));
    EXPECT_EQ(u.role_id, 2);
    EXPECT_EQ(u.dob, QStringLiteral("1990-02-03"));
    EXPECT_EQ(u.unsub, true);
    EXPECT_EQ(u.coachId, QStringLiteral("c1"));
    // Here the check is that the optional or pointer is empty. The row gives player_id and
    // playerProfile as null and has no role or number key, so null and missing must end up the
    // same.
    EXPECT_FALSE(u.playerId);
    EXPECT_FALSE(u.role);
    EXPECT_FALSE(u.number);
    EXPECT_FALSE(u.playerProfile);
    // The assertion stops the test before the pointer is dereferenced below. The nested profile
    // carries an "id" but no "user_id", and the former must not be taken for the latter.
    ASSERT_TRUE(u.coachProfile);
    EXPECT_EQ(u.coachProfile->club, QStringLiteral("Lions"));
    EXPECT_FALSE(u.coachProfile->user_id);
}

TEST(UserModelTest, UnsubDefaultsToFalseOnlyWhenReadFromARow) {
    // An empty optional never equals false, so these two comparisons also prove that a value is
    // present. The last check is the opposite case: it passes because the optional holds nothing,
    // as it would also pass for a stored false only if the optional were dereferenced.
    EXPECT_EQ(UserModel::fromMap(fixture(R"({"id":"u"})")).unsub, false);
    EXPECT_EQ(UserModel::fromMap(fixture(R"({"unsub":null})")).unsub, false);
    EXPECT_FALSE(UserModel{}.unsub);
}

TEST(UserModelTest, NestedRoleAndPlayerProfile) {
    const auto u = UserModel::fromMap(fixture(R"({"role_id":4,"role":{"id":4,"name":"Admin","tag":"admin"},
        "playerProfile":{"id":"p1","position":"Wing"}})"));
    ASSERT_TRUE(u.role);
    // The pointer is dereferenced so that the role's contents are compared, not its address.
    EXPECT_EQ(*u.role, (UserRole{4, QStringLiteral("Admin"), QStringLiteral("admin")}));
    EXPECT_EQ(u.role_id, RoleId::admin);
    ASSERT_TRUE(u.playerProfile);
    EXPECT_EQ(u.playerProfile->position, QStringLiteral("Wing"));
}

TEST(UserModelTest, MalformedRowsFailNamingTheField) {
    struct Case {
        const char* row;
        const char* field;
    };
    // The cases cover a wrong type at top level, a wrong type for a nested object, a missing
    // required key and wrong types inside nested objects. A role_id of 2.0 is refused even though
    // it is a whole number, and nested failures carry the parent key, as in "coachProfile.club".
    const Case cases[] = {
        {R"({"name":5})", "name"},
        {R"({"role_id":"2"})", "role_id"},
        {R"({"role_id":2.0})", "role_id"},
        {R"({"unsub":"yes"})", "unsub"},
        {R"({"role":[]})", "role"},
        {R"({"role":{"id":1,"name":"Player"}})", "role.tag"},
        {R"({"coachProfile":{"club":1}})", "coachProfile.club"},
        {R"({"playerProfile":{"weight_kg":"heavy"}})", "playerProfile.weight_kg"},
    };
    for (const auto& c : cases) {
        try {
            UserModel::fromMap(fixture(c.row));
            // This line is reached only if fromMap did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no failure for " << c.row;
        } catch (const RowFormatException& e) {
            EXPECT_EQ(e.field(), c.field) << c.row;
        }
    }
}

TEST(UserModelTest, ToMapWritesProfileIdsUnderTheirFieldNames) {
    const auto u = UserModel::fromMap(fixture(kQueriedUser));
    const Json m = u.toMap();
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    // The comparison is ordered, so it pins the sequence in which toMap writes its keys as well as
    // their names. Absent values such as role and number are still listed.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "surname", "email", "role", "number", "role_id", "dob",
                                              "unsub", "avatar_key", "coachId", "playerId", "playerProfile",
                                              "coachProfile"}));
    EXPECT_EQ(m["coachId"], "c1");
    EXPECT_TRUE(m["role"].is_null());
    EXPECT_EQ(m["coachProfile"]["club"], "Lions");

    // Feeding the map back loses both profile ids, because fromMap looks for "coach_id" and
    // "player_id". The coach id "c1" was present before, so its absence shows the difference in
    // names.
    const auto back = UserModel::fromMap(m);
    EXPECT_FALSE(back.coachId);
    EXPECT_FALSE(back.playerId);
    EXPECT_EQ(back.id, u.id);
    EXPECT_EQ(back.name, u.name);
    EXPECT_EQ(back.email, u.email);
    EXPECT_EQ(back.role_id, u.role_id);
    EXPECT_EQ(back.dob, u.dob);
    EXPECT_EQ(back.unsub, u.unsub);
    EXPECT_EQ(*back.coachProfile, *u.coachProfile);
}

TEST(UserModelTest, EqualityIgnoresAvatarKey) {
    auto a = UserModel::fromMap(fixture(kQueriedUser));
    // The copy shares the profile pointers with the first user, so at this point only the avatar
    // key can make them differ.
    auto b = a;
    b.avatar_key = QStringLiteral("other");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // The profile is const and shared, so a changed copy is put in a new object. The first user
    // keeps "Lions" while the second gets "Tigers", which must make them unequal.
    b.coachProfile = std::make_shared<const CoachModel>(a.coachProfile->copyWith({.club = "Tigers"}));
    EXPECT_NE(a, b);
}

TEST(UserModelTest, FullName) {
    struct Case {
        std::optional<QString> name, surname;
        const char* expected;
    };
    // The second case has a leading blank in the name as well as a missing surname, so both ends
    // must be trimmed. With both parts missing only the joining space remains, and the result is
    // empty.
    const Case cases[] = {
        {QStringLiteral("Ann"), QStringLiteral("Lee"), "Ann Lee"},
        {QStringLiteral(" Ann"), std::nullopt, "Ann"},
        {std::nullopt, QStringLiteral("Lee"), "Lee"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        UserModel u;
        u.name = c.name;
        u.surname = c.surname;
        EXPECT_EQ(u.fullName(), QString::fromUtf8(c.expected));
    }
}

TEST(UserModelTest, OnboardingPages) {
    const auto& pages = UserModel::onboardingPages();
    // A wrong size ends the test here, before the page at index 1 is read.
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages.front().title, QStringLiteral("Welcome Coach"));
    EXPECT_EQ(pages.back().title, QStringLiteral("Get Started"));
    EXPECT_EQ(pages[1].image, QStringLiteral("assets/images/link.webp"));
}

TEST(CoachModelTest, CopyWithKeepsOtherFieldsAndToMapOrder) {
    CoachModel c = CoachModel::fromMap(fixture(R"({"school":"North","club":"Lions","age_group":"U16","id":"x"})"));
    // Only the club is named in the patch; school and age group must come from the original. The
    // map of the original is checked afterwards and still says "Lions", which shows that copyWith
    // left it alone.
    const auto d = c.copyWith({.club = "Tigers"});
    EXPECT_EQ(d.school, QStringLiteral("North"));
    EXPECT_EQ(d.age_group, QStringLiteral("U16"));
    EXPECT_EQ(d.club, QStringLiteral("Tigers"));
    EXPECT_EQ(jsonText(c.toMap()),
              QStringLiteral(R"({"user_id":null,"preferred_sport":null,"id_number":null,"contact_number":null,)"
                             R"("school":"North","club":"Lions","age_group":"U16"})"));
}

TEST(ParentAndRoleCardTest, MapsAndText) {
    ParentModel p;
    p.user_id = QStringLiteral("u1");
    EXPECT_EQ(p.toJson(), QStringLiteral(R"({"user_id":"u1","preferred_sport":null,"id_number":null,"contact_number":null})"));
    RoleCardModel card{2, QStringLiteral("Coach"), 0xFF1A862A, QStringLiteral("Lead a team."),
                       MaterialIcon{QStringLiteral("sports")}, true};
    // The map keeps the colour as a number, while the text form below shows it as hex digits.
    EXPECT_EQ(card.toMap()["color"], 0xFF1A862Au);
    EXPECT_EQ(card.toMap()["icon"], "sports");
    EXPECT_TRUE(card.toString().contains(QStringLiteral("color: 0xFF1A862A")));
}
