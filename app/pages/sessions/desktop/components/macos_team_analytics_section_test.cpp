// The team analytics section against the local backend: team figures, the player comparison,
// leaderboards and the metrics table from seeded metric rows, the segment choice (recomputed from
// the cached chart points), card visibility, units, keyboard, and when it shows nothing.
#include "app/pages/sessions/desktop/components/macos_team_analytics_section.h"

#include "app/components/bar_chart_compact.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/pages/sessions/desktop/components/playertek_metrics_view.h"
#include "app/models/player_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/gps_cache_service.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "app/components/kv_label_test_support.h"
#include "app/components/components_test_window.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"
#include "platform/testing/widget_actions.h"

#include <QApplication>
#include <QCoroTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace kv {
namespace {

using namespace devserver::test;
using team_analytics::PlayerMetricData;

// Fixed ids let a test seed a row and later compare against it. The first six characters of Eve's
// id, 7e0000, come back as her label in the chart and in the table.
const std::string kAnalyticsCara = "2a000000-0000-4000-8000-0000000000c3";
const std::string kAnalyticsDan = "2a000000-0000-4000-8000-0000000000d4";
const std::string kAnalyticsEve = "7e000000-0000-4000-8000-0000000000e5"; // has a row, is not enrolled
// These are session_data ids, not player ids: cachePoints ties its points to a metric row by this
// id, so Ann's and Ben's rows are inserted with it instead of a generated one.
const std::string kAnalyticsAnnRow = "6a000000-0000-4000-8000-0000000000a1";
const std::string kAnalyticsBenRow = "6a000000-0000-4000-8000-0000000000a2";

// The seeding helpers take std::string for Json while the section and the providers take QString,
// so ids cross over here.
QString analyticsQ(const std::string& s) { return QString::fromStdString(s); }

// The surface the details page gives its tabs, with a scrolling column.
class AnalyticsTestHost : public KvWidget {
public:
    AnalyticsTestHost() {
        auto* inner = new QWidget;
        column = new QVBoxLayout(inner);
        column->setContentsMargins(24, 20, 24, 24);
        scroll = new KvScrollArea(inner);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(scroll);
    }
    QVBoxLayout* column;
    KvScrollArea* scroll;

protected:
    // The colour is read from the tokens at each paint, so the background follows a theme switch
    // and the snapshots of both themes get their own surface.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
    }
};

QStringList analyticsBarLabels(BarChartCompact* chart) {
    QStringList out;
    for (const auto& b : chart->data()) out << b.label;
    return out;
}

// Each entry becomes "NAME=value" in rank order, so one list comparison checks names, figures and
// ranking together.
QStringList analyticsEntries(team_analytics::LeaderboardCard* card) {
    QStringList out;
    for (auto* item : card->items()) out << item->nameText() + QLatin1Char('=') + item->valueText();
    return out;
}

// Gives nullptr when the card is not shown, for example after its metric was hidden. Tests that
// dereference the result directly rely on the title being present, so a renamed title crashes them
// instead of failing a check.
team_analytics::LeaderboardCard* analyticsCard(MacOSTeamAnalyticsSection* s, const QString& title) {
    for (auto* c : s->leaderboardCards())
        if (c->title() == title) return c;
    return nullptr;
}

QStringList analyticsCardTitles(MacOSTeamAnalyticsSection* s) {
    QStringList out;
    for (auto* c : s->leaderboardCards()) out << c->title();
    return out;
}

QStringList analyticsSummary(MacOSTeamAnalyticsSection* s) {
    QStringList out;
    for (auto* i : s->summaryItems()) out << i->label() + QLatin1Char('=') + i->value();
    return out;
}

// The selected tab carries a trailing star, so comparing the whole list also proves that no second
// tab is marked.
QStringList analyticsTabs(MacOSTeamAnalyticsSection* s) {
    QStringList out;
    for (auto* t : s->metricTabs()) out << t->label() + (t->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

QStringList analyticsPills(MacOSTeamAnalyticsSection* s) {
    QStringList out;
    for (auto* p : s->segmentPills()) out << p->label() + (p->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

// The unreachable co_return is what makes this function a coroutine. Without it the throw would
// leave the call itself; with it the exception is kept in the task and reaches whoever awaits it,
// as a failed load does.
QCoro::Task<std::vector<SessionDataModel>> analyticsRowsOffline(Ref) {
    throw std::runtime_error("rows offline");
    co_return std::vector<SessionDataModel>{};
}

// The backend's cached points, held back until the gate opens.
bool& analyticsGateOpen() {
    // The flag lives for the whole process, not for one test, so a test that needs the gate closed
    // has to close it itself before it opens the section.
    static bool open = false;
    return open;
}
// The id is taken by value because the coroutine is suspended while it waits and a reference could
// outlive its string. Sleeping in steps of 10 ms hands control back to the event loop, so the
// section can show its loading state meanwhile.
QCoro::Task<std::optional<std::vector<GPSDataPoint>>> analyticsGatedPoints(QString rowId) {
    while (!analyticsGateOpen()) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // The service is a temporary, but it lives until the end of the full expression and therefore
    // across the inner co_await.
    co_return co_await GpsCacheService(ClientSource(&svc::signedInClient)).loadGpsPointsFromCache(std::move(rowId));
}

// Ann, Ben, Cara and Dan are enrolled (Dan without data); Eve has a row but is no session player.
// Ann and Ben have cached chart points; Cara has none. Dan has a drill row only.
class TeamAnalyticsSectionTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // The store must exist before freshContainer, which captures it. It then stays the same
        // for the whole test, so preferences carry over when a test replaces its container.
        store = std::make_shared<InMemoryPreferencesStore>();
        freshContainer();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}, {"age_group", "U18"}, {"sport", "rugby"}});
        // The extra fields are merged last, so they add to the base row or replace its values. Ann
        // and Ben get a position this way; the others have none.
        const auto player = [&](const std::string& id, const char* first, const char* last, Json extra = Json::object()) {
            Json row = {{"id", id}, {"first_name", first}, {"last_name", last}, {"coach_id", coachA}, {"is_managed", true}};
            row.update(extra);
            insertRow("players", row);
        };
        player(playerA1, "Ann", "Archer", {{"position", "Wing"}});
        player(playerA2, "Ben", "Baker", {{"position", "Prop"}});
        player(kAnalyticsCara, "Cara", "Cole");
        player(kAnalyticsDan, "Dan", "Dole");
        // Eve has a player record but gets no session_players row below. That separates the parts
        // that count rows (header, summary, averages, chart) from the leaderboards, which list
        // session players only.
        player(kAnalyticsEve, "Eve", "Evans");
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "training"}, {"sport", "rugby"},
                               {"date", "2026-03-03T09:00:00Z"}});
        // This session gets no team, players, rows or segments here, so tests can use it as the
        // empty session or fill it with exactly what they need.
        insertRow("sessions", {{"id", sessionB}, {"name", "Empty"}, {"user_id", coachA}, {"activity", "training"},
                               {"date", "2026-03-04T09:00:00Z"}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        // Gives the four enrolments distinct times from 08:00 to 08:03. The text is built as
        // "08:0" plus the number, which holds for values up to 9.
        int minute = 0;
        for (const std::string& id : {playerA1, playerA2, kAnalyticsCara, kAnalyticsDan})
            insertRow("session_players", {{"session_id", sessionA}, {"player_id", id},
                                          {"invited_at", "2026-03-01T08:0" + std::to_string(minute++) + ":00Z"}});
        // The values are merged after the defaults and may replace them: Dan's row turns FULL into
        // DRILL that way. The id is set only when given, otherwise the backend supplies it.
        const auto row = [&](const std::string& player, Json values, const std::string& id = {}) {
            Json r = {{"session_id", sessionA}, {"player_id", player}, {"full_or_drill", "FULL"}};
            if (!id.empty()) r["id"] = id;
            r.update(values);
            insertRow("session_data", r);
        };
        row(playerA1, {{"total_distance_m", 5000}, {"distance_per_min", 90}, {"max_speed_ms", 8.0}, {"load_score", 60}, {"sprint_efforts", 5},
                       {"hie_count", 12}, {"impact_count", 3}},
            kAnalyticsAnnRow);
        row(playerA2, {{"total_distance_m", 4000}, {"distance_per_min", 75}, {"max_speed_ms", 7.0}, {"load_score", 45.5}, {"sprint_efforts", 2},
                       {"hie_count", 9}, {"impact_count", 7}},
            kAnalyticsBenRow);
        // Cara has no load score, HIE count or impact count. She has the best distance and speed,
        // yet must count as 0 in the load and HIE averages, which still divide by four.
        row(kAnalyticsCara, {{"total_distance_m", 6000}, {"distance_per_min", 100}, {"max_speed_ms", 9.0}, {"sprint_efforts", 3}});
        row(kAnalyticsEve, {{"total_distance_m", 3000}, {"distance_per_min", 60}, {"max_speed_ms", 6.0}, {"load_score", 30}, {"sprint_efforts", 1},
                            {"hie_count", 5}});
        // A drill row: never a row of the section, whatever its figures.
        row(kAnalyticsDan, {{"full_or_drill", "DRILL"}, {"total_distance_m", 9999}, {"max_speed_ms", 11.0}});
    }
    // The window goes before the container because the section in it holds a reference to the
    // container and subscriptions to its providers. The raw pointers are cleared first since the
    // window deletes what they point to.
    void TearDown() override {
        section = nullptr;
        host = nullptr;
        window.reset();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // 200 one-second points along a meridian at the speed.
    void cachePoints(const std::string& rowId, double speed) {
        Json points = Json::array();
        const DateTime t0 = DateTime::utc(2026, 3, 3, 10, 0, 0);
        // Each step moves the latitude by speed / 111320 degrees, which is speed metres at 111320
        // m per degree. At 5 m/s point 100 lies 500 m from the start, and the 199 steps add up to
        // 995 m, far from the 5000 m stored in Ann's row, so recomputed figures can be told from
        // stored ones.
        for (int i = 0; i < 200; ++i)
            points.push_back({{"session_data_id", rowId},
                              {"timestamp", t0.add(Duration::fromMicroseconds(int64_t(i) * 1000000)).toIso8601String().toStdString()},
                              {"elapsed_seconds", i},
                              {"sequence_index", i},
                              {"latitude", 51.0 + i * speed / 111320.0},
                              {"longitude", -0.1},
                              {"velocity", speed},
                              {"distance_delta", i ? speed : 0.0},
                              {"gps_quality", 100}});
        // All 200 points go in with one mutation, so seeding a player costs one request.
        seed("mutation($p: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $p) { affected_rows } }",
             {{"p", points}});
    }
    void segment(const char* title, double start, double end, const std::string& player = {}) {
        // Start and end are percentages of the session: 0 to 50 over the 200 cached seconds is
        // about 100 s. A segment without a player is stored without player_id and applies to Ann
        // as well as to others.
        Json s = {{"session_id", sessionA}, {"title", title}, {"start", start}, {"end", end}};
        if (!player.empty()) s["player_id"] = player;
        insertRow("session_segments", s);
    }
    void hideCards(std::initializer_list<const char*> keys) {
        // Writes straight to the backend, so it is called before the section opens. Changes under
        // an open section go through the visibility notifier instead.
        for (const char* k : keys) insertRow("session_metric_visibility", {{"session_id", sessionA}, {"metric_key", k}, {"is_visible", false}});
    }
    // A fresh container (the section of the old one goes first).
    void freshContainer() {
        // The old window has to be gone before the container is replaced below, because the
        // assignment destroys the old container while a living section would still refer to it.
        section = nullptr;
        host = nullptr;
        window.reset();
        c = std::make_unique<ProviderContainer>();
        // Overrides belong to one container, so each new one needs this again. The factory holds
        // its own shared pointer to the store and does not depend on the fixture.
        c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                      [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                      Lifetime::keepAlive));
        // The user is the coach whose id stands in the seeded session, team and players, and the
        // same id is passed to the section in open.
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    }
    // The section in a themed window; the host keeps its collapsed flag.
    void open(const std::string& session, int w = 1400, int h = 900, bool collapsedAtStart = false) {
        section = nullptr;
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        host = new AnalyticsTestHost;
        v->addWidget(host);
        collapsed = collapsedAtStart;
        // Created without a parent: adding it to the host's column further down puts it in the
        // window's widget tree, which then owns it. The member is only a borrowed pointer.
        section = new MacOSTeamAnalyticsSection(*c, analyticsQ(session), analyticsQ(coachA), collapsed);
        // The section does not fold by itself. It emits the signal, the host flips its own flag
        // and hands it back through setCollapsed, and this lambda plays that host. It may capture
        // the fixture because the connection ends with the section.
        QObject::connect(section, &MacOSTeamAnalyticsSection::collapseToggled, [this] {
            collapsed = !collapsed;
            section->setCollapsed(collapsed);
        });
        QObject::connect(section, &MacOSTeamAnalyticsSection::playerOpened, [this](const QString& id) { opened << id; });
        host->column->addWidget(section);
        // The stretch takes the spare height, so the section keeps its natural height at the top
        // instead of being pulled to fill the window.
        host->column->addStretch(1);
        // Sized before it is shown, so the first layout already uses the tested width; card widths
        // and the number of columns are worked out from the window, not from the column the
        // section sits in.
        window->resize(w, h);
        window->show();
        // The focus checks read QApplication::focusWidget, which gives a widget only while its
        // window is active.
        QApplication::setActiveWindow(window.get());
        test::settle(4);
    }
    bool showsContent() {
        // Content alone is not enough: the table depends on the session's metric profile and may
        // appear after the figures, so callers that go on to use it wait for both. Gives false
        // after 15 seconds, which the callers assert on.
        return test::waitUntil([&] { return section->shown() == MacOSTeamAnalyticsSection::Shown::content && section->metricsTable(); }, 15000);
    }
    // Both themes at the window's size, scrolled to the top and to the bottom.
    void snapshots(const QString& name) {
        for (const bool bottom : {false, true}) {
            QScrollBar* bar = host->scroll->verticalScrollBar();
            // The maximum is read anew for the bottom pass, because it depends on the content
            // height at the current window size.
            bar->setValue(bottom ? bar->maximum() : 0);
            test::settle(2);
            test::snapshotBothThemes(manager, window.get(), name + (bottom ? QStringLiteral("_bottom") : QString()),
                                     [] { test::settle(2); });
        }
        // Back to the top, so the steps after a snapshot start from the same scroll position as
        // before it.
        host->scroll->verticalScrollBar()->setValue(0);
    }

    std::shared_ptr<InMemoryPreferencesStore> store;
    // Declared before the window: members are destroyed in reverse order, so the window and its
    // section go before the container even if TearDown did not run to its end.
    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    AnalyticsTestHost* host = nullptr;
    MacOSTeamAnalyticsSection* section = nullptr;
    // Collects the ids in the order of the signals, with repeats kept, so a test can tell one
    // request from two.
    QStringList opened;
    bool collapsed = false;
};

// One long walk through a single open section. Later steps build on the state left by earlier
// ones: the chart index set by the tabs is checked again after the table has folded, and the
// table's fold again after the whole section has folded and reopened.
TEST_F(TeamAnalyticsSectionTest, ShowsTeamFiguresComparisonLeaderboardsAndTable) {
    c->notifier(distanceUnitProvider).set(DistanceUnit::meters);
    open(sessionA);
    ASSERT_TRUE(showsContent());
    // Four is the number of full-session rows (Ann, Ben, Cara, Eve), not of enrolled players. That
    // would also be four, but with Dan in place of Eve.
    EXPECT_EQ(section->header()->countText(), "4 PLAYERS");
    EXPECT_EQ(section->header()->countColor(), KvColor::ink);
    EXPECT_TRUE(section->segmentPills().isEmpty()); // no segments
    // Means per player, as the key metrics give them (Cara's missing score adds nothing); the sum
    // of all distances.
    EXPECT_EQ(analyticsSummary(section),
              QStringList({"PLAYERS=4", "TOTAL DIST=18000 m", "AVG SPEED=4.9 km/h", "AVG LOAD SCORE=33.9 AU"}));

    // The comparison: the four charts, DISTANCE first; Eve under the start of her id.
    EXPECT_EQ(analyticsTabs(section), QStringList({"DISTANCE*", "DISTANCE/MIN", "IMPACTS", "TOP SPEED"}));
    BarChartCompact* chart = section->barChart();
    ASSERT_NE(chart, nullptr);
    // Ordered by distance: 6000, 5000, 4000, 3000. Eve is in the chart although the leaderboards
    // leave her out, and her label is cut from her id because her name is not found among the
    // session players.
    EXPECT_EQ(analyticsBarLabels(chart), QStringList({"Cara Cole", "Ann Archer", "Ben Baker", "7e0000"}));
    EXPECT_EQ(chart->valueText(chart->data().front().value), "6000 m");
    EXPECT_EQ(chart->barRect(0, 600).width(), 16); // four bars
    EXPECT_EQ(chart->height(), chart->minimumHeight());

    // Leaderboards: session players only, best first; averages over every row of the section.
    EXPECT_EQ(analyticsCardTitles(section), QStringList({"DISTANCE", "SPEED", "LOAD SCORE", "SPRINTS", "HIE"}));
    EXPECT_EQ(analyticsEntries(analyticsCard(section, "DISTANCE")), QStringList({"CARA COLE=6000 m", "ANN ARCHER=5000 m", "BEN BAKER=4000 m"}));
    // Eve counts in the average though she is not listed: 18000 / 4 = 4500. Averaging only the
    // three listed players would give 5000.
    EXPECT_EQ(analyticsCard(section, "DISTANCE")->averageText(), "AVG · 4500 m");
    // The stored speeds are metres per second: 9.0 * 3.6 = 32.4. The average over the four rows is
    // 7.5 m/s, which gives the 27.0 below.
    EXPECT_EQ(analyticsEntries(analyticsCard(section, "SPEED")), QStringList({"CARA COLE=32.4 km/h", "ANN ARCHER=28.8 km/h", "BEN BAKER=25.2 km/h"}));
    EXPECT_EQ(analyticsCard(section, "SPEED")->averageText(), "AVG · 27.0 km/h");
    // A missing score does not drop the player: Cara stays on the list with 0.0 and ranks last.
    EXPECT_EQ(analyticsEntries(analyticsCard(section, "LOAD SCORE")), QStringList({"ANN ARCHER=60.0 AU", "BEN BAKER=45.5 AU", "CARA COLE=0.0 AU"}));
    EXPECT_EQ(analyticsCard(section, "SPRINTS")->averageText(), "AVG · 2"); // 2.75 without its fraction
    EXPECT_EQ(analyticsCard(section, "HIE")->averageText(), "AVG · 6");     // 26 over four players
    auto* ann = analyticsCard(section, "DISTANCE")->items()[1];
    EXPECT_EQ(ann->entry().position, "Wing");
    // Ranks count from 1 while the item list counts from 0.
    EXPECT_EQ(ann->rank(), 2);
    EXPECT_EQ(ann->rankColor(), argb(0xFFC0C0C0));
    EXPECT_EQ(analyticsCard(section, "DISTANCE")->items()[2]->rankColor(), argb(0xFFCD7F32));
    // 1400 wide: two columns of (1400 - 760 - 16) / 2.
    EXPECT_EQ(analyticsCard(section, "DISTANCE")->width(), 312);

    // The table: the full-session rows, one per player, with names.
    PlayertekMetricsView* table = section->metricsTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(section->tableSection()->title(), "Team Metrics Table");
    EXPECT_EQ(table->rowCount(), 4);
    // The table receives every row of the session, Dan's drill row included, and picks the four
    // full-session rows itself. The two counts together show where the filtering happens.
    EXPECT_EQ(table->input().allRows.size(), 5u);
    EXPECT_EQ(table->headers().first(), "Player");
    EXPECT_TRUE(table->headers().contains("Total Distance\n(m)")) << table->headers().join("|").toStdString();
    // Sorted before comparing, because this check is about who is in the table and not about its
    // row order.
    QStringList firstCells;
    for (int i = 0; i < table->rowCount(); ++i) firstCells << table->rowTexts(i).first();
    firstCells.sort();
    EXPECT_EQ(firstCells, QStringList({"Ann Archer", "Ben Baker", "Cara Cole", "Player 7e0000"}));
    snapshots("team_analytics_1400x900");
    window->resize(1024, 768);
    test::settle(4);
    // The formula gives (1024 - 760 - 16) / 2 = 124, which is below the lower bound.
    EXPECT_EQ(analyticsCard(section, "DISTANCE")->width(), 200); // held at the least width
    snapshots("team_analytics_1024x768");
    // The bars take the other theme's tone.
    manager->setMode(ThemeMode::light);
    // Jumps the theme transition to its end, so the colour compared is the final one and not a
    // blend of two themes.
    manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
    test::settle(2);
    EXPECT_EQ(section->barChart()->data().front().color, KvTokens::light().blue);
    manager->setMode(ThemeMode::dark);
    manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
    test::settle(2);
    EXPECT_EQ(section->barChart()->data().front().color, KvTokens::dark().blue);
    // From 1440 on there are three columns: (1500 - 760 - 32) / 3 = 236. The resize alone has to
    // bring the new width; nothing else changes here.
    window->resize(1500, 900);
    test::settle(4);
    EXPECT_EQ(analyticsCard(section, "DISTANCE")->width(), 236); // three columns

    // A tab tap changes the chart; its title and values follow.
    test::click(section->metricTabs()[3]);
    test::settle(2);
    EXPECT_EQ(section->selectedChartIndex(), 3);
    EXPECT_EQ(section->chosenChartTitle(), "TOP SPEED");
    EXPECT_EQ(analyticsTabs(section), QStringList({"DISTANCE", "DISTANCE/MIN", "IMPACTS", "TOP SPEED*"}));
    // The chart is asked for again instead of reusing the earlier pointer, since choosing a tab
    // rebuilds what is shown.
    EXPECT_EQ(analyticsBarLabels(section->barChart()).first(), "Cara Cole");
    EXPECT_EQ(section->barChart()->valueText(section->barChart()->data().front().value), "32.4 km/h");
    // Left with keyboard focus: IMPACTS (no unit, no decimals); the focus stays on the tabs.
    section->metricTabs()[3]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->metricTabs()[3], Qt::Key_Left);
    test::settle(2);
    EXPECT_EQ(section->chosenChartTitle(), "IMPACTS");
    // Only the first two bars are compared: Ben has 7 impacts and Ann 3, while Cara and Eve have
    // no value and tie, so their order says nothing about the ranking.
    EXPECT_EQ(analyticsBarLabels(section->barChart()).mid(0, 2), QStringList({"Ben Baker", "Ann Archer"}));
    EXPECT_EQ(section->barChart()->valueText(7), "7");
    // Read from the application and not from the old tab pointer: the focus must sit on the tab
    // that is now selected, even if the tabs were built anew.
    auto* focused = qobject_cast<team_analytics::SegmentPill*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isMetricTab());
    EXPECT_EQ(focused->label(), "IMPACTS");
    EXPECT_TRUE(focused->keyboardFocusFlag());

    // The units: kilometres with one decimal, metres per second.
    c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers);
    c->notifier(speedUnitProvider).set(SpeedUnit::ms);
    test::settle(4);
    EXPECT_EQ(analyticsSummary(section)[1], "TOTAL DIST=18.0 km");
    // The mean of 90, 75, 100 and 60 m/min is 81.25, and 81.25 / 60 = 1.354 m/s. The same figure
    // was 4.9 km/h before the switch, so a unit change only formats it differently.
    EXPECT_EQ(analyticsSummary(section)[2], "AVG SPEED=1.4 m/s");
    EXPECT_EQ(analyticsCard(section, "DISTANCE")->averageText(), "AVG · 4.5 km");
    EXPECT_EQ(analyticsEntries(analyticsCard(section, "SPEED")).first(), "CARA COLE=9.0 m/s");
    EXPECT_TRUE(section->metricsTable()->headers().contains("Total Distance\n(km)"));

    // A leaderboard item opens the player's analytics, by click and by Enter.
    auto* top = analyticsCard(section, "DISTANCE")->items()[0];
    test::click(top);
    top->setFocus(Qt::TabFocusReason);
    QTest::keyClick(top, Qt::Key_Return);
    // The click and the Enter key each send one signal, hence the same id twice.
    EXPECT_EQ(opened, QStringList({analyticsQ(kAnalyticsCara), analyticsQ(kAnalyticsCara)}));

    // The table folds by its own toggle; the rest stays.
    test::click(section->tableSection()->header());
    test::settle(2);
    EXPECT_TRUE(section->isTableCollapsed());
    EXPECT_TRUE(section->tableSection()->isCollapsed());
    // The folded table still exists, it is only hidden. isVisibleTo looks at the flags between the
    // table and the section, so the scroll position plays no part.
    EXPECT_FALSE(section->metricsTable()->isVisibleTo(section));
    EXPECT_EQ(section->selectedChartIndex(), 2);

    // The whole section folds by its header (the host's flag): only the header stays.
    test::click(section->header());
    test::settle(2);
    EXPECT_TRUE(collapsed);
    EXPECT_EQ(section->shown(), MacOSTeamAnalyticsSection::Shown::collapsed);
    // Folding the section removes its body, unlike the table's own toggle, which only hides. What
    // has to survive is therefore kept in the section's members, not in widgets.
    EXPECT_EQ(section->barChart(), nullptr);
    EXPECT_TRUE(section->header()->isVisibleTo(section));
    section->header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->header(), Qt::Key_Space);
    test::settle(2);
    EXPECT_EQ(section->shown(), MacOSTeamAnalyticsSection::Shown::content);
    EXPECT_TRUE(section->isTableCollapsed()); // the table's own flag survives
}

TEST_F(TeamAnalyticsSectionTest, FiguresCarryTheirUnitInEitherDistanceUnit) {
    struct Case {
        DistanceUnit unit;
        const char* distanceUnitLine;
    };
    const Case cases[] = {{DistanceUnit::meters, "(m)"}, {DistanceUnit::kilometers, "(km)"}};
    // Opened once, before the loop, so each pass changes the unit under a live section and tests
    // the refresh as well as the text.
    open(sessionA);
    ASSERT_TRUE(showsContent());
    for (const Case& k : cases) {
        c->notifier(distanceUnitProvider).set(k.unit);
        test::settle(4);
        // Checked in each pass because the card is looked up again after the unit change and is
        // dereferenced next.
        ASSERT_NE(analyticsCard(section, "LOAD SCORE"), nullptr);
        EXPECT_EQ(analyticsEntries(analyticsCard(section, "LOAD SCORE")).first(), "ANN ARCHER=60.0 AU");
        // (60 + 45.5 + 0 + 30) / 4 = 33.875. The load score has no distance in it and must read
        // the same under both units.
        EXPECT_EQ(analyticsCard(section, "LOAD SCORE")->averageText(), "AVG · 33.9 AU");
        // Every distance column of the table follows the distance unit.
        const QStringList heads = section->metricsTable()->headers();
        for (const char* label : {"Total Distance", "HSR Distance", "Sprint Distance"})
            EXPECT_TRUE(heads.contains(QString::fromLatin1(label) + QStringLiteral("\n") + QString::fromLatin1(k.distanceUnitLine)))
                << label << " " << heads.join("|").toStdString();
    }
}

// Follows one choice through its stages: the titles arrive, a pill sets the selection provider,
// the rows are recomputed from cached points, and the section shows the players who have any. Then
// comes a segment nobody has data for, and the way back to the full session.
TEST_F(TeamAnalyticsSectionTest, ASegmentChoiceRecomputesTheRowsFromTheCachedPoints) {
    // The speeds differ so that the recomputed ranking is clear: over the first half Ann covers
    // about 500 m and Ben about 300 m.
    cachePoints(kAnalyticsAnnRow, 5.0);
    cachePoints(kAnalyticsBenRow, 3.0);
    segment("First half", 0, 50);
    // Dan has neither a full-session row nor cached points, so this segment yields no player at
    // all and leads to the notice further down.
    segment("Dan only", 0, 100, kAnalyticsDan);
    segment("First half", 0, 50, playerA2); // a second segment of the same title: one pill
    c->notifier(distanceUnitProvider).set(DistanceUnit::meters);
    open(sessionA);
    ASSERT_TRUE(showsContent());
    // The titles come on their own: the pills follow when they arrive.
    ASSERT_TRUE(test::waitUntil([&] { return section->segmentPills().size() == 3; }, 15000));
    EXPECT_EQ(analyticsPills(section), QStringList({"FULL SESSION*", "FIRST HALF", "DAN ONLY"}));

    // Tab walks the header, the pills, the metric tabs, the chart (it scrolls sideways), the
    // leaderboard items, the table toggle.
    section->header()->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Each name is noted before Tab moves on. The limit of 40 ends the walk, because Tab wraps
    // around and would otherwise go on for ever.
    for (int i = 0; i < 40 && QApplication::focusWidget(); ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order.mid(0, 13), QStringList({"teamAnalyticsHeader", "segmentPill:0", "segmentPill:1", "segmentPill:2", "metricTab:DISTANCE",
                                             "metricTab:DISTANCE/MIN", "metricTab:IMPACTS", "metricTab:TOP SPEED", "", "leaderboardItem:DISTANCE:1",
                                             "leaderboardItem:DISTANCE:2", "leaderboardItem:DISTANCE:3", "leaderboardItem:SPEED:1"}))
        << order.join(", ").toStdString();
    EXPECT_TRUE(order.contains("analyticsSectionHeader")) << order.join(", ").toStdString();

    test::click(section->segmentPills()[1]);
    // The pill shows the title in capitals, but the provider keeps it as it was stored; the lookup
    // of the segment depends on that spelling.
    EXPECT_EQ(c->read(analyticsSegmentSelectionProvider(analyticsQ(sessionA))), std::optional<QString>("First half"));
    // Cara has no cached points and Eve no segment player: the players with points remain.
    ASSERT_TRUE(test::waitUntil([&] { return section->header()->countText() == "2 PLAYERS" && section->barChart(); }, 15000));
    EXPECT_EQ(analyticsPills(section), QStringList({"FULL SESSION", "FIRST HALF*", "DAN ONLY"}));
    const QStringList distance = analyticsEntries(analyticsCard(section, "DISTANCE"));
    // Stops the test here if a player is missing, since the next lines index both entries.
    ASSERT_EQ(distance.size(), 2);
    EXPECT_TRUE(distance[0].startsWith("ANN ARCHER=")) << distance.join(", ").toStdString();
    EXPECT_TRUE(distance[1].startsWith("BEN BAKER=")) << distance.join(", ").toStdString();
    const double annHalf = section->barChart()->data().front().value;
    // About 100 s at 5 m/s is 500 m. The bounds leave room for how the cut falls on the points,
    // yet shut out both the stored 5000 m and the 995 m of the uncut points.
    EXPECT_GT(annHalf, 300);
    EXPECT_LT(annHalf, 700); // about 100 s at 5 m/s, not the full 5000 m
    // The table keeps the full-session rows.
    ASSERT_NE(section->metricsTable(), nullptr);
    // Four rows here against two players in the header: the segment choice reaches the figures but
    // not the table.
    EXPECT_EQ(section->metricsTable()->rowCount(), 4);
    snapshots("team_analytics_segment_1400x900");

    // A segment without data for any player: the header, the pills and the notice only.
    section->segmentPills()[1]->setFocus(Qt::TabFocusReason);
    // An arrow key moves the focus and chooses at once, so no Enter is needed to start the reload.
    QTest::keyClick(section->segmentPills()[1], Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return section->shown() == MacOSTeamAnalyticsSection::Shown::noSegmentData; }, 15000));
    EXPECT_EQ(section->header()->countText(), "0 PLAYERS");
    EXPECT_EQ(section->header()->countColor(), KvColor::inkMuted);
    EXPECT_TRUE(test::visibleLabelTexts(section).contains("NO DATA FOR THIS SEGMENT"));
    EXPECT_TRUE(section->summaryItems().isEmpty());
    // The table would still have full-session rows to show, but in this state the section leaves
    // it out together with the figures.
    EXPECT_EQ(section->metricsTable(), nullptr);
    EXPECT_EQ(analyticsPills(section), QStringList({"FULL SESSION", "FIRST HALF", "DAN ONLY*"}));
    auto* focused = qobject_cast<team_analytics::SegmentPill*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->label(), "DAN ONLY");
    window->resize(1024, 768);
    test::settle(4);
    snapshots("team_analytics_no_segment_data_1024x768");

    // FULL SESSION clears the choice.
    test::click(section->segmentPills()[0]);
    // The full session is stored as no value, not as a title, so a segment that happened to be
    // called "Full session" could not be mistaken for it.
    EXPECT_FALSE(c->read(analyticsSegmentSelectionProvider(analyticsQ(sessionA))).has_value());
    ASSERT_TRUE(test::waitUntil([&] { return section->header()->countText() == "4 PLAYERS" && section->barChart(); }, 15000));
}

TEST_F(TeamAnalyticsSectionTest, WhileTheRowsOfANewChoiceLoadTheHeaderAndPillsStay) {
    cachePoints(kAnalyticsAnnRow, 5.0);
    segment("First half", 0, 50);
    // Closed before the section opens, so the loader given to the container below holds back from
    // its first call.
    analyticsGateOpen() = false;
    c->overrideWith(cachedChartPointsLoaderProvider,
                    Provider<CachedChartPointsLoader>([](Ref&) -> CachedChartPointsLoader { return &analyticsGatedPoints; }, Lifetime::keepAlive));
    open(sessionA);
    // The full session appears although the gate is shut, because its rows come from the stored
    // figures and do not need the cached points.
    ASSERT_TRUE(showsContent());
    ASSERT_TRUE(test::waitUntil([&] { return section->segmentPills().size() == 2; }, 15000));
    section->segmentPills()[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->segmentPills()[1], Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return section->shown() == MacOSTeamAnalyticsSection::Shown::reloading; }, 15000));
    EXPECT_TRUE(section->isVisibleTo(window.get()));
    // The new pill is marked as soon as it is chosen, before its rows are there. The old chart is
    // gone at the same time, so no figures of the previous choice stand under the new label.
    EXPECT_EQ(analyticsPills(section), QStringList({"FULL SESSION", "FIRST HALF*"}));
    EXPECT_NE(section->findChild<QWidget*>("teamAnalyticsLoading"), nullptr);
    EXPECT_EQ(section->barChart(), nullptr);
    auto* focused = qobject_cast<team_analytics::SegmentPill*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->label(), "FIRST HALF");
    analyticsGateOpen() = true;
    ASSERT_TRUE(showsContent());
    // Only Ann has cached points in this test, which also covers the singular form of the count.
    EXPECT_EQ(section->header()->countText(), "1 PLAYER");
}

TEST_F(TeamAnalyticsSectionTest, ManySegmentsScrollSidewaysWithRoomForTheBar) {
    // Twelve blocks of 8 percent each run from 0 to 96 and have different titles, so none are
    // merged. With FULL SESSION that makes 13 pills, more than fit in 1024 pixels.
    for (int i = 1; i <= 12; ++i) segment(("Conditioning block " + std::to_string(i)).c_str(), (i - 1) * 8, i * 8);
    open(sessionA, 1024, 768);
    ASSERT_TRUE(showsContent());
    ASSERT_TRUE(test::waitUntil([&] { return section->segmentPills().size() == 13; }, 15000));
    test::settle(4);
    auto* scroll = section->findChild<KvScrollArea*>("segmentPillsScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    // The viewport is what remains beside the scroll bar, so this proves that the bar does not
    // cover the pills.
    EXPECT_GE(scroll->viewport()->height(), section->segmentPills().first()->height());
    // Wide enough again: no bar, no gap.
    window->resize(3400, 768);
    test::settle(4);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // The room added for the bar has to be given back when the bar goes, otherwise a gap would
    // stay under the pills.
    EXPECT_EQ(scroll->height(), section->segmentPills().first()->height());
}

TEST_F(TeamAnalyticsSectionTest, HiddenCardsRemoveTheirPartsAndTheChartChoiceIsClampedNotRewritten) {
    c->notifier(distanceUnitProvider).set(DistanceUnit::meters);
    open(sessionA);
    ASSERT_TRUE(showsContent());
    test::click(section->metricTabs()[1]); // DISTANCE/MIN
    test::settle(2);
    EXPECT_EQ(section->chosenChartTitle(), "DISTANCE/MIN");

    // Hiding "distance": DISTANCE and DISTANCE/MIN go, position 1 is now TOP SPEED.
    test::runTask(c->notifier(sessionMetricVisibilityProvider({analyticsQ(sessionA), analyticsQ(coachA)})).toggleMetric("distance"));
    test::settle(4);
    // The toggle must also reach the backend: exactly one visibility row exists for the session
    // afterwards.
    EXPECT_EQ(adminRows("session_metric_visibility", "metric_key is_visible", {{"session_id", {{"_eq", sessionA}}}}).size(), 1u);
    // The chosen index is still 1, but the list behind it is shorter, so it now falls on another
    // chart.
    EXPECT_EQ(analyticsTabs(section), QStringList({"IMPACTS", "TOP SPEED*"}));
    EXPECT_EQ(section->selectedChartIndex(), 1);
    EXPECT_EQ(analyticsCardTitles(section), QStringList({"SPEED", "LOAD SCORE", "SPRINTS", "HIE"}));
    EXPECT_EQ(analyticsSummary(section), QStringList({"PLAYERS=4", "AVG SPEED=4.9 km/h", "AVG LOAD SCORE=33.9 AU"}));
    // TOP SPEED chosen, then "speed" hidden too: the index is past the end, the last chart shows.
    test::click(section->metricTabs()[1]);
    test::runTask(c->notifier(sessionMetricVisibilityProvider({analyticsQ(sessionA), analyticsQ(coachA)})).toggleMetric("speed"));
    test::settle(4);
    // One chart is left, so index 1 is held to 0 for display while the stored choice stays 1. That
    // is why bringing "distance" back selects the second tab again without a tap.
    EXPECT_EQ(analyticsTabs(section), QStringList({"IMPACTS*"}));
    EXPECT_EQ(section->selectedChartIndex(), 1);
    // "distance" back: the index picks DISTANCE/MIN again.
    test::runTask(c->notifier(sessionMetricVisibilityProvider({analyticsQ(sessionA), analyticsQ(coachA)})).toggleMetric("distance"));
    test::settle(4);
    EXPECT_EQ(analyticsTabs(section), QStringList({"DISTANCE", "DISTANCE/MIN*", "IMPACTS"}));
}

TEST_F(TeamAnalyticsSectionTest, WithEveryCardHiddenOnlyThePlayerCountAndTheTableRemain) {
    hideCards({"distance", "speed", "load", "sprintRun", "intensity"});
    open(sessionA, 1024, 768);
    // The table follows the session's metric profile, which may arrive after the figures.
    ASSERT_TRUE(test::waitUntil([&] {
        // The hidden cards may also arrive after the rows, in which case the section first shows
        // more than the player count. Waiting for one summary item avoids checking that passing
        // state.
        return section->shown() == MacOSTeamAnalyticsSection::Shown::content && section->summaryItems().size() == 1 && section->metricsTable();
    }, 15000));
    EXPECT_EQ(analyticsSummary(section), QStringList({"PLAYERS=4"}));
    EXPECT_TRUE(section->metricTabs().isEmpty());
    EXPECT_EQ(section->barChart(), nullptr);
    EXPECT_EQ(section->chosenChartTitle(), "");
    EXPECT_TRUE(section->leaderboardCards().isEmpty());
    ASSERT_NE(section->metricsTable(), nullptr);
    snapshots("team_analytics_hidden_cards_1024x768");
}

TEST_F(TeamAnalyticsSectionTest, ShowsNothingWithoutItsMetricsItsRowsOrItsSession) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string session;
    };
    // The order matters: the first case stores a metric selection that hides the section, and the
    // last one deletes it again. Without the deletion the last case would show nothing because of
    // the selection, and the failing rows would go untested.
    const std::vector<Case> cases = {
        {"a selection without the section's metrics",
         [&] { insertRow("session_metric_selection", {{"session_id", sessionA}, {"visible_keys", Json::array({"energy_kcal", "work_ratio"})}}); },
         sessionA},
        {"no rows and no segments", [] {}, sessionB},
        {"a session that cannot be read", [] {}, "3c000000-0000-4000-8000-00000000000c"},
        {"rows that fail to load",
         [&] { seed("mutation($id: uuid!) { delete_session_metric_selection_by_pk(session_id: $id) { session_id } }", {{"id", sessionA}}); },
         sessionA},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The data is arranged before the container is replaced, so the new providers load the
        // changed state and hold nothing cached from the previous case.
        k.arrange();
        freshContainer();
        // Set after freshContainer, which would drop the override, and before open, which starts
        // the load.
        if (k.name == std::string("rows that fail to load"))
            c->overrideWith(allSessionDataProvider(analyticsQ(sessionA)), FutureProvider<std::vector<SessionDataModel>>(&analyticsRowsOffline));
        open(k.session);
        test::settle(20);
        // Given time to load: still nothing.
        const QString id = analyticsQ(k.session);
        // A section that is still loading shows nothing as well, so the check below means
        // something only once the load has ended. An unreadable session ends in an error, and then
        // there are no rows to wait for.
        ASSERT_TRUE(test::waitUntil([&] { return !c->read(sessionContextProvider(id)).isLoading(); }, 15000));
        if (!c->read(sessionContextProvider(id)).hasError()) {
            ASSERT_TRUE(test::waitUntil([&] { return !c->read(segmentFilteredSessionDataProvider(id)).isLoading(); }, 15000));
        }
        test::settle(10);
        EXPECT_EQ(section->shown(), MacOSTeamAnalyticsSection::Shown::nothing);
        EXPECT_FALSE(section->isVisibleTo(window.get()));
    }
    // A segment but no rows: the header, the pills and the notice.
    insertRow("session_segments", {{"session_id", sessionB}, {"title", "Warm-up"}, {"start", 0}, {"end", 20}});
    // The previous container has already read this session without segments, so a new one is
    // needed to see the inserted title.
    freshContainer();
    open(sessionB);
    ASSERT_TRUE(test::waitUntil([&] { return section->shown() == MacOSTeamAnalyticsSection::Shown::noSegmentData; }, 15000));
    // The notice appears with the full session selected too: it depends on there being segments
    // but no rows, not on a segment having been chosen.
    EXPECT_EQ(analyticsPills(section), QStringList({"FULL SESSION*", "WARM-UP"}));
    EXPECT_EQ(section->header()->countText(), "0 PLAYERS");
}

TEST_F(TeamAnalyticsSectionTest, StartsCollapsedWhenTheHostSaysSo) {
    open(sessionA, 1400, 900, true);
    // Collapsed is reported only after the rows have loaded; until then the state is nothing, even
    // with the flag set from the start.
    ASSERT_TRUE(test::waitUntil([&] { return section->shown() == MacOSTeamAnalyticsSection::Shown::collapsed; }, 15000));
    EXPECT_EQ(section->header()->chevronAngle(), -90);
    // The header already knows the count, although no body is built while the section is folded.
    EXPECT_EQ(section->header()->countText(), "4 PLAYERS");
    EXPECT_TRUE(section->summaryItems().isEmpty());
    section->header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->header(), Qt::Key_Return);
    ASSERT_TRUE(showsContent());
    EXPECT_FALSE(collapsed);
}

TEST_F(TeamAnalyticsSectionTest, SixPlayersSharingTheTopValueListFiveInRowOrder) {
    QStringList ids;
    // The ids end in 0 to 5 and differ only there; the distance is 1000 for each, so no figure can
    // decide who is left out.
    for (int i = 0; i < 6; ++i) {
        const std::string id = "8a000000-0000-4000-8000-00000000000" + std::to_string(i);
        insertRow("players", {{"id", id}, {"first_name", "Tied"}, {"last_name", std::string(1, char('A' + i))}, {"coach_id", coachA},
                              {"is_managed", true}});
        insertRow("session_players", {{"session_id", sessionB}, {"player_id", id}});
        insertRow("session_data", {{"session_id", sessionB}, {"player_id", id}, {"full_or_drill", "FULL"}, {"total_distance_m", 1000}});
        ids << analyticsQ(id);
    }
    open(sessionB, 1024, 768);
    ASSERT_TRUE(showsContent());
    EXPECT_EQ(section->header()->countText(), "6 PLAYERS");
    ASSERT_NE(section->barChart(), nullptr);
    // The chart keeps all six players, the leaderboard stops at five. Six is also the last count
    // that still gets bars 16 wide.
    EXPECT_EQ(section->barChart()->data().size(), 6u);
    EXPECT_EQ(section->barChart()->barRect(0, 600).width(), 16);
    auto* distance = analyticsCard(section, "DISTANCE");
    ASSERT_NE(distance, nullptr);
    ASSERT_EQ(distance->items().size(), 5);
    // The five listed are the first five rows as delivered: no other key decides.
    const auto rows = c->read(segmentFilteredSessionDataProvider(analyticsQ(sessionB))).requireValue();
    // Compared with the rows as the provider delivers them, not with the order of insertion,
    // because the backend may return them in another order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(distance->items()[i]->entry().playerId, rows[size_t(i)].player_id.value_or(QString())) << i;
    for (auto* item : distance->items()) EXPECT_EQ(item->valueText(), "1000 m");
}

// Needs no fixture: the functions checked here are static and work on plain values, without a
// backend, container or window.
TEST(TeamAnalyticsFigures, MeansSumsWidthsAndRankings) {
    // The session figures: a missing value adds nothing and every row counts (means per player,
    // as the key metrics and the headline tiles give them); none at all gives 0.
    std::vector<SessionDataModel> rows = {
        {.id = "a", .player_id = "p1", .total_distance_m = 1000, .distance_per_min = 120, .sprint_efforts = 3, .max_speed_ms = 8, .load_score = 10},
        {.id = "b", .player_id = "p2", .total_distance_m = 2000, .max_speed_ms = 7, .hie_count = 4},
        {.id = "c", .player_id = "p3"},
        {.id = "d", .player_id = "p4", .total_distance_m = 1000, .distance_per_min = 120, .sprint_efforts = 1, .max_speed_ms = 5, .load_score = 30},
    };
    const auto stats = MacOSTeamAnalyticsSection::calculateTeamStats(rows);
    // The exact count catches a figure that was added or dropped without this test being adapted.
    EXPECT_EQ(stats.size(), 7u);
    // 4000 / 4 = 1000. Row c has no figures but still counts; dividing by the three rows with a
    // distance would give about 1333.
    EXPECT_DOUBLE_EQ(stats.at("avgDistance"), 1000);
    EXPECT_DOUBLE_EQ(stats.at("totalDistance"), 4000);
    // The rows hold metres per minute: (120 + 0 + 0 + 120) / 4 = 60 m/min, which is 1 m/s.
    EXPECT_DOUBLE_EQ(stats.at("avgSpeed"), 1);
    EXPECT_DOUBLE_EQ(stats.at("avgMaxSpeed"), 5);
    EXPECT_DOUBLE_EQ(stats.at("avgLoad"), 10);
    EXPECT_DOUBLE_EQ(stats.at("avgSprints"), 1);
    EXPECT_DOUBLE_EQ(stats.at("avgHie"), 1);
    // Without rows there is nothing to divide by, so the result has to be 0 and not the NaN of 0 /
    // 0.
    for (const auto& [key, value] : MacOSTeamAnalyticsSection::calculateTeamStats({})) EXPECT_EQ(value, 0) << key.toStdString();

    // The pairs sit on both sides of each step (3 and 4, 6 and 7, 10 and 11), where a wrong
    // comparison would show.
    const std::pair<size_t, int> widths[] = {{1, 24}, {3, 24}, {4, 16}, {6, 16}, {7, 12}, {10, 12}, {11, 8}, {30, 8}};
    for (const auto& [bars, width] : widths) EXPECT_EQ(MacOSTeamAnalyticsSection::barWidthFor(bars), width) << bars;

    EXPECT_EQ(MacOSTeamAnalyticsSection::leaderboardColumnsFor(1439), 2);
    EXPECT_EQ(MacOSTeamAnalyticsSection::leaderboardColumnsFor(1440), 3);
    // Two widths come straight from the formula: (1440 - 760 - 32) / 3 = 216, and 312 for 1400. A
    // 600 window would give -88 and is raised to 200; 3000 with three columns gives 736 and is
    // lowered to 400.
    const std::tuple<double, int, double> cards[] = {
        {1400, 2, 312}, {1440, 3, 216}, {1024, 2, 200}, {600, 2, 200}, {3000, 3, 400}, {2000, 2, 400}};
    for (const auto& [window, columns, width] : cards)
        EXPECT_DOUBLE_EQ(MacOSTeamAnalyticsSection::leaderboardCardWidthFor(window, columns), width) << window;

    // Rankings: session players with a record only; equal values keep no further order than the rows'.
    std::vector<SessionPlayerModel> players;
    std::vector<SessionDataModel> tied;
    for (int i = 1; i <= 7; ++i) {
        SessionPlayerModel sp;
        sp.player_id = QStringLiteral("p%1").arg(i);
        // The seventh player is enrolled but has no record attached, which is one of the two
        // reasons to be left out of a ranking.
        if (i != 7) sp.player = std::make_shared<PlayerModel>(PlayerModel::fromMap(Json{{"id", sp.player_id.toStdString()},
                                                                                       {"first_name", "P" + std::to_string(i)},
                                                                                       {"last_name", "X"}, {"is_managed", true}}));
        players.push_back(sp);
        // The first row gets the lowest value and the others tie at 50. So p1 must move from first
        // to last, while p2 to p6 have to keep their row order, which a sort that is not stable
        // could upset.
        tied.push_back({.id = QString::number(i), .player_id = sp.player_id, .total_distance_m = i == 1 ? 10.0 : 50.0});
    }
    // The highest value of all belongs to someone who is not a session player; if the filter let
    // the row through, it would lead the ranking.
    tied.push_back({.id = "8", .player_id = "stranger", .total_distance_m = 99});
    const auto ranked = MacOSTeamAnalyticsSection::rankPlayers(tied, players, [](const SessionDataModel& r) { return r.total_distance_m.value_or(0); });
    ASSERT_EQ(ranked.size(), 6u); // p7 has no record, the stranger is no session player
    QStringList order;
    for (const PlayerMetricData& e : ranked) order << e.playerId;
    EXPECT_EQ(order, QStringList({"p2", "p3", "p4", "p5", "p6", "p1"}));
    // The name is first and last name in their stored spelling; the capitals seen on the
    // leaderboard cards are added later, for display.
    EXPECT_EQ(ranked[0].playerName, "P2 X");
}

} // namespace
} // namespace kv
