/*
 * Chooses the radio that the pod plug-in will work with, simulated or Bluetooth, and registers the
 * plug-in with it.
 */
#include "plugin/pod_connector_plugin_c_api.h"
#include "platform/base/log_categories.h"

#include "plugin/core/pod_connector_plugin.h"
#include "plugin/core/qt_bluetooth_radio.h"
#ifdef KV_POD_SIMULATION
#include "plugin/testing/demo_pod.h"
#endif

#include <cstdio>

void PodConnectorPluginCApiRegisterWithRegistrar(kv::PluginRegistrar* registrar) {
    if (!registrar) return;
    // Stays null unless a simulation build is asked for simulated pods, and null selects Bluetooth
    // below.
    std::unique_ptr<kv::pod::PodRadio> radio;
#ifdef KV_POD_SIMULATION
    if (kv::pod::simulatedPodsRequested()) {
        qCDebug(kv::kvPod) << "[PodConnectorPlugin] KV_SIMULATED_PODS is set: scans find the simulated POD-DEMO";
        radio = kv::pod::makeDemoPod();
    }
#endif
    if (!radio) radio = std::make_unique<kv::pod::QtBluetoothRadio>();
    // The plug-in takes over the radio; the local pointer is empty afterwards.
    registrar->addPlugin(std::make_unique<kv::PodConnectorPlugin>(registrar, std::move(radio), kv::pod::makeSystemKeepAwake()));
}
