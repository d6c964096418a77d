/*
 * Gives pages their navigation over the shared GoRouter and works out where going back leads.
 * Plain moves are forwarded to the router. When nothing can be popped, back() asks parentLocation
 * for the nearest suitable ancestor, but only if a full-screen page is on top.
 */
#include "app/root/routes/route_navigator.h"

#include "app/config/route_paths.h"
#include "app/root/routes/route_guards.h"
#include "app/root/routes/routes_config.h"
#include "platform/router/router.h"

#include <QStringList>
#include <algorithm>

namespace kv {

RouterNavigator::RouterNavigator(std::shared_ptr<GoRouter> router) : router_(std::move(router)) {}

void RouterNavigator::go(const QString& location) { router_->go(location); }
void RouterNavigator::push(const QString& location) { router_->push(location); }
void RouterNavigator::pushWith(const QString& location, std::any extra) { router_->push(location, std::move(extra)); }
bool RouterNavigator::canPop() const { return router_->canPop(); }
void RouterNavigator::pop() { router_->pop(); }

bool RouterNavigator::showsFullScreenPage() const {
    const auto& stack = router_->rootStack();
    return !stack.empty() && !stack.back().shell;
}

void RouterNavigator::back() {
    if (router_->canPop()) {
        router_->pop();
        return;
    }
    // Within the shell, with nothing left to pop, going back does nothing.
    if (!showsFullScreenPage()) return;
    if (const std::optional<QString> parent = parentLocation(*router_, router_->location())) router_->go(*parent);
}

// Drops one segment at a time: from "/players/7/performance" it tries "/players/7", then
// "/players", and settles for home. Root, public and onboarding paths have no parent.
std::optional<QString> RouterNavigator::parentLocation(const GoRouter& router, const QString& location) {
    const QString path = GoRouter::normalize(location).section(QLatin1Char('?'), 0, 0);
    if (path == paths::root() || isPublicRoute(path) || isOnboardingRoute(path)) return std::nullopt;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    while (!parts.isEmpty()) {
        parts.removeLast();
        if (parts.isEmpty()) break;
        const QString candidate = QLatin1Char('/') + parts.join(QLatin1Char('/'));
        const GoRouter::Match m = router.match(candidate);
        // Only a candidate that matches inside the shell will do; otherwise the climb goes on.
        if (!m.ok() || !m.shell) continue;
        // A branch child that opens over the shell is full-screen itself.
        const bool overShell = std::any_of(m.chain.begin(), m.chain.end(), [&](const GoRoute* r) {
            // The first test keeps a route without a parent key from equalling a root key that is
            // itself unset.
            return r->parentNavigatorKey && r->parentNavigatorKey == router.config().rootNavigatorKey;
        });
        if (!overShell) return candidate;
    }
    return paths::home();
}

const Provider<std::shared_ptr<RouterNavigator>> routerNavigatorProvider(
    [](Ref& ref) { return std::make_shared<RouterNavigator>(ref.container().read(routerProvider)); }, Lifetime::keepAlive);

KvNavigator& routeNavigator(ProviderContainer& container) { return *container.read(routerNavigatorProvider); }

} // namespace kv
