#pragma once

#include "platform/channels/plugin_registrar.h"
#include "plugin/core/pod_ble_core.h"
#include "plugin/core/pod_radio.h"

#include <memory>
#include <optional>
#include <string>

namespace kv {

class EventSink;

// The native pod plug-in: the method channel and the three event channels of the pods, over the
// BLE core and a radio. Every call is answered at once on the platform thread; results arrive
// later as status, scan and payload events, in the order they were produced.
class PodConnectorPlugin : public Plugin {
public:
    PodConnectorPlugin(PluginRegistrar* registrar, std::unique_ptr<pod::PodRadio> radio);
    ~PodConnectorPlugin() override;

    pod::PodBLECore& core() { return *core_; }

private:
    PluginRegistrar* registrar_;
    std::unique_ptr<pod::PodRadio> radio_;
    std::unique_ptr<pod::PodBLECore> core_;
    std::unique_ptr<EventSink> status_;
    std::unique_ptr<EventSink> scan_;
    std::unique_ptr<EventSink> payload_;
};

namespace pod {

// The radio of a computer without Bluetooth.
class NoRadio : public PodRadio {
public:
    void setCallbacks(Callbacks) override {}
    State state() const override { return State::unavailable; }
    bool startScan() override { return false; }
    void stopScan() override {}
    void connect(uint64_t) override {}
    void disconnect() override {}
    WriteResult write(const std::vector<uint8_t>&) override { return WriteResult::notConnected; }
    int notificationSize() const override { return 20; }
};

// The device id of a scan result: six lower-case hexadecimal groups, most significant first.
std::string deviceIdText(uint64_t address);
// The address of a device id; nullopt for text that is not six colon-separated hex groups.
std::optional<uint64_t> deviceIdAddress(const std::string& id);

} // namespace pod
} // namespace kv
