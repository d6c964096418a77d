// The development entry point.
#include "app/app.h"
#include "app/app_entry.h"

namespace kv {

int appMain(const AppLaunch& launch) {
    F::setCurrentFlavor(Flavor::dev);
    return runApp(Flavor::dev, launch);
}

} // namespace kv
