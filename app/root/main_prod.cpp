// The production entry point.
#include "app/root/app.h"
#include "platform/host/app_entry.h"

namespace kv {

int appMain(const AppLaunch& launch) {
    F::setCurrentFlavor(Flavor::prod);
    return runApp(Flavor::prod, launch);
}

} // namespace kv
