/*
 * Carries an event stream over the messenger from both ends. On the plug-in side, setStreamHandler
 * answers "listen" and "cancel" calls and gives each accepted listen a sink; on the application
 * side, listen installs a handler that turns arriving envelopes into callbacks. Sinks share a
 * Target with the stream handler's state, and its generation number decides which sink may still
 * send. The application's callbacks share a Subscription, whose live flag silences them once it
 * has ended.
 */
#include "platform/channels/event_channel.h"
#include "platform/base/platform_log_categories.h"

#include <QDebug>

namespace kv {

// Owned jointly by the stream handler's state and the sinks, so it lasts as long as whichever goes
// last. The messenger is a plain pointer and must outlive them all.
struct EventSink::Target {
    BinaryMessenger* messenger;
    std::string name;
    std::atomic<uint64_t> generation{0}; // the subscription whose sink may send
};

// Shared by the channel and the callbacks it gives the messenger, which can still run after the
// channel has let go of it.
struct EventChannel::Subscription {
    EventHandler onEvent;
    ErrorHandler onError;
    DoneHandler onDone;
    bool live = true;
};

EventSink::EventSink(std::shared_ptr<Target> target, uint64_t generation)
    : target_(std::move(target)), generation_(generation) {}

// A sink keeps the generation it was created with, so raising the shared number mutes older sinks
// without having to find them.
void EventSink::send(const QByteArray& message) {
    if (target_->generation.load() != generation_) return;
    target_->messenger->send(target_->name, message);
}

void EventSink::success(const EncodableValue& event) { send(StandardMethodCodec::encodeSuccessEnvelope(event)); }

void EventSink::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

// decodeEnvelope reads an empty message as notImplemented, which the handler installed by listen
// takes as the end of the stream.
void EventSink::endOfStream() { send(QByteArray()); }

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

// Ends only a subscription made by listen; a handler installed with setStreamHandler stays with
// the messenger.
EventChannel::~EventChannel() {
    if (subscription_) cancel();
}

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler) const {
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    struct State {
        std::unique_ptr<StreamHandler> handler;
        std::shared_ptr<EventSink::Target> target;
        bool active = false;
    };
    // The state is held by shared_ptr because a lambda that captured the unique_ptr itself could
    // not be copied.
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    state->target = std::make_shared<EventSink::Target>();
    state->target->messenger = messenger_;
    state->target->name = name_;

    messenger_->setMessageHandler(name_, [state](const QByteArray& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        MethodCall call;
        try {
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const CodecException& e) {
            result.error("decode_error", e.what());
            return;
        }
        // A null error becomes a success envelope with a null result.
        auto answer = [&result](std::unique_ptr<StreamHandlerError> err) {
            if (err) {
                result.error(err->code, err->message, err->details);
            } else {
                result.success();
            }
        };
        if (call.method == "listen") {
            // A second listen replaces the first. With generation 1 active, the cancel raises it
            // to 2 and the new sink gets 3, so the old sink no longer matches.
            if (state->active) {
                state->active = false;
                state->target->generation++;
                state->handler->onCancel({});
            }
            // Raised before onListen runs, so the new sink can already send from inside it.
            uint64_t generation = ++state->target->generation;
            auto err = state->handler->onListen(call.arguments, std::make_unique<EventSink>(state->target, generation));
            state->active = !err;
            // A refused listen also mutes its sink, in case the handler kept it.
            if (err) state->target->generation++;
            answer(std::move(err));
        } else if (call.method == "cancel") {
            if (!state->active) {
                result.error("error", "No active stream to cancel");
                return;
            }
            // The sink is muted before onCancel, so events sent while the handler shuts down are
            // dropped.
            state->active = false;
            state->target->generation++;
            answer(state->handler->onCancel(call.arguments));
        } else {
            result.notImplemented();
        }
    });
}

void EventChannel::listen(EventHandler onEvent, ErrorHandler onError, DoneHandler onDone, const EncodableValue& arguments) {
    if (subscription_) cancel();
    auto sub = std::make_shared<Subscription>();
    sub->onEvent = std::move(onEvent);
    sub->onError = std::move(onError);
    sub->onDone = std::move(onDone);
    subscription_ = sub;

    auto* messenger = messenger_;
    std::string name = name_;
    // Installed before "listen" is sent, so events that arrive ahead of its reply are not lost.
    // The lambda copies what it needs rather than capturing this.
    messenger_->setMessageHandler(name_, [sub, messenger, name](const QByteArray& message, BinaryReply reply) {
        // The sender is acknowledged even when the subscription has ended and the event is
        // ignored.
        if (reply) reply(QByteArray());
        if (!sub->live) return;
        MethodReply envelope;
        try {
            envelope = StandardMethodCodec::decodeEnvelope(message);
        } catch (const CodecException& e) {
            if (sub->onError) sub->onError(PlatformException("decode_error", e.what()));
            return;
        }
        switch (envelope.kind) {
        case MethodReply::Kind::success:
            if (sub->onEvent) sub->onEvent(envelope.result);
            break;
        case MethodReply::Kind::error:
            if (sub->onError) sub->onError(PlatformException(envelope.errorCode, envelope.errorMessage, envelope.errorDetails));
            break;
        case MethodReply::Kind::notImplemented: // end of stream
            sub->live = false;
            messenger->setMessageHandler(name, nullptr);
            if (sub->onDone) sub->onDone();
            break;
        }
    });

    MethodChannel(messenger_, name_).invokeMethod("listen", arguments, [sub, name](MethodReply reply) {
        // Failures of a subscription that was cancelled in the meantime are not reported.
        if (reply.kind == MethodReply::Kind::success || !sub->live) return;
        PlatformException error = reply.kind == MethodReply::Kind::error
                                      ? PlatformException(reply.errorCode, reply.errorMessage, reply.errorDetails)
                                      : PlatformException("error", "No stream handler on " + name);
        qCWarning(kvChannels).noquote() << "[EventChannel]" << QString::fromStdString(name) << "listen failed:" << error.what();
        if (sub->onError) sub->onError(error);
    });
}

void EventChannel::cancel(const EncodableValue& arguments) {
    if (!subscription_) return;
    // Cleared first because the callbacks hold their own reference and check this flag before they
    // report anything.
    subscription_->live = false;
    subscription_.reset();
    messenger_->setMessageHandler(name_, nullptr);
    // Captures only a copy of the name, because the destructor calls cancel and the reply may come
    // after the object is gone.
    MethodChannel(messenger_, name_).invokeMethod("cancel", arguments, [name = name_](MethodReply reply) {
        if (reply.kind == MethodReply::Kind::error) {
            qCWarning(kvChannels).noquote() << "[EventChannel]" << QString::fromStdString(name) << "cancel failed:"
                                 << QString::fromStdString(reply.errorMessage);
        }
    });
}

} // namespace kv
