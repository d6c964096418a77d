#pragma once

#include "platform/channels/plugin_registrar.h"
#include "plugin/core/keep_awake.h"
#include "plugin/core/pod_ble_core.h"
#include "plugin/core/pod_radio.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kv {

class EventSink;
class EncodableValue;
class MethodResult;

// The native pod plug-in: the method channel and the three event channels of the pods, over the
// BLE core and a radio. Every call is answered once on the platform thread; results arrive later
// as status, scan and payload events. Every event goes through one queue handed to the platform
// thread, so events reach the application in the order they were produced, across the channels.
class PodConnectorPlugin : public Plugin {
public:
    using Task = std::function<void()>;

    // Without a keep-awake the core only remembers its keep-awake request.
    PodConnectorPlugin(PluginRegistrar* registrar, std::unique_ptr<pod::PodRadio> radio,
                       std::unique_ptr<pod::KeepAwake> keepAwake = nullptr);
    ~PodConnectorPlugin() override;

    pod::PodBLECore& core() { return *core_; }

    // Queues a task for the platform thread and posts one drain for it; callable from any thread.
    // After destruction began nothing is queued.
    void runOnPlatformThread(Task task);
    // Runs every queued task in order, each on its own (a task that throws does not stop the
    // rest); returns how many ran.
    int drainPendingTasks();

private:
    void sendStatus(const std::string& text);
    void sendScanResult(const std::string& name, const std::string& id, int32_t rssi);
    void sendPayload(const std::vector<uint8_t>& bytes);
    void handleMethodCall(const std::string& method, const EncodableValue& argument, MethodResult& result);

    PluginRegistrar* registrar_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<pod::PodRadio> radio_;
    std::unique_ptr<pod::PodBLECore> core_;
    std::unique_ptr<EventSink> status_;
    std::unique_ptr<EventSink> scan_;
    std::unique_ptr<EventSink> payload_;
    std::mutex taskMutex_; // guards pending_ and the liveness test before an append
    std::deque<Task> pending_;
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

} // namespace pod
} // namespace kv
