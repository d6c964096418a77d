// The player performance page: its rules as tables, the page against the local backend (the demo
// club included), its keys and its snapshots.
#include "app/pages/players/record/macos_player_performance_page.h"

#include "app/pages/players/player_last_session_card.h"
#include "app/pages/players/player_performance_trends.h"
#include "app/pages/players/player_session_history.h"
#include "app/pages/players/player_summary_cards.h"
#include "app/pages/players/player_load_overview.h"
#include "app/pages/players/record/sidebar_resize_handle.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/players_provider.h"
#include "devserver/demo_data.h"

#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using Page = MacOSPlayerPerformancePage;

// These rules are static members of the page, so the table checks them without a container or a
// window. Each breakpoint is tried one pixel below and at its exact value in both looks, as 1007
// and 1008 for the sidebar on Windows; the width that equals the breakpoint already shows the
// column.
TEST(PerformancePageRules, BreakpointsBoundsAndInitials) {
    struct Case {
        double width;
        bool mac, sidebar, quick;
    } cases[] = {
        {1007, false, false, false}, {1008, false, true, false}, {1365, false, true, false}, {1366, false, true, true},
        {899, true, false, false},   {900, true, true, false},   {1023, true, true, false},  {1024, true, true, true},
    };
    for (const Case& c : cases) {
        const KvLook look = c.mac ? KvLook::macOS(KvTheme::dark()) : KvLook::windows(KvTheme::dark());
        EXPECT_EQ(Page::sidebarShownAt(c.width, look), c.sidebar) << c.width;
        EXPECT_EQ(Page::quickStatsShownAt(c.width, look), c.quick) << c.width;
    }
    // The five bounds worked out: 1366 - 300 - 8 - 640 = 418 with the panel, and 1100 - 8 - 640 =
    // 452 without it. 1600 gives 652 and is cut to 520, 1010 gives 362, and 900 gives 252, which
    // is raised to 360.
    EXPECT_EQ(Page::sidebarUpperBound(1366, true), 418);
    EXPECT_EQ(Page::sidebarUpperBound(1100, false), 452);
    EXPECT_EQ(Page::sidebarUpperBound(1600, true), 520);
    EXPECT_EQ(Page::sidebarUpperBound(1010, false), 362);
    EXPECT_EQ(Page::sidebarUpperBound(900, false), 360);
    // The first and the last part count, so a middle name is passed over. Doubled or outer blanks
    // must not give an empty part, and a name with no part at all gives a question mark.
    for (const auto& [name, initials] : std::vector<std::pair<QString, QString>>{
             {"Anna Marie Lee", "AL"}, {"Unknown Player", "UP"}, {"", "?"}, {"   ", "?"}, {"solo", "S"}, {"Anna  Lee", "AL"}, {" ann  marie ", "AM"}})
        EXPECT_EQ(Page::_getInitials(name), initials) << name.toStdString();
}

// Every test starts from one managed player of coachA who has no sessions, so the page opens in
// its empty state unless sessions() has run first.
class PerformancePageTest : public test::TeamPagesTest {
protected:
    void SetUp() override {
        TeamPagesTest::SetUp();
        insertRow("players", {{"id", kTama}, {"first_name", "Tama"}, {"last_name", "Ngata"}, {"coach_id", coachA}, {"is_managed", true},
                              {"preferred_sport", "rugby"}, {"position", "Lock"}, {"age_group", "U16"}});
    }
    // Adds n sessions with the player's attendance and figures. The dates step back 30 hours each,
    // so i = 1 is the newest and six sessions reach back 180 hours, or seven and a half days.
    void sessions(int n) {
        for (int i = 1; i <= n; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "3d000000-0000-4000-8000-%012d", i);
            // Counted back from the clock's present time, not from a fixed date, so that the
            // sessions stay equally recent whenever the tests run.
            const DateTime at = Clock::instance().now().toUtc().subtract(Duration::fromHours(30 * i));
            insertRow("sessions", {{"id", id}, {"name", "S"}, {"user_id", coachA}, {"date", at.toIso8601String().toStdString()},
                                   {"activity", i % 3 ? "training" : "match"}});
            insertRow("session_players", {{"session_id", id}, {"player_id", kTama}, {"category_at_session", "U16"}, {"position", "Lock"}});
            // The figures grow with i, so the older sessions have the higher ones: 5120 m and 7.55
            // m/s for the newest, 5720 m and 7.8 m/s for the sixth.
            insertRow("session_data", {{"session_id", id}, {"player_id", kTama}, {"total_distance_m", 5000 + i * 120}, {"hmld_distance_m", 900 + i * 15},
                                       {"hsr_distance_m", 300 + i * 7}, {"max_speed_ms", 7.5 + i * 0.05}, {"distance_per_min", 90 + i},
                                       {"time_on_pitch_seconds", 4500}, {"peak_distance_1min_m", 180}, {"gps_quality_percentage", 92},
                                       {"speed_zone_distribution", {{"zone_1", {{"distance_m", 2500}}}, {"zone_2", {{"distance_m", 1500}}},
                                                                    {"zone_3", {{"distance_m", 800}}}}}});
        }
    }
    // Returns after a short settling, not when the data is there, so callers follow it with
    // waitShows(). Tests drop the pointer once they reset the window.
    Page* openPage(const std::string& id, int w = 1400, int h = 900) {
        auto* page = open(new Page(*c, QString::fromStdString(id), navigation()), w, h);
        test::settle(4);
        return page;
    }
    bool waitShows(Page* page, Page::Shows shows) { return test::waitUntil([&] { return page->shows() == shows; }, 30000); }
    inline static const std::string kTama = "2a000000-0000-4000-8000-0000000000f2";
};

// One page goes through the whole test, and the order matters: the snapshots come before the drags
// change the sidebar, and Escape is last because it leaves the page.
TEST_F(PerformancePageTest, ThreeColumnsWithEveryPanel) {
    sessions(6);
    Page* page = openPage(kTama);
    ASSERT_TRUE(waitShows(page, Page::Shows::data)) << int(page->shows());
    EXPECT_EQ(page->title(), QStringLiteral("Tama Ngata"));
    EXPECT_EQ(page->statusText(), QStringLiteral("Tama Ngata"));
    EXPECT_EQ(page->statusPosition(), QStringLiteral("Lock"));
    ASSERT_TRUE(page->sidebar() && page->quickStats());
    EXPECT_TRUE(page->sidebar()->isVisible());
    EXPECT_TRUE(page->quickStats()->isVisible());
    EXPECT_EQ(page->sidebar()->findChild<PlayerLoadOverview*>() != nullptr, true);
    EXPECT_TRUE(page->mainContent()->findChild<PlayerPerformanceTrends*>());
    auto* history = page->mainContent()->findChild<PlayerSessionHistory*>();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->countText(), QStringLiteral("6 sessions"));
    EXPECT_TRUE(page->quickStats()->findChild<PlayerLastSessionCard*>());
    auto* bests = page->quickStats()->findChild<PlayerPersonalBests*>();
    auto* card = page->quickStats()->findChild<PlayerComparisonCard*>();
    ASSERT_TRUE(bests && card);
    // The page can be in its data state before these two cards have their own results, so the
    // bests' cards and the comparison title are waited for; without that the snapshots could catch
    // them half loaded.
    ASSERT_TRUE(test::waitUntil([&] { return bests->shows() == PlayerPersonalBests::Shows::cards && card->title() == QStringLiteral("VS U16"); }, 30000))
        << card->title().toStdString();
    EXPECT_EQ(page->handle()->accessibleName(), QStringLiteral("Resize sidebar"));
    bothSizes(QStringLiteral("player_performance_page"));

    // A history row opens its session.
    history->openRow(0);
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_TRUE(pushed[0].startsWith(QStringLiteral("/sessions/details/3d000000")));

    // The sidebar at 1366: up to 418; drags of ±100; a double click back to 360.
    window->window->resize(1366, 900);
    test::settle(5);
    EXPECT_EQ(page->shownSidebarWidth(), 360);
    // 360 + 100 asks for 460, but the upper bound at 1366 is 418. Both the reported width and the
    // widget's real width must follow the bound.
    page->resizeSidebar(100);
    EXPECT_EQ(page->shownSidebarWidth(), 418);
    EXPECT_EQ(page->sidebar()->width(), 418);
    // Counted from the shown 418 this would be 318, below the least width of 360.
    page->resizeSidebar(-100);
    EXPECT_EQ(page->shownSidebarWidth(), 360);
    // Widened once more so that the double click has a change to undo; at 360 the check below
    // would pass without any reset.
    page->resizeSidebar(100);
    QTest::mouseDClick(page->handle(), Qt::LeftButton);
    EXPECT_EQ(page->shownSidebarWidth(), 360);
    // Windows look: no Context below 1366, no sidebar below 1008.
    window->window->resize(1365, 900);
    test::settle(3);
    EXPECT_FALSE(page->quickStats()->isVisible());
    window->window->resize(1007, 768);
    test::settle(3);
    EXPECT_FALSE(page->sidebar()->isVisible());

    // Keys: R alone nothing, Meta+R refreshes, Meta+E the notice, Escape back.
    window->window->resize(1400, 900);
    test::settle(3);
    QTest::keyClick(page, Qt::Key_R);
    test::settle(3);
    EXPECT_EQ(page->shows(), Page::Shows::data);
    // There is no settling after this key, so that the read below still meets the session rows
    // while they load.
    QTest::keyClick(page, Qt::Key_R, Qt::MetaModifier);
    // The summary may come back at once from rows still held; the session rows are fetched again.
    EXPECT_TRUE(c->read(playerSessionsProvider(PlayerSessionsKey{28, QString::fromStdString(kTama)})).isLoading());
    ASSERT_TRUE(waitShows(page, Page::Shows::data));
    QTest::keyClick(page, Qt::Key_E, Qt::MetaModifier);
    EXPECT_TRUE(waitSnack(QStringLiteral("Export feature coming soon")));
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

// Three pages are opened one after the other, with the window reset in between: a player without
// sessions, an id no player has, and a known player whose roster can't be loaded.
TEST_F(PerformancePageTest, EmptyNotFoundAndAFailedPlayerThatRetryRecovers) {
    Page* empty = openPage(kTama);
    ASSERT_TRUE(waitShows(empty, Page::Shows::empty));
    EXPECT_EQ(empty->messageTitle(), QStringLiteral("No Performance Data"));
    EXPECT_EQ(empty->messageText(), QStringLiteral("No performance data available for Tama Ngata.\nData will appear once GPS sessions are imported."));
    bothSizes(QStringLiteral("player_performance_page_empty"));
    QTest::keyClick(empty, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
    window.reset();

    Page* missing = openPage("2a000000-0000-4000-8000-0000000000ff");
    ASSERT_TRUE(waitShows(missing, Page::Shows::notFound));
    EXPECT_EQ(missing->messageText(), QStringLiteral("The requested player could not be found."));
    window.reset();

    // Nobody signed in: the roster fails; once the coach is back, Retry brings the player back.
    signOutHolder();
    Page* failed = openPage(kTama);
    ASSERT_TRUE(waitShows(failed, Page::Shows::error));
    EXPECT_EQ(failed->title(), QStringLiteral("Player"));
    EXPECT_EQ(failed->statusText(), QStringLiteral("Player Performance"));
    EXPECT_EQ(failed->messageTitle(), QStringLiteral("Error Loading Data"));
    bothSizes(QStringLiteral("player_performance_page_error"));
    signInAs(coachA);
    // The sign-in may already have moved the page out of its error state, so the button is clicked
    // only while that state lasts. Either way the page must end as empty, since this player has no
    // sessions.
    if (failed->shows() == Page::Shows::error) QTest::mouseClick(failed->actionButton(), Qt::LeftButton);
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    ASSERT_TRUE(waitShows(failed, Page::Shows::empty)) << int(failed->shows());
    EXPECT_EQ(failed->title(), QStringLiteral("Tama Ngata"));
}

// The demo club with its rows: Mason Clarke's page fills every panel.
TEST_F(PerformancePageTest, DemoAcademyPlayer) {
    ASSERT_TRUE(devserver::seedDemoData(*server));
    const Json attended = adminRows("session_players", "session_id player_id", {{"status", {{"_eq", "attended"}}}});
    Json rows = Json::array();
    // A fixed start value makes the figures the same on every run, which the snapshots need.
    uint32_t k = 11;
    for (const Json& sp : attended) {
        k = k * 1103515245u + 12345u;
        // Each remainder sets a range: distance 4500 to 7499 m, HMLD 700 to 1199 m, top speed 7.0
        // to 8.9 m/s. The first step turns 11 into 3548745448, and its distance is 4500 + 2286 =
        // 6786 m.
        rows.push_back({{"session_id", sp["session_id"]}, {"player_id", sp["player_id"]}, {"total_distance_m", 4500.0 + (k >> 8) % 3000},
                        {"hmld_distance_m", 700.0 + (k >> 12) % 500}, {"hsr_distance_m", 200.0 + (k >> 14) % 300},
                        {"distance_per_min", 70.0 + (k >> 12) % 40}, {"max_speed_ms", 7.0 + double((k >> 4) % 20) / 10}});
    }
    seed("mutation($o: [session_data_insert_input!]!) { insert_session_data(objects: $o) { affected_rows } }", {{"o", rows}});
    signInHolder(devserver::demoCoachId);
    const std::string mason = adminRows("players", "id", {{"first_name", {{"_eq", "Mason"}}}})[0]["id"].get<std::string>();
    Page* page = openPage(mason);
    ASSERT_TRUE(waitShows(page, Page::Shows::data)) << int(page->shows());
    auto* card = page->quickStats()->findChild<PlayerComparisonCard*>();
    auto* history = page->mainContent()->findChild<PlayerSessionHistory*>();
    ASSERT_TRUE(card && history);
    ASSERT_TRUE(test::waitUntil([&] { return !card->rows().isEmpty() && history->chipLabels().size() >= 2; }, 30000))
        << card->subtitle().toStdString() << " " << history->chipLabels().join(',').toStdString();
    EXPECT_EQ(card->title(), QStringLiteral("VS U16"));
    EXPECT_TRUE(page->quickStats()->findChild<PlayerLastSessionCard*>());
    EXPECT_TRUE(history->chipLabels().contains(QStringLiteral("Under 16")) || history->chipLabels().contains(QStringLiteral("U16")))
        << history->chipLabels().join(',').toStdString();
    bothSizes(QStringLiteral("player_performance_page_demo"));
}

} // namespace
} // namespace kv
