#pragma once

#include "platform/state/provider.h"

#include <chrono>

namespace kv {

// How long the maintenance check waits before it reads again (a minute unless overridden).
extern const Provider<std::chrono::milliseconds> maintenanceCheckIntervalProvider;

// Whether the platform is in maintenance mode; read when first needed and again whenever the
// signed-in user changes (a coach who signs in during maintenance is checked with their own
// session), every maintenanceCheckIntervalProvider (the feature flags with it), and at once when
// the backend refuses a write for maintenance. Dropped when nothing watches it. Never fails
// (false on any failure); while it reads again it keeps the last answer.
extern const FutureProvider<bool> underMaintenanceProvider;

// Reads the maintenance state and the feature flags again now.
void checkPlatformStateAgain(ProviderContainer& container);

} // namespace kv
