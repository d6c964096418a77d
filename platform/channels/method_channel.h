#pragma once

#include "platform/channels/binary_messenger.h"
#include "platform/channels/standard_codec.h"

#include <QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace kv {

// The answer a handler gives to one method call: exactly one of success, error or not
// implemented; later answers are ignored. Callable from any thread. A result dropped without an
// answer answers "not implemented", so the caller never waits for ever.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {});
    void notImplemented();
    bool answered() const { return done_; }

private:
    void answer(const QByteArray& envelope);

    BinaryReply reply_;
    std::atomic<bool> done_{false};
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// An error reply of the other side.
class PlatformException : public std::runtime_error {
public:
    PlatformException(std::string code, std::string message, EncodableValue details = {})
        : std::runtime_error(code + ": " + message), code_(std::move(code)), message_(std::move(message)),
          details_(std::move(details)) {}
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const EncodableValue& details() const { return details_; }

private:
    std::string code_;
    std::string message_;
    EncodableValue details_;
};

// The other side has no implementation of the method on the channel.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const std::string& method, const std::string& channel)
        : std::runtime_error("No implementation found for method " + method + " on channel " + channel) {}
};

// A named channel of method calls with the standard method codec. The plug-in side installs a
// handler; the application side invokes methods. The object may go once its handler is set:
// the messenger keeps the handler.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, std::string name);

    const std::string& name() const { return name_; }
    // Installs the handler for calls arriving on this channel; an empty handler removes it.
    // A call that cannot be decoded is answered with an error "decode_error".
    void setMethodCallHandler(MethodCallHandler handler) const;
    // Sends a call; the reply (decoded) reaches onReply on the UI thread.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      std::function<void(MethodReply)> onReply = nullptr) const;
    // Sends a call and waits for the reply: its result, or PlatformException for an error reply,
    // MissingPluginException when the method is not implemented.
    QCoro::Task<EncodableValue> invoke(std::string method, EncodableValue arguments = {}) const;

private:
    BinaryMessenger* messenger_;
    std::string name_;
};

} // namespace kv
