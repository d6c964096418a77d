/*
 * Translates between EncodableValue trees and the bytes of the standard message and method codecs.
 * Writer appends a type byte and then the content, recursing for lists and maps; Reader walks the
 * same layout with a bounds check before each read and throws CodecException on malformed input.
 * The codec functions at the end add the method framing and reject leftover bytes. Padding counts
 * from the start of the message, so Writer and Reader must agree on every preceding byte,
 * including the envelope flag.
 */
#include "platform/channels/standard_codec.h"

#include <cstring>

namespace kv {
namespace {

enum Type : uint8_t {
    tNull = 0, tTrue = 1, tFalse = 2, tInt32 = 3, tInt64 = 4, tLargeInt = 5, tFloat64 = 6,
    tString = 7, tUint8List = 8, tInt32List = 9, tInt64List = 10, tFloat64List = 11,
    tList = 12, tMap = 13, tFloat32List = 14,
};

// Bounds the recursion of Reader::value so that a deeply nested message fails with an exception
// instead of exhausting the stack.
constexpr int maxDepth = 512;

class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void byte(uint8_t b) { out_.append(char(b)); }
    template <typename T>
    void raw(const T& v) { out_.append(reinterpret_cast<const char*>(&v), sizeof(T)); }
    void bytes(const void* data, size_t n) { out_.append(static_cast<const char*>(data), qsizetype(n)); }
    // Pads by the position in the whole output. In a success envelope holding a double, the flag
    // is byte 0 and the type byte 1, so six zeros follow and the number starts at byte 8.
    void align(size_t a) {
        while (size_t(out_.size()) % a != 0) byte(0);
    }
    // Short sizes take one byte, and 254 and 255 announce a wider field. So 253 is one byte, 300
    // is 254 plus a 16-bit number, and 70000 is 255 plus a 32-bit number.
    void size(size_t n) {
        if (n > 0xffffffffu) throw CodecException("value too large for the standard codec");
        if (n < 254) {
            byte(uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(uint16_t(n));
        } else {
            byte(255);
            raw(uint32_t(n));
        }
    }
    template <typename T>
    void list(uint8_t type, const std::vector<T>& v) {
        byte(type);
        size(v.size());
        // The padding comes after the size and is written for an empty list too; Reader::list
        // skips it in the same way.
        align(sizeof(T));
        if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
    }

    void value(const EncodableValue& v) {
        // The visit picks the write overload for the stored kind; the list and map overloads call
        // value again for their elements.
        std::visit([this](const auto& x) { write(x); }, v.variant());
    }

private:
    void write(std::monostate) { byte(tNull); }
    void write(bool b) { byte(b ? tTrue : tFalse); }
    void write(int32_t i) { byte(tInt32); raw(i); }
    void write(int64_t i) { byte(tInt64); raw(i); }
    // Doubles are aligned, but single 64-bit integers are not, and the reader relies on this
    // difference.
    void write(double d) { byte(tFloat64); align(8); raw(d); }
    void write(const std::string& s) { byte(tString); size(s.size()); bytes(s.data(), s.size()); }
    void write(const std::vector<uint8_t>& v) { list(tUint8List, v); }
    void write(const std::vector<int32_t>& v) { list(tInt32List, v); }
    void write(const std::vector<int64_t>& v) { list(tInt64List, v); }
    void write(const std::vector<double>& v) { list(tFloat64List, v); }
    void write(const std::vector<float>& v) { list(tFloat32List, v); }
    void write(const EncodableList& l) {
        byte(tList);
        size(l.size());
        for (const auto& e : l) value(e);
    }
    void write(const EncodableMap& m) {
        byte(tMap);
        size(m.size());
        for (const auto& [k, v] : m) {
            value(k);
            value(v);
        }
    }

    QByteArray& out_;
};

class Reader {
public:
    explicit Reader(const QByteArray& in) : data_(reinterpret_cast<const uint8_t*>(in.constData())), size_(size_t(in.size())) {}

    bool atEnd() const { return pos_ == size_; }
    size_t position() const { return pos_; }

    uint8_t byte() {
        need(1);
        return data_[pos_++];
    }
    template <typename T>
    T raw() {
        need(sizeof(T));
        T v;
        // Copied with memcpy because the position may not be aligned for T.
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    // Skips the padding without looking at its content.
    void align(size_t a) {
        size_t mod = pos_ % a;
        if (mod) {
            need(a - mod);
            pos_ += a - mod;
        }
    }
    size_t size() {
        uint8_t b = byte();
        if (b < 254) return b;
        if (b == 254) return raw<uint16_t>();
        return raw<uint32_t>();
    }
    template <typename T>
    std::vector<T> list() {
        size_t n = size();
        align(sizeof(T));
        // Checked before allocating, and by division so that a huge count cannot overflow. With 12
        // bytes left, an int32 list may hold 3 elements; a count of 4 throws.
        if (n > (size_ - pos_) / sizeof(T)) throw CodecException("truncated message: list longer than the data");
        std::vector<T> v(n);
        if (n) std::memcpy(v.data(), data_ + pos_, n * sizeof(T));
        pos_ += n * sizeof(T);
        return v;
    }

    EncodableValue value(int depth = 0) {
        // The outermost value has depth 0, so depth 512 is still accepted and 513 throws.
        if (depth > maxDepth) throw CodecException("message nested too deeply");
        uint8_t type = byte();
        switch (type) {
        case tNull: return {};
        case tTrue: return true;
        case tFalse: return false;
        case tInt32: return raw<int32_t>();
        case tInt64: return raw<int64_t>();
        case tFloat64: align(8); return raw<double>();
        case tString: {
            // Strings share the byte list layout; alignment to one byte adds no padding.
            auto bytes = list<uint8_t>();
            return std::string(bytes.begin(), bytes.end());
        }
        case tUint8List: return list<uint8_t>();
        case tInt32List: return list<int32_t>();
        case tInt64List: return list<int64_t>();
        case tFloat64List: return list<double>();
        case tFloat32List: return list<float>();
        case tList: {
            size_t n = size();
            // Every element takes at least its type byte, so a count above the remaining bytes
            // cannot be genuine, and reserve is never asked for more than that.
            if (n > size_ - pos_) throw CodecException("truncated message: list longer than the data");
            EncodableList l;
            l.reserve(n);
            for (size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
            return l;
        }
        case tMap: {
            size_t n = size();
            // Each entry needs at least two bytes, one for the key and one for the value.
            if (n > (size_ - pos_) / 2) throw CodecException("truncated message: map longer than the data");
            EncodableMap m;
            for (size_t i = 0; i < n; ++i) {
                // Key and value are read in separate statements because the order of evaluating
                // function arguments is not fixed.
                EncodableValue k = value(depth + 1);
                EncodableValue v = value(depth + 1);
                // When a key occurs twice, the later value wins.
                m.insert_or_assign(std::move(k), std::move(v));
            }
            return m;
        }
        case tLargeInt: throw CodecException("unsupported value type 5 (large integer)");
        default: throw CodecException("unknown value type " + std::to_string(type) + " at byte " + std::to_string(pos_ - 1));
        }
    }

private:
    void need(size_t n) const {
        // pos_ never passes size_, so the subtraction cannot wrap; comparing this way also avoids
        // overflow in pos_ + n.
        if (n > size_ - pos_) throw CodecException("truncated message at byte " + std::to_string(pos_));
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void expectEnd(const Reader& r) {
    if (!r.atEnd()) throw CodecException("unexpected bytes after the value at byte " + std::to_string(r.position()));
}

} // namespace

QByteArray StandardMessageCodec::encode(const EncodableValue& value) {
    QByteArray out;
    Writer(out).value(value);
    return out;
}

EncodableValue StandardMessageCodec::decode(const QByteArray& message) {
    // An empty message reads as null, although encode writes null as one type byte.
    if (message.isEmpty()) return {};
    Reader r(message);
    EncodableValue v = r.value();
    expectEnd(r);
    return v;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    Writer w(out);
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& message) {
    // The method name and the arguments are two values in a row. An empty message throws at the
    // first read.
    Reader r(message);
    EncodableValue name = r.value();
    auto method = name.getIf<std::string>();
    if (!method) throw CodecException("method call without a method name");
    // Braces evaluate from left to right, and the arguments may be left out, in which case they
    // become null.
    MethodCall call{*method, r.atEnd() ? EncodableValue() : r.value()};
    expectEnd(r);
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    QByteArray out;
    Writer w(out);
    w.byte(0);
    w.value(result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                                    const EncodableValue& details) {
    QByteArray out;
    Writer w(out);
    w.byte(1);
    w.value(EncodableValue(code));
    w.value(EncodableValue(message));
    w.value(details);
    return out;
}

QByteArray StandardMethodCodec::encodeReply(const MethodReply& reply) {
    switch (reply.kind) {
    case MethodReply::Kind::success: return encodeSuccessEnvelope(reply.result);
    case MethodReply::Kind::error: return encodeErrorEnvelope(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case MethodReply::Kind::notImplemented: break;
    }
    // An empty array stands for notImplemented, matching the first check in decodeEnvelope.
    return {};
}

// Flag 0 is followed by one value, the result; flag 1 by three: code, message and details. Other
// flags are rejected.
MethodReply StandardMethodCodec::decodeEnvelope(const QByteArray& message) {
    if (message.isEmpty()) return MethodReply::notImplemented();
    Reader r(message);
    uint8_t flag = r.byte();
    if (flag == 0) {
        EncodableValue result = r.value();
        expectEnd(r);
        return MethodReply::success(std::move(result));
    }
    if (flag != 1) throw CodecException("invalid reply envelope");
    EncodableValue code = r.value();
    EncodableValue text = r.value();
    EncodableValue details = r.value();
    expectEnd(r);
    auto c = code.getIf<std::string>();
    if (!c) throw CodecException("error envelope without an error code");
    auto m = text.getIf<std::string>();
    // A null message is accepted and becomes an empty string; any other kind that is not text
    // throws.
    if (!m && !text.isNull()) throw CodecException("error envelope with a message that is not text");
    return MethodReply::error(*c, m ? *m : std::string(), std::move(details));
}

} // namespace kv
