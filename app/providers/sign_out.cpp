#include "app/providers/sign_out.h"

#include "app/providers/auth_providers.h"

#include <vector>

namespace kv {

namespace {

std::vector<std::function<void(ProviderContainer&)>>& signOutResets() {
    static std::vector<std::function<void(ProviderContainer&)>> resets;
    return resets;
}

QCoro::Task<void> signOutLocally(ProviderContainer& container) {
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

void addSignOutReset(std::function<void(ProviderContainer&)> reset) { signOutResets().push_back(std::move(reset)); }

void runSignOutResets(ProviderContainer& container) {
    for (const auto& reset : signOutResets()) reset(container);
}

} // namespace kv
