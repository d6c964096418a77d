#pragma once
// The Bluetooth link to a pod as the pod screens drive it. The link's one holder lives in the
// pod link client (podNotifierProvider); the client installs its view of that holder at start, so
// the screens read and drive the same holder, never a copy of its state.

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {
namespace ble {

// What the screens read of the link state.
struct PodLinkState {
    bool isScanning = false;
    std::vector<QVariantMap> scannedDevices; // "id", "name", "rssi"; first sighting first
    std::optional<QString> connectedDeviceId;
    QString statusMessage = QStringLiteral("Ready");
    bool operator==(const PodLinkState&) const = default;
};

class PodLink {
public:
    virtual ~PodLink() = default;
    virtual PodLinkState state(ProviderContainer& container) = 0;
    // Calls `changed` after every change of the link state while the subscription is kept.
    virtual ProviderSubscription listen(ProviderContainer& container, std::function<void(const PodLinkState&)> changed) = 0;
    virtual QCoro::Task<void> startScan(ProviderContainer& container) = 0;
    virtual QCoro::Task<void> stopScan(ProviderContainer& container) = 0;
    // Ends with the pod connected or with "Connect Error: …" in the status.
    virtual QCoro::Task<void> connect(ProviderContainer& container, QString id) = 0;
    virtual QCoro::Task<void> disconnect(ProviderContainer& container) = 0;

    // The one installed at start, or none.
    static std::shared_ptr<PodLink> current();
    static void install(std::shared_ptr<PodLink> link);
};

} // namespace ble

// The pod screens' name of the link holder: the installed view of podNotifierProvider.
extern const Provider<std::shared_ptr<ble::PodLink>> blePodProvider;

} // namespace kv
