// The development entry point.
#include "app/root/app.h"
#include "platform/host/app_entry.h"

namespace kv {

int appMain(const AppLaunch& launch) {
    F::setCurrentFlavor(Flavor::dev);
    return runApp(Flavor::dev, launch);
}

} // namespace kv
