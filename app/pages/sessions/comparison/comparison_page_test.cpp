// The session comparison against the local backend: opening from the route, the rail and body
// states, the filters, the picker, the tables and charts, the player table, the exports and the
// snapshots; and the pure rules of the tables and charts.
#include "app/pages/sessions/comparison/macos_session_comparison_page.h"

#include "app/components/analytics/analytics_test_support.h"
#include "app/components/export_dialog.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_filter_chip.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/comparison_colors.h"
#include "app/pages/sessions/comparison/compare_result_filters.h"
#include "app/pages/sessions/comparison/comparison_tables.h"
#include "app/pages/sessions/comparison/comparison_test_support.h"
#include "app/pages/sessions/comparison/macos_session_selector_dialog.h"
#include "app/pages/sessions/comparison/player_comparison_section.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/services/service_test_support.h"
#include "devserver/demo_data.h"
#include "platform/system/documents_folder.h"
#include "platform/testing/scoped_time_zone.h"

#include <optional>

#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Starts from the empty aggregate and sets only name and date, so a test states just the metrics
// it needs.
SessionMetricsAggregate aggregateOf(const QString& id, const QString& name, std::optional<DateTime> date) {
    SessionMetricsAggregate a = SessionMetricsAggregate::empty(id);
    a.sessionName = name;
    a.date = date;
    return a;
}

// Covers the change cell from raw values to text, icon and colour. For load, a rise of 5% is amber
// and one of exactly 10% is already red, while a fall stays muted; a neutral metric stays subtle
// even at 12%. An older value of zero gives a dash without an icon. From 10000 to 10004 is 0.04%,
// which rounds to "0.0%" and takes a separate icon, and the matching fall shows no minus sign.
TEST(ComparisonTables, DeltaCellsFollowTheKindAndTheSizeOfTheChange) {
    const KvTokens& t = KvTokens::dark();
    // Values run from oldest to newest. An empty icon means that the cell must have none.
    struct Row {
        std::vector<double> values;
        ComparisonDeltaKind kind;
        QString text;
        std::optional<char32_t> icon;
        QColor colour;
    } rows[] = {
        {{400, 500}, ComparisonDeltaKind::load, "25.0%", 0xe5d8, t.red},
        {{500, 400}, ComparisonDeltaKind::load, "-20.0%", 0xe5db, t.inkMuted},
        {{100, 105}, ComparisonDeltaKind::load, "5.0%", 0xe5d8, t.amber},
        {{100, 110}, ComparisonDeltaKind::load, "10.0%", 0xe5d8, t.red},
        {{10, 11.2}, ComparisonDeltaKind::neutral, "12.0%", 0xe5d8, t.inkSubtle},
        {{0, 400}, ComparisonDeltaKind::load, "-", std::nullopt, t.inkMuted},
        {{10000, 10004}, ComparisonDeltaKind::load, "0.0%", 0xe15b, t.inkMuted},
        {{10000, 9996}, ComparisonDeltaKind::load, "0.0%", 0xe15b, t.inkMuted},
        // Three sessions: the newest against the second only.
        {{1, 200, 220}, ComparisonDeltaKind::load, "10.0%", 0xe5d8, t.red},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // Chains both functions as one step, so a row fails if either the choice of the older
        // value or the formatting changes.
        const ComparisonCell c = comparisonDeltaCell(deltaVsImmediatelyOlder(r.values), r.kind);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.icon, r.icon);
        EXPECT_EQ(c.color(t), r.colour);
    }
}

// An axis without values, or with zeros alone, falls back to 100 and so keeps a usable height.
// Otherwise the top lies above the largest value: 43, 47.3 and 50 all give 60, and 8 gives 10.
TEST(ComparisonTables, ChartAxisTopAndColumnsPerWidth) {
    EXPECT_EQ(comparisonChartMaxY({}), 100);
    EXPECT_EQ(comparisonChartMaxY({0, 0}), 100);
    EXPECT_EQ(comparisonChartMaxY({43}), 60);
    EXPECT_EQ(comparisonChartMaxY({12, 47.3}), 60);
    EXPECT_EQ(comparisonChartMaxY({50}), 60);
    EXPECT_EQ(comparisonChartMaxY({8}), 10);
    // Pins both sides of each limit: 899 gives one column and 900 two, 1399 still two and 1400
    // three.
    for (const auto& [w, n] : {std::pair{899.0, 1}, std::pair{900.0, 2}, std::pair{1399.0, 2}, std::pair{1400.0, 3}}) EXPECT_EQ(comparisonChartColumnCount(w), n) << w;
}

// The aggregate holds metres and metres per second, and the unit arguments affect only the text.
// So 8.5 m/s becomes 8.5 × 3.6 = 30.6 km/h, and 41875.2 m becomes 41.88 km. Halves round up:
// 312.25 reads 312.3 and 17.5 reads 18.
TEST(ComparisonTables, ValueTextsPerKeyInBothUnits) {
    SessionMetricsAggregate a = aggregateOf("s1", "A", std::nullopt);
    a.playerCount = 8;
    a.avgTotalDistance = 5234.4;
    a.totalDistance = 41875.2;
    a.avgDistancePerMin = 96.6;
    a.avgHSR = 410.4;
    a.maxSpeed = 8.5;
    a.avgLoadScore = 312.25;
    a.totalHIE = 41;
    a.avgHiePerMin = 0.456;
    a.avgAccelerations = 17.5;
    const ComparisonMetricDefs& base = baseComparisonMetrics();
    // Rows are picked by position in baseComparisonMetrics(), so inserting or reordering a metric
    // there shifts the numbers used below.
    const auto text = [&](int row, SpeedUnit s, DistanceUnit d) { return comparisonMetricValueText(base[size_t(row)], a, s, d); };
    EXPECT_EQ(text(0, SpeedUnit::kmh, DistanceUnit::kilometers), "8");
    EXPECT_EQ(text(1, SpeedUnit::kmh, DistanceUnit::kilometers), "5.23 km");
    EXPECT_EQ(text(1, SpeedUnit::kmh, DistanceUnit::meters), "5234 m");
    EXPECT_EQ(text(2, SpeedUnit::kmh, DistanceUnit::kilometers), "41.88 km");
    EXPECT_EQ(text(3, SpeedUnit::kmh, DistanceUnit::meters), "96.6 m/min");
    EXPECT_EQ(text(5, SpeedUnit::kmh, DistanceUnit::meters), "410 m");
    EXPECT_EQ(text(5, SpeedUnit::kmh, DistanceUnit::kilometers), "0.41 km");
    EXPECT_EQ(text(7, SpeedUnit::kmh, DistanceUnit::meters), "30.6 km/h");
    EXPECT_EQ(text(7, SpeedUnit::ms, DistanceUnit::meters), "8.5 m/s");
    EXPECT_EQ(text(8, SpeedUnit::ms, DistanceUnit::meters), "312.3 AU");
    EXPECT_EQ(text(9, SpeedUnit::ms, DistanceUnit::meters), "41");
    EXPECT_EQ(text(10, SpeedUnit::ms, DistanceUnit::meters), "0.46 /min");
    EXPECT_EQ(text(11, SpeedUnit::ms, DistanceUnit::meters), "18");
    // The player table formats by metric key instead of by row; these lines hold it to the same
    // units and rounding as the team table.
    EXPECT_EQ(formatPlayerComparisonMetric("total_distance_m", SpeedUnit::kmh, DistanceUnit::meters, 5234.4), "5234 m");
    EXPECT_EQ(formatPlayerComparisonMetric("max_speed_ms", SpeedUnit::ms, DistanceUnit::meters, 8.25), "8.3 m/s");
    EXPECT_EQ(formatPlayerComparisonMetric("hsr_distance_m", SpeedUnit::ms, DistanceUnit::kilometers, 410.4), "0.41 km");
    EXPECT_EQ(formatPlayerComparisonMetric("hsr_distance_m", SpeedUnit::ms, DistanceUnit::meters, 410.4), "410 m");
}

// A coach with a team of two players and its sessions: two trainings a week apart, a match, an
// undated training, a session of no team; rows for the players.
class ComparisonPageTest : public test::ServiceBackendTest {
protected:
    // Fixed ids let the tests name a session directly and compare selections exactly.
    const std::string tOld = "5a000000-0000-4000-8000-000000000001", tNew = "5a000000-0000-4000-8000-000000000002",
                      match = "5a000000-0000-4000-8000-000000000003", undated = "5a000000-0000-4000-8000-000000000004",
                      loose = "5a000000-0000-4000-8000-000000000005";
    // The base class comes first because the inserts need its backend. The store and container
    // must exist before the coach signs in.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // Pins the zone so that date texts do not depend on the machine: 09:00Z on 3 March has to
        // read "Mar 3".
        zone.emplace("UTC");
        ASSERT_TRUE(documents.isValid());
        // Installs an instance that outside code reaches globally; TearDown has to take it out
        // again before the folder member is destroyed.
        DocumentsFolder::setInstance(&folder);
        prefs = std::make_shared<InMemoryPreferencesStore>();
        c = std::make_unique<ProviderContainer>();
        test::signInCoach(*c, prefs, coachA);
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}, {"sport", "soccer"}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}, {"is_managed", true},
                              {"position", "Midfielder"}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}, {"is_managed", true},
                              {"position", "Centre Back"}});
        for (const std::string& p : {playerA1, playerA2}) insertRow("team_players", {{"team_id", teamA}, {"player_id", p}});
        // The match on 7 March lies between the two trainings, so pairing by nearest date alone
        // would choose it. That makes the activity rule visible in the tests.
        addSession(tOld, "Tuesday Training", "training", "2026-03-03T09:00:00Z", true);
        addSession(tNew, "Next Tuesday", "training", "2026-03-10T09:00:00Z", true);
        addSession(match, "Cup Match", "match", "2026-03-07T15:00:00Z", true);
        addSession(undated, "Undated Drills", "training", "", true);
        addSession(loose, "Loose Session", "training", "2026-03-12T09:00:00Z", false);
        // Ben has no row in the newest training, which makes him the "DNP" case. The averages
        // follow from these rows: the older training gives (4000 + 5000) / 2 = 4500 m and (400 +
        // 500) / 2 = 450 m of HSR, the newer one 5000 m and 500 m.
        addRow(tOld, playerA1, 4000, 400);
        addRow(tOld, playerA2, 5000, 500);
        addRow(tNew, playerA1, 5000, 500);
        addRow(match, playerA1, 6000, 600);
        addRow(match, playerA2, 6500, 650);
        addRow(undated, playerA2, 3000, 300);
    }
    // Takes things down in reverse: the window showing the page goes before the container that the
    // page was built on, and the global folder is unset while the fixture's folder still exists.
    void TearDown() override {
        page = nullptr;
        window.reset();
        c.reset();
        DocumentsFolder::setInstance(nullptr);
        zone.reset();
        ServiceBackendTest::TearDown();
    }
    // An empty date leaves the column out of the row, which makes the undated session. Without the
    // team flag no session_teams row is written, so the session belongs to no team.
    void addSession(const std::string& id, const std::string& name, const std::string& activity, const std::string& date, bool team) {
        Json row = {{"id", id}, {"name", name}, {"user_id", coachA}, {"activity", activity}, {"sport", "soccer"}};
        if (!date.empty()) row["date"] = date;
        insertRow("sessions", row);
        if (team) insertRow("session_teams", {{"session_id", id}, {"team_id", teamA}});
    }
    // Writes the player's place in the session as well as the measured row. Top speed is the same
    // 7.5 for everyone, so only distance and HSR differ between sessions.
    void addRow(const std::string& session, const std::string& player, double distance, double hsr) {
        insertRow("session_players", {{"session_id", session}, {"player_id", player}});
        insertRow("session_data", {{"session_id", session}, {"player_id", player}, {"full_or_drill", "FULL"}, {"total_distance_m", distance},
                                   {"hsr_distance_m", hsr}, {"max_speed_ms", 7.5}});
    }
    // Opens the page in a new window, by default at 1400 × 900. A test that opens a second page
    // resets the window first.
    MacOSSessionComparisonPage* open(std::vector<std::string> ids, int w = 1400, int h = 900) {
        std::vector<QString> qids;
        for (const auto& id : ids) qids.push_back(q(id));
        page = new MacOSSessionComparisonPage(*c, qids, nav);
        // Read after the constructor and before the window exists, so a test can tell whether
        // constructing the page alone touched the selection.
        selectedAtStart = c->read(selectedSessionsProvider);
        window = std::make_unique<test::PageWindow>(page, w, h);
        return page;
    }
    bool waitBody(MacOSSessionComparisonPage::Body b) {
        // The limit is generous because the content depends on loads from the backend; the wait
        // ends as soon as the body matches.
        return test::waitUntil([&] { return page->body() == b; }, 15000);
    }
    // The open picker (a closed one waits for its deletion).
    MacOSSessionSelectorDialog* picker() const {
        if (!window) return nullptr;
        for (auto* d : window->window->findChildren<MacOSSessionSelectorDialog*>())
            if (OverlayRoute* r = OverlayRoute::of(d); r && !r->isClosed()) return d;
        return nullptr;
    }
    // The wait's result is not tested directly: if the row never appears, the failure lists the
    // titles that are there, and false lets the caller's ASSERT_TRUE stop the test.
    bool clickRow(MacOSSessionSelectorDialog* d, const QString& title) {
        test::waitUntil([&] { return d->sessionRow(title) != nullptr; }, 10000);
        KvButtonBase* row = d->sessionRow(title);
        if (!row) {
            ADD_FAILURE() << "no row " << title.toStdString() << " among " << d->sessionTitles().join(", ").toStdString();
            return false;
        }
        QTest::mouseClick(row, Qt::LeftButton);
        return true;
    }
    std::vector<QString> selected() { return c->read(selectedSessionsProvider); }

    // Optional, so that the zone is set in SetUp and put back in TearDown instead of following the
    // fixture object's own lifetime.
    std::optional<test::ScopedTimeZone> zone;
    QTemporaryDir documents;
    // Built from documents.path(), so documents has to stay declared above it.
    FixedDocumentsFolder folder{documents.path()};
    std::shared_ptr<InMemoryPreferencesStore> prefs;
    std::unique_ptr<ProviderContainer> c;
    test::RecordingNavigator nav;
    std::unique_ptr<test::PageWindow> window;
    MacOSSessionComparisonPage* page = nullptr;
    // References into nav, which therefore has to be declared before them.
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
    int& backs = nav.backs;
    std::vector<QString> selectedAtStart;
};

// With one id given, the page finds the partner itself. The expected one is the training of 3
// March: the match is closer in date but another activity, the undated training cannot count as
// earlier, and the loose session is outside the team.
TEST_F(ComparisonPageTest, OneIdIsPairedWithTheTeamsLastEarlierSessionOfItsActivity) {
    using B = MacOSSessionComparisonPage::Body;
    open({tNew});
    // Before the first frame the selection is untouched.
    EXPECT_TRUE(selectedAtStart.empty());
    ASSERT_TRUE(waitBody(B::content));
    // Oldest first, although the newer session is the one that was opened; the table columns and
    // chart values keep this order.
    EXPECT_EQ(page->railNames(), QStringList({"Tuesday Training", "Next Tuesday"}));
    EXPECT_EQ(page->railDates(), QStringList({"Mar 3, 2026", "Mar 10, 2026"}));
    EXPECT_EQ(page->identityOverline(), "Comparing 2 sessions");
    EXPECT_EQ(page->identityNames(), QStringList({"Tuesday Training", "Next Tuesday"}));
    ASSERT_NE(page->metricsTable(), nullptr);
    const ComparisonGridTable* table = page->metricsTable();
    EXPECT_EQ(table->rowTexts(0), QStringList({"Metric", "Tuesday Training · Mar 3", "Next Tuesday · Mar 10", "Delta"}));
    const int hsr = table->rowOf("Avg HSR");
    ASSERT_GE(hsr, 0);
    // 450 m on average, then 500 m.
    EXPECT_EQ(table->rowTexts(hsr), QStringList({"Avg HSR", "450 m", "500 m", "11.1%"}));
    // Two players, then one, is a change of -50.0%. The change is measured against the older
    // session, as with 50 / 450 = 11.1% above.
    EXPECT_EQ(table->rowTexts(table->rowOf("Total Players")), QStringList({"Total Players", "2", "1", "-50.0%"}));
    EXPECT_TRUE(page->exportButton()->isActive());
    ASSERT_NE(page->charts(), nullptr);
    EXPECT_EQ(page->charts()->charts().front()->title(), "Average distance (km)");
    // The same averages as in the table, 4500 m and 5000 m, but in kilometres because the chart's
    // axis is.
    EXPECT_EQ(page->charts()->charts().front()->values(), std::vector<double>({4.5, 5.0}));
    EXPECT_EQ(page->charts()->charts().front()->tooltipText(1), "Next Tuesday\nMar 10\n5.0");
    // 1400 wide: the body is 1120, so the sections stack and the charts go two a row.
    EXPECT_FALSE(page->sectionsSideBySide());
    EXPECT_EQ(page->charts()->columns(), 2);
    // Players: Ben did not play the newest session.
    PlayerComparisonSection* players = page->playerSection();
    // Asks the page for its section on each try, since the section may not exist yet or may be
    // replaced while its data loads.
    ASSERT_TRUE(test::waitUntil([&] { return page->playerSection() && page->playerSection()->table(); }, 15000));
    players = page->playerSection();
    EXPECT_EQ(players->selectedKey(), "total_distance_m");
    EXPECT_EQ(players->playersButton()->shownLabel(), QStringLiteral("CHOOSE PLAYERS…"));
    const ComparisonGridTable* pt = players->table();
    EXPECT_EQ(pt->rowTexts(pt->rowOf("Ann Archer")), QStringList({"Ann Archer", "4000 m", "5000 m", "25.0%"}));
    // A player absent from the newest session has nothing to compare, so the change is a dash and
    // not -100%.
    EXPECT_EQ(pt->rowTexts(pt->rowOf("Ben Baker")), QStringList({"Ben Baker", "5000 m", "DNP", "-"}));
    EXPECT_TRUE(players->notice().isEmpty());
    // Only the window's width changes here, so the sections' new placement has to come from the
    // resize alone.
    window->window->resize(1700, 900);
    test::settle(5);
    EXPECT_TRUE(page->sectionsSideBySide());
}

// Three openings share one container, so each must leave the selection in a known state for the
// next.
TEST_F(ComparisonPageTest, OpeningStatesWithoutAPartnerWithoutIdsAndWithTooManyIds) {
    using B = MacOSSessionComparisonPage::Body;
    {
        // A session without a team has no candidates for pairing, so it stays alone.
        open({loose});
        ASSERT_TRUE(test::waitUntil([&] { return page->railNames() == QStringList({"Loose Session"}); }, 15000));
        // Gives a late pairing time to appear; without this pause the check for one session could
        // pass before a wrong partner arrived.
        test::settle(10);
        EXPECT_EQ(page->body(), B::oneSession);
        EXPECT_EQ(page->bodyMessage(), "Select one more session to start comparison.");
        ASSERT_NE(dynamic_cast<KvButton*>(page->bodyButton()), nullptr);
        EXPECT_EQ(dynamic_cast<KvButton*>(page->bodyButton())->label(), "ADD SESSION (1/4)");
        EXPECT_EQ(page->bodyChipText(), "1/4");
        EXPECT_EQ(page->railCountText(), "1/4");
        EXPECT_FALSE(page->exportButton()->isActive());
        EXPECT_NE(page->railClearAll(), nullptr);
    }
    // The window goes before the selection is cleared, so the old page is no longer there to
    // react. The selection lives in the container and would otherwise carry over.
    window.reset();
    c->notifier(selectedSessionsProvider).clear();
    {
        open({});
        // Opening without ids brings up the picker unasked, in wizard mode, while the page behind
        // it shows its empty state.
        ASSERT_TRUE(test::waitUntil([&] { return picker() != nullptr; }, 5000));
        EXPECT_EQ(picker()->mode(), ComparePickerMode::wizard);
        EXPECT_EQ(picker()->title(), "Select sessions");
        EXPECT_EQ(page->body(), B::noSessions);
        EXPECT_EQ(page->bodyMessage(), "Select at least two sessions to compare performance metrics.");
        EXPECT_EQ(dynamic_cast<KvButton*>(page->bodyButton())->label(), "SELECT SESSIONS");
        EXPECT_EQ(page->railNames(), QStringList());
        EXPECT_NE(page->railAddSession(), nullptr);
        // There is nothing to clear here, so the button is absent, whereas the earlier opening
        // with one session had it.
        EXPECT_EQ(page->railClearAll(), nullptr);
    }
    window.reset();
    {
        // Seven entries shrink to four: the blank one and the repeated first id drop out, and of
        // the five left the last exceeds the limit.
        open({tOld, tNew, " ", match, tOld, undated, loose});
        ASSERT_TRUE(waitBody(B::content));
        // The selection keeps the order given, unlike the rail below, which sorts by date.
        EXPECT_EQ(selected(), std::vector<QString>({q(tOld), q(tNew), q(match), q(undated)}));
        // At the limit of four there is no button for adding another.
        EXPECT_EQ(page->addSessionButton(), nullptr);
        // Oldest first, the undated one last.
        EXPECT_EQ(page->railNames(), QStringList({"Tuesday Training", "Cup Match", "Next Tuesday", "Undated Drills"}));
        EXPECT_EQ(page->railDates().last(), "Unknown date");
    }
}

// Follows one page through changes of selection, activity and scope, each step building on the
// state left by the last.
TEST_F(ComparisonPageTest, ColoursFiltersAndClearAll) {
    using B = MacOSSessionComparisonPage::Body;
    // Given newest first on purpose: the rail still puts the match first, and blue goes to the
    // first place in that order.
    open({tNew, match});
    ASSERT_TRUE(waitBody(B::content));
    const KvTokens& t = KvTokens::of(page);
    EXPECT_EQ(page->railNames(), QStringList({"Cup Match", "Next Tuesday"}));
    EXPECT_EQ(page->railColor(0), t.blue);
    // An older session takes blue and moves the others on.
    c->notifier(selectedSessionsProvider).addSession(q(tOld));
    ASSERT_TRUE(test::waitUntil([&] { return page->railNames().size() == 3 && page->body() == B::content; }, 15000));
    EXPECT_EQ(page->railNames(), QStringList({"Tuesday Training", "Cup Match", "Next Tuesday"}));
    // Column 0 holds the metric names, so the three sessions are columns 1 to 3; their colours
    // must follow the rail's order.
    EXPECT_EQ(page->metricsTable()->cellColor(0, 1), t.blue);
    EXPECT_EQ(page->metricsTable()->cellColor(0, 2), t.green);
    EXPECT_EQ(page->metricsTable()->cellColor(0, 3), t.amber);
    // "Match" leaves one session: the hint, EXPORT off, the rail keeps all three.
    ASSERT_NE(page->filters(), nullptr);
    // Only one of the three sessions is a match, which is below the two that a comparison needs.
    QTest::mouseClick(page->filters()->chip("TYPE:", "Match"), Qt::LeftButton);
    ASSERT_TRUE(waitBody(B::filteredOut));
    EXPECT_EQ(page->bodyMessage(), "Fewer than two sessions match this activity filter.");
    EXPECT_FALSE(page->exportButton()->isActive());
    EXPECT_EQ(page->railNames().size(), 3);
    // The filter bar stays usable while the result is filtered out; otherwise there would be no
    // way back from this state.
    EXPECT_TRUE(page->filters()->chip("TYPE:", "Match")->isSelected());
    // Training: two; positions scope offers the positions of those sessions only.
    c->notifier(compareResultActivityFilterProvider).set("training");
    ASSERT_TRUE(waitBody(B::content));
    QTest::mouseClick(page->filters()->chip("COMPARE:", "Positions"), Qt::LeftButton);
    // The bar rebuilds in a later turn of the event loop, so the new row is not there right after
    // the click. The bar is asked for afresh on each try because the page may replace it.
    ASSERT_TRUE(test::waitUntil([&] { return page->filters() && !page->filters()->chipLabels("POSITION:").isEmpty(); }, 5000));
    EXPECT_EQ(page->filters()->chipLabels("POSITION:"), QStringList({"CENTRE BACK", "MIDFIELDER"}));
    // In the positions scope an empty pick asks for a choice instead of showing everyone.
    ASSERT_TRUE(test::waitUntil([&] { return page->playerSection() && page->playerSection()->message() == "Select positions to load those players"; }, 5000));
    EXPECT_EQ(page->playerSection()->playersButton(), nullptr);
    QTest::mouseClick(page->filters()->chip("POSITION:", "CENTRE BACK"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->playerSection() && page->playerSection()->table(); }, 5000));
    // Ben is the only centre back, hence 1 of 2. The filter narrows the player table alone and
    // leaves the team averages as they were.
    EXPECT_EQ(page->playerSection()->notice(), "Showing 1 of 2 players. Team metrics stay full-session.");
    // The export has to carry the same restriction as the screen: the flag is set and the list
    // holds only Ben.
    EXPECT_EQ(page->exportPlayerSubset(), std::make_pair(true, std::optional<std::vector<QString>>(std::vector<QString>{q(playerA2)})));
    // Clear all: nothing selected, filter and scope back to their start.
    QTest::mouseClick(page->railClearAll(), Qt::LeftButton);
    ASSERT_TRUE(waitBody(B::noSessions));
    EXPECT_EQ(c->read(compareResultActivityFilterProvider), "all");
    EXPECT_EQ(c->read(selectedComparePlayerScopeProvider), ComparePlayerScope::players);
    EXPECT_TRUE(c->read(selectedComparePositionsProvider).empty());
}

// Walks the picker through its modes in one run; the stored selection carries over from step to
// step, so the order of the blocks matters.
TEST_F(ComparisonPageTest, ThePickerLimitsSearchesFollowsTheTeamAndSeedsThePlayers) {
    open({});
    // Before the first pick all five sessions are offered, including the one without a team.
    ASSERT_TRUE(test::waitUntil([&] { return picker() && picker()->sessionTitles().size() == 5; }, 15000));
    MacOSSessionSelectorDialog* d = picker();
    EXPECT_EQ(d->activityFilter(), "all");
    EXPECT_FALSE(d->isPrimaryEnabled());
    EXPECT_EQ(d->primaryLabel(), "NEXT");
    // Search ignores case.
    QTest::keyClicks(d->searchInput()->editor(), "CUP");
    ASSERT_TRUE(test::waitUntil([&] { return d->sessionTitles() == QStringList({"Cup Match"}); }, 5000));
    d->setQuery("zzz");
    ASSERT_TRUE(test::waitUntil([&] { return d->listMessage() == "No sessions match your search"; }, 5000));
    d->setQuery("");
    test::settle(5);
    // The first pick, a match: the team's sessions and the "Match" filter.
    ASSERT_TRUE(clickRow(d, "Cup Match"));
    ASSERT_TRUE(test::waitUntil([&] { return d->activityFilter() == "match" && d->sessionTitles() == QStringList({"Cup Match"}); }, 15000));
    EXPECT_EQ(selected(), std::vector<QString>({q(match)}));
    EXPECT_FALSE(d->isPrimaryEnabled()); // NEXT needs two
    // The match filter leaves one row, so it is widened to reach the team's other sessions.
    d->chooseActivity("all");
    ASSERT_TRUE(test::waitUntil([&] { return d->sessionTitles().size() == 4; }, 5000)); // the team's four, not the loose one
    // A pause after each click lets the dialog take in the new selection before the next row is
    // looked up.
    for (const char* title : {"Next Tuesday", "Tuesday Training", "Undated Drills"}) {
        ASSERT_TRUE(clickRow(d, title));
        test::settle(3);
    }
    ASSERT_TRUE(test::waitUntil([&] { return selected().size() == 4; }, 5000));
    test::settle(5);
    EXPECT_EQ(d->countChipText(), "4/4");
    // All four rows are ticked at this point, and a ticked row has to stay enabled at the limit,
    // or it could not be unticked.
    for (const QString& title : d->sessionTitles()) {
        EXPECT_TRUE(d->isRowEnabled(title)) << title.toStdString();
        EXPECT_FALSE(d->rowSaysMaxReached(title));
    }
    // Swaps a listed session for one outside the list. The count is four again, but "Tuesday
    // Training" is now unticked, which is the one case in which a row reports the limit and is
    // disabled.
    c->notifier(selectedSessionsProvider).removeSession(q(tOld));
    ASSERT_TRUE(test::waitUntil([&] { return d->isRowEnabled("Tuesday Training"); }, 5000));
    c->notifier(selectedSessionsProvider).addSession(q(loose));
    ASSERT_TRUE(test::waitUntil([&] { return d->rowSaysMaxReached("Tuesday Training"); }, 5000));
    EXPECT_FALSE(d->isRowEnabled("Tuesday Training"));
    test::settle(30, 10);
    window->snapshots("compare_picker_sessions_1400x900", d);
    // Unticking re-enables.
    ASSERT_TRUE(clickRow(d, "Undated Drills"));
    ASSERT_TRUE(test::waitUntil([&] { return d->isRowEnabled("Tuesday Training"); }, 5000));
    // Leaves the match and the newer training: exactly the two that NEXT requires.
    c->notifier(selectedSessionsProvider).removeSession(q(loose));
    // NEXT: every eligible player ticked after the frame; COMPARE with all ticked stores none.
    ASSERT_TRUE(test::waitUntil([&] { return d->isPrimaryEnabled(); }, 5000));
    d->pressPrimary();
    ASSERT_TRUE(test::waitUntil([&] { return d->isPlayersStep() && d->playersSeeded(); }, 15000));
    EXPECT_EQ(d->title(), "Select players");
    EXPECT_EQ(d->secondaryLabel(), "BACK");
    EXPECT_EQ(d->playerNames(), QStringList({"Ann Archer", "Ben Baker"}));
    // Ann and Ben are both ticked to begin with, so the usual case needs no clicks.
    EXPECT_EQ(d->pickedPlayers(), QSet<QString>({q(playerA1), q(playerA2)}));
    test::settle(30, 10); // the footer's colours settle
    window->snapshots("compare_picker_players_1400x900", d);
    window->window->resize(1024, 768);
    test::settle(5);
    window->snapshots("compare_picker_players_1024x768", d);
    // With no player ticked the button is off; ticking Ben alone enables it, and only he is
    // stored.
    d->clearPlayers();
    test::settle(3);
    EXPECT_FALSE(d->isPrimaryEnabled());
    d->togglePlayer(q(playerA2));
    test::settle(3);
    d->pressPrimary();
    ASSERT_TRUE(test::waitUntil([&] { return picker() == nullptr; }, 5000));
    EXPECT_EQ(c->read(selectedComparePlayersProvider), std::vector<QString>({q(playerA2)}));
    // Again in players mode: seeded from the stored pick; all ticked → none stored.
    page->openPicker(ComparePickerMode::players);
    ASSERT_TRUE(test::waitUntil([&] { return picker() && picker()->playersSeeded(); }, 15000));
    EXPECT_EQ(picker()->pickedPlayers(), QSet<QString>({q(playerA2)}));
    EXPECT_EQ(picker()->secondaryLabel(), "CANCEL");
    picker()->selectAllPlayers();
    test::settle(3);
    picker()->pressPrimary();
    ASSERT_TRUE(test::waitUntil([&] { return picker() == nullptr; }, 5000));
    // An empty stored list stands for all players, so ticking everyone removes the restriction
    // instead of storing each id.
    EXPECT_TRUE(c->read(selectedComparePlayersProvider).empty());
    // CANCEL keeps the sessions picked.
    const auto before = selected();
    page->openPicker(ComparePickerMode::sessions);
    ASSERT_TRUE(test::waitUntil([&] { return picker() != nullptr; }, 5000));
    EXPECT_EQ(picker()->primaryLabel(), "DONE");
    picker()->pressSecondary();
    ASSERT_TRUE(test::waitUntil([&] { return picker() == nullptr; }, 5000));
    EXPECT_EQ(selected(), before);
}

// Renders each state at two window sizes; the case of four sessions also checks the scrolled
// table.
TEST_F(ComparisonPageTest, SnapshotsOfNoOneTwoAndFourSessions) {
    using B = MacOSSessionComparisonPage::Body;
    const struct {
        const char* name;
        std::vector<std::string> ids;
        B body;
    } shots[] = {
        {"compare_one", {loose}, B::oneSession},
        {"compare_two", {tNew}, B::content},
        {"compare_four", {tOld, tNew, match, undated}, B::content},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        c->notifier(selectedSessionsProvider).clear();
        open(shot.ids);
        // A single session needs the extra condition on the rail, because its body can match
        // before the session's name has loaded.
        ASSERT_TRUE(test::waitUntil([&] { return page->body() == shot.body && (shot.body != B::oneSession || !page->railNames().isEmpty()); }, 15000));
        test::settle(20);
        // The smaller size comes last on purpose: the scrolling checks below need the window still
        // at 1024 × 768.
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->window->resize(size);
            test::settle(10);
            window->snapshots(QStringLiteral("%1_%2x%3").arg(shot.name).arg(size.width()).arg(size.height()));
        }
        if (shot.ids.size() == 4) {
            // Too wide for 1024: scrolled to the end, Delta is in view and the metric names stay
            // at the left edge, row for row.
            ComparisonGridTable* table = page->metricsTable();
            // QScrollArea puts its widget inside the viewport, so the scroll area is the table's
            // grandparent.
            auto* scroll = qobject_cast<QScrollArea*>(table->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            QScrollBar* bar = scroll->horizontalScrollBar();
            // Proves that the table really is wider than the view; otherwise the checks after
            // scrolling would show nothing.
            ASSERT_GT(bar->maximum(), 0);
            bar->setValue(bar->maximum());
            test::settle(5);
            QWidget* viewport = scroll->viewport();
            QWidget* delta = table->cellWidget(0, table->columnCount() - 1);
            // The last column's header cell, mapped into viewport coordinates, has to lie wholly
            // inside the view.
            EXPECT_TRUE(viewport->rect().contains(QRect(delta->mapTo(viewport, QPoint()), delta->size())));
            // The names that stay in place are a second table laid over the viewport, found by its
            // object name.
            auto* names = viewport->findChild<ComparisonGridTable*>(QStringLiteral("comparisonFixedColumn"));
            ASSERT_NE(names, nullptr);
            EXPECT_TRUE(names->isVisible());
            window->snapshots(QStringLiteral("compare_four_scrolled_1024x768"));
            EXPECT_EQ(names->mapTo(viewport, QPoint()).x(), 0);
            ASSERT_EQ(names->rowCount(), table->rowCount());
            // The two tables are laid out separately, so text, vertical position and size are
            // compared for each row; a difference in one height would shift all the rows below it.
            for (int r = 0; r < table->rowCount(); ++r) {
                EXPECT_EQ(names->cellText(r, 0), table->cellText(r, 0));
                EXPECT_EQ(names->cellWidget(r, 0)->mapTo(viewport, QPoint()).y(), table->cellWidget(r, 0)->mapTo(viewport, QPoint()).y()) << r;
                EXPECT_EQ(names->cellWidget(r, 0)->size(), table->cellWidget(r, 0)->size()) << r;
            }
        }
        // Closes this page before the next round clears the selection, so that it does not react
        // to that.
        window.reset();
    }
    c->notifier(selectedSessionsProvider).clear();
    open({});
    ASSERT_TRUE(test::waitUntil([&] { return picker() != nullptr; }, 5000));
    // The picker opens by itself without ids and would cover the page, so it is cancelled before
    // the empty state is captured.
    picker()->pressSecondary();
    ASSERT_TRUE(test::waitUntil([&] { return picker() == nullptr; }, 5000));
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        window->window->resize(size);
        test::settle(10);
        window->snapshots(QStringLiteral("compare_none_%1x%2").arg(size.width()).arg(size.height()));
    }
}

// The demo coach's "U16 vs Eastgate Athletic", exported in the three formats.
class ComparisonDemoTest : public test::DocumentsBackendTest {
protected:
    void SetUp() override {
        DocumentsBackendTest::SetUp();
        // A fatal assertion inside the seeding call returns only from that call; this wrapper
        // stops SetUp as well, so the test does not run on half-seeded data.
        ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
    }
};

TEST_F(ComparisonDemoTest, EastgateIsPairedWithMillbrookAndExportsInEachFormat) {
    // Finds the session by name, and the size check makes sure that the name is unique before the
    // first row is used.
    const Json sessions = adminRows("sessions", "id", {{"name", {{"_eq", "U16 vs Eastgate Athletic"}}}});
    ASSERT_EQ(sessions.size(), 1u);
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer c;
    test::signInCoach(c, prefs, devserver::demoCoachId);
    test::RecordingNavigator navigator;
    auto* page = new MacOSSessionComparisonPage(c, {q(sessions[0]["id"].get<std::string>())}, navigator);
    test::PageWindow window(page, 1400, 900);
    ASSERT_TRUE(test::waitUntil([&] { return page->body() == MacOSSessionComparisonPage::Body::content; }, 20000));
    // Only the Eastgate id was given, so Millbrook in first place shows both the pairing and the
    // order by date.
    EXPECT_EQ(page->railNames(), QStringList({"U16 vs Millbrook Rovers", "U16 vs Eastgate Athletic"}));
    EXPECT_EQ(page->metricsTable()->rowTexts(0).last(), "Delta");
    for (const ExportFormat format : {ExportFormat::xlsx, ExportFormat::csv, ExportFormat::pdf}) {
        page->showExportDialog();
        ExportDialog* dialog = nullptr;
        // The condition also stores the dialog it finds, so the pointer is valid once the wait
        // succeeds.
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.window->findChild<ExportDialog*>()) != nullptr; }, 5000));
        dialog->chooseFormat(format);
        // Also ends on failure, so a broken export is reported at once with its own message and
        // does not run into the time limit.
        ASSERT_TRUE(test::waitUntil([&] { return dialog->state() == ExportDialog::State::done || dialog->state() == ExportDialog::State::failed; }, 30000));
        ASSERT_EQ(dialog->state(), ExportDialog::State::done) << dialog->errorMessage().value_or(QString()).toStdString();
        const QString path = *dialog->path();
        // Shows that the export respects the documents folder set for the test and does not write
        // to the user's own.
        EXPECT_TRUE(path.startsWith(documents.path()));
        // Accepts the title with spaces or underscores, so a change in how the file name is formed
        // does not break the test.
        EXPECT_TRUE(path.contains("Session Comparison") || path.contains("Session_Comparison")) << path.toStdString();
        EXPECT_GT(QFile(path).size(), 100);
        // Only the CSV can be searched as plain text; for the other formats the test stops at the
        // file's place, name and size.
        if (format == ExportFormat::csv) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            EXPECT_TRUE(text.contains("U16 vs Millbrook Rovers"));
            EXPECT_TRUE(text.contains("U16 vs Eastgate Athletic"));
        }
        // Removes the finished dialog with its route; if it stayed, the next round's findChild
        // could return it, already done, in place of the new one.
        delete OverlayRoute::of(dialog);
        test::settle(3);
    }
}

} // namespace
} // namespace kv
