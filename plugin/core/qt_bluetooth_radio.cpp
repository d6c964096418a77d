/*
 * Runs Qt's low energy classes as a chain of signals: connect builds a controller, its signals
 * lead through service discovery to the discovery of details, and serviceDiscovered subscribes and
 * reports the result. Three flags decide what a signal may report: connecting_ lets an attempt end
 * at most once through finish, ready_ opens write and makes a later drop count as a lost link, and
 * disconnecting_ marks a drop made by the class itself. A new connect and a disconnect both go
 * through drop, so one connection exists at a time.
 */
#include "plugin/core/qt_bluetooth_radio.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>

namespace kv::pod {

QtBluetoothRadio::QtBluetoothRadio() = default;

QtBluetoothRadio::~QtBluetoothRadio() {
    // Cleared first, so a signal fired while the Qt objects are torn down finds nothing to call.
    callbacks_ = {};
    disconnecting_ = true;
    service_.reset();
    controller_.reset();
    agent_.reset();
}

PodRadio::State QtBluetoothRadio::state() const {
    if (QBluetoothLocalDevice::allDevices().isEmpty()) return State::unavailable;
    QBluetoothLocalDevice local;
    if (!local.isValid()) return State::unavailable;
    return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? State::off : State::on;
}

bool QtBluetoothRadio::startScan() {
    // The agent is made once and reused; connecting its signals again on each scan would report
    // every device several times.
    if (!agent_) {
        agent_ = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
        agent_->setLowEnergyDiscoveryTimeout(0); // runs until stopped; the core times the scan
        auto report = [this](const QBluetoothDeviceInfo& info) {
            // Skips devices that are classic only; a dual-mode device also carries the low energy
            // flag and passes.
            if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
            if (callbacks_.advertisement)
                callbacks_.advertisement({info.address().toUInt64(), info.name().toStdString(), int(info.rssi())});
        };
        QObject::connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, &context_, report);
        QObject::connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated, &context_,
                         [report](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { report(info); });
    }
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // start() returns nothing, so its outcome is read back from the agent.
    return agent_->isActive() && agent_->error() == QBluetoothDeviceDiscoveryAgent::NoError;
}

void QtBluetoothRadio::stopScan() {
    if (agent_ && agent_->isActive()) agent_->stop();
}

void QtBluetoothRadio::finish(ConnectResult result) {
    if (!connecting_) return;
    // Cleared before the callback, which may start a new attempt that sets it again.
    connecting_ = false;
    if (callbacks_.connectFinished) callbacks_.connectFinished(result);
}

void QtBluetoothRadio::connect(uint64_t address) {
    // An attempt still running is abandoned without a report, since drop clears connecting_.
    drop();
    QBluetoothDeviceInfo info(QBluetoothAddress(address), QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    controller_.reset(QLowEnergyController::createCentral(info));
    if (!controller_) {
        // finish ignores calls outside an attempt, so the flag is raised to let this failure
        // through.
        connecting_ = true;
        finish(ConnectResult::failed);
        return;
    }
    connecting_ = true;
    QLowEnergyController* c = controller_.get();
    QObject::connect(c, &QLowEnergyController::connected, &context_, [c] { c->discoverServices(); });
    QObject::connect(c, &QLowEnergyController::errorOccurred, &context_, [this](QLowEnergyController::Error e) {
        if (e == QLowEnergyController::UnknownRemoteDeviceError) finish(ConnectResult::deviceNotFound);
        else finish(ConnectResult::failed);
    });
    QObject::connect(c, &QLowEnergyController::discoveryFinished, &context_, [this, c] {
        const QBluetoothUuid uuid(QString::fromLatin1(kServiceUuid));
        if (!c->services().contains(uuid)) return finish(ConnectResult::serviceNotFound);
        service_.reset(c->createServiceObject(uuid));
        if (!service_) return finish(ConnectResult::serviceNotFound);
        // Connected before discoverDetails runs, so the state change that completes the attempt
        // cannot be missed.
        QObject::connect(service_.get(), &QLowEnergyService::stateChanged, &context_, [this](QLowEnergyService::ServiceState s) {
            if (s == QLowEnergyService::RemoteServiceDiscovered) serviceDiscovered();
        });
        QObject::connect(service_.get(), &QLowEnergyService::errorOccurred, &context_, [this](QLowEnergyService::ServiceError) {
            finish(ConnectResult::discoveryError);
        });
        QObject::connect(service_.get(), &QLowEnergyService::characteristicChanged, &context_,
                         [this](const QLowEnergyCharacteristic&, const QByteArray& value) {
                             if (callbacks_.notification)
                                 callbacks_.notification(std::vector<uint8_t>(value.begin(), value.end()));
                         });
        service_->discoverDetails();
    });
    QObject::connect(c, &QLowEnergyController::disconnected, &context_, [this] {
        // Read before it is cleared: only a link that had become ready can be lost, while a drop
        // during the attempt is that attempt's failure.
        const bool wasReady = ready_;
        ready_ = false;
        if (connecting_) finish(ConnectResult::failed);
        else if (wasReady && !disconnecting_ && callbacks_.linkLost) callbacks_.linkLost();
    });
    c->connectToDevice();
}

void QtBluetoothRadio::serviceDiscovered() {
    const QLowEnergyCharacteristic notify = service_->characteristic(QBluetoothUuid(QString::fromLatin1(kNotifyUuid)));
    // Set before finish reports the connection, so a write made inside that callback is accepted.
    ready_ = true;
    // A missing characteristic or subscription still ends as connected; commands then go nowhere.
    if (notify.isValid()) {
        const QLowEnergyDescriptor cccd = notify.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
        if (cccd.isValid()) service_->writeDescriptor(cccd, QLowEnergyCharacteristic::CCCDEnableNotification);
    }
    finish(ConnectResult::connected);
}

void QtBluetoothRadio::drop() {
    // With this flag up and ready_ down, a disconnected signal fired in here is not reported as a
    // lost link.
    disconnecting_ = true;
    ready_ = false;
    connecting_ = false;
    service_.reset();
    if (controller_) controller_->disconnectFromDevice();
    controller_.reset();
    disconnecting_ = false;
}

void QtBluetoothRadio::disconnect() { drop(); }

PodRadio::WriteResult QtBluetoothRadio::write(const std::vector<uint8_t>& value) {
    if (!ready_ || !service_) return WriteResult::notConnected;
    const QLowEnergyCharacteristic target = service_->characteristic(QBluetoothUuid(QString::fromLatin1(kWriteUuid)));
    if (!target.isValid()) return WriteResult::notConnected;
    service_->writeCharacteristic(target, QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size())),
                                  QLowEnergyService::WriteWithResponse);
    // Says that the write was handed to Qt; the pod's response comes later.
    return WriteResult::started;
}

// An MTU of 247 gives 244 and the ATT minimum of 23 gives 20. Lower values, such as -1 for an
// unknown MTU, are lifted to 20.
int QtBluetoothRadio::notificationSize() const { return controller_ ? std::max(20, controller_->mtu() - 3) : 20; }

} // namespace kv::pod
