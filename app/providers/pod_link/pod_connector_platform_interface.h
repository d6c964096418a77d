#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace kv {

class BinaryMessenger;

// One subscription to a pod event stream; cancelling or destroying it unsubscribes.
class PodStreamSubscription {
public:
    virtual ~PodStreamSubscription() = default;
    virtual void cancel() = 0;
};

// A stream of pod events: every listen opens its own subscription on the event channel.
template <typename T>
class PodEventStream {
public:
    using DataHandler = std::function<void(const T&)>;
    using ErrorHandler = std::function<void(const QString&)>;
    using Opener = std::function<std::unique_ptr<PodStreamSubscription>(DataHandler, ErrorHandler)>;

    explicit PodEventStream(Opener open) : open_(std::move(open)) {}
    // Events arrive on the UI thread in order; an event of the wrong kind goes to onError.
    std::unique_ptr<PodStreamSubscription> listen(DataHandler onData, ErrorHandler onError = {}) const {
        return open_(std::move(onData), std::move(onError));
    }

private:
    Opener open_;
};

// The application's side of the pod plug-in. Each operation completes when the plug-in has
// answered and fails with the plug-in's error reply (PlatformException). Scan results are maps
// of "id" (text), "name" (text) and "rssi" (int).
class PodConnectorPlatform {
public:
    virtual ~PodConnectorPlatform() = default;

    virtual QCoro::Task<void> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    virtual QCoro::Task<void> connect(QString id) = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    // The command bytes without the lead byte.
    virtual QCoro::Task<void> writeCommand(QByteArray bytes) = 0;

    virtual PodEventStream<QString> statusStream() const = 0;
    virtual PodEventStream<QVariantMap> scanResultStream() const = 0;
    virtual PodEventStream<QByteArray> payloadStream() const = 0;

    // The process-wide connector, made at first use over the messenger given to useMessenger
    // (the application's side of the engine's channels). Throws std::logic_error before that.
    static std::shared_ptr<PodConnectorPlatform> instance();
    static void useMessenger(BinaryMessenger* messenger);

private:
    static std::shared_ptr<PodConnectorPlatform> _instance;
    static BinaryMessenger* _messenger;
};

} // namespace kv
