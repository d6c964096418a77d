#pragma once

#include <QCoroTask>
#include <functional>

namespace kv {

class ProviderContainer;

// Signs the user out. The sign-in subsystem installs its own; until then the holders are set to
// signed out (no user, state loggedOut).
using SignOutHandler = std::function<QCoro::Task<void>(ProviderContainer&)>;
void setSignOutHandler(SignOutHandler handler);
QCoro::Task<void> signOut(ProviderContainer& container);
// Signs the user out; a failure is logged ("kv.app", debug) and gives false.
QCoro::Task<bool> signOutOrLog(ProviderContainer& container);

// Holders that live for the whole run and belong to whoever is signed in (the console's) add
// their reset here; every sign-out runs them, so the next user starts clean.
void addSignOutReset(std::function<void(ProviderContainer&)> reset);
void runSignOutResets(ProviderContainer& container);

} // namespace kv
