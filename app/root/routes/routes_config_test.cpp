/*
 * Drives the complete route table through the real router and view and checks which page appears,
 * in which shell and branch, and at what location. RouteScope prepares most tests: it settles the
 * feature flags, builds the router, signs in the chosen kind of user and only then attaches a
 * view. The table tests navigate in a new scope per row, while others walk one scope through
 * several steps to check branch memory and page arguments. Tests about timing, such as late flags
 * or a change of user, build their container by hand because they need another order of events.
 */
#include "app/root/routes/route_helpers.h"
#include "app/root/routes/routes_config.h"
#include "app/root/routes/routes_test_support.h"
#include "app/pages/sessions/comparison/macos_session_comparison_page.h"
#include "app/pages/auth/register_pages.h"
#include "app/pages/auth/reset_pages.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/gps_data_point.h"
#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/pages/error/route_error_page.h"
#include "app/pages/placeholder/placeholder_page.h"
#include "app/pages/templates/desktop/macos_template_library_page.h"
#include "app/pages/sessions/desktop/macos_create_session_page.h"
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "app/pages/sessions/desktop/macos_sessions_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "platform/base/timer_source.h"
#include "platform/router/router_view.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The n-th shell route of the table (0: the app shell, 1: the admin shell).
const StatefulShellRoute* routesShell(const GoRouter& router, int n) {
    // The count goes down only when a shell is met, so plain routes between the shells do not
    // shift the index. With n at 1 the first shell lowers it to 0 and the second is returned.
    for (const auto& base : router.config().routes)
        if (const auto* shell = std::get_if<StatefulShellRoute>(&base))
            if (n-- == 0) return shell;
    return nullptr;
}

enum class Who { waiting, signedOut, onboarding, coach, admin };

// An empty map leaves each flag at its default, which is on.
QCoro::Task<FlagStates> routesNoFlags(Ref) { co_return FlagStates{}; }
QCoro::Task<FlagStates> routesFlagsOff(Ref) {
    co_return FlagStates{{"templates", false}, {"load_management", false}};
}
// Both off, arriving a little after the first read.
QCoro::Task<FlagStates> routesFlagsOffLater(Ref) {
    // The delay keeps the flag map loading while the test makes its first navigation, so the page
    // opens before the flags can refuse it.
    co_await TimerSource::instance().sleep(Duration::fromMilliseconds(30));
    co_return FlagStates{{"templates", false}, {"load_management", false}};
}

// A router in its own scope, signed in as `who`, with the flag map settled.
struct RouteScope {
    // The steps depend on their order: the override has to be in place before anything reads the
    // flags, and the sign-in needs the router already built so that it moves by refresh, as it
    // would in a running application.
    explicit RouteScope(Who who, bool flagsOff = false) {
        container.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(flagsOff ? &routesFlagsOff : &routesNoFlags,
                                                                              Lifetime::keepAlive));
        // Waits for the flags to settle, so that a route asking for one gets its final value and
        // not the default used while loading.
        test::runTask(container.future(flagStatesProvider));
        router = container.read(routerProvider);
        refresh = container.listen(authRefreshProvider, [](const int&) {});
        auto& auth = container.notifier(authStateProvider);
        switch (who) {
        case Who::waiting: break;
        case Who::signedOut: auth.set(AuthState::loggedOut); break;
        case Who::onboarding: auth.set(AuthState::onboarding); break;
        case Who::coach:
        case Who::admin: {
            UserModel u;
            u.id = QStringLiteral("u1");
            u.role_id = who == Who::admin ? 4 : 2;
            // The record is set before the state changes, so the refresh on loggedIn already finds
            // a role and goes straight to the home of that user. The other order would pass
            // through the step of waiting for the record.
            container.notifier(userStateProvider).set(u);
            auth.set(AuthState::loggedIn);
            break;
        }
        }
        // Built last, so the view starts on the location the sign-in led to.
        view = std::make_unique<RouterView>(*router);
    }
    // Null when the page shown is of another type, which shown() uses to try the next kind.
    PlaceholderPage* placeholder() const { return qobject_cast<PlaceholderPage*>(view->currentContentWidget()); }
    RouteErrorPage* errorPage() const { return qobject_cast<RouteErrorPage*>(view->currentContentWidget()); }
    // "HomePage", or "error: <message>".
    QString shown() const {
        // The kinds are tried from the most specific to the most general. An error page must be
        // recognised before the object name is used, or its message would be lost to the
        // comparison.
        if (auto* p = placeholder()) return p->pageType();
        if (auto* w = view->currentContentWidget(); w && (w->objectName() == "LoadingScreen" || w->objectName() == "OnboardingPage"))
            return w->objectName();
        if (auto* e = errorPage()) return QStringLiteral("error: ") + e->message();
        // Built pages name themselves after their type.
        if (QWidget* w = view->currentContentWidget(); w && !w->objectName().isEmpty()) return w->objectName();
        return QStringLiteral("?");
    }
    // "app 2", "admin 6" or "full".
    QString placement() const {
        // The top entry of the root stack tells the placement: an entry carrying a shell shows one
        // of its branches, and an entry without one covers the whole window.
        const auto& top = router->rootStack().back();
        if (!top.shell) return QStringLiteral("full");
        // With two shells in the table, whatever is not the first counts as the admin shell.
        // Branch numbers start at 0, so "app 2" is the teams branch.
        const bool app = top.shell == routesShell(*router, 0);
        return (app ? QStringLiteral("app ") : QStringLiteral("admin ")) + QString::number(router->currentBranch(top.shell));
    }

    // Members are destroyed in reverse order: the view goes before the router it refers to, and
    // the container goes last.
    ProviderContainer container;
    std::shared_ptr<GoRouter> router;
    ProviderSubscription refresh;
    std::unique_ptr<RouterView> view;
};

// A row tells the kind of user, the location asked for and what must come of it. The landing place
// is filled in only where a redirect changes the path.
struct LocationRow {
    Who who;
    const char* location;
    const char* page;      // page type, or "error: message"
    const char* placement; // "full", "app N", "admin N"
    const char* landedAt;  // "" = the location itself
    const char* argument = "";
    const char* value = "";
};

TEST(RouteTable, EveryLocationOpensItsPageInItsPlace) {
    // The rows cover three outcomes. A page may open where it was asked for, a redirect may choose
    // another location, as "/metrics" becomes "/profile/metrics", or a builder may answer with an
    // error page because data is missing, as for "/teams/abc/edit" without a team. In the last
    // case the location itself stays unchanged.
    const LocationRow rows[] = {
        {Who::waiting, "/", "LoadingScreen", "full", ""},
        {Who::signedOut, "/welcome", "DesktopWelcomePage", "full", ""},
        {Who::signedOut, "/login", "DesktopLoginPage", "full", ""},
        {Who::signedOut, "/confirm-new-password", "DesktopConfirmPasswordPage", "full", ""},
        {Who::signedOut, "/register", "DesktopRegisterPage", "full", ""},
        {Who::signedOut, "/support", "ChatSupport", "full", ""},
        {Who::signedOut, "/otp", "DesktopOTPPage", "full", ""},
        {Who::signedOut, "/reset-password?email=x%2By", "DesktopResetPasswordPage", "full", ""},
        {Who::onboarding, "/role-select", "RoleSelectScreen", "full", ""},
        {Who::onboarding, "/onboarding", "OnboardingPage", "full", ""},
        {Who::signedOut, "/invite/tok1", "AcceptInvitationPage", "full", ""},
        {Who::coach, "/home", "HomePage", "app 0", ""},
        {Who::coach, "/sessions", "SessionsPage", "app 1", ""},
        {Who::coach, "/linked-pods", "MacOSLinkedPodsPage", "app 1", ""},
        {Who::coach, "/linked-pods/details/p9", "MacOSPodDetailsPage", "full", ""},
        {Who::coach, "/linked-pods/data/p9", "MacOSPodDataPage", "full", ""},
        {Who::coach, "/linked-pods/pair", "PodPairingPage", "full", ""},
        {Who::coach, "/pods", "MacOSPodManagementPage", "app 1", ""},
        {Who::coach, "/teams", "TeamsPage", "app 2", ""},
        {Who::coach, "/teams/list", "TeamsListPage", "full", ""},
        {Who::coach, "/teams/abc", "TeamDetailsPage", "full", ""},
        {Who::coach, "/teams/00000000-0000-0000-0000-000000000218", "TeamsPage", "app 2", "/teams"},
        {Who::coach, "/teams/abc/edit", "error: Team data required", "full", ""},
        {Who::coach, "/teams/abc/add-player", "AddPlayerPageUnified", "full", ""},
        {Who::coach, "/teams/abc/create-player", "CreatePlayerFormPage", "full", ""},
        {Who::coach, "/players", "PlayersPage", "app 3", ""},
        {Who::coach, "/load-management?teamId=t1", "MacOSLoadManagementPage", "app 3", ""},
        {Who::coach, "/profile", "ProfilePage", "app 4", ""},
        {Who::coach, "/profile/appearance", "ProfilePage", "app 4", ""},
        {Who::coach, "/profile/units", "ProfilePage", "app 4", ""},
        {Who::coach, "/profile/edit", "EditProfilePage", "app 4", ""},
        {Who::coach, "/profile/about", "AboutPage", "app 4", ""},
        {Who::coach, "/profile/faq", "FaqPage", "app 4", ""},
        {Who::coach, "/profile/metrics-glossary", "MetricsGlossaryPage", "app 4", ""},
        {Who::coach, "/profile/notifications", "NotificationSettingsPage", "app 4", ""},
        {Who::coach, "/profile/team-access", "TeamAccessPage", "app 4", ""},
        {Who::coach, "/profile/password-reset", "PasswordResetPage", "app 4", ""},
        {Who::coach, "/profile/preferred-sports", "PreferredSportsPage", "app 4", ""},
        {Who::coach, "/profile/metrics", "MetricsPreferencesPage", "app 4", ""},
        {Who::coach, "/profile/roles", "UserRoleSelect", "app 4", ""},
        {Who::coach, "/profile/add-role", "AddProfileFormPage", "app 4", ""},
        {Who::coach, "/profile/view-role", "UserProfilePage", "app 4", ""},
        {Who::coach, "/players/p1", "PlayerDetailsPageWrapper", "full", ""},
        {Who::coach, "/players/p1/performance", "MacOSPlayerPerformancePage", "full", ""},
        {Who::coach, "/sessions/create-session", "MacOSCreateSessionPage", "full", ""},
        {Who::coach, "/sessions/details/s1", "MacOSSessionDetailsPage", "full", ""},
        {Who::coach, "/sessions/details/s1/analytics/p1", "MacOSPlayerAnalyticsPage", "full", ""},
        {Who::coach, "/sessions/details/s1/snipping/d1", "MacOSSessionDetailsPage", "full", "/sessions/details/s1"},
        {Who::coach, "/sessions/playback", "error: File path required. Please open playback from Playback History.", "full", ""},
        {Who::coach, "/sessions/playback-history", "MacOSPlaybackHistoryPage", "full", ""},
        {Who::coach, "/notifications", "MacOSNotificationsPage", "full", ""},
        {Who::coach, "/templates?selectMode=true", "MacOSTemplateLibraryPage", "full", ""},
        {Who::coach, "/team-setup", "AddTeam", "full", ""},
        {Who::coach, "/edit/player", "error: Player data required", "full", ""},
        {Who::admin, "/admin", "AdminHomeScreen", "admin 0", ""},
        {Who::admin, "/admin/users", "UserScreen", "admin 1", ""},
        {Who::admin, "/admin/users/new", "AddUser", "admin 1", ""},
        {Who::admin, "/admin/accounts", "AccountsPage", "admin 2", ""},
        {Who::admin, "/admin/oversight", "OversightPage", "admin 3", ""},
        {Who::admin, "/admin/pods", "PodFleetPage", "admin 4", ""},
        {Who::admin, "/admin/email", "EmailStatsPage", "admin 5", ""},
        {Who::admin, "/admin/settings", "SettingScreen", "admin 6", ""},
        {Who::admin, "/admin/settings/platform", "PlatformSettingsPage", "admin 6", ""},
        {Who::admin, "/admin/settings/audit", "AuditSecurityPage", "admin 6", ""},
        {Who::admin, "/admin/settings/benchmarks", "PeerBenchmarksPage", "admin 6", ""},
        {Who::admin, "/admin/profile", "AdminProfilePage", "admin 7", ""},
        {Who::admin, "/profile/faq", "FaqPage", "admin 7", "/admin/profile/faq"},
        {Who::admin, "/profile/about", "AboutPage", "admin 7", "/admin/profile/about"},
        {Who::admin, "/profile/password-reset", "PasswordResetPage", "admin 7", "/admin/profile/password-reset"},
        {Who::admin, "/profile/notifications", "NotificationSettingsPage", "admin 7", "/admin/profile/notifications"},
        {Who::admin, "/profile", "AdminHomeScreen", "admin 0", "/admin"},
        {Who::coach, "/team-management/t1", "TeamDetailsPage", "full", "/teams/t1"},
        {Who::coach, "/team-management/t1/edit", "TeamDetailsPage", "full", "/teams/t1"},
        {Who::coach, "/player-details/p1", "PlayerDetailsPageWrapper", "full", "/players/p1"},
        {Who::admin, "/player-details/p1", "PlayerDetailsPageWrapper", "full", "/players/p1"},
        {Who::coach, "/metrics", "MetricsPreferencesPage", "app 4", "/profile/metrics"},
        {Who::coach, "/dev", "error: The page you're looking for doesn't exist.", "full", ""},
        {Who::coach, "/nowhere", "error: The page you're looking for doesn't exist.", "full", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        // A scope per row means a new container, router and sign-in, so no branch stack or return
        // URL carries over.
        RouteScope scope(row.who);
        scope.router->go(row.location);
        EXPECT_EQ(scope.shown(), QString(row.page));
        EXPECT_EQ(scope.placement(), QString(row.placement));
        // Both sides are cut at the question mark, so "/reset-password?email=x%2By" is compared as
        // "/reset-password"; the query is left to the tests that read it from the page.
        EXPECT_EQ(GoRouter::normalize(scope.router->location()).section('?', 0, 0),
                  QString(*row.landedAt ? row.landedAt : row.location).section('?', 0, 0));
        if (*row.argument) {
            ASSERT_NE(scope.placeholder(), nullptr);
            EXPECT_EQ(scope.placeholder()->argument(row.argument), QString(row.value));
        }
    }
}

// An extra travels as std::any, so the compiler cannot check it against the route. The rows pass
// the right type, a wrong type, a map with one wrong entry and a map lacking an entry, and each
// has to end on a definite page.
TEST(RouteTable, TypedExtrasChooseThePageAndWrongTypesNeverCrash) {
    const PlayerModel player = test::routeExtraPlayer();
    PlayerModel generic = player;
    // The same player with only the generic mark changed, so the mark alone explains why its
    // details lead back to the list.
    generic.is_generic = true;
    const TeamModel team = test::routeExtraTeam();
    struct Row {
        const char* location;
        std::any extra;
        const char* page;
        const char* landedAt;
        const char* argument;
        const char* value;
    };
    // Wrong types are not all treated alike. The number 42 as a whole extra, or text under
    // "memberships", is passed over and a player page still opens. A number under "teamId" on the
    // edit page is refused with the general navigation error. GPS points of the wrong type lead to
    // the session's own page.
    const std::vector<Row> rows = {
        {"/players/p1", player, "MacOSPlayerDetailsPage", "", "", ""},
        {"/players/p1", generic, "PlayersPage", "/players", "", ""},
        {"/players/p1", ExtraMap{{"player", generic}}, "PlayersPage", "/players", "", ""},
        {"/players/p1", ExtraMap{{"player", player}, {"memberships", QStringLiteral("oops")}}, "MacOSPlayerDetailsPage", "", "", ""},
        {"/players/p1", ExtraMap{{"player", player}, {"memberships", std::vector<PlayerTeamMembershipSummary>(2)}},
         "MacOSPlayerDetailsPage", "", "", ""},
        {"/players/p1", ExtraMap{{"teamId", QStringLiteral("t1")}}, "PlayerDetailsPageWrapper", "", "", ""},
        {"/players/p1", 42, "PlayerDetailsPageWrapper", "", "", ""},
        {"/teams/t1/edit", team, "EditTeamPage", "", "", ""},
        {"/teams/t1/edit", player, "error: Team data required", "", "", ""},
        {"/edit/player", ExtraMap{{"player", player}, {"teamId", QStringLiteral("t1")}}, "EditPlayerPage", "", "", ""},
        {"/edit/player", ExtraMap{{"teamId", QStringLiteral("t1")}}, "error: Player data required", "", "", ""},
        {"/edit/player", ExtraMap{{"player", player}, {"teamId", 5}}, "error: Something went wrong while navigating.", "", "", ""},
        {"/sessions/playback", ExtraMap{{"filePath", QStringLiteral("/tmp/a.csv")}}, "MacOSSessionPlaybackPage", "", "", ""},
        {"/sessions/playback", ExtraMap{{"sessionName", QStringLiteral("x")}},
         "error: File path required. Please open playback from Playback History.", "", "", ""},
        {"/sessions/details/s1/snipping/d1", ExtraMap{{"gpsDataPoints", std::make_shared<const std::vector<GPSDataPoint>>(3)}}, "MacOSSessionSnippingPage",
         "", "", ""},
        {"/sessions/details/s1/snipping/d1", ExtraMap{{"gpsDataPoints", 3}}, "MacOSSessionDetailsPage", "/sessions/details/s1", "",
         ""},
        {"/sessions/create-session", ExtraMap{{"teamId", QStringLiteral("t1")}, {"sport", QStringLiteral("netball")}},
         "MacOSCreateSessionPage", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        RouteScope scope(Who::coach);
        scope.router->go(row.location, row.extra);
        EXPECT_EQ(scope.shown(), QString(row.page));
        // Compared whole, unlike in the table test above: these locations carry no query, so any
        // difference means a redirect.
        EXPECT_EQ(scope.router->location(), QString(*row.landedAt ? row.landedAt : row.location));
        if (*row.argument) {
            ASSERT_NE(scope.placeholder(), nullptr);
            EXPECT_EQ(scope.placeholder()->argument(row.argument), QString(row.value));
        }
    }
}

TEST(RouteTable, TheComparisonTakesItsIdsFromTheQuery) {
    // Ids are split at commas, trimmed, and freed of blanks and repeats, so "a, b,,a" gives a and
    // b. A blank "ids" falls back to "sessions", but ",," is not blank: it counts as given and
    // yields no ids, so "sessions=x" is not used.
    const struct {
        const char* location;
        std::vector<QString> ids;
    } rows[] = {
        {"/sessions/compare?ids=a,%20b,,a", {"a", "b"}},
        {"/sessions/compare?ids=%20&sessions=x,y", {"x", "y"}},
        {"/sessions/compare?ids=,,&sessions=x", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        RouteScope scope(Who::coach);
        scope.router->go(row.location);
        EXPECT_EQ(scope.shown(), QStringLiteral("MacOSSessionComparisonPage"));
        EXPECT_EQ(scope.placement(), QStringLiteral("full"));
        // The cast to the concrete page is what gives access to the ids the route handed over.
        auto* page = qobject_cast<MacOSSessionComparisonPage*>(scope.view->currentContentWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->routeSessionIds(), row.ids);
    }
}

TEST(RouteTable, TheTemplateLibraryTakesSelectModeAndTeam) {
    struct Row {
        const char* location;
        ExtraMap extra;
        bool selectMode;
        std::optional<QString> teamId;
    };
    // Select mode comes from the query and needs exactly "true" in lower case; "TRUE" leaves it
    // off. The team comes from the extra map, and without one it has to be absent, not empty.
    const Row rows[] = {
        {"/templates", {}, false, std::nullopt},
        {"/templates?selectMode=true", {}, true, std::nullopt},
        {"/templates?selectMode=TRUE", {}, false, std::nullopt},
        {"/templates", ExtraMap{{"teamId", QStringLiteral("t2")}}, false, QStringLiteral("t2")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        RouteScope scope(Who::coach);
        scope.router->go(row.location, row.extra);
        // Fetched again after each navigation, since every row has its own view and page.
        auto* page = qobject_cast<MacOSTemplateLibraryPage*>(scope.view->currentContentWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->selectMode(), row.selectMode);
        EXPECT_EQ(page->teamId(), row.teamId);
    }
}

TEST(RouteTable, TheSessionRoutesBuildTheirPages) {
    // One scope serves the whole walk, so each step also shows that a page is replaced when the
    // location changes.
    RouteScope scope(Who::coach);
    scope.router->go("/sessions");
    auto* list = qobject_cast<SessionsPage*>(scope.view->currentContentWidget());
    ASSERT_NE(list, nullptr);
    // The routed widget is a wrapper here; its inner page has to exist as well.
    ASSERT_NE(list->page(), nullptr);
    scope.router->go("/sessions/details/s1");
    auto* page = qobject_cast<MacOSSessionDetailsPage*>(scope.view->currentContentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->sessionId(), "s1");
    // The create page takes the team and sport of the route's extra map.
    scope.router->go("/sessions/create-session", ExtraMap{{"teamId", QStringLiteral("t1")}, {"sport", QStringLiteral("Netball")}});
    auto* create = qobject_cast<MacOSCreateSessionPage*>(scope.view->currentContentWidget());
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->sessionTeamId(), QStringLiteral("t1"));
    // Compared in lower case, so the test fixes which sport was passed on and not how the page
    // spells it.
    EXPECT_EQ(create->sport().toLower(), "netball");
    // The same location without an extra: the team of the previous visit must not linger in the
    // new page.
    scope.router->go("/sessions/create-session");
    create = qobject_cast<MacOSCreateSessionPage*>(scope.view->currentContentWidget());
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->sessionTeamId().has_value());
    // A player's analytics of the session.
    scope.router->go("/sessions/details/s1/analytics/p1");
    auto* analytics = qobject_cast<MacOSPlayerAnalyticsPage*>(scope.view->currentContentWidget());
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(analytics->sessionId(), "s1");
    EXPECT_EQ(analytics->playerId(), "p1");
    // Without an id the builder shows the error page.
    for (const auto& base : scope.router->config().routes)
        if (const auto* route = std::get_if<GoRoute>(&base); route && route->name == "session-details") {
            // The builder is called directly with an empty state, because a matched location would
            // supply the id. The widget has no parent, so the unique_ptr has to delete it.
            std::unique_ptr<QWidget> shown(route->builder(RouterState{}));
            auto* error = qobject_cast<RouteErrorPage*>(shown.get());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->message(), "Session ID required");
            const GoRoute* child = nullptr;
            // The analytics route is a child of the details route and is looked up by name, which
            // keeps the test free of its position.
            for (const GoRoute& sub : route->routes)
                if (sub.name == "session-data") child = &sub;
            ASSERT_NE(child, nullptr);
            // One state has only the session id, one only the player id and one neither; each must
            // give the same message, so neither id may be used without the other.
            for (const std::map<QString, QString>& params : std::vector<std::map<QString, QString>>{{{"id", "s1"}}, {{"playerId", "p1"}}, {}}) {
                RouterState state;
                state.pathParameters = params;
                std::unique_ptr<QWidget> missing(child->builder(state));
                auto* e = qobject_cast<RouteErrorPage*>(missing.get());
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->message(), "Session ID and Player ID required");
            }
            // The route was found and checked, so the walk ends here; the failure after the loop
            // is reached only when no route has the name.
            return;
        }
    ADD_FAILURE() << "no session-details route";
}

// The address comes as a plain QString extra. The number 7 is no QString, so the page opens with
// an empty address instead of failing or keeping the earlier one.
TEST(RouteTable, TheCodePageTakesTextOnly) {
    RouteScope scope(Who::signedOut);
    scope.router->go("/otp", QStringLiteral("a@b.c"));
    auto* otp = qobject_cast<DesktopOTPPage*>(scope.view->currentContentWidget());
    ASSERT_NE(otp, nullptr);
    EXPECT_EQ(otp->routeEmail(), "a@b.c");
    // The location is the same as before and only the extra differs, so the page has to take up
    // the new extra.
    scope.router->go("/otp", 7);
    otp = qobject_cast<DesktopOTPPage*>(scope.view->currentContentWidget());
    ASSERT_NE(otp, nullptr);
    EXPECT_EQ(otp->routeEmail(), "");
}

TEST(RouteTable, TheResetPageTakesTheDecodedAddress) {
    RouteScope scope(Who::signedOut);
    // Form decoding applies to the query: "%2B" gives a plus sign and "%40" an at sign, while a
    // bare plus gives a space. A link therefore has to encode the plus of an address, or "x+y"
    // arrives as "x y". Without the parameter the field is empty.
    for (const auto& [location, email] : {std::pair{"/reset-password?email=x%2By%40club.com", "x+y@club.com"},
                                          std::pair{"/reset-password?email=x+y", "x y"}, std::pair{"/reset-password", ""}}) {
        scope.router->go(location);
        auto* page = qobject_cast<DesktopResetPasswordPage*>(scope.view->currentContentWidget());
        ASSERT_NE(page, nullptr) << location;
        // Read from the visible field and not from the router state, so the check covers the way
        // from the query to the page.
        EXPECT_EQ(page->emailField()->text(), QString::fromLatin1(email)) << location;
    }
}

// The third argument of goBranch tells the two ways to enter a branch apart: false returns to the
// page it last showed, true goes to its start.
TEST(RouteTable, BranchesKeepTheirOwnStacks) {
    RouteScope scope(Who::coach);
    GoRouter& r = *scope.router;
    const auto* app = routesShell(r, 0);
    r.go("/home");
    r.goBranch(app, 1, false);
    EXPECT_EQ(r.location(), "/sessions");
    // The pods page belongs to the sessions branch, so this changes the page of branch 1 without
    // leaving it.
    r.go("/pods");
    r.goBranch(app, 0, false);
    EXPECT_EQ(r.location(), "/home");
    r.goBranch(app, 1, false);
    // Had the branch lost its stack, this would be "/sessions".
    EXPECT_EQ(r.location(), "/pods");
    EXPECT_EQ(scope.shown(), "MacOSPodManagementPage");
    r.goBranch(app, 1, true); // the current branch again: back to its start
    EXPECT_EQ(r.location(), "/sessions");
    r.goBranch(app, 2, false); // never visited: its initial location
    EXPECT_EQ(r.location(), "/teams");
    // The team list has the full window, so it is pushed over the shell. The shell stays beneath
    // it, and the pop returns to the same branch and page.
    r.push("/teams/list");
    EXPECT_EQ(scope.placement(), "full");
    EXPECT_TRUE(r.pop());
    EXPECT_EQ(r.location(), "/teams");
    EXPECT_EQ(scope.placement(), "app 2");

    // The same rules in the admin shell, in a scope of its own because the role rules would send
    // an administrator away from coach pages.
    RouteScope admin(Who::admin);
    GoRouter& a = *admin.router;
    const auto* shell = routesShell(a, 1);
    a.go("/admin/users/new");
    a.goBranch(shell, 2, false);
    EXPECT_EQ(a.location(), "/admin/accounts");
    a.goBranch(shell, 1, false);
    EXPECT_EQ(a.location(), "/admin/users/new");
    // Asked for from within branch 1 itself, the reset drops the form and shows the user list.
    a.goBranch(shell, 1, true);
    EXPECT_EQ(a.location(), "/admin/users");
}

// The next user signing in on the same run starts every branch at its start.
TEST(RouteTable, SigningOutForgetsTheLastPageOfEveryBranch) {
    // The row names two pages in different branches, so the test can tell a forgotten location
    // from a forgotten branch stack.
    struct Row {
        Who who;
        const char* deep;    // the page of a branch the last user left open
        const char* other;   // a page of another branch, the last one shown
        const char* landing; // where the next user lands
        int branch;          // the branch of `deep`
        const char* start;   // its start
    };
    for (const Row& row : {Row{Who::coach, "/pods", "/players", "/home", 1, "/sessions"},
                           Row{Who::admin, "/admin/users/new", "/admin/settings/audit", "/admin", 1, "/admin/users"}}) {
        SCOPED_TRACE(row.deep);
        ProviderContainer c;
        c.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&routesNoFlags, Lifetime::keepAlive));
        // The remembered location is held before the router is built, as in the application.
        c.notifier(returnUrlProvider);
        std::shared_ptr<GoRouter> router = c.read(routerProvider);
        ProviderSubscription refresh = c.listen(authRefreshProvider, [](const int&) {});
        GoRouter& r = *router;
        // The state changes before the record here, so the redirect first waits on the sign-in
        // place and decides when the record arrives. The row's kind of user picks role 4 or role
        // 2.
        auto signInAs = [&c, &row](const char* id) {
            UserModel user;
            user.id = QString::fromLatin1(id);
            user.role_id = row.who == Who::admin ? 4 : 2;
            c.notifier(authStateProvider).set(AuthState::loggedIn);
            c.notifier(userStateProvider).set(user);
        };
        signInAs("u1");
        const StatefulShellRoute* shell = routesShell(r, row.who == Who::coach ? 0 : 1);
        r.go(row.deep);
        // Pushed on top of the deep page, so the current location at sign-out differs from the one
        // the branch would restore.
        r.push(row.other);
        ASSERT_EQ(r.location(), row.other);
        // This one change sets off the whole clean-up: the refresh leaves for the welcome page and
        // remembers the page just left, then the router's listener drops that location and the
        // branch stacks.
        c.notifier(authStateProvider).set(AuthState::loggedOut);
        c.notifier(userStateProvider).clear();
        EXPECT_EQ(r.location(), "/welcome");
        signInAs("u2");
        // Were the remembered location still there, the second user would land on the first user's
        // last page instead.
        EXPECT_EQ(r.location(), row.landing);
        // Called without a reset on purpose: a kept stack would bring back the deep page, so
        // reaching the start shows that it was forgotten.
        r.goBranch(shell, row.branch, false);
        EXPECT_EQ(r.location(), row.start);
    }
}

TEST(RouteTable, FlagsOffTurnTheirRoutesAway) {
    // The second argument turns both flags off and waits for them, so these routes are refused on
    // the first try.
    RouteScope scope(Who::coach, true);
    scope.router->go("/templates");
    // The two features have different ways out: templates lead to the coach home, load management
    // to the players list.
    EXPECT_EQ(scope.router->location(), "/home");
    scope.router->go("/load-management");
    EXPECT_EQ(scope.router->location(), "/players");
    EXPECT_FALSE(scope.container.read(templatesEnabledProvider));
    EXPECT_FALSE(scope.container.read(loadManagementEnabledProvider));
}

// Covers the gap between the first navigation and the arrival of the flags. The route is let
// through by default, then the flag change has to refresh the router and take the open page away
// without any further navigation.
TEST(RouteTable, AFeaturePageOpenedWhileTheFlagsLoadGoesWhenTheyArriveOff) {
    struct Row {
        const char* location;
        const char* after;
    };
    for (const Row& row : {Row{"/templates", "/home"}, Row{"/load-management", "/players"}}) {
        SCOPED_TRACE(row.location);
        ProviderContainer c;
        c.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&routesFlagsOffLater, Lifetime::keepAlive));
        auto router = c.read(routerProvider);
        auto refresh = c.listen(authRefreshProvider, [](const int&) {});
        UserModel coach;
        coach.id = QStringLiteral("u1");
        coach.role_id = 2;
        // Record first, then state, so the coach is fully signed in before the feature location is
        // asked for.
        c.notifier(userStateProvider).set(coach);
        c.notifier(authStateProvider).set(AuthState::loggedIn);
        // A view is attached so that the page is really open when the flags arrive, not just a
        // location in the router.
        RouterView view(*router);
        router->go(row.location);
        EXPECT_EQ(router->location(), row.location); // counted as on while loading
        // Polls because the flags come through the event loop about 30 milliseconds later; on
        // failure the location reached is printed.
        EXPECT_TRUE(test::waitUntil([&] { return router->location() == row.after; })) << router->location().toStdString();
        // Once the flags are known, the same location is refused at once, with no waiting.
        router->go(row.location);
        EXPECT_EQ(router->location(), row.after);
    }
}

// A feature is closed only by an explicit false under its own name. Loading, a failed load, an
// empty map and a map naming only another flag all leave it open, so a backend that cannot answer
// does not hide features.
TEST(FeatureFlags, ResolveFlagDefaultsToOn) {
    using A = AsyncValue<FlagStates>;
    EXPECT_TRUE(resolveFlag(A::loading(), "templates"));
    EXPECT_TRUE(resolveFlag(A::errorOf(std::runtime_error("down")), "templates"));
    EXPECT_TRUE(resolveFlag(A::data({}), "templates"));
    EXPECT_TRUE(resolveFlag(A::data({{"templates", true}}), "templates"));
    EXPECT_FALSE(resolveFlag(A::data({{"templates", false}}), "templates"));
    // The map holds a false for "templates", but "load_management" is not in it and stays on.
    EXPECT_TRUE(resolveFlag(A::data({{"templates", false}}), "load_management"));
}

// Follows an administrator from the start. The router begins at "/home", a coach page; had that
// been stored while waiting, it would count as the administrator's destination after sign-in.
TEST(RouteTable, TheStartLocationIsNeverRememberedSoAnAdministratorLandsInTheAdminShell) {
    ProviderContainer c;
    c.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&routesNoFlags, Lifetime::keepAlive));
    auto router = c.read(routerProvider);
    auto refresh = c.listen(authRefreshProvider, [](const int&) {});
    EXPECT_EQ(router->location(), "/");
    // Reading the location above built the router and ran its first redirect, so an empty return
    // URL here shows that the start was left out.
    EXPECT_FALSE(c.notifier(returnUrlProvider).peek());
    c.notifier(authStateProvider).set(AuthState::loggedOut);
    EXPECT_EQ(router->location(), "/welcome");
    // Signed in before the record has loaded, then the record says administrator.
    c.notifier(authStateProvider).set(AuthState::loggedIn);
    UserModel admin;
    admin.id = QStringLiteral("a1");
    admin.role_id = 4;
    // The record arrives last and makes the decision: with nothing stored and role 4, the target
    // is the admin home.
    c.notifier(userStateProvider).set(admin);
    EXPECT_EQ(router->location(), "/admin");
    RouterView view(*router);
    // The view is built after the landing, so this checks that the location also builds the admin
    // page and not just that its path is right.
    EXPECT_EQ(view.currentContentWidget()->objectName(), "AdminHomeScreen");
}

TEST(RouteHelpers, CompareIdsFromALocation) {
    // The helper takes the whole location and reads the query itself, with the same trimming and
    // removal of repeats as the page route; without a query the list is empty.
    EXPECT_EQ(parseCompareSessionIds(QStringLiteral("/sessions/compare?ids=a,%20b,,a")), QStringList({"a", "b"}));
    EXPECT_EQ(parseCompareSessionIds(QStringLiteral("/sessions/compare")), QStringList());
    // This one id leads to the team list instead of a details page. An ordinary id such as "t1"
    // gives no redirect, so its page opens.
    EXPECT_EQ(genericTeamDetailRedirect("00000000-0000-0000-0000-000000000218"), QString("/teams"));
    EXPECT_FALSE(genericTeamDetailRedirect("t1"));
}

} // namespace
} // namespace kv
