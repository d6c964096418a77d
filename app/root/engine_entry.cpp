#include "platform/host/app_entry.h"
#include "platform/base/log_categories.h"
#include "platform/channels/pod_channels.h"
#include "app/providers/pod_link/pod_connector_platform_interface.h"
#include "app/providers/pod_link/ble_pod_link_adapter.h"
#include "app/providers/pod_link/pod_link_files_adapter.h"

#include <QDebug>
#include <exception>
#include <memory>
#include <string_view>

// The symbol the engine looks up in data/app.so.
extern "C" __attribute__((visibility("default"))) int korvane_app_main(const kv::AppLaunch* launch) {
    if (!launch || !launch->view) return 1;
    try {
        // The pod link talks over the engine's channels: it has them before anything can read
        // the pod holder.
        kv::PodConnectorPlatform::useMessenger(launch->messenger);
        // The pod screens drive the one link holder.
        kv::ble::PodLink::install(std::make_shared<kv::PodNotifierBleLink>());
#ifdef KV_FLAVOR_NAME
        // Development runs with the simulated pod: the device picker lists it and its files.
        if (std::string_view(KV_FLAVOR_NAME) == "dev" && kv::pod_channels::simulatedPodsRequested())
            kv::PodLinkFiles::install(std::make_shared<kv::PodNotifierLinkFiles>(QStringLiteral("Simulated pod")));
#endif
        return kv::appMain(*launch);
    } catch (const std::exception& e) {
        qCCritical(kv::kvApp).noquote() << "[App] start failed:" << e.what();
    } catch (...) {
        qCCritical(kv::kvApp).noquote() << "[App] start failed";
    }
    return 1;
}
