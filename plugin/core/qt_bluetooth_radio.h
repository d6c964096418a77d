#pragma once

#include "plugin/core/pod_radio.h"

#include <QObject>

#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

namespace kv::pod {

// The radio of a desktop with BlueZ, through Qt Bluetooth: an LE device discovery for the scan,
// a central controller for the connection, the pod service's notify characteristic subscribed
// and commands written with response to its write characteristic.
class QtBluetoothRadio : public PodRadio {
public:
    // The pod's GATT profile.
    static constexpr const char* kServiceUuid = "761993fb-ad28-4438-a7b0-6ab3f2e03816";
    static constexpr const char* kNotifyUuid = "5e0c4072-ee4d-450d-90a5-a1fefdb84692";
    static constexpr const char* kWriteUuid = "fb4a9352-9bcd-4cc6-80e4-ae37d16ffbf1";

    QtBluetoothRadio();
    ~QtBluetoothRadio() override;

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    State state() const override;
    bool startScan() override;
    void stopScan() override;
    void connect(uint64_t address) override;
    void disconnect() override;
    WriteResult write(const std::vector<uint8_t>& value) override;
    int notificationSize() const override;

private:
    void finish(ConnectResult result);
    void serviceDiscovered();
    void drop();

    Callbacks callbacks_;
    QObject context_; // owns the connections of the Qt objects below
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> agent_;
    std::unique_ptr<QLowEnergyController> controller_;
    std::unique_ptr<QLowEnergyService> service_;
    bool connecting_ = false;
    bool ready_ = false;
    bool disconnecting_ = false;
};

} // namespace kv::pod
