#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::pod {

// The radio under the pod plug-in: scan, connect (with service discovery and the notification
// subscription), write, MTU and disconnect. Every callback runs on the plug-in's thread.
class PodRadio {
public:
    enum class State { unavailable, off, on };

    struct Advertisement {
        uint64_t address = 0;
        std::string name;
        int rssi = 0;
    };

    // How a connection attempt ended.
    enum class ConnectResult { connected, deviceNotFound, serviceNotFound, discoveryError, failed };

    struct Callbacks {
        std::function<void(const Advertisement&)> advertisement;
        std::function<void(ConnectResult)> connectFinished;
        std::function<void()> linkLost; // the link dropped without a disconnect being asked
        std::function<void(const std::vector<uint8_t>&)> notification;
    };

    virtual ~PodRadio() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual State state() const = 0;
    virtual bool startScan() = 0;
    virtual void stopScan() = 0;
    virtual void connect(uint64_t address) = 0;
    virtual void disconnect() = 0;
    enum class WriteResult { started, notConnected, failed };
    // Starts one write (with response) of a command value. Nothing is written without a
    // connection; a write that fails to start is `failed`.
    virtual WriteResult write(const std::vector<uint8_t>& value) = 0;
    // Largest notification value the link carries (the ATT MTU less its 3-byte header).
    virtual int notificationSize() const = 0;
};

} // namespace kv::pod
