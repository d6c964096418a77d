/*
 * Carries method calls and their replies over a named messenger channel. An incoming call is
 * decoded and passed to the handler with a MethodResult that sends back one envelope; an outgoing
 * call is encoded, and its reply is decoded before the callback sees it. invoke builds on
 * invokeMethod, turning the callback into a coroutine that returns the result or throws.
 */
#include "platform/channels/method_channel.h"
#include "platform/base/platform_log_categories.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <optional>
#include <QCoroFuture>

namespace kv {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

// An empty envelope decodes as notImplemented, so a handler that drops its result, or throws while
// owning it, still produces a reply.
MethodResult::~MethodResult() {
    if (!done_) answer(QByteArray());
}

void MethodResult::answer(const QByteArray& envelope) {
    // The atomic exchange lets one caller through even when several threads answer at once; the
    // others see true and return.
    if (done_.exchange(true)) return;
    if (reply_) reply_(envelope);
}

void MethodResult::success(const EncodableValue& result) {
    answer(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    answer(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { answer(QByteArray()); }

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    messenger_->setMessageHandler(name_, [handler = std::move(handler), name = name_](const QByteArray& message, BinaryReply reply) {
        // Held by unique_ptr so that the handler can keep it and answer after returning.
        auto result = std::make_unique<MethodResult>(std::move(reply));
        MethodCall call;
        try {
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const CodecException& e) {
            qCWarning(kvChannels).noquote() << "[MethodChannel]" << QString::fromStdString(name) << "undecodable call:" << e.what();
            result->error("decode_error", e.what());
            return;
        }
        handler(call, std::move(result));
    });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::function<void(MethodReply)> onReply) const {
    // Stays empty when the caller gave no callback, and an undecodable reply then goes unnoticed.
    BinaryReply reply;
    if (onReply) {
        reply = [onReply = std::move(onReply), name = name_](const QByteArray& envelope) {
            MethodReply decoded;
            try {
                decoded = StandardMethodCodec::decodeEnvelope(envelope);
            } catch (const CodecException& e) {
                qCWarning(kvChannels).noquote() << "[MethodChannel]" << QString::fromStdString(name) << "undecodable reply:" << e.what();
                // A malformed reply is turned into an error reply, so onReply still runs and
                // invoke throws PlatformException instead of waiting on.
                decoded = MethodReply::error("decode_error", e.what());
            }
            onReply(std::move(decoded));
        };
    }
    messenger_->send(name_, StandardMethodCodec::encodeMethodCall({method, arguments}), std::move(reply));
}

// Takes its parameters by value because they must live in the coroutine frame across the
// suspension.
QCoro::Task<EncodableValue> MethodChannel::invoke(std::string method, EncodableValue arguments) const {
    // Copied before the wait, so the code after it does not touch this object, which may be gone
    // by then.
    std::string channel = name_;
    // QPromise can only be moved, while std::function needs a copyable callback, hence the shared
    // pointer.
    auto promise = std::make_shared<QPromise<void>>();
    auto received = std::make_shared<std::optional<MethodReply>>();
    QFuture<void> future = promise->future();
    promise->start();
    invokeMethod(method, arguments, [promise, received](MethodReply reply) {
        *received = std::move(reply);
        // The reply is stored before finishing, since finishing can resume the coroutine that
        // reads it.
        promise->finish();
    });
    promise.reset(); // the reply callback holds the only reference; a dropped callback ends the wait
    co_await future;
    // The optional is empty when the callback was destroyed without running; that case ends in
    // MissingPluginException, like an unimplemented method.
    MethodReply reply = received->value_or(MethodReply::notImplemented());
    switch (reply.kind) {
    case MethodReply::Kind::success: co_return std::move(reply.result);
    case MethodReply::Kind::error:
        throw PlatformException(reply.errorCode, reply.errorMessage, std::move(reply.errorDetails));
    case MethodReply::Kind::notImplemented: break;
    }
    throw MissingPluginException(method, channel);
}

} // namespace kv
