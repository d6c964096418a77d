/*
 * Holds the sign-in state, the return URL and a refresh counter for a container's whole life. The
 * sign-in state begins as waiting, and a starter installed beforehand moves it on from a posted
 * task, through the notifier it is handed. The return URL and the counter listen to that state
 * from their own build, so they react only to changes that come after it.
 */
#include "app/providers/auth_providers.h"
#include "platform/base/log_categories.h"

#include <QDebug>

namespace kv {

namespace {
// One slot serves every container in the process. Being a function-local static, it is constructed
// on first use, so setStarter() can run even during static initialization.
AuthStateNotifier::AuthStarter& starterSlot() {
    static AuthStateNotifier::AuthStarter s;
    return s;
}
} // namespace

QString toString(AuthState state) {
    switch (state) {
    case AuthState::waiting: return QStringLiteral("AuthState.waiting");
    case AuthState::loggedOut: return QStringLiteral("AuthState.loggedOut");
    case AuthState::onboarding: return QStringLiteral("AuthState.onboarding");
    case AuthState::registering: return QStringLiteral("AuthState.registering");
    case AuthState::changePassword: return QStringLiteral("AuthState.changePassword");
    case AuthState::loggedIn: break;
    }
    return QStringLiteral("AuthState.loggedIn");
}

void AuthStateNotifier::setStarter(AuthStarter starter) { starterSlot() = std::move(starter); }

AuthState AuthStateNotifier::build() {
    // With an empty slot nothing is posted and the state stays waiting until set() is called. A
    // starter installed afterwards is seen only by a later build.
    if (starterSlot()) {
        auto alive = guard();
        auto* self = this;
        ref().container().post([alive, self] {
            // Both are tested again when the task runs: the notifier may be gone by then, and the
            // slot may have been emptied.
            if (alive && starterSlot()) starterSlot()(*self);
        });
    }
    return AuthState::waiting;
}

const NotifierProvider<AuthStateNotifier> authStateProvider(Lifetime::keepAlive);
const NotifierProvider<UserStateNotifier> userStateProvider(Lifetime::keepAlive);

std::monostate ReturnUrlNotifier::build() {
    ref().listen(authStateProvider, [this](const AuthState* previous, const AuthState& next) {
        // Only the step from loggedIn to loggedOut drops the URL. Going from waiting to loggedOut
        // keeps it, so a destination stored before sign-in survives.
        if (previous && *previous == AuthState::loggedIn && next == AuthState::loggedOut) url_.reset();
    });
    return {};
}

void ReturnUrlNotifier::setReturnUrl(const QString& url) {
    static const QStringList ignored{QStringLiteral("/welcome"), QStringLiteral("/login"), QStringLiteral("/register"),
                                     QStringLiteral("/otp"), QStringLiteral("/reset-password"),
                                     QStringLiteral("/confirm-new-password"), QStringLiteral("/")};
    // An ignored path leaves an earlier stored URL in place instead of clearing it.
    if (url.isEmpty() || ignored.contains(url)) return;
    url_ = url;
}

std::optional<QString> ReturnUrlNotifier::consumeReturnUrl() {
    auto url = std::move(url_);
    // A moved-from optional still counts as holding a value, so this reset is what makes a second
    // call return none.
    url_.reset();
    return url;
}

const NotifierProvider<ReturnUrlNotifier> returnUrlProvider(Lifetime::keepAlive);

int AuthRefreshNotifier::build() {
    ref().listen(authStateProvider, [this](const AuthState* previous, const AuthState& next) {
        qCDebug(kvServices).noquote() << QStringLiteral("AuthRefreshNotifier: Auth state changed ") +
                                  (previous ? toString(*previous) : QStringLiteral("null")) + QStringLiteral(" -> ") +
                                  toString(next);
        setState(state() + 1);
    });
    ref().listen(userStateProvider, [this](const std::optional<UserModel>&) {
        qCDebug(kvServices).noquote() << "AuthRefreshNotifier: User state changed";
        setState(state() + 1);
    });
    return 0;
}

const NotifierProvider<AuthRefreshNotifier> authRefreshProvider(Lifetime::keepAlive);

} // namespace kv
