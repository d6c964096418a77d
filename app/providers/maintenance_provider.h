#pragma once

#include "platform/state/provider.h"

namespace kv {

// Whether the platform is in maintenance mode; read when first needed and again whenever the
// signed-in user changes (a coach who signs in during maintenance is checked with their own
// session). Dropped when nothing watches it. Never fails (false on any failure).
extern const FutureProvider<bool> underMaintenanceProvider;

} // namespace kv
