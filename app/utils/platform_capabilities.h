#pragma once

namespace kv {

// What the application knows of the platform it runs on, made once for the whole process.
class PlatformCapabilities {
public:
    static const PlatformCapabilities& instance();
    bool isDesktop = true;
    bool isMacOS = false;
};

} // namespace kv
