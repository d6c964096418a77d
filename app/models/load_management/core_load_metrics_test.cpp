/*
 * Checks the workload figures of CoreLoadMetrics: the acute-to-chronic ratio (ACWR) with its risk
 * level, the recovery and fatigue scores, the load trend and the plain average. One test compares
 * the ACWR with a slow reference written here, over a fixed pseudo-random history read at many
 * moments; the others use small histories whose results can be worked out by hand. Rows are dated
 * back from a clock that the fixture pins, so their ages are the same on each run. The last test
 * checks that LoadManagementService hands out the same figures.
 */
#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/load_management_service.h"
#include "app/models/load_management/load_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

using test::loadRow;

// The product is 86.4 billion, too large for 32 bits, hence the LL on the first factor.
constexpr int64_t kDayUs = 86400LL * 1000000;

// Members are built in the order they are declared, and that order matters: the zone must be set
// before `now` is read as a local time, and the clock is then pinned to that `now`.
class CoreLoadTest : public ::testing::Test {
protected:
    test::ScopedTimeZone tz{"Europe/London"};
    DateTime now = DateTime::local(2024, 4, 10, 12, 0);
    test::ScopedClock clock{now};
    // Subtracts elapsed time, not calendar days, so a daylight-saving change in between does not
    // alter the age of a row.
    DateTime daysAgo(double d) const { return now.subtract(Duration::fromMicroseconds(int64_t(d * kDayUs))); }
};

// The ACWR straight from its definition: sums over the rows dated in [t - 7d, t] and
// [t - 28d, t], the chronic figure a mean week of the 28 days, ratios only once the history
// reaches past the acute window; implausible rows never count.
struct RefAcwr {
    double acuteH = 0, chronicH = 0, acuteE = 0, chronicE = 0, acuteI = 0, chronicI = 0;
    int64_t n7 = 0, n28 = 0;
    double hmldRatio = 0, explosiveRatio = 0, combined = 0;
    std::string risk = "INSUFFICIENT_DATA";
};

// A row reduced to what the reference needs; a missing explosive distance is stored as 0, which
// adds nothing to a sum.
struct RefRow {
    int64_t dateUs;
    double hmld, explosive;
    int64_t hie;
    bool plausible;
};

// Scans all rows again for each `t`, which is slow but keeps no state between windows that could
// hide an error shared with the tested code.
RefAcwr referenceAcwr(const std::vector<RefRow>& rows, int64_t t) {
    RefAcwr r;
    bool older = false;
    double sumH28 = 0, sumE28 = 0, sumI28 = 0;
    for (const auto& row : rows) {
        if (!row.plausible) continue;
        const int64_t age = t - row.dateUs;
        // Both ends are inclusive: an age of 0 or of exactly 28 days counts, while a row later
        // than `t` has a negative age and is skipped.
        if (age < 0 || age > 28 * kDayUs) continue;
        ++r.n28;
        sumH28 += row.hmld;
        sumE28 += row.explosive;
        sumI28 += double(row.hie);
        // The 7-day rows also stay in the 28-day sums, so the acute load is part of the chronic
        // one. A row aged exactly 7 days is acute and does not set `older`.
        if (age <= 7 * kDayUs) {
            ++r.n7;
            r.acuteH += row.hmld;
            r.acuteE += row.explosive;
            r.acuteI += double(row.hie);
        } else {
            older = true;
        }
    }
    r.chronicH = sumH28 / 4;
    r.chronicI = sumI28 / 4;
    // Without a row beyond 7 days the HMLD and HIE sums are still reported, but the explosive pair
    // and the ratios stay 0.
    if (!older) {
        r.acuteE = 0;
        return r;
    }
    r.chronicE = sumE28 / 4;
    r.hmldRatio = r.chronicH > 0 ? r.acuteH / r.chronicH : 0;
    r.explosiveRatio = r.chronicE > 0 ? r.acuteE / r.chronicE : 0;
    // Explosive load weighs 30 % only when there is a chronic value to divide by. With ratios 2.0
    // and 1.0 the result is 0.7 * 2.0 + 0.3 * 1.0 = 1.7, HIGH_RISK; without explosive data it
    // would be 2.0.
    r.combined = r.chronicE > 0 ? 0.7 * r.hmldRatio + 0.3 * r.explosiveRatio : r.hmldRatio;
    // A history with no acute load also ends here, since its ratio is exactly 0 and must not be
    // read as LOW_LOAD.
    if (r.combined == 0) r.risk = "INSUFFICIENT_DATA";
    else if (r.combined < 0.8) r.risk = "LOW_LOAD";
    else if (r.combined > 1.5) r.risk = "HIGH_RISK";
    else if (r.combined > 1.3) r.risk = "ELEVATED_RISK";
    else r.risk = "OPTIMAL";
    return r;
}

TEST_F(CoreLoadTest, AcwrMatchesRollingWindowsOverAFixedSeries) {
    std::vector<SessionDataModel> rows;
    std::vector<RefRow> ref;
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so the series is the same on each run.
    // Unsigned overflow wraps by definition, and the shift drops the low bits, which repeat with
    // short periods. Each call moves the seed on, so adding or removing one changes all later
    // rows.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 90; ++i) {
        // Whole seconds, up to just under 50 days back, so the rows come in no date order and some
        // lie outside the 28 days before `now`.
        const int64_t offsetUs = int64_t(next() % (50 * 86400)) * 1000000;
        const DateTime date = now.subtract(Duration::fromMicroseconds(offsetUs));
        const double hmld = 100 + next() % 900;
        const bool withExplosive = next() % 4 != 0;
        const double explosive = withExplosive ? double(next() % 300) : 0.0;
        const int64_t hie = next() % 40;
        const bool implausible = next() % 10 == 0;
        SessionDataModel r = loadRow(date, hmld, withExplosive ? std::optional<double>(explosive) : std::nullopt, hie);
        // 13.0 is over the speed limit for plausible rows and 8.0 is under it; about one row in
        // ten is to be ignored.
        if (implausible) r.max_speed_ms = 13.0;
        else r.max_speed_ms = 8.0;
        rows.push_back(r);
        ref.push_back({date.microsecondsSinceEpoch(), hmld, explosive, hie, !implausible});
    }
    std::vector<int64_t> times;
    // Reading at each row's own date puts that row exactly on the closing edge of the window. The
    // dates added below step back 57 days, to moments with little or no history.
    for (const auto& r : ref) times.push_back(r.dateUs);
    for (int d = 0; d < 60; d += 3) times.push_back(now.microsecondsSinceEpoch() - d * kDayUs);

    for (int64_t t : times) {
        const Json m = CoreLoadMetrics::calculateEnhancedACWR(rows, DateTime::fromMicrosecondsSinceEpoch(t));
        const RefAcwr e = referenceAcwr(ref, t);
        SCOPED_TRACE(DateTime::fromMicrosecondsSinceEpoch(t).toString().toStdString());
        // Sums may be added in a different order on the two sides and then differ in the last
        // bits, so numbers get a tolerance while the risk text and the counts must match exactly.
        EXPECT_NEAR(m["hmld_acwr"].get<double>(), e.hmldRatio, 1e-9);
        EXPECT_NEAR(m["explosive_acwr"].get<double>(), e.explosiveRatio, 1e-9);
        EXPECT_NEAR(m["combined_acwr"].get<double>(), e.combined, 1e-9);
        EXPECT_EQ(m["risk_level"].get<std::string>(), e.risk);
        EXPECT_NEAR(m["acute_hmld"].get<double>(), e.acuteH, 1e-6);
        EXPECT_NEAR(m["chronic_hmld"].get<double>(), e.chronicH, 1e-6);
        EXPECT_NEAR(m["acute_explosive"].get<double>(), e.acuteE, 1e-6);
        EXPECT_NEAR(m["chronic_explosive"].get<double>(), e.chronicE, 1e-6);
        EXPECT_NEAR(m["acute_hie"].get<double>(), e.acuteI, 1e-6);
        EXPECT_NEAR(m["chronic_hie"].get<double>(), e.chronicI, 1e-6);
        EXPECT_EQ(m["sessions_7d"].get<int64_t>(), e.n7);
        EXPECT_EQ(m["sessions_28d"].get<int64_t>(), e.n28);
    }
}

// The expected order is not alphabetical, so this also holds the Json type to keeping insertion
// order. With no rows the values must still have their types: a ratio is a float 0, not an
// integer.
TEST_F(CoreLoadTest, AcwrMapKeysInOrderAndEmptyValues) {
    const Json m = CoreLoadMetrics::calculateEnhancedACWR(std::vector<SessionDataModel>{});
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"hmld_acwr", "explosive_acwr", "combined_acwr", "risk_level",
                                              "acute_hmld", "chronic_hmld", "acute_explosive", "chronic_explosive",
                                              "acute_hie", "chronic_hie", "sessions_7d", "sessions_28d"}));
    EXPECT_EQ(m["risk_level"], "INSUFFICIENT_DATA");
    EXPECT_TRUE(m["hmld_acwr"].is_number_float());
    EXPECT_TRUE(m["sessions_7d"].is_number_integer());
}

// One row of 400 gives a chronic value of 400 / 4 = 100, yet no ratio, because nothing is older
// than 7 days. The explosive sum reads 0 although the row carries 80.
TEST_F(CoreLoadTest, SingleRowTodayIsInsufficientWithItsSums) {
    const Json m = CoreLoadMetrics::calculateEnhancedACWR({loadRow(now, 400.0, 80.0, 8)});
    EXPECT_EQ(m["risk_level"], "INSUFFICIENT_DATA");
    EXPECT_EQ(m["acute_hmld"], 400.0);
    EXPECT_EQ(m["chronic_hmld"], 100.0);
    EXPECT_EQ(m["acute_hie"], 8.0);
    EXPECT_EQ(m["chronic_hie"], 2.0);
    EXPECT_EQ(m["acute_explosive"], 0.0);
    EXPECT_EQ(m["combined_acwr"], 0.0);
    EXPECT_EQ(m["sessions_7d"], 1);
    EXPECT_EQ(m["sessions_28d"], 1);
}

// Acute 400 against chronic (400 + 400) / 4 = 200 gives 2.0; the row ten days back is what allows
// a ratio at all.
TEST_F(CoreLoadTest, WithoutExplosiveTheCombinedRatioIsTheHmldRatio) {
    const Json m = CoreLoadMetrics::calculateEnhancedACWR({loadRow(now, 400.0), loadRow(daysAgo(10), 400.0)}, now);
    EXPECT_EQ(m["acute_hmld"], 400.0);
    EXPECT_EQ(m["chronic_hmld"], 200.0);
    EXPECT_EQ(m["hmld_acwr"], 2.0);
    EXPECT_EQ(m["explosive_acwr"], 0.0);
    EXPECT_EQ(m["combined_acwr"], 2.0);
    EXPECT_EQ(m["risk_level"], "HIGH_RISK");
}

// Of the five rows, those at exactly 7 and 28 days count. The ones a microsecond after `asOf` or a
// microsecond past 28 days do not, nor does the row without a date. Their differing sizes would
// show which one slipped in.
TEST_F(CoreLoadTest, WindowEndsBelongToTheWindow) {
    const DateTime asOf = now;
    const std::vector<SessionDataModel> rows{
        loadRow(asOf.subtract(Duration::fromDays(7)), 100.0),
        loadRow(asOf.add(Duration::fromMicroseconds(1)), 1000.0),
        loadRow(asOf.subtract(Duration::fromDays(28)), 10.0),
        loadRow(asOf.subtract(Duration::fromDays(28) + Duration::fromMicroseconds(1)), 5000.0),
        SessionDataModel{.hmld_distance_m = 7000.0},
    };
    const Json m = CoreLoadMetrics::calculateEnhancedACWR(rows, asOf);
    EXPECT_EQ(m["sessions_7d"], 1);
    EXPECT_EQ(m["sessions_28d"], 2);
    EXPECT_EQ(m["acute_hmld"], 100.0);
    EXPECT_EQ(m["chronic_hmld"], 110.0 / 4);
}

// The limits themselves still count: 12.5 for speed and 86400 seconds for pitch time. A missing
// value does not rule a row out. The plausible row ten days back keeps the 28-day count at 1 or
// more.
TEST_F(CoreLoadTest, ImplausibleRowsAreLeftOut) {
    struct Case {
        std::optional<double> speed;
        std::optional<int64_t> pitch;
        bool counts;
    };
    for (const Case& c : {Case{12.6, std::nullopt, false}, Case{std::nullopt, 86401, false}, Case{12.5, 86400, true},
                          Case{std::nullopt, std::nullopt, true}}) {
        SessionDataModel r = loadRow(now, 100.0);
        r.max_speed_ms = c.speed;
        r.time_on_pitch_seconds = c.pitch;
        EXPECT_EQ(CoreLoadMetrics::_isPlausibleForLoad(r), c.counts);
        const Json m = CoreLoadMetrics::calculateEnhancedACWR({r, loadRow(daysAgo(10), 100.0)}, now);
        EXPECT_EQ(m["sessions_28d"], c.counts ? 2 : 1);
        EXPECT_EQ(m["sessions_7d"], c.counts ? 1 : 0);
    }
}

// Both 0.8 and 1.3 belong to OPTIMAL, and 1.5 is still ELEVATED_RISK.
TEST_F(CoreLoadTest, RiskLevelBoundaries) {
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(0.0), "INSUFFICIENT_DATA");
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(0.7999), "LOW_LOAD");
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(0.8), "OPTIMAL");
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(1.3), "OPTIMAL");
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(1.3001), "ELEVATED_RISK");
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(1.5), "ELEVATED_RISK");
    EXPECT_EQ(CoreLoadMetrics::riskLevelOf(1.5001), "HIGH_RISK");
}

TEST_F(CoreLoadTest, RecoveryScoreParts) {
    EXPECT_EQ(CoreLoadMetrics::calculateRecoveryScore({}, std::nullopt), 100.0);
    // Newest first: trend (120 - 100) / 100 = 0.2; ACWR 360 / (1440 / 4) = 1.0.
    std::vector<SessionDataModel> rows{loadRow(daysAgo(1), 120.0), loadRow(daysAgo(2), 120.0),
                                       loadRow(daysAgo(3), 120.0), loadRow(daysAgo(10), 100.0),
                                       loadRow(daysAgo(11), 100.0), loadRow(daysAgo(12), 100.0),
                                       loadRow(daysAgo(15), 260.0), loadRow(daysAgo(16), 260.0),
                                       loadRow(daysAgo(17), 260.0)};
    ASSERT_NEAR(CoreLoadMetrics::calculateLoadTrend(rows), 0.2, 1e-12);
    EXPECT_NEAR(CoreLoadMetrics::calculateRecoveryScore(rows, now.subtract(Duration::fromHours(36))), 78.0, 1e-9);
    // Without a last session date the 20 points for 36 hours of rest are missing: 78 - 20 = 58.
    EXPECT_NEAR(CoreLoadMetrics::calculateRecoveryScore(rows, std::nullopt), 58.0, 1e-9);

    // ACWR 900 / (1200 / 4) = 3.0 gives no ACWR part; flat trend 30; 36 h gives 20.
    std::vector<SessionDataModel> overload{loadRow(daysAgo(1), 300.0), loadRow(daysAgo(2), 300.0),
                                           loadRow(daysAgo(3), 300.0), loadRow(daysAgo(20), 300.0)};
    EXPECT_NEAR(CoreLoadMetrics::calculateRecoveryScore(overload, now.subtract(Duration::fromHours(36))), 50.0, 1e-9);
}

// The lower-case "red" row and the one exactly 72 hours old add nothing to the RED part. Both have
// an HMLD of 0, so they leave the ACWR at 400 / (800 / 4) = 2.0.
TEST_F(CoreLoadTest, FatigueIndexParts) {
    EXPECT_EQ(CoreLoadMetrics::calculateFatigueIndex({}, now), 0.0);
    SessionDataModel red1 = loadRow(now.subtract(Duration::fromHours(12)), 200.0);
    SessionDataModel red2 = loadRow(now.subtract(Duration::fromHours(24)), 200.0);
    red1.session_intensity = red2.session_intensity = QStringLiteral("RED");
    SessionDataModel lowerRed = loadRow(now.subtract(Duration::fromHours(30)), 0.0);
    lowerRed.session_intensity = QStringLiteral("red");
    SessionDataModel oldRed = loadRow(now.subtract(Duration::fromHours(72)), 0.0);
    oldRed.session_intensity = QStringLiteral("RED");
    std::vector<SessionDataModel> rows{red1, red2, lowerRed, oldRed, loadRow(daysAgo(10), 400.0)};
    // ACWR 2.0: 50; two "RED" within 72 h: 20; 12 h ago: 15.
    EXPECT_NEAR(CoreLoadMetrics::calculateFatigueIndex(rows, now.subtract(Duration::fromHours(12))), 85.0, 1e-9);
    // A last session ahead of the given moment earns 20 instead of 15, and with no date that part
    // is 0, leaving 50 + 20 = 70.
    EXPECT_NEAR(CoreLoadMetrics::calculateFatigueIndex(rows, now.add(Duration::fromHours(5))), 90.0, 1e-9);
    EXPECT_NEAR(CoreLoadMetrics::calculateFatigueIndex(rows, std::nullopt), 70.0, 1e-9);
}

// The trend sets the mean of the three newest rows against the rows after them: (600 - 400) / 400
// = 0.5. Three rows leave nothing to compare and give 0. The average skips rows without a value:
// (300 + 500) / 2, not 800 / 3.
TEST_F(CoreLoadTest, LoadTrendAndAverage) {
    EXPECT_EQ(CoreLoadMetrics::calculateLoadTrend({loadRow(now, 600.0)}), 0.0);
    EXPECT_DOUBLE_EQ(CoreLoadMetrics::calculateLoadTrend({loadRow(now, 600.0), loadRow(now, 600.0),
                                                          loadRow(now, 600.0), loadRow(now, 400.0)}),
                     0.5);
    EXPECT_EQ(CoreLoadMetrics::calculateLoadTrend({loadRow(now, 600.0), loadRow(now, 600.0), loadRow(now, 400.0)}),
              0.0);
    EXPECT_EQ(CoreLoadMetrics::calculateAverageHMLD({loadRow(now, 300.0), loadRow(now, std::nullopt),
                                                     loadRow(now, 500.0)}),
              400.0);
    EXPECT_EQ(CoreLoadMetrics::calculateAverageHMLD(std::vector<SessionDataModel>{}), 0.0);
}

TEST_F(CoreLoadTest, ServiceFacadeDelegates) {
    const std::vector<SessionDataModel> rows{loadRow(now, 400.0), loadRow(daysAgo(10), 400.0)};
    EXPECT_EQ(LoadManagementService::calculateEnhancedACWR(rows, now), CoreLoadMetrics::calculateEnhancedACWR(rows, now));
    // The rows fall on Wednesday 10 April and Sunday 31 March, in the weeks of 8 April and 25
    // March. The empty week between them gets no point, so there are two.
    EXPECT_EQ(LoadManagementService::calculateWeeklyTrends(rows).size(), 2u);
}

} // namespace
} // namespace kv
