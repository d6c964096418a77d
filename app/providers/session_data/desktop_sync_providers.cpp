#include "app/providers/session_data/desktop_sync_providers.h"

#include "app/providers/graphql_client_provider.h"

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
            if (container->exists(podProvider)) spawn(container->notifier(podProvider).refresh(), "PodNotifier.refresh");
        };
    }
    if (!options.client && container) options.client = container->read(graphQLClientProvider);
    return DesktopSyncService(std::move(options));
}

} // namespace kv
