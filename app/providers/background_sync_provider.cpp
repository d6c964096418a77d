/*
 * Creates the background sync service without dependencies and shares it through a keep-alive
 * provider.
 */
#include "app/providers/background_sync_provider.h"

#include "app/services/background_sync_service.h"

namespace kv {

const Provider<std::shared_ptr<BackgroundSyncService>> backgroundSyncServiceProvider(
    [](Ref&) { return std::make_shared<BackgroundSyncService>(); }, Lifetime::keepAlive);

} // namespace kv
