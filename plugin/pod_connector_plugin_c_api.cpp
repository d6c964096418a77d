#include "plugin/pod_connector_plugin_c_api.h"

#include "plugin/core/pod_connector_plugin.h"
#include "plugin/core/qt_bluetooth_radio.h"

void PodConnectorPluginCApiRegisterWithRegistrar(kv::PluginRegistrar* registrar) {
    if (!registrar) return;
    registrar->addPlugin(std::make_unique<kv::PodConnectorPlugin>(registrar, std::make_unique<kv::pod::QtBluetoothRadio>()));
}
