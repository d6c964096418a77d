/*
 * Reads a raw object's JSON text into points in one pass. A cursor moves through the text one unit
 * at a time (the opening, a member, a list element), and each sample's known keys fill a fixed set
 * of slots, from which a point is made or a reason for skipping it noted. Text the scanner does
 * not take raises a RawReaderMiss: over a whole text that ends the fast reading, over a windowed
 * one it first means that more text is needed and the unit starts again. A unit must therefore
 * leave nothing behind that a second reading would double.
 */
#include "app/services/raw_object_reader_internal.h"

#include "app/services/gps_cache_service.h"
#include "platform/base/exception_text.h"
#include "platform/base/json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

// The fast reader of a raw object's JSON text: samples read into points as the text goes by.

namespace kv {

namespace {

// ---- Point times -------------------------------------------------------------------------------

// GpsCacheService::parseTimestampAsUtc for the times a recording holds, made once a minute
// ("…Z") or once a second (no zone: the local round trip of the parser decides) and the rest
// added; any other text goes to parseTimestampAsUtc itself.
class RawReaderTimes {
public:
    // The fast path gives the microseconds ready-made. When it declines, the full text goes to the
    // parser, so forms such as 2024-06-01T10:00:00+02:00 and the error messages remain the
    // parser's.
    DateTime read(std::string_view t) {
        int64_t us = 0;
        if (fast(t, us)) return DateTime::fromMicrosecondsSinceEpoch(us, true);
        return GpsCacheService::parseTimestampAsUtc(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }

private:
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    // Returning false is not an error, only a request for the slow path. The length test comes
    // first because the fixed positions after it are read without further checks. Month, day, hour
    // and minute are checked just as digits here; their ranges are judged when the cached base is
    // parsed.
    bool fast(std::string_view t, int64_t& us) {
        const size_t n = t.size();
        if (n < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
        for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
            if (!digit(t[i])) return false;
        const int second = (t[17] - '0') * 10 + (t[18] - '0');
        // Seconds are added by arithmetic, so 60 would quietly become the next minute instead of
        // being judged by the parser.
        if (second > 59) return false;
        size_t i = 19;
        int64_t fraction = 0;
        if (i < n && t[i] == '.') {
            ++i;
            if (i >= n || !digit(t[i])) return false;
            int count = 0;
            bool roundUp = false;
            for (; i < n && digit(t[i]); ++i, ++count) {
                // Six digits are kept and the seventh alone decides the rounding: .1234565 becomes
                // 123456, then 123457. Shorter fractions are filled with zeros below, so .1 is
                // 100000.
                const int d = t[i] - '0';
                if (count < 6) fraction = fraction * 10 + d;
                else if (count == 6) roundUp = d >= 5;
            }
            for (int k = count; k < 6; ++k) fraction *= 10;
            fraction += roundUp ? 1 : 0;
        }
        // .9999999 rounds up to 1000000, a whole second, and is left to the parser.
        if (fraction >= 1000000) return false;
        if (i + 1 == n && t[i] == 'Z') {
            const std::string_view minute = t.substr(0, 16);
            if (minute != minute_) {
                const std::optional<DateTime> base = DateTime::tryParse(std::string_view(std::string(minute) + ":00Z"));
                // The key is stored only after a successful parse, so a bad minute does not enter
                // the cache and is judged anew each time it appears.
                if (!base || !base->isUtc()) return false;
                minute_.assign(minute);
                minuteUs_ = base->microsecondsSinceEpoch();
            }
            us = minuteUs_ + int64_t(second) * 1000000 + fraction;
            return true;
        }
        if (i != n) return false;
        const std::string_view whole = t.substr(0, 19);
        if (whole != second_) {
            try {
                secondUs_ = GpsCacheService::parseTimestampAsUtc(QString::fromLatin1(whole.data(), 19)).microsecondsSinceEpoch();
            } catch (const std::exception&) {
                // The exception is dropped because read() then hands the parser the full text, and
                // any message comes from that rather than from the 19 characters cut out of it.
                return false;
            }
            second_.assign(whole);
        }
        us = secondUs_ + fraction;
        return true;
    }

    std::string minute_, second_;
    int64_t minuteUs_ = 0, secondUs_ = 0;
};

// ---- The fast reader ---------------------------------------------------------------------------

// The last value a sample gave for one of the keys read.
struct RawReaderSlot {
    enum Kind : uint8_t { absent, null, integer, unsignedInteger, real, text, other };
    Kind kind = absent;
    int64_t i = 0;
    uint64_t u = 0;
    // Filled for the two integer kinds as well, so real() takes it without asking which kind of
    // number it is; i and u count only for their own kind.
    double d = 0;
    // Points into the text or into one of the scanner's buffers, so it is valid only until that
    // buffer is used again or the window is refilled.
    std::string_view s;
    bool isNumber() const { return kind == integer || kind == unsignedInteger || kind == real; }
};

// The order is shared with kRawReaderKeyNames, and kKeyCount sizes both that table and the slots.
// A key added here needs its name at the same place there and a case in rawReaderKeyOf.
enum RawReaderKey : int {
    kTimestamp, kLatitude, kLongitude, kVelocity, kAcceleration, kDeceleration, kDistance, kHeartRate,
    kMetabolicPower, kGpsQuality, kAccelX, kAccelY, kAccelZ, kKeyCount
};

int rawReaderKeyOf(std::string_view k) {
    switch (k.size()) {
    case 6:
        if (k == "accelX") return kAccelX;
        if (k == "accelY") return kAccelY;
        if (k == "accelZ") return kAccelZ;
        break;
    case 8:
        if (k == "latitude") return kLatitude;
        if (k == "velocity") return kVelocity;
        if (k == "distance") return kDistance;
        break;
    case 9:
        if (k == "timestamp") return kTimestamp;
        if (k == "longitude") return kLongitude;
        break;
    case 10:
        if (k == "heart_rate") return kHeartRate;
        break;
    case 11:
        if (k == "gps_quality") return kGpsQuality;
        break;
    case 12:
        if (k == "acceleration") return kAcceleration;
        if (k == "deceleration") return kDeceleration;
        break;
    case 15:
        if (k == "metabolic_power") return kMetabolicPower;
        break;
    default:
        break;
    }
    return -1;
}

const char* const kRawReaderKeyNames[kKeyCount] = {"timestamp", "latitude", "longitude", "velocity", "acceleration",
                                                   "deceleration", "distance", "heart_rate", "metabolic_power",
                                                   "gps_quality", "accelX", "accelY", "accelZ"};

// A strict JSON reader (the grammar, UTF-8 checks and number kinds of nlohmann's parser) that
// reads the raw object's samples into points as it goes and only checks everything else.
class RawReaderScanner {
public:
    // The text is not copied and must outlive the scanner. finished_ is true from the start, so
    // the end of the view counts as the end of the text and a number may stop there.
    explicit RawReaderScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The whole text at once.
    RawGpsObject run() {
        RawGpsObject out;
        sizeHint_ = uint64_t(end_ - p_);
        for (Stage stage = Stage::start; stage != Stage::done;) stage = step(stage, out);
        finish(out);
        return out;
    }

    // The text as an inflating source hands it over, a window at a time: the reading goes on
    // from the last unit it completed (a member of the object, an element of the list) over the
    // window refilled from there.
    RawGpsObject stream(uint64_t sizeHint, const RawReaderRefill& refill) {
        RawGpsObject out;
        sizeHint_ = sizeHint;
        finished_ = false;
        Stage stage = Stage::start;
        const char* mark = p_;
        for (;;) {
            try {
                // stage and mark move on together, after a unit has returned. A throw leaves both
                // at the unit's start, however far p_ has gone.
                while (stage != Stage::done) {
                    stage = step(stage, out);
                    mark = p_;
                }
                break;
            } catch (const RawReaderMiss&) {
                // Short of the text's end, a miss cannot be told from a unit cut by the window, so
                // more text is asked for either way. Malformed text is thus refused only once the
                // window reaches the end, and a unit longer than the window is read again from its
                // start after each refill.
                if (finished_) throw;
                finished_ = refill(mark, p_, end_);
                mark = p_;
            }
        }
        finish(out);
        return out;
    }

private:
    enum class Stage { start, key, firstElement, element, afterElement, afterValue, end, done };

    // One unit of the object; what it did is done again only when it did not complete.
    Stage step(Stage stage, RawGpsObject& out) {
        switch (stage) {
        case Stage::start:
            if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3; // as the parser skips it
            ws();
            expect('{');
            ws();
            if (peek() == '}') {
                ++p_;
                return Stage::end;
            }
            return Stage::key;
        case Stage::key: {
            ws();
            if (peek() != '"') miss();
            const std::string_view key = string(keyBuf_);
            ws();
            expect(':');
            ws();
            out.empty = false;
            if (key == "points") {
                // The last "points" of the object counts, as in the tree.
                sawPoints_ = true;
                out.points.clear();
                out.skipped.clear();
                out.listError.clear();
                if (peek() == '[') {
                    ++p_;
                    reservePoints(out);
                    return Stage::firstElement;
                }
                skipValue();
                out.listError = QStringLiteral("points is not a list");
            } else if (key == "point_count") {
                const char* from = p_;
                skipValue();
                // Copied rather than kept as a view, as a refill can move the text. A later
                // point_count replaces it, so the last one counts.
                count_.assign(from, p_);
            } else {
                skipValue();
            }
            return Stage::afterValue;
        }
        case Stage::firstElement:
            ws();
            // Only the place right after the opening bracket may hold the closing one. After a
            // comma the stage is element, where ] starts no value and misses, so [] is read and
            // [1,] is not.
            if (peek() == ']') {
                ++p_;
                return Stage::afterValue;
            }
            [[fallthrough]];
        case Stage::element:
            ws();
            // An element that is no object, such as 7 or null, is checked and dropped without an
            // entry in skipped.
            if (peek() == '{') sample(out);
            else skipValue();
            return Stage::afterElement;
        case Stage::afterElement:
            ws();
            if (peek() == ',') {
                ++p_;
                return Stage::element;
            }
            expect(']');
            return Stage::afterValue;
        case Stage::afterValue:
            ws();
            if (peek() == ',') {
                ++p_;
                return Stage::key;
            }
            expect('}');
            return Stage::end;
        case Stage::end:
            ws();
            // Demands the real end of the text, so the last windows are fetched too and anything
            // but whitespace after the object is a miss.
            if (p_ != end_ || !finished_) miss();
            return Stage::done;
        case Stage::done:
            break;
        }
        return Stage::done;
    }

    void finish(RawGpsObject& out) const {
        if (!sawPoints_) out.listError = QStringLiteral("points is not a list");
        // skipValue has already checked the grammar of this text. The round trip through the tree
        // gives its spelling: 1E2 becomes 100.0, and blanks between tokens go away.
        if (!count_.empty()) out.pointCount = QString::fromStdString(Json::parse(count_).dump());
    }

    // The count written before the list sizes it (never past what the text can hold).
    void reservePoints(RawGpsObject& out) {
        uint64_t hint = sizeHint_ / 256;
        if (!count_.empty() && std::all_of(count_.begin(), count_.end(), isDigit)) {
            uint64_t n = 0;
            // A count too large for 64 bits leaves n at 0, so nothing is reserved and the vector
            // grows as it fills. A count that fits is still limited by the text: 1000000 in a text
            // of 2400 bytes reserves 100.
            std::from_chars(count_.data(), count_.data() + count_.size(), n);
            hint = std::min<uint64_t>(n, sizeHint_ / 24);
        }
        out.points.reserve(size_t(hint));
#ifdef __linux__
        // A two-hour list is 9 MB of fresh pages: asked for as huge pages, it is touched in a few
        // faults rather than thousands (which the pool's threads would wait on one another for).
        constexpr uintptr_t kHuge = uintptr_t(2) << 20;
        // Rounds the start up and the end down to 2 MiB, so the advice covers only whole huge
        // pages inside the vector's own memory. A start at 3 MiB and an end at 9 MiB give 4 to 8;
        // a small list gives an empty range and no call. The result is ignored, as the reading
        // does not depend on it.
        const auto from = (reinterpret_cast<uintptr_t>(out.points.data()) + kHuge - 1) & ~(kHuge - 1);
        const auto to = (reinterpret_cast<uintptr_t>(out.points.data() + out.points.capacity())) & ~(kHuge - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    }

    [[noreturn]] static void miss() { throw RawReaderMiss{}; }
    // At the end of the window this gives NUL, which starts no token, so callers need no bounds
    // check before they compare.
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    void expect(char c) {
        if (p_ >= end_ || *p_ != c) miss();
        ++p_;
    }
    void literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) miss();
        p_ += word.size();
    }

    // One well-formed UTF-8 sequence of two to four bytes.
    void utf8() {
        // A byte past the window reads as 0, which lies in no range below, so a sequence cut in
        // two is a miss.
        const auto at = [&](ptrdiff_t k) { return p_ + k < end_ ? uint8_t(p_[k]) : uint8_t(0); };
        const auto in = [](uint8_t c, uint8_t lo, uint8_t hi) { return c >= lo && c <= hi; };
        const uint8_t c = at(0);
        int n = 0;
        // lo and hi limit the second byte only. They shut out overlong forms (after E0 and F0),
        // surrogates (after ED) and code points above U+10FFFF (after F4): ED A0 80 fails since A0
        // is above 9F, while E2 82 AC passes.
        uint8_t lo = 0x80, hi = 0xBF;
        if (in(c, 0xC2, 0xDF)) n = 1;
        else if (c == 0xE0) n = 2, lo = 0xA0;
        else if (in(c, 0xE1, 0xEC) || c == 0xEE || c == 0xEF) n = 2;
        else if (c == 0xED) n = 2, hi = 0x9F;
        else if (c == 0xF0) n = 3, lo = 0x90;
        else if (in(c, 0xF1, 0xF3)) n = 3;
        else if (c == 0xF4) n = 3, hi = 0x8F;
        else miss();
        if (!in(at(1), lo, hi)) miss();
        for (int k = 2; k <= n; ++k)
            if (!in(at(k), 0x80, 0xBF)) miss();
        p_ += n + 1;
    }

    // At the opening quote; the text, in the input or (with escapes) in `buf`.
    std::string_view string(std::string& buf) {
        ++p_;
        const char* from = p_;
        for (;;) {
            while (p_ < end_) {
                const uint8_t c = uint8_t(*p_);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                ++p_;
            }
            if (p_ >= end_) miss();
            const uint8_t c = uint8_t(*p_);
            if (c == '"') {
                const std::string_view text(from, size_t(p_ - from));
                ++p_;
                return text;
            }
            if (c == '\\') {
                buf.assign(from, p_);
                return escaped(buf);
            }
            if (c < 0x20) miss();
            utf8();
        }
    }
    unsigned hex4() {
        if (end_ - p_ < 4) miss();
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else miss();
        }
        return v;
    }
    std::string_view escaped(std::string& buf) {
        for (;;) {
            if (p_ >= end_) miss();
            const uint8_t c = uint8_t(*p_);
            if (c == '"') {
                ++p_;
                return buf;
            }
            if (c < 0x20) miss();
            if (c >= 0x80) {
                const char* from = p_;
                utf8();
                buf.append(from, p_);
                continue;
            }
            ++p_;
            if (c != '\\') {
                buf += char(c);
                continue;
            }
            if (p_ >= end_) miss();
            switch (*p_++) {
            case '"': buf += '"'; break;
            case '\\': buf += '\\'; break;
            case '/': buf += '/'; break;
            case 'b': buf += '\b'; break;
            case 'f': buf += '\f'; break;
            case 'n': buf += '\n'; break;
            case 'r': buf += '\r'; break;
            case 't': buf += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') miss();
                    p_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) miss();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    miss();
                }
                if (cp < 0x80) {
                    buf += char(cp);
                } else if (cp < 0x800) {
                    buf += char(0xC0 | (cp >> 6));
                    buf += char(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    buf += char(0xE0 | (cp >> 12));
                    buf += char(0x80 | ((cp >> 6) & 0x3F));
                    buf += char(0x80 | (cp & 0x3F));
                } else {
                    buf += char(0xF0 | (cp >> 18));
                    buf += char(0x80 | ((cp >> 12) & 0x3F));
                    buf += char(0x80 | ((cp >> 6) & 0x3F));
                    buf += char(0x80 | (cp & 0x3F));
                }
                break;
            }
            default:
                miss();
            }
        }
    }

    // A number as the parser keeps it: a signed or unsigned integer when it has neither
    // fraction nor exponent and fits, else a real.
    void number(RawReaderSlot& slot) {
        const char* from = p_;
        const bool negative = peek() == '-';
        if (negative) ++p_;
        // A leading 0 stands alone. In 01 the reading stops before the 1, and the caller misses as
        // it finds neither a comma nor a closing bracket.
        if (peek() == '0') {
            ++p_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (p_ < end_ && isDigit(*p_)) ++p_;
        } else {
            miss();
        }
        const char* digitsEnd = p_;
        if (p_ == end_ && !finished_) miss(); // the window may cut the number short
        bool real = false;
        if (peek() == '.') {
            ++p_;
            if (!isDigit(peek())) miss();
            while (p_ < end_ && isDigit(*p_)) ++p_;
            real = true;
        }
        if (p_ == end_ && !finished_) miss();
        if (peek() == 'e' || peek() == 'E') {
            ++p_;
            if (peek() == '+' || peek() == '-') ++p_;
            if (!isDigit(peek())) miss();
            while (p_ < end_ && isDigit(*p_)) ++p_;
            real = true;
        }
        if (p_ == end_ && !finished_) miss();
        if (!real) {
            uint64_t v = 0;
            bool fits = true;
            for (const char* q = from + (negative ? 1 : 0); q < digitsEnd; ++q)
                if (__builtin_mul_overflow(v, uint64_t(10), &v) || __builtin_add_overflow(v, uint64_t(*q - '0'), &v)) {
                    fits = false;
                    break;
                }
            // A negative value may reach 2^63, one more than the largest int64_t. That one case is
            // set directly, since 2^63 has no int64_t to negate; -9223372036854775809 goes on to
            // become a real.
            if (fits && negative && v <= uint64_t(std::numeric_limits<int64_t>::max()) + 1) {
                slot.kind = RawReaderSlot::integer;
                slot.i = v == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                                 : -int64_t(v);
                // -0 is an integer here and loses its sign; -0.0 is read as a real below and keeps
                // it.
                slot.d = double(slot.i);
                return;
            }
            if (fits && !negative) {
                slot.kind = RawReaderSlot::unsignedInteger;
                slot.u = v;
                slot.d = double(v);
                return;
            }
        }
        // Past the range of the integers too, as the parser does.
        double d = 0;
        const auto r = std::from_chars(from, p_, d, std::chars_format::general);
        if (r.ec != std::errc() || r.ptr != p_) miss(); // overflow and underflow: the tree decides
        slot.kind = RawReaderSlot::real;
        slot.d = d;
    }

    // Any value, checked and passed over; nesting is kept on a stack of its own.
    void skipValue() {
        // An earlier try that ended in a miss may have left closers on the stack.
        stack_.clear();
        for (;;) {
            // A value.
            ws();
            switch (peek()) {
            case '{':
                ++p_;
                ws();
                if (peek() == '}') {
                    ++p_;
                    break;
                }
                // The stack holds the closing bracket each open level waits for. For {"x":[1,{}]}
                // it grows to } and ], the empty object inside adds nothing, and the two are
                // popped at the end.
                stack_.push_back('}');
                memberKey();
                continue;
            case '[':
                ++p_;
                ws();
                if (peek() == ']') {
                    ++p_;
                    break;
                }
                stack_.push_back(']');
                continue;
            case '"':
                // A buffer of its own, because the timestamp's view into timeBuf_ must outlast the
                // values passed over after it.
                string(skipBuf_);
                break;
            case 't': literal("true"); break;
            case 'f': literal("false"); break;
            case 'n': literal("null"); break;
            default: {
                RawReaderSlot ignored;
                number(ignored);
                break;
            }
            }
            // After a value: close what ends here, then the next member or element.
            for (;;) {
                if (stack_.empty()) return;
                ws();
                const char c = peek();
                if (c == ',') {
                    ++p_;
                    if (stack_.back() == '}') memberKey();
                    break;
                }
                if (c != stack_.back()) miss();
                ++p_;
                stack_.pop_back();
            }
        }
    }
    void memberKey() {
        ws();
        if (peek() != '"') miss();
        string(skipBuf_);
        ws();
        expect(':');
    }

    // Writes over the slot, so the last of two equal keys counts: velocity 1, then 2.5, leaves
    // 2.5. Booleans, objects and lists are checked, then marked other, so the point is refused
    // while the text around it still reads.
    void slotValue(RawReaderSlot& slot, std::string& buf) {
        switch (peek()) {
        case '"':
            slot.kind = RawReaderSlot::text;
            slot.s = string(buf);
            return;
        case 'n':
            literal("null");
            slot.kind = RawReaderSlot::null;
            return;
        case 't':
        case 'f':
        case '{':
        case '[':
            skipValue();
            slot.kind = RawReaderSlot::other;
            return;
        default:
            number(slot);
        }
    }

    void sample(RawGpsObject& out) {
        ++p_;
        ws();
        // Clearing the kind is enough: the other members are read only when the kind says so.
        for (RawReaderSlot& s : slots_) s.kind = RawReaderSlot::absent;
        if (peek() == '}') {
            ++p_;
        } else {
            for (;;) {
                if (peek() != '"') miss();
                const std::string_view key = string(keyBuf_);
                const int k = rawReaderKeyOf(key);
                ws();
                expect(':');
                ws();
                if (k < 0) skipValue();
                else slotValue(slots_[k], k == kTimestamp ? timeBuf_ : valueBuf_);
                ws();
                if (peek() == ',') {
                    ++p_;
                    ws();
                    continue;
                }
                if (peek() != '}') miss();
                ++p_;
                break;
            }
        }
        try {
            // Reached only after the closing brace, so a sample cut by the window has added
            // nothing and is not doubled when read again. A failed check costs this one sample,
            // while a RawReaderMiss from the loop above ends the unit.
            out.points.push_back(point());
        } catch (const std::exception& e) {
            out.skipped.push_back(exceptionText(e));
        }
    }

    // The checks of the tree reading, in its order.
    std::optional<double> real(int k, std::optional<double> absent) const {
        const RawReaderSlot& s = slots_[k];
        if (s.kind == RawReaderSlot::absent || s.kind == RawReaderSlot::null) return absent;
        if (!s.isNumber()) throw std::runtime_error(std::string(kRawReaderKeyNames[k]) + " is not a number");
        return s.d;
    }
    GPSDataPoint point() {
        const RawReaderSlot& ts = slots_[kTimestamp];
        // The order of the checks decides the message: a sample with timestamp 5 and velocity
        // "fast" reports that the timestamp is not text.
        if (ts.kind == RawReaderSlot::absent || ts.kind == RawReaderSlot::null)
            throw std::runtime_error("timestamp is missing");
        if (ts.kind != RawReaderSlot::text) throw std::runtime_error("timestamp is not text");
        GPSDataPoint::Fields f;
        f.timestamp = times_.read(ts.s);
        f.latitude = real(kLatitude, std::nullopt);
        f.longitude = real(kLongitude, std::nullopt);
        f.velocity = *real(kVelocity, 0.0);
        f.acceleration = *real(kAcceleration, 0.0);
        f.deceleration = *real(kDeceleration, 0.0);
        f.distance = *real(kDistance, 0.0);
        const RawReaderSlot& hr = slots_[kHeartRate];
        if (hr.kind == RawReaderSlot::integer) f.heartRate = int(hr.i);
        else if (hr.kind == RawReaderSlot::unsignedInteger) f.heartRate = int(hr.u);
        else if (hr.kind != RawReaderSlot::absent && hr.kind != RawReaderSlot::null)
            throw std::runtime_error("heart_rate is not an integer");
        f.metabolicPower = real(kMetabolicPower, std::nullopt);
        f.gpsQuality = real(kGpsQuality, std::nullopt);
        f.accelX = real(kAccelX, std::nullopt);
        f.accelY = real(kAccelY, std::nullopt);
        f.accelZ = real(kAccelZ, std::nullopt);
        rawReaderDropStoredZeroAccel(f);
        return GPSDataPoint(f);
    }

    const char* p_;
    const char* end_;
    RawReaderSlot slots_[kKeyCount];
    // Kept across samples, so consecutive times of one minute share a single parse.
    RawReaderTimes times_;
    std::string keyBuf_, timeBuf_, valueBuf_, skipBuf_;
    std::vector<char> stack_;
    std::string count_;
    uint64_t sizeHint_ = 0;
    bool sawPoints_ = false;
    bool finished_ = true; // the window holds the text up to its end
};

} // namespace

std::optional<RawGpsObject> scanRawGpsObject(std::string_view text) {
    try {
        return RawReaderScanner(text).run();
    } catch (const RawReaderMiss&) {
        return std::nullopt;
    }
}

RawGpsObject rawReaderScanStream(uint64_t sizeHint, const RawReaderRefill& refill) {
    // Starts with an empty window, so the first unit misses at once and the first refill brings
    // the text; its keepFrom is null, as there is nothing to keep yet.
    RawReaderScanner scanner{std::string_view()};
    return scanner.stream(sizeHint, refill);
}

} // namespace kv
