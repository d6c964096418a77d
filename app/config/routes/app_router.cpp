#include "app/config/routes/app_router.h"

#include "app/config/routes/router_redirect.h"
#include "app/providers/auth_providers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// Branches and routes refer to these keys by address, so they live at namespace level for the
// whole run. The extern declarations in the header give the constants external linkage; without
// them each would be private to its source file.
const NavigatorKey rootNavigatorKey{"root"};
const NavigatorKey homeNavigatorKey{"home"};
const NavigatorKey sessionsNavigatorKey{"sessions"};
const NavigatorKey teamsNavigatorKey{"teams"};
const NavigatorKey playersNavigatorKey{"players"};
const NavigatorKey profileNavigatorKey{"profile"};
const NavigatorKey adminDashboardKey{"adminDashboard"};
const NavigatorKey adminUsersKey{"adminUsers"};
const NavigatorKey adminAccountsKey{"adminAccounts"};
const NavigatorKey adminOversightKey{"adminOversight"};
const NavigatorKey adminPodsKey{"adminPods"};
const NavigatorKey adminEmailKey{"adminEmail"};
const NavigatorKey adminSettingsKey{"adminSettings"};
const NavigatorKey adminProfileKey{"adminProfile"};

namespace {

// Holds the one installed factory, empty until setAppRoutes fills it. As a static inside a
// function it is constructed on first use, so it is ready even for a call made during static
// initialisation.
AppRoutesFactory& factorySlot() {
    static AppRoutesFactory f;
    return f;
}

// Shows the route's name, or its full path when the name is empty as for "appearance" and "units",
// with the requested location below. Both values go into one arg call, so a percent sign in the
// location is not taken for a placeholder.
QWidget* placeholderPage(const RouterState& s) {
    auto* label = new QLabel(QStringLiteral("%1\n%2").arg(s.name.isEmpty() ? s.fullPath : s.name, s.uri));
    label->setObjectName(QStringLiteral("placeholderPage"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Every route made here draws placeholderPage. A null parent leaves the navigator key unset;
// passing &rootNavigatorKey ties the page to the root navigator instead of the branch it is
// declared in.
GoRoute route(const QString& path, const QString& name = {}, std::vector<GoRoute> children = {},
              const NavigatorKey* parent = nullptr) {
    GoRoute r;
    r.path = path;
    r.name = name;
    r.builder = &placeholderPage;
    r.routes = std::move(children);
    r.parentNavigatorKey = parent;
    return r;
}

// The route gets no builder, so it has nothing to show itself. The wrapper turns each result of
// the given function into a filled optional, which means the redirect never declines.
GoRoute redirectOnly(const QString& path, std::function<QString(const RouterState&)> to, const QString& name = {}) {
    GoRoute r;
    r.path = path;
    r.name = name;
    r.redirect = [to = std::move(to)](const RouterState& s) -> std::optional<QString> { return to(s); };
    return r;
}

// A shell page: one button per branch above the branch content.
ShellBuilder shellPage(QStringList labels) {
    // The labels are captured by value because the builder runs long after shellPage has returned.
    return [labels](const RouterState&, NavigationShell& shell) -> QWidget* {
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* bar = new QHBoxLayout();
        for (int i = 0; i < labels.size(); ++i) {
            auto* b = new QPushButton(labels[i], page);
            b->setCheckable(true);
            b->setChecked(i == shell.currentIndex());
            GoRouter* router = &shell.router();
            const StatefulShellRoute* route = shell.shellRoute();
            // Fixed when the page is built: with branch 2 open, button 2 passes true and the
            // others false. The page has to be built again after a branch change for the flag to
            // stay right.
            const bool current = i == shell.currentIndex();
            // With the page as context object, the connection ends when the page is destroyed.
            QObject::connect(b, &QPushButton::clicked, page, [router, route, i, current] {
                // Choosing the current branch again takes it back to its start.
                router->goBranch(route, i, current);
            });
            bar->addWidget(b);
        }
        layout->addLayout(bar);
        // The content may be null, in which case the page consists of the button bar alone.
        if (auto* content = shell.branchContent()) {
            content->setParent(page);
            layout->addWidget(content, 1);
        }
        return page;
    };
}

} // namespace

// A state without an error text leaves the second line blank.
QWidget* routeErrorPlaceholder(const RouterState& state) {
    auto* label = new QLabel(QStringLiteral("Page not found\n") + state.error.value_or(QString()));
    label->setObjectName(QStringLiteral("routeErrorPage"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

std::vector<RouteBase> placeholderRoutes() {
    std::vector<RouteBase> routes;
    for (const auto& [path, name] : std::vector<std::pair<QString, QString>>{
             {"/", "root"},
             {"/welcome", "welcome"},
             {"/login", "login"},
             {"/confirm-new-password", "confirm-new-password"},
             {"/register", "register"},
             {"/support", "support"},
             {"/otp", "otp"},
             {"/reset-password", "reset-password"},
             {"/role-select", "role-select"},
             {"/onboarding", "onboarding"},
             {"/invite/:token", "accept-invitation"}})
        routes.push_back(route(path, name));

    StatefulShellRoute app;
    // The five labels match the branches pushed below by position, so both lists must keep the
    // same order.
    app.builder = shellPage({"Home", "Sessions", "Teams", "Players", "Profile"});
    app.branches.push_back({&homeNavigatorKey, {route("/home", "home")}, {}});
    // The pod pages belong to the Sessions branch although their paths do not start with
    // /sessions. Their details, data and pairing children use the root navigator.
    app.branches.push_back({&sessionsNavigatorKey,
                            {route("/sessions", "sessions"),
                             route("/linked-pods", "linked-pods",
                                   {route("details/:id", "pod-details", {}, &rootNavigatorKey),
                                    route("data/:id", "pod-data", {}, &rootNavigatorKey),
                                    route("pair", "pod-pairing", {}, &rootNavigatorKey)}),
                             route("/pods", "pod-management")},
                            {}});
    GoRoute teamDetails = route(":id", "team-management",
                                {route("edit", "team-edit", {}, &rootNavigatorKey),
                                 route("add-player", "team-add-player", {}, &rootNavigatorKey),
                                 route("create-player", "team-create-player", {}, &rootNavigatorKey)},
                                &rootNavigatorKey);
    // Set before the route is copied into the Teams branch below; a redirect assigned after that
    // would not reach the table. One fixed id is sent to the team list, and for any other the
    // empty result lets the page open.
    teamDetails.redirect = [](const RouterState& s) -> std::optional<QString> {
        if (s.pathParameters.count("id") && s.pathParameters.at("id") == "00000000-0000-0000-0000-000000000218")
            return QStringLiteral("/teams");
        return std::nullopt;
    };
    // The literal "list" stands before ":id", whose pattern would also fit /teams/list.
    app.branches.push_back({&teamsNavigatorKey,
                            {route("/teams", "teams", {route("list", "teams-list", {}, &rootNavigatorKey), teamDetails})},
                            {}});
    app.branches.push_back({&playersNavigatorKey, {route("/players", "players"), route("/load-management", "load-management")}, {}});
    // These children carry no navigator key of their own, unlike the team and pod children. The
    // two with an empty name can be reached by path but not by name.
    std::vector<GoRoute> profileChildren;
    for (const auto& [p, n] : std::vector<std::pair<QString, QString>>{
             {"appearance", ""}, {"units", ""}, {"edit", "profile-edit"}, {"about", "profile-about"},
             {"faq", "profile-faq"}, {"metrics-glossary", "metrics-glossary"}, {"notifications", "profile-notifications"},
             {"team-access", "profile-team-access"}, {"password-reset", "profile-password-reset"},
             {"preferred-sports", "profile-preferred-sports"}, {"metrics", "profile-metrics"},
             {"roles", "profile-roles"}, {"add-role", "profile-add-role"}, {"view-role", "profile-view-role"}})
        profileChildren.push_back(route(p, n));
    app.branches.push_back({&profileNavigatorKey, {route("/profile", "profile", profileChildren)}, {}});
    // The shell is copied here, so all its branches have to be in place by now.
    routes.push_back(app);

    // From here on the routes lie outside the shell, even those whose paths begin like a branch's:
    // /players is a branch page, while /players/7 is a top-level route without the button bar.
    routes.push_back(route("/players/:id", "player-details", {route("performance", "player-performance")}));
    routes.push_back(route("/sessions/create-session", "create-session"));
    routes.push_back(route("/sessions/details/:id", "session-details"));
    routes.push_back(route("/templates", "templates"));
    routes.push_back(route("/notifications", "notifications"));

    StatefulShellRoute admin;
    // Eight labels for the eight branches below, again paired by position.
    admin.builder = shellPage({"Dashboard", "Users", "Accounts", "Oversight", "Pods", "Email", "Settings", "Profile"});
    admin.branches.push_back({&adminDashboardKey, {route("/admin", "admin-dashboard")}, {}});
    admin.branches.push_back({&adminUsersKey, {route("/admin/users", "admin-users", {route("new", "admin-add-user")})}, {}});
    admin.branches.push_back({&adminAccountsKey, {route("/admin/accounts", "admin-accounts")}, {}});
    admin.branches.push_back({&adminOversightKey, {route("/admin/oversight", "admin-oversight")}, {}});
    admin.branches.push_back({&adminPodsKey, {route("/admin/pods", "admin-pod-fleet")}, {}});
    admin.branches.push_back({&adminEmailKey, {route("/admin/email", "admin-email")}, {}});
    admin.branches.push_back({&adminSettingsKey,
                              {route("/admin/settings", "admin-settings",
                                     {route("platform", "admin-platform"), route("audit", "admin-audit"),
                                      route("benchmarks", "admin-benchmarks")})},
                              {}});
    admin.branches.push_back({&adminProfileKey, {route("/admin/profile", "admin-profile")}, {}});
    routes.push_back(admin);

    // The ":id" in the pattern supplies the parameter that at() reads, so renaming one means
    // renaming the other. For example, /team-management/42 becomes /teams/42.
    routes.push_back(redirectOnly("/team-management/:id", [](const RouterState& s) { return "/teams/" + s.pathParameters.at("id"); }));
    routes.push_back(redirectOnly("/player-details/:id", [](const RouterState& s) { return "/players/" + s.pathParameters.at("id"); }));
    routes.push_back(redirectOnly("/metrics", [](const RouterState&) { return QStringLiteral("/profile/metrics"); }, "metrics"));
    return routes;
}

void setAppRoutes(AppRoutesFactory factory) { factorySlot() = std::move(factory); }

// Calls the factory anew each time, so every call returns a fresh list; an empty slot falls back
// to the placeholder table.
std::vector<RouteBase> appRoutes() { return factorySlot() ? factorySlot()() : placeholderRoutes(); }

const Provider<std::shared_ptr<GoRouter>> routerProvider(
    [](Ref& ref) -> std::shared_ptr<GoRouter> {
        ProviderContainer* container = &ref.container();
        RouterConfig config;
        config.rootNavigatorKey = &rootNavigatorKey;
        config.routes = appRoutes();
        // The redirect keeps a plain pointer to the container, which therefore has to exist for as
        // long as the router navigates.
        config.redirect = [container](const RouterState& s) { return routerRedirect(*container, s); };
        config.errorBuilder = &routeErrorPlaceholder;
        config.initialLocation = QStringLiteral("/home");
        config.redirectLimit = 5;
        auto router = std::make_shared<GoRouter>(std::move(config));
        // The listener holds the router weakly, so the subscription does not keep it alive; once
        // the router is gone, a change in authentication does nothing.
        std::weak_ptr<GoRouter> weak = router;
        ref.listen(authRefreshProvider, [weak](const int&) {
            if (auto r = weak.lock()) r->refresh();
        });
        return router;
    },
    Lifetime::keepAlive);

} // namespace kv
