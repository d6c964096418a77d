/*
 * Pins down how player and sport records are read from JSON rows, written back, compared and
 * shown. Most player tests hold a table of rows with expected results and run each row through
 * fixture and fromMap; the row is streamed into the failure message so that a broken case can be
 * told from its neighbours. Bad rows must end in a RowFormatException, and its field() has to give
 * the path of the offending value. The sport record tests compare whole JSON texts, which fixes
 * the order of the keys as well as their values.
 */
#include "app/models/player_model.h"
#include "app/models/record_test_support.h"
#include "app/models/sport_option_model.h"
#include "app/models/user_model.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

TEST(PlayerModelTest, ReadsAFullRow) {
    const auto p = PlayerModel::fromMap(fixture(R"({
      "id": "p1", "user_id": "u1", "preferred_sport": "rugby", "position": "Wing", "age_group": "U16",
      "school": "North", "club": "Lions", "id_number": "9001", "contact_number": "0123", "team_id": "t1",
      "user": {"id": "u1", "name": "Sam", "surname": "Ray"},
      "first_name": "Sammy", "last_name": "R", "is_managed": false, "is_generic": false,
      "personal_max_speed_ms": 9, "last_max_speed_date": "2024-05-01T10:00:00.123456Z",
      "date_of_birth": "2005-03-14", "weight_kg": 70, "height_cm": 181.5,
      "acwr_current": 1.2, "hmld_7d_avg": 400, "hmld_28d_avg": 380.5,
      "acwr_updated_at": "2024-05-02T00:00:00Z", "last_session_date": "2024-05-03T08:00:00Z",
      "load_risk_level": "HIGH_RISK", "session_count": 3, "total_distance_m": 12000,
      "sports": [{"sport_value": "rugby", "is_primary": true, "sport": {"value": "rugby", "title": "Rugby"}}]
    })"));
    // The row holds the integers 9 and 70. A column kept as double has to accept them, since JSON
    // does not promise a decimal point for whole figures.
    EXPECT_EQ(p.personal_max_speed_ms, 9.0);
    EXPECT_EQ(p.weight_kg, 70.0);
    ASSERT_TRUE(p.last_max_speed_date);
    EXPECT_TRUE(p.last_max_speed_date->isUtc());
    // The fraction .123456 splits into 123 milliseconds and 456 microseconds, and microsecond()
    // gives the second part alone.
    EXPECT_EQ(p.last_max_speed_date->microsecond(), 456);
    ASSERT_TRUE(p.date_of_birth);
    // A plain date carries no zone and is read as local time, unlike the timestamp above with its
    // Z.
    EXPECT_FALSE(p.date_of_birth->isUtc());
    EXPECT_EQ(p.session_count, 3);
    EXPECT_EQ(p.total_distance_m, 12000.0);
    ASSERT_TRUE(p.user);
    EXPECT_EQ(p.user->name, QStringLiteral("Sam"));
    ASSERT_TRUE(p.sports);
    ASSERT_EQ(p.sports->size(), 1u);
    EXPECT_EQ((*p.sports)[0].sport->title, QStringLiteral("Rugby"));
    // The row has no such key, so the member stays without a value instead of becoming 0.
    EXPECT_FALSE(p.explosive_7d_avg);

    const Json m = p.toMap();
    // The birth date is written as a bare date again. A time or zone added here could move it to
    // another day for a reader elsewhere.
    EXPECT_EQ(m["date_of_birth"], "2005-03-14");
    EXPECT_EQ(m["last_max_speed_date"], "2024-05-01T10:00:00.123456Z");
    // The number's kind follows the member and not the incoming row: weight 70 came in as an
    // integer and leaves as a float, while the session count stays an integer.
    EXPECT_TRUE(m["weight_kg"].is_number_float());
    EXPECT_TRUE(m["session_count"].is_number_integer());
    EXPECT_EQ(m["sports"][0]["sport_value"], "rugby");
    // What toMap writes reads back to an equal player with the same figures.
    const auto back = PlayerModel::fromMap(m);
    // Equality passes over some members, such as weight_kg and session_count, so it cannot prove a
    // full round trip. Figures are therefore compared one by one as well.
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.total_distance_m, p.total_distance_m);
    EXPECT_EQ(back.load_risk_level, p.load_risk_level);
    EXPECT_EQ(back.date_of_birth, p.date_of_birth);
}

TEST(PlayerModelTest, SessionTotalsFallBackToTheAggregates) {
    // A zone with an offset from UTC makes a mix-up of local and UTC time visible. On a machine
    // running in UTC the two could look alike.
    test::ScopedTimeZone tz("Europe/Berlin");
    struct Case {
        const char* row;
        std::optional<int64_t> count;
        std::optional<double> distance;
        // The text form shows the kind of time too: a UTC time ends in Z, a local one has no
        // suffix.
        std::optional<QString> lastSessionIso;
    };
    // A column on the row itself wins over what is derived: session_count 3 stays 3 beside an
    // aggregate count of 5, and last_session_date beats last_session. Without the column, the
    // count comes from count, the distance from sum and the date from max.created_at. A null
    // aggregate, an empty last_session list or a null entry in it counts as no data and must not
    // throw.
    const Case cases[] = {
        {R"({"session_count":3,"session_data_aggregate":{"aggregate":{"count":5}}})", 3, std::nullopt, std::nullopt},
        {R"({"session_data_aggregate":{"aggregate":{"count":5,"sum":{"total_distance_m":4200}}}})", 5, 4200.0,
         std::nullopt},
        {R"({"session_data_aggregate":null})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"last_session":[],"session_data_aggregate":{"aggregate":{"max":{"created_at":"2024-06-01T12:00:00Z"}}}})",
         std::nullopt, std::nullopt, QStringLiteral("2024-06-01T12:00:00.000Z")},
        // The session's own date wins over the data row's time; a plain date is local midnight.
        {R"({"last_session":[{"session":{"date":"2024-05-20"}}],
             "session_data_aggregate":{"aggregate":{"max":{"created_at":"2024-06-01T12:00:00Z"}}}})",
         std::nullopt, std::nullopt, QStringLiteral("2024-05-20T00:00:00.000")},
        // A session date that is not a date falls through to the aggregate.
        {R"({"last_session":[{"session":{"date":"soon"}}],
             "session_data_aggregate":{"aggregate":{"max":{"created_at":"2024-06-01T12:00:00Z"}}}})",
         std::nullopt, std::nullopt, QStringLiteral("2024-06-01T12:00:00.000Z")},
        {R"({"last_session":[null]})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"last_session_date":"2024-04-01T00:00:00Z","last_session":[{"session":{"date":"2024-05-20"}}]})",
         std::nullopt, std::nullopt, QStringLiteral("2024-04-01T00:00:00.000Z")},
    };
    for (const auto& c : cases) {
        const auto p = PlayerModel::fromMap(fixture(c.row));
        EXPECT_EQ(p.session_count, c.count) << c.row;
        EXPECT_EQ(p.total_distance_m, c.distance) << c.row;
        // The date is turned into optional text first, so one comparison covers both a missing
        // date and the exact instant with its zone.
        EXPECT_EQ(p.last_session_date ? std::optional(p.last_session_date->toIso8601String()) : std::nullopt,
                  c.lastSessionIso)
            << c.row;
    }
}

TEST(PlayerModelTest, MalformedRowsFailNamingTheField) {
    struct Case {
        const char* row;
        const char* field;
    };
    // Values are not coerced: the text "70" is no weight, "true" is no flag and 3.5 is no count.
    // Paths join nested keys with dots and give list positions in brackets, so a sport entry
    // without its value is reported as sports[0].sport_value. An unreadable last_session_date
    // throws here, although an unreadable date inside last_session is passed over.
    const Case cases[] = {
        {R"({"first_name":7})", "first_name"},
        {R"({"is_managed":"true"})", "is_managed"},
        {R"({"weight_kg":"70"})", "weight_kg"},
        {R"({"session_count":3.5})", "session_count"},
        {R"({"session_data_aggregate":{"aggregate":{"count":"5"}}})", "session_data_aggregate.aggregate.count"},
        {R"({"last_session_date":"not a date"})", "last_session_date"},
        {R"({"date_of_birth":"14/03/2005"})", "date_of_birth"},
        {R"({"user":"u1"})", "user"},
        {R"({"user":{"role_id":"x"}})", "user.role_id"},
        {R"({"sports":{}})", "sports"},
        {R"({"sports":[1]})", "sports[0]"},
        {R"({"sports":[{"is_primary":true}]})", "sports[0].sport_value"},
    };
    for (const auto& c : cases) {
        try {
            // Only the throw matters, so the result is dropped. ADD_FAILURE is reached when
            // nothing was thrown; it records the failure and lets the remaining rows run.
            PlayerModel::fromMap(fixture(c.row));
            ADD_FAILURE() << "no failure for " << c.row;
        } catch (const RowFormatException& e) {
            EXPECT_EQ(e.field(), c.field) << c.row;
        }
    }
}

TEST(PlayerModelTest, EqualityUsesIdentityAndProfileFieldsOnly) {
    const auto a = PlayerModel::fromMap(fixture(R"({"id":"p1","first_name":"A","weight_kg":60,"user":{"id":"u"}})"));
    auto b = a;
    // First name, weight and session count may differ without making two players unequal.
    b.first_name = QStringLiteral("B");
    b.weight_kg = 90.0;
    b.session_count = 4;
    EXPECT_EQ(a, b);
    // Equal players must hash alike, or hashed containers would lose them. A member left out of
    // equality therefore has to stay out of the hash too.
    EXPECT_EQ(a.hashCode(), b.hashCode());
    b.club = QStringLiteral("Lions");
    EXPECT_NE(a, b);
    auto c = a;
    // The user is held through a pointer to const, so it is replaced and not edited. The round
    // trip in the first test compares equal with a separately built user, which shows that users
    // are compared by content and not by address.
    c.user = std::make_shared<const UserModel>(UserModel::fromMap(fixture(R"({"id":"other"})")));
    EXPECT_NE(a, c);
}

TEST(PlayerModelTest, DisplayNames) {
    struct Case {
        const char* row;
        const char* display;
        const char* shortName;
    };
    // A managed player goes by the row's own names and falls back to the linked user when they are
    // missing; for the others the user's name wins, so "Kai" with user "Sam" shows as "Sam". Empty
    // parts leave no stray blank. A generic player's short name is "Player" plus the trimmed last
    // name: "12 " gives "Player 12", while the full name keeps the trailing blank.
    const Case cases[] = {
        {R"({"is_managed":true,"first_name":"Kai","last_name":"Moss"})", "Kai Moss", "Kai Moss"},
        {R"({"is_managed":true,"first_name":"","last_name":"Moss"})", "Moss", "Moss"},
        {R"({"is_managed":true,"first_name":"","last_name":""})", "Unknown Player", "Unknown Player"},
        {R"({"is_managed":true,"user":{"name":"Sam","surname":"Ray"}})", "Sam Ray", "Sam Ray"},
        {R"({"first_name":"Kai","user":{"name":"Sam"}})", "Sam", "Sam"},
        {R"({"user":{"name":"","surname":""}})", "Unknown Player", "Unknown Player"},
        {R"({"is_managed":true,"is_generic":true,"first_name":"Generic","last_name":"12 "})", "Generic 12 ",
         "Player 12"},
        {R"({"is_managed":true,"is_generic":true,"first_name":"Spare"})", "Spare", "Player"},
    };
    for (const auto& c : cases) {
        const auto p = PlayerModel::fromMap(fixture(c.row));
        EXPECT_EQ(p.displayName(), QString::fromUtf8(c.display)) << c.row;
        EXPECT_EQ(p.shortDisplayName(), QString::fromUtf8(c.shortName)) << c.row;
    }
}

TEST(PlayerModelTest, SportIconAndColour) {
    struct Case {
        std::optional<QString> sport;
        const char* icon;
        bool rounded;
        uint32_t color;
    };
    // The sport is matched by its exact lower-case value, so "Rugby" gets the same fallback as no
    // sport. The fallback colour equals cricket's, which leaves the icon "abc" to tell the two
    // apart.
    const Case cases[] = {
        {QStringLiteral("rugby"), "sports_rugby", false, 0xFF861A1A},
        {QStringLiteral("hockey"), "sports_hockey", false, 0xFF1A4C86},
        {QStringLiteral("cricket"), "sports_cricket", false, 0xFF1A8674},
        {QStringLiteral("soccer"), "sports_soccer", true, 0xFF1A862A},
        {QStringLiteral("netball"), "sports_volleyball", false, 0xFFC46500},
        {QStringLiteral("Rugby"), "abc", false, 0xFF1A8674},
        {std::nullopt, "abc", false, 0xFF1A8674},
    };
    for (const auto& c : cases) {
        PlayerModel p;
        p.preferred_sport = c.sport;
        // The extra parentheses are needed because the preprocessor does not group by braces; the
        // comma inside them would otherwise split the macro's arguments.
        EXPECT_EQ(p.sportIcon(), (MaterialIcon{QString::fromLatin1(c.icon), c.rounded}));
        EXPECT_EQ(p.getColorForSport(), c.color);
    }
}

TEST(SportRecordsTest, PlayerSportDefaultsAndInsertInput) {
    const auto s = PlayerSportModel::fromMap(fixture(R"({"id":"s1","sport_value":"rugby","created_at":"2024-01-01T00:00:00Z"})"));
    EXPECT_FALSE(s.is_primary);
    // Insert input leaves out id and created_at although both were read, and writes a missing
    // player_id as null.
    EXPECT_EQ(jsonText(s.toInsertInput()), QStringLiteral(R"({"player_id":null,"sport_value":"rugby","is_primary":false})"));
    // copyWith returns a changed copy. The toMap check on s below still expects a null player_id
    // and a false is_primary.
    const auto t = s.copyWith({.is_primary = true, .player_id = "p9"});
    EXPECT_EQ(jsonText(t.toInsertInput()), QStringLiteral(R"({"player_id":"p9","sport_value":"rugby","is_primary":true})"));
    // A missing player_id is written as null, but the unset sport object gets no key at all.
    EXPECT_EQ(jsonText(s.toMap()),
              QStringLiteral(R"({"id":"s1","player_id":null,"sport_value":"rugby","is_primary":false,)"
                             R"("created_at":"2024-01-01T00:00:00.000Z"})"));
    EXPECT_EQ(PlayerSportModel::fromMap(s.toMap()), s);
    // The nested sport does not stand in for a missing sport_value.
    EXPECT_THROW(PlayerSportModel::fromMap(fixture(R"({"sport":{"value":"x","title":"X"}})")), RowFormatException);
}

TEST(SportRecordsTest, OptionsPreferredSportsPositionsAndCategories) {
    EXPECT_THROW(SportOptionModel::fromMap(fixture(R"({"value":"rugby"})")), RowFormatException);
    const auto pref = UserPreferredSportModel::fromMap(
        fixture(R"({"id":"1","user_id":"u","sport_value":"hockey","sports_enum":{"value":"hockey","title":"Hockey"}})"));
    EXPECT_EQ(pref.sport->title, QStringLiteral("Hockey"));
    // The nested sport is read from sports_enum but not written back, so this map holds plain
    // columns only.
    EXPECT_EQ(jsonText(pref.toMap()), QStringLiteral(R"({"id":"1","user_id":"u","sport_value":"hockey","created_at":null})"));

    const auto pos = SportPositionModel::fromMap(fixture(
        R"({"id":"9","position":"Prop","sport":"rugby","position_group":"Forwards","sport_enum":{"value":"rugby","title":"Rugby"}})"));
    // Reading and writing use the key "sport" differently: in the row it is the sport's value and
    // goes to sportName, in the written map it is the nested object that came from sport_enum.
    EXPECT_EQ(pos.sportName, QStringLiteral("rugby"));
    EXPECT_EQ(jsonText(pos.toMap()),
              QStringLiteral(R"({"id":"9","position":"Prop","sportName":"rugby","position_group":"Forwards",)"
                             R"("sport":{"value":"rugby","title":"Rugby"}})"));
    EXPECT_THROW(SportPositionModel::fromMap(fixture(R"({"position":"Prop"})")), RowFormatException);

    // Without a label the code is shown instead; without a code the row is refused.
    EXPECT_EQ(PlayingCategoryModel::fromGraphql(fixture(R"({"code":"U12","sort_order":1})")).label, QStringLiteral("U12"));
    EXPECT_EQ(PlayingCategoryModel::fromGraphql(fixture(R"({"code":"U12","label":"Under 12"})")).label,
              QStringLiteral("Under 12"));
    EXPECT_THROW(PlayingCategoryModel::fromGraphql(fixture(R"({"label":"x"})")), RowFormatException);
}
