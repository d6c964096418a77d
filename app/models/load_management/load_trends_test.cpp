/*
 * Checks how load rows fall into calendar weeks and what each weekly point carries. The tests
 * build rows with loadRow, run them through trends and compare week starts, acute loads, ACWR,
 * change and the fatigue and recovery values with figures worked out by hand. A pinned time zone
 * and a pinned clock decide where local midnights lie and what counts as now, so both must be in
 * place before the trends are calculated. Several tests put rows right beside a week border, a
 * clock change or a UTC date change, where counting in fixed 24-hour days would go wrong.
 */
#include "app/models/load_management/load_test_support.h"
#include "app/models/load_management/load_trends.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

using test::loadRow;

std::vector<LoadTrendData> trends(const std::vector<SessionDataModel>& rows, int weeks = 8) {
    return LoadTrends::calculateWeeklyTrends(rows, weeks);
}

// Weekday 1 is Monday, so a mistyped expected date fails here too, even if the calculation
// returned the same wrong day.
void expectMonday(const DateTime& weekStart, int y, int m, int d) {
    EXPECT_EQ(weekStart, DateTime::local(y, m, d)) << weekStart.toString().toStdString();
    EXPECT_EQ(weekStart.weekday(), 1);
    EXPECT_EQ(weekStart.hour(), 0);
}

class LoadTrendsTest : public ::testing::Test {
protected:
    // The zone has to stay declared before the clock: members are initialised in this order, and
    // DateTime::local in the clock's initialiser needs London time to be in force.
    test::ScopedTimeZone tz{"Europe/London"};
    test::ScopedClock clock{DateTime::local(2024, 4, 10, 23, 0)}; // a Wednesday
};

TEST_F(LoadTrendsTest, NoRowsNoPoints) { EXPECT_TRUE(trends({}).empty()); }

TEST_F(LoadTrendsTest, OneWeekOnePoint) {
    const std::vector<SessionDataModel> rows{loadRow(DateTime::local(2024, 4, 9, 10), 300.0),
                                             loadRow(DateTime::local(2024, 4, 8, 10), 200.0)};
    const auto points = trends(rows);
    // The size is asserted, not just expected, because the lines after it index into the vector.
    ASSERT_EQ(points.size(), 1u);
    expectMonday(points[0].weekStart, 2024, 4, 8);
    EXPECT_EQ(points[0].acuteLoad, 500.0);
    EXPECT_FALSE(points[0].changePercent);
}

TEST_F(LoadTrendsTest, ChangeAgainstThePreviousPoint) {
    // The three rows lie in the weeks of 11 March, 1 April and 8 April. The empty weeks between
    // them give no points, so "previous" means the previous point and not the previous calendar
    // week.
    const auto points = trends({loadRow(DateTime::local(2024, 4, 9, 10), 1250.0),
                                loadRow(DateTime::local(2024, 4, 2, 10), 1000.0),
                                loadRow(DateTime::local(2024, 3, 12, 10), 0.0)});
    ASSERT_EQ(points.size(), 3u);
    expectMonday(points[0].weekStart, 2024, 3, 11);
    EXPECT_FALSE(points[0].changePercent);
    // The previous point lies three weeks back and had no load.
    EXPECT_EQ(points[1].changePercent, 0.0);
    // (1250 - 1000) / 1000 is 25 percent, while a previous load of zero gives 0.0 above instead of
    // a division by zero.
    EXPECT_EQ(points[2].changePercent, 25.0);
}

TEST_F(LoadTrendsTest, BucketedWeeksDependOnTheNewestRowsWeekday) {
    // One row on the Wednesday of each of the eleven weeks before the week of 4 November
    // 2024 (the clocks went back on 27 October), then the newest row in that week.
    auto points = [](int newestDay) {
        std::vector<SessionDataModel> rows{loadRow(DateTime::local(2024, 11, newestDay, 10), 100.0)};
        // Days below 1 count back into earlier months: k = 1 gives day -1, which is 30 October,
        // and k = 11 gives 21 August.
        for (int k = 1; k <= 11; ++k) rows.push_back(loadRow(DateTime::local(2024, 11, 6 - 7 * k, 10), 100.0));
        return trends(rows, 8);
    };
    const auto fromMonday = points(4);
    // Eight weeks before Monday 4 November is Monday 9 September, so that week still gets a point
    // and the newest week makes nine.
    ASSERT_EQ(fromMonday.size(), 9u);
    expectMonday(fromMonday.front().weekStart, 2024, 9, 9);
    for (const auto& p : fromMonday) EXPECT_EQ(p.weekStart.weekday(), 1);
    // With the same older rows, a newest row later in the week gives one point fewer, so the
    // number of points is not a function of the week alone.
    EXPECT_EQ(points(5).size(), 8u);  // Tuesday
    EXPECT_EQ(points(10).size(), 8u); // Sunday
}

TEST_F(LoadTrendsTest, SundayRowsCountInTheirWeek) {
    // The border is exact: Monday 00:00 already opens the new week. The first week sums to 300 +
    // 100 + 200 = 600, and the second holds only the 50.
    const auto points = trends({loadRow(DateTime::local(2024, 4, 8, 0), 50.0),   // next Monday 00:00
                                loadRow(DateTime::local(2024, 4, 7, 18), 200.0), // Sunday evening
                                loadRow(DateTime::local(2024, 4, 7, 0), 100.0),  // Sunday 00:00
                                loadRow(DateTime::local(2024, 4, 2, 10), 300.0)});
    ASSERT_EQ(points.size(), 2u);
    expectMonday(points[0].weekStart, 2024, 4, 1);
    EXPECT_EQ(points[0].acuteLoad, 600.0);
    EXPECT_EQ(points[1].acuteLoad, 50.0);
}

TEST_F(LoadTrendsTest, WeeksAcrossDaylightSavingChanges) {
    // Clocks forward on Sunday 31 March 2024, back on Sunday 27 October 2024.
    const auto spring = trends({loadRow(DateTime::local(2024, 4, 1, 0, 30), 70.0),
                                loadRow(DateTime::local(2024, 3, 31, 23, 30), 30.0),
                                loadRow(DateTime::local(2024, 3, 25, 0, 10), 20.0)});
    ASSERT_EQ(spring.size(), 2u);
    expectMonday(spring[0].weekStart, 2024, 3, 25);
    expectMonday(spring[1].weekStart, 2024, 4, 1);
    EXPECT_EQ(spring[0].acuteLoad, 50.0);
    EXPECT_EQ(spring[1].acuteLoad, 70.0);

    // The fixture's clock stands in April, so the October rows need a later now. This week is an
    // hour longer than usual, and Sunday 23:30 must still belong to it.
    test::ScopedClock later(DateTime::local(2024, 10, 30, 12));
    const auto autumn = trends({loadRow(DateTime::local(2024, 10, 28, 0, 30), 70.0),
                                loadRow(DateTime::local(2024, 10, 27, 23, 30), 30.0),
                                loadRow(DateTime::local(2024, 10, 21, 10, 0), 20.0)});
    ASSERT_EQ(autumn.size(), 2u);
    expectMonday(autumn[0].weekStart, 2024, 10, 21);
    expectMonday(autumn[1].weekStart, 2024, 10, 28);
    EXPECT_EQ(autumn[0].acuteLoad, 50.0);
    EXPECT_EQ(autumn[1].acuteLoad, 70.0);
}

TEST(LoadTrendsZoneTest, MidnightThatDoesNotExistKeepsOneWeek) {
    // Sao Paulo skipped Sunday 4 November 2018 00:00-01:00.
    test::ScopedTimeZone tz("America/Sao_Paulo");
    test::ScopedClock clock(DateTime::local(2018, 11, 5, 12));
    const auto points = trends({loadRow(DateTime::local(2018, 11, 4, 12), 100.0),
                                loadRow(DateTime::local(2018, 10, 29, 10), 100.0)});
    // Sunday's first moment is 01:00 here. Both rows belong to the week of 29 October, so a day
    // start computed wrongly would split them into two points.
    ASSERT_EQ(points.size(), 1u);
    expectMonday(points[0].weekStart, 2018, 10, 29);
    EXPECT_EQ(points[0].acuteLoad, 200.0);
}

TEST_F(LoadTrendsTest, PastWeeksAreMeasuredAtTheirEnd) {
    const auto points = trends({loadRow(DateTime::local(2024, 4, 10, 9), 100.0),
                                loadRow(DateTime::local(2024, 4, 7, 12), 100.0)});
    ASSERT_EQ(points.size(), 2u);
    // Sunday 12:00 to the end of Sunday: 11 whole hours; no ACWR yet, flat trend.
    EXPECT_NEAR(points[0].recoveryScore, 11.0 / 72 * 40 + 30, 1e-9);
    // The 37 is 48 - 11, the hours still missing from 48, which gives about 15.4. For the running
    // week it is 48 - 14 = 34, about 14.2.
    EXPECT_NEAR(points[0].fatigueIndex, 37.0 / 48 * 20, 1e-9);
    // The running week is measured now (Wednesday 23:00): 14 hours.
    EXPECT_NEAR(points[1].recoveryScore, 14.0 / 72 * 40 + 30, 1e-9);
    EXPECT_NEAR(points[1].fatigueIndex, 34.0 / 48 * 20, 1e-9);
}

TEST_F(LoadTrendsTest, OlderRowsStillCountInLaterWeeks) {
    const std::vector<SessionDataModel> rows{loadRow(DateTime::local(2024, 4, 10, 9), 100.0),
                                             loadRow(DateTime::local(2024, 4, 3, 9), 100.0),
                                             loadRow(DateTime::local(2024, 3, 25, 9), 100.0)};
    // The limit of two weeks removes the point for the week of 25 March but not its row from the
    // sums, and the ACWR of 2.0 below depends on that row.
    const auto points = trends(rows, 2);
    ASSERT_EQ(points.size(), 2u);
    expectMonday(points[0].weekStart, 2024, 4, 1);
    EXPECT_EQ(points[0].acwr, 2.0); // 100 against (100 + 100) / 4
    EXPECT_EQ(rows[0].session_date, DateTime::local(2024, 4, 10, 9)); // input untouched
}

// Rows read from the backend carry UTC times; their weeks are still those of local midnight.
TEST(LoadTrendsZoneTest, UtcAndOffsetTimesGiveTheLocalWeeks) {
    struct Case {
        const char* zone;
        int monday[3];                 // the Monday of the newest session, 00:30 or early morning local
        int mondayHour;
        const char* mondayWithOffset;  // the same moment written with the zone's offset
    };
    // In UTC each of these Monday sessions still falls on Sunday: 00:30+01:00 is 23:30 the day
    // before, and 08:30+10:00 is 22:30. Grouping by the UTC date would therefore put them a week
    // too early.
    const Case cases[] = {
        {"Europe/London", {2024, 7, 1}, 0, "2024-07-01T00:30:00+01:00"},     // summer time
        {"Europe/London", {2024, 4, 1}, 0, "2024-04-01T00:30:00+01:00"},     // the day after the change
        {"Australia/Sydney", {2024, 4, 8}, 8, "2024-04-08T08:30:00+10:00"},  // the day after the change
        {"Australia/Sydney", {2024, 1, 15}, 0, "2024-01-15T00:30:00+11:00"}, // summer time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.mondayWithOffset);
        test::ScopedTimeZone tz(c.zone);
        const auto [y, m, d] = c.monday;
        // Wednesday noon of the newest week, so that week is still running and is measured at this
        // pinned now.
        test::ScopedClock clock(DateTime::local(y, m, d + 2, 12));
        const std::vector<DateTime> local{DateTime::local(y, m, d, c.mondayHour, 30),
                                          DateTime::local(y, m, d - 1, 23, 0),  // Sunday night
                                          DateTime::local(y, m, d - 6, 9, 0)};  // Tuesday before
        auto rowsOf = [](const std::vector<DateTime>& dates) {
            std::vector<SessionDataModel> rows;
            // The load grows before each use, so the rows get 110, 120 and 130 in order and a sum
            // shows which rows went into it.
            double load = 100.0;
            for (const auto& t : dates) rows.push_back(loadRow(t, load += 10.0));
            return rows;
        };
        std::vector<DateTime> utc, parsed;
        for (const auto& t : local) utc.push_back(t.toUtc());
        parsed = utc;
        // Only the newest time is replaced, so this set mixes a parsed offset time with UTC ones.
        // The assertion below makes sure the text names the same moment before results are
        // compared.
        parsed[0] = DateTime::parse(QString::fromLatin1(c.mondayWithOffset));
        ASSERT_TRUE(parsed[0].isAtSameMomentAs(local[0]));

        const auto expected = trends(rowsOf(local));
        ASSERT_EQ(expected.size(), 2u);
        expectMonday(expected[1].weekStart, y, m, d);
        EXPECT_EQ(expected[1].acuteLoad, 110.0); // the Monday-morning session alone
        EXPECT_EQ(expected[0].acuteLoad, 120.0 + 130.0);
        // The local-time result is the reference, checked against fixed numbers above, and both
        // other forms must reproduce it point by point.
        for (const auto& dates : {utc, parsed}) {
            const auto points = trends(rowsOf(dates));
            ASSERT_EQ(points.size(), expected.size());
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(points[i].weekStart, expected[i].weekStart);
                EXPECT_EQ(points[i].acuteLoad, expected[i].acuteLoad);
                EXPECT_DOUBLE_EQ(points[i].fatigueIndex, expected[i].fatigueIndex);
                EXPECT_DOUBLE_EQ(points[i].recoveryScore, expected[i].recoveryScore);
            }
        }
    }
}

} // namespace
} // namespace kv
