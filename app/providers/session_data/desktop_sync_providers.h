#pragma once

#include "app/models/desktop_sync.h"
#include "app/models/session_model.h"
#include "app/models/sync_progress.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace kv {

class DesktopSyncService;
struct DesktopSyncOptions;

// What the desktop syncs talk to: the application's defaults (empty options); tests give their
// stores and client here.
extern const Provider<std::shared_ptr<const DesktopSyncOptions>> desktopSyncOptionsProvider;

// A desktop sync whose changes reach the holders: the session's context, data rows and pod data
// are read afresh, and the pod list, when held, refreshed after a save. The client is the
// container's unless the options give one (without a container they must).
DesktopSyncService desktopSyncService(ProviderContainer* container, DesktopSyncOptions options);

// One sync of a player's recording from the source into the session, over the container's
// options. Throws on failure; ExistingDataException when the file was synced before and `forced`
// is false.
QCoro::Task<void> runDesktopSync(ProviderContainer* container, DesktopSyncSource source, bool forced,
                                 std::function<void(const SyncProgress&)> progress, QString playerId,
                                 SessionModel session, QString sessionId);

} // namespace kv
