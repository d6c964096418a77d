#pragma once

#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/standard_codec.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kv {

// Where a plug-in sends the events of one subscription. Callable from any thread; events from
// one thread arrive in order. Once the subscription is cancelled or replaced by a new listen,
// the sink sends nothing more.
class EventSink {
public:
    struct Target;
    EventSink(std::shared_ptr<Target> target, uint64_t generation);
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    void success(const EncodableValue& event = {});
    void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {});
    void endOfStream();

private:
    void send(const QByteArray& message);

    std::shared_ptr<Target> target_;
    uint64_t generation_;
};

struct StreamHandlerError {
    std::string code;
    std::string message;
    EncodableValue details;
};

// The plug-in side of an event channel: told when the application listens and cancels.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // Returns an error to refuse the subscription, or null.
    virtual std::unique_ptr<StreamHandlerError> onListen(const EncodableValue& arguments, std::unique_ptr<EventSink> events) = 0;
    virtual std::unique_ptr<StreamHandlerError> onCancel(const EncodableValue& arguments) = 0;
};

class StreamHandlerFunctions : public StreamHandler {
public:
    using ListenFn = std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue&, std::unique_ptr<EventSink>)>;
    using CancelFn = std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue&)>;
    StreamHandlerFunctions(ListenFn onListen, CancelFn onCancel)
        : listen_(std::move(onListen)), cancel_(std::move(onCancel)) {}
    std::unique_ptr<StreamHandlerError> onListen(const EncodableValue& a, std::unique_ptr<EventSink> e) override {
        return listen_ ? listen_(a, std::move(e)) : nullptr;
    }
    std::unique_ptr<StreamHandlerError> onCancel(const EncodableValue& a) override { return cancel_ ? cancel_(a) : nullptr; }

private:
    ListenFn listen_;
    CancelFn cancel_;
};

// A named stream of events from a plug-in to the application, over the standard method codec:
// the application sends "listen" and "cancel" calls; the plug-in sends success envelopes (events),
// error envelopes (error events) and an empty message (end of stream). One subscription per
// channel: a new listen first cancels the active one.
class EventChannel {
public:
    using EventHandler = std::function<void(const EncodableValue& event)>;
    using ErrorHandler = std::function<void(const PlatformException& error)>;
    using DoneHandler = std::function<void()>;

    EventChannel(BinaryMessenger* messenger, std::string name);
    ~EventChannel(); // the application side cancels its subscription
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    const std::string& name() const { return name_; }

    // Plug-in side: installs the handler (kept by the messenger); an empty one removes it.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler) const;

    // Application side: subscribes; a subscription of this object already active is cancelled first.
    void listen(EventHandler onEvent, ErrorHandler onError = {}, DoneHandler onDone = {},
                const EncodableValue& arguments = {});
    void cancel(const EncodableValue& arguments = {});
    bool listening() const { return subscription_ != nullptr; }

    struct Subscription;

private:
    BinaryMessenger* messenger_;
    std::string name_;
    std::shared_ptr<Subscription> subscription_;
};

} // namespace kv
