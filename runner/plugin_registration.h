#pragma once

#include <vector>

namespace kv {

class PluginRegistrar;
class PluginRegistry;

struct PluginEntry {
    const char* name; // the registration name the registrar is asked for
    void (*registerWithRegistrar)(PluginRegistrar* registrar);
};

// The native plug-ins in their fixed registration order.
const std::vector<PluginEntry>& pluginTable();
// Registers every plug-in of the table, in order, each with the registrar of its name.
void registerAllPlugins(PluginRegistry& engine);

} // namespace kv
