/*
 * Checks the training advice at two levels. _pickScenario is fed bare figures to pin the order and
 * limits of the rules, while generateRecommendations gets whole histories so that figures, texts,
 * colours and keys are checked together. The histories are sized so that the ACWR comes out at a
 * chosen value under the pinned clock. The confidence score has its own test at the end.
 */
#include "app/models/load_management/load_recommendations.h"
#include "app/models/load_management/load_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

using test::loadRow;

// The clock stands at 23:00, after the last session that twoWeeks places on this day, so no row
// lies in the future.
class RecommendationsTest : public ::testing::Test {
protected:
    test::ScopedTimeZone tz{"Europe/London"};
    DateTime now = DateTime::local(2024, 4, 10, 23, 0); // a Wednesday
    test::ScopedClock clock{now};
    DateTime hoursAgo(int h) const { return now.subtract(Duration::fromHours(h)); }

    // Sorts the rows newest first, as the tested code expects, and passes the date of the first
    // one as the last session. The comparison dereferences the dates, so each row given here must
    // have one.
    static Json generate(std::vector<SessionDataModel> rows) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return *a.session_date > *b.session_date;
        });
        const auto last = rows.empty() ? std::nullopt : rows.front().session_date;
        return LoadRecommendations::generateRecommendations(rows, last);
    }

    // Week of 1 April at 100 a day, this week's seven sessions at `perSession`, and three
    // older sessions sized so that today's ACWR is 1.0.
    std::vector<SessionDataModel> twoWeeks(double perSession) const {
        std::vector<SessionDataModel> rows;
        for (int d = 1; d <= 7; ++d) rows.push_back(loadRow(DateTime::local(2024, 4, d, 10), 100.0));
        // Seven sessions over Monday to Wednesday, two, two and three a day, as many as in the
        // week before, so the change between the weeks depends only on `perSession`.
        const int days[] = {8, 8, 9, 9, 10, 10, 10};
        const int hours[] = {9, 15, 9, 15, 9, 12, 15};
        for (int i = 0; i < 7; ++i) rows.push_back(loadRow(DateTime::local(2024, 4, days[i], hours[i]), perSession));
        // Acute (from Wednesday 3 April 23:00): four days of last week and this week.
        const double acute = 400 + 7 * perSession;
        // The 300 is 1 to 3 April, inside the 28 days but before the acute window. At 70 a
        // session: acute 400 + 490 = 890, older 3 * 890 - 300 = 2370, total 700 + 490 + 2370 =
        // 3560 = 4 * 890.
        const double older = 3 * acute - 300; // 28-day sum = 4 x acute
        for (int d : {14, 17, 20}) rows.push_back(loadRow(now.subtract(Duration::fromDays(d)), older / 3));
        return rows;
    }
};

// Many cases sit on a limit or just past it, and several fit more than one rule to show which goes
// first. ACWR 1.5 with a change of +40, for example, stays with the elevated band and does not
// become a spike.
TEST_F(RecommendationsTest, RulesInOrder) {
    struct Case {
        double acwr, fatigue, recovery;
        std::optional<double> change;
        const char* expected;
    };
    const Case cases[] = {
        {1.6, 76, 60, std::nullopt, "HIGH_RISK_OVERLOAD"},
        // The high band never falls through to a milder or the optimal advice.
        {1.6, 60, 60, std::nullopt, "HIGH_RISK_OVERLOAD"},
        {1.6, 60, 40, std::nullopt, "HIGH_RISK_OVERLOAD"},
        {1.6, 40, 60, std::nullopt, "HIGH_RISK_OVERLOAD"},
        {1.6, 40, 90, -30.0, "HIGH_RISK_OVERLOAD"},
        {1.5, 51, 60, std::nullopt, "ELEVATED_RISK_MODERATE_FATIGUE"},
        {1.5, 50, 60, 40.0, "ELEVATED_RISK_LOW_FATIGUE"},
        {1.3, 51, 60, std::nullopt, "HIGH_FATIGUE"},
        {0.0, 10, 76, 40.0, "UNDERLOAD_GOOD_RECOVERY"},
        {0.7, 10, 75, std::nullopt, "OPTIMAL"},
        {1.0, 10, 80, 25.4, "RAPID_LOAD_SPIKE"},
        {1.0, 10, 80, 20.0, "OPTIMAL"},
        {1.0, 10, 80, -30.0, "RAPID_LOAD_DROP"},
        {1.0, 10, 80, -20.0, "OPTIMAL"},
        {1.0, 60, 40, std::nullopt, "POOR_RECOVERY"},
        {1.0, 60, 40, 10.0, "POOR_RECOVERY"},
        {1.0, 51, 50, std::nullopt, "HIGH_FATIGUE"},
        {1.0, 50, 50, std::nullopt, "OPTIMAL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadRecommendations::_pickScenario(c.acwr, c.fatigue, c.recovery, c.change), c.expected)
            << c.acwr << " " << c.fatigue << " " << c.recovery;
    }
}

TEST_F(RecommendationsTest, NoRows) {
    // Comparing the whole object also proves that no figure keys are present when there are no
    // rows.
    const Json m = generate({});
    EXPECT_EQ(m, (Json{{"recommendation", "Insufficient Data"},
                       {"rationale", "No session data available. Import GPS data to receive recommendations."},
                       {"recommended_intensity", "UNKNOWN"},
                       {"priority_color", "GRAY"},
                       {"confidence", 0.0},
                       {"scenario", "NO_DATA"},
                       {"generated_at", now.toIso8601String()}}));
}

// 400 / (800 / 4) = 2.0. The newest row is 4 days old, too old for the confidence bonus, so two
// rows give the plain 50.
TEST_F(RecommendationsTest, HighBandWithLowFatigueTakesTheHighRiskRule) {
    // ACWR 2.0, last session 96 h ago: fatigue 50, recovery 86.
    const Json m = generate({loadRow(hoursAgo(96), 400.0), loadRow(hoursAgo(240), 400.0)});
    EXPECT_EQ(m["scenario"], "HIGH_RISK_OVERLOAD");
    EXPECT_EQ(m["recommendation"], "Rest Day Recommended");
    EXPECT_EQ(m["recommended_intensity"], "REST");
    EXPECT_EQ(m["priority_color"], "RED");
    EXPECT_EQ(m["rationale"], "ACWR (2.00) and fatigue (50%) are both elevated. Risk of injury is high. Complete rest "
                              "is advised.");
    EXPECT_NEAR(m["acwr"].get<double>(), 2.0, 1e-9);
    EXPECT_NEAR(m["fatigue_index"].get<double>(), 50.0, 1e-9);
    EXPECT_NEAR(m["recovery_score"].get<double>(), 86.0, 1e-9);
    EXPECT_EQ(m["risk_level"], "HIGH_RISK");
    EXPECT_EQ(m["confidence"], 50.0);
}

TEST_F(RecommendationsTest, OptimalAndUnderloadTexts) {
    // Four equal rows, one of them within 7 days: 100 / (400 / 4) = 1.0. With so few rows the
    // weekly change plays no part.
    const Json optimal = generate({loadRow(hoursAgo(96), 100.0), loadRow(hoursAgo(240), 100.0),
                                   loadRow(hoursAgo(360), 100.0), loadRow(hoursAgo(480), 100.0)});
    EXPECT_EQ(optimal["scenario"], "OPTIMAL");
    EXPECT_EQ(optimal["priority_color"], "GREEN");
    EXPECT_EQ(optimal["rationale"], "All metrics are within optimal ranges. ACWR: 1.00, Fatigue: 0%, Recovery: 100%. "
                                    "Training load is well-balanced.");
    // Collected in iteration order, so a change in the order in which the keys are inserted fails
    // here.
    std::vector<std::string> keys;
    for (auto it = optimal.begin(); it != optimal.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"recommendation", "rationale", "recommended_intensity", "priority_color",
                                              "confidence", "scenario", "generated_at", "acwr", "fatigue_index",
                                              "recovery_score", "risk_level"}));

    // 70 / ((70 + 330) / 4) = 0.70, below 0.8, and the recovery of 96 is above 75, so both halves
    // of the underload rule hold.
    const Json under = generate({loadRow(hoursAgo(96), 70.0), loadRow(hoursAgo(240), 330.0)});
    EXPECT_EQ(under["scenario"], "UNDERLOAD_GOOD_RECOVERY");
    EXPECT_EQ(under["recommended_intensity"], "HIGH");
    EXPECT_EQ(under["rationale"], "ACWR (0.70) is low and recovery is strong (96%). Player can handle higher intensity "
                                  "to build fitness.");
}

// The ACWR must stay at 1.0 here, since its bands are tested first and could otherwise hide the
// weekly rules.
TEST_F(RecommendationsTest, WeeklySpikeAndDrop) {
    const Json spike = generate(twoWeeks(125.4)); // 877.8 against 700: +25.4 %
    EXPECT_NEAR(spike["acwr"].get<double>(), 1.0, 1e-9);
    EXPECT_EQ(spike["scenario"], "RAPID_LOAD_SPIKE");
    EXPECT_EQ(spike["recommendation"], "Reduce Load This Week");
    EXPECT_EQ(spike["rationale"], "Load increased by 25% last week. Sudden spikes increase injury risk. Aim for gradual "
                                  "load progression (<10% weekly).");
    // Seventeen rows give 80, and a newest session on the same day adds 5.
    EXPECT_EQ(spike["confidence"], 85.0);

    const Json drop = generate(twoWeeks(70.0)); // 490 against 700: -30 %
    EXPECT_EQ(drop["scenario"], "RAPID_LOAD_DROP");
    EXPECT_EQ(drop["priority_color"], "BLUE");
    EXPECT_EQ(drop["rationale"], "Load decreased by 30% last week. Gradually increase to prevent detraining.");

    // Thirteen rows never read the weekly change.
    auto thirteen = twoWeeks(125.4);
    // Removes the sessions of 1 to 4 April, leaving 13 of 17 rows. The ACWR is still 1.0: acute
    // 300 + 877.8 = 1177.8, total 3533.4 + 1177.8 = 4 * 1177.8. The weekly change would now be far
    // above 20 %, so only the row count keeps the spike rule from firing.
    thirteen.erase(thirteen.begin(), thirteen.begin() + 4);
    EXPECT_NE(generate(thirteen)["scenario"], "RAPID_LOAD_SPIKE");
}

TEST_F(RecommendationsTest, Confidence) {
    // Builds one row a day, newest first, so the first row carries the age that the score looks
    // at.
    auto rows = [&](int n, int newestDaysAgo) {
        std::vector<SessionDataModel> out;
        for (int i = 0; i < n; ++i) out.push_back(loadRow(now.subtract(Duration::fromDays(newestDaysAgo + i)), 100.0));
        return out;
    };
    EXPECT_EQ(LoadRecommendations::calculateConfidence({}), 0.0);
    EXPECT_EQ(LoadRecommendations::calculateConfidence(rows(30, 2)), 100.0);
    EXPECT_EQ(LoadRecommendations::calculateConfidence(rows(5, 20)), 35.0);
    EXPECT_EQ(LoadRecommendations::calculateConfidence(rows(10, 10)), 65.0);
    EXPECT_EQ(LoadRecommendations::calculateConfidence(rows(14, 3)), 85.0);
    EXPECT_EQ(LoadRecommendations::calculateConfidence(rows(7, 15)), 50.0);
    // A row without a date counts towards the number of rows but has no age, so the base of 50
    // stands.
    EXPECT_EQ(LoadRecommendations::calculateConfidence({SessionDataModel{}}), 50.0);
}

} // namespace
} // namespace kv
