/*
 * Assembles the application's route table and builds the one router over it. Small helpers turn
 * paths, builders and redirects into GoRoute values and read path parameters and extras for the
 * page builders; appRoutes joins the groups in matching order. The router sends navigations
 * through routerRedirect and listens to the authentication refresh, which repeats the decision and
 * clears the last user's traces on sign-out. Feature routes ask featureRouteOpen, which also sets
 * up a refresh for later flag changes.
 */
#include "app/root/routes/routes_config.h"

#include "app/config/route_paths.h"
#include "app/root/routes/route_building.h"
#include "app/root/routes/router_redirect.h"
#include "app/pages/error/route_error_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"

namespace kv {

// Routes and the router config hold these keys by address, so they are single objects at namespace
// scope that outlive any router.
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

GoRoute placeholderRoute(const QString& path, const QString& name, const QString& pageType, PlaceholderArguments arguments,
                         std::vector<GoRoute> children, const NavigatorKey* parent) {
    // The page type and argument function are captured by value because the builder runs at
    // navigation time, long after this call returns. An empty argument function gives a page
    // without arguments.
    PageBuilder builder = [pageType, arguments = std::move(arguments)](const RouterState& s) -> QWidget* {
        return placeholderPage(pageType, s, arguments ? arguments(s) : PlaceholderPage::Arguments{});
    };
    return pageRoute(path, name, std::move(builder), std::move(children), parent);
}

GoRoute pageRoute(const QString& path, const QString& name, PageBuilder builder, std::vector<GoRoute> children,
                  const NavigatorKey* parent) {
    GoRoute r;
    r.path = path;
    r.name = name;
    r.builder = std::move(builder);
    r.routes = std::move(children);
    r.parentNavigatorKey = parent;
    return r;
}

// Sets no builder: such a route exists to send the navigation on, or to hold children.
GoRoute redirectRoute(const QString& path, const QString& name, RedirectFn redirect, std::vector<GoRoute> children) {
    GoRoute r;
    r.path = path;
    r.name = name;
    r.redirect = std::move(redirect);
    r.routes = std::move(children);
    return r;
}

// The widget is created without a parent, so whoever calls the builder takes it over.
QWidget* placeholderPage(const QString& pageType, const RouterState& state, PlaceholderPage::Arguments arguments) {
    return new PlaceholderPage(pageType, state, std::move(arguments));
}

QWidget* routeErrorWithMessage(const QString& message) { return new RouteErrorPage(std::nullopt, message); }

QWidget* routeErrorPageFor(const RouterState& state) { return new RouteErrorPage(state.error); }

// A missing parameter becomes empty text, so a builder can test for emptiness instead of an
// optional.
QString pathText(const RouterState& state, const QString& name) { return state.pathParam(name).value_or(QString()); }

// Absent things give nullopt: no extra map, no such key, or an empty value. A value of another
// type throws, so a "teamId" holding the number 5 ends on the error page instead of passing for a
// missing team. The cast wants exactly QString; a string literal stored without conversion throws
// too.
std::optional<QString> optionalExtraText(const RouterState& state, const QString& key) {
    const auto* map = state.extraAs<ExtraMap>();
    if (!map) return std::nullopt;
    auto it = map->find(key);
    if (it == map->end() || !it->second.has_value()) return std::nullopt;
    if (const auto* text = std::any_cast<QString>(&it->second)) return *text;
    throw RouteArgumentError(QStringLiteral("navigation extra \"") + key + QStringLiteral("\" is not text"));
}

// Only a missing text becomes "none"; a present but empty one stays empty.
QString orNone(const std::optional<QString>& text) { return text ? *text : QStringLiteral("none"); }

// Order matters, since an earlier route is matched before a later one. The old paths come last, so
// they cannot take a location from a current page.
std::vector<RouteBase> appRoutes(ProviderContainer& container) {
    std::vector<RouteBase> routes;
    for (auto& r : buildAuthRoutes(container)) routes.emplace_back(std::move(r));
    for (auto& r : inviteRoutes(container)) routes.emplace_back(std::move(r));
    routes.emplace_back(appShellRoute(container));
    for (auto& r : returnToPlayRoutes(container)) routes.emplace_back(std::move(r));
    for (auto& r : playerStandaloneRoutes(container)) routes.emplace_back(std::move(r));
    for (auto& r : sessionStandaloneRoutes(container)) routes.emplace_back(std::move(r));
    for (auto& r : miscRoutes(container)) routes.emplace_back(std::move(r));
    for (auto& r : teamStandaloneRoutes(container)) routes.emplace_back(std::move(r));
    routes.emplace_back(adminShellRoute(container));
    for (auto& r : legacyRedirectRoutes()) routes.emplace_back(std::move(r));
    return routes;
}

const Provider<std::shared_ptr<GoRouter>> routerProvider(
    [](Ref& ref) -> std::shared_ptr<GoRouter> {
        ProviderContainer* container = &ref.container();
        RouterConfig config;
        config.rootNavigatorKey = &rootNavigatorKey;
        config.routes = appRoutes(*container);
        // The start location is where the router begins, not where a user was headed: it is
        // never remembered as a return URL (an administrator would land on the coach home).
        auto started = std::make_shared<bool>(false);
        // The flag is shared through a pointer, so copies of this function agree on whether the
        // start has passed. The first call sees true for atStart and later ones false.
        config.redirect = [container, started](const RouterState& s) {
            const bool atStart = !*started;
            *started = true;
            return routerRedirect(*container, s, atStart);
        };
        config.errorBuilder = &routeErrorPageFor;
        config.initialLocation = paths::home();
        config.redirectLimit = 5;
        auto router = std::make_shared<GoRouter>(std::move(config));
        // The listener holds the router weakly, so the subscription alone does not keep it alive.
        std::weak_ptr<GoRouter> weak = router;
        auto wasSignedIn = std::make_shared<bool>(false);
        ref.listen(authRefreshProvider, [weak, container, wasSignedIn](const int&) {
            auto r = weak.lock();
            if (!r) return;
            // Must run before the clean-up below. On sign-out this redirect remembers the page
            // just left, and consuming the return URL afterwards removes it again.
            r->refresh();
            // Compared with the previous value so that only the step from signed in to not signed
            // in clears anything. A location remembered by a signed-out visitor survives later
            // refreshes.
            const bool signedIn = container->read(authStateProvider) == AuthState::loggedIn;
            // Signed out: whoever signs in next starts afresh, not on the last user's pages.
            if (*wasSignedIn && !signedIn) {
                container->notifier(returnUrlProvider).consumeReturnUrl();
                r->forgetBranches();
            }
            *wasSignedIn = signedIn;
        });
        return router;
    },
    Lifetime::keepAlive);

namespace {

// Built by the first feature route asked about (the flags are being read by then): refreshes the
// router when a flag changes, so a feature page opened while the flags loaded goes once it is off.
const Provider<int> featureRouteRefreshProvider(
    [](Ref& ref) {
        // The value 0 carries nothing; reading this provider matters for the two subscriptions it
        // sets up.
        ProviderContainer* c = &ref.container();
        auto again = [c](const bool&) { c->read(routerProvider)->refresh(); };
        ref.listen(templatesEnabledProvider, again);
        ref.listen(loadManagementEnabledProvider, again);
        return 0;
    },
    Lifetime::keepAlive);

} // namespace

bool featureRouteOpen(ProviderContainer& container, const Provider<bool>& flag) {
    // Read for its effect before the flag itself, so the subscription is in place when the route
    // is first decided. Later reads find it already built.
    container.read(featureRouteRefreshProvider);
    return container.read(flag);
}

} // namespace kv
