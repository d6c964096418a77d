// The performance page's panels: the trends chart, the last session card, the session history
// and the personal bests; rules as tables, the panels on the offscreen platform and the history's
// chips against the local backend.
#include "app/components/kv_filter_chip.h"
#include "app/pages/players/player_last_session_card.h"
#include "app/pages/players/player_performance_trends.h"
#include "app/pages/players/player_session_history.h"
#include "app/pages/players/players_test_support.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/models/load_management/match_relative_intensity.h"

#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;
using test::settle;
using test::waitUntil;

// Noon UTC keeps the point on the same calendar day in local zones up to almost twelve hours
// either side, so labels such as "Mar 3" hold on most machines.
PerformanceDataPoint point(int day, double distance, double hmld = 0, double hsr = 0) {
    return {DateTime::utc(2026, 3, day, 12), distance, hmld, hsr};
}

// The three changes are fixed and not worked out from the points. They cover a rise, a fall and no
// change, so one performance shows all three looks of a tile.
PlayerPerformance withPoints(std::vector<PerformanceDataPoint> points) {
    PlayerPerformance p;
    p.trendData = std::move(points);
    // Counts the points in their new place; the parameter has been moved from by now and its size
    // would no longer tell.
    p.sessionCount = int64_t(p.trendData.size());
    p.distanceChange = 12.34;
    p.hmldChange = -5;
    p.hsrChange = 0;
    return p;
}

TEST(PerformanceTrends, MathTable) {
    using M = TrendChartMath;
    // One series alone reads in the display unit, whatever its size; two or more are percentages.
    const DistanceUnit m = DistanceUnit::meters, km = DistanceUnit::kilometers;
    // The first five rows show one series in its own unit, rounded to whole metres or to two
    // decimals of a kilometre. The last shows two series: the chosen kilometres no longer matter
    // and 104.6 becomes "105" percent.
    const struct {
        std::vector<TrendMetric> shown;
        DistanceUnit unit;
        double value;
        QString title, axis, tooltip;
    } units[] = {
        {{TrendMetric::distance}, m, 12345, "m", "12345", "12345 m"},
        {{TrendMetric::distance}, km, 12345, "km", "12.35", "12.35 km"},
        {{TrendMetric::hmld}, m, 812.4, "m", "812", "812 m"},
        {{TrendMetric::hmld}, km, 812.4, "km", "0.81", "0.81 km"},
        {{TrendMetric::hsr}, km, 1500, "km", "1.50", "1.50 km"},
        {{TrendMetric::distance, TrendMetric::hsr}, km, 104.6, "% of average", "105", ""},
    };
    for (const auto& k : units) {
        EXPECT_EQ(M::axisTitle(k.shown, k.unit), k.title) << k.value;
        EXPECT_EQ(M::axisLabel(k.value, k.shown, k.unit), k.axis) << k.value;
        // A tooltip is worded for a single metric, so the row with two metrics leaves its column
        // blank and is not checked here.
        if (k.shown.size() == 1) {
            EXPECT_EQ(M::tooltipValue(k.shown[0], k.value, k.unit), k.tooltip) << k.value;
        }
    }
    // The arguments are the value, its average and whether to plot a percentage. 50 against an
    // average of 50 gives 100. A zero or missing average gives 0 instead of a division by zero,
    // and with the flag off the value passes through, so 50 against 25 stays 50 and not 200.
    EXPECT_DOUBLE_EQ(M::plotted(50, 50, true), 100);
    EXPECT_DOUBLE_EQ(M::plotted(50, 0, true), 0);
    EXPECT_DOUBLE_EQ(M::plotted(50, std::nullopt, true), 0);
    EXPECT_DOUBLE_EQ(M::plotted(50, 25, false), 50);
    // Up to ten points each get a label. From eleven on labels are skipped: a step of 3 over 11
    // points labels indexes 0, 3, 6 and 9, and a step of 6 over 28 points leaves five labels.
    EXPECT_EQ(M::bottomLabelStep(10), 1);
    EXPECT_EQ(M::bottomLabelStep(11), 3);
    EXPECT_EQ(M::bottomLabelStep(28), 6);
    // A rise carries an explicit plus sign. Zero has no sign and the muted colour, the same colour
    // as a missing change, which is told apart by its dash.
    const std::pair<std::optional<double>, std::pair<QString, KvColor>> changes[] = {
        {12.34, {"+12.3%", KvColor::green}}, {-5.0, {"-5.0%", KvColor::red}}, {0.0, {"0.0%", KvColor::inkMuted}},
        {std::nullopt, {"—", KvColor::inkMuted}}};
    for (const auto& [change, expected] : changes) {
        EXPECT_EQ(M::changeText(change), expected.first);
        EXPECT_EQ(M::changeColor(change), expected.second);
    }
}

TEST(PerformanceTrends, CardModesAndTiles) {
    test::Window window;
    // The points are given as Mar 3, 1, 2 on purpose: the checks below expect them by date, so the
    // card has to sort them itself.
    auto* trends = new PlayerPerformanceTrends(withPoints({point(3, 12345, 400, 0), point(1, 10000, 600, 0), point(2, 8000, 500, 0)}), DistanceUnit::kilometers);
    window.column->addWidget(trends);
    test::settle(3);
    EXPECT_EQ(trends->sessionsText(), QStringLiteral("Last 3 sessions"));
    EXPECT_EQ(trends->tileTexts(), (QStringList{"Distance —", "HMLD —", "HSR —"})); // 3 points: no changes
    // Three shown: each a percentage of its own average; an average of 0 plots 0.
    EXPECT_EQ(trends->axisTitle(), QStringLiteral("% of average"));
    // By date the values are 600, 500 and 400 with an average of 500, which plots as 120, 100 and
    // 80. Index 1 is therefore exactly the average.
    const std::vector<double> hmld = trends->plottedValues(TrendMetric::hmld);
    ASSERT_EQ(hmld.size(), 3u);
    EXPECT_DOUBLE_EQ(hmld[1], 100); // 500 m, the average, on Mar 2
    EXPECT_EQ(trends->plottedValues(TrendMetric::hsr), (std::vector<double>{0, 0, 0}));
    // Distance alone: real metres, the axis in km.
    QTest::mouseClick(trends->toggle(TrendMetric::hmld), Qt::LeftButton);
    // Lets the card rebuild after a click before the next toggle is looked up and pressed.
    test::settle(2);
    QTest::mouseClick(trends->toggle(TrendMetric::hsr), Qt::LeftButton);
    test::settle(2);
    EXPECT_EQ(trends->shownMetrics(), std::vector<TrendMetric>{TrendMetric::distance});
    EXPECT_EQ(trends->axisTitle(), QStringLiteral("km"));
    // The values stay in metres while the axis title says km, so the unit is applied only when a
    // label is written. The order also proves the sorting: 12345 was given first and is plotted
    // last.
    EXPECT_EQ(trends->plottedValues(TrendMetric::distance), (std::vector<double>{10000, 8000, 12345}));
    EXPECT_EQ(trends->tileTexts(), QStringList{"Distance —"});
    // The index counts the sorted points, so 2 is Mar 3. The tooltip converts the plotted 12345 m
    // to the chosen unit.
    EXPECT_EQ(trends->chart()->tooltipAt(2), QStringLiteral("Distance: 12.35 km\nMar 3, 2026"));
    // All off: the message and no tiles.
    QTest::mouseClick(trends->toggle(TrendMetric::distance), Qt::LeftButton);
    test::settle(2);
    EXPECT_EQ(trends->chartMessage(), QStringLiteral("Select at least one metric to display"));
    EXPECT_TRUE(trends->tileTexts().isEmpty());

    // Four points: the changes.
    trends->setPerformance(withPoints({point(1, 1), point(2, 2), point(3, 3), point(4, 4)}));
    test::settle(2);
    // The clicks above left all three metrics off, and a new performance is no reason to count on
    // them coming back, so they are turned on here explicitly.
    trends->setShown(TrendMetric::distance, true);
    trends->setShown(TrendMetric::hmld, true);
    trends->setShown(TrendMetric::hsr, true);
    EXPECT_EQ(trends->tileTexts(), (QStringList{"Distance +12.3%", "HMLD -5.0%", "HSR 0.0%"}));
    // Ten and eleven points lie on the two sides of the limit where labels begin to be skipped.
    std::vector<PerformanceDataPoint> eleven, ten;
    for (int d = 1; d <= 11; ++d) eleven.push_back(point(d, d * 100));
    for (int d = 1; d <= 10; ++d) ten.push_back(point(d, d * 100));
    // The view is a temporary that lives until the end of this statement, which is long enough
    // because the labels are returned as text.
    EXPECT_EQ(TrendChartView(eleven, {TrendMetric::distance}, DistanceUnit::meters).bottomLabels(), (QStringList{"Mar 1", "Mar 4", "Mar 7", "Mar 10"}));
    EXPECT_EQ(TrendChartView(ten, {TrendMetric::distance}, DistanceUnit::meters).bottomLabels().size(), 10);
    window.snapshotBothSizes(QStringLiteral("player_performance_trends"));
    EXPECT_EQ(PlayerPerformanceTrends(PlayerPerformance(), DistanceUnit::meters).emptyText(), QStringLiteral("No performance trend data available"));
}

TEST(LastSessionCard, Texts) {
    using T = LastSessionText;
    // The chip appears only below 80. The limit is tested on the raw value and not on the text, so
    // 79.6 shows a chip that reads 80% while 80.0 shows none.
    EXPECT_EQ(T::gpsChip(79.6), QStringLiteral("GPS 80%"));
    EXPECT_EQ(T::gpsChip(80.0), QString());
    EXPECT_EQ(T::gpsChip(std::nullopt), QString());
    // Seconds are rounded to the nearest minute and not cut off: 90 is 1.5 minutes and reads 2,
    // and 29 is just under half a minute and reads 0.
    EXPECT_EQ(T::onPitch(90), QStringLiteral("2 min"));
    EXPECT_EQ(T::onPitch(29), QStringLiteral("0 min"));
    const std::vector<QColor> palette = {Qt::gray, Qt::blue, Qt::green, Qt::yellow, Qt::red};
    // Weights are parts per thousand, so 300 m of 400 m gives 750. An empty zone beside a filled
    // one keeps a weight of 1 while its legend says 0%. Zone 2 must come before zone 10, although
    // the text order of the keys is the reverse. No distance at all, or a key without a zone
    // number, gives no zones.
    struct Case {
        Json zones;
        std::vector<int> weights;
        QString legend;
    } cases[] = {
        {{{"zone_1", {{"distance_m", 300}}}, {"zone_2", {{"distance_m", 700}}}}, {300, 700}, "Z1 30%  ·  Z2 70%"},
        {{{"zone_1", {{"distance_m", 1000}}}, {"zone_2", {{"distance_m", 0}}}}, {1000, 1}, "Z1 100%  ·  Z2 0%"},
        {{{"zone_10", {{"distance_m", 100}}}, {"zone_2", {{"distance_m", 300}}}}, {750, 250}, "Z2 75%  ·  Z10 25%"},
        {{{"zone_1", {{"distance_m", 0}}}, {"zone_2", {{"distance_m", 0}}}}, {}, ""},
        {{{"other", {{"distance_m", 10}}}}, {}, ""},
    };
    for (const Case& c : cases) {
        SessionDataModel row;
        row.speed_zone_distribution = c.zones;
        const auto zones = T::zones(row, palette);
        EXPECT_EQ(T::zoneWeights(zones), c.weights) << c.zones.dump();
        EXPECT_EQ(T::zoneLegend(zones), c.legend) << c.zones.dump();
    }
    SessionDataModel peaks;
    peaks.peak_distance_3min_m = 412.4;
    // The list has a fixed place for 1, 3 and 5 minutes, so one known peak puts dashes in the
    // other two places. With no peak known the list is empty, which lets a card tell "none" from
    // "some missing".
    EXPECT_EQ(T::peaks(peaks, DistanceUnit::meters), (QStringList{"—", "412 m", "—"}));
    EXPECT_EQ(T::peaks(peaks, DistanceUnit::kilometers), (QStringList{"—", "0.41 km", "—"}));
    EXPECT_TRUE(T::peaks(SessionDataModel(), DistanceUnit::meters).isEmpty());
    SessionDataModel cricket;
    cricket.bowling_delivery_count = 36;
    EXPECT_EQ(T::sportSpecific(cricket), (std::vector<std::pair<QString, QString>>{{"Deliveries", "36"}}));
}

class PerformancePanelsTest : public test::PlayerScreensTest {};

TEST_F(PerformancePanelsTest, LastSessionCardFiguresAndClick) {
    SessionDataModel row;
    // The session id makes the card clickable; the row without one further down does not open.
    row.session_id = QStringLiteral("s1");
    row.session_date = DateTime::utc(2026, 3, 5, 12);
    row.gps_quality_percentage = 72;
    row.total_distance_m = 5432;
    row.distance_per_min = 101.6;
    row.max_speed_ms = 8.1;
    row.time_on_pitch_seconds = 90;
    row.impact_count = 14;
    row.peak_distance_1min_m = 190;
    row.peak_distance_3min_m = 480;
    row.peak_distance_5min_m = 760;
    // The zones add up to the total of 5432 m. Their shares are 55.2, 36.8 and 7.95 percent, which
    // round to the 55, 37 and 8 of the legend.
    row.speed_zone_distribution = Json{{"zone_1", {{"distance_m", 3000}}}, {"zone_2", {{"distance_m", 2000}}}, {"zone_3", {{"distance_m", 432}}}};
    QStringList opened;
    auto* host = new QWidget;
    auto* v = new QVBoxLayout(host);
    auto* card = new PlayerLastSessionCard(*c, row);
    // The lambda holds a reference to opened, which is declared before the cards and outlives the
    // clicks of this test.
    QObject::connect(card, &PlayerLastSessionCard::sessionOpened, [&](const QString& l) { opened << l; });
    v->addWidget(card);
    v->addStretch();
    open(host, 420, 700);
    EXPECT_EQ(card->dateText(), QStringLiteral("Mar 5, 2026"));
    EXPECT_EQ(card->gpsText(), QStringLiteral("GPS 72%"));
    // The speed is stored in metres per second and shown in km/h: 8.1 × 3.6 is 29.16, shown as
    // 29.2. The 90 seconds read as 2 minutes.
    EXPECT_EQ(card->figures(), (QStringList{"DISTANCE=5432 m", "DISTANCE PER MIN=101.6 m/min", "MAX SPEED=29.2 km/h", "ON PITCH=2 min", "IMPACTS=14"}));
    EXPECT_EQ(card->zoneLegend(), QStringLiteral("Z1 55%  ·  Z2 37%  ·  Z3 8%"));
    // The card must follow the preference without being given the row again, for the main distance
    // as well as for the peaks.
    runTask(c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers));
    settle(3);
    EXPECT_EQ(card->figures()[0], QStringLiteral("DISTANCE=5.43 km"));
    EXPECT_EQ(card->peakTexts(), (QStringList{"0.19 km", "0.48 km", "0.76 km"}));
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"/sessions/details/s1"});
    window->snapshots(QStringLiteral("player_last_session_card"));

    SessionDataModel bare;
    auto* plain = new PlayerLastSessionCard(*c, bare);
    QObject::connect(plain, &PlayerLastSessionCard::sessionOpened, [&](const QString& l) { opened << l; });
    // Goes in at index 1, behind the first card and before the stretch that ends the layout.
    v->insertWidget(1, plain);
    settle(3);
    EXPECT_FALSE(plain->opens());
    EXPECT_EQ(plain->dateText(), QString());
    QTest::mouseClick(plain, Qt::LeftButton);
    // Still one entry, the one from the first card: clicking a card without a session id emits
    // nothing.
    EXPECT_EQ(opened.size(), 1);
    // The three main figures stay and show a dash when they are unknown, whereas time on pitch and
    // impacts are left out altogether.
    EXPECT_EQ(plain->figures(), (QStringList{"DISTANCE=—", "DISTANCE PER MIN=—", "MAX SPEED=—"}));
}

TEST(SessionHistory, TileTexts) {
    SessionDataModel row;
    row.total_distance_m = 5432;
    row.hmld_distance_m = 801.6;
    row.max_speed_ms = 8;
    // A zero here and in the next field drops the chip entirely, so the first check sees three
    // chips. They appear further down, once both have real values.
    row.hsr_distance_m = 0;
    row.distance_per_min = 0;
    // Reads row by reference, so the changes made to it between the two checks reach the second
    // one.
    const auto chipTexts = [&](MetricUnits units) {
        std::vector<QString> texts;
        for (const SessionMetricChip& c : SessionHistoryText::chips(row, units)) texts.push_back(c.text);
        return texts;
    };
    EXPECT_EQ(chipTexts({DistanceUnit::meters, SpeedUnit::ms}), (std::vector<QString>{"5432 m", "802 m", "8.0 m/s"}));
    row.hsr_distance_m = 120;
    row.distance_per_min = 95;
    // Every distance follows the chosen unit.
    EXPECT_EQ(chipTexts({DistanceUnit::kilometers, SpeedUnit::kmh}),
              (std::vector<QString>{"5.43 km", "0.80 km", "28.8 km/h", "0.12 km", "95.0 m/min"}));
    // The distance chip is kept even when nothing is known and says N/A, unlike the optional
    // chips, which disappear.
    EXPECT_EQ(SessionHistoryText::chips(SessionDataModel(), {DistanceUnit::meters, SpeedUnit::kmh})[0].text, QStringLiteral("N/A"));
    EXPECT_EQ(SessionHistoryText::dateBlock(SessionDataModel()), (QStringList{"N/A", "?"}));
    EXPECT_EQ(SessionHistoryText::timeText(SessionDataModel()), QStringLiteral("Unknown time"));

    // The training reaches 90 of 100 per minute and 150 of 200 m of sprinting, so 90% and 75%,
    // with a mean of 82.5. The baseline of 50 has no matching value in the training and is left
    // out of the mean; counting it as zero would give 55.
    MatchBaseline baseline{100, 50, 200};
    SessionDataModel training;
    training.distance_per_min = 90;
    training.sprint_distance_m = 150;
    const std::optional<double> pct = SessionHistoryText::percentOfMatch(training, &baseline);
    ASSERT_TRUE(pct);
    EXPECT_DOUBLE_EQ(*pct, 82.5);
    // The chip rounds a half upwards, so 82.5 reads 83.
    EXPECT_EQ(SessionHistoryText::matchChip(*pct), QStringLiteral("83% OF MATCH"));
    training.session_activity = QStringLiteral("Match");
    // A match is not compared with the match baseline, so there is no percentage even though all
    // the figures are present.
    EXPECT_FALSE(SessionHistoryText::percentOfMatch(training, &baseline));
    // Clears the activity so that the missing baseline is the only reason left for having no
    // percentage.
    training.session_activity.reset();
    EXPECT_FALSE(SessionHistoryText::percentOfMatch(training, nullptr));
}

TEST(PersonalBests, Texts) {
    PersonalBests b;
    EXPECT_TRUE(PersonalBestsText::isEmpty(b));
    b.maxHsr = 300;
    // A best in HSR alone still counts as empty, so the panel would show its empty text; adding
    // one in HIE is enough to fill it.
    EXPECT_TRUE(PersonalBestsText::isEmpty(b));
    b.maxHie = 1;
    EXPECT_FALSE(PersonalBestsText::isEmpty(b));
    b.maxDistance = 10234;
    b.maxDistanceDate = DateTime::utc(2025, 3, 5, 12);
    const auto km = PersonalBestsText::cards(b, SpeedUnit::kmh, DistanceUnit::kilometers);
    // The expected icon is taken from the card itself, so this comparison covers the four texts
    // and leaves the icon unchecked.
    EXPECT_EQ(km[1], (PersonalBestCardText{"Max Distance", "10.23", "km", "Mar 5, 2025", km[1].icon}));
    EXPECT_EQ(km[5].value + " " + km[5].unit, QStringLiteral("0.30 km")); // HSR in the chosen unit too
    EXPECT_EQ(PersonalBestsText::cards(b, SpeedUnit::ms, DistanceUnit::meters)[5].value, QStringLiteral("300"));
    EXPECT_EQ(PersonalBestsText::cards(b, SpeedUnit::kmh, DistanceUnit::meters)[1].value, QStringLiteral("10234"));
    // No best speed was set, yet its card is still there with its unit and a text in place of the
    // date.
    EXPECT_EQ(km[0].date, QStringLiteral("No date"));
    EXPECT_EQ(km[0].unit, QStringLiteral("km/h"));
    // The pairs 300 and 301, 612 and 613 sit on either side of the two limits, so a change by one
    // pixel or from "above" to "at least" fails here.
    EXPECT_EQ(PersonalBestsText::columnsFor(300), 1);
    EXPECT_EQ(PersonalBestsText::columnsFor(301), 2);
    EXPECT_EQ(PersonalBestsText::columnsFor(612), 2);
    EXPECT_EQ(PersonalBestsText::columnsFor(613), 3);
}

// The history's chips choose the analytics' playing category: the summary and the bests follow.
TEST_F(PerformancePanelsTest, HistoryChipsRescopeTheSummaryAndTheBests) {
    const std::string player = playerA1;
    // Adds one session of the player. The number n serves twice, as the end of the id and as the
    // age in days, so a higher n is an older session. The session row goes in first because the
    // other two refer to its id.
    auto session = [&](int n, const char* category, double distance, double speed) {
        // The id is 36 characters, 24 fixed and 12 digits, so 40 leaves room for the closing null.
        char id[40];
        std::snprintf(id, sizeof id, "3c000000-0000-4000-8000-%012d", n);
        // Dates count back from now instead of being fixed, so the sessions stay recent whenever
        // the test runs.
        const DateTime at = Clock::instance().now().toUtc().subtract(Duration::fromHours(24 * n));
        insertRow("sessions", {{"id", id}, {"name", "S"}, {"user_id", coachA}, {"date", at.toIso8601String().toStdString()}});
        insertRow("session_players", {{"session_id", id}, {"player_id", player}, {"category_at_session", category}});
        insertRow("session_data", {{"session_id", id}, {"player_id", player}, {"total_distance_m", distance}, {"max_speed_ms", speed}});
    };
    session(1, "U16", 5000, 8.0);
    session(2, "U16", 6000, 8.5);
    session(3, "Senior", 9000, 9.5);
    const QString id = QString::fromStdString(player);
    // Read while no category is chosen, so it spans all three sessions; the history below is built
    // from this full result.
    const PlayerPerformance all = runTask(c->future(playerPerformanceProvider(id)), 30000);
    ASSERT_EQ(all.sessions.size(), 3u);
    QStringList opened;
    auto* host = new QWidget;
    auto* v = new QVBoxLayout(host);
    auto* history = new PlayerSessionHistory(*c, id, all);
    QObject::connect(history, &PlayerSessionHistory::sessionOpened, [&](const QString& l) { opened << l; });
    auto* bests = new PlayerPersonalBests(*c, id);
    v->addWidget(history);
    v->addWidget(bests);
    v->addStretch();
    open(host, 1000, 900);
    ASSERT_TRUE(waitUntil([&] { return history->chipLabels().size() == 3; }, 20000)) << history->chipLabels().join(',').toStdString();
    // The star marks the chosen chip, here "All", because no category has been set yet.
    EXPECT_EQ(history->chipLabels(), (QStringList{"All*", "U16", "Senior"})); // in the categories' order
    EXPECT_EQ(history->countText(), QStringLiteral("3 sessions"));
    // The list is as tall as its three rows plus 2 pixels, so it has nothing to scroll by itself.
    EXPECT_EQ(history->list()->height(), 3 * SessionHistoryDelegate::kRowHeight + 2);
    ASSERT_TRUE(waitUntil([&] { return bests->shows() == PlayerPersonalBests::Shows::cards; }, 20000));
    // The fastest session is the Senior one at 9.5 m/s, which is 34.2 km/h. Choosing U16 below has
    // to bring this down.
    EXPECT_TRUE(bests->cardTexts()[0].startsWith(QStringLiteral("Max Speed=34.2 km/h"))) << bests->cardTexts()[0].toStdString();
    history->openRow(0);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("/sessions/details/3c000000")));
    window->snapshots(QStringLiteral("player_session_history"));

    QTest::mouseClick(history->chip(QStringLiteral("U16")), Qt::LeftButton);
    // Read straight after the click without waiting: the chip writes the shared choice at once,
    // and only the data that depends on it arrives later.
    EXPECT_EQ(c->read(playerAnalyticsUIProvider).playingCategory, QStringLiteral("U16"));
    const PlayerPerformance u16 = runTask(c->future(playerPerformanceProvider(id)), 30000);
    EXPECT_EQ(u16.sessions.size(), 2u);
    // The text is part of the wait because the old cards may still be showing when the first poll
    // runs. Among the U16 sessions the best is 8.5 m/s, which is 30.6 km/h.
    ASSERT_TRUE(waitUntil([&] { return bests->shows() == PlayerPersonalBests::Shows::cards && bests->cardTexts()[0].startsWith("Max Speed=30.6"); },
                          20000))
        << bests->cardTexts().join(',').toStdString();

    // The empty texts, and no chips without played categories.
    PlayerSessionHistory none(*c, QStringLiteral("00000000-0000-4000-8000-000000000000"), PlayerPerformance());
    settle(5);
    // U16 is still chosen, so the text blames the level. After the choice is cleared below, the
    // same widget has to change to the general text.
    EXPECT_EQ(none.emptyText(), QStringLiteral("No sessions at this level"));
    EXPECT_TRUE(none.chipLabels().isEmpty());
    c->notifier(playerAnalyticsUIProvider).setPlayingCategory(std::nullopt);
    settle(3);
    EXPECT_EQ(none.emptyText(), QStringLiteral("No session history available"));
    PlayerPerformance one;
    one.sessions.push_back(SessionDataModel());
    // One row gives the singular. The row itself is blank, so the count depends only on how many
    // there are.
    EXPECT_EQ(PlayerSessionHistory(*c, id, one).countText(), QStringLiteral("1 session"));
}

} // namespace
} // namespace kv
