/*
 * Checks the rules that compare a player's session with earlier ones: averages over past matches,
 * plausibility limits on a new top speed, and the season baseline built from recent rows. The
 * match and speed tests pass small hand-made rows or plain numbers straight to the code. The
 * season test also fixes the time zone and the clock, because its rows are dated relative to now.
 */
#include "app/models/load_management/load_test_support.h"
#include "app/models/load_management/match_relative_intensity.h"
#include "app/models/load_management/personal_best_guard.h"
#include "app/models/load_management/player_season_baseline.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Builds a row with just the fields the match tests need; a nullopt metric stands for one that was
// not recorded.
SessionDataModel matchRow(const char* activity, std::optional<double> perMin, std::optional<double> hmld,
                          std::optional<double> sprint) {
    return SessionDataModel{.distance_per_min = perMin, .hmld_per_min = hmld, .sprint_distance_m = sprint,
                            .session_activity = QString::fromLatin1(activity)};
}

// Two matches plus a training row give no baseline, so rows of other activities do not count
// towards the three. The activity is matched without regard to case.
TEST(MatchBaselineTest, NeedsThreeMatches) {
    EXPECT_FALSE(MatchBaseline::fromHistory({matchRow("match", 100, 10, 50), matchRow("Match", 100, 10, 50),
                                             matchRow("training", 100, 10, 50)}));
    const auto b = MatchBaseline::fromHistory({matchRow("match", 90, 8, 40), matchRow("Match", 110, std::nullopt, 60),
                                               matchRow("MATCH", 100, 12, std::nullopt), SessionDataModel{}});
    ASSERT_TRUE(b);
    // Each mean skips the rows that lack the metric: distance is (90 + 110 + 100) / 3, while the
    // next two divide by two, (8 + 12) / 2 and (40 + 60) / 2.
    EXPECT_EQ(b->distancePerMin, 100.0);
    EXPECT_EQ(b->hmldPerMin, 10.0);
    EXPECT_EQ(b->sprintDistanceM, 50.0);
    EXPECT_FALSE(MatchBaseline::isMatch(SessionDataModel{}));
}

TEST(MatchBaselineTest, PercentOfMatch) {
    const MatchBaseline b{100.0, 10.0, 0.0};
    // The ratios 120 / 100 and 9 / 10 average to 105 percent. The sprint baseline is zero, so that
    // metric is left out instead of being divided by.
    EXPECT_DOUBLE_EQ(*b.percentOfMatch(matchRow("training", 120, 9, 80)), 105.0);
    EXPECT_FALSE(b.percentOfMatch(matchRow("training", std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_FALSE(MatchBaseline{}.percentOfMatch(matchRow("training", 120, 9, 80)));
}

// The speed limit is inclusive at 12.5. From a previous best of 8.0, a rise to 10.0 passes and
// 10.1 does not, yet 4.0 to 12.5 passes, so the jump rule does not apply to every earlier best. A
// speed below the old best is accepted.
TEST(PersonalBestGuardTest, Assess) {
    using V = PersonalBestVerdict;
    EXPECT_EQ(PersonalBestGuard::assess(12.5, std::nullopt), V::kAccepted);
    EXPECT_EQ(PersonalBestGuard::assess(12.6, std::nullopt), V::kImplausibleSpeed);
    EXPECT_EQ(PersonalBestGuard::assess(10.0, 8.0), V::kAccepted);
    EXPECT_EQ(PersonalBestGuard::assess(10.1, 8.0), V::kImplausibleJump);
    EXPECT_EQ(PersonalBestGuard::assess(12.5, 4.0), V::kAccepted);
    // The rise from 12.0 is small, but the value is over the speed limit, and that is the verdict
    // reported.
    EXPECT_EQ(PersonalBestGuard::assess(13.0, 12.0), V::kImplausibleSpeed);
    EXPECT_EQ(PersonalBestGuard::assess(6.0, 8.0), V::kAccepted);
    EXPECT_EQ(toString(PersonalBestRejection::implausibleJump), "PersonalBestRejection.implausibleJump");
}

// Flagging works on a copy and leaves the measured speed and the id as they were; the verdict is
// recorded in the detailed metrics only.
TEST(PersonalBestGuardTest, FlagAndIsFlagged) {
    const SessionDataModel plain{.id = QStringLiteral("r1"), .max_speed_ms = 11.0};
    const SessionDataModel same = PersonalBestGuard::flag(plain, PersonalBestVerdict::kAccepted);
    EXPECT_EQ(same.toMap(), plain.toMap());
    EXPECT_FALSE(PersonalBestGuard::isFlagged(plain));

    const SessionDataModel flagged = PersonalBestGuard::flag(plain, PersonalBestVerdict::kImplausibleJump);
    EXPECT_EQ(*flagged.detailed_metrics, (Json{{"max_speed_flagged", true}, {"max_speed_flag_reason", "implausible_jump"}}));
    EXPECT_TRUE(PersonalBestGuard::isFlagged(flagged));
    EXPECT_EQ(flagged.max_speed_ms, 11.0);
    EXPECT_EQ(flagged.id, plain.id);

    SessionDataModel withMetrics = plain;
    withMetrics.detailed_metrics = Json{{"provider", "catapult"}};
    const auto speed = PersonalBestGuard::flag(withMetrics, PersonalBestVerdict::kImplausibleSpeed);
    // Flag keys are merged into metrics that already exist, so earlier entries survive.
    EXPECT_EQ(*speed.detailed_metrics, (Json{{"provider", "catapult"}, {"max_speed_flagged", true},
                                             {"max_speed_flag_reason", "implausible_speed"}}));

    SessionDataModel text = plain;
    // The text "true" is not the boolean true and does not count as a flag.
    text.detailed_metrics = Json{{"max_speed_flagged", "true"}};
    EXPECT_FALSE(PersonalBestGuard::isFlagged(text));
}

TEST(SeasonBaselineTest, FilterAndMeans) {
    test::ScopedTimeZone tz("Europe/London");
    const DateTime now = DateTime::local(2024, 4, 10, 12);
    test::ScopedClock clock(now);
    auto row = [&](const char* session, const char* activity, double distance, int daysAgo) {
        return SessionDataModel{.session_id = QString::fromLatin1(session), .total_distance_m = distance,
                                .sprint_efforts = 3, .session_activity = QString::fromLatin1(activity),
                                .session_date = now.subtract(Duration::fromDays(daysAgo))};
    };
    // This row would qualify by date and activity; it is left out for being a drill, whatever the
    // case of the text.
    SessionDataModel drill = row("s5", "training", 9000, 1);
    drill.full_or_drill = QStringLiteral("DRILL");
    SessionDataModel noSession = row("x", "training", 9000, 1);
    // A row without a session id cannot be matched to a session and is dropped.
    noSession.session_id.reset();
    const std::vector<SessionDataModel> rows{row("s1", "training", 5000, 2), row("s2", "Match", 7000, 3),
                                             row("s1", "training", 6000, 2), drill, noSession,
                                             row("viewed", "training", 9999, 0), row("old", "training", 9000, 29),
                                             row("s3", "Training", 4000, 27)};
    // Two rows survive: the viewed session is excluded, 29 days ago is too old while 27 is not,
    // and the two s1 rows collapse into one. The s1 row with 6000 is kept, in first place.
    const auto training = filterSeasonBaselineRows("Training", QStringLiteral("viewed"), rows, now);
    ASSERT_EQ(training.size(), 2u);
    EXPECT_EQ(training[0].session_id, "s1");
    EXPECT_EQ(training[0].total_distance_m, 6000.0);
    EXPECT_EQ(training[1].session_id, "s3");
    EXPECT_EQ(filterSeasonBaselineRows("match", QStringLiteral("viewed"), rows, now).size(), 1u);
    // With no activity filter and no viewed session, s1, s2, viewed and s3 remain.
    EXPECT_EQ(filterSeasonBaselineRows("all", std::nullopt, rows, now).size(), 4u);

    const auto b = buildPlayerSeasonBaseline("training", QStringLiteral("viewed"), rows);
    ASSERT_TRUE(b);
    // The mean of 6000 and 4000, taken after duplicates are removed. Counting the 5000 row too
    // would also give 5000, so the size check above is what proves the removal.
    EXPECT_EQ(b->totalDistanceM, 5000.0);
    EXPECT_EQ(b->sprintEfforts, 3.0);
    EXPECT_FALSE(b->maxSpeedMs);
    // Leaving out s2 removes the only match, and no rows means no baseline.
    EXPECT_FALSE(buildPlayerSeasonBaseline("match", QStringLiteral("s2"), rows));
}

} // namespace
} // namespace kv
