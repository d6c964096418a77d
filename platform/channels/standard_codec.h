#pragma once

#include "platform/channels/encodable_value.h"

#include <QByteArray>
#include <stdexcept>
#include <string>

namespace kv {

// A message that is not valid in the standard codec (truncated, unknown type, trailing bytes).
class CodecException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard binary encoding of EncodableValue: one type byte, then the value; sizes take one
// byte below 254, else 254 + 16 bits or 255 + 32 bits; numbers little-endian; doubles and
// numeric lists aligned to their element size from the start of the message.
class StandardMessageCodec {
public:
    static QByteArray encode(const EncodableValue& value);
    // An empty message decodes to null. Throws CodecException.
    static EncodableValue decode(const QByteArray& message);
};

// A call on a method channel: method name and arguments.
struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// The answer to a method call as the caller sees it.
struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    EncodableValue result;     // success
    std::string errorCode;     // error
    std::string errorMessage;  // error
    EncodableValue errorDetails; // error

    static MethodReply success(EncodableValue value = {}) { return {Kind::success, std::move(value), {}, {}, {}}; }
    static MethodReply error(std::string code, std::string message = {}, EncodableValue details = {}) {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
};

// Method calls and reply envelopes over the standard message codec. A call is the method name
// followed by the arguments; a success envelope is 0 and the result, an error envelope 1, the
// code, the message and the details; "not implemented" is the empty message.
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const QByteArray& message); // throws CodecException
    static QByteArray encodeSuccessEnvelope(const EncodableValue& result = {});
    static QByteArray encodeErrorEnvelope(const std::string& code, const std::string& message = {},
                                          const EncodableValue& details = {});
    static QByteArray encodeReply(const MethodReply& reply);
    static MethodReply decodeEnvelope(const QByteArray& message); // throws CodecException
};

} // namespace kv
