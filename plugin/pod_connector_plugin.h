#pragma once

#include "platform/channels/plugin_registrar.h"

#include <memory>

namespace kv {

class EventSink;

// The native pod plug-in: the method channel and the three event channels of the pods. Until
// the Bluetooth work exists every method is answered "not implemented"; the event channels take
// subscriptions (one sink each, a new listen replacing the old one) and send nothing.
class PodConnectorPlugin : public Plugin {
public:
    explicit PodConnectorPlugin(PluginRegistrar* registrar);
    ~PodConnectorPlugin() override;

private:
    PluginRegistrar* registrar_;
    std::unique_ptr<EventSink> status_;
    std::unique_ptr<EventSink> scan_;
    std::unique_ptr<EventSink> payload_;
};

} // namespace kv
