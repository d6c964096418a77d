#pragma once

#include "app/providers/pods/ble_pod_provider.h"

namespace kv {

// The pod screens' link over the one pod holder (podNotifierProvider of the given container).
class PodNotifierBleLink final : public ble::PodLink {
public:
    ble::PodLinkState state(ProviderContainer& container) override;
    ProviderSubscription listen(ProviderContainer& container, std::function<void(const ble::PodLinkState&)> changed) override;
    QCoro::Task<void> startScan(ProviderContainer& container) override;
    QCoro::Task<void> stopScan(ProviderContainer& container) override;
    QCoro::Task<void> connect(ProviderContainer& container, QString id) override;
    QCoro::Task<void> disconnect(ProviderContainer& container) override;
};

} // namespace kv
