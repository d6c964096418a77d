// The weekly trends chart and the recommendation card: their per-metric rules, their states and
// the selector, on real widgets.
#include "app/components/components_test_window.h"
#include "app/components/kv_line_chart.h"
#include "app/design_system/kv_button_base.h"
#include "app/pages/load_management/chart_sizing.h"
#include "app/pages/load_management/load_recommendations_card.h"
#include "app/pages/load_management/load_trends_chart.h"
#include "app/models/load_management/load_recommendations.h"
#include "app/models/load_management/load_test_support.h"
#include "app/utils/date_text.h"

#include <QTest>
#include <tuple>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::loadRow;

// Builds one weekly point for the rule tests. The defaults let a case spell out only the values up
// to the one it tests: week(m1, 0, 1, 42) sets fatigue and leaves recovery at 60. changePercent
// stays empty, so a sentence expected from two such points has to come from their values.
LoadTrendData week(DateTime monday, double load, double acwr = 1, double fatigue = 40, double recovery = 60) {
    return LoadTrendData{.weekStart = monday, .acwr = acwr, .acuteLoad = load, .fatigueIndex = fatigue, .recoveryScore = recovery, .changePercent = std::nullopt};
}

// Members are built in the order they are declared, so the zone is fixed before the clock's local
// time is made, and both are in place before the window. They are destroyed in reverse, so the
// window and its widgets go while zone and clock are still pinned. Keep this order when adding a
// member.
class LoadTrendsChartTest : public ::testing::Test {
protected:
    test::ScopedTimeZone tz{"UTC"};
    test::ScopedClock clock{DateTime::local(2025, 3, 12, 18, 0)}; // a Wednesday
    std::unique_ptr<test::Window> window = std::make_unique<test::Window>();
};

TEST_F(LoadTrendsChartTest, OneCalendarWeekIsTooLittleAndNoRowsIsEmpty) {
    auto* none = window->add(new LoadTrendsChart({}));
    EXPECT_EQ(none->shown(), LoadTrendsChart::Shown::empty);
    // Monday to Sunday of one week.
    auto* one = window->add(new LoadTrendsChart({loadRow(DateTime::local(2025, 3, 10, 9), 500.0),
                                                 loadRow(DateTime::local(2025, 3, 16, 9), 700.0)}));
    // Two rows are not enough if they share a week. The 10th is a Monday and the 16th the Sunday
    // after it, so both fall under one weekStart, trends() has one entry and there is no line to
    // draw.
    EXPECT_EQ(one->shown(), LoadTrendsChart::Shown::insufficient);
    EXPECT_EQ(one->trends().size(), 1u);
}

// Runs one chart through a whole session of use, so later steps depend on earlier ones: the metric
// chosen by the click is still FATIGUE when the rows change, until LOAD is selected again.
TEST_F(LoadTrendsChartTest, TwoWeeksChartTheirPointsAndAMetricSwitchKeepsTheSeries) {
    // The rows come newest first, and both days are Tuesdays: 11 March belongs to the week of
    // Monday the 10th, 4 March to that of the 3rd. The hover on point 0 further down expects the
    // 3rd, so the series must run oldest first whatever the order of the rows.
    auto* chart = window->add(new LoadTrendsChart({loadRow(DateTime::local(2025, 3, 11, 9), 900.0),
                                                   loadRow(DateTime::local(2025, 3, 4, 9), 600.0)}));
    chart->setFixedWidth(900);
    // Lets the pending resize and layout events run, so that what is read next belongs to the 900
    // wide chart.
    QCoreApplication::processEvents();
    ASSERT_EQ(chart->shown(), LoadTrendsChart::Shown::chart);
    EXPECT_EQ(chart->subtitleText(), QStringLiteral("Last 2 weeks"));
    EXPECT_EQ(chart->titleText(), QStringLiteral("Acute Load Trends"));
    EXPECT_EQ(chart->chart()->spec().series[0].points.size(), 2u);
    EXPECT_FALSE(chart->summaryText().isEmpty());
    EXPECT_EQ(chart->calculations(), 1);
    // A copy, not a reference, so that the comparison after the click is with the series as it was
    // before.
    const std::vector<LoadTrendData> before = chart->trends();
    // A click on a segment switches the metric only.
    KvButtonBase* fatigue = chart->selector()->segments()[2];
    // A real mouse click instead of selectMetric(), so the path from the segment's signal to the
    // chart is tested too. The calculation count staying at 1 shows that the weekly sums were not
    // made again.
    QTest::mouseClick(fatigue, Qt::LeftButton, {}, fatigue->rect().center());
    EXPECT_EQ(chart->selectedMetric(), QStringLiteral("FATIGUE"));
    EXPECT_EQ(chart->titleText(), QStringLiteral("Fatigue Index Trends"));
    EXPECT_EQ(chart->calculations(), 1);
    EXPECT_EQ(chart->trends(), before);
    EXPECT_EQ(chart->chart()->yAxisLabels(), (QStringList{"0%", "20%", "40%", "60%", "80%", "100%"}));
    // New rows compute again and keep the metric.
    chart->setRows({loadRow(DateTime::local(2025, 3, 11, 9), 900.0)});
    // One row is left here, which is one week only, yet the chosen metric has to survive even
    // though there is too little to chart.
    EXPECT_EQ(chart->calculations(), 2);
    EXPECT_EQ(chart->selectedMetric(), QStringLiteral("FATIGUE"));
    // The tooltip of a point: its Monday and value.
    chart->setRows({loadRow(DateTime::local(2025, 3, 11, 9), 900.0), loadRow(DateTime::local(2025, 3, 4, 9), 600.0)});
    // Goes back from FATIGUE to LOAD, since the tooltip below is expected in metres and not in
    // percent.
    chart->selectMetric(QStringLiteral("LOAD"));
    QCoreApplication::processEvents();
    chart->chart()->hoverPoint(std::make_pair(0, 0));
    // Dates in the program's two forms, as the locale writes them.
    EXPECT_EQ(chart->chart()->tooltipText(), QStringLiteral("Mar 3, 2025\n600 m"));
    EXPECT_EQ(chart->chart()->xAxisLabels(), (QStringList{"Mar 3", "Mar 10"}));
    // Holds to the end of the test. The rows are set and the point hovered again under it, so that
    // both the axis labels and the tooltip are made with the British order of day and month.
    const ScopedDisplayLocale gb(QLocale(QLocale::English, QLocale::UnitedKingdom));
    chart->setRows({loadRow(DateTime::local(2025, 3, 11, 9), 900.0), loadRow(DateTime::local(2025, 3, 4, 9), 600.0)});
    QCoreApplication::processEvents();
    chart->chart()->hoverPoint(std::make_pair(0, 0));
    EXPECT_EQ(chart->chart()->tooltipText(), QStringLiteral("3 Mar 2025\n600 m"));
    EXPECT_EQ(chart->chart()->xAxisLabels(), (QStringList{"3 Mar", "10 Mar"}));
}

// One width on either side of the limit, set on the same chart, so the header has to change its
// layout on a resize and not just when it is built.
TEST_F(LoadTrendsChartTest, TheSelectorIsCompactUnder420AndTheHeaderWraps) {
    auto* chart = window->add(new LoadTrendsChart({loadRow(DateTime::local(2025, 3, 11, 9), 900.0),
                                                   loadRow(DateTime::local(2025, 3, 4, 9), 600.0)}));
    chart->setFixedWidth(1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(chart->selector()->isCompact());
    EXPECT_FALSE(chart->headerWrapped());
    chart->setFixedWidth(400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(chart->selector()->isCompact());
    EXPECT_TRUE(chart->headerWrapped());
}

TEST(LoadTrendsRules, AxisBoundsLabelsAndTooltips) {
    test::ScopedTimeZone tz("UTC");
    const DateTime m1 = DateTime::local(2025, 3, 3), m2 = DateTime::local(2025, 3, 10);
    const std::vector<LoadTrendData> acwr{week(m1, 1000, 1.2), week(m2, 1000, 1.739)};
    // The top leaves room above the largest value: 1.739 still fits under 2.0, while 1.8 further
    // down already needs 2.5.
    EXPECT_DOUBLE_EQ(load_trends::maxY("ACWR", acwr), 2.0);
    EXPECT_NEAR(load_trends::yInterval("ACWR", 0, 2.0), 0.4, 1e-12);
    QStringList labels;
    // The interval is a fifth of the range, 2.0 / 5 = 0.4, so k = 0 to 5 walks the whole axis.
    // Products such as 3 * 0.4 are not exact in binary, and the label has to round them to one
    // decimal.
    for (int k = 0; k <= 5; ++k) labels << load_trends::yAxisLabel("ACWR", k * 0.4, 0, 0.4);
    EXPECT_EQ(labels, (QStringList{"0.0", "0.4", "0.8", "1.2", "1.6", "2.0"}));
    EXPECT_DOUBLE_EQ(load_trends::maxY("ACWR", {week(m1, 0, 1.8)}), 2.5);
    // The percentage metrics have a fixed top of 110, whatever the rows hold. Steps of 20 from 0
    // then reach 100, and the last 10 stay free as headroom.
    EXPECT_DOUBLE_EQ(load_trends::maxY("FATIGUE", acwr), 110);
    EXPECT_EQ(load_trends::yInterval("FATIGUE", 0, 110), 20);
    EXPECT_EQ(load_trends::yAxisLabel("FATIGUE", 100, 0, 20), QStringLiteral("100%"));
    // Neither 110 nor the 30 below lies on a step of 20 counted from 0, so both get an empty label
    // instead of a percentage off the grid.
    EXPECT_EQ(load_trends::yAxisLabel("RECOVERY", 110, 0, 20), QString());
    EXPECT_EQ(load_trends::yAxisLabel("FATIGUE", 30, 0, 20), QString());
    // LOAD: 0.8 × the smallest and 1.2 × the largest; an all-zero series still has a range.
    const std::vector<LoadTrendData> load{week(m1, 10000), week(m2, 15000)};
    EXPECT_DOUBLE_EQ(load_trends::minY("LOAD", load), 8000);
    EXPECT_DOUBLE_EQ(load_trends::maxY("LOAD", load), 18000);
    EXPECT_EQ(load_trends::formatYAxisLabel("LOAD", 12500), QStringLiteral("12.5k"));
    EXPECT_DOUBLE_EQ(load_trends::maxY("LOAD", {week(m1, 0), week(m2, 0)}), 1);
    // A range of zero must still give a step above zero, or an axis stepping by it would never
    // advance.
    EXPECT_EQ(load_trends::yInterval("LOAD", 0, 0), 1);
    EXPECT_EQ(load_trends::formatTooltipValue("LOAD", 1234.4), QStringLiteral("1234 m"));
    EXPECT_EQ(load_trends::formatTooltipValue("LOAD", 1234.4, DistanceUnit::kilometers), QStringLiteral("1.23 km"));
    EXPECT_EQ(load_trends::formatTooltipValue("ACWR", 1.234), QStringLiteral("1.23"));
    EXPECT_EQ(load_trends::formatTooltipValue("RECOVERY", 64.6), QStringLiteral("65%"));
    // Nine points get a label on every third one, which is 0, 3 and 6; two points are few enough
    // to label both.
    EXPECT_EQ(load_trends::xLabelEvery(9), 3);
    EXPECT_EQ(load_trends::xLabelEvery(2), 1);
}

TEST(LoadTrendsRules, TheSummarySentence) {
    // UTC dates need no pinned zone here, because the sentence is built from the values and says
    // just "this week".
    const DateTime m1 = DateTime::utc(2025, 3, 3), m2 = DateTime::utc(2025, 3, 10);
    struct Case {
        const char* metric;
        // Passed to summaryOf in this order, older week first. Swapping them would turn each rise
        // into a fall.
        LoadTrendData previous, last;
        const char* text;
        KvColor color;
    };
    // The pairs sit around the limits: a fatigue change of 1.9 points is steady and 2 already
    // counts, and an ACWR change of 0.04 is steady. The colour follows the meaning of the change,
    // not its sign: a rise is green for recovery but amber for fatigue and load. A load rising
    // from 0 has no percentage to give and reads as steady.
    const Case cases[] = {
        {"FATIGUE", week(m1, 0, 1, 40), week(m2, 0, 1, 41.9), "Fatigue Index steady this week", KvColor::inkMuted},
        {"FATIGUE", week(m1, 0, 1, 40), week(m2, 0, 1, 42), "Fatigue increased by 2 points this week", KvColor::amber},
        {"RECOVERY", week(m1, 0, 1, 40, 60), week(m2, 0, 1, 40, 62), "Recovery improved by 2 points this week", KvColor::green},
        {"RECOVERY", week(m1, 0, 1, 40, 60), week(m2, 0, 1, 40, 50), "Recovery declined by 10 points this week", KvColor::amber},
        {"LOAD", week(m1, 0), week(m2, 9000), "Acute Load steady this week", KvColor::inkMuted},
        {"LOAD", week(m1, 1000), week(m2, 1200), "Acute Load increased by 20.0% this week", KvColor::amber},
        {"LOAD", week(m1, 1000), week(m2, 800), "Acute Load decreased by 20.0% this week", KvColor::green},
        {"ACWR", week(m1, 0, 1.0), week(m2, 0, 1.04), "ACWR steady this week", KvColor::inkMuted},
        {"ACWR", week(m1, 0, 1.0), week(m2, 0, 1.25), "ACWR increased by 0.25 this week", KvColor::amber},
    };
    for (const Case& c : cases) {
        const auto s = load_trends::summaryOf(c.metric, {c.previous, c.last});
        EXPECT_EQ(s.text, QString::fromLatin1(c.text)) << c.metric;
        EXPECT_EQ(s.color, c.color) << c.text;
    }
    // The one change rule of the sentence and of the progression's cards.
    for (const auto& [previous, latest, percent] : std::vector<std::tuple<double, double, double>>{
             {1000, 1200, 20.0}, {1000, 800, -20.0}, {2000, 1410, -29.5}, {0, 9000, 0.0}, {800, 800, 0.0}})
        EXPECT_NEAR(load_trends::changePercent(previous, latest), percent, 1e-9) << previous << " " << latest;
}

TEST(ChartSizing, HeightsByWindow) {
    // These four calls pin results from 180 for the narrowest width to 340 for the largest window;
    // the arguments are width, then window height.
    EXPECT_EQ(chart_sizing::phoneChartHeightFor(200, 900), 180);
    EXPECT_EQ(chart_sizing::phoneChartHeightFor(400, 900), 300);
    EXPECT_EQ(chart_sizing::phoneChartHeightFor(800, 500), 300);
    EXPECT_EQ(chart_sizing::phoneChartHeightFor(1000, 1000), 340);
    test::Window big;
    EXPECT_EQ(chart_sizing::chartPlaceholderHeight(big.get(), 400), 400);
    test::Window phone(400, 800);
    // The third argument is the height for a phone-sized window: at 400 by 800 the result is that
    // 200 and not the general 300.
    EXPECT_EQ(chart_sizing::chartPlaceholderHeight(phone.get(), 300, 200), 200);
}

TEST(LoadRecommendationsCardTest, ColoursBadgesAndTexts) {
    using C = LoadRecommendationsCard;
    // PINK stands for a value the card has no rule for and gets the muted ink, while GRAY is a
    // known value with the disabled colour.
    const std::pair<const char*, KvColor> priorities[] = {{"RED", KvColor::red},     {"ORANGE", KvColor::amber}, {"YELLOW", KvColor::amber},
                                                          {"GREEN", KvColor::green}, {"BLUE", KvColor::accent},  {"GRAY", C::kDisabled},
                                                          {"PINK", KvColor::inkMuted}};
    for (const auto& [p, color] : priorities) EXPECT_EQ(C::_getPriorityColor(p), color) << p;
    struct Intensity {
        const char* value;
        const char* text;
        KvColor color;
    };
    // LOW and HIGH gain the word INTENSITY; the others show as they are. EXTREME is the unlisted
    // case: its text passes through unchanged in muted ink, unlike UNKNOWN, which is listed and
    // shows as disabled.
    const Intensity intensities[] = {{"REST", "REST", KvColor::red},
                                     {"LOW", "LOW INTENSITY", KvColor::amber},
                                     {"MODERATE", "MODERATE", KvColor::green},
                                     {"HIGH", "HIGH INTENSITY", KvColor::accent},
                                     {"UNKNOWN", "UNKNOWN", C::kDisabled},
                                     {"EXTREME", "EXTREME", KvColor::inkMuted}};
    for (const auto& i : intensities) {
        EXPECT_EQ(C::_buildIntensityBadge(i.value).text, QString::fromLatin1(i.text));
        EXPECT_EQ(C::_buildIntensityBadge(i.value).color, i.color) << i.value;
    }
    // The lower bound belongs to its band: 90 is high but 89.9 medium, 70 is medium, 50 is low and
    // 49 falls below it. Medium and low share amber, so there the label alone tells them apart.
    const std::tuple<double, const char*, KvColor> bands[] = {{95, "High Confidence", KvColor::green},
                                                              {90, "High Confidence", KvColor::green},
                                                              {89.9, "Medium Confidence", KvColor::amber},
                                                              {70, "Medium Confidence", KvColor::amber},
                                                              {65, "Low Confidence", KvColor::amber},
                                                              {50, "Low Confidence", KvColor::amber},
                                                              {49, "Very Low Confidence", C::kDisabled}};
    for (const auto& [c, label, color] : bands) {
        EXPECT_EQ(C::_buildConfidenceBadge(c).text, QString::fromLatin1(label)) << c;
        EXPECT_EQ(C::_buildConfidenceBadge(c).color, color) << c;
    }
    test::Window window;
    // No rows and no last session date still give a full card, with a confidence of 0 that lands
    // in the lowest band.
    auto* card = window.add(new LoadRecommendationsCard(LoadRecommendations::generateRecommendations({}, std::nullopt)));
    EXPECT_EQ(card->titleText(), QStringLiteral("Insufficient Data"));
    EXPECT_EQ(card->intensityText(), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(card->confidenceText(), QStringLiteral("0%"));
    EXPECT_EQ(card->confidenceLabel(), QStringLiteral("Very Low Confidence"));
}

TEST_F(LoadTrendsChartTest, Snapshots) {
    // Nine weeks of three sessions, going back 7 * w + 2 * d days from Wednesday 12 March. The
    // loads cycle through five values, 900 to 1500, against three sessions a week, so the weekly
    // sums differ and the line is not flat.
    std::vector<SessionDataModel> rows;
    for (int w = 0; w < 9; ++w)
        for (int d = 0; d < 3; ++d)
            rows.push_back(loadRow(DateTime::local(2025, 3, 12, 9).subtract(Duration::fromDays(7 * w + 2 * d)), 900.0 + 150 * ((w * 3 + d) % 5),
                                   120.0 + 10 * d));
    window->column->addWidget(new LoadTrendsChart(rows));
    // rows.front() is w = 0, d = 0, the newest session, so its date serves as that of the last
    // session.
    auto* card = new LoadRecommendationsCard(LoadRecommendations::generateRecommendations(rows, rows.front().session_date));
    window->column->addWidget(card);
    window->finish();
    window->snapshotBothSizes(QStringLiteral("load_trends_chart"));
}

} // namespace
} // namespace kv
