/*
 * Signs out through one replaceable handler. Until setSignOutHandler() installs another, the
 * default runs the registered resets and then clears the user and auth holders. Handler and resets
 * live in function-local statics, so registering also works during static initialisation.
 */
#include "app/providers/sign_out.h"

#include "app/providers/auth_providers.h"
#include "platform/base/log_categories.h"

#include <QDebug>

#include <vector>

namespace kv {

namespace {

std::vector<std::function<void(ProviderContainer&)>>& signOutResets() {
    static std::vector<std::function<void(ProviderContainer&)>> resets;
    return resets;
}

QCoro::Task<void> signOutLocally(ProviderContainer& container) {
    // The resets run first, while the user holder still has the user who is leaving.
    runSignOutResets(container);
    container.notifier(userStateProvider).clear();
    container.notifier(authStateProvider).set(AuthState::loggedOut);
    co_return;
}

SignOutHandler& signOutSlot() {
    static SignOutHandler handler = [](ProviderContainer& c) { return signOutLocally(c); };
    return handler;
}

} // namespace

void setSignOutHandler(SignOutHandler handler) { signOutSlot() = std::move(handler); }

QCoro::Task<void> signOut(ProviderContainer& container) { return signOutSlot()(container); }

QCoro::Task<bool> signOutOrLog(ProviderContainer& container) {
    QString failure;
    try {
        co_await signOut(container);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) co_return true;
    qCDebug(kvApp).noquote() << "Sign-out failed:" << failure;
    co_return false;
}

void addSignOutReset(std::function<void(ProviderContainer&)> reset) { signOutResets().push_back(std::move(reset)); }

void runSignOutResets(ProviderContainer& container) {
    // A reset must not call addSignOutReset(): growing the vector inside this loop would
    // invalidate its iterators.
    for (const auto& reset : signOutResets()) reset(container);
}

} // namespace kv
