/*
 * Runs a desktop sync of a recording into a session and lets the providers that show the result
 * know about it. runDesktopSync reads the shared options, desktopSyncService adds the callbacks
 * and the client to a copy of them, and the source then decides between a USB and a file import.
 * The container is captured as a plain pointer, so it must outlive the service.
 */
#include "app/providers/session_data/desktop_sync_providers.h"

#include "app/providers/graphql_client_provider.h"
#include "app/services/desktop_sync_service.h"

#include "app/providers/pods/pods_provider.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <utility>

namespace kv {

DesktopSyncService desktopSyncService(ProviderContainer* container, DesktopSyncOptions options) {
    if (container) {
        // This replaces any callback already in the options. The two flags are independent, so a
        // change of data alone leaves the session context as it is.
        options.sessionChanged = [container](const QString& sessionId, bool context, bool data) {
            if (data) {
                container->invalidate(sessionPodDataProvider(sessionId));
                container->invalidate(sessionDataProvider(sessionId));
                // Every row of the session too: the player's analytics read them.
                container->invalidate(allSessionDataProvider(sessionId));
            }
            if (context) container->invalidate(sessionContextProvider(sessionId));
        };
        // A list nobody holds is read afresh when next watched.
        options.podsChanged = [container] {
            // The exists test keeps a sync from creating the pod list only to refresh it. The
            // refresh is spawned, so the sync does not wait for it.
            if (container->exists(podProvider)) spawn(container->notifier(podProvider).refresh(), "PodNotifier.refresh");
        };
    }
    // A client given in the options wins over the container's, which is how tests supply their
    // own.
    if (!options.client && container) options.client = container->read(graphQLClientProvider);
    return DesktopSyncService(std::move(options));
}

const Provider<std::shared_ptr<const DesktopSyncOptions>> desktopSyncOptionsProvider(
    [](Ref&) -> std::shared_ptr<const DesktopSyncOptions> { return std::make_shared<const DesktopSyncOptions>(); });

QCoro::Task<void> runDesktopSync(ProviderContainer* container, DesktopSyncSource source, bool forced,
                                 std::function<void(const SyncProgress&)> progress, QString playerId,
                                 SessionModel session, QString sessionId) {
    const std::shared_ptr<const DesktopSyncOptions> options = container->read(desktopSyncOptionsProvider);
    DesktopSyncService service = desktopSyncService(container, *options);
    // When a source has both a USB device and a file path, the device is used.
    if (source.usbDevice) {
        co_await service.syncUsb(*source.usbDevice, forced, progress, playerId, source.usbFile, session, sessionId);
    } else if (source.filePath) {
        // The options are copied because the caller's forced flag overrides the forceResync that
        // came with the source.
        DesktopDirectImportOptions direct = source.direct;
        direct.forceResync = forced;
        co_await service.syncDirectImport(source.deviceName, *source.filePath, progress, playerId, source.podId, session,
                                          sessionId, direct);
    }
}

} // namespace kv
