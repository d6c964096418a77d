#pragma once
// The background sync service of the signed-in user: one per container, kept while it lives
// (launch initializes it, sign-out clears it).

#include "platform/state/provider.h"

#include <memory>

namespace kv {

class BackgroundSyncService;

extern const Provider<std::shared_ptr<BackgroundSyncService>> backgroundSyncServiceProvider;

} // namespace kv
