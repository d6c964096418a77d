/*
 * Checks the readiness classes at their limits and then whole assessments for players and teams.
 * The fixture pins time zone and clock and builds rows at fixed distances from that moment, with
 * one set of rows for each class that a player with rows can get. The boundary test calls
 * _classify directly, while the others go through the public maps, so that the load calculations
 * take part.
 */
#include "app/models/load_management/load_test_support.h"
#include "app/models/load_management/readiness_assessment.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::loadRow;

class ReadinessTest : public ::testing::Test {
protected:
    // Members are initialised in this order, and it matters: the zone has to be set before the
    // local time is made, and the clock needs that time.
    test::ScopedTimeZone tz{"Europe/London"};
    DateTime now = DateTime::local(2024, 4, 10, 12, 0);
    test::ScopedClock clock{now};
    DateTime hoursAgo(int h) const { return now.subtract(Duration::fromHours(h)); }

    // ACWR 1.0, flat trend, last session 96 h ago: recovery 100, fatigue 0.
    std::vector<SessionDataModel> ready() const {
        // One recent session of 100 stands against a total of 400, a quarter of which is also 100,
        // hence the ratio 1.0.
        return {loadRow(hoursAgo(96), 100.0), loadRow(hoursAgo(240), 100.0), loadRow(hoursAgo(360), 100.0),
                loadRow(hoursAgo(480), 100.0)};
    }
    // The same with the last session 12 h ago: recovery about 66.7, fatigue 15.
    std::vector<SessionDataModel> moderate() const {
        auto rows = ready();
        // Only the date moves, so the loads and the ratio stay the same. Recovery of about 66.7 is
        // no longer above 75, which alone rules out READY.
        rows[0].session_date = hoursAgo(12);
        return rows;
    }
    // ACWR 1.4 and three "RED" sessions in 72 h: fatigue about 56.7, not high risk.
    std::vector<SessionDataModel> fatigued() const {
        // The recent loads sum to 420 and all five to 1200; 420 against a quarter of that, 300, is
        // 1.4. Fatigue between 50 and 75 then misses both MODERATE and AT_RISK.
        std::vector<SessionDataModel> rows{loadRow(hoursAgo(1), 140.0), loadRow(hoursAgo(20), 140.0),
                                           loadRow(hoursAgo(40), 140.0), loadRow(hoursAgo(240), 390.0),
                                           loadRow(hoursAgo(360), 390.0)};
        // Marks the sessions 1, 20 and 40 hours ago and leaves the two older ones alone.
        for (int i = 0; i < 3; ++i) rows[size_t(i)].session_intensity = QStringLiteral("RED");
        return rows;
    }
    // ACWR 2.0.
    std::vector<SessionDataModel> atRisk() const { return {loadRow(hoursAgo(12), 400.0), loadRow(hoursAgo(240), 400.0)}; }
    // Needs at least one row and the newest in front, as the builders above arrange them.
    static std::optional<DateTime> last(const std::vector<SessionDataModel>& rows) { return rows.front().session_date; }
};

TEST_F(ReadinessTest, ClassBoundaries) {
    struct Case {
        double recovery, fatigue;
        const char* risk;
        const char* expected;
    };
    // Neighbouring cases differ by one step across a limit, such as fatigue 24 and 25 or 75 and
    // 75.01. Recovery 90 with fatigue 10 is tried with three risk levels, to show that the risk
    // level alone can decide the class.
    const Case cases[] = {
        {76, 24, "OPTIMAL", "READY"},         {75, 24, "OPTIMAL", "MODERATE"},
        {76, 25, "OPTIMAL", "MODERATE"},      {90, 10, "LOW_LOAD", "MODERATE"},
        {90, 10, "INSUFFICIENT_DATA", "MODERATE"},
        {51, 49, "ELEVATED_RISK", "MODERATE"}, {50, 49, "ELEVATED_RISK", "FATIGUED"},
        {51, 50, "OPTIMAL", "FATIGUED"},       {90, 10, "HIGH_RISK", "AT_RISK"},
        {40, 75, "ELEVATED_RISK", "FATIGUED"}, {40, 75.01, "ELEVATED_RISK", "AT_RISK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadinessAssessment::_classify(c.recovery, c.fatigue, c.risk), c.expected)
            << c.recovery << " " << c.fatigue << " " << c.risk;
    }
}

TEST_F(ReadinessTest, MapFromRows) {
    // Calling ready() twice gives equal rows because the clock stands still.
    const Json m = ReadinessAssessment::assessReadiness(ready(), last(ready()));
    std::vector<std::string> keys;
    // Collected by iteration, so the comparison covers the order of the keys as well as their
    // names.
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"readiness", "recommendation", "color", "fatigue_index", "recovery_score",
                                              "acwr", "risk_level", "acute_load", "chronic_load"}));
    EXPECT_EQ(m["readiness"], "READY");
    EXPECT_EQ(m["color"], "GREEN");
    EXPECT_EQ(m["recommendation"], "Player is well-recovered and ready for full training/match");
    EXPECT_EQ(m["recovery_score"], 100.0);
    EXPECT_EQ(m["fatigue_index"], 0.0);
    EXPECT_EQ(m["acwr"], 1.0);
    EXPECT_EQ(m["risk_level"], "OPTIMAL");
    EXPECT_EQ(m["acute_load"], 100.0);
    EXPECT_EQ(m["chronic_load"], 100.0);
    // The typed assessment the module reads is the same figures.
    const ReadinessResult typed = ReadinessAssessment::assess(ready(), last(ready()));
    // Ties the typed result to the map, so the two forms cannot drift apart.
    EXPECT_EQ(typed.toMap(), m);
    EXPECT_EQ(typed.acwr, 1.0);
    EXPECT_EQ(typed.riskLevel, QStringLiteral("OPTIMAL"));

    EXPECT_EQ(ReadinessAssessment::assessReadiness(moderate(), last(moderate()))["readiness"], "MODERATE");
    const Json f = ReadinessAssessment::assessReadiness(fatigued(), last(fatigued()));
    EXPECT_EQ(f["readiness"], "FATIGUED");
    EXPECT_EQ(f["color"], "AMBER");
    EXPECT_EQ(f["recommendation"], "Light training only. Allow additional recovery time");
    const Json r = ReadinessAssessment::assessReadiness(atRisk(), last(atRisk()));
    EXPECT_EQ(r["readiness"], "AT_RISK");
    EXPECT_EQ(r["color"], "RED");
    EXPECT_EQ(r["recommendation"], "Reduce load or rest. High injury risk detected");
}

TEST_F(ReadinessTest, PlayerWithoutRowsIsNotAdvisedAsReady) {
    // The explicit vector type picks the overload.
    const Json m = ReadinessAssessment::assessReadiness(std::vector<SessionDataModel>{}, std::nullopt);
    EXPECT_EQ(m["readiness"], "UNKNOWN");
    EXPECT_EQ(m["color"], "GRAY");
    EXPECT_EQ(m["recommendation"], "No session data available");
    // These figures look like a fully rested player, which is why the class has to come from the
    // missing rows and not from the numbers.
    EXPECT_EQ(m["fatigue_index"], 0.0);
    EXPECT_EQ(m["recovery_score"], 100.0);
    EXPECT_EQ(m["risk_level"], "INSUFFICIENT_DATA");
}

TEST_F(ReadinessTest, TeamSummary) {
    const PlayerRowsList team{{"a", ready()}, {"b", moderate()}, {"c", moderate()}, {"d", fatigued()}};
    PlayerLastSessionDates dates{{"a", last(ready())}, {"b", last(moderate())}, {"c", last(moderate())},
                                 {"d", last(fatigued())}};
    const Json m = ReadinessAssessment::getTeamReadiness(team, dates);
    // (1 + 2 * 0.6 + 0.3) / 4 * 100 = 62.5. The comparison allows for rounding, as 0.6 and 0.3
    // have no exact binary form.
    EXPECT_DOUBLE_EQ(m["team_readiness_score"].get<double>(), 62.5);
    EXPECT_EQ(m["ready_count"], 1);
    EXPECT_EQ(m["moderate_count"], 2);
    EXPECT_EQ(m["fatigued_count"], 1);
    EXPECT_EQ(m["at_risk_count"], 0);
    EXPECT_EQ(m["insufficient_data_count"], 0);
    EXPECT_EQ(m["total_players"], 4);
    EXPECT_EQ(m["ready_percentage"], 25.0);
    EXPECT_TRUE(m["at_risk_players"].empty());
}

TEST_F(ReadinessTest, TeamSummaryCountsPlayersWithoutRowsAsInsufficient) {
    const PlayerRowsList team{{"x", atRisk()}, {"none", {}}, {"a", ready()}};
    // The player "none" has neither rows nor a date entry, which covers the lookup of a missing id
    // too.
    const Json m = ReadinessAssessment::getTeamReadiness(team, {{"x", last(atRisk())}, {"a", last(ready())}});
    EXPECT_EQ(m["insufficient_data_count"], 1);
    EXPECT_EQ(m["moderate_count"], 0);
    EXPECT_EQ(m["at_risk_count"], 1);
    EXPECT_EQ(m["total_players"], 3);
    // Only "a" adds to the score: 1 of 3 players. The player at risk and the one without rows add
    // nothing but still count in the divisor.
    EXPECT_DOUBLE_EQ(m["team_readiness_score"].get<double>(), 100.0 / 3);
    ASSERT_EQ(m["at_risk_players"].size(), 1u);
    // Compares the whole object, so an additional key would fail as well.
    EXPECT_EQ(m["at_risk_players"][0], (Json{{"player_id", "x"}, {"acwr", 2.0}, {"risk_level", "HIGH_RISK"}}));
}

// With no players both ratios must come out as 0 and not as the result of dividing by zero.
TEST_F(ReadinessTest, EmptyTeam) {
    const Json m = ReadinessAssessment::getTeamReadiness({}, {});
    EXPECT_EQ(m["team_readiness_score"], 0.0);
    EXPECT_EQ(m["ready_percentage"], 0.0);
    EXPECT_EQ(m["total_players"], 0);
    EXPECT_EQ(m["insufficient_data_count"], 0);
    // The list has to be an empty array; a null value would fail the type check.
    EXPECT_TRUE(m["at_risk_players"].is_array() && m["at_risk_players"].empty());
}

} // namespace
} // namespace kv
