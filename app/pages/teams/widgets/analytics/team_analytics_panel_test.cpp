// The team analytics panel and its views: layout by width, the chart's points and texts, the
// shares, badges and rankings, the panel's states against the local backend, and snapshots.
#include "app/components/kv_filter_chip.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/pages/teams/widgets/analytics/macos_team_analytics_panel.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/pages/teams/widgets/analytics/team_intensity_distribution.h"
#include "app/pages/teams/widgets/analytics/team_kpi_strip.h"
#include "app/pages/teams/widgets/analytics/team_player_table.h"
#include "app/pages/teams/widgets/analytics/team_positional_breakdown.h"
#include "app/pages/teams/widgets/analytics/team_session_comparison.h"
#include "app/pages/teams/widgets/analytics/team_trend_chart.h"
#include "app/providers/display_preferences.h"
#include "devserver/demo_data.h"
#include "platform/base/clock.h"
#include "platform/base/uuid.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace devserver::test;

// Builds n days in a row from 1 March 2026, each with 3 players. Load rises by 1 a day and
// distance by 1000 m: index 2 is 3 March with load 12 and 3000 m. Passing nullopt leaves every
// load missing while the distances stay.
std::vector<TeamLoadTrendPoint> trendDays(int n, std::optional<double> load = 10.0) {
    std::vector<TeamLoadTrendPoint> out;
    for (int i = 0; i < n; ++i)
        out.push_back({DateTime::local(2026, 3, 1 + i), 3, load ? std::optional<double>(*load + i) : std::nullopt, 1000.0 * (i + 1), 50.0});
    return out;
}

// Fixes two players and 4000 m, so tests vary just the load, type and day. A null type gives a
// session without a type, not one with an empty type.
TeamSessionAggregate sessionOf(const char* id, std::optional<double> load, const char* type = nullptr, int day = 1) {
    return {QString::fromLatin1(id), DateTime::local(2026, 3, day), type ? std::optional<QString>(QString::fromUtf8(type)) : std::nullopt, 2,
            load, 4000.0};
}

class TeamAnalyticsPanelTest : public test::TeamPagesTest {
protected:
    void setKilometres() { test::runTask(c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers)); }
    void setKmh() { test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::kmh)); }
    std::string sessionAt(int daysAgo) {
        // Counted back from the system clock, because the panel's periods are relative to today; a
        // fixed date would drop out of them as time passes.
        const DateTime date = DateTime::nowFromSystem().subtract(Duration::fromDays(daysAgo));
        const std::string id =
            insertRow("sessions", {{"id", uuidV4().toStdString()}, {"name", "S"}, {"user_id", coachA},
                                   {"date", date.toUtc().toIso8601String().toStdString()}});
        // The link to teamA is what makes the session count for that team; the session row alone
        // names the coach and no team.
        insertRow("session_teams", {{"session_id", id}, {"team_id", teamA}});
        return id;
    }
    // Distance follows the load, so a load of 40 gives 5400 m. The defaults hold no position and
    // no data source, which tests of those fields rely on.
    void dataRow(const std::string& session, const std::string& player, double load, const Json& extra = Json::object()) {
        Json r{{"session_id", session}, {"player_id", player}, {"load_score", load}, {"total_distance_m", 5000 + load * 10},
               {"hmld_distance_m", 600},  {"sprint_efforts", 4},  {"max_speed_ms", 7.5},  {"session_intensity", "AMBER"}};
        // Applied after the defaults, so an extra with the same key replaces one: RED takes the
        // place of AMBER.
        for (auto& [k, v] : extra.items()) r[k] = v;
        insertRow("session_data", r);
    }
    // Sessions 2 and 5 days old fall into both the 7 and the 30 day period, and the one 60 days
    // old appears under ALL. The three recent rows hold one RED, one AMBER by default and one
    // GREEN, and a single one is marked csv.
    void seedTeamA() {
        const std::string a = sessionAt(2), b = sessionAt(5), old = sessionAt(60);
        dataRow(a, playerA1, 40, {{"position", "Forward"}, {"session_type", "Match"}, {"session_intensity", "RED"}});
        dataRow(a, playerA2, 30, {{"position", "Back"}, {"session_type", "Match"}, {"data_source", "csv"}});
        dataRow(b, playerA1, 20, {{"position", "Forward"}, {"session_type", "training"}, {"session_intensity", "GREEN"}});
        dataRow(old, playerA2, 10, {{"session_type", "training"}});
    }
    MacOSTeamAnalyticsPanel* openPanel(const std::string& team, int width = 1400, int height = 900) {
        auto* panel = new MacOSTeamAnalyticsPanel(*c, QString::fromStdString(team), navigation());
        open(panel, width, height);
        return panel;
    }
    // Waits up to 15 seconds for the panel to leave loading, whether to content, empty or error,
    // and returns false on a timeout. Callers assert the result first, since the section pointers
    // are null while loading.
    bool settledPanel(MacOSTeamAnalyticsPanel* panel) {
        const bool done = test::waitUntil([&] { return panel->shown() != MacOSTeamAnalyticsPanel::Shown::loading; }, 15000);
        test::settle(4);
        return done;
    }
};

TEST_F(TeamAnalyticsPanelTest, KpiTilesFlowByWidthAndFollowTheUnits) {
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::ms));
    // Widths on both sides of each step: 559 and 560 for two to three tiles, 899 and 900 for three
    // to four.
    const struct {
        int width, perRow;
    } widths[] = {{559, 2}, {560, 3}, {899, 3}, {900, 4}, {1400, 4}};
    // Load, HMLD, sprints and acceleration stay unset, so their tiles must show a dash and not a
    // zero.
    TeamOverview o;
    o.sessionCount = 3;
    o.playerCount = 12;
    o.avgDistance = 5234.4;
    o.totalDistance = 62812;
    o.peakSpeed = 8.25;
    o.avgHie = 12.25;
    o.totalHie = 72.5;
    for (const auto& w : widths) {
        EXPECT_EQ(TeamKpiStrip::tilesPerRow(w.width), w.perRow) << w.width;
        auto* strip = new TeamKpiStrip(*c, o);
        open(strip, w.width, 400);
        const std::vector<QRectF> tiles = strip->tileRects();
        ASSERT_EQ(tiles.size(), 8u);
        // The gaps of 10 come off before the width is shared: 559 with two tiles gives (559 - 10)
        // / 2 = 274.5, and 1400 with four gives (1400 - 30) / 4 = 342.5.
        EXPECT_DOUBLE_EQ(tiles[0].width(), (w.width - (w.perRow - 1) * 10.0) / w.perRow) << w.width;
        // The tile at index perRow is the first of the second row, so this pins both the wrap and
        // the vertical gap of 10.
        EXPECT_DOUBLE_EQ(tiles[std::size_t(w.perRow)].top(), tiles[0].bottom() + 10) << w.width;
    }
    auto* strip = new TeamKpiStrip(*c, o);
    open(strip, 1000, 300);
    const auto texts = [&] {
        QStringList out;
        for (const auto& s : strip->shown()) out << s.label + "|" + s.value + "|" + s.sub.value_or("-");
        return out;
    };
    // Pins the rounding as well: 8.25 shows as 8.3, 12.25 as 12.3 and a total of 72.5 as 73.
    EXPECT_EQ(texts(), (QStringList{"SESSIONS|3|12 players", "AVG DISTANCE|5234 m|Total: 62812 m", "AVG LOAD SCORE|—|per player / session",
                                    "PEAK SPEED|8.3 m/s|-", "AVG HMLD|—|Total: —", "AVG HIE|12.3|Total: 73", "AVG SPRINTS|—|Total: —",
                                    "AVG ACCEL|—|Decel: —"}));
    // The strip is already open, so it has to follow the preference by itself: 5234.4 m becomes
    // 5.2 km and 8.25 m/s times 3.6 becomes 29.7 km/h.
    setKilometres();
    setKmh();
    test::settle(2);
    EXPECT_EQ(strip->shown()[1].value, "5.2 km");
    EXPECT_EQ(*strip->shown()[1].sub, "Total: 62.8 km");
    EXPECT_EQ(strip->shown()[3].value, "29.7 km/h");
}

TEST_F(TeamAnalyticsPanelTest, TheTrendChartPlotsMarksAndSaysWhenThereIsTooLittle) {
    // Markers are drawn at 14 days and gone at 15. The bottom labels thin out with the number of
    // days: each one at 2 days, every second at 10, every third at 14 and 15.
    const struct {
        int days;
        bool markers;
        int every;
    } cases[] = {{14, true, 3}, {15, false, 3}, {10, true, 2}, {2, true, 1}};
    for (const auto& k : cases) {
        auto* chart = new TeamTrendChart(*c, trendDays(k.days));
        open(chart, 800, 300);
        EXPECT_EQ(chart->points().size(), std::size_t(k.days));
        EXPECT_EQ(chart->showsMarkers(), k.markers) << k.days;
        EXPECT_EQ(chart->bottomLabelEvery(), k.every) << k.days;
        // Two days are already enough for a line, so none of these cases shows the message.
        EXPECT_TRUE(chart->notEnoughText().isEmpty());
    }
    // A single day: too few for every series.
    auto* one = new TeamTrendChart(*c, trendDays(1));
    open(one, 800, 300);
    for (auto s : {TeamTrendChart::Series::load, TeamTrendChart::Series::distance, TeamTrendChart::Series::hmld}) {
        one->setSeries(s);
        // The message is built from the label of the chosen series, so it must change with each
        // setSeries call.
        EXPECT_EQ(one->notEnoughText(), "Not enough " + TeamTrendChart::label(s).toLower() + " data to chart");
    }
    // Loads all missing: the load series has no points, distance still plots.
    auto* noLoad = new TeamTrendChart(*c, trendDays(5, std::nullopt));
    open(noLoad, 800, 300);
    EXPECT_EQ(noLoad->notEnoughText(), "Not enough load score data to chart");
    // Without points there is no maximum to scale by, and the axis falls back to a top of 5 in
    // steps of 1.
    EXPECT_EQ(noLoad->axisTop(), 5);
    EXPECT_EQ(noLoad->gridStep(), 1);

    // Ten days of team distance in kilometres, under the team-total caption.
    setKilometres();
    auto* chart = new TeamTrendChart(*c, trendDays(10));
    open(chart, 800, 300);
    // Load is the series a new chart starts with, and its unit does not depend on the distance
    // preference.
    EXPECT_EQ(chart->caption(), "AVG PER PLAYER (AU) / DAY");
    QTest::mouseClick(chart->chip(TeamTrendChart::Series::distance), Qt::LeftButton);
    EXPECT_EQ(chart->series(), TeamTrendChart::Series::distance);
    EXPECT_EQ(chart->caption(), "TEAM TOTAL (KM) / DAY");
    // The tenth day carries 10000 m, plotted as 10 at index 9: points hold the converted
    // kilometres, not metres.
    EXPECT_EQ(chart->points()[9], QPointF(9, 10));
    // The highest value of 10 lies under a top of 12, which is four grid steps of 3.
    EXPECT_DOUBLE_EQ(chart->axisTop(), 12);
    EXPECT_EQ(chart->gridStep(), 3);
    // Index 2 is 3 March with 3000 m, so the first line is the date and the second the value in
    // the chosen unit.
    EXPECT_EQ(chart->tooltipText(2), "3/3\nDISTANCE: 3.0  |  3 players");
    chart->setSeries(TeamTrendChart::Series::hmld);
    EXPECT_EQ(chart->caption(), "AVG PER PLAYER (KM) / DAY");
    // 50 m of HMLD is 0.05 km. Its caption says average per player, unlike the team total of the
    // distance series.
    EXPECT_EQ(chart->points()[0], QPointF(0, 0.05));
    test::saveSnapshot(chart, QStringLiteral("team_trend_chart_hmld"));
}

TEST_F(TeamAnalyticsPanelTest, IntensitySharesAndSources) {
    // Shares are taken over RED, AMBER and GREEN alone: one RED beside five BLUE is still 100%,
    // and BLUE by itself gives no legend. Each share is rounded on its own, so 1, 2 and 5 of 8
    // give 13, 25 and 63, which add up to 101. The sources show the larger count first.
    const struct {
        TeamCounts intensity;
        QStringList legends;
        TeamCounts sources;
        QStringList chips;
    } cases[] = {
        {{{"RED", 1}, {"AMBER", 1}, {"GREEN", 1}}, {"RED 33%", "AMBER 33%", "GREEN 33%"}, {{"pod", 3}}, {"POD · 3"}},
        {{{"RED", 1}, {"BLUE", 5}}, {"RED 100%", "AMBER 0%", "GREEN 0%"}, {{"csv", 1}, {"pod", 4}}, {"POD · 4", "CSV · 1"}},
        {{{"RED", 1}, {"AMBER", 2}, {"GREEN", 5}}, {"RED 13%", "AMBER 25%", "GREEN 63%"}, {}, {}},
        {{{"BLUE", 2}}, {}, {{"pod", 2}}, {"POD · 2"}},
    };
    for (const auto& k : cases) {
        TeamIntensityDistribution view(k.intensity, k.sources);
        EXPECT_EQ(view.legends(), k.legends);
        EXPECT_EQ(view.sourceChips(), k.chips);
    }
}

TEST_F(TeamAnalyticsPanelTest, PlayersRankByTheChosenMetricAndOpenTheirRecord) {
    // Cid has one session and no measured values, so he tests how missing figures are ranked. Ann
    // leads by load, Ben by distance, speed and sessions.
    std::vector<TeamPlayerAggregate> players{{"p1", "Ann", 2, 9000.0, 4500.0, 500.0, 20.0, 7.0},
                                             {"p2", "Ben", 3, 15000.0, 5000.0, 600.0, 10.0, 8.5},
                                             {"p3", "Cid", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    const auto order = [&](TeamPlayerTable::SortMetric m) {
        QStringList out;
        // Each entry joins rank, name, value and bar length, so one comparison covers the order
        // and the figures together.
        for (const auto& r : TeamPlayerTable::rowsFor(players, m, DistanceUnit::meters, SpeedUnit::ms))
            out << QString::number(r.rank) + r.name + ":" + r.value + ":" + QString::number(r.fraction, 'f', 2);
        return out;
    };
    using M = TeamPlayerTable::SortMetric;
    // The bar is the player's value divided by the best one: Ben's 10 of 20 gives 0.50. A missing
    // load sorts last, with a dash and an empty bar.
    EXPECT_EQ(order(M::load), (QStringList{"1Ann:20.0 AU:1.00", "2Ben:10.0 AU:0.50", "3Cid:—:0.00"}));
    EXPECT_EQ(order(M::distance), (QStringList{"1Ben:15000 m:1.00", "2Ann:9000 m:0.60", "3Cid:—:0.00"}));
    // 7.0 of 8.5 is 0.82, so bars are scaled from zero and not from the lowest player.
    EXPECT_EQ(order(M::speed), (QStringList{"1Ben:8.5 m/s:1.00", "2Ann:7.0 m/s:0.82", "3Cid:—:0.00"}));
    // A session count is known for each player, so here Cid gets a real bar, 1 of 3.
    EXPECT_EQ(order(M::sessions), (QStringList{"1Ben:3:1.00", "2Ann:2:0.67", "3Cid:1:0.33"}));
    // The line under the name shows the average distance of 4500 m, not the total of 9000 m by
    // which the distance ranking sorts.
    EXPECT_EQ(TeamPlayerTable::rowsFor(players, M::load, DistanceUnit::kilometers, SpeedUnit::kmh)[0].secondary,
              "2 sessions · avg load score 20.0 AU · dist 4.5 km · top 25.2 km/h");
    // No loads at all: every bar is empty.
    std::vector<TeamPlayerAggregate> noLoads{players[2], players[2]};
    // With no best value to divide by, the fraction must come out as 0 and not as an invalid
    // number.
    for (const auto& r : TeamPlayerTable::rowsFor(noLoads, M::load, DistanceUnit::meters, SpeedUnit::ms)) EXPECT_EQ(r.fraction, 0);

    QStringList tapped;
    auto* table = new TeamPlayerTable(*c, players);
    QObject::connect(table, &TeamPlayerTable::playerTapped, [&](const QString& id) { tapped << id; });
    open(table, 900, 500);
    // Sorting by distance first gives Ben, Ann, Cid, so the click on row 1 below must report p1
    // and the Return key on row 2 must report p3. A list still in load order would report p2 for
    // the click.
    QTest::mouseClick(table->chip(M::distance), Qt::LeftButton);
    EXPECT_EQ(table->rows()[0].name, "Ben");
    QTest::mouseClick(table->list()->viewport(), Qt::LeftButton, {}, table->list()->rowRect(1).center());
    // The key press needs the focus and a current row; Return then has to emit the same signal as
    // a click.
    table->list()->setFocus();
    table->list()->setCurrentIndex(table->list()->rows()->index(2));
    QTest::keyClick(table->list(), Qt::Key_Return);
    EXPECT_EQ(tapped, (QStringList{"p1", "p3"}));
    // The list is as tall as its three rows together, 186, so it shows them all at once.
    EXPECT_EQ(table->list()->height(), 3 * 62);
}

TEST_F(TeamAnalyticsPanelTest, SessionBadgesAndMatchLoads) {
    // Matches are recognised by the type text whatever its case, and "Pre-match activation" counts
    // as one: (30 + 80) / 2 = 55. A session without a type goes to the training average. Missing
    // loads are left out of an average, so 10 and a missing one give 10.0, not 5.0. With equal
    // loads both sessions are peak and none is low.
    const struct {
        const char* name;
        std::vector<TeamSessionAggregate> sessions;
        std::vector<TeamSessionComparison::Tag> tags;
        QStringList tiles;
    } cases[] = {
        {"one session: no badge", {sessionOf("a", 50)}, {TeamSessionComparison::Tag::none}, {"AVG MATCH LOAD SCORE —", "AVG TRAINING LOAD SCORE 50.0 AU"}},
        {"equal loads: both peak",
         {sessionOf("a", 50, "Match"), sessionOf("b", 50)},
         {TeamSessionComparison::Tag::peak, TeamSessionComparison::Tag::peak},
         {"AVG MATCH LOAD SCORE 50.0 AU", "AVG TRAINING LOAD SCORE 50.0 AU"}},
        {"peak, low and neither; pre-match counts as a match",
         {sessionOf("a", 30, "Pre-match activation"), sessionOf("b", 80, "MATCH"), sessionOf("c", 10), sessionOf("d", std::nullopt)},
         {TeamSessionComparison::Tag::none, TeamSessionComparison::Tag::peak, TeamSessionComparison::Tag::low, TeamSessionComparison::Tag::none},
         {"AVG MATCH LOAD SCORE 55.0 AU", "AVG TRAINING LOAD SCORE 10.0 AU"}},
        {"loads all missing: no badge, no tiles",
         {sessionOf("a", std::nullopt), sessionOf("b", std::nullopt)},
         {TeamSessionComparison::Tag::none, TeamSessionComparison::Tag::none},
         {}},
    };
    for (const auto& k : cases) {
        const auto rows = TeamSessionComparison::rowsFor(k.sessions, DistanceUnit::meters);
        std::vector<TeamSessionComparison::Tag> tags;
        for (const auto& r : rows) tags.push_back(r.tag);
        EXPECT_EQ(tags, k.tags) << k.name;
        // The tiles come from the view and the badges from the static rowsFor, so both are checked
        // against the same sessions.
        TeamSessionComparison view(*c, k.sessions);
        EXPECT_EQ(view.tileTexts(), k.tiles) << k.name;
    }
    // Day 5 gives "Mar 5", and a missing type is shown as SESSION instead of an empty badge.
    const auto rows = TeamSessionComparison::rowsFor({sessionOf("a", 12.25, nullptr, 5)}, DistanceUnit::kilometers);
    EXPECT_EQ(rows[0].date, "Mar 5");
    EXPECT_EQ(rows[0].type, "SESSION");
    EXPECT_EQ(rows[0].secondary, "2 players · dist 4.0 km");
    EXPECT_EQ(rows[0].load, "AVG LOAD SCORE 12.3 AU");
    TeamSessionAggregate undated = sessionOf("u", 1);
    // A session without a date still gets its row, with a dash where the date would be.
    undated.date.reset();
    EXPECT_EQ(TeamSessionComparison::rowsFor({undated}, DistanceUnit::meters)[0].date, "—");
}

TEST_F(TeamAnalyticsPanelTest, PositionBarsInThousandths) {
    // The weight is load over reference times 1000, rounded: 33.3333 of 100 gives 333. A missing
    // load, a reference of 0 and a negative load all give 0, so there is neither a division by
    // zero nor a negative weight.
    const struct {
        std::optional<double> load;
        double reference;
        int filled;
    } cases[] = {{50, 100, 500}, {100, 100, 1000}, {33.3333, 100, 333}, {std::nullopt, 100, 0}, {10, 0, 0}, {-5, 100, 0}};
    for (const auto& k : cases) EXPECT_EQ(TeamPositionalBreakdown::filledWeight(k.load, k.reference), k.filled);
    // Positions without a load are passed over when the reference is sought. If none has a load
    // the result is 0, which the cases above turn into empty bars.
    EXPECT_EQ(TeamPositionalBreakdown::referenceLoad({{"A", 1, std::nullopt, 0.0}, {"B", 1, 40.0, 0.0}}), 40);
    EXPECT_EQ(TeamPositionalBreakdown::referenceLoad({{"A", 1, std::nullopt, 0.0}}), 0);
}

TEST_F(TeamAnalyticsPanelTest, TheLoadFiguresAreNamedAverageLoadScoresInAU) {
    // Every load the team views show is a mean of the load score; none is a bare "LOAD".
    auto* chart = new TeamTrendChart(*c, trendDays(3));
    open(chart, 800, 300);
    // The second line of a row is parted by " · "; after the session count at index 0 comes the
    // load text at index 1.
    const QStringList player = TeamPlayerTable::rowsFor({{"p1", "Ann", 1, 1.0, 1.0, 1.0, 12.25, 1.0}}, TeamPlayerTable::SortMetric::load,
                                                        DistanceUnit::meters, SpeedUnit::ms)[0]
                                   .secondary.split(" · ");
    // One load of 12.25 runs through several views and must read 12.3 in each. The tooltip case
    // takes the line under the date and cuts it before the player count.
    const struct {
        const char* what;
        QString shown, expected;
    } cases[] = {
        {"player table chip", TeamPlayerTable::label(TeamPlayerTable::SortMetric::load), "AVG LOAD SCORE"},
        {"player row", player.value(1), "avg load score 12.3 AU"},
        {"trend chip", TeamTrendChart::label(TeamTrendChart::Series::load), "LOAD SCORE"},
        {"trend caption", chart->caption(), "AVG PER PLAYER (AU) / DAY"},
        {"trend tooltip", chart->tooltipText(0).section('\n', 1).section("  |", 0, 0), "LOAD SCORE: 10.0 AU"},
        {"position", TeamPositionalBreakdown::loadText({"MID", 2, 12.25, 4000.0}), "AVG LOAD SCORE 12.3 AU"},
        {"session row", TeamSessionComparison::rowsFor({sessionOf("a", 12.25)}, DistanceUnit::meters)[0].load, "AVG LOAD SCORE 12.3 AU"},
        {"overview tile", TeamKpiStrip::specs({}, DistanceUnit::meters, SpeedUnit::ms)[2].label, "AVG LOAD SCORE"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.shown, k.expected) << k.what;
}

TEST_F(TeamAnalyticsPanelTest, ThePanelThroughItsPeriodsAndStates) {
    seedTeamA();
    auto* panel = openPanel(teamA);
    // Checked before the data arrives: the selected chip follows the starting period, not the
    // result.
    EXPECT_TRUE(panel->dayChip(30)->isSelected());
    ASSERT_TRUE(settledPanel(panel));
    ASSERT_EQ(panel->shown(), MacOSTeamAnalyticsPanel::Shown::content);
    EXPECT_EQ(panel->captions(), (QStringList{"TEAM OVERVIEW", "LOAD TREND", "INTENSITY & SOURCE", "PLAYERS", "SESSIONS", "POSITIONS"}));
    // Two sessions lie within 30 days; the third, 60 days old, must stay out.
    EXPECT_EQ(panel->kpis()->shown()[0].value, "2");
    EXPECT_EQ(panel->intensity()->legends(), (QStringList{"RED 33%", "AMBER 33%", "GREEN 33%"}));
    // One recent row is marked csv; the two that name no source are counted as POD.
    EXPECT_EQ(panel->intensity()->sourceChips(), (QStringList{"POD · 2", "CSV · 1"}));
    EXPECT_TRUE(panel->trendBesideIntensity());
    bothSizes(QStringLiteral("team_analytics_panel"));

    // Side by side from 1,100 wide.
    window->window->resize(1099, 900);
    test::settle(3);
    EXPECT_FALSE(panel->trendBesideIntensity());
    window->window->resize(1100, 900);
    test::settle(3);
    EXPECT_TRUE(panel->trendBesideIntensity());

    // Rows open the player's record and the session's details.
    TeamSessionComparison* sessions = panel->sessionList();
    // The session is clicked before the player, which fixes the order of the two pushed locations
    // checked below.
    QTest::mouseClick(sessions->list()->viewport(), Qt::LeftButton, {}, sessions->list()->rowRect(0).center());
    TeamPlayerTable* players = panel->playerTable();
    QTest::mouseClick(players->list()->viewport(), Qt::LeftButton, {}, players->list()->rowRect(0).center());
    ASSERT_EQ(pushed.size(), 2);
    // Compared with the row's own id, because the ids are generated anew in each run.
    EXPECT_EQ(pushed[0], "/sessions/details/" + sessions->rows()[0].sessionId);
    EXPECT_EQ(pushed[1], "/players/" + QString::fromStdString(playerA1));

    // ALL takes the old session in; a new key loads afresh.
    QTest::mouseClick(panel->dayChip(0), Qt::LeftButton);
    EXPECT_EQ(panel->days(), 0);
    // The click rebuilds the panel before it returns, so the wait sees the state of the new key
    // and not the content of the old one.
    ASSERT_TRUE(settledPanel(panel));
    EXPECT_EQ(panel->kpis()->shown()[0].value, "3");
    // 7 days holds the two recent sessions; no position-less team here.
    QTest::mouseClick(panel->dayChip(7), Qt::LeftButton);
    ASSERT_TRUE(settledPanel(panel));
    // The sessions 2 and 5 days old both fit, so the count drops back from 3.
    EXPECT_EQ(panel->kpis()->shown()[0].value, "2");
}

TEST_F(TeamAnalyticsPanelTest, EmptyAndFailedPeriods) {
    auto* panel = openPanel(teamAnts);
    ASSERT_TRUE(settledPanel(panel));
    EXPECT_EQ(panel->shown(), MacOSTeamAnalyticsPanel::Shown::empty);
    // messageText() returns both lines of emptyTexts(30), joined by a line break.
    EXPECT_EQ(panel->messageText(), "No session data in the last 30 days.\nSelect ALL to see the team's full history.");
    bothSizes(QStringLiteral("team_analytics_panel_empty"));
    QTest::mouseClick(panel->dayChip(0), Qt::LeftButton);
    ASSERT_TRUE(settledPanel(panel));
    // Under ALL the advice changes, since there is no longer period left to choose.
    EXPECT_EQ(panel->messageText(), "No session data for this team yet.\nImport a CSV or sync pods to see analytics.");

    signOut();
    // Picks a period this panel has not watched yet, so its load begins after the sign-out and
    // ends in the error view.
    QTest::mouseClick(panel->dayChip(14), Qt::LeftButton);
    ASSERT_TRUE(settledPanel(panel));
    EXPECT_EQ(panel->shown(), MacOSTeamAnalyticsPanel::Shown::error);
    EXPECT_EQ(panel->messageText(), "Could not load analytics");
    // A failure must leave the chips usable, because choosing another period is how the user gets
    // on from here.
    EXPECT_TRUE(panel->dayChip(7)->isEnabled());

    // A team whose rows carry no position has no POSITIONS section.
    signInHolder(coachA);
    // No extras are passed, so the row has no position and the section must be left out, although
    // the panel does show content.
    dataRow(sessionAt(1), playerA1, 5);
    auto* plain = openPanel(teamA);
    ASSERT_TRUE(settledPanel(plain));
    EXPECT_FALSE(plain->captions().contains("POSITIONS"));
}

TEST_F(TeamAnalyticsPanelTest, TheDemoTeamOverThirtyDaysAndAll) {
    ASSERT_TRUE(devserver::seedDemoData(*server));
    signInHolder(devserver::demoCoachId);
    // Read with admin rights across the whole data set, so the rows still have to be narrowed to a
    // single team below.
    const Json attended = adminRows("session_players", "session_id player_id session { session_teams { team_id } }",
                                    {{"status", {{"_eq", "attended"}}}});
    ASSERT_FALSE(attended.empty());
    std::string team;
    int n = 0;
    for (const Json& sp : attended) {
        const std::string t = sp["session"]["session_teams"][0]["team_id"];
        // The first row decides the team and rows of other teams are skipped. Each attended
        // session is expected to be linked to a team, as the first link is read without a check.
        if (team.empty()) team = t;
        if (t != team) continue;
        ++n;
        // The figures derive from the running number, so each run gets the same data: the first
        // row has load 21, 4137 m, AMBER and Forward, while the sixth is RED and Back. Loads stay
        // within 20 to 56.
        insertRow("session_data", {{"session_id", sp["session_id"]}, {"player_id", sp["player_id"]}, {"load_score", 20 + n % 37},
                                   {"total_distance_m", 4000 + (n * 137) % 3000}, {"hmld_distance_m", 400 + n % 200},
                                   {"max_speed_ms", 6.5 + (n % 20) / 10.0}, {"sprint_efforts", n % 9}, {"session_intensity", n % 3 ? "AMBER" : "RED"},
                                   {"position", n % 2 ? "Forward" : "Back"}});
    }
    auto* panel = openPanel(team);
    ASSERT_TRUE(settledPanel(panel));
    ASSERT_EQ(panel->shown(), MacOSTeamAnalyticsPanel::Shown::content);
    // Kept as a number, because the tap on ALL replaces the strip that kpis() points to.
    const int recent = panel->kpis()->shown()[0].value.toInt();
    EXPECT_GT(recent, 0);
    bothSizes(QStringLiteral("team_analytics_panel_demo"));
    QTest::mouseClick(panel->dayChip(0), Qt::LeftButton);
    ASSERT_TRUE(settledPanel(panel));
    // Strictly more, so the demo data must hold sessions older than 30 days with rows for this
    // team.
    EXPECT_GT(panel->kpis()->shown()[0].value.toInt(), recent);
}

} // namespace
} // namespace kv
