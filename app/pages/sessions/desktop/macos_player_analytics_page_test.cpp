// One player's analytics page against the local backend: its states, Escape, the toolbar's
// comparisons, the headline figures and their taps, the segment chips, the tabs and the history.
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"

#include "app/components/analytics/analytics_momentum_card.h"
#include "app/components/analytics/analytics_speed_card.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/analytics/analytics_sprint_run_card.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/sport_specific_section.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/pages/sessions/desktop/components/macos_analytics_hero_strip.h"
#include "app/pages/sessions/desktop/components/macos_analytics_history_cards.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/metric_visibility_sheet.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"
#include "app/pages/sessions/sheets/set_weight_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/design_system/overlay_host.h"
#include "app/components/adaptive_app_bar.h"
#include "app/pages/maps/fullscreen_position_heatmap.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/maps/web_position_heatmap.h"
#include "app/pages/maps/map_test_support.h"
#include "app/pages/sessions/desktop/components/macos_analytics_map_cards.h"
#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"
#include "app/pages/sessions/desktop/components/macos_segment_overview_chart.h"
#include "app/services/demo_match_test_support.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "app/services/service_test_support.h"
#include "devserver/demo_data.h"
#include "platform/testing/scoped_time_zone.h"

#include <optional>

#include <QFuture>
#include <QLineEdit>
#include <QPromise>
#include <QScrollBar>
#include <QTest>
#include <QCoroFuture>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

// The fixture ids (playerA1, sessionA) are std::string, while the page and the provider families
// take QString keys, so the ids pass through here on their way into them.
QString analyticsTestText(const std::string& s) { return QString::fromStdString(s); }

// One counter for the whole process, shared by the failing loader and the tests. It keeps its
// value from one test to the next, so a test that counts loads sets it to 0 first.
int& analyticsRowLoads() {
    static int loads = 0;
    return loads;
}

// Fails the first load, then gives one row of player A1.
QCoro::Task<std::vector<SessionDataModel>> analyticsRowsFailingOnce(Ref, QString) {
    // The post-increment lets the first caller read 0 and throw, and later callers go on to the
    // row. The body is a coroutine, so the exception is kept in the task and reaches whoever
    // awaits it, not the code that made the call.
    if (analyticsRowLoads()++ == 0) throw std::runtime_error("rows offline");
    SessionDataModel r;
    r.id = QStringLiteral("row-1");
    r.player_id = analyticsTestText(playerA1);
    r.total_distance_m = 4000;
    co_return std::vector<SessionDataModel>{r};
}

// Returns a reference to the pointer so that a test can hang its own promise here. The pointer
// owns nothing: the test that sets it must clear it before the promise goes out of scope.
QPromise<void>*& analyticsGate() {
    static QPromise<void>* gate = nullptr;
    return gate;
}

// Waits until the test opens the gate.
QCoro::Task<std::vector<SessionDataModel>> analyticsRowsBehindGate(Ref, QString) {
    // Suspends until the promise is finished. The loader then gives no rows, so a page that was
    // held in its loading state moves on to noData and not to content.
    co_await analyticsGate()->future();
    co_return std::vector<SessionDataModel>{};
}

// Seeds one training session with two linked players and leaves session_data empty, so each test
// adds just the rows its figures depend on. open() then mounts the page on the container c, and
// the recording navigator's counters (backs, went) show what the page asked for.
class PlayerAnalyticsPageTest : public test::BackendPageTest<MacOSPlayerAnalyticsPage> {
protected:
    void SetUp() override {
        BackendPageTest::SetUp();
        useUtcAndPreferences();
        signInWithTeam();
        // The planned 75 minutes differ from the 5430 seconds on the pitch that one test stores,
        // so the 91' expected there can come only from the player's row.
        insertTuesdayTraining({{"expected_duration_minutes", 75}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}, {"is_managed", true},
                              {"position", "Midfielder"}, {"personal_max_speed_ms", 8.0}});
        // Ben has neither a position nor a stored personal best, unlike Ann. Both players are
        // linked to sessionA below; sessionB does not exist until a test inserts it.
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}, {"is_managed", true}});
        for (const std::string& p : {playerA1, playerA2}) insertRow("session_players", {{"session_id", sessionA}, {"player_id", p}});
    }
    // Starts from a full-session row and copies the given values over it, so a key passed in
    // replaces the default: {"full_or_drill", ...} would override "FULL". Columns that are not
    // named stay out of the insert, which is how tests get a row with missing figures.
    void addRow(const std::string& player, const Json& values) {
        Json row = {{"session_id", sessionA}, {"player_id", player}, {"full_or_drill", "FULL"}};
        for (auto it = values.begin(); it != values.end(); ++it) row[it.key()] = it.value();
        insertRow("session_data", row);
    }
    // The view and texts are read straight after construction, before the page is put in a window
    // and the event loop runs, so they record the first state. A caller opening a second page
    // resets window first: the assignment below destroys the old window after the new page and
    // window are already built, so two pages would share the container.
    MacOSPlayerAnalyticsPage* open(const std::string& session, const std::string& player, int w = 1400, int h = 900) {
        page = new MacOSPlayerAnalyticsPage(*c, analyticsTestText(session), analyticsTestText(player), nav);
        firstView = page->view();
        firstTexts = test::visibleLabelTexts(page);
        window = std::make_unique<test::PageWindow>(page, w, h);
        return page;
    }
    // Polls the current page member and returns false when time runs out, so callers wrap it in
    // ASSERT_TRUE to stop before they touch widgets of a view that did not appear.
    bool waitForView(MacOSPlayerAnalyticsPage::View v) { return test::waitUntil([&] { return page->view() == v; }, 15000); }
    // Sends a whole Escape stroke to the page itself, whatever has the focus: the press, one
    // auto-repeat and the release. sendEvent delivers at once and does not take ownership, so the
    // events can live on the stack.
    void escape() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(page, &press);
        // The last argument marks the event as an auto-repeat, as when the key is held down. A
        // page that acted on it would go back twice for one stroke.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(page, &repeat);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(page, &release);
    }
    // Returns a copy of the state at the time of the call. After each click the tests call it
    // again, because an earlier copy would not show the change.
    AnalyticsUIState ui() const { return c->read(playerAnalyticsUIProvider); }

    MacOSPlayerAnalyticsPage::View firstView{};
    QStringList firstTexts;
};

TEST_F(PlayerAnalyticsPageTest, EachStateShowsItsTextsAndEscapeLeavesFromIt) {
    using V = MacOSPlayerAnalyticsPage::View;
    // Only Ann has a row. Ben, linked to the session but without one, serves the "player without a
    // row" case.
    addRow(playerA1, {{"total_distance_m", 5000}});
    // The segment belongs to Ben, so selecting "Drill A" on Ann's page leaves her without data
    // although her full-session row exists. That separates the segment's empty text from the text
    // for a player who has no data at all.
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA2}, {"title", "Drill A"}, {"start", 0}, {"end", 50}});
    // Each case names the view it must end in and texts that must be visible there. setup runs on
    // a fresh container before the page is built; cases that leave it empty use the backend as it
    // is. sessionB was not inserted, which is what makes "session not found" fail.
    const struct {
        const char* name;
        std::string session, player;
        std::function<void()> setup;
        V view;
        QStringList texts;
    } cases[] = {
        {"rows behind a gate", sessionA, playerA1,
         [this] {
             // The override is in place before the page first reads the provider, and it covers
             // the rows of sessionA alone. The session itself still loads from the backend, so the
             // rows are the one thing held back.
             c->overrideWith(segmentFilteredSessionDataProvider(analyticsTestText(sessionA)), FutureProvider<std::vector<SessionDataModel>>([](Ref r) {
                                   return analyticsRowsBehindGate(std::move(r), QString());
                               }));
         },
         V::loading, {"LOADING PLAYER ANALYTICS..."}},
        {"session not found", sessionB, playerA1, {}, V::error, {"UNABLE TO LOAD ANALYTICS", "PLEASE TRY AGAIN"}},
        {"rows failed", sessionA, playerA1,
         [this] {
             // The loader fails only at count 0. A count left over from another test would make it
             // return the row, and the page would show content where this case expects the error.
             analyticsRowLoads() = 0;
             c->overrideWith(segmentFilteredSessionDataProvider(analyticsTestText(sessionA)), FutureProvider<std::vector<SessionDataModel>>([](Ref r) {
                                   return analyticsRowsFailingOnce(std::move(r), QString());
                               }));
         },
         V::error, {"UNABLE TO LOAD ANALYTICS"}},
        {"player without a row", sessionA, playerA2, {}, V::noData,
         {"NO DATA AVAILABLE", "GPS DATA HAS NOT BEEN SYNCED FOR THIS PLAYER IN THIS SESSION."}},
        {"no row in the segment", sessionA, playerA1,
         [this] { c->notifier(analyticsSegmentSelectionProvider(analyticsTestText(sessionA))).select(QStringLiteral("Drill A")); },
         V::noData, {"NO DATA FOR THIS SEGMENT", "THIS PLAYER HAS NO DRILL DATA FOR THE SELECTED SEGMENT."}},
        {"content", sessionA, playerA1, {}, V::content, {"Ann Archer"}},
    };
    // The promise is started so that its future counts as running while the loader waits on it. It
    // is a local of this test, and the loader reaches it through the pointer set below.
    QPromise<void> gate;
    gate.start();
    analyticsGate() = &gate;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new container for every case keeps overrides, loaded rows and the chosen segment from
        // leaking into the next one. The page of the case before is already gone by now, so
        // nothing still refers to the container being replaced.
        c = std::make_unique<ProviderContainer>();
        test::keepPreferencesIn(*c, prefs);
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
        // Taken before setup runs, so the selection made by the segment case already has a
        // listener while no page exists yet. It is released at the end of the iteration, before
        // the container is replaced.
        auto subscription = c->listen(analyticsSegmentSelectionProvider(analyticsTestText(sessionA)), [](const std::optional<QString>&) {});
        if (k.setup) k.setup();
        // The count is kept by the fixture's navigator, not by the container, so it would carry
        // over from the last case and spoil the check for exactly one back.
        backs = 0;
        open(k.session, k.player);
        // Holds for every case, also those that end in an error or in content: the constructor
        // returns before any loading has had a chance to finish.
        EXPECT_EQ(firstView, V::loading);
        EXPECT_TRUE(firstTexts.contains("LOADING PLAYER ANALYTICS..."));
        // The loading case has no change of view to wait for. Waiting for the session context
        // proves that the session has arrived and that the page is still loading because of its
        // rows; without it the check could pass merely by being early.
        if (k.view == V::loading)
            ASSERT_TRUE(test::waitUntil([&] { return c->read(sessionContextProvider(analyticsTestText(sessionA))).hasValue(); }, 15000));
        else ASSERT_TRUE(waitForView(k.view));
        // Lets pending events run and checks the view again, so a state that was only passed
        // through on the way to another one fails here.
        test::settle(5);
        EXPECT_EQ(page->view(), k.view);
        const QStringList texts = test::visibleLabelTexts(page);
        for (const QString& text : k.texts) EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        escape();
        EXPECT_EQ(backs, 1); // the key-down only: neither the repeat nor the release
        // Without a row the toolbar still offers the density and the comparisons.
        EXPECT_EQ(page->toolbar() != nullptr, k.view == V::noData || k.view == V::content);
        // Opening the gate shows that the loading state can be left: the empty rows lead to
        // noData. It also lets the waiting loader finish before its container is replaced.
        if (k.view == V::loading) {
            gate.finish();
            ASSERT_TRUE(waitForView(V::noData));
        }
        // The window goes before the next case replaces the container, because the page in it
        // works on that container. The pointer is cleared so that nothing uses the page
        // afterwards.
        window.reset();
        page = nullptr;
    }
    // The promise is about to go out of scope, and the static pointer would otherwise be left
    // pointing at it for later tests.
    analyticsGate() = nullptr;
}

// Covers the buttons of the error and noData states with two kinds of failure: rows that fail
// once, and a session that is missing until the test inserts it. The override applies to sessionA
// only, so the second half loads from the backend through the same container.
TEST_F(PlayerAnalyticsPageTest, RetryReloadsTheSessionAndTheRowsAndNoDataButtonsAct) {
    using V = MacOSPlayerAnalyticsPage::View;
    analyticsRowLoads() = 0;
    c->overrideWith(segmentFilteredSessionDataProvider(analyticsTestText(sessionA)), FutureProvider<std::vector<SessionDataModel>>([](Ref r) {
                        return analyticsRowsFailingOnce(std::move(r), QString());
                    }));
    open(sessionA, playerA1);
    ASSERT_TRUE(waitForView(V::error));
    window->snapshots("player_analytics_error_1400");
    // GO BACK and SESSION both end up as a back on the navigator, so the count goes 0, 1, 2. The
    // recorder does not leave the page, which is why RETRY can still be clicked after them.
    QTest::mouseClick(page->stateButton("GO BACK"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    QTest::mouseClick(page->stateButton("SESSION"), Qt::LeftButton);
    EXPECT_EQ(backs, 2);
    QTest::mouseClick(page->stateButton("RETRY"), Qt::LeftButton);
    ASSERT_TRUE(waitForView(V::content));
    // One load that failed and one after RETRY. A higher count would mean that the page loaded the
    // rows again on its own, or that RETRY caused more than one load.
    EXPECT_EQ(analyticsRowLoads(), 2);

    // A session that was missing shows after RETRY; its player has no row yet.
    window.reset();
    // The two clicks above left the count at 2. It starts again here so that the last check sees
    // just the GO BACK of the noData state.
    backs = 0;
    open(sessionB, playerA1);
    ASSERT_TRUE(waitForView(V::error));
    // Inserted after the error has shown, so the content can change only if RETRY asks for the
    // session again and not just for the rows.
    insertRow("sessions", {{"id", sessionB}, {"name", "Friday"}, {"user_id", coachA}, {"activity", "match"}});
    page->stateButton("RETRY")->activate();
    ASSERT_TRUE(waitForView(V::noData));
    // Ann was not linked to this session with a session_players row, and the last crumb is the
    // general word PLAYER. With a linked player it is the name in capitals, as in ANN ARCHER on
    // sessionA.
    EXPECT_EQ(page->toolbar()->crumbTexts(), (QStringList{"SESSIONS", "FRIDAY", "PLAYER"}));
    window->snapshots("player_analytics_no_data_1400");
    page->stateButton("GO BACK")->activate();
    EXPECT_EQ(backs, 1);
}

TEST_F(PlayerAnalyticsPageTest, SegmentChipsSelectAndShowFullSessionReturns) {
    using V = MacOSPlayerAnalyticsPage::View;
    addRow(playerA1, {{"total_distance_m", 5000}});
    // Both segments are stored without a player_id, so they apply to the whole session and not to
    // one player.
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "First Half"}, {"start", 0}, {"end", 50}});
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "Second Half"}, {"start", 50}, {"end", 100}});
    open(sessionA, playerA1);
    ASSERT_TRUE(waitForView(V::content));
    // The chips arrive after the content does, because the segments are loaded separately. Three
    // are expected: the fixed FULL SESSION chip and the two segments.
    ASSERT_TRUE(test::waitUntil([&] { return page->segmentChipLabels().size() == 3; }, 15000));
    EXPECT_EQ(page->segmentChipLabels(), (QStringList{"FULL SESSION", "FIRST HALF", "SECOND HALF"}));
    EXPECT_EQ(page->selectedSegmentChip(), "FULL SESSION");
    // No cached points: the player has no row for the segment.
    QTest::mouseClick(page->segmentChip("SECOND HALF"), Qt::LeftButton);
    // The chip shows its title in capitals, but the selection holds the title as stored. Code that
    // looks up a segment by this value depends on the stored spelling.
    EXPECT_EQ(c->read(analyticsSegmentSelectionProvider(analyticsTestText(sessionA))), QStringLiteral("Second Half"));
    ASSERT_TRUE(waitForView(V::noData));
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("NO DATA FOR THIS SEGMENT"));
    page->stateButton("SHOW FULL SESSION")->activate();
    // An empty optional stands for the full session; there is no segment of that name in the data.
    EXPECT_EQ(c->read(analyticsSegmentSelectionProvider(analyticsTestText(sessionA))), std::nullopt);
    ASSERT_TRUE(waitForView(V::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->selectedSegmentChip() == "FULL SESSION"; }, 15000));
}

// A row with no stored share of a best still has one: the headline and the speed card both take
// the personal bests over the player's rows, as the record and performance pages list them.
TEST_F(PlayerAnalyticsPageTest, VsPbAndTheSpeedCardReadThePersonalBestsOverHisRows) {
    using V = MacOSPlayerAnalyticsPage::View;
    // Stores a top speed but no personal_max_percentage. The player's own record says 8.0 m/s, so
    // a page that compared with it would show 8.4 / 8.0, that is +5.0%, and not the figure
    // expected below.
    addRow(playerA1, {{"total_distance_m", 6000}, {"max_speed_ms", 8.4}});
    insertRow("sessions", {{"id", sessionB}, {"name", "Friday"}, {"user_id", coachA}, {"activity", "training"}, {"date", "2026-02-24T09:00:00Z"}});
    insertRow("session_players", {{"session_id", sessionB}, {"player_id", playerA1}});
    // The best speed of all comes from another session than the one shown. The page therefore has
    // to look through all the player's rows to find 8.8 m/s.
    insertRow("session_data", {{"session_id", sessionB}, {"player_id", playerA1}, {"full_or_drill", "FULL"}, {"max_speed_ms", 8.8}});
    // Set before the page opens, because the cards with single metric rows, the speed card among
    // them, belong to the ADVANCED overview.
    test::runTask(c->notifier(playerAnalyticsUIProvider).setDensity(AnalyticsDensity::advanced));
    open(sessionA, playerA1);
    ASSERT_TRUE(waitForView(V::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->heroStrip() != nullptr; }, 15000));
    QTest::mouseClick(page->toolbar()->comparisonChips()->segment("VS PB"), Qt::LeftButton);
    // 8.4 of the best 8.8 m/s.
    ASSERT_TRUE(test::waitUntil([&] { return page->heroStrip()->tile("speed")->deltaText() == "-4.5%"; }, 15000))
        << page->heroStrip()->tile("speed")->deltaText().toStdString();
    EXPECT_EQ(page->heroStrip()->tile("speed")->deltaLabel(), QStringLiteral("vs pb"));
    // Looks for the card and its row anew at each poll, since the tab body can be rebuilt while
    // figures arrive. It gives an empty string as long as a part is missing, so the wait goes on
    // and no null pointer is used.
    const auto share = [&] {
        auto* speed = page->tabBody() ? page->tabBody()->findChild<AnalyticsSpeedCard*>() : nullptr;
        auto* row = speed ? speed->findChild<MetricRow*>(QStringLiteral("row:% of Personal Max")) : nullptr;
        return row ? row->value() : QString();
    };
    // 8.4 / 8.8 = 0.9545, shown as 95.5%. It is the same comparison as the headline's, where it
    // appears as the distance from 100%: -4.5%.
    ASSERT_TRUE(test::waitUntil([&] { return share() == "95.5%"; }, 15000)) << share().toStdString();
    auto* badge = page->tabBody()->findChild<AnalyticsSpeedCard*>()->findChild<KvLabel*>(QStringLiteral("speedBadgeText"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("REACHED 90% PB"));
}

TEST_F(PlayerAnalyticsPageTest, HeadlineFiguresFollowTheComparisonAndTeamMeansSkipMissingValues) {
    using V = MacOSPlayerAnalyticsPage::View;
    // The stored share of 105 is there to be ignored: the VS PB check further down expects +0.0%.
    // The pitch time of 5430 seconds is 90.5 minutes, which the hero rounds to 91'. The lower-case
    // "amber" checks that the badge makes its own capitals.
    addRow(playerA1, {{"total_distance_m", 6000}, {"max_speed_ms", 8.4}, {"hsr_distance_m", 500}, {"sprint_efforts", 6}, {"load_score", 300},
                      {"time_on_pitch_seconds", 5430}, {"session_intensity", "amber"}, {"pod_label", "POD 7"},
                      {"personal_max_percentage", 105}});
    // Ben has no top speed and no sprints: the team means of those are Ann's own.
    addRow(playerA2, {{"total_distance_m", 4000}, {"hsr_distance_m", 300}, {"load_score", 200}});
    open(sessionA, playerA1);
    ASSERT_TRUE(waitForView(V::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->heroStrip() != nullptr; }, 15000));
    test::settle(5);
    MacOSAnalyticsHeroStrip* hero = page->heroStrip();
    EXPECT_EQ(hero->initialText(), "A");
    EXPECT_EQ(hero->intensityText(), "INTENSITY: AMBER");
    EXPECT_EQ(hero->summaryText(), "COMPARISONS: TEAM AVG");
    EXPECT_FALSE(hero->showsPbBanner());
    const QStringList texts = test::visibleLabelTexts(page);
    EXPECT_TRUE(texts.contains("MIDFIELDER"));
    EXPECT_TRUE(texts.contains("91' · MAR 3, 2026 · POD 7")) << texts.join("|").toStdString();
    // Worked from the two rows: mean distance 5000, so 6000 is +20.0%; mean HSR 400, so 500 is
    // +25.0%; mean load 250, so 300 is +20.0%. Speed and sprints have one value each, so their
    // mean is Ann's own and the delta is +0.0%. Counting Ben's missing sprints as 0 would give
    // +100.0%. The speed is 8.4 x 3.6 = 30.24 km/h.
    const struct {
        const char* key;
        const char* value;
        const char* unit;
        const char* delta;
    } team[] = {{"distance", "6000", "m", "+20.0%"}, {"speed", "30.2", "km/h", "+0.0%"}, {"hsr", "500", "m", "+25.0%"},
                {"sprints", "6", "", "+0.0%"}, {"load", "300.0", "AU", "+20.0%"}};
    for (const auto& f : team) {
        HeroMetricTile* tile = hero->tile(QLatin1String(f.key));
        EXPECT_EQ(tile->valueText(), QLatin1String(f.value)) << f.key;
        EXPECT_EQ(tile->unitText(), QLatin1String(f.unit)) << f.key;
        EXPECT_EQ(tile->deltaText(), QLatin1String(f.delta)) << f.key;
        EXPECT_EQ(tile->deltaLabel(), QStringLiteral("vs team")) << f.key;
    }
    // A delta of exactly zero is coloured like a gain. The green is first adjusted for contrast
    // with the tile's fill, so the test compares with the adjusted colour and not with the plain
    // token.
    EXPECT_EQ(hero->tile("sprints")->deltaColor(), KvTokens::of(page).readable(KvTokens::of(page).green, hero->tile("sprints")->fillColor()));

    // VS PB: the top speed's share of the best the speed card shows, the best over her rows (this
    // session's), not the share stored when it was processed.
    MacOSAnalyticsToolbar* toolbar = page->toolbar();
    QTest::mouseClick(toolbar->comparisonChips()->segment("VS PB"), Qt::LeftButton);
    // The chip replaces the set of modes and does not add to it: teamAverage, which was active a
    // moment ago, is gone.
    EXPECT_EQ(ui().comparisonModes, (std::set<ComparisonType>{ComparisonType::personalHistory}));
    // Ann has a single row, so its 8.4 m/s is also her best and the delta is zero. Both the stored
    // share of 105 and her recorded best of 8.0 m/s would give +5.0%.
    ASSERT_TRUE(test::waitUntil([&] { return page->heroStrip()->tile("speed")->deltaText() == "+0.0%"; }))
        << page->heroStrip()->tile("speed")->deltaText().toStdString() << " " << page->heroStrip()->summaryText().toStdString();
    EXPECT_EQ(page->heroStrip()->tile("speed")->deltaLabel(), QStringLiteral("vs pb"));
    // No personal best is compared for the distance, so the tile shows no delta at all, which is
    // different from +0.0%.
    EXPECT_EQ(page->heroStrip()->tile("distance")->deltaText(), "");
    EXPECT_EQ(page->heroStrip()->summaryText(), "COMPARISONS: PB");
    window->snapshots("player_analytics_vs_pb_1400");

    // VS SEASON afresh on a training session filters to training; chosen again it keeps the user's filter.
    QTest::mouseClick(page->toolbar()->comparisonChips()->segment("VS SEASON"), Qt::LeftButton);
    EXPECT_EQ(ui().seasonActivityFilter, "training");
    // The activity chips exist only while the season comparison is on, so the test waits for them
    // here and for their removal after switching to the team.
    ASSERT_TRUE(test::waitUntil([&] { return page->toolbar()->seasonChips() != nullptr; }));
    QTest::mouseClick(page->toolbar()->seasonChips()->segment("ALL"), Qt::LeftButton);
    EXPECT_EQ(ui().seasonActivityFilter, "all");
    // Applying the mode that is already active must not put the filter back to "training". Below,
    // going to the team and returning counts as a fresh choice and does reset it.
    page->toolbar()->applyComparisonMode(AnalyticsComparisonMode::vsSeason);
    EXPECT_EQ(ui().seasonActivityFilter, "all");
    EXPECT_EQ(page->heroStrip()->summaryText(), "COMPARISONS: SEASON AVG");
    page->toolbar()->applyComparisonMode(AnalyticsComparisonMode::vsTeam);
    ASSERT_TRUE(test::waitUntil([&] { return page->toolbar()->seasonChips() == nullptr; }));
    EXPECT_EQ(ui().comparisonModes, (std::set<ComparisonType>{ComparisonType::teamAverage}));
    page->toolbar()->applyComparisonMode(AnalyticsComparisonMode::vsSeason);
    EXPECT_EQ(ui().seasonActivityFilter, "training");
    // The player mode stands for no comparison: the set becomes empty and the deltas disappear.
    page->toolbar()->applyComparisonMode(AnalyticsComparisonMode::player);
    EXPECT_TRUE(ui().comparisonModes.empty());
    EXPECT_EQ(page->heroStrip()->tile("distance")->deltaText(), "");

    // The crumbs: the session list replaces the location, the session goes back.
    EXPECT_EQ(page->toolbar()->crumbTexts(), (QStringList{"SESSIONS", "TUESDAY TRAINING", "ANN ARCHER"}));
    QTest::mouseClick(page->toolbar()->sessionsCrumb(), Qt::LeftButton);
    EXPECT_EQ(went, QStringList{"/sessions"});
    QTest::mouseClick(page->toolbar()->sessionCrumb(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(PlayerAnalyticsPageTest, FigureTapsChooseTheTabAtTheTopAndTheDensity) {
    using V = MacOSPlayerAnalyticsPage::View;
    // The detailed_metrics value makes this look like an imported row. Its raw figures are what
    // the Source Data section at the end of the ADVANCED overview is built from.
    addRow(playerA1, {{"total_distance_m", 6000}, {"max_speed_ms", 8.4}, {"sprint_efforts", 6},
                      {"detailed_metrics", {{"provider", "catapult"}, {"raw", {{"Player Load", 512.3}}}}}});
    open(sessionA, playerA1, 1024, 768);
    ASSERT_TRUE(waitForView(V::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->heroStrip() != nullptr; }, 15000));
    EXPECT_EQ(page->selectedTab(), MacOSPlayerAnalyticsPage::overview);
    EXPECT_EQ(page->tabBodyTitles(), (QStringList{"WORK RATE", "SPEED ZONES · MINUTES", "EVENT TIMELINE"}));
    // The collapsed state is kept by the page under the section's key, so it can be asked for even
    // in BASIC, where the section is not shown.
    EXPECT_TRUE(page->isSectionCollapsed("source_data"));
    // HISTORY, scrolled down; "hsr" shows ZONES at the top.
    page->selectTab(MacOSPlayerAnalyticsPage::history);
    EXPECT_EQ(page->tabBodyTitles(), QStringList{"DISTANCE · LAST 6 SESSIONS"});
    // The history card alone may fit the window, and then there would be nothing to scroll. The
    // forced height gives the body a range larger than the 400 used below.
    page->tabBody()->widget()->setMinimumHeight(3000);
    // The scroll range follows the taller body once the layout has run.
    ASSERT_TRUE(test::waitUntil([&] { return page->tabBody()->verticalScrollBar()->maximum() >= 400; }, 5000));
    page->tabBody()->verticalScrollBar()->setValue(400);
    // Makes sure that the offset was really taken. If the range were too small the value would be
    // clamped, and the later check for 0 could pass without any scroll to the top.
    ASSERT_EQ(page->tabBody()->verticalScrollBar()->value(), 400);
    QTest::mouseClick(page->heroStrip()->tile("hsr"), Qt::LeftButton);
    EXPECT_EQ(page->selectedTab(), MacOSPlayerAnalyticsPage::zones);
    EXPECT_EQ(page->tabBody()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(page->tabBodyTitles(), (QStringList{"SPEED ZONES · MINUTES", "INTENSITY VOLUME"}));
    QTest::mouseClick(page->heroStrip()->tile("sprints"), Qt::LeftButton);
    EXPECT_EQ(page->selectedTab(), MacOSPlayerAnalyticsPage::events);
    EXPECT_EQ(page->tabBodyTitles(), QStringList{"EVENT TIMELINE"});
    // "distance" in BASIC: OVERVIEW in ADVANCED, stored.
    EXPECT_EQ(ui().density, AnalyticsDensity::basic);
    // Uses focus and Return where the other tiles are clicked, so the keyboard way of activating a
    // tile is covered as well.
    page->heroStrip()->tile("distance")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->heroStrip()->tile("distance"), Qt::Key_Return);
    EXPECT_EQ(page->selectedTab(), MacOSPlayerAnalyticsPage::overview);
    // The density is written to the preferences asynchronously, so the test polls the store
    // itself. This proves that the choice is kept and not just held in the page's state.
    ASSERT_TRUE(test::waitUntil([&] { return test::runTask(prefs->getString(QString::fromLatin1(PlayerAnalyticsUI::kDensityKey))) == QStringLiteral("advanced"); }));
    ASSERT_TRUE(test::waitUntil([&] { return page->tabBodyTitles().contains("Distance & Speed"); }));
    QStringList advanced{"WORK RATE", "SPEED ZONES · MINUTES", "EVENT TIMELINE", "Distance & Speed", "Activity", "Load & Recovery", "Advanced Metrics"};
    advanced << "Sport-Specific Metrics" << "Source Data";
    EXPECT_EQ(page->tabBodyTitles(), advanced);
    // The sport's own cards are those the session's column keys call for.
    ASSERT_TRUE(page->columnKeys() && !page->columnKeys()->isEmpty());
    auto* sport = page->findChild<SportSpecificAnalyticsSection*>();
    ASSERT_NE(sport, nullptr);
    QStringList sportCards;
    for (AnalyticsMetricCard* card : sport->cards()) sportCards << card->objectName();
    // Both sides come from the same column keys, so the test follows the session's sport without
    // listing card names. Two empty lists would also be equal, which the next check rules out.
    EXPECT_EQ(sportCards, sportSpecificCardNames(*page->columnKeys()));
    EXPECT_FALSE(sportCards.isEmpty());
    // The imported row's source figures start collapsed; the header opens them.
    auto* source = page->findChild<MacOSAnalyticsSection*>("analyticsSection:Source Data");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isCollapsed());
    QTest::mouseClick(source->header(), Qt::LeftButton);
    EXPECT_FALSE(page->isSectionCollapsed("source_data"));
    // Opening the section rebuilds it as a new widget. The old pointer is compared by address only
    // and must not be dereferenced after the click, because the widget behind it may be gone.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* s = page->findChild<MacOSAnalyticsSection*>("analyticsSection:Source Data");
        return s && s != source && !s->isCollapsed() && s->isVisibleTo(page);
    }));
    // Tabs by keyboard; the body keeps its scroll position on a tab change.
    QWidget* tabs = page->findChild<QWidget*>("analyticsTabs");
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(page->selectedTab(), MacOSPlayerAnalyticsPage::maps);
    EXPECT_EQ(page->tabBodyTitles(), (QStringList{"MOVEMENT TRACK", "POSITION HEATMAP"}));
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(page->selectedTab(), MacOSPlayerAnalyticsPage::overview);
}

TEST_F(PlayerAnalyticsPageTest, HistoryCardsShowTheLastSessionsWithTheirTrend) {
    // Three earlier sessions of Ann's and this one: 5000, 5000, 6000 and the nameless latest.
    const struct {
        // A null load stands for a session without one, and an empty name is left out of the
        // insert below. The Tuesday session from SetUp has no row for Ann in this test and so does
        // not count as history.
        std::string id;
        const char* name;
        const char* date;
        double distance;
        Json load;
        const char* intensity;
    } history[] = {
        {"3c000000-0000-4000-8000-0000000000c1", "Mon Drills", "2026-02-20T09:00:00Z", 5000, 200, "GREEN"},
        {"3c000000-0000-4000-8000-0000000000c2", "Wed Shape", "2026-02-24T09:00:00Z", 5000, nullptr, "amber"},
        {"3c000000-0000-4000-8000-0000000000c3", "", "2026-02-27T09:00:00Z", 6000, 400, "RED"},
    };
    for (const auto& h : history) {
        Json s = {{"id", h.id}, {"user_id", coachA}, {"activity", "training"}, {"date", h.date}};
        if (*h.name) s["name"] = h.name;
        insertRow("sessions", s);
        insertRow("session_data", {{"session_id", h.id}, {"player_id", playerA1}, {"full_or_drill", "FULL"}, {"total_distance_m", h.distance},
                                   {"load_score", h.load}, {"session_intensity", h.intensity}});
    }
    // The cards are tested on their own, without the page, in a window that brings its own
    // container. The signed-in user set on the fixture's c does not apply there, so it is set
    // again.
    test::AnalyticsWindow w;
    w.container.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    auto* spark = w.window.add(new MacOSAnalyticsHistorySparklineCard(w.container, analyticsTestText(playerA1)));
    auto* list = w.window.add(new MacOSAnalyticsHistoryListCard(w.container, analyticsTestText(playerA1)));
    spark->setMinimumWidth(600);
    list->setMinimumWidth(600);
    w.window.finish();
    ASSERT_TRUE(test::waitUntil([&] { return spark->stateName() == "chart" && list->stateName() == "list"; }, 15000));
    EXPECT_EQ(spark->trendText(), "TREND +20.0%");
    // The mean distance is 16000 / 3 = 5333. The mean load is (200 + 400) / 2 = 300.0, because the
    // session without a load is skipped and not counted as 0. The trend is the latest 6000 over
    // the 5000 of the sessions before it, +20.0%.
    EXPECT_EQ(list->summaryValues(), (QStringList{"5333", "300.0", "+20.0%"}));
    // Newest first, and a session without a name is listed as "Session".
    EXPECT_EQ(list->rowNames(), (QStringList{"Session", "Wed Shape", "Mon Drills"}));
    w.window.snapshotBothSizes("player_analytics_history_cards");

    // Two sessions: the line without a trend; equal distances lie along the bottom of the band.
    const std::vector<double> flat{5000, 5000};
    // In a height of 70 the band runs from y = 6 for the largest value to y = 64 for the smallest.
    // Equal values have a range of zero to scale by, and the expected result is the bottom line,
    // not a division by zero.
    EXPECT_EQ(HistoryDistanceLine::pointOf(flat, 0, QSizeF(300, 70)), QPointF(0, 64));
    EXPECT_EQ(HistoryDistanceLine::pointOf(flat, 1, QSizeF(300, 70)), QPointF(300, 64));
    // The larger of the two values at the last index: x is the full width, and y is the top of the
    // band.
    EXPECT_EQ(HistoryDistanceLine::pointOf({4000, 6000}, 1, QSizeF(300, 70)), QPointF(300, 6));
}

TEST_F(PlayerAnalyticsPageTest, TheEventCardKeepsThePlayersAndTheSessionWideEventsFiveAtATime) {
    // Seven events belong on the card: those with even i are Ann's, those with odd i have no
    // player and so concern the whole session. The injury at 65 seconds falls in minute 1; the
    // water breaks at 601 to 606 seconds all fall in minute 10.
    for (int i = 0; i < 7; ++i) {
        Json e = {{"session_id", sessionA}, {"event_type", i == 0 ? "injury" : "water_break"}, {"event_time_seconds", i == 0 ? 65 : 600 + i}};
        if (i == 0) e["severity"] = "moderate";
        if (i % 2 == 0) e["player_id"] = playerA1;
        insertRow("session_events", e);
    }
    // Ben's event is the earliest of all at 30 seconds. If the card did not filter by player, it
    // would take the first row and the counts below would be one too high.
    insertRow("session_events", {{"session_id", sessionA}, {"event_type", "incident"}, {"event_time_seconds", 30}, {"player_id", playerA2}});
    test::AnalyticsWindow w;
    // The flag switches between the short card of the overview and the full one of the EVENTS tab.
    // The short card lists the first five in time order and mentions the other 7 - 5 = 2; the full
    // one lists all seven and adds the counts by type.
    for (const bool all : {false, true}) {
        auto* card = w.window.add(new MacOSAnalyticsEventsCard(w.container, analyticsTestText(sessionA), analyticsTestText(playerA1), all));
        ASSERT_TRUE(test::waitUntil([&] { return card->stateName() == "data"; }, 15000)) << card->stateName().toStdString();
        EXPECT_EQ(card->rowTexts().size(), all ? 7 : 5);
        EXPECT_EQ(card->rowTexts().front(), "01' Injury");
        EXPECT_EQ(card->rowTexts().last(), all ? "10' Water Break" : "10' Water Break");
        EXPECT_EQ(card->moreLine(), all ? QString() : QStringLiteral("+ 2 MORE · SEE EVENTS TAB"));
        EXPECT_EQ(card->chipTexts(), all ? (QStringList{"7 EVENTS", "1 INJURY", "6 WATER BREAK"}) : QStringList{});
    }
    w.window.finish();
    w.window.snapshotBothSizes("player_analytics_event_cards");
}

// The demo coach's "U16 vs Eastgate Athletic": four players' recordings through the processing.
class PlayerAnalyticsDemoTest : public test::DemoMatchTest {
protected:
    void SetUp() override {
        DemoMatchTest::SetUp();
        int processed = 0;
        // The callback decides for each player whether the recording is processed. The player kept
        // in masonId is taken wherever he comes in the order, and he counts towards the three;
        // others are refused once three are done. The first one refused becomes absentId, the
        // player without data. ASSERT_NO_FATAL_FAILURE is needed because a failed ASSERT inside
        // the helper returns from the helper alone.
        ASSERT_NO_FATAL_FAILURE(processDemoPlayers(sessionId, [&](const test::DemoMatchPlayer& p) {
            if (p.isMason()) masonId = p.id;
            else if (processed >= 3) {
                if (absentId.isEmpty()) absentId = p.id;
                return false;
            }
            ++processed;
            return true;
        }));
        ASSERT_FALSE(masonId.isEmpty());
        ASSERT_FALSE(absentId.isEmpty());
    }
    QString sessionId, masonId, absentId;
};

TEST_F(PlayerAnalyticsDemoTest, SnapshotsOfMasonClarkesPageInBothDensitiesAndOfTheNoDataState) {
    using V = MacOSPlayerAnalyticsPage::View;
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer c;
    test::keepPreferencesIn(c, prefs);
    c.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::demoCoachId}, {"role_id", 2}}));
    // Held outside the loop, so the density has a listener through both pages and also between
    // them.
    auto density = c.listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    for (const QString& player : {masonId, absentId}) {
        test::RecordingNavigator navigator;
        auto* page = new MacOSPlayerAnalyticsPage(c, sessionId, player, navigator);
        // Declared after the navigator, so the window with its page is destroyed first and the
        // page does not outlive the navigator it refers to.
        test::PageWindow window(page, 1400, 900);
        const V expected = player == masonId ? V::content : V::noData;
        ASSERT_TRUE(test::waitUntil([&] { return page->view() == expected; }, 20000));
        if (expected == V::noData) {
            for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
                window.window->resize(size);
                test::settle(5);
                window.snapshots(QStringLiteral("player_analytics_demo_no_data_%1x%2").arg(size.width()).arg(size.height()));
            }
            continue;
        }
        // The strip appears before the teammates' rows have been compared. Waiting for a delta
        // that is not empty keeps the snapshots below from showing a hero without its comparison.
        ASSERT_TRUE(test::waitUntil([&] { return page->heroStrip() && !page->heroStrip()->tile("distance")->deltaText().isEmpty(); }, 20000));
        EXPECT_EQ(page->heroStrip()->tile("distance")->deltaLabel(), QStringLiteral("vs team"));
        for (const AnalyticsDensity d : {AnalyticsDensity::basic, AnalyticsDensity::advanced}) {
            test::runTask(c.notifier(playerAnalyticsUIProvider).setDensity(d));
            if (d == AnalyticsDensity::advanced) {
                // The match's sport calls for its own cards, side by side at both sizes.
                ASSERT_TRUE(test::waitUntil([&] { return page->findChild<SportSpecificAnalyticsSection*>() != nullptr; }, 20000));
                EXPECT_TRUE(page->tabBodyTitles().contains("Sport-Specific Metrics"));
                // With a single card the check for two columns below would say nothing about the
                // arrangement.
                EXPECT_GE(page->findChild<SportSpecificAnalyticsSection*>()->cards().size(), 2);
            }
            for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
                // Each size is given time to lay out again before it is captured; a snapshot taken
                // at once could still show the old size's arrangement.
                window.window->resize(size);
                test::settle(10);
                if (d == AnalyticsDensity::advanced) {
                    EXPECT_TRUE(page->findChild<SportSpecificAnalyticsSection*>()->inTwoColumns()) << size.width();
                    window.snapshots(QStringLiteral("player_analytics_demo_sport_section_%1x%2").arg(size.width()).arg(size.height()),
                                     page->findChild<MacOSAnalyticsSection*>("analyticsSection:Sport-Specific Metrics"));
                }
                window.snapshots(QStringLiteral("player_analytics_demo_%1_%2x%3")
                                     .arg(d == AnalyticsDensity::basic ? "basic" : "advanced")
                                     .arg(size.width())
                                     .arg(size.height()));
            }
        }
        page->selectTab(MacOSPlayerAnalyticsPage::history);
        ASSERT_TRUE(test::waitUntil([&] { return page->findChild<MacOSAnalyticsHistoryListCard*>() &&
                                                  page->findChild<MacOSAnalyticsHistoryListCard*>()->stateName() == "list"; }, 15000));
        test::settle(5);
        window.snapshots(QStringLiteral("player_analytics_demo_history_1400x900"));
        window.window->resize(1024, 768);
        test::settle(5);
        window.snapshots(QStringLiteral("player_analytics_demo_history_1024x768"));
    }
}

// Mason Clarke's weight cleared: the momentum card asks for it, and 80 kg set through the sheet on
// the running backend puts the card in its value state (80 kg x his top speed).
TEST_F(PlayerAnalyticsDemoTest, AClearedWeightSetThroughTheSheetGivesTheMomentumCardItsValue) {
    // The recording was processed in SetUp, so the weight is cleared afterwards, directly in the
    // backend and before the page loads the player.
    seed("mutation($id: uuid!) { update_players(where: {id: {_eq: $id}}, _set: {weight_kg: null}) { affected_rows } }",
         {{"id", masonId.toStdString()}});
    // The stored peak has to go as well, or the row would still carry a momentum figure. The
    // filter has no full_or_drill condition, so the player's drill rows in this session are
    // cleared along with the full one.
    seed("mutation($id: uuid!, $s: uuid!) { update_session_data(where: {player_id: {_eq: $id}, session_id: {_eq: $s}}, "
         "_set: {momentum_peak: null}) { affected_rows } }",
         {{"id", masonId.toStdString()}, {"s", sessionId.toStdString()}});
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer c;
    test::keepPreferencesIn(c, prefs);
    c.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::demoCoachId}, {"role_id", 2}}));
    auto density = c.listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    test::runTask(c.notifier(playerAnalyticsUIProvider).setDensity(AnalyticsDensity::advanced));
    test::RecordingNavigator navigator;
    auto* page = new MacOSPlayerAnalyticsPage(c, sessionId, masonId, navigator);
    test::PageWindow window(page, 1400, 900);
    ASSERT_TRUE(test::waitUntil([&] { return page->view() == MacOSPlayerAnalyticsPage::View::content; }, 20000));
    // Saving the weight can rebuild the tab body, so the card is looked up at each use and not
    // kept in a pointer.
    const auto momentum = [&] { return page->tabBody() ? page->tabBody()->findChild<AnalyticsMomentumCard*>() : nullptr; };
    ASSERT_TRUE(test::waitUntil([&] { return momentum() && momentum()->findChild<KvLabel*>("momentumNotSetTitle"); }, 20000));
    EXPECT_FALSE(momentum()->inValueState());
    EXPECT_EQ(momentum()->findChild<KvLabel*>("momentumNotSetTitle")->text(), QStringLiteral("MOMENTUM NOT SET"));
    momentum()->findChild<KvButtonBase*>("setWeightButton")->activate();
    SetWeightSheet* sheet = nullptr;
    // The sheet is looked for under the window and not under the card, because it opens as an
    // overlay. The assignment inside the condition keeps the sheet that ended the wait.
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = window.window->findChild<SetWeightSheet*>()) != nullptr; }));
    auto* line = qobject_cast<QLineEdit*>(sheet->weightField()->editor());
    ASSERT_NE(line, nullptr);
    // Typing then replaces whatever the field holds; without it the 80 would be inserted next to
    // an existing text.
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("80"));
    sheet->handleSave();
    ASSERT_TRUE(test::waitUntil([&] { return momentum() && momentum()->inValueState(); }, 20000));
    EXPECT_EQ(momentum()->findChild<KvLabel*>("weightValue")->text(), QStringLiteral("80.0 kg"));
    // Reads the backend with admin rights, past the page and its providers. The card alone could
    // show the new weight without it having been saved.
    const Json players = adminRows("players", "weight_kg", {{"id", {{"_eq", masonId.toStdString()}}}});
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]["weight_kg"].get<double>(), 80.0);
    const Json rows = adminRows("session_data", "momentum_peak max_speed_ms",
                                {{"player_id", {{"_eq", masonId.toStdString()}}}, {"session_id", {{"_eq", sessionId.toStdString()}}},
                                 {"full_or_drill", {{"_eq", "FULL"}}}});
    ASSERT_EQ(rows.size(), 1u);
    // The peak is the weight times the row's top speed: at 8 m/s it would be 80 x 8 = 640. The
    // speed is read from the same row, so the check does not depend on the recording's own
    // figures, and the small tolerance allows for rounding in storage.
    EXPECT_NEAR(rows[0]["momentum_peak"].get<double>(), 80.0 * rows[0]["max_speed_ms"].get<double>(), 0.01);
}

// "U16 vs Eastgate Athletic" as a pod sync stores it: Mason Clarke and two others with their raw
// recordings and chart cache, and one more whose cache was never built.
class PlayerAnalyticsRecordingsTest : public test::DemoMatchTest {
protected:
    void SetUp() override {
        DemoMatchTest::SetUp();
        storage = std::make_unique<test::RawStoreSession>(*server);
        const std::optional<test::DemoMatch> match = demoMatch("weight_kg");
        ASSERT_TRUE(match);
        sessionId = match->sessionId;
        const auto pipeline = demoPipeline(storage->store);
        int others = 0;
        // The player in masonId is synced wherever he comes, along with the first three others. Of
        // those, two keep their cache and the third becomes uncachedId; the rest are skipped. The
        // skip is tested before the counter goes up, so the count stops at 3.
        for (const test::DemoMatchPlayer& p : match->players) {
            const QString player = p.id;
            if (!p.isMason() && others >= 3) continue;
            if (p.isMason()) masonId = player;
            else if (++others == 3) uncachedId = player;
            const auto id = match->sync(*pipeline, player);
            ASSERT_TRUE(id);
            if (player == uncachedId) {
                uncachedRow = *id;
                // The sync has just built the chart cache, so it is deleted again under the id of
                // the row the sync returned. The row with its figures stays, which gives a page
                // with content but without points to draw.
                seed_("mutation($id: uuid!) { delete_gps_data_points_cache(where: {session_data_id: {_eq: $id}}) { affected_rows } }",
                      {{"id", id->toStdString()}});
            }
        }
        ASSERT_FALSE(masonId.isEmpty());
        ASSERT_FALSE(uncachedId.isEmpty());
        // Replaces the web surface that maps use, for the whole process, so that the map cards can
        // be built without a real web view. TearDown puts the default back while surfaces, a
        // member of the fixture, still exists.
        setDefaultMapWebSurfaceFactory(surfaces.factory());
    }
    void TearDown() override {
        setDefaultMapWebSurfaceFactory({});
        ServiceBackendTest::TearDown();
    }
    void seed_(const std::string& doc, const Json& vars) { seed(doc, vars); }
    std::unique_ptr<test::RawStoreSession> storage;
    test::FakeSurfaces surfaces;
    QString sessionId, masonId, uncachedId, uncachedRow;
};

TEST_F(PlayerAnalyticsRecordingsTest, EveryTabFromTheStoredRecordingsInBothDensities) {
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer c;
    test::keepPreferencesIn(c, prefs);
    c.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::demoCoachId}, {"role_id", 2}}));
    auto density = c.listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    test::RecordingNavigator navigator;
    auto* page = new MacOSPlayerAnalyticsPage(c, sessionId, masonId, navigator);
    test::PageWindow window(page, 1400, 900);
    ASSERT_TRUE(test::waitUntil([&] { return page->view() == MacOSPlayerAnalyticsPage::View::content; }, 20000));
    // The argument is a null pointer that carries nothing but the type to look for; it spares the
    // callers the long syntax for giving a lambda an explicit template argument. The tab body is
    // asked for at each call, so the result belongs to the tab now shown.
    const auto card = [&]<typename T>(T*) { return page->tabBody()->findChild<T*>(); };
    for (const AnalyticsDensity d : {AnalyticsDensity::basic, AnalyticsDensity::advanced}) {
        const bool advanced = d == AnalyticsDensity::advanced;
        test::runTask(c.notifier(playerAnalyticsUIProvider).setDensity(d));
        // Walks the tabs by number. The same number picks the name in the names array below, so
        // the array must keep the order of the page's tabs.
        for (int tab = 0; tab < 5; ++tab) {
            page->selectTab(tab);
            switch (tab) {
            case MacOSPlayerAnalyticsPage::overview: {
                ASSERT_TRUE(test::waitUntil([&] {
                    auto* z = card((MacOSAnalyticsSpeedZonesCard*)nullptr);
                    auto* w = card((MacOSAnalyticsWorkRateCard*)nullptr);
                    return z && z->stateName() == "data" && w && w->chartState() == "data";
                }, 20000));
                EXPECT_EQ(card((MacOSAnalyticsEventsCard*)nullptr)->title(), "EVENT TIMELINE");
                if (advanced) {
                    // The timeline is part of the ADVANCED overview only; in BASIC the page gives
                    // a null pointer, which the else branch checks.
                    ASSERT_TRUE(test::waitUntil([&] { return page->timeline() && page->timeline()->state() == MacOSSegmentOverviewChart::State::data; },
                                                20000));
                    MacOSSegmentOverviewChart* chart = page->timeline();
                    EXPECT_TRUE(chart->statTexts().front().startsWith("ACTIVE ")) << chart->statTexts().join('|').toStdString();
                    QStringList titles;
                    for (const SegmentModel& seg : chart->painter()->inputs().segments) titles << seg.title.value_or(QString());
                    EXPECT_TRUE(titles.contains("First half") && titles.contains("Second half")) << titles.join('|').toStdString();
                    // A rebuild with the same row keeps the load; the mode survives it.
                    QTest::mouseClick(chart->toggle("ACCEL"), Qt::LeftButton);
                    EXPECT_EQ(chart->mode(), TimelineMode::acceleration);
                    EXPECT_TRUE(chart->statTexts().join('|').contains("ACCELS "));
                    // Counted after the mode has changed, so the comparison below is about the
                    // rebuild alone. Toggling an unrelated section rebuilds the body, and the page
                    // must carry the same chart over without another load.
                    const int loads = chart->loads();
                    page->toggleSection(QStringLiteral("source_data"));
                    EXPECT_EQ(page->timeline(), chart);
                    EXPECT_EQ(chart->loads(), loads);
                    // Puts the mode back, so that the snapshots of this tab show the speed view.
                    QTest::mouseClick(chart->toggle("SPEED"), Qt::LeftButton);
                    EXPECT_TRUE(page->tabBodyTitles().contains("Distance & Speed"));
                } else EXPECT_EQ(page->timeline(), nullptr);
                break;
            }
            case MacOSPlayerAnalyticsPage::maps: {
                ASSERT_TRUE(test::waitUntil([&] {
                    const auto cards = page->tabBody()->findChildren<MacOSAnalyticsMapCard*>();
                    // The number of cards is tested first because all_of is true for an empty
                    // list, and the wait would end before any card exists.
                    return cards.size() == (advanced ? 2 : 1) &&
                           std::all_of(cards.begin(), cards.end(), [](MacOSAnalyticsMapCard* m) { return m->stateName() == "data"; });
                }, 20000));
                break;
            }
            case MacOSPlayerAnalyticsPage::zones: {
                ASSERT_TRUE(test::waitUntil([&] { return card((MacOSAnalyticsSpeedZonesCard*)nullptr)->stateName() == "data"; }, 20000));
                const auto zones = card((MacOSAnalyticsSpeedZonesCard*)nullptr)->zones();
                double minutes = 0;
                for (const auto& z : zones) minutes += z.minutes;
                EXPECT_GT(minutes, 30);
                // The bands are written in the chosen speed unit.
                ASSERT_FALSE(zones.empty());
                EXPECT_TRUE(zones.back().range.endsWith(" km/h")) << zones.back().range.toStdString();
                EXPECT_EQ(card((MacOSAnalyticsZoneSupplementCard*)nullptr)->labels().size(), advanced ? 5 : 2);
                break;
            }
            case MacOSPlayerAnalyticsPage::events: {
                auto* events = card((MacOSAnalyticsEventsCard*)nullptr);
                ASSERT_TRUE(test::waitUntil([&] { return events->stateName() == "data"; }, 20000));
                EXPECT_EQ(events->title(), advanced ? "EVENT TIMELINE · ALL" : "EVENT TIMELINE");
                EXPECT_TRUE(events->rowTexts().join('|').contains("Water Break")) << events->rowTexts().join('|').toStdString();
                EXPECT_EQ(events->chipTexts().isEmpty(), !advanced);
                break;
            }
            default:
                // The last tab is the history. Any state after loading is accepted, because this
                // tab is here for its snapshots and what it shows depends on how many sessions the
                // demo player has.
                ASSERT_TRUE(test::waitUntil([&] { auto* h = card((MacOSAnalyticsHistorySparklineCard*)nullptr); return h && h->stateName() != "loading"; }, 20000));
                break;
            }
            const char* names[] = {"overview", "maps", "zones", "events", "history"};
            for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
                window.window->resize(size);
                test::settle(5);
                window.snapshots(QStringLiteral("player_analytics_recorded_%1_%2_%3x%4")
                                     .arg(names[tab], advanced ? "advanced" : "basic")
                                     .arg(size.width())
                                     .arg(size.height()));
            }
            // Back to the large size, so the next tab is built and checked at the same width as
            // the first one.
            window.window->resize(1400, 900);
        }
    }
    // The loop ended in ADVANCED, where this tab has both the track and the heat map; the object
    // names below tell them apart.
    page->selectTab(MacOSPlayerAnalyticsPage::maps);
    ASSERT_TRUE(test::waitUntil([&] { auto* m = page->tabBody()->findChild<MacOSAnalyticsMapCard*>(); return m && m->stateName() == "data"; }, 20000));
    // Full screen: the track as a plain page, the heat map over the window; each gets every point.
    auto* track = page->tabBody()->findChild<MacOSAnalyticsMapCard*>("trackCard");
    QTest::mouseClick(track->fullscreenButton(), Qt::LeftButton);
    const QList<OverlayRoute*> routes = OverlayHost::of(page)->routes();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_NE(routes[0]->content()->findChild<WebGPSTrackMap*>(), nullptr);
    EXPECT_EQ(routes[0]->content()->findChild<WebPositionHeatmap*>(), nullptr);
    // Its app bar's back closes the page, and only the page.
    test::settle(2);
    auto* bar = routes[0]->content()->findChild<AdaptiveAppBar*>();
    ASSERT_TRUE(bar && bar->leadingControl() && bar->leadingControl()->isVisible());
    QTest::mouseClick(bar->leadingControl(), Qt::LeftButton);
    test::settle(2);
    // Closing the map must remove its overlay and leave the analytics page in place, so both the
    // empty route list and the view are checked.
    EXPECT_TRUE(OverlayHost::of(page)->routes().isEmpty());
    EXPECT_EQ(page->view(), MacOSPlayerAnalyticsPage::View::content);
    auto* heat = page->tabBody()->findChild<MacOSAnalyticsMapCard*>("heatmapCard");
    QTest::mouseClick(heat->fullscreenButton(), Qt::LeftButton);
    ASSERT_EQ(OverlayHost::of(page)->routes().size(), 1);
    window.snapshots(QStringLiteral("player_analytics_recorded_fullscreen_heatmap"), OverlayHost::of(page)->routes()[0]->content());
    // Closes the route from code, where the track's page was closed through its back control. The
    // settling after it lets the overlay go before a second page is opened.
    OverlayHost::of(page)->routes()[0]->closeWith();
    test::settle(2);

    // The player whose cache was never built: LOAD GPS DATA.
    auto* other = new MacOSPlayerAnalyticsPage(c, sessionId, uncachedId, navigator);
    test::PageWindow second(other, 1024, 768);
    ASSERT_TRUE(test::waitUntil([&] { return other->view() == MacOSPlayerAnalyticsPage::View::content; }, 20000));
    other->selectTab(MacOSPlayerAnalyticsPage::maps);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* m = other->tabBody()->findChild<MacOSAnalyticsMapCard*>();
        return m && m->stateName() == "empty";
    }, 20000));
    auto* empty = other->tabBody()->findChild<MacOSAnalyticsMapCard*>();
    EXPECT_TRUE(empty->bodyTexts().contains("GPS DATA AVAILABLE BUT NOT CACHED"));
    ASSERT_NE(empty->loadButton(), nullptr);
    second.snapshots(QStringLiteral("player_analytics_recorded_uncached_1024x768"));
    // An empty cache takes no space in the timeline.
    test::runTask(c.notifier(playerAnalyticsUIProvider).setDensity(AnalyticsDensity::advanced));
    other->selectTab(MacOSPlayerAnalyticsPage::overview);
    // The chart object exists even when there is nothing to draw. The test therefore waits for its
    // empty state and then checks that it is hidden; a null check would not tell the two apart.
    ASSERT_TRUE(test::waitUntil([&] { return other->timeline() && other->timeline()->state() == MacOSSegmentOverviewChart::State::empty; }, 20000));
    EXPECT_FALSE(other->timeline()->isVisible());
}

// "U16 vs Eastgate Athletic" with its team's thresholds set (HSR 5.2, sprint 6.6 m/s) and Mason
// Clarke's recording stored through the pod-sync pipeline.
class PlayerAnalyticsTeamThresholdsTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // The services' local copy of the team's thresholds stays in this test.
        svc::setPreferences(std::make_shared<InMemoryPreferencesStore>());
        ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
        storage = std::make_unique<test::RawStoreSession>(*server);
        const Json sessions = adminRows("sessions", "id start_time end_time session_teams { team_id } "
                                                    "session_players { player_id player { first_name last_name } }",
                                        test::demoMatchFilter());
        ASSERT_EQ(sessions.size(), 1u);
        const Json& s = sessions[0];
        ASSERT_FALSE(s["session_teams"].empty());
        // Inserts the team's thresholds or, if the team already has a row, overwrites the four
        // listed columns. It comes before the sync at the end of SetUp, so the recording is
        // processed with these values already in place.
        seed("mutation($o: metric_thresholds_insert_input!) { insert_metric_thresholds_one(object: $o, on_conflict: {constraint: "
             "metric_thresholds_team_id_key, update_columns: [hsr_mode, sprint_mode, hsr_threshold_ms, sprint_threshold_ms]}) { id } }",
             {{"o", {{"team_id", s["session_teams"][0]["team_id"]}, {"hsr_mode", "fixed"}, {"sprint_mode", "fixed"}, {"hsr_threshold_ms", 5.2},
                     {"sprint_threshold_ms", 6.6}}}});
        const test::DemoMatch match(s);
        sessionId = match.sessionId;
        masonId = match.masonId();
        ASSERT_FALSE(masonId.isEmpty());
        // Local to SetUp: the pipeline is needed for this one sync, and the tests read what it
        // stored.
        SegmentProcessingService pipeline(storage->store, std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
        ASSERT_TRUE(match.sync(pipeline, masonId));
    }
    void TearDown() override {
        // The preferences are set for the whole process, so they are removed here and do not reach
        // the next test.
        svc::setPreferences(nullptr);
        ServiceBackendTest::TearDown();
    }
    std::unique_ptr<test::RawStoreSession> storage;
    QString sessionId, masonId;
};

// The hero's HSR distance is what the zone card lists from the HSR threshold up, and the
// definitions, the zone bands and the timeline's lines name the team's thresholds in either unit.
TEST_F(PlayerAnalyticsTeamThresholdsTest, HeroZonesTimelineAndDefinitionsReadTheSessionsResolvedThresholds) {
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer c;
    test::keepPreferencesIn(c, prefs);
    c.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::demoCoachId}, {"role_id", 2}}));
    auto density = c.listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    auto units = c.listen(speedUnitProvider, [](const SpeedUnit&) {});
    test::runTask(c.notifier(playerAnalyticsUIProvider).setDensity(AnalyticsDensity::advanced));
    test::RecordingNavigator navigator;
    auto* page = new MacOSPlayerAnalyticsPage(c, sessionId, masonId, navigator);
    test::PageWindow window(page, 1400, 900);
    ASSERT_TRUE(test::waitUntil([&] { return page->view() == MacOSPlayerAnalyticsPage::View::content && page->heroStrip(); }, 20000));
    // The thresholds are stored in m/s and shown in the chosen unit with one decimal: 5.2 x 3.6 =
    // 18.72 gives 18.7, and 6.6 x 3.6 = 23.76 gives 23.8. In m/s they appear as stored.
    const struct {
        SpeedUnit unit;
        QString hsr, sprint;
    } cases[] = {{SpeedUnit::kmh, "18.7", "23.8"}, {SpeedUnit::ms, "5.2", "6.6"}};
    for (const auto& k : cases) {
        test::runTask(c.notifier(speedUnitProvider).set(k.unit));
        const QString unit = k.unit == SpeedUnit::kmh ? QStringLiteral(" km/h") : QStringLiteral(" m/s");
        SCOPED_TRACE(unit.toStdString());
        page->selectTab(MacOSPlayerAnalyticsPage::overview);
        // Waits for the label in the new unit and not just for data: on the second pass the chart
        // may already hold data labelled in km/h, and the checks after it would then read the old
        // text.
        ASSERT_TRUE(test::waitUntil([&] {
            return page->timeline() && page->timeline()->state() == MacOSSegmentOverviewChart::State::data &&
                   page->timeline()->painter()->inputs().sprintLabel == "Sprint " + k.sprint + unit;
        }, 20000)) << (page->timeline() && page->timeline()->painter() ? page->timeline()->painter()->inputs().sprintLabel.toStdString() : "");
        EXPECT_EQ(page->timeline()->painter()->inputs().secondLabel, "HSR " + k.hsr + unit);
        auto* sprintRun = page->tabBody()->findChild<AnalyticsSprintRunCard*>();
        ASSERT_NE(sprintRun, nullptr);
        EXPECT_TRUE(sprintRun->findChild<KvLabel*>("definition:HSR Efforts")->text().endsWith(">" + k.hsr + unit))
            << sprintRun->findChild<KvLabel*>("definition:HSR Efforts")->text().toStdString();
        EXPECT_TRUE(sprintRun->findChild<KvLabel*>("definition:Sprints")->text().endsWith(">" + k.sprint + unit))
            << sprintRun->findChild<KvLabel*>("definition:Sprints")->text().toStdString();

        page->selectTab(MacOSPlayerAnalyticsPage::zones);
        auto* card = page->tabBody()->findChild<MacOSAnalyticsSpeedZonesCard*>();
        ASSERT_TRUE(test::waitUntil([&] { return card->stateName() == "data"; }, 20000));
        std::map<QString, AnalyticsZoneBreakdown> zones;
        for (const AnalyticsZoneBreakdown& z : card->zones()) zones[z.name] = z;
        // Stops if a band is missing. The operator[] used below would otherwise add an empty
        // entry, and the failure would look like a wrong range.
        ASSERT_TRUE(zones.count("HSR") && zones.count("Sprint"));
        EXPECT_EQ(zones["HSR"].range, k.hsr + QStringLiteral("–") + k.sprint + unit);
        EXPECT_EQ(zones["Sprint"].range, k.sprint + "+" + unit);
        // The hero's whole metres against the card's metres from the HSR band up.
        QString hero = page->heroStrip()->tile("hsr")->valueText();
        hero.remove(QLatin1Char(','));
        bool number = false;
        const double heroHsr = hero.toDouble(&number);
        ASSERT_TRUE(number) << hero.toStdString();
        const double zonesHsr = zones["HSR"].distanceM + zones["Sprint"].distanceM;
        // Without a lower bound, two zeros would agree and the comparison below would pass on a
        // recording that had no high-speed running at all.
        EXPECT_GT(heroHsr, 100);
        // Both bands count, since sprinting lies above the HSR threshold too: 400.3 m and 150.1 m
        // make 550.4, against 550 on the tile. The tile shows whole metres, so rounding alone can
        // account for a difference of up to 0.5.
        EXPECT_NEAR(heroHsr, zonesHsr, 0.5) << heroHsr << " vs " << zonesHsr;
    }
    // The movement track is coloured by the same thresholds.
    test::FakeSurfaces surfaces;
    setDefaultMapWebSurfaceFactory(surfaces.factory());
    // Puts the default factory back on every way out, also when an ASSERT returns early. It is
    // declared after surfaces and so runs before surfaces is destroyed. The pointer is there just
    // to be non-null, because unique_ptr does not call its deleter on null.
    const std::unique_ptr<void, void (*)(void*)> resetFactory(&surfaces, [](void*) { setDefaultMapWebSurfaceFactory({}); });
    page->selectTab(MacOSPlayerAnalyticsPage::maps);
    MacOSAnalyticsMapCard* track = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        track = page->tabBody() ? page->tabBody()->findChild<MacOSAnalyticsMapCard*>("trackCard") : nullptr;
        return track && track->findChild<WebGPSTrackMap*>();
    }, 20000)) << (track ? track->stateName().toStdString() : "no card");
    const std::optional<MetricThresholds>& given = track->findChild<WebGPSTrackMap*>()->inputs().thresholds;
    // The values are compared exactly, in m/s: the map must get the stored numbers and not ones
    // rounded for display, although the unit last chosen was a different one from the default.
    EXPECT_TRUE(given && given->hsrThresholdMs == 5.2 && given->sprintThresholdMs == 6.6);
    // Leaves the maps tab while the fake surfaces still exist. They are declared after the window
    // and so are destroyed before it, and a track map still on show would outlive the surface it
    // was given.
    page->selectTab(MacOSPlayerAnalyticsPage::overview);
}

} // namespace
} // namespace kv
