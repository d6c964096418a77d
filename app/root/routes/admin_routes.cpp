/*
 * Builds the administrator's part of the route tree as one stateful shell. Each branch ties a
 * navigator key to a root route, and the users, settings and profile roots carry child routes with
 * relative paths. Calling the function creates no page; it only stores lambdas that make the
 * widgets when a route is shown. Those lambdas share one container pointer, and the shell's
 * builder wraps whichever branch is showing in the administrator frame and hands it the sign-out
 * flow.
 */
#include "app/root/routes/route_building.h"
#include "app/config/route_paths.h"
#include "app/root/routes/routes_config.h"

#include "app/pages/admin/accounts/accounts_page.h"
#include "app/pages/admin/admin_home_screen.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/pages/admin/admin_settings_pages.h"
#include "app/pages/admin/audit_security_page.h"
#include "app/pages/admin/email_stats_page.h"
#include "app/pages/admin/oversight_page.h"
#include "app/pages/admin/peer_benchmarks_page.h"
#include "app/pages/admin/platform_settings_page.h"
#include "app/pages/admin/pods/pod_fleet_page.h"
#include "app/pages/admin/users/add_user_page.h"
#include "app/pages/admin/users/user_screen.h"
#include "app/pages/profile/pages/about_page.h"
#include "app/pages/profile/pages/notification_settings_page.h"
#include "app/pages/profile/pages/password_reset_page.h"
#include "app/pages/shells/app_shell.h"
#include "app/pages/support/faq_page.h"
#include "app/providers/auth/auth_flow.h"

namespace kv {

namespace {

// The branch stores the address of the key, not a copy, so the key must outlive the branch. A
// temporary would also bind to this const reference and leave a dangling pointer behind. The last
// member of the branch stays empty.
ShellBranch adminBranch(const NavigatorKey& key, GoRoute root) { return {&key, {std::move(root)}, {}}; }

} // namespace

StatefulShellRoute adminShellRoute(ProviderContainer& container) {
    // The lambdas copy this pointer and can run long after the function has returned, so the
    // container must live as long as the route tree. Capturing the container itself by value would
    // ask for a copy of it, and pages would then read other state than the rest of the program.
    ProviderContainer* c = &container;
    StatefulShellRoute shell;
    shell.branches = {
        adminBranch(adminDashboardKey,
                    pageRoute(paths::admin(), "admin", [c](const RouterState&) -> QWidget* { return new AdminHomeScreen(*c); })),
        adminBranch(adminUsersKey,
                    pageRoute(paths::adminUsers(), "admin-users", [c](const RouterState&) -> QWidget* { return new UserScreen(*c); },
                              {pageRoute("new", "create-user", [c](const RouterState&) -> QWidget* { return new AddUser(*c); })})),
        adminBranch(adminAccountsKey, pageRoute(paths::adminAccounts(), "admin-accounts",
                                                [c](const RouterState&) -> QWidget* { return new AccountsPage(*c); })),
        adminBranch(adminOversightKey, pageRoute(paths::adminOversight(), "admin-oversight",
                                                 [c](const RouterState&) -> QWidget* { return new OversightPage(*c); })),
        adminBranch(adminPodsKey, pageRoute(paths::adminPods(), "admin-pod-fleet",
                                            [c](const RouterState&) -> QWidget* { return new PodFleetPage(*c); })),
        adminBranch(adminEmailKey, pageRoute(paths::adminEmail(), "admin-email",
                                             [c](const RouterState&) -> QWidget* { return new EmailStatsPage(*c); })),
        adminBranch(adminSettingsKey,
                    pageRoute(paths::adminSettings(), "admin-settings", [c](const RouterState&) -> QWidget* { return new SettingScreen(*c); },
                              {pageRoute("platform", "admin-platform", [c](const RouterState&) -> QWidget* { return new PlatformSettingsPage(*c); }),
                               pageRoute("audit", "admin-audit", [c](const RouterState&) -> QWidget* { return new AuditSecurityPage(*c); }),
                               pageRoute("benchmarks", "admin-benchmarks",
                                         [c](const RouterState&) -> QWidget* { return new PeerBenchmarksPage(*c); })})),
        adminBranch(adminProfileKey,
                    pageRoute(paths::adminProfile(), "admin-profile", [c](const RouterState&) -> QWidget* { return new AdminProfilePage(*c); },
                              // The pages shared with coaches, where the redirect sends an administrator.
                              {pageRoute("password-reset", "admin-password-reset",
                                         [c](const RouterState&) -> QWidget* { return new PasswordResetPage(*c, AuthFlow::instance()); }),
                               pageRoute("notifications", "admin-notifications",
                                         [c](const RouterState&) -> QWidget* { return new NotificationSettingsPage(*c); }),
                               pageRoute("about", "admin-about", [](const RouterState&) -> QWidget* { return new AboutPage; }),
                               pageRoute("faq", "admin-faq", [c](const RouterState&) -> QWidget* { return new FaqPage(*c); })})),
    };
    // The rail's Log Out asks as the settings page's Sign out does.
    shell.builder = [c](const RouterState&, NavigationShell& nav) -> QWidget* {
        // The inner lambda's shell is the widget passed in when sign-out is asked for. It hides
        // the route object of the same name, which is not captured. The pointer c is copied a
        // second time, so the callback does not depend on the builder lambda staying alive.
        return new AdminShell(nav, [c](QWidget* shell) { return adminSignOutFlow(shell, c); });
    };
    return shell;
}

} // namespace kv
