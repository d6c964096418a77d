// The squad load-management page and its three panels over the local backend: what each panel
// shows by state, the chips and sorting in memory, the layout by look and width, the team
// selection, the keys, and snapshots.
#include "app/pages/load_management/desktop/macos_load_management_page.h"

#include "app/components/brutalist_chip_group.h"
#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_line_chart.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/load_management/load_progression_chart.h"
#include "app/pages/load_management/load_risk_terms.h"
#include "app/pages/load_management/player_load_cards.h"
#include "app/pages/load_management/recovery_timeline.h"
#include "app/providers/display_preferences.h"
#include "platform/testing/readability.h"
#include "app/providers/load_management/load_management_provider.h"
#include "app/providers/player_performance/player_load_test_support.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/models/load_management/load_test_support.h"
#include "platform/base/timer_source.h"

#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace kv {
namespace {

// Signs the coach in for each test and holds the one window on show. TearDown drops that window
// before the base class tears down, because the page keeps a reference to the provider container.
class LoadPageTest : public test::PlayerLoadBackendTest {
protected:
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        signInHolder(devserver::test::coachA);
    }
    void TearDown() override {
        window.reset();
        PlayerLoadBackendTest::TearDown();
    }
    // The look of the pages made from now on (a window made earlier keeps its own).
    void look(bool mac) {
        // The window goes first, so no page made under the old scope is still shown when that
        // scope ends. With mac false no new scope is opened and the default look applies.
        window.reset();
        lookScope.reset();
        if (mac) lookScope.emplace(KvLook::Family::macOS);
    }
    std::optional<test::LookScope> lookScope;
    // Puts w in a new window and hands the same pointer back, typed, so a test can build and show
    // in one expression. The new window is built before the assignment drops the old one.
    template <typename W>
    W* show(W* w, int width = 1400, int height = 900) {
        window = std::make_unique<test::PageWindow>(w, width, height);
        return w;
    }
    // Waits up to 30 seconds for the condition, then runs the event loop once more so that events
    // posted by the last change are handled before the test reads the widgets. The result is
    // whether the condition was met, so callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
    bool settle(const std::function<bool()>& done) {
        const bool ok = test::waitUntil(done, 30000);
        QCoreApplication::processEvents();
        return ok;
    }
    // A player with a row `hoursAgo` hours ago of the given HMLD.
    std::string named(const char* name) {
        // A managed player of the signed-in coach with no session rows, which is what the tests
        // use for the "no data" cases. Returns the new id.
        return insertId("players", {{"first_name", name}, {"coach_id", devserver::test::coachA}, {"is_managed", true}});
    }
    std::string playerWith(const char* name, std::vector<std::pair<double, double>> rows) {
        const std::string p = named(name);
        // Each pair gets a session of its own with one row. HIE is fixed at 4, so players differ
        // only in when they trained and in their HMLD.
        for (auto [hoursAgo, hmld] : rows) row(session(hoursAgo), p, {{"hmld_distance_m", hmld}, {"hie_count", 4}});
        return p;
    }
    std::unique_ptr<test::PageWindow> window;
};

TEST(LoadCardRules, ColoursBadgesColumnsAndDays) {
    // The last row is a rating the code does not know: it must fall back to the same colour and
    // badge as INSUFFICIENT_DATA.
    const std::tuple<const char*, KvColor, const char*> risks[] = {{"OPTIMAL", KvColor::green, "Ready"},
                                                                   {"ELEVATED_RISK", KvColor::amber, "Elevated"},
                                                                   {"HIGH_RISK", KvColor::red, "High risk"},
                                                                   {"LOW_LOAD", KvColor::blue, "Low load"},
                                                                   {"INSUFFICIENT_DATA", KvColor::inkSubtle, "No data"},
                                                                   {"ODD", KvColor::inkSubtle, "No data"}};
    for (const auto& [r, color, badge] : risks) {
        EXPECT_EQ(loadRiskColor(r), color) << r;
        EXPECT_EQ(loadRiskBadge(r), QString::fromLatin1(badge));
    }
    // The two scales run in opposite directions: 75 is amber as fatigue but green as recovery, and
    // 25 the reverse. A missing recovery value has a neutral colour rather than counting as zero.
    EXPECT_EQ(loadFatigueColor(75), KvColor::amber);
    EXPECT_EQ(loadFatigueColor(25), KvColor::green);
    EXPECT_EQ(loadRecoveryColor(75.0), KvColor::green);
    EXPECT_EQ(loadRecoveryColor(25.0), KvColor::amber);
    EXPECT_EQ(loadRecoveryColor(std::nullopt), KvColor::inkSubtle);
    // 599 and 600 are the two sides of the first step, from one column to two; 1000 must already
    // give three and 1200 four.
    const std::pair<int, int> widths[] = {{599, 1}, {600, 2}, {1000, 3}, {1200, 4}};
    for (auto [w, n] : widths) EXPECT_EQ(loadCardColumns(w), n) << w;
    // Zero takes the plural; 1 is the singular case.
    EXPECT_EQ(lastSessionText(0), QStringLiteral("0 days ago"));
    EXPECT_EQ(lastSessionText(1), QStringLiteral("1 day ago"));
    // Without rows: only under "All", last by a load figure.
    PlayerLoadData high, none;
    high.player.first_name = QStringLiteral("Zed");
    high.player.is_managed = true;
    high.hasData = true;
    high.acwr = 1.7;
    high.acuteLoad = 900;
    high.riskRating = QStringLiteral("HIGH_RISK");
    none.player.first_name = QStringLiteral("Abe");
    none.player.is_managed = true;
    // Abe comes first both in the input and by name, so Zed in front can only come from the load
    // figure. Abe has no rows and must sink below any player who has.
    const auto byAcute = filterAndSortLoads({none, high}, LoadFilterBy::all, LoadSortBy::acuteLoad);
    EXPECT_EQ(byAcute[0].player.displayName(), high.player.displayName());
    EXPECT_EQ(filterAndSortLoads({none, high}, LoadFilterBy::high, LoadSortBy::name).size(), 1u);
    EXPECT_TRUE(filterAndSortLoads({none}, LoadFilterBy::ready, LoadSortBy::name).empty());
}

// Covers the ordering and wording helpers directly, without a backend or widgets.
TEST(RecoveryRules, SortOrderAndTexts) {
    // The status is derived from the days by recoveryStatusFor, so an entry can never carry a
    // status that contradicts its day count.
    auto entry = [](const char* name, std::optional<int> days) {
        PlayerRecoveryData d;
        d.player.first_name = QString::fromLatin1(name);
        d.player.is_managed = true;
        d.daysSinceLastSession = days;
        d.status = recoveryStatusFor(days);
        return d;
    };
    std::vector<PlayerRecoveryData> e = {entry("Cy", 1), entry("Al", 8), entry("Bo", std::nullopt), entry("Di", 9), entry("Ed", 6)};
    // No session at all ranks as most in need of a look, then the longest gap: none, 9, 8, 6, 1
    // gives Bo, Di, Al, Ed, Cy. The sort works in place, so the name sort below starts from this
    // order.
    sortRecovery(e, RecoverySortBy::recovery);
    QStringList order;
    for (const auto& d : e) order << d.player.displayName();
    EXPECT_EQ(order, (QStringList{"Bo", "Di", "Al", "Ed", "Cy"}));
    sortRecovery(e, RecoverySortBy::name);
    order.clear();
    for (const auto& d : e) order << d.player.displayName();
    EXPECT_EQ(order, (QStringList{"Al", "Bo", "Cy", "Di", "Ed"}));
    EXPECT_EQ(recoveryDaysText(1), QStringLiteral("1 day"));
    EXPECT_EQ(recoveryDaysText(std::nullopt), QStringLiteral("No data"));
    EXPECT_EQ(LoadProgressionChart::labelledIndices(5), (std::vector<int>{0, 1, 2, 3, 4}));
    // Five points are few enough to label each one. Eleven are thinned to every third, 0, 3, 6 and
    // 9, and the last index, 10, goes without a label.
    EXPECT_EQ(LoadProgressionChart::labelledIndices(11), (std::vector<int>{0, 3, 6, 9}));
}

TEST_F(LoadPageTest, ThePanelsOnTheBackend) {
    // Bob has the newest session; Cy none; Ann's are older.
    const std::string ann = playerWith("Ann", {{24 * 3, 600}, {24 * 9, 500}, {24 * 12, 700}});
    // Five hours ago counts as day 0, which makes Bob the chart's first choice and puts him in the
    // "0-2 days" group of the legend further down.
    const std::string bob = playerWith("Bob", {{5, 800}});
    named("Cy");
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    auto* chart = new LoadProgressionChart(*c, box);
    auto* timeline = new RecoveryTimeline(*c, box);
    auto* cards = new PlayerLoadCards(*c, box);
    v->addWidget(chart);
    v->addWidget(timeline);
    v->addWidget(cards);
    show(box, 1400, 1600);
    // Two loading states have to pass: the panel as a whole, then the body for the chosen player.
    // Waiting for only the first would read the chart too early.
    ASSERT_TRUE(settle([&] { return chart->shown() != LoadProgressionChart::Shown::loading && chart->shown() != LoadProgressionChart::Shown::bodyLoading; }));
    // The player with the newest session first; one point: 0.0 % up.
    EXPECT_EQ(chart->selectedPlayerId(), q(bob));
    ASSERT_EQ(chart->shown(), LoadProgressionChart::Shown::chart);
    // Bob's single 800 m session is his whole acute load. The chronic figure is a quarter of it,
    // 800 / 4 = 200, as for a weekly average over 28 days.
    EXPECT_EQ(chart->statTexts(), (QStringList{"Acute Load", "800 m", "up 0.0% over 28 days", "Chronic Load", "200 m", "up 0.0% over 28 days"}));
    // The HMLD axis, its labels and the loads follow the distance unit.
    struct UnitCase {
        DistanceUnit unit;
        const char *title, *label, *acute, *tip;
    };
    // Kilometres come first because the chart was showing metres just above, so the first pass
    // proves a real change and the second the way back. 800 m reads 0.80 km, and the axis value
    // 1000 reads 1.00.
    for (const UnitCase& u : {UnitCase{DistanceUnit::kilometers, "HMLD (km)", "1.00", "0.80 km", "Acute: 0.80 km"},
                              UnitCase{DistanceUnit::meters, "HMLD (m)", "1000", "800 m", "Acute: 800 m"}}) {
        test::runTask(c->notifier(distanceUnitProvider).set(u.unit));
        test::settle(2);
        ASSERT_NE(chart->chart(), nullptr);
        // Read again in each pass, after the unit change, so the checks see the current chart and
        // not one from before the switch.
        const KvLineChartSpec& spec = chart->chart()->spec();
        EXPECT_EQ(spec.yTitle, QLatin1String(u.title));
        EXPECT_EQ(spec.yLabel(1000), QLatin1String(u.label));
        // Only the tooltip's first line is compared: the section before the first newline.
        EXPECT_EQ(spec.tooltip(0, 0).section(QLatin1Char('\n'), 0, 0), QLatin1String(u.tip));
        EXPECT_EQ(chart->statTexts().value(1), QLatin1String(u.acute));
    }
    // Ann: her three sessions, then today; 7d narrows to one session and today; a metric switch
    // draws HIE from the points held.
    chart->selectPlayer(0);
    ASSERT_TRUE(settle([&] { return chart->shown() == LoadProgressionChart::Shown::chart; }));
    EXPECT_EQ(chart->chart()->spec().series[0].points.size(), 4u);
    chart->setRangeDays(7);
    ASSERT_TRUE(settle([&] { return chart->shown() == LoadProgressionChart::Shown::chart; }));
    // Ann trained 3, 9 and 12 days ago. Seven days keep only the first of these, and today's point
    // makes two.
    EXPECT_EQ(chart->chart()->spec().series[0].points.size(), 2u);
    chart->setMetric(QStringLiteral("HIE"));
    // Read straight after setMetric with no wait: the switch has to redraw at once from data
    // already loaded.
    EXPECT_EQ(chart->chart()->spec().yTitle, QStringLiteral("HIE"));
    // Cy has no rows: the empty body.
    chart->selectPlayer(2);
    ASSERT_TRUE(settle([&] { return chart->shown() == LoadProgressionChart::Shown::noPoints; }));

    ASSERT_TRUE(settle([&] { return timeline->shown() == RecoveryTimeline::Shown::strip; }));
    EXPECT_EQ(timeline->model().rowCount(), 3);
    EXPECT_EQ(timeline->strip()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The counts add up to two although the list has three rows: Bob falls in the first group, Ann
    // at three days in the second, and Cy, without a session, in none.
    EXPECT_EQ(timeline->legendTexts(), (QStringList{"0-2 days (1)", "3-4 days (1)", "5-7 days (0)", "8+ days (0)"}));
    // The default order is by recovery, so the player without any session leads.
    EXPECT_EQ(timeline->model().entries().front().player.displayName(), QStringLiteral("Cy"));

    ASSERT_TRUE(settle([&] { return cards->shown() == PlayerLoadCards::Shown::cards; }));
    EXPECT_EQ(cards->model().rowCount(), 3);
    // The acute and chronic loads follow the distance unit.
    const auto loadTexts = [&] {
        // The cards are painted, not built from labels, so the test reads the painted runs in
        // order and takes the one after "Acute:" or "Chronic:" as its value. The loop stops one
        // short of the end because it looks at i + 1.
        QStringList out;
        const QList<test::PaintedText> runs = test::paintedTexts(cards);
        for (qsizetype i = 0; i + 1 < runs.size(); ++i)
            if (runs[i].text == QLatin1String("Acute:") || runs[i].text == QLatin1String("Chronic:")) out << runs[i + 1].text;
        return out;
    };
    for (const auto& [unit, suffix] : {std::pair{DistanceUnit::meters, " m"}, std::pair{DistanceUnit::kilometers, " km"}}) {
        test::runTask(c->notifier(distanceUnitProvider).set(unit));
        test::settle(2);
        const QStringList texts = loadTexts();
        // Without this check the loop below would pass on an empty list, for example if the cards
        // had painted nothing.
        EXPECT_FALSE(texts.isEmpty());
        for (const QString& t : texts) EXPECT_TRUE(t.endsWith(QLatin1String(suffix))) << t.toStdString();
    }
    // Filters and sorts run on the loaded entries: no new load of the holder.
    int loads = 0;
    // Adds one for each loading state the holder reports from here on. The subscription is kept in
    // a variable so that it lasts through the clicks below, and the count must still be 0 at the
    // end.
    auto sub = c->listen(squadLoadProvider, [&](const auto& s) { loads += s.isLoading(); });
    QTest::mouseClick(cards->filterChips()->chip(QStringLiteral("HIGH")), Qt::LeftButton);
    // No player here is rated high, so the body turns into a message. There is no wait after the
    // click, because filtering works on entries already in memory.
    EXPECT_EQ(cards->shown(), PlayerLoadCards::Shown::noEntries);
    EXPECT_EQ(cards->messageText(), QStringLiteral("No players match the current filter"));
    // The chips stay: back to everyone.
    ASSERT_NE(cards->filterChips(), nullptr);
    EXPECT_TRUE(cards->filterChips()->isVisibleTo(window->window.get()));
    QTest::mouseClick(cards->filterChips()->chip(QStringLiteral("ALL")), Qt::LeftButton);
    EXPECT_EQ(cards->model().rowCount(), 3);
    QTest::mouseClick(cards->sortChips()->chip(QStringLiteral("acuteLoad")), Qt::LeftButton);
    // By load Cy comes last, while the recovery order above had Cy first: missing data is urgent
    // for recovery but has no place in a ranking by load.
    EXPECT_EQ(cards->model().entries().back().player.displayName(), QStringLiteral("Cy"));
    timeline->setSort(RecoverySortBy::name);
    EXPECT_EQ(timeline->model().entries().front().player.displayName(), QStringLiteral("Ann"));
    EXPECT_EQ(loads, 0);
}

TEST_F(LoadPageTest, PanelsWithoutPlayersAndWhenTheRosterFails) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->addWidget(new LoadProgressionChart(*c, box));
    show(box);
    auto* p = box->findChild<LoadProgressionChart*>();
    // A signed-in coach without players gives the empty state. After signing out, the same panel
    // must show an error instead, so the two cases stay distinct.
    ASSERT_TRUE(settle([&] { return p->shown() == LoadProgressionChart::Shown::empty; }));
    signOut();
    c->notifier(userStateProvider).set(std::nullopt);
    ASSERT_TRUE(settle([&] { return p->shown() == LoadProgressionChart::Shown::error; }));
    // Closing a panel while a load runs is safe.
    signInHolder(devserver::test::coachA);
    named("Dee");
    c->invalidate(coachPlayersProvider);
    // Deletes the chart straight after the invalidation, before the event loop has run. Qt takes a
    // deleted child out of its parent and layout, so the window does not delete it a second time.
    delete p;
    // Lets the event loop run long enough for late results to arrive with the chart gone. Nothing
    // is asserted: a crash here is the failure.
    QTest::qWait(300);
}

TEST_F(LoadPageTest, LayoutTeamsKeysAndStatus) {
    const std::string team = insertId("teams", {{"name", "U16"}, {"coach_user_id", devserver::test::coachA}});
    const std::string a = playerWith("Ann", {{30, 600}}), b = playerWith("Bob", {{50, 400}});
    // Only Ann joins the team. Bob stays outside every team, which separates the "All Teams" count
    // of 2 from the team's count of 1.
    insertRow("team_players", {{"team_id", team}, {"player_id", a}});
    look(false);
    test::RecordingNavigator nav;
    auto* page = new MacOSLoadManagementPage(*c);
    KvNavigator::registerFor(page, &nav);
    show(page, 1000, 800);
    // In this look a page 1000 wide has room for neither side panel; widening the same window to
    // 1400 must bring both in without a new page.
    EXPECT_FALSE(page->sidebarShown());
    EXPECT_FALSE(page->riskPanelShown());
    EXPECT_EQ(page->refreshTooltip(), QStringLiteral("Refresh (Ctrl+R)"));
    window->window->resize(1400, 900);
    // Six texts are the total and the five bars; two team items are "All Teams" and the one team.
    ASSERT_TRUE(settle([&] { return page->riskSummaryTexts().size() == 6 && page->teamItemTexts().size() == 2; }));
    EXPECT_TRUE(page->sidebarShown());
    EXPECT_TRUE(page->riskPanelShown());
    EXPECT_EQ(page->riskSummaryTexts().front(), QStringLiteral("Total Players 2"));
    // All Teams counts the coach's players as the players pages do: Bob, in no team, too.
    EXPECT_TRUE(settle([&] { return page->teamItemTexts().value(0) == QStringLiteral("All Teams 2"); }))
        << page->teamItemTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(page->teamItemTexts().value(1), QStringLiteral("U16 1"));
    // With no team chosen the left status text counts the teams; once one is chosen it gives that
    // team's name.
    EXPECT_EQ(page->statusLeftText(), QStringLiteral("1 team"));
    EXPECT_EQ(page->statusRightText(), QStringLiteral("Last 28 days"));
    page->setRangeDays(90);
    EXPECT_EQ(page->statusRightText(), QStringLiteral("Last 90 days"));
    // A team: its readiness; clearing goes back.
    QTest::mouseClick(page->teamItem(1), Qt::LeftButton);
    // The status follows the click at once, whereas the summary below needs a wait.
    EXPECT_EQ(page->statusLeftText(), QStringLiteral("U16"));
    ASSERT_TRUE(settle([&] { return page->riskSummaryTexts().value(0) == QStringLiteral("Total Players 1"); }));
    page->selectTeam(QStringLiteral("00000000-0000-4000-8000-00000000dead"));
    // A well-formed id that matches no team must still give a readable status.
    EXPECT_EQ(page->statusLeftText(), QStringLiteral("Unknown"));
    page->selectTeam(std::nullopt);
    // Keys: R alone nothing; Ctrl+R (this look) and Meta+R refresh; Escape without history goes home.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_R);
    // The counter is checked after each key, so a press that refreshed twice or not at all shows
    // at the key that caused it.
    EXPECT_EQ(page->refreshes(), 0);
    QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(page->refreshes(), 1);
    QTest::keyClick(page, Qt::Key_R, Qt::MetaModifier);
    EXPECT_EQ(page->refreshes(), 2);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(nav.went, QStringList{"/home"});
    // The navigator is a local of this test and dies before TearDown closes the window, so the
    // page must let go of it here.
    KvNavigator::unregister(page);
}

TEST_F(LoadPageTest, TheMacLookAndATeamWithoutItsPlayersList) {
    look(true);
    auto* page = new MacOSLoadManagementPage(*c);
    show(page, 1000, 800);
    // At the same width of 1000 the other look hides the team sidebar; this one keeps it and drops
    // only the risk panel.
    EXPECT_TRUE(page->sidebarShown());
    EXPECT_FALSE(page->riskPanelShown());
    EXPECT_EQ(page->refreshTooltip(), QStringLiteral("Refresh (Cmd+R)"));
    page->setFocus();
    // Ctrl+R belongs to the other look. Here the tooltip names Cmd+R, and Ctrl+R must leave the
    // counter at 0.
    QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(page->refreshes(), 0);
}

TEST_F(LoadPageTest, Snapshots) {
    // A fixed zone keeps drawn days and times from depending on the machine that runs the test.
    test::ScopedTimeZone tz("UTC");
    const std::string team = insertId("teams", {{"name", "Korvane Academy U16"}, {"coach_user_id", devserver::test::coachA}});
    const char* names[] = {"Liam Walker", "Noah Bennett", "Ethan Hughes", "Oliver Price", "Mason Clarke", "Lucas Turner"};
    for (int i = 0; i < 6; ++i) {
        std::vector<std::pair<double, double>> rows;
        // Sessions lie three days apart, shifted by a day per player. The oldest is at 24 * (21 +
        // 5) + 3 = 627 hours, about 26 days, so all stay inside the default 28-day range. Loads
        // cycle through 500, 590, 680 and 770.
        for (int k = 0; k < 8; ++k) rows.push_back({24.0 * (3 * k + i) + 3, 500.0 + 90 * ((i + k) % 4)});
        const std::string p = playerWith(names[i], rows);
        insertRow("team_players", {{"team_id", team}, {"player_id", p}});
    }
    named("Jayden Foster");
    look(true);
    auto* page = new MacOSLoadManagementPage(*c);
    show(page, 1400, 900);
    // All three panels and the summary must be filled before the pictures are taken, or a snapshot
    // could catch one still loading.
    ASSERT_TRUE(settle([&] {
        return page->cards()->shown() == PlayerLoadCards::Shown::cards && page->recovery()->shown() == RecoveryTimeline::Shown::strip &&
               page->progression()->shown() == LoadProgressionChart::Shown::chart && page->riskSummaryTexts().size() == 6;
    }));
    for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        window->window->resize(size);
        test::settle(4);
        window->snapshots(QStringLiteral("load_management_page_%1x%2").arg(size.width()).arg(size.height()));
    }
}

// Five players a day apart in how they load: Ann steady (ready), Bob a spike (high risk), Cat
// elevated, Dan's last session 10 days ago (no acute load: no data), Eve without sessions.
class LoadFilterPageTest : public LoadPageTest {
protected:
    void squad() {
        // Turns days into the hours playerWith expects, plus three, so day 1 becomes 27 hours. The
        // list is taken by value, so it is a copy that is changed.
        auto days = [](std::vector<std::pair<double, double>> dayLoads) {
            for (auto& [d, load] : dayLoads) d = 24 * d + 3;
            return dayLoads;
        };
        // Set the last seven days against a quarter of the last 28: Ann has 600 / 600 = 1.0, Bob
        // 1000 / 275 = 3.6 and Cat 700 / 500 = 1.4. That spread gives the ready, high and elevated
        // ratings the tests expect.
        ann = playerWith("Ann", days({{1, 600}, {8, 600}, {15, 600}, {22, 600}}));
        playerWith("Bob", days({{2, 1000}, {10, 100}}));
        playerWith("Cat", days({{3, 700}, {10, 650}, {17, 650}}));
        dan = playerWith("Dan", days({{10, 500}, {20, 500}}));
        named("Eve");
        team = insertId("teams", {{"name", "U16"}, {"coach_user_id", devserver::test::coachA}});
        // The team pairs a rated player with one who has no acute load, so a team filter can be
        // told apart from a risk filter.
        insertRow("team_players", {{"team_id", team}, {"player_id", ann}});
        insertRow("team_players", {{"team_id", team}, {"player_id", dan}});
    }
    // A function that returns a value cannot use ASSERT, so a timeout is only recorded here.
    // Callers check HasFailure() before they use the page.
    MacOSLoadManagementPage* loadedPage(int width, int height) {
        look(true);
        auto* page = show(new MacOSLoadManagementPage(*c), width, height);
        EXPECT_TRUE(settle([&] {
            return page->cards()->shown() == PlayerLoadCards::Shown::cards && page->recovery()->shown() == RecoveryTimeline::Shown::strip &&
                   page->riskSummaryTexts().size() == 6;
        }));
        return page;
    }
    std::string ann, dan, team;
};

// Sorted by name because each panel has an order of its own and the tests compare only who is in
// it.
QStringList namesOf(const auto& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.player.displayName();
    out.sort();
    return out;
}

TEST_F(LoadFilterPageTest, TheRangeRiskAndTeamFilterEveryPanel) {
    squad();
    auto* page = loadedPage(1400, 900);
    ASSERT_FALSE(HasFailure());
    struct Case {
        int days;
        const char* risk;
        bool team;
        QStringList names;
        QStringList summary;
    };
    // The range decides who is listed, not how they are rated: Cat is elevated at 7 days and at
    // 28. Dan, ten days away, is missing at 7 and appears at 14 under "No data". Eve has no
    // sessions and is in no row. The last row checks that choices combine down to nobody.
    const Case cases[] = {
        {7, "ALL", false, {"Ann", "Bob", "Cat"}, {"Total Players 3", "Ready 1", "Elevated 1", "High risk 1", "Low load 0", "No data 0"}},
        {14, "ALL", false, {"Ann", "Bob", "Cat", "Dan"}, {"Total Players 4", "Ready 1", "Elevated 1", "High risk 1", "Low load 0", "No data 1"}},
        {28, "READY", false, {"Ann"}, {"Total Players 1", "Ready 1", "Elevated 0", "High risk 0", "Low load 0", "No data 0"}},
        {28, "ELEVATED", false, {"Cat"}, {"Total Players 1", "Ready 0", "Elevated 1", "High risk 0", "Low load 0", "No data 0"}},
        {90, "HIGH", false, {"Bob"}, {"Total Players 1", "Ready 0", "Elevated 0", "High risk 1", "Low load 0", "No data 0"}},
        {7, "ELEVATED", false, {"Cat"}, {"Total Players 1", "Ready 0", "Elevated 1", "High risk 0", "Low load 0", "No data 0"}},
        {14, "ALL", true, {"Ann", "Dan"}, {"Total Players 2", "Ready 1", "Elevated 0", "High risk 0", "Low load 0", "No data 1"}},
        {7, "ALL", true, {"Ann"}, {"Total Players 1", "Ready 1", "Elevated 0", "High risk 0", "Low load 0", "No data 0"}},
        {7, "HIGH", true, {}, {"Total Players 0", "Ready 0", "Elevated 0", "High risk 0", "Low load 0", "No data 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.days) + " " + k.risk + (k.team ? " team" : ""));
        // One page serves all cases, so each case sets all three choices and inherits none from
        // the case before.
        page->setRangeDays(k.days);
        page->setRiskLevel(QLatin1String(k.risk));
        page->selectTeam(k.team ? std::optional(q(team)) : std::nullopt);
        // Only the summary is waited for. The panels are then read directly, so they must have
        // changed together with it.
        ASSERT_TRUE(settle([&] { return page->riskSummaryTexts() == k.summary; })) << page->riskSummaryTexts().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(namesOf(page->cards()->model().entries()), k.names);
        EXPECT_EQ(namesOf(page->recovery()->model().entries()), k.names);
        QStringList chartNames = page->progression()->playerNames();
        chartNames.sort();
        EXPECT_EQ(chartNames, k.names);
        EXPECT_EQ(page->progression()->rangeDays(), k.days);
        EXPECT_EQ(page->cards()->filter(), loadFilterByValue(QLatin1String(k.risk)));
    }
    // A card chip is the same choice as the toolbar's.
    page->selectTeam(std::nullopt);
    page->setRiskLevel(QStringLiteral("ALL"));
    QTest::mouseClick(page->cards()->filterChips()->chip(QStringLiteral("READY")), Qt::LeftButton);
    EXPECT_EQ(page->riskLevel(), QStringLiteral("READY"));
    // The click goes to the cards panel, yet the page's own level and the summary must follow
    // without a wait.
    EXPECT_EQ(page->riskSummaryTexts().value(0), QStringLiteral("Total Players 1"));
}

TEST_F(LoadFilterPageTest, EveryRiskTextOnThePageIsOfOneSet) {
    squad();
    auto* page = loadedPage(1400, 900);
    ASSERT_FALSE(HasFailure());
    page->setRangeDays(90);
    test::settle(3);
    // Whatever any panel or chip writes that names a risk or readiness level.
    const QStringList riskWords = {"Optimal", "Ready", "Moderate", "Fatigued", "At Risk", "High", "Elevated", "Low", "No data", "No Data",
                                   "No recent data", "Needs", "Critical", "Warning", "RED", "AMBER", "GREEN"};
    const QStringList one = loadRiskWords();
    QStringList seen, strays;
    // A text that starts with one of the words is taken as naming a level and must then match the
    // shared set in full. "High risk" is caught by "High" and passes if the set has it; other
    // wording with the same start is a stray. Returning at the first match records each text once.
    auto judge = [&](const QString& text) {
        for (const QString& w : riskWords)
            if (text.startsWith(w, Qt::CaseSensitive)) {
                seen << text;
                if (!one.contains(text)) strays << text;
                return;
            }
    };
    for (const test::PaintedText& t : test::paintedTexts(page)) judge(t.text.trimmed());
    for (const QString& t : page->riskOptionTexts()) judge(t);
    for (const QString& t : page->recovery()->legendTexts()) judge(t);
    // Drops the count at the end, so "High risk 1" is judged as "High risk".
    for (const QString& t : page->riskSummaryTexts()) judge(t.section(QLatin1Char(' '), 0, -2));
    EXPECT_TRUE(strays.isEmpty()) << strays.join(QStringLiteral(" | ")).toStdString();
    // The set is in use: the toolbar, the chips, the summary and the badges.
    for (const char* w : {"Ready", "Elevated", "High risk", "No data"}) EXPECT_TRUE(seen.contains(QLatin1String(w))) << w;
}

TEST_F(LoadFilterPageTest, At1024InTheShellTheTeamListLeavesThePanelsTheRoom) {
    squad();
    for (bool mac : {true, false}) {
        SCOPED_TRACE(mac ? "mac" : "windows");
        look(mac);
        auto* page = show(new MacOSLoadManagementPage(*c), 1024, 768);
        // The shell's sidebar takes 200 of the window's 1024.
        page->setFixedWidth(824);
        ASSERT_TRUE(settle([&] { return page->cards()->shown() == PlayerLoadCards::Shown::cards && page->riskSummaryTexts().size() == 6; }));
        test::settle(3);
        // The mac look must keep its sidebar at this width; the other look may hide it, and the
        // width check then does not apply.
        ASSERT_TRUE(page->sidebarShown() || !mac);
        if (page->sidebarShown()) {
            // Integer division gives 206 here, and the panels' half below comes to 412.
            EXPECT_LE(page->sidebar()->width(), 824 / 4);
        }
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("loadMainScroll"));
        EXPECT_GE(scroll->width(), 824 / 2);
        window->snapshots(QStringLiteral("load_management_in_shell_%1_1024x768").arg(mac ? QStringLiteral("mac") : QStringLiteral("windows")));
        window.reset();
    }
}

// The roster held back until released: the panels stay in their loading state.
bool& rosterHeld() {
    // A function-local static gives the coroutine and the test one shared flag. It outlives the
    // test, so whoever sets it must clear it again.
    static bool held = false;
    return held;
}
// Checks the flag every 10 ms and suspends in between, so the event loop keeps running and the
// loading state can be painted. Once released it returns an empty roster.
QCoro::Task<std::vector<CoachPlayerListItem>> heldRoster(Ref) {
    while (rosterHeld()) co_await TimerSource::instance().sleep(Duration::fromMilliseconds(10));
    co_return std::vector<CoachPlayerListItem>{};
}

TEST_F(LoadPageTest, InTheShellAt1400ThePanelsFitAndARefreshKeepsTheChosenChips) {
    // Five players with one session each, 1 to 5 days old and from 500 to 700 m, enough to fill
    // the cards and the recovery strip.
    for (int i = 0; i < 5; ++i) playerWith(("Player " + std::to_string(i)).c_str(), {{24.0 * (i + 1), 500.0 + 50 * i}});
    auto* page = new MacOSLoadManagementPage(*c);
    show(page, 1400, 900);
    // The shell's sidebar takes 200 of the window's 1400.
    page->setFixedWidth(1200);
    ASSERT_TRUE(settle([&] {
        return page->cards()->shown() == PlayerLoadCards::Shown::cards && page->recovery()->shown() == RecoveryTimeline::Shown::strip;
    }));
    ASSERT_TRUE(page->riskPanelShown());
    ASSERT_TRUE(page->sidebarShown());
    test::settle(3);
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("loadMainScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // A hidden scroll bar alone would not show that content is cut off, so the content's width is
    // compared with the viewport as well.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());

    QTest::mouseClick(page->cards()->filterChips()->chip(QStringLiteral("HIGH")), Qt::LeftButton);
    QTest::mouseClick(page->cards()->sortChips()->chip(QStringLiteral("acwr")), Qt::LeftButton);
    // Kept only to compare addresses, never to read from. A refresh builds new chip groups, and
    // without this comparison the wait below could be met by the old ones.
    const BrutalistChipGroup* before = page->cards()->filterChips();
    page->refresh();
    ASSERT_TRUE(settle([&] {
        // Waits for the body to finish loading, not for cards to appear, since the high filter may
        // leave nobody to show.
        return page->cards()->filterChips() && page->cards()->filterChips() != before && page->cards()->shown() != PlayerLoadCards::Shown::bodyLoading;
    }));
    EXPECT_EQ(page->cards()->filter(), LoadFilterBy::high);
    EXPECT_EQ(page->cards()->filterChips()->selected(), QStringLiteral("HIGH"));
    EXPECT_EQ(page->cards()->sortChips()->selected(), QStringLiteral("acwr"));
}

// Resizes one window in place, so the second picture also covers a page that shrinks from the wide
// layout. The window is left at 1024 x 768.
void snapshotBothSizes(test::PageWindow& window, const QString& name) {
    for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        window.window->resize(size);
        test::settle(4);
        window.snapshots(QStringLiteral("load_management_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }
}

TEST_F(LoadPageTest, SnapshotsOfThePanelsEmptyAndFailed) {
    test::ScopedTimeZone tz("UTC");
    // No players: every panel empty.
    auto* empty = new MacOSLoadManagementPage(*c);
    show(empty, 1400, 900);
    ASSERT_TRUE(settle([&] {
        return empty->cards()->shown() == PlayerLoadCards::Shown::empty && empty->recovery()->shown() == RecoveryTimeline::Shown::empty &&
               empty->progression()->shown() == LoadProgressionChart::Shown::empty;
    }));
    snapshotBothSizes(*window, QStringLiteral("empty"));
    // The first page is closed before signing out, so the failed state is reached by a new page
    // and not by one that had already loaded.
    window.reset();
    // Signed out: every panel failed.
    signOut();
    // Clears the app's user as well as the session, so the new page starts with nobody signed in.
    c->notifier(userStateProvider).set(std::nullopt);
    auto* failed = new MacOSLoadManagementPage(*c);
    show(failed, 1400, 900);
    ASSERT_TRUE(settle([&] {
        return failed->cards()->shown() == PlayerLoadCards::Shown::error && failed->recovery()->shown() == RecoveryTimeline::Shown::error &&
               failed->progression()->shown() == LoadProgressionChart::Shown::error;
    }));
    snapshotBothSizes(*window, QStringLiteral("failed"));
}

TEST_F(LoadPageTest, SnapshotsOfThePanelsLoading) {
    test::ScopedTimeZone tz("UTC");
    rosterHeld() = true;
    // The override has to be in place before the page is built, because the page's panels load the
    // roster as soon as they exist.
    c->overrideWith(coachPlayersProvider, FutureProvider<std::vector<CoachPlayerListItem>>(&heldRoster));
    auto* loading = new MacOSLoadManagementPage(*c);
    show(loading, 1400, 900);
    // Read without a wait: the held roster cannot finish, so loading is the state from the start.
    EXPECT_EQ(loading->cards()->shown(), PlayerLoadCards::Shown::loading);
    EXPECT_EQ(loading->recovery()->shown(), RecoveryTimeline::Shown::loading);
    EXPECT_EQ(loading->progression()->shown(), LoadProgressionChart::Shown::loading);
    snapshotBothSizes(*window, QStringLiteral("loading"));
    window.reset();
    // Released only after the page is gone. Keep to EXPECT above this line: a failing ASSERT would
    // return early and leave the flag set for later tests.
    rosterHeld() = false;
    // Longer than the 10 ms poll, so the waiting coroutine can see the release and end before
    // TearDown.
    QTest::qWait(50);
}

} // namespace
} // namespace kv
