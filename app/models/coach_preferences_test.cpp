/*
 * Checks how coach preferences are filled from defaults, read and written as JSON, compared, and
 * refused when malformed. Fixed clocks make the creation time predictable and let two values
 * differ in nothing but that time. Equality ignores the times, so they are checked separately
 * wherever they matter.
 */
#include "app/models/coach_preferences.h"
#include "app/models/record_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;
using test::fixture;

TEST(CoachPreferencesTest, OnlyTheCoachIdGivesTheDefaults) {
    FixedClock clock(DateTime::utc(2024, 8, 1, 9));
    const auto p = CoachPreferences::fromJson(fixture(R"({"coach_id": "c1"})"), clock);
    // The right side takes its time from the global clock; the comparison still holds because
    // createdAt takes no part in equality.
    EXPECT_EQ(p, CoachPreferences::defaults(QStringLiteral("c1")));
    EXPECT_DOUBLE_EQ(p.acwrLowThreshold, 0.8);
    EXPECT_DOUBLE_EQ(p.acwrOptimalMin, 0.8);
    EXPECT_DOUBLE_EQ(p.acwrHighThreshold, 1.5);
    EXPECT_DOUBLE_EQ(p.loadSpikeThreshold, 20);
    EXPECT_TRUE(p.enableACWRAlerts && p.enableFatigueAlerts && p.enableRecoveryAlerts && p.enableLoadSpikeAlerts);
    EXPECT_EQ(p.createdAt, clock.now().toLocal());
    EXPECT_FALSE(p.updatedAt);
    EXPECT_FALSE(p.defaultTeamId);
    EXPECT_EQ(CoachPreferences::preferenceKey(QStringLiteral("c1")), QStringLiteral("coach_preferences_c1"));
}

TEST(CoachPreferencesTest, ReadsAndWritesEveryKey) {
    // Mixes the cases that reading has to tell apart: an integer for a double field, an explicit
    // null for a flag, and times with and without a zone.
    const auto p = CoachPreferences::fromJson(fixture(R"({
      "coach_id": "c1", "default_team_id": "t1", "acwr_high_threshold": 2, "fatigue_high": 80.5,
      "enable_fatigue_alerts": null, "enable_recovery_alerts": false,
      "created_at": "2024-01-01T10:00:00Z", "updated_at": "2024-02-01T10:00:00"})"));
    EXPECT_DOUBLE_EQ(p.acwrHighThreshold, 2.0);
    // Null counts as not given, so the default of true stays.
    EXPECT_TRUE(p.enableFatigueAlerts);
    EXPECT_FALSE(p.enableRecoveryAlerts);
    EXPECT_TRUE(p.createdAt.isUtc());
    ASSERT_TRUE(p.updatedAt);
    // Without a zone suffix the time is local, and it is written back below without a Z.
    EXPECT_FALSE(p.updatedAt->isUtc());

    const Json j = p.toJson();
    EXPECT_EQ(j.size(), 17u);
    // The integer 2 went through a double field, so it comes back as a float and prints as 2.0.
    EXPECT_TRUE(j["acwr_high_threshold"].is_number_float());
    EXPECT_EQ(p.toJsonString().contains(QStringLiteral("\"acwr_high_threshold\":2.0")), true);
    EXPECT_EQ(j["created_at"], "2024-01-01T10:00:00.000Z");
    EXPECT_EQ(j["updated_at"], "2024-02-01T10:00:00.000");
    // This round trip proves the settings only, since the two times are outside the comparison.
    EXPECT_EQ(CoachPreferences::fromJsonString(p.toJsonString()), p);

    const auto noTeam = CoachPreferences::defaults(QStringLiteral("c2"));
    EXPECT_TRUE(noTeam.toJson()["default_team_id"].is_null());
    EXPECT_FALSE(CoachPreferences::fromJsonString(noTeam.toJsonString()).defaultTeamId);
}

TEST(CoachPreferencesTest, EqualityIgnoresTheTimesAndNaNIsNeverEqual) {
    FixedClock early(DateTime::utc(2024, 1, 1));
    FixedClock late(DateTime::utc(2024, 6, 1));
    const Json map = fixture(R"({"coach_id": "c1", "fatigue_high": 70})");
    const auto a = CoachPreferences::fromJson(map, early);
    const auto b = CoachPreferences::fromJson(map, late);
    EXPECT_NE(a.createdAt, b.createdAt);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    auto c = a;
    c.enableLoadSpikeAlerts = false;
    EXPECT_FALSE(a == c);
    auto n = a;
    n.recoveryLow = std::nan("");
    // NaN differs from itself under ==, and the memberwise comparison passes that on.
    EXPECT_FALSE(n == n);
    EXPECT_EQ(a.toString(), QStringLiteral("CoachPreferences(coachId: c1, acwrOptimal: 0.8-1.3, acwrHigh: 1.5, "
                                           "fatigueHigh: 70.0, recoveryLow: 50.0)"));
}

TEST(CoachPreferencesTest, MalformedValuesFail) {
    // Each row has one fault. The number 1 is not taken for a flag, and an unreadable creation
    // time fails instead of falling back to now.
    const char* rows[] = {
        R"({})",
        R"({"coach_id": 5})",
        R"({"coach_id": "c", "default_team_id": 3})",
        R"({"coach_id": "c", "fatigue_high": "high"})",
        R"({"coach_id": "c", "enable_acwr_alerts": 1})",
        R"({"coach_id": "c", "created_at": "yesterday"})",
        R"({"coach_id": "c", "updated_at": 12})",
    };
    for (const char* r : rows) EXPECT_THROW(CoachPreferences::fromJson(fixture(r)), RowFormatException) << r;
    // Valid JSON that is not an object fails with the same exception type as text that is no JSON.
    EXPECT_THROW(CoachPreferences::fromJsonString(QStringLiteral("[1]")), FormatException);
    EXPECT_THROW(CoachPreferences::fromJsonString(QStringLiteral("{not json")), FormatException);
}
