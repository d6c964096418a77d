// The demo coach's walk through the real router: a player's record, its FULL PERFORMANCE page and
// back, the record's overview showing its peer card again with its texts.
#include "app/root/routes/routes_config.h"

#include "app/components/kv_button.h"
#include "app/pages/players/player_summary_cards.h"
#include "app/pages/players/record/macos_player_details_page.h"
#include "app/pages/players/record/macos_player_performance_page.h"
#include "app/pages/players/roster/macos_players_page.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "devserver/demo_data.h"
#include "platform/base/clock.h"
#include "platform/router/router_view.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace kv {
namespace {

using namespace devserver::test;

// Completes at once with default-constructed flag states, so the walk runs on the same flags every
// time.
QCoro::Task<FlagStates> walkNoFlags(Ref) { co_return FlagStates{}; }

// Runs the real router in a visible RouterView over the seeded demo data, signed in as the demo
// coach. SetUp adds the recent sessions and leaves the router, the auth subscription and the view
// in fields. The page and card lookups read the view afresh on each call, because navigation
// replaces the page being shown.
class RecordPerformanceWalkTest : public test::TeamPagesTest {
protected:
    void SetUp() override {
        TeamPagesTest::SetUp();
        // Seeding comes first: the sign-in, the search for Mason and the rows inserted below all
        // rely on the demo coach and his players being there.
        ASSERT_TRUE(devserver::seedDemoData(*server));
        signInHolder(devserver::demoCoachId);
        const Json rows = adminRows("players", "id", {{"first_name", {{"_eq", "Mason"}}}, {"last_name", {{"_eq", "Clarke"}}}});
        // Exactly one match is required: with none, rows[0] would not exist, and with two the walk
        // could follow the wrong player.
        ASSERT_EQ(rows.size(), 1u);
        mason = QString::fromStdString(rows[0]["id"].get<std::string>());
        // His figures of a few recent U16 sessions (the demo's own come from its recordings).
        for (int i = 1; i <= 3; ++i) {
            char id[40];
            // The counter is padded to twelve digits, so i = 1 ends in 000000000001. The id is 36
            // characters long and fits the buffer with its terminator.
            std::snprintf(id, sizeof id, "3e000000-0000-4000-8000-%012d", i);
            // Puts the sessions 30, 60 and 90 hours before now, so they stay recent whenever the
            // test runs.
            const DateTime at = Clock::instance().now().toUtc().subtract(Duration::fromHours(30 * i));
            insertRow("sessions", {{"id", id}, {"name", "S"}, {"user_id", devserver::demoCoachId}, {"date", at.toIso8601String().toStdString()},
                                   {"activity", "training"}});
            insertRow("session_players", {{"session_id", id}, {"player_id", mason.toStdString()}, {"category_at_session", "U16"}});
            // The figures rise with i: the first session has 5120 m in total, 307 m of hsr and
            // 7.55 m/s, the third 5360 m, 321 m and 7.65 m/s.
            insertRow("session_data", {{"session_id", id}, {"player_id", mason.toStdString()}, {"total_distance_m", 5000 + i * 120},
                                       {"hsr_distance_m", 300 + i * 7}, {"max_speed_ms", 7.5 + i * 0.05}, {"distance_per_min", 90 + i},
                                       {"time_on_pitch_seconds", 4500}});
        }
        // The override is in place and its future has finished before the router is read, so the
        // router starts with the flags already resolved.
        c->overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&walkNoFlags, Lifetime::keepAlive));
        test::runTask(c->future(flagStatesProvider));
        router = c->read(routerProvider);
        // The callback does nothing; the subscription is held in a field so that the provider
        // keeps a listener until TearDown closes it.
        refresh = c->listen(authRefreshProvider, [](const int&) {});
        c->notifier(authStateProvider).set(AuthState::loggedIn);
        view = std::make_unique<RouterView>(*router);
        view->resize(1400, 900);
        view->show();
    }
    void TearDown() override {
        // The view was built on a reference to the router, so it goes first. The subscription and
        // the router follow, and the base class tears down last.
        view.reset();
        refresh.close();
        router.reset();
        test::settle(3);
        TeamPagesTest::TearDown();
    }
    template <typename Page>
    Page* shownPage() const {
        // The page may be the content widget itself or sit somewhere inside it, so both are tried;
        // null means neither holds a page of this type.
        QWidget* w = view->currentContentWidget();
        Page* page = qobject_cast<Page*>(w);
        return page ? page : (w ? w->findChild<Page*>() : nullptr);
    }
    // The record's overview card once it shows its title and subtitle, or null.
    PlayerComparisonCard* shownPeerCard() const {
        // Searches only the overview tab's body, so a comparison card elsewhere on the record does
        // not count. A hidden card, or one still without its U16 title or a subtitle, gives null,
        // which lets waitUntil keep polling.
        auto* record = shownPage<MacOSPlayerDetailsPage>();
        QWidget* overview = record ? record->tabBody(_DetailTab::overview) : nullptr;
        auto* card = overview ? overview->findChild<PlayerComparisonCard*>() : nullptr;
        if (!card || !card->isVisible() || !card->title().startsWith(QStringLiteral("VS U16"))) return nullptr;
        return card->subtitle().isEmpty() ? nullptr : card;
    }

    // Where the walk is and what the record's card shows, for the failure messages.
    std::string describe() const {
        // Makes the same lookup as shownPeerCard but without its conditions, so a timeout shows
        // which one was not met: no record, no card, a hidden card or missing texts.
        auto* record = shownPage<MacOSPlayerDetailsPage>();
        QWidget* overview = record ? record->tabBody(_DetailTab::overview) : nullptr;
        auto* card = overview ? overview->findChild<PlayerComparisonCard*>() : nullptr;
        if (!card) return router->location().toStdString() + (record ? " no card" : " no record");
        return (card->isVisible() ? "shown " : "hidden ") + card->title().toStdString() + " / " + card->subtitle().toStdString();
    }

    QString mason;
    std::shared_ptr<GoRouter> router;
    ProviderSubscription refresh;
    std::unique_ptr<RouterView> view;
};

TEST_F(RecordPerformanceWalkTest, TheRecordShowsItsPeerCardAgainAfterFullPerformance) {
    router->go(QStringLiteral("/players"));
    MacOSPlayersPage* roster = nullptr;
    // Null until the roster is shown and lists Mason. Each call also stores the current page in
    // roster, which the openPlayer call below uses.
    const auto masonRow = [&]() -> const CoachPlayerListItem* {
        roster = shownPage<MacOSPlayersPage>();
        if (!roster) return nullptr;
        for (const CoachPlayerListItem& item : roster->shownPlayers())
            if (item.player.id == mason) return &item;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return masonRow() != nullptr; }, 30000)) << router->location().toStdString();
    roster->openPlayer(*masonRow());
    ASSERT_TRUE(test::waitUntil([&] { return shownPeerCard() != nullptr; }, 30000)) << describe();

    // A null link stays null through the cast, so the assertion below still catches it.
    auto* link = static_cast<KvButtonBase*>(shownPage<MacOSPlayerDetailsPage>()->fullPerformanceLink());
    ASSERT_TRUE(link);
    link->activate();
    // The performance page's own card, its cohort read (a subtitle beyond the bare year).
    MacOSPlayerPerformancePage* performance = nullptr;
    // The lambda also leaves the page in performance, whose back button is pressed later.
    ASSERT_TRUE(test::waitUntil([&] {
        performance = shownPage<MacOSPlayerPerformancePage>();
        auto* card = performance ? performance->findChild<PlayerComparisonCard*>() : nullptr;
        return card && card->isVisible() && card->title().startsWith(QStringLiteral("VS U16")) && card->subtitle().contains(QLatin1Char(' '));
    }, 30000)) << router->location().toStdString();
    EXPECT_EQ(router->location(), QStringLiteral("/players/") + mason + QStringLiteral("/performance"));

    static_cast<KvButtonBase*>(performance->backButton())->activate();
    // Waits for the record page first and for its card afterwards, so a failed return and a card
    // that stays away are reported apart.
    ASSERT_TRUE(test::waitUntil([&] { return shownPage<MacOSPlayerDetailsPage>() != nullptr; }, 15000)) << router->location().toStdString();
    EXPECT_EQ(router->location(), QStringLiteral("/players/") + mason);
    EXPECT_TRUE(test::waitUntil([&] { return shownPeerCard() != nullptr; }, 15000)) << describe();
}

} // namespace
} // namespace kv
