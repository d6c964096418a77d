// The application's frame as a user sees it: shells, loading, error and onboarding pages inside
// the root component, driven through the real router, in both themes and at both window sizes.

#include "app/root/app.h"
#include "app/root/app_gates.h"
#include "app/root/app_theme.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_nav_slot.h"
#include "app/components/kv_mobile_tab.h"
#include "app/components/kv_sidebar.h"
#include "app/root/routes/route_guards.h"
#include "app/root/routes/routes_config.h"
#include "app/root/routes/routes_test_support.h"
#include "app/models/gps_data_point.h"
#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/pages/error/route_error_page.h"
#include "app/pages/loading/loading_screen.h"
#include "app/pages/onboarding/onboarding_page.h"
#include "app/pages/placeholder/placeholder_page.h"
#include "app/pages/shells/app_shell.h"
#include "app/pages/shells/desktop_sidebar.h"
#include "app/providers/auth_providers.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/feature_flags.h"
#include "app/providers/maintenance_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/sidebar_state.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/host/color_scheme.h"
#include "platform/router/router_view.h"
#include "platform/system/connectivity_service.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The sign-in state a PagesApp is brought into. waiting leaves the auth state untouched, coach and
// admin log in with role 2 or 4, and onboarding sets only the auth state, without a user.
enum class PagesWho { waiting, coach, admin, onboarding };

// Read by capture-free overrides and rewritten by each PagesApp constructor, so two apps in one
// test share the values of the one built last.
bool& pagesFlagsOffSlot() {
    static bool off = false;
    return off;
}
bool& pagesMaintenanceSlot() {
    static bool on = false;
    return on;
}
// An empty FlagStates names no flag, and the tests that use it still see the Load section: a flag
// that is not listed counts as on. Only an explicit false turns it off.
QCoro::Task<FlagStates> pagesFlags(Ref) {
    if (pagesFlagsOffSlot()) co_return FlagStates{{"load_management", false}};
    co_return FlagStates{};
}
QCoro::Task<bool> pagesMaintenance(Ref) { co_return pagesMaintenanceSlot(); }

// The signed-in user's record without a backend (the profile pages wait for it).
class PagesUserNotifier : public UserNotifier {
public:
    // Watching the auth state ties the record to the login: it is loading until loggedIn and then
    // there without a request. Its id and role match the user PagesApp sets for a coach.
    AsyncValue<UserModel> build() override {
        if (ref().watch(authStateProvider) != AuthState::loggedIn) return AsyncValue<UserModel>::loading();
        UserModel u;
        u.id = QStringLiteral("u1");
        u.name = QStringLiteral("Dana");
        u.role_id = 2;
        return AsyncValue<UserModel>::data(u);
    }
};

struct PagesApp {
    // Builds a running application in a fixed order: slots and overrides first, then the flags,
    // then the App widget, and the sign-in last. The router therefore starts signed out and moves
    // to the user's first page by itself, so tests find a coach at "/home" and an administrator at
    // "/admin" without calling go().
    PagesApp(PagesWho who, QSize size, ThemeMode mode = ThemeMode::dark, bool flagsOff = false, bool maintenance = false,
             bool userRecord = false)
        : connectivity(std::unique_ptr<ConnectivityChecker>(checker = new FakeConnectivityChecker())) {
        F::setCurrentFlavor(Flavor::dev);
        pagesFlagsOffSlot() = flagsOff;
        pagesMaintenanceSlot() = maintenance;
        // Kept as a member as well as in the override, so a test can look directly at what the
        // application stored.
        store = std::make_shared<InMemoryPreferencesStore>();
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                             Lifetime::keepAlive));
        container.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&pagesFlags, Lifetime::keepAlive));
        container.overrideWith(underMaintenanceProvider, FutureProvider<bool>(&pagesMaintenance));
        if (userRecord)
            container.overrideWith(userProvider, NotifierProvider<UserNotifier>(Lifetime::keepAlive, [] {
                                       return std::unique_ptr<UserNotifier>(new PagesUserNotifier);
                                   }));
        // Waits for the flags before App exists, so that no shell is built while it is still
        // undecided whether Load is shown.
        test::runTask(container.future(flagStatesProvider));
        app = std::make_unique<App>(container, connectivity, &desktop);
        app->resize(size);
        app->show();
        auto& auth = container.notifier(authStateProvider);
        if (who == PagesWho::coach || who == PagesWho::admin) {
            UserModel u;
            u.id = QStringLiteral("u1");
            u.role_id = who == PagesWho::admin ? 4 : 2;
            // The user comes before the auth state: whatever reacts to the login already finds the
            // role it needs to choose between the two shells.
            container.notifier(userStateProvider).set(u);
            auth.set(AuthState::loggedIn);
        } else if (who == PagesWho::onboarding) {
            auth.set(AuthState::onboarding);
        }
        test::runTask(container.notifier(themeModeProvider).setThemeMode(mode));
        // Gives the sign-in, the first navigation and the theme change time to run before a test
        // looks at the window.
        settle(300);
        // A slow run can leave the theme change mid-way after the wait: finish it.
        if (ThemeManager* m = app->theme()->manager(); m->isAnimating()) m->animation()->setCurrentTime(ThemeManager::kAnimationMs);
    }
    // Lets the event loop run for the whole time, since the predicate never becomes true.
    // Navigation and clicks are followed by this; steps with an animation pass a longer time.
    void settle(int ms = 30) { test::waitUntil([] { return false; }, ms); }
    GoRouter& router() { return *container.read(routerProvider); }
    void go(const QString& location) {
        router().go(location);
        settle();
    }
    template <typename W>
    W* find() const { return app->findChild<W*>(); }
    QWidget* page() const { return app->routerView()->currentContentWidget(); }
    // Placeholder pages share one class and are told apart by their page type, other pages by
    // object name. Without a page the result is an empty string.
    QString pageName() const {
        if (auto* p = qobject_cast<PlaceholderPage*>(page())) return p->pageType();
        return page() ? page()->objectName() : QString();
    }
    // The sidebar of the shell shown now (a new shell is built for every location).
    // (Pages of earlier locations wait for their deferred deletion, so look below the current one.)
    AppShell* shell() const {
        // Climbs from the current page to its shell. The result is null for a full-screen page and
        // for the administrator's pages, as neither lies inside an AppShell.
        for (QWidget* w = page(); w; w = w->parentWidget())
            if (auto* s = qobject_cast<AppShell*>(w)) return s;
        return nullptr;
    }
    DesktopSidebar* sidebar() const {
        auto* s = shell();
        // A sidebar that exists but is hidden counts as none, which is how the tests recognise the
        // narrow layout.
        return s && s->sidebar()->isVisible() ? s->sidebar() : nullptr;
    }
    SidebarItemTile* tile(const QString& label) const {
        // Needs a visible sidebar, because its pointer is used unchecked. A label without a tile
        // gives null, which the test for the switched-off Load section relies on.
        for (auto* t : sidebar()->tiles())
            if (t->item().label == label) return t;
        return nullptr;
    }

    // Has to stay above connectivity. Members are initialised in declaration order, and the
    // constructor assigns this pointer while initialising connectivity; declared below it, the
    // nullptr here would overwrite the pointer afterwards. The service owns the object.
    FakeConnectivityChecker* checker = nullptr;
    ConnectivityService connectivity;
    MemoryColorSchemeSource desktop; // the desktop states no light/dark preference
    std::shared_ptr<InMemoryPreferencesStore> store;
    ProviderContainer container;
    // Declared last and so destroyed first, while the container, the connectivity service and the
    // desktop source it was built with still exist.
    std::unique_ptr<App> app;
};

TEST(AppPages, SnapshotsOfEveryFramePageInBothThemesAndSizes) {
    struct Shot {
        const char* name;
        PagesWho who;
        const char* location;
        const char* page;
        bool maintenance;
    };
    // Each shot is taken in two themes and two sizes, and each time in a new application: 8 shots
    // make 32 runs.
    const Shot shots[] = {
        {"app_shell_home", PagesWho::coach, "/home", "HomePage", false},
        {"app_shell_load", PagesWho::coach, "/load-management", "MacOSLoadManagementPage", false},
        {"admin_shell", PagesWho::admin, "/admin/settings", "SettingScreen", false},
        {"loading", PagesWho::waiting, "/", "LoadingScreen", false},
        {"route_error", PagesWho::coach, "/nowhere", "RouteErrorPage", false},
        {"full_screen_placeholder", PagesWho::coach, "/sessions/playback-history", "MacOSPlaybackHistoryPage", false},
        {"onboarding", PagesWho::onboarding, "/onboarding", "OnboardingPage", false},
        {"maintenance", PagesWho::coach, "/home", "HomePage", true},
    };
    for (const auto& shot : shots) {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
                SCOPED_TRACE(shot.name);
                PagesApp a(shot.who, size, mode, false, shot.maintenance);
                // The loading shot stays where the application starts; with nobody signed in it is
                // already on the loading page.
                if (QString(shot.location) != "/") a.go(shot.location);
                // Fixes the point of the animation, so the snapshot does not depend on how long
                // the run took.
                if (auto* loading = a.app->findChild<LoadingScreen*>()) loading->setElapsedForTesting(2600);
                EXPECT_EQ(a.pageName(), QString(shot.page));
                // In the maintenance shot the router still reports HomePage: the gate covers the
                // page and does not change the location.
                EXPECT_EQ(a.app->maintenanceGate()->showsMaintenance(), shot.maintenance);
                // Name and theme go in through one two-argument call, so text already inserted is
                // not searched for placeholders. The first shot gives
                // "nav_app_shell_home_light_1400x900".
                test::saveSnapshot(a.app.get(), QStringLiteral("nav_%1_%2_%3x%4")
                                                     .arg(shot.name, mode == ThemeMode::light ? "light" : "dark")
                                                     .arg(size.width())
                                                     .arg(size.height()));
            }
        }
    }
}

TEST(AppPages, ClickingThroughTheSidebarFollowsTheLocation) {
    PagesApp a(PagesWho::coach, QSize(1400, 900));
    ASSERT_NE(a.sidebar(), nullptr);
    EXPECT_TRUE(a.tile("Home")->isSelected());
    struct Step {
        const char* tap;
        const char* location;
        const char* selected;
    };
    // Tiles are looked up by label at each step instead of being kept, because each new location
    // brings a new shell with new tiles.
    const Step steps[] = {
        {"Sessions", "/sessions", "Sessions"}, {"Teams", "/teams", "Teams"},    {"Players", "/players", "Players"},
        {"Load", "/load-management", "Load"},  {"Profile", "/profile", "Profile"}, {"Home", "/home", "Home"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tap);
        QTest::mouseClick(a.tile(step.tap), Qt::LeftButton);
        a.settle();
        EXPECT_EQ(a.router().location(), QString(step.location));
        EXPECT_TRUE(a.tile(step.selected)->isSelected());
        // The load page belongs to the players branch but has a tile of its own, so it is worth
        // checking that Players is not marked along with it.
        if (QString(step.tap) == "Load") {
            EXPECT_FALSE(a.tile("Players")->isSelected());
        }
    }
    // The branch shown again: back to its first page.
    a.go("/profile/faq");
    EXPECT_TRUE(a.tile("Profile")->isSelected());
    // The tile is already selected at this point. Tapping it must still do something: leave
    // "/profile/faq" for the branch's first page.
    QTest::mouseClick(a.tile("Profile"), Qt::LeftButton);
    a.settle();
    EXPECT_EQ(a.router().location(), "/profile");
    // Keyboard: Enter on a focused tile.
    a.tile("Teams")->setFocus(Qt::TabFocusReason);
    // The key is sent to a freshly looked-up tile, and the location proves that Return acts like a
    // click.
    QTest::keyClick(a.tile("Teams"), Qt::Key_Return);
    a.settle();
    EXPECT_EQ(a.router().location(), "/teams");
}

TEST(AppPages, LoadManagementOffHidesItsSectionAndProfileIsFour) {
    PagesApp a(PagesWho::coach, QSize(1400, 900), ThemeMode::dark, true);
    EXPECT_EQ(a.tile("Load"), nullptr);
    // Six tiles without the Load one. Profile then moves up to index 4, which the next lines check
    // on the widget and on the index function.
    EXPECT_EQ(a.sidebar()->tiles().size(), 5);
    a.go("/profile");
    EXPECT_TRUE(a.sidebar()->tiles()[4]->isSelected());
    // Arguments are the branch, the location and whether Load is shown. Branch 4 is tile 4 when
    // Load is off, but tile 5 when it is on, because Load then takes position 4. Branch 3 at the
    // load page is that tile 4 and not tile 3.
    EXPECT_EQ(AppShell::desktopSidebarIndex(4, "/profile", false), 4);
    EXPECT_EQ(AppShell::desktopSidebarIndex(4, "/profile", true), 5);
    EXPECT_EQ(AppShell::desktopSidebarIndex(3, "/load-management", true), 4);
    // A branch number outside the known ones falls back to the first tab.
    EXPECT_EQ(AppShell::branchToMobileIndex(9), 0);
}

TEST(AppPages, CollapsingIsStoredAndTheWidthFollows) {
    PagesApp a(PagesWho::coach, QSize(1400, 900));
    EXPECT_EQ(a.sidebar()->targetWidth(), DesktopSidebar::kExpandedWidth);
    EXPECT_TRUE(a.sidebar()->findChild<QWidget*>("sidebarSection_Navigation")->isVisible());
    QTest::mouseClick(a.sidebar()->toggleButton(), Qt::LeftButton);
    // targetWidth() is the goal and width() the size reached so far; the longer wait lets the rail
    // finish moving before both are compared.
    a.settle(300);
    EXPECT_TRUE(a.container.read(sidebarCollapsedProvider));
    EXPECT_EQ(a.sidebar()->targetWidth(), DesktopSidebar::kCollapsedWidth);
    EXPECT_EQ(a.sidebar()->width(), DesktopSidebar::kCollapsedWidth);
    EXPECT_FALSE(a.tile("Home")->showsLabel());
    // Section titles belong to the expanded rail only.
    EXPECT_FALSE(a.sidebar()->findChild<QWidget*>("sidebarSection_Navigation")->isVisible());
    // Reads the store itself and not the provider, which proves that the choice was written. It is
    // kept as the text "true".
    EXPECT_EQ(test::runTask(a.store->getString("desktop_sidebar_collapsed")), QString("true"));
    test::saveSnapshot(a.app.get(), "nav_app_shell_collapsed_dark_1400x900");
    // A new run reads the stored flag.
    PagesApp again(PagesWho::coach, QSize(1400, 900));
    test::runTask(again.store->setString("desktop_sidebar_collapsed", "true"));
    // This application has its own store, and the flag was written after it had started.
    // Invalidating makes the provider read the store again; the stored value arrives later, hence
    // the read that starts it and the wait before the last check.
    again.container.invalidate(sidebarCollapsedProvider);
    again.container.read(sidebarCollapsedProvider);
    again.settle(100);
    EXPECT_TRUE(again.container.read(sidebarCollapsedProvider));
}

TEST(AppPages, NarrowWindowsUseTheTabBars) {
    // The sizes sit on either side of the limits: the application shell shows tabs at 1023 and the
    // sidebar at 1024, the administrator's shell shows tabs at 599 and the rail at 600.
    PagesApp a(PagesWho::coach, QSize(1023, 768));
    ASSERT_NE(a.shell(), nullptr);
    auto* bar = a.shell()->tabBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(a.sidebar(), nullptr);
    // The bar is clicked by position: tab 2 is Teams, after Home and Sessions.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    a.settle();
    EXPECT_EQ(a.router().location(), "/teams");
    a.go("/load-management");
    // The bar is fetched again, because going to another location has replaced the shell that the
    // earlier pointer came from.
    EXPECT_EQ(a.shell()->tabBar()->currentTab(), 4); // Load has its own tab
    a.app->resize(1024, 768);
    a.settle();
    EXPECT_NE(a.sidebar(), nullptr);
    test::saveSnapshot(a.app.get(), "nav_app_shell_1024_switch");

    PagesApp admin(PagesWho::admin, QSize(599, 700));
    auto* shell = admin.app->findChild<AdminShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_FALSE(shell->usesRail());
    EXPECT_TRUE(shell->tabBar()->isVisible());
    admin.app->resize(600, 700);
    admin.settle();
    EXPECT_TRUE(admin.app->findChild<AdminShell*>()->usesRail());
}

// Every shell offers each of its destinations and Log Out at every width.
TEST(AppPages, EveryShellOffersEveryDestinationAndSignOutAtEveryWidth) {
    struct Row {
        PagesWho who;
        QSize size;
    };
    const Row rows[] = {{PagesWho::coach, QSize(1400, 900)}, {PagesWho::coach, QSize(1023, 768)}, {PagesWho::coach, QSize(560, 700)},
                        {PagesWho::admin, QSize(1400, 900)}, {PagesWho::admin, QSize(599, 700)}};
    // Both lists are in the order of the controls on screen, so the same index serves for the
    // control and for the location it must lead to.
    const QStringList coach{"/home", "/sessions", "/teams", "/players", "/load-management", "/profile"};
    const QStringList admin{"/admin",      "/admin/users", "/admin/accounts", "/admin/oversight",
                            "/admin/pods", "/admin/email", "/admin/settings", "/admin/profile"};
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(row.who == PagesWho::coach ? "coach" : "admin").arg(row.size.width()).toStdString());
        PagesApp a(row.who, row.size);
        const QStringList& destinations = row.who == PagesWho::coach ? coach : admin;
        // The control that reaches the n-th destination, or Log Out after them.
        auto tap = [&](int n) {
            if (auto* shell = a.shell()) {
                if (shell->usesDesktopLayout()) {
                    // In the wide layout Log Out is no tile but the footer. With six destinations,
                    // indexes 0 to 5 are tiles and index 6 goes to the footer.
                    if (n < shell->sidebar()->tiles().size()) QTest::mouseClick(shell->sidebar()->tiles()[n], Qt::LeftButton);
                    else QTest::mouseClick(shell->findChild<DesktopSidebarFooter*>(), Qt::LeftButton);
                } else {
                    PhoneTabBar* bar = shell->tabBar();
                    // One more label than destinations, as Log Out is the last tab. A failed
                    // ASSERT here leaves only this lambda, not the test.
                    ASSERT_EQ(bar->labels().size(), destinations.size() + 1);
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(n).center());
                }
                return;
            }
            auto* shell = a.app->findChild<AdminShell*>();
            ASSERT_NE(shell, nullptr);
            if (shell->usesRail()) {
                // usesRail() has to be true for this cast to hold; in the tab layout the branch
                // below takes the other widget.
                const QList<KvNavSlot*> railSlots = static_cast<KvSidebar*>(shell->rail())->slotWidgets();
                ASSERT_EQ(railSlots.size(), destinations.size() + 1);
                QTest::mouseClick(railSlots[n], Qt::LeftButton);
            } else {
                auto* bar = static_cast<KvMobileTab*>(shell->tabBar());
                ASSERT_EQ(bar->items().size(), destinations.size() + 1);
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->slotRect(n).center());
            }
        };
        // Goes backwards because the application starts on the first destination. Forwards, the
        // first tap would not change the location and would prove nothing; this way each tap has
        // to move.
        for (int i = int(destinations.size()) - 1; i >= 0; --i) {
            tap(i);
            a.settle();
            EXPECT_EQ(a.router().location(), destinations[i]);
        }
        if (row.who == PagesWho::admin) {
            auto* shell = a.app->findChild<AdminShell*>();
            test::saveSnapshot(a.app.get(), QStringLiteral("nav_admin_shell_%1_dark_%2x%3")
                                                 .arg(shell->usesRail() ? "rail" : "tabs")
                                                 .arg(row.size.width())
                                                 .arg(row.size.height()));
        } else if (!a.shell()->usesDesktopLayout()) {
            test::saveSnapshot(a.app.get(), QStringLiteral("nav_app_shell_tabs_dark_%1x%2").arg(row.size.width()).arg(row.size.height()));
        }
        tap(int(destinations.size()));
        a.settle(100);
        {
            // Both shells ask first, as the profile's sign-out does.
            const char* name = row.who == PagesWho::admin ? "adminSignOutDialog" : "signOutDialog";
            KvDialog* question = nullptr;
            // Searches the widgets of the whole process, so the dialog is found whichever parent
            // it has. Hidden ones are passed over.
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == name && w->isVisible()) question = qobject_cast<KvDialog*>(w);
            ASSERT_NE(question, nullptr);
            // Opening the question must not sign anyone out; only the primary button does.
            EXPECT_EQ(a.container.read(authStateProvider), AuthState::loggedIn);
            QTest::mouseClick(question->primaryButton(), Qt::LeftButton);
            a.settle(100);
        }
        EXPECT_EQ(a.container.read(authStateProvider), AuthState::loggedOut);
        EXPECT_EQ(a.router().location(), "/welcome");
    }
}

TEST(AppPages, TheAdminShellIsOnlyForAdministrators) {
    PagesApp coach(PagesWho::coach, QSize(1400, 900));
    // Guarded in both directions: a coach sent to an administrator's page ends at "/home", and an
    // administrator sent to a coach's page ends at "/admin".
    coach.go("/admin/users");
    EXPECT_EQ(coach.router().location(), "/home");
    EXPECT_EQ(coach.app->findChild<AdminShell*>(), nullptr);

    PagesApp admin(PagesWho::admin, QSize(1400, 900));
    EXPECT_EQ(admin.router().location(), "/admin");
    auto* rail = admin.app->findChild<KvSidebar*>();
    ASSERT_NE(rail, nullptr);
    KvNavSlot* users = nullptr;
    // Finds the slot by its id, so the test does not depend on the order of the rail.
    for (auto* slot : rail->slotWidgets())
        if (slot->item().id == KvNavId::adminUsers) users = slot;
    ASSERT_NE(users, nullptr);
    QTest::mouseClick(users, Qt::LeftButton);
    admin.settle();
    EXPECT_EQ(admin.router().location(), "/admin/users");
    EXPECT_EQ(admin.pageName(), "UserScreen");
    admin.go("/sessions");
    EXPECT_EQ(admin.router().location(), "/admin");
}

TEST(AppPages, TheErrorPageForAnUnknownLocationLeadsHome) {
    PagesApp a(PagesWho::coach, QSize(1400, 900));
    a.go("/nowhere");
    auto* error = qobject_cast<RouteErrorPage*>(a.page());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "The page you're looking for doesn't exist.");
    // go() replaced the location instead of adding to it, so nothing lies beneath the error page
    // and only the way home is offered.
    EXPECT_FALSE(error->offersGoBack());
    EXPECT_TRUE(error->findChild<QWidget*>("goBack")->isHidden());
    QTest::mouseClick(error->findChild<KvButton*>("goHome"), Qt::LeftButton);
    a.settle();
    EXPECT_EQ(a.router().location(), "/home");
    // The first argument is the router's error, the second a message for the user, which wins when
    // given. Without either the text is the general one. An error such as a redirect loop gets the
    // navigation text, whereas the unknown location above got the one about a missing page.
    EXPECT_EQ(RouteErrorPage::messageFor(std::nullopt, std::nullopt), "An unexpected error occurred.");
    EXPECT_EQ(RouteErrorPage::messageFor(QString("redirect loop"), std::nullopt), "Something went wrong while navigating.");
    EXPECT_EQ(RouteErrorPage::messageFor(QString("no routes for location: /x"), QString("Team ID required")), "Team ID required");
    // With a page beneath, "GO BACK" is offered.
    a.router().push("/teams/t1/edit");
    a.settle();
    auto* missing = qobject_cast<RouteErrorPage*>(a.page());
    ASSERT_NE(missing, nullptr);
    // The edit page was pushed without the team it needs as its extra, so the error page stands in
    // its place, this time with "/home" beneath it.
    EXPECT_EQ(missing->message(), "Team data required");
    EXPECT_TRUE(missing->offersGoBack());
    QTest::mouseClick(missing->findChild<KvButton*>("goBack"), Qt::LeftButton);
    a.settle();
    EXPECT_EQ(a.router().location(), "/home");
}

// The patterns of every route that opens full-screen for a signed-in user: top-level pages and
// shell children on the root navigator, with what lies below them.
void fullScreenPatterns(const GoRoute& route, const QString& parent, bool fullScreen, const NavigatorKey* root, QStringList& out) {
    // An absolute route path is taken as it is and a relative one is attached to its parent:
    // "/teams" and "list" give "/teams/list". Under "/" no second slash is added, so "list" gives
    // "/list".
    QString path = route.path.startsWith('/') ? route.path : (parent == "/" ? "/" : parent + "/") + route.path;
    // Full-screen is inherited: once a route sits on the root navigator, the routes below it count
    // as well.
    const bool here = fullScreen || route.parentNavigatorKey == root;
    const bool signedOut = path == "/" || isPublicRoute(path) || isOnboardingRoute(path);
    // Routes without a builder show no page of their own, and the start, public and onboarding
    // pages are not for a signed-in user; none of these is listed.
    if (here && route.builder && !signedOut) out << path;
    // The children are visited even when the route itself was left out.
    for (const GoRoute& child : route.routes) fullScreenPatterns(child, path, here, root, out);
}

// Matches the object name or the accessible name, since some controls are known only by the
// latter. Hidden widgets are skipped, and null means that no visible one matches.
QWidget* visibleNamed(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible() && (w->objectName() == name || w->accessibleName() == name)) return w;
    return nullptr;
}

// Every full-screen page has a back control and answers Escape, Alt+Left, Backspace and the
// mouse's back button, whether opened over a page or on its own.
TEST(AppPages, EveryFullScreenPageHasAWayBack) {
    const PlayerModel player = test::routeExtraPlayer();
    const TeamModel team = test::routeExtraTeam();
    struct Row {
        const char* location;
        // Empty for pages that need only their location. The others get the object or map the
        // route expects and would otherwise show no proper page.
        std::any extra;
        const char* back;   // the back control's object or accessible name
        const char* parent; // where the page leads back to when nothing lies beneath it
    };
    const std::vector<Row> rows = {
        {"/linked-pods/details/p9", {}, "pageBack", "/linked-pods"},
        {"/linked-pods/data/p9", {}, "pageBack", "/linked-pods"},
        {"/linked-pods/pair", {}, "pageBack", "/linked-pods"},
        {"/teams/list", {}, "pageBack", "/teams"},
        {"/teams/t1", {}, "pageBack", "/teams"},
        {"/teams/t1/edit", team, "pageBack", "/teams/t1"},
        {"/teams/t1/add-player", {}, "pageBack", "/teams/t1"},
        {"/teams/t1/create-player", {}, "pageBack", "/teams/t1"},
        {"/players/p1", {}, "pageBack", "/players"},
        {"/players/p1/performance", {}, "pageBack", "/players/p1"},
        {"/players/p1/return-to-play?name=Lucas", {}, "pageBack", "/players"},
        {"/sessions/create-session", {}, "Cancel", "/sessions"},
        {"/sessions/compare?ids=a,b", {}, "pageBack", "/sessions"},
        {"/sessions/details/s1", {}, "detailsBack", "/sessions"},
        {"/sessions/details/s1/analytics/p1", {}, "pageBack", "/sessions/details/s1"},
        {"/sessions/details/s1/snipping/d1", ExtraMap{{"gpsDataPoints", std::make_shared<const std::vector<GPSDataPoint>>(3)}}, "pageBack",
         "/sessions/details/s1"},
        {"/sessions/playback", ExtraMap{{"filePath", QStringLiteral("/tmp/a.csv")}}, "pageBack", "/sessions"},
        {"/sessions/playback-history", {}, "pageBack", "/sessions"},
        {"/notifications", {}, "pageBack", "/home"},
        {"/templates", {}, "Back", "/home"},
        {"/team-setup", {}, "pageBack", "/home"},
        {"/edit/player", ExtraMap{{"player", player}}, "pageBack", "/home"},
    };
    PagesApp a(PagesWho::coach, QSize(1400, 900));
    // The table covers every full-screen route.
    QStringList patterns, covered;
    // Top-level routes start as full-screen. Routes inside a shell's branches start as not
    // full-screen and become so only through the root navigator key.
    for (const auto& base : a.router().config().routes) {
        if (const auto* route = std::get_if<GoRoute>(&base)) fullScreenPatterns(*route, "", true, &rootNavigatorKey, patterns);
        else
            for (const ShellBranch& branch : std::get<StatefulShellRoute>(base).branches)
                for (const GoRoute& route : branch.routes) fullScreenPatterns(route, "", false, &rootNavigatorKey, patterns);
    }
    // Drops the query before comparing, so "/sessions/compare?ids=a,b" counts as
    // "/sessions/compare".
    auto here = [&] { return GoRouter::normalize(a.router().location()).section('?', 0, 0); };
    enum class Way { control, escape, altLeft, backspace, mouse };
    for (const Row& row : rows) {
        const QString location = GoRouter::normalize(row.location).section('?', 0, 0);
        for (bool pushed : {true, false}) {
            for (Way way : {Way::control, Way::escape, Way::altLeft, Way::backspace, Way::mouse}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 way %3").arg(row.location).arg(pushed ? "pushed" : "alone").arg(int(way)).toStdString());
                // One application serves all the combinations, so each starts again from "/home".
                // That is also the page beneath when the row is pushed.
                a.go("/home");
                if (pushed) a.router().push(row.location, row.extra);
                else a.router().go(row.location, row.extra);
                a.settle();
                ASSERT_EQ(here(), location);
                // Records the route's pattern and not the concrete location, so it can be compared
                // with the patterns gathered from the router's configuration.
                covered << a.router().currentPage().state.fullPath;
                QWidget* back = visibleNamed(a.page(), row.back);
                ASSERT_NE(back, nullptr) << "no back control";
                switch (way) {
                case Way::control: QTest::mouseClick(back, Qt::LeftButton); break;
                // Keys go to a focused control that does not take them, or to the window.
                case Way::escape: QTest::keyClick(back, Qt::Key_Escape); break;
                case Way::altLeft: QTest::keyClick(back, Qt::Key_Left, Qt::AltModifier); break;
                case Way::backspace:
                    // A focused text field would keep Backspace for itself, so the focus is
                    // removed and the key goes to the window.
                    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
                    QTest::keyClick(a.app.get(), Qt::Key_Backspace);
                    break;
                case Way::mouse: QTest::mouseClick(a.page(), Qt::BackButton, {}, QPoint(5, 5)); break;
                }
                a.settle();
                // Off the page, onto the one beneath or where it belongs; never a dead end.
                EXPECT_NE(here(), location);
                // A pushed page may return to "/home" beneath it or to its own parent. Opened
                // alone, it has only the parent to go to.
                const QStringList allowed = pushed ? QStringList{"/home", row.parent} : QStringList{row.parent};
                EXPECT_TRUE(allowed.contains(here())) << here().toStdString();
            }
        }
    }
    covered.removeDuplicates();
    // A full-screen route added to the router without a row in the table fails here.
    for (const QString& pattern : patterns) EXPECT_TRUE(covered.contains(pattern)) << "no row for " << pattern.toStdString();
    // A text field keeps its Backspace.
    a.go("/sessions/create-session");
    auto* name = a.page()->findChild<QLineEdit*>("sessionName");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "U12");
    // The field loses one character, "U12" becoming "U1", and the page stays open: the key is used
    // once and not also as a way back.
    QTest::keyClick(name, Qt::Key_Backspace);
    a.settle();
    EXPECT_EQ(here(), "/sessions/create-session");
    EXPECT_EQ(name->text(), "U1");
    // A shell page with nothing beneath it stays.
    a.go("/teams");
    QTest::keyClick(a.app.get(), Qt::Key_Escape);
    a.settle();
    EXPECT_EQ(here(), "/teams");
}

// Pages with no place in the sidebar are reached by clicking from one that has: each click goes
// to the control of that name on the page shown, and the last lands on the page wanted.
TEST(AppPages, EveryPageIsReachedByClicking) {
    struct Row {
        const char* start;
        QStringList clicks;
        const char* location;
        const char* page;
    };
    // Each click is made on the page the previous one opened. In the last row "teamsCardView"
    // leads to the list, and only there is "teamsListCreate" found, which leads to the team setup.
    const Row rows[] = {
        {"/profile", {"sidebarEntry_pods"}, "/linked-pods", "MacOSLinkedPodsPage"},
        {"/profile", {"sidebarEntry_pods", "podManageButton"}, "/pods", "MacOSPodManagementPage"},
        {"/profile", {"editProfile"}, "/profile/edit", "EditProfilePage"},
        {"/profile", {"sidebarEntry_glossary", "openFullGlossary"}, "/profile/metrics-glossary", "MetricsGlossaryPage"},
        {"/teams", {"teamsCardView"}, "/teams/list", "TeamsListPage"},
        {"/teams", {"teamsCardView", "teamsListCreate"}, "/team-setup", "AddTeam"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        // The last argument supplies the user's record, without which the profile pages would stay
        // waiting.
        PagesApp a(PagesWho::coach, QSize(1400, 900), ThemeMode::dark, false, false, true);
        a.go(row.start);
        // Each row on its own: a missing control ends only its row.
        [&] {
            for (const QString& name : row.clicks) {
                // Looked up on the current page for each click, since the click before may have
                // replaced it.
                QWidget* control = visibleNamed(a.page(), name);
                ASSERT_NE(control, nullptr) << "no " << name.toStdString() << " on " << a.pageName().toStdString();
                QTest::mouseClick(control, Qt::LeftButton);
                a.settle();
            }
            EXPECT_EQ(a.router().location(), QString(row.location));
            EXPECT_EQ(a.pageName(), QString(row.page));
            test::saveSnapshot(a.app.get(), QStringLiteral("nav_reached_%1_dark_1400x900").arg(QString(row.page)));
        }();
    }
}

// The linked pods belong to the sessions branch however they are opened, and lead back there.
TEST(AppPages, TheLinkedPodsMarkTheirBranchAndLeadBack) {
    for (bool fromProfile : {true, false}) {
        SCOPED_TRACE(fromProfile ? "from the profile" : "by location");
        PagesApp a(PagesWho::coach, QSize(1400, 900), ThemeMode::dark, false, false, true);
        if (fromProfile) {
            a.go("/profile");
            QWidget* pods = visibleNamed(a.page(), "sidebarEntry_pods");
            ASSERT_NE(pods, nullptr);
            QTest::mouseClick(pods, Qt::LeftButton);
            a.settle();
        } else {
            a.go("/linked-pods");
        }
        ASSERT_EQ(a.router().location(), "/linked-pods");
        ASSERT_NE(a.sidebar(), nullptr);
        // Gathers all the selected tiles instead of asking one, so a second marked tile, such as
        // Profile, fails the comparison.
        QStringList selected;
        for (auto* t : a.sidebar()->tiles())
            if (t->isSelected()) selected << t->item().label;
        EXPECT_EQ(selected, QStringList{"Sessions"});
        QWidget* back = visibleNamed(a.page(), "pageBack");
        ASSERT_NE(back, nullptr);
        QTest::mouseClick(back, Qt::LeftButton);
        a.settle();
        // Also holds when the page was opened from the profile: back follows the branch and not
        // the path taken.
        EXPECT_EQ(a.router().location(), "/sessions");
        EXPECT_TRUE(a.tile("Sessions")->isSelected());
    }
    // The tab bar of narrow windows marks the same branch.
    PagesApp narrow(PagesWho::coach, QSize(1000, 768));
    narrow.go("/linked-pods");
    ASSERT_NE(narrow.shell(), nullptr);
    // Tab 1 is Sessions. A width of 1000 is below the limit of 1024, so the tab bar is in use.
    EXPECT_EQ(narrow.shell()->tabBar()->currentTab(), 1);
}

// Returns the first visible widget of that name, or null when there is none or it is no KvDialog.
// Closed dialogs that still exist are ignored, so the same call serves for waiting until one
// appears and until it is gone.
KvDialog* shownDialogNamed(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<KvDialog*>(w);
    return nullptr;
}

// The console's Log Out asks first, as its settings page's Sign out does: cancelling keeps the
// administrator signed in where they were, confirming signs out to the welcome page.
TEST(AppPages, TheAdminRailSignOutAsksFirst) {
    for (bool rail : {true, false}) {
        SCOPED_TRACE(rail ? "rail" : "tab bar");
        PagesApp a(PagesWho::admin, rail ? QSize(1400, 900) : QSize(599, 700));
        a.go("/admin/users");
        auto tapSignOut = [&] {
            // The shell is looked up on each tap, as the lambda is used twice with navigation and
            // a dialog in between.
            auto* shell = a.app->findChild<AdminShell*>();
            ASSERT_NE(shell, nullptr);
            if (rail) {
                // Log Out is the last slot of the rail and, below, the last item of the tab bar,
                // so neither needs a fixed index.
                QTest::mouseClick(static_cast<KvSidebar*>(shell->rail())->slotWidgets().last(), Qt::LeftButton);
            } else {
                auto* bar = static_cast<KvMobileTab*>(shell->tabBar());
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->slotRect(int(bar->items().size()) - 1).center());
            }
        };
        tapSignOut();
        // An ASSERT, because the next lines use the dialog without checking it for null.
        ASSERT_TRUE(test::waitUntil([] { return shownDialogNamed("adminSignOutDialog") != nullptr; }, 2000));
        EXPECT_EQ(shownDialogNamed("adminSignOutDialog")->shownTitle(), "SIGN OUT");
        QTest::mouseClick(shownDialogNamed("adminSignOutDialog")->secondaryButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([] { return shownDialogNamed("adminSignOutDialog") == nullptr; }, 2000));
        // Time for a sign-out that should not happen to show itself before the state is checked.
        a.settle(100);
        EXPECT_EQ(a.container.read(authStateProvider), AuthState::loggedIn);
        EXPECT_EQ(a.router().location(), "/admin/users");
        tapSignOut();
        ASSERT_TRUE(test::waitUntil([] { return shownDialogNamed("adminSignOutDialog") != nullptr; }, 2000));
        QTest::mouseClick(shownDialogNamed("adminSignOutDialog")->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return a.router().location() == "/welcome"; }, 3000));
        EXPECT_EQ(a.container.read(authStateProvider), AuthState::loggedOut);
    }
}

// "System" follows the desktop's light/dark preference, and its changes while running.
TEST(AppPages, TheSystemThemeFollowsTheDesktopAndItsChanges) {
    EXPECT_EQ(AppThemeBinding::brightnessFor(ColorScheme::dark), Brightness::dark);
    EXPECT_EQ(AppThemeBinding::brightnessFor(ColorScheme::light), Brightness::light);
    // A desktop that states no preference counts as light.
    EXPECT_EQ(AppThemeBinding::brightnessFor(std::nullopt), Brightness::light);
    PagesApp a(PagesWho::coach, QSize(1400, 900), ThemeMode::system);
    ThemeManager* manager = a.app->theme()->manager();
    EXPECT_EQ(manager->effectiveBrightness(), Brightness::light); // nothing stated
    struct Step {
        std::optional<ColorScheme> desktop;
        Brightness shown;
    };
    // The last step comes from dark on purpose: light can then only be the result of the missing
    // preference and not a leftover of the step before.
    for (const Step& step : {Step{ColorScheme::dark, Brightness::dark}, Step{ColorScheme::light, Brightness::light},
                             Step{ColorScheme::dark, Brightness::dark}, Step{std::nullopt, Brightness::light}}) {
        a.desktop.set(step.desktop);
        // The background is compared with the finished palette, which is reached only when the
        // theme animation has ended, hence its length plus a margin.
        a.settle(ThemeManager::kAnimationMs + 100);
        EXPECT_EQ(manager->effectiveBrightness(), step.shown);
        EXPECT_EQ(manager->tokens().background, (step.shown == Brightness::dark ? KvTheme::dark() : KvTheme::light()).tokens->background);
    }
    a.desktop.set(ColorScheme::dark);
    a.settle(ThemeManager::kAnimationMs + 100);
    test::saveSnapshot(a.app.get(), "nav_app_shell_system_desktop_dark_1400x900");
    // A chosen mode wins over the desktop's.
    test::runTask(a.container.notifier(themeModeProvider).setThemeMode(ThemeMode::light));
    a.settle(ThemeManager::kAnimationMs + 100);
    EXPECT_EQ(manager->effectiveBrightness(), Brightness::light);
    // The desktop is still dark from above, so setting dark alone would be no change. Going
    // through light makes sure that a change is reported and has to be ignored.
    a.desktop.set(ColorScheme::light);
    a.desktop.set(ColorScheme::dark);
    a.settle(ThemeManager::kAnimationMs + 100);
    EXPECT_EQ(manager->effectiveBrightness(), Brightness::light);
}

TEST(AppPages, TheLoadingScreenOffersAWayOutWhenSlow) {
    ProviderContainer c;
    auto& auth = c.notifier(authStateProvider);
    (void)auth;
    auto sub = c.listen(authStateProvider, [](const AuthState&) {});
    // A short delay of 50, so that the slow notice appears well within the waits below.
    LoadingScreen screen(c, 50);
    screen.resize(1024, 768);
    screen.show();
    EXPECT_FALSE(screen.showsSlowNotice());
    ASSERT_TRUE(test::waitUntil([&] { return screen.showsSlowNotice(); }, 3000));
    QTest::mouseClick(screen.findChild<KvButton*>("tryAgain"), Qt::LeftButton);
    // Trying again hides the notice at once and starts the delay anew; the next wait shows that it
    // can return.
    EXPECT_FALSE(screen.showsSlowNotice());
    ASSERT_TRUE(test::waitUntil([&] { return screen.showsSlowNotice(); }, 3000));
    screen.setElapsedForTesting(2600);
    test::saveSnapshot(&screen, "nav_loading_slow_notice_dark_1024x768");
    QTest::mouseClick(screen.findChild<KvButton*>("signOut"), Qt::LeftButton);
    test::waitUntil([] { return false; }, 30);
    EXPECT_EQ(c.read(authStateProvider), AuthState::loggedOut);
    // The ring at progress 0 starts at the top; the dot sits 30° clockwise of it.
    OrbitalRingPainter ring{Qt::red, 0, true};
    // Angle 0 points to the right, so a quarter turn back from it, -π/2, is the top of the ring.
    EXPECT_DOUBLE_EQ(ring.arcStart(), -M_PI / 2);
}

TEST(AppPages, OnboardingSkipsToTheEndThenLeaves) {
    for (bool firstTime : {true, false}) {
        SCOPED_TRACE(firstTime);
        PagesApp a(PagesWho::coach, QSize(1400, 900));
        // The reader is static and shared by the pages, so it is set before the page opens and
        // replaced after the loop.
        OnboardingPageView::setFirstTimeReader([firstTime](ProviderContainer&) { return firstTime; });
        a.go("/onboarding");
        auto* page = qobject_cast<OnboardingPageView*>(a.page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pageCount(), 5);
        EXPECT_EQ(page->buttonLabel(), "Skip to end");
        QTest::keyClick(page, Qt::Key_Return);
        // Page indexes start at 0, so skipping to the end of five pages lands on 4. Return on the
        // page does what its button does.
        EXPECT_EQ(page->currentPage(), 4);
        EXPECT_EQ(page->buttonLabel(), "Continue");
        page->pressButton();
        a.settle();
        EXPECT_EQ(a.router().location(), firstTime ? "/profile/add-role" : "/profile/about");
        if (firstTime) {
            // A first-time user's role page is opened on top of another page, so there is
            // something to go back to.
            EXPECT_TRUE(a.router().canPop());
        }
    }
    OnboardingPageView::setFirstTimeReader([](ProviderContainer&) { return false; });
    // Swiping moves the pager, not the remembered step.
    PagesApp b(PagesWho::coach, QSize(1400, 900));
    b.go("/onboarding");
    auto* page = qobject_cast<OnboardingPageView*>(b.page());
    page->swipeTo(4);
    EXPECT_EQ(page->currentPage(), 4);
    EXPECT_EQ(page->buttonLabel(), "Skip to end");
    // The swipe showed the last page but left the step at the beginning, so this press only
    // catches up: the label turns to "Continue" and the location stays. Leaving takes a further
    // press.
    page->pressButton();
    EXPECT_EQ(page->buttonLabel(), "Continue");
    EXPECT_EQ(b.router().location(), "/onboarding");
}

TEST(AppPages, ARoleCardWithoutActionIgnoresTaps) {
    int taps = 0;
    RoleCard card("Coach", "Runs the team.", [&taps] { ++taps; }, argb(0xFFFF4A3D), KvIcon::material(MaterialIcons::people));
    card.resize(320, 220);
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.rect().center());
    EXPECT_EQ(taps, 1);
    // The arrow's area does not trigger the card's action: the count stays at 1 after this click.
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.arrowButtonRect().center());
    EXPECT_EQ(taps, 1);
    test::saveSnapshot(&card, "nav_role_card");
    // The same card with an empty callback. A click in its middle must be ignored and not try to
    // call it.
    RoleCard idle("Coach", "Runs the team.", {}, argb(0xFFFF4A3D), KvIcon::material(MaterialIcons::people));
    idle.resize(320, 220);
    idle.show();
    QTest::mouseClick(&idle, Qt::LeftButton, {}, idle.rect().center());
    EXPECT_EQ(taps, 1);
}

TEST(AppPages, ReconnectRefreshesOncePerOfflineToOnlineChange) {
    // Static because the refresh is registered with the AppShell class and not with this
    // application, so the counter must remain valid after the test has ended.
    static int refreshes = 0;
    AppShell::addReconnectRefresh([](ProviderContainer&) { ++refreshes; });
    PagesApp a(PagesWho::coach, QSize(1400, 900));
    // The signals are sent from the shared instance, since that is the one the shell listens to,
    // and not from the service PagesApp was given.
    ConnectivityService& shared = ConnectivityService::instance();
    emit shared.onConnectivityChanged(true); // first value online: nothing
    EXPECT_EQ(refreshes, 0);
    emit shared.onConnectivityChanged(false);
    emit shared.onConnectivityChanged(true);
    emit shared.onConnectivityChanged(true);
    // Traced: the first online value counts nothing, offline followed by online counts one, and
    // the repeated online value is no change and adds nothing.
    EXPECT_EQ(refreshes, 1);
}

} // namespace
} // namespace kv

TEST(RequestedStartLocation, ReadsThePathOfTheOption) {
    struct Case {
        QStringList args;
        std::optional<QString> want;
    };
    // The value may follow as the next argument or after "=". It is trimmed, so " /notifications "
    // becomes "/notifications", and must begin with a slash, so "pods" is refused. A missing or
    // empty value gives nothing, and "--locations" is not mistaken for the option.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"--location", "/linked-pods"}, QStringLiteral("/linked-pods")},
        {{"--demo", "--location=/pods"}, QStringLiteral("/pods")},
        {{"--location", " /notifications "}, QStringLiteral("/notifications")},
        {{"--location"}, std::nullopt},
        {{"--location", "pods"}, std::nullopt},
        {{"--location="}, std::nullopt},
        {{"--locations=/pods"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::requestedStartLocation(c.args), c.want) << c.args.join(' ').toStdString();
}
