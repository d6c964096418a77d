/*
 * Builds the shared capabilities on first use; whether it is macOS is settled when compiling, not
 * at run time.
 */
#include "app/utils/platform_capabilities.h"

#include <QtGlobal>

namespace kv {

const PlatformCapabilities& PlatformCapabilities::instance() {
    static const PlatformCapabilities capabilities = [] {
        PlatformCapabilities c;
#if defined(Q_OS_MACOS)
        c.isMacOS = true;
#endif
        return c;
    }();
    return capabilities;
}

} // namespace kv
