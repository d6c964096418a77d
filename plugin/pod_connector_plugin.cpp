/*
 * Registration builds the plug-in and hands it to the registrar; the constructor binds four
 * channel names on the registrar's messenger, and the destructor unbinds the same four. Each event
 * channel writes through a pointer into the plug-in, filling its sink on listen and emptying it on
 * cancel, so the object must stay at one address while bound.
 */
#include "plugin/pod_connector_plugin.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "plugin/pod_channels.h"
#include "plugin/pod_connector_plugin_c_api.h"

namespace kv {
namespace {

// The slot is borrowed and must outlive the handler; a null return reports no error.
std::unique_ptr<StreamHandler> sinkHolder(std::unique_ptr<EventSink>* slot) {
    return std::make_unique<StreamHandlerFunctions>(
        [slot](const EncodableValue&, std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
            *slot = std::move(sink);
            return nullptr;
        },
        [slot](const EncodableValue&) -> std::unique_ptr<StreamHandlerError> {
            slot->reset();
            return nullptr;
        });
}

} // namespace

PodConnectorPlugin::PodConnectorPlugin(PluginRegistrar* registrar) : registrar_(registrar) {
    BinaryMessenger* messenger = registrar->messenger();
    // The channel object is a temporary, so the destructor has to clear the handler by name.
    MethodChannel(messenger, pod_channels::methods)
        .setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->notImplemented(); });
    EventChannel(messenger, pod_channels::status).setStreamHandler(sinkHolder(&status_));
    EventChannel(messenger, pod_channels::scan).setStreamHandler(sinkHolder(&scan_));
    EventChannel(messenger, pod_channels::payload).setStreamHandler(sinkHolder(&payload_));
}

PodConnectorPlugin::~PodConnectorPlugin() {
    // The handlers point at this object: take them off the messenger before it goes.
    BinaryMessenger* messenger = registrar_->messenger();
    // Keep this list equal to the names bound in the constructor.
    for (const char* name : {pod_channels::methods, pod_channels::status, pod_channels::scan, pod_channels::payload}) {
        messenger->setMessageHandler(name, nullptr);
    }
    payload_.reset();
    scan_.reset();
    status_.reset();
}

} // namespace kv

void PodConnectorPluginCApiRegisterWithRegistrar(kv::PluginRegistrar* registrar) {
    if (!registrar) return;
    registrar->addPlugin(std::make_unique<kv::PodConnectorPlugin>(registrar));
}
