#include "platform/host/app_entry.h"

#include <QDebug>
#include <exception>

// The symbol the engine looks up in data/app.so.
extern "C" __attribute__((visibility("default"))) int korvane_app_main(const kv::AppLaunch* launch) {
    if (!launch || !launch->view) return 1;
    try {
        return kv::appMain(*launch);
    } catch (const std::exception& e) {
        qCritical().noquote() << "[App] start failed:" << e.what();
    } catch (...) {
        qCritical().noquote() << "[App] start failed";
    }
    return 1;
}
