/*
 * Holds the table of native plug-ins and walks it to register them. For each row the registry is
 * asked for the registrar of that name, which then goes to the row's function; only the pod
 * connector's row points to a function other than the empty one.
 */
#include "runner/plugin_registration.h"

#include "platform/channels/plugin_registrar.h"
#include "platform/channels/pod_channels.h"
#include "plugin/pod_connector_plugin_c_api.h"

namespace kv {
namespace {

// These kinds are served by the platform libraries the application links directly (storage,
// system, cloud); their registrations put nothing on the channels.
void registerInProcess(PluginRegistrar*) {}

} // namespace

const std::vector<PluginEntry>& pluginTable() {
    // Built once on the first call. Row order is registration order, so moving a row changes which
    // plug-in comes first.
    static const std::vector<PluginEntry> table = {
        {"CloudAuthDatabasePlugin", registerInProcess},
        {"DeepLinksPlugin", registerInProcess},
        {"ConnectivityPlugin", registerInProcess},
        {"DropTargetPlugin", registerInProcess},
        {"AccentColorPlugin", registerInProcess},
        {"FileSelectorPlugin", registerInProcess},
        {"CloudCorePlugin", registerInProcess},
        {"WebViewPlugin", registerInProcess},
        {"SecureStoragePlugin", registerInProcess},
        {"LocalAuthPlugin", registerInProcess},
        {pod_channels::pluginName, PodConnectorPluginCApiRegisterWithRegistrar},
        {"PermissionsPlugin", registerInProcess},
        {"ScreenInfoPlugin", registerInProcess},
        {"SharePlugin", registerInProcess},
        {"UrlLauncherPlugin", registerInProcess},
        {"WindowManagerPlugin", registerInProcess},
    };
    return table;
}

void registerAllPlugins(PluginRegistry& engine) {
    // The registrar is requested even for rows with the empty function, so the registry sees all
    // sixteen names.
    for (const auto& entry : pluginTable()) entry.registerWithRegistrar(engine.registrarForPlugin(entry.name));
}

} // namespace kv
