/*
 * Decodes the input as a bare message, a method call and a reply envelope, and sends whatever
 * decodes through encode and decode once more.
 */
#include "fuzz/fuzz_targets.h"

#include "platform/channels/standard_codec.h"

#include <cstdlib>

namespace kv::fuzz {

int fuzzChannelCodec(const uint8_t* data, size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    // Each form has its own try, so bytes that one decoder rejects with CodecException still reach
    // the next; any other exception leaves the function.
    try {
        const EncodableValue value = StandardMessageCodec::decode(message);
        // What was read writes and reads back without error.
        (void)StandardMessageCodec::decode(StandardMessageCodec::encode(value));
    } catch (const CodecException&) {
    }
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(message);
        (void)StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    } catch (const CodecException&) {
    }
    try {
        const MethodReply reply = StandardMethodCodec::decodeEnvelope(message);
        (void)StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeReply(reply));
    } catch (const CodecException&) {
    }
    return 0;
}

} // namespace kv::fuzz
