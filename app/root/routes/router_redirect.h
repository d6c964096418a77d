#pragma once

#include "app/providers/auth_providers.h"
#include "platform/router/router.h"

#include <QString>
#include <optional>

namespace kv {

// What the redirect decides from.
struct RedirectInputs {
    AuthState authState = AuthState::waiting;
    const UserModel* user = nullptr;  // null: not loaded
    ReturnUrlNotifier* returnUrl = nullptr;
    // The router's own start navigation: its location is not remembered as a return URL.
    bool startLocation = false;
    // The backend ended the session and the sign-in page has a sentence saying why.
    bool endedWithReason = false;
};

// The redirect of every navigation: the location to go to, or nullopt to stay. `uri` is the
// requested path with its query.
std::optional<QString> routerRedirect(const RedirectInputs& in, const QString& uri);
// Reads the sign-in state, the user and the return URL from the container (without subscribing).
std::optional<QString> routerRedirect(ProviderContainer& container, const RouterState& state, bool startLocation = false);

// The path for the log: an invitation token is shortened to its first four characters.
QString redactedPath(const QString& path);

} // namespace kv
