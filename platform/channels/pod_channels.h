#pragma once

#include <QByteArray>
#include <QtGlobal>

// The names shared by the pod plug-in and the application's pod link client.
namespace kv::pod_channels {

// The plug-in's registration name.
inline constexpr char pluginName[] = "PodConnectorPluginCApi";

// Application to plug-in: method calls.
inline constexpr char methods[] = "vesmark.pod_connector/methods";
// Plug-in to application: one status text per event.
inline constexpr char status[] = "vesmark.pod_connector/status";
// Plug-in to application: one scan result (a map of "id", "name", "rssi") per event.
inline constexpr char scan[] = "vesmark.pod_connector/scan";
// Plug-in to application: one byte list per event.
inline constexpr char payload[] = "vesmark.pod_connector/payload";

// Development builds: the plug-in offers the simulated pod in place of the radio, and the
// application's device picker lists it, when this variable is set to anything but "" or "0".
inline constexpr char simulatedPodsVariable[] = "KV_SIMULATED_PODS";
inline bool simulatedPodsRequested() {
    const QByteArray value = qgetenv(simulatedPodsVariable);
    return !value.isEmpty() && value != "0";
}

} // namespace kv::pod_channels
