/*
 * Carries connector calls to the pod plug-in and brings its events back as Qt values. Commands all
 * go through one coroutine, which invokes the method channel and lets a failure surface where the
 * task is awaited. Events take another path: each stream opens its own event channel when listened
 * to, a converter turns the encoded value into a QString, QVariantMap or QByteArray, and an event
 * that does not fit goes to the error handler as text. Both paths share the messenger pointer,
 * which is not owned here.
 */
#include "app/providers/pod_link/pod_connector_method_channel.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/pod_channels.h"

namespace kv {
namespace {

class ConnectorChannelSubscription : public PodStreamSubscription {
public:
    explicit ConnectorChannelSubscription(std::unique_ptr<EventChannel> channel) : channel_(std::move(channel)) {}
    void cancel() override { channel_->cancel(); }

private:
    std::unique_ptr<EventChannel> channel_; // cancels on destruction
};

// Opens a stream on one event channel, turning each event into T (or an error text).
template <typename T, typename Convert>
PodEventStream<T> connectorStream(BinaryMessenger* messenger, const char* name, Convert convert) {
    // The lambda captures the messenger and name as plain pointers and nothing of the connector,
    // so a stream may outlive the connector but not the messenger. Each run makes a separate
    // channel with its own handlers.
    return PodEventStream<T>([messenger, name, convert](typename PodEventStream<T>::DataHandler onData,
                                                         typename PodEventStream<T>::ErrorHandler onError) {
        auto channel = std::make_unique<EventChannel>(messenger, name);
        channel->listen(
            [onData, onError, convert](const EncodableValue& event) {
                QString error;
                std::optional<T> value = convert(event, error);
                // A converter fills error only when it returns no value. A bad event is reported
                // and the channel stays open for the next one.
                if (value) {
                    if (onData) onData(*value);
                } else if (onError) {
                    onError(error);
                }
            },
            [onError](const PlatformException& e) {
                if (onError) onError(QString::fromStdString(e.what()));
            });
        // Whoever holds the returned subscription keeps the channel alive, so dropping it ends the
        // events.
        return std::unique_ptr<PodStreamSubscription>(new ConnectorChannelSubscription(std::move(channel)));
    });
}

// Maps the scalar kinds and byte lists to a QVariant. Null, lists and maps give an invalid
// QVariant, which statusText relies on to pick its fallback text.
QVariant connectorVariant(const EncodableValue& v) {
    if (const auto* s = v.getIf<std::string>()) return QString::fromStdString(*s);
    if (const auto* i = v.getIf<int32_t>()) return int(*i);
    if (const auto* l = v.getIf<int64_t>()) return qlonglong(*l);
    if (const auto* b = v.getIf<bool>()) return *b;
    if (const auto* d = v.getIf<double>()) return *d;
    if (const auto* bytes = v.getIf<std::vector<uint8_t>>())
        return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    return {};
}

} // namespace

MethodChannelPodConnector::MethodChannelPodConnector(BinaryMessenger* messenger) : messenger_(messenger) {}

QCoro::Task<void> MethodChannelPodConnector::call(std::string method, EncodableValue argument) {
    // The channel lives in the coroutine frame, so it stays valid while the call is awaited.
    // Method and argument are taken by value for the same reason.
    const MethodChannel channel(messenger_, pod_channels::methods);
    co_await channel.invoke(std::move(method), std::move(argument));
}

QCoro::Task<void> MethodChannelPodConnector::startScan() { return call("startScan", {}); }
QCoro::Task<void> MethodChannelPodConnector::stopScan() { return call("stopScan", {}); }
QCoro::Task<void> MethodChannelPodConnector::connect(QString id) { return call("connect", EncodableValue(id.toStdString())); }
QCoro::Task<void> MethodChannelPodConnector::disconnect() { return call("disconnect", {}); }

QCoro::Task<void> MethodChannelPodConnector::writeCommand(QByteArray bytes) {
    return call("writeCommand", EncodableValue(std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

QString MethodChannelPodConnector::statusText(const EncodableValue& value) {
    if (const auto* s = value.getIf<std::string>()) return QString::fromStdString(*s);
    if (value.isNull()) return QStringLiteral("null");
    const QVariant v = connectorVariant(value);
    // An int32 of 42 becomes "42", while a list or map has no QVariant here and is described by
    // its kind index.
    return v.isValid() ? v.toString() : QStringLiteral("(a value of kind %1)").arg(value.index());
}

PodEventStream<QString> MethodChannelPodConnector::statusStream() const {
    return connectorStream<QString>(messenger_, pod_channels::status,
                                    [](const EncodableValue& e, QString&) -> std::optional<QString> { return statusText(e); });
}

PodEventStream<QVariantMap> MethodChannelPodConnector::scanResultStream() const {
    return connectorStream<QVariantMap>(messenger_, pod_channels::scan, [](const EncodableValue& e, QString& error) -> std::optional<QVariantMap> {
        const auto* map = e.getIf<EncodableMap>();
        if (!map) {
            error = QStringLiteral("a scan event that is not a map");
            return std::nullopt;
        }
        QVariantMap out; // a fresh copy per event
        // Entries whose key is not a string are skipped. A value with no QVariant form still keeps
        // its key, with an invalid QVariant.
        for (const auto& [key, value] : *map)
            if (const auto* k = key.getIf<std::string>()) out.insert(QString::fromStdString(*k), connectorVariant(value));
        return out;
    });
}

PodEventStream<QByteArray> MethodChannelPodConnector::payloadStream() const {
    return connectorStream<QByteArray>(messenger_, pod_channels::payload, [](const EncodableValue& e, QString& error) -> std::optional<QByteArray> {
        const auto* bytes = e.getIf<std::vector<uint8_t>>();
        if (!bytes) {
            error = QStringLiteral("a payload event that is not a byte list");
            return std::nullopt;
        }
        // Copies the bytes, so the result does not depend on the event's lifetime.
        return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    });
}

} // namespace kv
