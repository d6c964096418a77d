#pragma once

#include "app/providers/pod_link/pod_connector_platform_interface.h"

#include <string>

namespace kv {

class EncodableValue;

// The pod plug-in over its method channel and its three event channels.
class MethodChannelPodConnector : public PodConnectorPlatform {
public:
    explicit MethodChannelPodConnector(BinaryMessenger* messenger);

    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    QCoro::Task<void> connect(QString id) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<void> writeCommand(QByteArray bytes) override;

    PodEventStream<QString> statusStream() const override;
    PodEventStream<QVariantMap> scanResultStream() const override;
    PodEventStream<QByteArray> payloadStream() const override;

    // A status event's text: a string as it is, any other value in a readable form.
    static QString statusText(const EncodableValue& value);

private:
    QCoro::Task<void> call(std::string method, EncodableValue argument);

    BinaryMessenger* messenger_;
};

} // namespace kv
