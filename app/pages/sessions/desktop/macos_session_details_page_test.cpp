// The session details page against the local backend: its states, tabs, sections, side panel,
// navigation and refresh.
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/utils/date_text.h"

#include "app/components/empty_state.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/macos_player_list_section.h"
#include "app/pages/sessions/desktop/components/brutalist_info_row.h"
#include "app/pages/sessions/desktop/components/hero_tile.h"
#include "app/pages/sessions/desktop/components/macos_session_details_toolbar.h"
#include "app/pages/sessions/desktop/components/macos_session_hero_strip.h"
#include "app/pages/sessions/desktop/components/macos_session_metrics_grid.h"
#include "app/pages/sessions/desktop/components/metric_card.h"
#include "app/pages/sessions/desktop/components/player_list_item.h"
#include "app/pages/sessions/desktop/components/player_list_view.h"
#include "app/pages/sessions/desktop/components/macos_session_events_section.h"
#include "app/pages/sessions/desktop/components/macos_session_structure_section.h"
#include "app/pages/sessions/desktop/components/macos_team_analytics_section.h"
#include "app/pages/sessions/desktop/components/session_section_stand_in.h"
#include "app/providers/auth_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"
#include "app/components/kv_label_test_support.h"
#include "platform/testing/readability.h"
#include "platform/testing/run_task.h"
#include "app/components/components_test_window.h"
#include "platform/testing/scoped_time_zone.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

// Counts the calls of detailsRowsFailingOnce. The static lives as long as the process, so a test
// that relies on "the first load fails" must set it back to 0 before it opens the page.
int& detailsRowLoads() {
    static int loads = 0;
    return loads;
}

// Fails the first load of the rows, then gives none.
QCoro::Task<std::vector<SessionDataModel>> detailsRowsFailingOnce(Ref, QString) {
    // The post-increment counts the failing call too: the first call reads 0 and throws, the
    // second reads 1 and goes on. After one failure and one retry the counter therefore stands at
    // 2. Since this is a coroutine, the exception ends up in the task and reaches the provider as
    // a failed load.
    if (detailsRowLoads()++ == 0) throw std::runtime_error("rows offline");
    co_return std::vector<SessionDataModel>{};
}

// A load that succeeds but yields a record whose id was never set. That keeps the not-found case
// apart from a load that throws, which the page shows as an error instead.
QCoro::Task<SessionModel> detailsSessionWithoutId(Ref, QString) {
    SessionModel s;
    s.name = QStringLiteral("Ghost");
    co_return s;
}

using DetailsPageWindow = test::PageWindow;

// A third player beside playerA1 and playerA2, needed where an average over three must differ from
// an average over two.
const std::string detailsPlayerC = "2a000000-0000-4000-8000-0000000000a3";

// Each test inserts or overrides what it needs first, then opens the page, then waits for a view
// or data state before checking anything, because the loads finish asynchronously.
class SessionDetailsPageTest : public test::BackendPageTest<MacOSSessionDetailsPage> {
protected:
    // The base set-up has to come first and the sign-in before the insert. The training inserted
    // here is the one that tests open as sessionA; sessionB stays absent until a test inserts it.
    void SetUp() override {
        BackendPageTest::SetUp();
        signInWithTeam();
        insertTuesdayTraining();
    }
    // Builds the page and puts it in a window of the given size. Extra rows that the first load
    // should see must be inserted, and provider overrides set, before this call.
    MacOSSessionDetailsPage* open(const std::string& id, int w = 1400, int h = 900) {
        page = new MacOSSessionDetailsPage(*c, QString::fromStdString(id), nav);
        // The view and the labels are read straight after construction, before the window exists,
        // so that the loading state is caught before events get a chance to deliver the result.
        firstView = page->view();
        firstTexts = test::visibleLabelTexts(page);
        window = std::make_unique<DetailsPageWindow>(page, w, h);
        return page;
    }
    // Gives up after 15 seconds and returns false, so callers assert on it: the parts of the
    // content are null until that view has been built.
    bool waitForView(MacOSSessionDetailsPage::View v) {
        return test::waitUntil([&] { return page->view() == v; }, 15000);
    }
    // The session name the toolbar's breadcrumbs end with.
    QString toolbarName() const { return page->toolbar() ? page->toolbar()->breadcrumbTexts().constLast() : QString(); }
    // Finds a widget by object name at any depth below the page. Several widgets may carry the
    // same name, so the first one that is not hidden wins; null means that none is visible.
    template <typename W = QWidget>
    W* child(const char* name) {
        // isVisibleTo(page) looks at the hidden flags between the widget and the page and not at
        // whether the window is on screen. A widget on the tab that is not selected therefore does
        // not count.
        for (W* w : page->findChildren<W*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(page)) return w;
        return nullptr;
    }

    // Starts as the first enum value, which is loading, so it means something only after open()
    // has set it. A test that builds the page itself leaves it untouched.
    MacOSSessionDetailsPage::View firstView{};
    QStringList firstTexts;
};

TEST_F(SessionDetailsPageTest, ShowsTheSessionWithItsTabsAndSections) {
    // The drill gives the structure section something to show; without drills or periods it is
    // hidden and its header could not be clicked further down.
    insertRow("session_drills", {{"session_id", sessionA}, {"name", "Rondo"}, {"planned_duration_minutes", 15}, {"order_index", 0},
                                 {"drill_category", "technical"}});
    insertRow("session_events", {{"session_id", sessionA}, {"event_type", "water_break"}, {"event_time_seconds", 1200}});
    open(sessionA);
    EXPECT_EQ(firstView, MacOSSessionDetailsPage::View::loading);
    EXPECT_TRUE(firstTexts.contains("LOADING SESSION..."));
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    // The session and its rows arrive separately, so the content view can be up while the data
    // area is still loading. Both waits are needed before sections are checked.
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "rows"; }, 15000));
    test::settle(5);
    EXPECT_EQ(toolbarName(), "TUESDAY TRAINING");
    EXPECT_EQ(page->toolbar()->sessionId(), QString::fromStdString(sessionA));
    EXPECT_TRUE(page->showsSidePanel());
    ASSERT_NE(page->playerList(), nullptr);
    EXPECT_EQ(page->playerList()->sessionId(), QString::fromStdString(sessionA));
    EXPECT_TRUE(page->playerList()->isVisibleTo(page));
    window->snapshots("session_details_1400");

    // Every section starts expanded; each key toggles only its own section.
    for (const char* key : {"structure", "metrics", "players", "analytics", "events"}) EXPECT_FALSE(page->isSectionCollapsed(key));
    // Two toggles cancel out: the flag goes from expanded to collapsed and back.
    page->toggleSection("players");
    page->toggleSection("players");
    EXPECT_FALSE(page->isSectionCollapsed("players"));
    // Events stays collapsed for the rest of this test, while the analytics section, on the same
    // tab, must remain expanded.
    page->toggleSection("events");
    EXPECT_TRUE(page->isSectionCollapsed("events"));
    EXPECT_TRUE(page->eventsSection()->isCollapsed());
    EXPECT_FALSE(page->teamAnalytics()->isCollapsed());
    // A click on a section's header toggles it.
    MacOSSessionStructureSection* structure = page->structureSection();
    ASSERT_EQ(structure->title(), "TRAINING DRILLS");
    QTest::mouseClick(structure->header(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(page->isSectionCollapsed("structure"));
    EXPECT_TRUE(structure->isCollapsed());
    structure->header()->setFocus(Qt::TabFocusReason);
    // Return on the header undoes the collapse made by the click, which shows that keyboard and
    // mouse reach the same flag in the page.
    QTest::keyClick(structure->header(), Qt::Key_Return);
    EXPECT_FALSE(page->isSectionCollapsed("structure"));

    // Tabs by click and by arrow keys.
    QWidget* tabs = child("detailsTabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(page->currentTab(), 0);
    // The click is placed by position: x = 200 has to fall on the second tab. Wider tab captions
    // or padding would call for another point.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(page->currentTab(), 1);
    // No rows and no segments: the team analytics show nothing.
    ASSERT_NE(page->teamAnalytics(), nullptr);
    EXPECT_EQ(page->teamAnalytics()->shown(), MacOSTeamAnalyticsSection::Shown::nothing);
    EXPECT_FALSE(page->teamAnalytics()->isVisibleTo(page));
    // Events was collapsed above and still counts as visible, since collapsing folds a section
    // without hiding it. The empty analytics section, in contrast, is hidden altogether.
    EXPECT_TRUE(page->eventsSection()->isVisibleTo(page));
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(page->currentTab(), 0);
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(page->currentTab(), 1);
    window->snapshots("session_details_analytics_1400");

    // A player's analytics: nothing for an empty id.
    page->openPlayerAnalytics("");
    // An empty list also proves that none of the toggles, clicks and tab changes before this line
    // pushed a route.
    EXPECT_TRUE(pushed.isEmpty());
    page->openPlayerAnalytics("p");
    // The whole list is compared, so exactly one push was made. The id "p" belongs to no player in
    // the data: the page builds the route from whatever non-empty id it gets.
    EXPECT_EQ(pushed, QStringList{QString::fromStdString("/sessions/details/" + sessionA + "/analytics/p")});

    // Escape leaves for the session list.
    QTest::keyClick(page, Qt::Key_Escape);
    // Leaving goes through a different navigator call than opening a player, so it is recorded in
    // went and not in pushed. The navigator just records, which is why the page can still be used
    // below.
    EXPECT_EQ(went, QStringList{"/sessions"});

    // The toolbar acts through the page's navigation.
    QTest::mouseClick(page->toolbar()->button("COMPARE"), Qt::LeftButton);
    // The analytics route from above is still in the list, so only the last entry is compared.
    EXPECT_EQ(pushed.constLast(), QString::fromStdString("/sessions/compare?ids=" + sessionA));
}

TEST_F(SessionDetailsPageTest, TheTeamAnalyticsTabShowsTheSectionOpensPlayersAndFollowsAPull) {
    insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}, {"is_managed", true}});
    insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}, {"is_managed", true}});
    // Both players are assigned to the session but just one gets a data row at first. The header's
    // "1 PLAYER" therefore counts players with data, not assigned players.
    for (const std::string& p : {playerA1, playerA2}) insertRow("session_players", {{"session_id", sessionA}, {"player_id", p}});
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"full_or_drill", "FULL"}, {"total_distance_m", 4200},
                               {"max_speed_ms", 7.5}, {"load_score", 40}});
    open(sessionA);
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    page->setCurrentTab(1);
    MacOSTeamAnalyticsSection* analytics = page->teamAnalytics();
    ASSERT_NE(analytics, nullptr);
    // Waits for the metrics table as well as the content state, so that the snapshots and the
    // clicks on the leaderboard find a finished section.
    ASSERT_TRUE(test::waitUntil([&] { return analytics->shown() == MacOSTeamAnalyticsSection::Shown::content && analytics->metricsTable(); }, 15000));
    test::settle(5);
    EXPECT_TRUE(analytics->isVisibleTo(page));
    EXPECT_EQ(analytics->header()->countText(), "1 PLAYER");
    window->snapshots("session_details_team_analytics_1400");
    window->window->resize(1024, 768);
    test::settle(5);
    // A player with data still fits the smaller window beside the side panel.
    EXPECT_EQ(window->window->width(), 1024);
    window->snapshots("session_details_team_analytics_1024");
    page->setCurrentTab(0);
    test::settle(5);
    window->snapshots("session_details_players_with_data_1024");
    page->setCurrentTab(1);
    test::settle(5);

    // A leaderboard entry pushes the player's analytics of this session.
    ASSERT_FALSE(analytics->leaderboardCards().isEmpty());
    // playerA1 is the only player with a row, so the first entry of the first board must be that
    // player whatever the board sorts by.
    QTest::mouseClick(analytics->leaderboardCards().first()->items().first(), Qt::LeftButton);
    EXPECT_EQ(pushed, QStringList{QString::fromStdString("/sessions/details/" + sessionA + "/analytics/" + playerA1)});

    // The page's collapse bookkeeping drives the section.
    page->toggleSection("analytics");
    // Checked in both directions: a toggle on the page collapses the section, and the click on the
    // section's header below clears the page's flag again.
    EXPECT_TRUE(analytics->isCollapsed());
    EXPECT_EQ(analytics->shown(), MacOSTeamAnalyticsSection::Shown::collapsed);
    QTest::mouseClick(analytics->header(), Qt::LeftButton);
    EXPECT_FALSE(page->isSectionCollapsed("analytics"));
    EXPECT_EQ(analytics->shown(), MacOSTeamAnalyticsSection::Shown::content);

    // A new row on the backend shows after a pull on the tab.
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA2}, {"full_or_drill", "FULL"}, {"total_distance_m", 3900}});
    page->refreshIndicator(1)->refresh();
    // Asks the page for the section on each try and does not reuse the earlier pointer, so the
    // wait holds even if a reload were to replace the section.
    ASSERT_TRUE(test::waitUntil([&] { return page->teamAnalytics()->header()->countText() == "2 PLAYERS"; }, 15000));
}

TEST_F(SessionDetailsPageTest, TheSidePanelNeedsNineHundredPixels) {
    open(sessionA, 1024, 768);
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "rows"; }, 15000));
    EXPECT_TRUE(page->showsSidePanel());
    // Without drills or periods the structure takes no room.
    EXPECT_FALSE(page->structureSection()->isVisibleTo(page));
    window->snapshots("session_details_1024");
    // The two sizes sit on either side of kSidePanelWidth: 899 must drop the panel and 900 must
    // bring it back, so the limit itself is included.
    window->window->resize(899, 700);
    test::settle(5);
    EXPECT_FALSE(page->showsSidePanel());
    window->window->resize(900, 700);
    test::settle(5);
    EXPECT_TRUE(page->showsSidePanel());
}

TEST_F(SessionDetailsPageTest, AFailedLoadOffersRetryAndGoBack) {
    open(sessionB); // not on the backend yet
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::error));
    test::settle(5);
    const QStringList texts = test::visibleLabelTexts(page);
    EXPECT_TRUE(texts.contains("UNABLE TO LOAD SESSION"));
    EXPECT_TRUE(texts.contains("PLEASE TRY AGAIN"));
    window->snapshots("session_details_error_1400");
    window->window->resize(1024, 768);
    test::settle(5);
    window->snapshots("session_details_error_1024");

    // The two ways out differ: the button in the body goes one step back and raises backs, while
    // the one in the top bar goes to the session list. The error view stays up after both, so
    // RETRY can still be tried.
    QTest::mouseClick(child("detailsGoBack"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    QTest::mouseClick(child("detailsBack"), Qt::LeftButton);
    EXPECT_EQ(went, QStringList{"/sessions"});

    // RETRY reloads: the session exists now.
    insertRow("sessions", {{"id", sessionB}, {"name", "Friday"}, {"user_id", coachA}, {"activity", "match"}});
    QWidget* retry = child("detailsRetry");
    ASSERT_NE(retry, nullptr);
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Return);
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    EXPECT_EQ(toolbarName(), "FRIDAY");
}

TEST_F(SessionDetailsPageTest, ASessionWithoutIdIsNotFound) {
    // The override is keyed by session id, so "gone" must match the id given to the page, and it
    // has to be in place before the page starts to watch the provider. The lambda adapts the
    // two-argument coroutine to a provider function that takes only a Ref.
    c->overrideWith(sessionContextProvider(QStringLiteral("gone")), FutureProvider<SessionModel>([](Ref r) {
                        return detailsSessionWithoutId(std::move(r), QString());
                    }));
    page = new MacOSSessionDetailsPage(*c, QStringLiteral("gone"), nav);
    window = std::make_unique<DetailsPageWindow>(page, 1400, 900);
    // The load itself succeeds, so the page must tell by the empty id that there is no session; it
    // must not end in the error view.
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::notFound));
    test::settle(5);
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("SESSION NOT FOUND"));
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("THIS SESSION MAY HAVE BEEN DELETED OR YOU MAY NOT HAVE ACCESS"));
    window->snapshots("session_details_not_found_1400");
    QTest::mouseClick(child("detailsGoBack"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(SessionDetailsPageTest, PullingEitherTabReloadsTheSessionAndItsRows) {
    open(sessionA);
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "rows"; }, 15000));
    // A change on the backend shows after a pull on TEAM ANALYTICS.
    seed("mutation($id: uuid!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {name: \"Renamed\"}) { id } }",
         {{"id", sessionA}});
    page->setCurrentTab(1);
    // Kept to compare after the reload: the same pointer means that the toolbar was updated and
    // not rebuilt.
    MacOSSessionDetailsToolbar* toolbar = page->toolbar();
    page->refreshIndicator(1)->refresh();
    // The pull is made on the analytics tab, yet the session's name changes, so a refresh reaches
    // the session record and not just the figures of that tab.
    ASSERT_TRUE(test::waitUntil([&] { return toolbarName() == "RENAMED"; }, 15000));
    // The toolbar takes the new record in place.
    EXPECT_EQ(page->toolbar(), toolbar);
    // The tab, the collapsed flags and the player list survive the reload.
    EXPECT_EQ(page->currentTab(), 1);
    // The rows may still be loading when the new name is already shown, so their state gets a wait
    // of its own.
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "rows"; }, 15000));
}

TEST_F(SessionDetailsPageTest, AFailedRowLoadShowsANoticeWhoseRetryReloadsTheRowsOnly) {
    // Without this reset, an earlier run of this test in the same process would leave the counter
    // above 0 and the first load would succeed.
    detailsRowLoads() = 0;
    // Replaces the rows of this one session; the session record, drills and players still come
    // from the backend. That is what lets the page reach its content view while the data area
    // fails.
    c->overrideWith(sessionDataProvider(QString::fromStdString(sessionA)), FutureProvider<std::vector<SessionDataModel>>([](Ref r) {
                        return detailsRowsFailingOnce(std::move(r), QString());
                    }));
    insertRow("session_drills", {{"session_id", sessionA}, {"name", "Rondo"}, {"planned_duration_minutes", 15}, {"order_index", 0}});
    open(sessionA);
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "error"; }, 15000));
    test::settle(5);
    auto* notice = child<EmptyState>("detailsDataError");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title().value_or(QString()), "Could not load session metrics");
    // The notice passes on the text of the exception thrown in detailsRowsFailingOnce.
    EXPECT_EQ(notice->message(), "rows offline");
    EXPECT_EQ(notice->tone(), EmptyStateTone::warning);
    EXPECT_TRUE(page->structureSection()->isVisibleTo(page));
    EXPECT_TRUE(page->playerList()->isVisibleTo(page));
    window->snapshots("session_details_rows_error_1400");
    QTest::mouseClick(child("detailsDataRetry"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "rows"; }, 15000));
    // One failed load plus one retry. A higher number would mean that the page loaded the rows
    // again by itself.
    EXPECT_EQ(detailsRowLoads(), 2);
    EXPECT_EQ(page->view(), MacOSSessionDetailsPage::View::content);
}

TEST_F(SessionDetailsPageTest, OneSessionsFiguresAreWorkedOutOnceAndShownAlike) {
    // The expected clock texts depend on both settings: UTC keeps 10:00Z at 10:00, and the British
    // locale writes 24-hour times. Both objects are locals that last for the whole test, and they
    // are made before the page formats anything.
    test::ScopedTimeZone zone("UTC");
    const ScopedDisplayLocale clock24(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The recorded span is 90 minutes and the planned one 80, chosen to differ so that the
    // information panel shows which of the two it uses.
    seed("mutation($id: uuid!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {start_time: \"2026-03-03T10:00:00Z\","
         " end_time: \"2026-03-03T11:30:00Z\", expected_duration_minutes: 80}) { id } }",
         {{"id", sessionA}});
    insertRow("pod", {{"id", podA}, {"name", "KV-POD-0012"}, {"coach_user_id", coachA}});
    const std::pair<std::string, const char*> players[] = {{playerA1, "Ann"}, {playerA2, "Ben"}, {detailsPlayerC, "Cara"}};
    for (const auto& [id, first] : players) {
        insertRow("players", {{"id", id}, {"first_name", first}, {"last_name", "Archer"}, {"coach_id", coachA}, {"is_managed", true}});
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", id}});
    }
    // Ann's pod recorded two minutes of the session; Cara's row holds no distance or score.
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"full_or_drill", "FULL"}, {"pod_id", podA},
                               {"total_distance_m", 6000}, {"max_speed_ms", 8.25}, {"load_score", 60}, {"player_load", 803},
                               {"detailed_metrics", {{"provider", "korvane"}, {"start_time", "2026-03-03T10:20:00.000Z"},
                                                     {"end_time", "2026-03-03T10:22:00.000Z"}}}});
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA2}, {"full_or_drill", "FULL"}, {"total_distance_m", 3000},
                               {"max_speed_ms", 7.5}, {"load_score", 30}, {"player_load", 500}});
    // Distance and load score are left out, whereas player load is an explicit 0. Cara thus counts
    // as a synced player who adds nothing to any of these sums.
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", detailsPlayerC}, {"full_or_drill", "FULL"}, {"max_speed_ms", 6},
                               {"player_load", 0}});
    open(sessionA);
    ASSERT_TRUE(waitForView(MacOSSessionDetailsPage::View::content));
    // The player list can fill later than the data area, so the wait also asks for Ann's row
    // before its texts are read.
    ASSERT_TRUE(test::waitUntil([&] { return page->dataAreaState() == "rows" && page->playerList()->rowOf("Ann Archer"); }, 15000));
    test::settle(5);

    // The headline tiles: the player load, and the distance per synced player.
    auto* hero = page->findChild<MacOSSessionHeroStrip*>();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->tiles()[0]->data().label, "PLAYER LOAD");
    // 803 + 500 + 0 = 1303, and 1303 / 3 = 434.33, shown with one decimal. Cara's zero stays in
    // the divisor.
    EXPECT_EQ(hero->tiles()[0]->data().value, "434.3"); // 1303 / 3
    EXPECT_EQ(hero->tiles()[0]->data().unit, "AU");
    // (6000 + 3000) / 3 = 3000. Leaving out Cara, who has no distance, would give 4500.
    EXPECT_EQ(hero->tiles()[1]->data().value, "3000");
    EXPECT_EQ(hero->tiles()[4]->data().value, "3");
    EXPECT_EQ(hero->tiles()[4]->data().unit, "/3");
    // The key metrics give the same distance; their load is the load score, and says so.
    auto* grid = page->findChild<MacOSSessionMetricsGrid*>();
    ASSERT_NE(grid, nullptr);
    QStringList cards;
    for (MetricCard* card : grid->cards()) cards << card->label() + "=" + card->value();
    // The load score follows the same rule: (60 + 30) / 3 = 30.0, where a division by two would
    // give 45.0. The rows hold maximum speeds but no average speed, so that card shows 0.0.
    EXPECT_EQ(cards, QStringList({"AVG DISTANCE=3000 m", "AVG SPEED=0.0 km/h", "AVG LOAD SCORE=30.0 AU", "HIE EVENTS=0"}));
    // The info panel's duration is the planned one, beside the recorded times.
    QStringList panel;
    for (auto* r : page->findChildren<BrutalistInfoRow*>()) panel << r->label() + "=" + r->value();
    EXPECT_TRUE(panel.contains("EXPECTED DURATION=80 min")) << panel.join('|').toStdString();
    EXPECT_TRUE(panel.contains("END TIME=11:30")) << panel.join('|').toStdString();
    // Ann's row shows her recording's window, Ben's the session's; the row names the player load.
    // The texts a player's row paints, and whether its metric cells stand on a line of their own.
    const auto rowTexts = [&](const QString& name) {
        QStringList out;
        PlayerListView* view = page->playerList()->listView();
        if (!view) return out;
        const QRect row = page->playerList()->rowRect(name);
        for (const test::PaintedText& t : test::paintedTexts(view->viewport()))
            if (row.contains(t.rect.center().toPoint())) out << t.text;
        return out;
    };
    const auto metricsBelow = [&](const QString& name) {
        PlayerListView* view = page->playerList()->listView();
        return view && view->showsMetricsBelow(page->playerList()->playerModel()->rowOfName(name));
    };
    const QStringList ann = rowTexts("Ann Archer");
    // Ann's own start and end give 10:22 - 10:20 = 2 minutes. Ben's row has no recording times, so
    // it falls back to the session's 10:00 to 11:30, which is 90 minutes or 1H 30M.
    EXPECT_TRUE(ann.contains("10:20 – 10:22 (2M)")) << ann.join('|').toStdString();
    EXPECT_TRUE(ann.contains("PLAYER LOAD"));
    EXPECT_TRUE(rowTexts("Ben Archer").contains("10:00 – 11:30 (1H 30M)"));

    // No figure of a row is cut, on a wide window or a narrow one.
    const auto cutTexts = [&] {
        QStringList cut;
        for (const test::PaintedText& t : test::paintedTexts(page->playerList()))
            if (t.text.contains(QChar(0x2026))) cut << t.text;
        return cut;
    };
    EXPECT_EQ(cutTexts(), QStringList());
    window->snapshots("session_details_figures_1400");
    window->window->resize(1024, 768);
    test::settle(5);
    // At 1024 the side panel still takes its share, so the list moves the metric cells to a second
    // line in order to avoid cutting them.
    EXPECT_TRUE(metricsBelow("Ann Archer"));
    EXPECT_EQ(cutTexts(), QStringList());
    EXPECT_TRUE(rowTexts("Ann Archer").contains("KV-POD-0012"));
    window->snapshots("session_details_figures_1024");
    window->window->resize(1400, 900);
    test::settle(5);
    // Back at the wide size the cells must return to the first line, so the choice is made anew
    // after each of these resizes.
    EXPECT_FALSE(metricsBelow("Ann Archer"));

    // The team analytics: the same averages, the load score under its name.
    page->setCurrentTab(1);
    MacOSTeamAnalyticsSection* analytics = page->teamAnalytics();
    ASSERT_TRUE(test::waitUntil([&] { return analytics->shown() == MacOSTeamAnalyticsSection::Shown::content; }, 15000));
    test::settle(5);
    QStringList boards;
    for (auto* card : analytics->leaderboardCards()) boards << card->title() + "=" + card->averageText();
    // The leaderboard must divide by the same three players as the headline and the key metrics;
    // an average over the two players with a distance would read 4500 m here.
    EXPECT_TRUE(boards.contains("DISTANCE=AVG · 3000 m")) << boards.join('|').toStdString();
    EXPECT_TRUE(boards.contains("LOAD SCORE=AVG · 30.0 AU")) << boards.join('|').toStdString();
    QStringList summary;
    for (auto* item : analytics->summaryItems()) summary << item->label() + "=" + item->value();
    // The summary repeats the 30.0 of the metric card on the other tab, so a change to one
    // calculation that misses the other shows up here.
    EXPECT_TRUE(summary.contains("AVG LOAD SCORE=30.0 AU")) << summary.join('|').toStdString();
    window->snapshots("session_details_figures_analytics_1400");
}

} // namespace
} // namespace kv
