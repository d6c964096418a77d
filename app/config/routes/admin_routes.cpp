/*
 * Builds the administrator's shell: eight branches, each with its own navigator key and route
 * tree, under a page with a row of buttons above the current branch's content. The branches are
 * filled in first, then the builder that draws the page around whichever branch is open. A
 * button's position is the branch number it asks the router for, so the labels and the branches
 * have to stay in the same order.
 */
#include "app/config/routes/route_building.h"
#include "app/config/routes/routes_config.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Stores the address of the key and not a copy, so the key must outlive the route table; the
// callers pass namespace-level keys.
ShellBranch adminBranch(const NavigatorKey& key, GoRoute root) { return {&key, {std::move(root)}, {}}; }

} // namespace

StatefulShellRoute adminShellRoute() {
    StatefulShellRoute shell;
    shell.branches = {
        adminBranch(adminDashboardKey, placeholderRoute("/admin", "admin", "AdminHomeScreen")),
        adminBranch(adminUsersKey, placeholderRoute("/admin/users", "admin-users", "UserScreen", {},
                                                    {placeholderRoute("new", "create-user", "AddUser")})),
        adminBranch(adminAccountsKey, placeholderRoute("/admin/accounts", "admin-accounts", "AccountsPage")),
        adminBranch(adminOversightKey, placeholderRoute("/admin/oversight", "admin-oversight", "OversightPage")),
        adminBranch(adminPodsKey, placeholderRoute("/admin/pods", "admin-pod-fleet", "PodFleetPage")),
        adminBranch(adminEmailKey, placeholderRoute("/admin/email", "admin-email", "EmailStatsPage")),
        adminBranch(adminSettingsKey,
                    placeholderRoute("/admin/settings", "admin-settings", "SettingScreen", {},
                                     {placeholderRoute("platform", "admin-platform", "PlatformSettingsPage"),
                                      placeholderRoute("audit", "admin-audit", "AuditSecurityPage"),
                                      placeholderRoute("benchmarks", "admin-benchmarks", "PeerBenchmarksPage")})),
        adminBranch(adminProfileKey, placeholderRoute("/admin/profile", "admin-profile", "AdminProfilePage")),
    };
    shell.builder = [](const RouterState&, NavigationShell& nav) -> QWidget* {
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* bar = new QHBoxLayout();
        // Label i belongs to branch i: "Users" is 1 and opens the branch of adminUsersKey. Adding
        // or moving a branch means the same change here.
        const QStringList labels{"Dashboard", "Users", "Accounts", "Oversight", "Pods", "Email", "Settings", "Profile"};
        for (int i = 0; i < labels.size(); ++i) {
            auto* b = new QPushButton(labels[i], page);
            const bool current = i == nav.currentIndex();
            // The click handler outlives this call, so it takes the router and route pointers
            // instead of the nav reference.
            GoRouter* router = &nav.router();
            const StatefulShellRoute* route = nav.shellRoute();
            QObject::connect(b, &QPushButton::clicked, page, [router, route, i, current] { router->goBranch(route, i, current); });
            bar->addWidget(b);
        }
        layout->addLayout(bar);
        // Without branch content the page shows just the button row; otherwise the stretch of 1
        // gives the content the remaining height.
        if (auto* content = nav.branchContent()) layout->addWidget(content, 1);
        return page;
    };
    return shell;
}

} // namespace kv
