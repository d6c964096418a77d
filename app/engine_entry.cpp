#include "platform/host/app_entry.h"
#include "pod_ble/pod_connector_platform_interface.h"
#include "pod_ble/utils/pod_log_decoder.h"

#include <QDebug>
#include <exception>

// The symbol the engine looks up in data/app.so.
extern "C" __attribute__((visibility("default"))) int korvane_app_main(const kv::AppLaunch* launch) {
    if (!launch || !launch->view) return 1;
    try {
        // The pod link talks over the engine's channels: it has them before anything can read
        // the pod holder.
        kv::PodConnectorPlatform::useMessenger(launch->messenger);
        // The desktop sync reads pod logs with the pod link's decoder.
        kv::DesktopSyncService::useBinaryLogDecoder(kv::podBinaryLogDecoder());
        return kv::appMain(*launch);
    } catch (const std::exception& e) {
        qCritical().noquote() << "[App] start failed:" << e.what();
    } catch (...) {
        qCritical().noquote() << "[App] start failed";
    }
    return 1;
}
