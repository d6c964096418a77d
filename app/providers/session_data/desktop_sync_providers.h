#pragma once

#include "app/services/desktop_sync_service.h"

namespace kv {

class ProviderContainer;

// A desktop sync whose changes reach the holders: the session's context, data rows and pod data
// are read afresh, and the pod list, when held, refreshed after a save. The client is the
// container's unless the options give one (without a container they must).
DesktopSyncService desktopSyncService(ProviderContainer* container, DesktopSyncOptions options = {});

} // namespace kv
