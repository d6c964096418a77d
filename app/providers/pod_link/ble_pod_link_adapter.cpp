/*
 * Lets the pod screens use podNotifierProvider through the ble::PodLink interface. Commands are
 * forwarded to the container's notifier, and state flows back as a PodLinkState copied from
 * PodState. The class keeps no state of its own, so each call works on the container it is given.
 */
#include "app/providers/pod_link/ble_pod_link_adapter.h"

#include "app/providers/pod_link/pod_notifier.h"

namespace kv {

namespace {
// Copies just the four fields the screens' link exposes; other changes in PodState still cause a
// notification, with an equal-looking state.
ble::PodLinkState bleLinkStateOf(const PodState& s) {
    return {.isScanning = s.isScanning,
            .scannedDevices = s.scannedDevices,
            .connectedDeviceId = s.connectedDeviceId,
            .statusMessage = s.statusMessage};
}
} // namespace

ble::PodLinkState PodNotifierBleLink::state(ProviderContainer& container) {
    return bleLinkStateOf(container.read(podNotifierProvider));
}

ProviderSubscription PodNotifierBleLink::listen(ProviderContainer& container,
                                                std::function<void(const ble::PodLinkState&)> changed) {
    // The callback is moved into the listener, so it no longer depends on the caller's copy.
    return container.listen(podNotifierProvider,
                            [changed = std::move(changed)](const PodState& s) { changed(bleLinkStateOf(s)); });
}

QCoro::Task<void> PodNotifierBleLink::startScan(ProviderContainer& container) {
    co_await container.notifier(podNotifierProvider).startScan();
}

QCoro::Task<void> PodNotifierBleLink::stopScan(ProviderContainer& container) {
    co_await container.notifier(podNotifierProvider).stopScan();
}

QCoro::Task<void> PodNotifierBleLink::connect(ProviderContainer& container, QString id) {
    co_await container.notifier(podNotifierProvider).connect(std::move(id));
}

QCoro::Task<void> PodNotifierBleLink::disconnect(ProviderContainer& container) {
    co_await container.notifier(podNotifierProvider).disconnect();
}

} // namespace kv
