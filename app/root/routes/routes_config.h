#pragma once

#include "platform/router/router.h"
#include "platform/state/provider.h"

#include <memory>
#include <vector>

namespace kv {

extern const NavigatorKey rootNavigatorKey;
extern const NavigatorKey homeNavigatorKey;
extern const NavigatorKey sessionsNavigatorKey;
extern const NavigatorKey teamsNavigatorKey;
extern const NavigatorKey playersNavigatorKey;
extern const NavigatorKey profileNavigatorKey;
extern const NavigatorKey adminDashboardKey;
extern const NavigatorKey adminUsersKey;
extern const NavigatorKey adminAccountsKey;
extern const NavigatorKey adminOversightKey;
extern const NavigatorKey adminPodsKey;
extern const NavigatorKey adminEmailKey;
extern const NavigatorKey adminSettingsKey;
extern const NavigatorKey adminProfileKey;
inline const NavigatorKey& fullScreenNavigatorKey = rootNavigatorKey;

// The route groups, in the order appRoutes lists them. The flag redirects read the feature
// flags from `container` at the moment of navigation, without subscribing.
std::vector<GoRoute> buildAuthRoutes(ProviderContainer& container);
std::vector<GoRoute> inviteRoutes(ProviderContainer& container);
// The role list and the role-profile forms of the profile branch (paths relative to "/profile").
std::vector<GoRoute> roleProfileRoutes(ProviderContainer& container);
ShellBranch homeShellBranch(ProviderContainer& container);
ShellBranch sessionShellBranch(ProviderContainer& container);
std::vector<GoRoute> podRoutes(ProviderContainer& container);
ShellBranch teamShellBranch(ProviderContainer& container);
ShellBranch playerShellBranch(ProviderContainer& container);
ShellBranch profileShellBranch(ProviderContainer& container);
StatefulShellRoute appShellRoute(ProviderContainer& container);
std::vector<GoRoute> playerStandaloneRoutes(ProviderContainer& container);
// The return-to-play tracker of a player, its name in the query ("?name=").
std::vector<GoRoute> returnToPlayRoutes(ProviderContainer& container);
std::vector<GoRoute> sessionStandaloneRoutes(ProviderContainer& container);
std::vector<GoRoute> miscRoutes(ProviderContainer& container);
std::vector<GoRoute> teamStandaloneRoutes(ProviderContainer& container);
StatefulShellRoute adminShellRoute(ProviderContainer& container);
std::vector<GoRoute> legacyRedirectRoutes();

// Every route of the application, in matching order.
std::vector<RouteBase> appRoutes(ProviderContainer& container);

// The error page for unknown locations and failed navigations (the router's error builder).
QWidget* routeErrorPageFor(const RouterState& state);

// The one router: built at its first read, kept for the whole run; starts at "/home", runs
// routerRedirect on every navigation and again whenever authRefreshProvider fires; a sign-out
// forgets the remembered location and the last pages of the branches.
extern const Provider<std::shared_ptr<GoRouter>> routerProvider;

// For a feature's route redirect: the flag's value. While the flags load every feature counts as
// on, so the route is decided again (the router refreshed) whenever the flag changes later.
bool featureRouteOpen(ProviderContainer& container, const Provider<bool>& flag);

} // namespace kv
