#pragma once

#define KV_PLUGIN_EXPORT __attribute__((visibility("default")))

namespace kv {
class PluginRegistrar;
}

// Creates the pod plug-in for the engine's registrar, which owns it from then on.
extern "C" KV_PLUGIN_EXPORT void PodConnectorPluginCApiRegisterWithRegistrar(kv::PluginRegistrar* registrar);
