#pragma once

#include "platform/router/router.h"
#include "platform/state/provider.h"

#include <functional>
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

// The route list the router is built from. Until the pages exist every route shows a
// placeholder page naming its route and location; setAppRoutes installs the real table.
using AppRoutesFactory = std::function<std::vector<RouteBase>()>;
void setAppRoutes(AppRoutesFactory factory);
std::vector<RouteBase> appRoutes();
std::vector<RouteBase> placeholderRoutes();
// The error page for unknown locations and failed redirects.
QWidget* routeErrorPlaceholder(const RouterState& state);

// The one router: built at its first read, kept for the whole run; runs routerRedirect on every
// navigation and again whenever authRefreshProvider fires.
extern const Provider<std::shared_ptr<GoRouter>> routerProvider;

} // namespace kv
