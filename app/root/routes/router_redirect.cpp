/*
 * Decides for each navigation whether the requested location may open or another must take its
 * place. The container overload gathers the sign-in state, user, return URL and sign-out reason,
 * then calls the overload that works on RedirectInputs alone. There the sign-in states are settled
 * first, and loggedIn alone falls through to the rules on the user record and role. Locations
 * refused for want of a sign-in or a record are remembered, then consumed once the user and role
 * are known; they pass the role rules again before use.
 */
#include "app/root/routes/router_redirect.h"
#include "platform/base/log_categories.h"

#include "app/config/route_paths.h"
#include "app/providers/auth/auth_flow.h"
#include "app/root/routes/route_guards.h"

#include <QDebug>

namespace kv {

namespace {

// A null user or one without a role counts as no administrator, so admin paths are closed to both.
bool isAdministrator(const UserModel* user) { return user && user->role_id && *user->role_id == 4; }

// The query is cut before the fragment, so "/login?x=1" and "/login#x" both give "/login".
QString pathOf(const QString& uri) {
    auto q = uri.indexOf(QLatin1Char('?'));
    QString p = q < 0 ? uri : uri.left(q);
    auto h = p.indexOf(QLatin1Char('#'));
    return h < 0 ? p : p.left(h);
}

// The role rules of a signed-in user for a path (step 7.3): a target or nullopt to stay.
std::optional<QString> roleRedirect(const QString& path, const UserModel* user) {
    if (isAdminRoute(path) && !isAdministrator(user)) return paths::home();
    // The pages administrators share with coaches open in the administration shell.
    if (isSharedProfileRoute(path) && isAdministrator(user)) return paths::adminProfile() + path.mid(paths::profile().size());
    // Must stay below the shared profile rule, which keeps "/profile/faq" in the administration
    // shell; the bare "/profile" and "/sessions" end here at "/admin".
    if (isCoachRoute(path) && isAdministrator(user)) return paths::admin();
    return std::nullopt;
}

// A remembered location, held to the same role rules as any other.
QString checkedReturnUrl(const QString& url, const UserModel* user) {
    // The rules see the bare path, but an accepted location is returned with its query.
    if (auto r = roleRedirect(pathOf(url), user)) return *r;
    return url;
}

void remember(const RedirectInputs& in, const QString& uri) {
    if (in.returnUrl && !in.startLocation) in.returnUrl->setReturnUrl(uri);
}

} // namespace

// The prefix is the invitation path of an empty token. A token of four characters or fewer is
// hidden entirely, because its first four would be all of it.
QString redactedPath(const QString& path) {
    static const QString prefix = paths::invitation(QString());
    if (!path.startsWith(prefix)) return path;
    QString token = path.mid(prefix.size());
    if (token.size() <= 4) return prefix + QStringLiteral("…");
    return prefix + token.left(4) + QStringLiteral("…");
}

std::optional<QString> routerRedirect(const RedirectInputs& in, const QString& uri) {
    const QString path = pathOf(uri);
    const UserModel* user = in.user;
    qCDebug(kvRouter).noquote() << QStringLiteral("Router redirect: path=") + redactedPath(path) + QStringLiteral(", authState=") +
                              toString(in.authState) + QStringLiteral(", user=") +
                              (user ? user->id.value_or(QStringLiteral("null")) : QStringLiteral("null"));
    const bool isRoot = path == paths::root();
    switch (in.authState) {
    case AuthState::waiting:
        if (isRoot || isPublicRoute(path)) return std::nullopt;
        remember(in, uri);
        return paths::root();
    case AuthState::loggedOut:
        if (isPublicRoute(path)) return std::nullopt;
        remember(in, uri);
        return in.endedWithReason ? paths::login() : paths::welcome();
    case AuthState::onboarding:
        if (isOnboardingRoute(path)) return std::nullopt;
        return paths::roleSelect();
    case AuthState::registering:
        if (path == paths::registration() || path == paths::otp()) return std::nullopt;
        return paths::registration();
    case AuthState::changePassword:
        if (path == paths::confirmNewPassword()) return std::nullopt;
        return paths::confirmNewPassword();
    case AuthState::loggedIn: break;
    }

    if (!user && !isPublicRoute(path) && !isRoot) {
        qCDebug(kvRouter).noquote() << QStringLiteral("Router: User not loaded yet, showing loading screen for ") + redactedPath(path);
        remember(in, uri);
        return paths::root();
    }
    // Only peeked at: on the invitation page itself the stored invitation has to survive.
    const std::optional<QString> stored = in.returnUrl ? in.returnUrl->peek() : std::nullopt;
    // Comes before the role check below, so an account without a role still reaches its
    // invitation.
    if (user && stored && stored->startsWith(paths::invitation(QString())) && !path.startsWith(paths::invitation(QString()))) {
        return checkedReturnUrl(*in.returnUrl->consumeReturnUrl(), user);
    }
    const bool signInPlace = isAuthRoute(path) || path == paths::welcome() || isRoot;
    if (!signInPlace) return roleRedirect(path, user);
    // Where a signed-in user goes depends on the record: stay until it has loaded (the user
    // pool's sign-in event comes before it).
    if (!user) return std::nullopt;
    // Signed in without a role (a new account): the role page, the introduction and the profile
    // form come first, whatever was remembered.
    if (!user->role_id) return paths::roleSelect();
    // Consumed this late so that the waits above leave it stored. A sign-in path found here is
    // dropped, as returning to it would lead nowhere new.
    std::optional<QString> r = in.returnUrl ? in.returnUrl->consumeReturnUrl() : std::nullopt;
    if (r && !isAuthRoute(pathOf(*r))) return checkedReturnUrl(*r, user);
    return isAdministrator(user) ? paths::admin() : paths::home();
}

std::optional<QString> routerRedirect(ProviderContainer& container, const RouterState& state, bool startLocation) {
    RedirectInputs in;
    in.startLocation = startLocation;
    in.authState = container.read(authStateProvider);
    std::optional<UserModel> user = container.read(userStateProvider);
    // Points into the local optional, which has to outlive the call below.
    in.user = user ? &*user : nullptr;
    in.returnUrl = &container.notifier(returnUrlProvider);
    in.endedWithReason = !container.read(signOutReasonProvider).isEmpty();
    return routerRedirect(in, state.uri);
}

} // namespace kv
