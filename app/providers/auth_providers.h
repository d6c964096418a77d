#pragma once

// The sign-in state, the current user, the return URL and the router's refresh source. The
// sign-in subsystem fills them: it installs an AuthStarter that configures the user pool and
// moves the state on, and publishes the signed-in user to userStateProvider.

#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace kv {

enum class AuthState { waiting, loggedOut, onboarding, registering, changePassword, loggedIn };

// "AuthState.waiting" and so on.
QString toString(AuthState state);

class AuthStateNotifier : public Notifier<AuthState> {
public:
    // Runs once per build, in a later turn of the event loop, with the holder's notifier.
    using AuthStarter = std::function<void(AuthStateNotifier&)>;
    static void setStarter(AuthStarter starter);

    AuthState build() override;
    void set(AuthState state) { setState(state); }
};
extern const NotifierProvider<AuthStateNotifier> authStateProvider;

// The signed-in user's record, or none before it is loaded and after sign-out.
class UserStateNotifier : public Notifier<std::optional<UserModel>> {
public:
    std::optional<UserModel> build() override { return std::nullopt; }
    void set(std::optional<UserModel> user) { setState(std::move(user)); }
    void clear() { setState(std::nullopt); }
};
extern const NotifierProvider<UserStateNotifier> userStateProvider;

// Where a user was headed while being sent through sign-in. Setting or clearing it notifies
// nobody. It is cleared when a signed-in user signs out, so the next user never inherits it.
class ReturnUrlNotifier : public Notifier<std::monostate> {
public:
    std::monostate build() override;
    // Ignores the sign-in paths, "/" and empty text (a text with a query is stored).
    void setReturnUrl(const QString& url);
    std::optional<QString> consumeReturnUrl();
    const std::optional<QString>& peek() const { return url_; }
    void clear() { url_.reset(); }

private:
    std::optional<QString> url_;
};
extern const NotifierProvider<ReturnUrlNotifier> returnUrlProvider;

// Fires after every change of the sign-in state and of the current user (its state counts them).
class AuthRefreshNotifier : public Notifier<int> {
public:
    int build() override;
};
extern const NotifierProvider<AuthRefreshNotifier> authRefreshProvider;

} // namespace kv
