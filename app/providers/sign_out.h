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

} // namespace kv
