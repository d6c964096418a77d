#include "app/providers/sign_out.h"

#include "app/providers/auth_providers.h"

namespace kv {

namespace {

QCoro::Task<void> signOutLocally(ProviderContainer& container) {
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

} // namespace kv
