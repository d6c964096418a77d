#include "app/services/segment_processing_service.h"
#include "app/services/segment_processing_internal.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_profiles.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/json_number_writer.h"
#include "app/services/pod_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"

#include <QCoroFuture>
#include <QDebug>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <memory>

namespace kv {

namespace {

// ---- Raw object text ------------------------------------------------------------------

int64_t segmentFloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Point times as DateTime::toIso8601String writes them. Recordings go forward in time, so the
// text up to the minute is made once a minute and the seconds and fraction are written here.
class SegmentIsoTimes {
public:
    static constexpr size_t kMaxChars = 48;
    // Writes the time of `us` (microseconds since the epoch) at `out`; gives the end.
    char* write(int64_t us, bool utc, char* out) {
        const int64_t second = segmentFloorDiv(us, 1000000);
        const int64_t secondOfMinute = second - segmentFloorDiv(second, 60) * 60;
        if (utc != utc_ || head_.empty() ||
            (second != second_ && !(perMinute_ && segmentFloorDiv(second, 60) == segmentFloorDiv(second_, 60))))
            remake(second, secondOfMinute, utc);
        out = std::copy(head_.begin(), head_.end(), out);
        const int64_t fraction = us - second * 1000000;
        out = put(out, perMinute_ ? secondOfMinute : seconds_, 2);
        *out++ = '.';
        out = put(out, fraction / 1000, 3);
        if (fraction % 1000 != 0) out = put(out, fraction % 1000, 3);
        if (utc) *out++ = 'Z';
        return out;
    }

private:
    static char* put(char* out, int64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10) out[i] = char('0' + v % 10);
        return out + digits;
    }
    void remake(int64_t second, int64_t secondOfMinute, bool utc) {
        const std::string whole =
            DateTime::fromMicrosecondsSinceEpoch(second * 1000000, utc).toIso8601String().toStdString();
        const size_t dot = whole.find('.');
        head_ = whole.substr(0, dot - 2);
        seconds_ = (whole[dot - 2] - '0') * 10 + (whole[dot - 1] - '0');
        // A zone offset with seconds in it (old local mean times) moves the seconds field:
        // such times get their text made once a second.
        perMinute_ = seconds_ == secondOfMinute;
        second_ = second;
        utc_ = utc;
    }
    std::string head_; // "YYYY-MM-DDTHH:MM:"
    int64_t second_ = 0;
    int64_t seconds_ = 0;
    bool perMinute_ = false;
    bool utc_ = false;
};

// ---- Deflate of the raw object's text --------------------------------------------------------

// The raw object's text is one shape repeated: every sample has the same keys in the same order,
// and its numbers often begin as the previous sample's do. The writer below knows that shape:
// each field of a sample (its key and value text) is matched against the same field of the
// previous sample, so the key and the digits the two share become one back-reference at a known
// distance, and the rest is Huffman-coded literals, a dynamic block per piece of text. No search
// for matches and no hashing: several times faster than ISA-L's fastest level at about its ratio.
// The stream is plain gzip (RFC 1951/1952); any inflater reads it.

// The deflate length and distance codes.
struct RawDeflateCodes {
    uint16_t lengthSymbol[259] = {};
    uint8_t lengthExtraBits[259] = {};
    uint16_t lengthExtra[259] = {};
    uint8_t distanceLow[512] = {}; // the code of distance d - 1 below 256, and of (d - 1) >> 7 above
    uint8_t distanceExtraBits[30] = {};
    uint16_t distanceBase[30] = {};
    RawDeflateCodes() {
        static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kLengthBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int c = 0; c < 29; ++c)
            for (int l = kLengthBase[c]; l < (c == 28 ? 259 : kLengthBase[c + 1]) && l <= 258; ++l) {
                if (c == 27 && l == 258) break; // 258 has a code of its own
                lengthSymbol[l] = uint16_t(257 + c);
                lengthExtraBits[l] = kLengthBits[c];
                lengthExtra[l] = uint16_t(l - kLengthBase[c]);
            }
        static constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                       33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        for (int c = 0; c < 30; ++c) {
            distanceBase[c] = kDistanceBase[c];
            distanceExtraBits[c] = uint8_t(c < 4 ? 0 : c / 2 - 1);
        }
        for (int c = 0; c < 30; ++c) {
            const int lo = kDistanceBase[c] - 1, hi = (c == 29 ? 32768 : kDistanceBase[c + 1]) - 1;
            for (int d = lo; d < hi; ++d) {
                if (d < 256) distanceLow[d] = uint8_t(c);
                else distanceLow[256 + (d >> 7)] = uint8_t(c);
            }
        }
    }
    int distanceSymbol(uint32_t distance) const {
        const uint32_t d = distance - 1;
        return d < 256 ? distanceLow[d] : distanceLow[256 + (d >> 7)];
    }
};

const RawDeflateCodes& rawDeflateCodes() {
    static const RawDeflateCodes codes;
    return codes;
}

// Huffman code lengths of at most `limit` bits for the counts of `n` symbols (at least two get
// a code, so that every code is complete).
void rawDeflateLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
    std::vector<uint32_t> f(counts, counts + n);
    int used = 0;
    for (int i = 0; i < n; ++i) used += f[size_t(i)] ? 1 : 0;
    for (int i = 0; used < 2 && i < n; ++i)
        if (!f[size_t(i)]) {
            f[size_t(i)] = 1;
            ++used;
        }
    struct Node {
        uint64_t weight;
        int parent;
    };
    for (;;) {
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            if (f[size_t(i)]) order.push_back(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return f[size_t(a)] < f[size_t(b)]; });
        const size_t leaves = order.size();
        std::vector<Node> nodes(2 * leaves - 1);
        for (size_t i = 0; i < leaves; ++i) nodes[i] = {f[size_t(order[i])], -1};
        // Two queues: the sorted leaves and the inner nodes, made in increasing weight.
        size_t leaf = 0, inner = leaves, made = leaves;
        auto take = [&] {
            if (leaf < leaves && (inner >= made || nodes[leaf].weight <= nodes[inner].weight)) return leaf++;
            return inner++;
        };
        while (made < nodes.size()) {
            const size_t a = take(), b = take();
            nodes[made] = {nodes[a].weight + nodes[b].weight, -1};
            nodes[a].parent = nodes[b].parent = int(made);
            ++made;
        }
        std::vector<int> depth(nodes.size(), 0);
        int deepest = 0;
        for (size_t i = nodes.size() - 1; i-- > 0;) {
            depth[i] = depth[size_t(nodes[i].parent)] + 1;
            if (i < leaves) deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= limit) {
            std::fill(lengths, lengths + n, uint8_t(0));
            for (size_t i = 0; i < leaves; ++i) lengths[order[i]] = uint8_t(depth[i]);
            return;
        }
        for (uint32_t& c : f)
            if (c) c = (c >> 1) | 1; // flatter counts until the deepest code fits
    }
}

// Canonical codes of the lengths, bit-reversed as deflate writes them.
void rawDeflateCodesOf(const uint8_t* lengths, int n, uint16_t* codes) {
    int count[16] = {}, next[16] = {};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < n; ++i) {
        const int len = lengths[i];
        if (!len) continue;
        uint32_t c = uint32_t(next[len]++), r = 0;
        for (int b = 0; b < len; ++b, c >>= 1) r = (r << 1) | (c & 1);
        codes[i] = uint16_t(r);
    }
}

// Gzip of text handed over a block at a time, with the matches the caller found.
class RawDeflateStream {
public:
    // A token: a run of literals (its length), or a match (bit 31, length << 16, distance below
    // 32768).
    static constexpr uint32_t kMatch = uint32_t(1) << 31;
    static uint32_t match(uint32_t length, uint32_t distance) { return kMatch | length << 16 | distance; }

    explicit RawDeflateStream(qsizetype reserve) {
        out_.resize(std::max<qsizetype>(reserve, 64 * 1024));
        static constexpr uint8_t kHeader[10] = {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0xff};
        base_ = out_.data();
        std::memcpy(base_, kHeader, sizeof kHeader);
        at_ = sizeof kHeader;
    }

    // Literals are handled this many at a time; the text has that much room past its end.
    static constexpr uint32_t kLiteralStep = 21;

    // One block: `text` covered in order by `tokens`.
    void block(std::string_view text, const std::vector<uint32_t>& tokens, bool last) {
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        size_ += text.size();
        room(qsizetype(text.size()) * 2 + qsizetype(tokens.size()) * 8 + 4096);
        const RawDeflateCodes& c = rawDeflateCodes();
        uint32_t lit[286] = {}, dist[30] = {};
        // The literals counted in four tables: runs of one digit would otherwise wait on the
        // same counter.
        uint32_t lit4[4][256] = {};
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        size_t p = 0;
        for (const uint32_t t : tokens) {
            if (t & kMatch) {
                const uint32_t length = t >> 16 & 0x1ff;
                ++lit[c.lengthSymbol[length]];
                ++dist[c.distanceSymbol(t & 0xffff)];
                p += length;
            } else {
                const uint8_t* b = bytes + p;
                const uint8_t* const e = b + t;
                for (; e - b >= 4; b += 4) {
                    ++lit4[0][b[0]];
                    ++lit4[1][b[1]];
                    ++lit4[2][b[2]];
                    ++lit4[3][b[3]];
                }
                for (; b < e; ++b) ++lit4[0][*b];
                p += t;
            }
        }
        for (int i = 0; i < 256; ++i) lit[i] = lit4[0][i] + lit4[1][i] + lit4[2][i] + lit4[3][i];
        lit[256] = 1;
        uint8_t litLen[286], distLen[30];
        rawDeflateLengths(lit, 286, 15, litLen);
        rawDeflateLengths(dist, 30, 15, distLen);
        uint16_t litCode[286] = {}, distCode[30] = {};
        rawDeflateCodesOf(litLen, 286, litCode);
        rawDeflateCodesOf(distLen, 30, distCode);

        int hlit = 286, hdist = 30;
        while (hlit > 257 && !litLen[hlit - 1]) --hlit;
        while (hdist > 1 && !distLen[hdist - 1]) --hdist;
        // The code lengths run-length coded (each alphabet on its own).
        std::vector<uint16_t> rle; // symbol | extra << 5
        auto runs = [&rle](const uint8_t* len, int n) {
            for (int i = 0; i < n;) {
                int r = 1;
                while (i + r < n && len[i + r] == len[i]) ++r;
                if (len[i] == 0) {
                    int left = r;
                    while (left >= 11) { const int k = std::min(left, 138); rle.push_back(uint16_t(18 | (k - 11) << 5)); left -= k; }
                    if (left >= 3) { rle.push_back(uint16_t(17 | (left - 3) << 5)); left = 0; }
                    while (left-- > 0) rle.push_back(0);
                } else {
                    rle.push_back(len[i]);
                    int left = r - 1;
                    while (left >= 3) { const int k = std::min(left, 6); rle.push_back(uint16_t(16 | (k - 3) << 5)); left -= k; }
                    while (left-- > 0) rle.push_back(len[i]);
                }
                i += r;
            }
        };
        runs(litLen, hlit);
        runs(distLen, hdist);
        uint32_t clCount[19] = {};
        for (const uint16_t s : rle) ++clCount[s & 31];
        uint8_t clLen[19];
        uint16_t clCode[19] = {};
        rawDeflateLengths(clCount, 19, 7, clLen);
        rawDeflateCodesOf(clLen, 19, clCode);
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int hclen = 19;
        while (hclen > 4 && !clLen[kOrder[hclen - 1]]) --hclen;

        put(last ? 1 : 0, 1);
        put(2, 2);
        put(uint32_t(hlit - 257), 5);
        put(uint32_t(hdist - 1), 5);
        put(uint32_t(hclen - 4), 4);
        for (int i = 0; i < hclen; ++i) put(clLen[kOrder[i]], 3);
        for (const uint16_t s : rle) {
            const int sym = s & 31;
            put(clCode[sym], clLen[sym]);
            if (sym == 16) put(s >> 5, 2);
            else if (sym == 17) put(s >> 5, 3);
            else if (sym == 18) put(s >> 5, 7);
        }

        // The data, with the bit buffer in locals (stores through the output would otherwise
        // make the compiler reload it at every code).
        uint32_t lc[256];
        uint8_t ll[256];
        for (int i = 0; i < 256; ++i) {
            lc[i] = litCode[i];
            ll[i] = litLen[i];
        }
        uint64_t bits = bits_;
        int count = bitCount_;
        char* o = base_ + at_;
        // Whole bytes out without a branch: eight stored, as many kept as are full. Between two
        // flushes at most 57 bits are added (three literals of 15 bits, or one match).
        const auto flush = [&] {
            std::memcpy(o, &bits, 8);
            o += count >> 3;
            bits >>= count & ~7;
            count &= 7;
        };
        const auto add = [&](uint64_t value, int n) {
            bits |= value << count;
            count += n;
        };
        flush();
        const uint8_t* b = bytes;
        for (const uint32_t t : tokens) {
            if (t & kMatch) {
                const uint32_t length = t >> 16 & 0x1ff, distance = t & 0xffff;
                const int ls = c.lengthSymbol[length];
                add(uint32_t(litCode[ls]) | uint32_t(c.lengthExtra[length]) << litLen[ls], litLen[ls] + c.lengthExtraBits[length]);
                const int ds = c.distanceSymbol(distance);
                add(uint32_t(distCode[ds]) | (distance - c.distanceBase[ds]) << distLen[ds], distLen[ds] + c.distanceExtraBits[ds]);
                flush();
                b += length;
            } else {
                const uint8_t* const e = b + t;
                for (; e - b >= 3; b += 3) {
                    add(lc[b[0]], ll[b[0]]);
                    add(lc[b[1]], ll[b[1]]);
                    add(lc[b[2]], ll[b[2]]);
                    flush();
                }
                for (; b < e; ++b) add(lc[*b], ll[*b]);
                flush();
            }
        }
        add(litCode[256], litLen[256]);
        flush();
        bits_ = bits;
        bitCount_ = count;
        at_ = o - base_;
    }

    QByteArray finish() {
        // The bits left, then the CRC and the size.
        room(16);
        while (bitCount_ > 0) {
            base_[at_++] = char(bits_ & 0xff);
            bits_ >>= 8;
            bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
        }
        for (int i = 0; i < 4; ++i) base_[at_++] = char(crc_ >> (8 * i) & 0xff);
        for (int i = 0; i < 4; ++i) base_[at_++] = char(uint32_t(size_) >> (8 * i) & 0xff);
        out_.resize(at_);
        return std::move(out_);
    }

private:
    void room(qsizetype n) {
        if (at_ + n + 16 > out_.size()) out_.resize(std::max(out_.size() + out_.size() / 2, at_ + n + 16));
        base_ = out_.data();
    }
    // Up to 32 bits, the first bit lowest.
    void put(uint32_t value, int count) {
        bits_ |= uint64_t(value) << bitCount_;
        bitCount_ += count;
        if (bitCount_ >= 32) {
            const uint32_t word = uint32_t(bits_);
            std::memcpy(base_ + at_, &word, 4);
            at_ += 4;
            bits_ >>= 32;
            bitCount_ -= 32;
        }
    }
    QByteArray out_;
    char* base_ = nullptr; // out_'s bytes, detached
    qsizetype at_ = 0;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
};

// Writes JSON text straight into a gzip stream: the deflate above (level kOwnDeflate), or
// ISA-L's at its levels 0-3. The text of a long recording (about 380 bytes a point) never exists
// whole: it goes through one buffer.
class RawJsonWriter {
public:
    // Room for one point's text.
    static constexpr size_t kPointRoom = 1024;
    static constexpr int kOwnDeflate = -1;
    // The fields of a sample matched against the previous sample's.
    static constexpr int kSlots = 13;

    RawJsonWriter(int level, size_t pointCount) : own_(level < 0), level_(std::clamp(level, 0, 3)) {
        text_.reset(new char[kChunk + 64]()); // read past the text in fixed steps: all defined
        at_ = text_.get();
        // A point of full-precision numbers is about 380 bytes of text and 110 compressed; the
        // pages of the room left over are never touched. Growing would copy and touch it all.
        const qsizetype room = qsizetype(pointCount * 160 + 64 * 1024);
        if (own_) {
            own_stream_ = std::make_unique<RawDeflateStream>(room);
            tokens_.reserve(kChunk / 8);
            fields_.reserve(kChunk / 16);
            fields_.push_back({0, -1});
            return;
        }
        static constexpr uint32_t kLevelBuf[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                 ISAL_DEF_LVL3_DEFAULT};
        stream_ = std::make_unique<isal_zstream>();
        isal_deflate_init(stream_.get());
        stream_->gzip_flag = IGZIP_GZIP;
        stream_->level = uint32_t(level_);
        levelBuf_.resize(kLevelBuf[level_]);
        stream_->level_buf = levelBuf_.data();
        stream_->level_buf_size = uint32_t(levelBuf_.size());
        out_.resize(room);
    }
    RawJsonWriter(const RawJsonWriter&) = delete;
    RawJsonWriter& operator=(const RawJsonWriter&) = delete;

    // Makes room for `n` bytes of text; the unchecked writers below stay within it.
    void reserve(size_t n) {
        if (size_t(at_ - text_.get()) + n > kChunk) pump(false);
    }
    void raw(std::string_view s) {
        while (!s.empty()) {
            reserve(std::min(s.size(), kChunk));
            const size_t take = std::min(s.size(), kChunk - size_t(at_ - text_.get()));
            at_ = std::copy_n(s.data(), take, at_);
            s.remove_prefix(take);
        }
    }
    void text(const QString& s) { raw(Json(s.toStdString()).dump()); }
    template <size_t N> void key(const char (&k)[N]) { at_ = std::copy_n(k, N - 1, at_); }
    void number(double v) { at_ = writeShortestDouble(segmentFiniteOr0(v), at_); }
    void integer(int64_t v) { at_ = std::to_chars(at_, at_ + 24, v).ptr; }
    void time(const GPSDataPoint& p) { at_ = times_.write(p.timestampUs(), p.timestamp().isUtc(), at_); }
    // The text since the last mark was the field of that mark's slot (none: -1); the text from
    // here on is the field of `slot`.
    void mark(int slot) {
        if (own_) fields_.push_back({uint32_t(at_ - text_.get()), slot});
    }

    QByteArray finish() {
        pump(true);
        if (own_) return own_stream_->finish();
        out_.resize(qsizetype(stream_->total_out));
        return std::move(out_);
    }

private:
    static constexpr size_t kChunk = 256 * 1024;
    static constexpr size_t kSlotText = 96;
    struct Previous {
        uint64_t position = 0; // in the whole text
        size_t length = 0;     // 0: none yet
        const char* text = kept; // in the buffer, or kept once the buffer is reused
        char kept[kSlotText + 40] = {}; // read 32 bytes at a time
    };
    // Where a field begins in the buffer, and its slot (-1: none).
    struct Field {
        uint32_t start;
        int slot;
    };

    void literals(size_t n) {
        if (!n) return;
        if (!tokens_.empty() && !(tokens_.back() & RawDeflateStream::kMatch)) tokens_.back() += uint32_t(n);
        else tokens_.push_back(uint32_t(n));
    }
    // Tokens for the fields of the buffer, matched once it is full: the text was written long
    // before, so reading it back does not wait on the stores that made it.
    void matchFields() {
        const char* const base = text_.get();
        const uint32_t end = uint32_t(at_ - base);
        for (size_t i = 0; i < fields_.size(); ++i) {
            const uint32_t start = fields_[i].start;
            const uint32_t stop = i + 1 < fields_.size() ? fields_[i + 1].start : end;
            match(base + start, stop - start, fields_[i].slot);
        }
        // The texts matched against next are copied out of the buffer before it is reused.
        for (Previous& was : previous_)
            if (was.text != was.kept) {
                std::memcpy(was.kept, was.text, was.length);
                was.text = was.kept;
            }
        const int continuing = fields_.empty() ? -1 : fields_.back().slot;
        fields_.clear();
        fields_.push_back({0, continuing});
    }
    // Tokens for the field of `slot` at `segment`.
    void match(const char* segment, size_t length, int slot) {
        if (!length) return;
        if (slot < 0) {
            literals(length);
            return;
        }
        Previous& was = previous_[slot];
        const uint64_t position = written_ + uint64_t(segment - text_.get());
        const size_t most = std::min({length, was.length, size_t(258)});
        size_t common = 0;
        for (uint64_t a, b; common + 8 <= most; common += 8) {
            std::memcpy(&a, segment + common, 8);
            std::memcpy(&b, was.text + common, 8);
            if (a != b) {
                common += size_t(std::countr_zero(a ^ b) / 8);
                break;
            }
        }
        common = std::min(common, most);
        while (common < most && segment[common] == was.text[common]) ++common;
        common = std::min(common, most);
        if (common >= 3 && position - was.position < 32768) tokens_.push_back(RawDeflateStream::match(uint32_t(common), uint32_t(position - was.position)));
        else common = 0;
        literals(length - common);
        was.position = position;
        was.length = std::min(length, kSlotText);
        was.text = segment;
    }
    void pump(bool last) {
        const size_t size = size_t(at_ - text_.get());
        if (own_) {
            matchFields();
            own_stream_->block(std::string_view(text_.get(), size), tokens_, last);
            tokens_.clear();
            written_ += size;
            at_ = text_.get();
            return;
        }
        isal_zstream& z = *stream_;
        z.next_in = reinterpret_cast<uint8_t*>(text_.get());
        z.avail_in = uint32_t(size);
        z.end_of_stream = last ? 1 : 0;
        z.flush = NO_FLUSH;
        while (z.avail_in > 0 || (last && z.internal_state.state != ZSTATE_END)) {
            if (qsizetype(z.total_out) + qsizetype(kChunk) > out_.size()) out_.resize(out_.size() + std::max(out_.size() / 2, qsizetype(kChunk)));
            z.next_out = reinterpret_cast<uint8_t*>(out_.data()) + z.total_out;
            z.avail_out = uint32_t(out_.size() - qsizetype(z.total_out));
            if (isal_deflate(&z) != COMP_OK) throw std::runtime_error("gzip: compression failed");
        }
        at_ = text_.get();
    }
    bool own_;
    int level_;
    // The compressor's state is 80 KB: kept off the stack of the worker threads.
    std::unique_ptr<isal_zstream> stream_;
    std::vector<uint8_t> levelBuf_;
    std::unique_ptr<RawDeflateStream> own_stream_;
    std::vector<uint32_t> tokens_;
    Previous previous_[kSlots];
    std::vector<Field> fields_; // of the text in the buffer
    uint64_t written_ = 0; // text handed to the compressor before the buffer's
    std::unique_ptr<char[]> text_;
    char* at_ = nullptr;
    SegmentIsoTimes times_;
    QByteArray out_;
};

} // namespace

// ---- Raw GPS object -------------------------------------------------------------------------

QByteArray SegmentProcessingService::rawGpsObject(std::span<const GPSDataPoint> points, const QString& playerId,
                                                  const QString& sessionId, const DateTime& createdAt, int level) {
    RawJsonWriter w(level, points.size());
    w.raw(R"({"version":"1.0","session_id":)");
    w.text(sessionId);
    w.raw(R"(,"player_id":)");
    w.text(playerId);
    w.raw(R"(,"point_count":)");
    w.reserve(24);
    w.integer(int64_t(points.size()));
    w.raw(R"(,"created_at":)");
    // Local time without a zone mark.
    w.text(createdAt.toLocal().toIso8601String());
    w.raw(R"(,"points":[)");
    bool first = true;
    for (const GPSDataPoint& p : points) {
        // Each field (its key and value) is matched against the previous sample's.
        w.mark(0);
        w.reserve(RawJsonWriter::kPointRoom);
        if (first) w.key(R"({"timestamp":")");
        else w.key(R"(,{"timestamp":")");
        first = false;
        w.time(p);
        w.mark(1);
        w.key(R"(","latitude":)");
        w.number(p.latitude().value_or(0));
        w.mark(2);
        w.key(R"(,"longitude":)");
        w.number(p.longitude().value_or(0));
        w.mark(3);
        w.key(R"(,"velocity":)");
        w.number(p.velocity());
        w.mark(4);
        w.key(R"(,"acceleration":)");
        w.number(p.acceleration());
        w.mark(5);
        w.key(R"(,"deceleration":)");
        w.number(p.deceleration());
        w.mark(6);
        w.key(R"(,"distance":)");
        w.number(p.distance());
        w.mark(7);
        w.key(R"(,"heart_rate":)");
        w.integer(p.heartRate().value_or(0));
        w.mark(8);
        w.key(R"(,"metabolic_power":)");
        w.number(p.metabolicPower().value_or(0));
        w.mark(9);
        w.key(R"(,"gps_quality":)");
        w.number(p.gpsQuality().value_or(0));
        w.mark(10);
        w.key(R"(,"accelX":)");
        w.number(p.accelX().value_or(0));
        w.mark(11);
        w.key(R"(,"accelY":)");
        w.number(p.accelY().value_or(0));
        w.mark(12);
        w.key(R"(,"accelZ":)");
        w.number(p.accelZ().value_or(0));
        w.key("}");
    }
    w.mark(-1);
    w.raw("]}");
    return w.finish();
}

QCoro::Task<std::optional<QString>> SegmentProcessingService::uploadRawGpsData(std::span<const GPSDataPoint> points,
                                                                               QString playerId, QString sessionId) {
    std::exception_ptr failure;
    std::optional<QString> key;
    try {
        const DateTime now = Clock::instance().now();
        // The text and its compression (about 0.1 s for two hours at 10 Hz) run on a worker;
        // the caller keeps the points until this task ends.
        QFuture<QByteArray> made = QtConcurrent::run([points, playerId, sessionId, now] {
            return rawGpsObject(points, playerId, sessionId, now);
        });
        const QByteArray bytes = co_await made;
        const QString tail = QStringLiteral("gps_data/%1/%2_%3.json.gz")
                                 .arg(sessionId, playerId)
                                 .arg(now.microsecondsSinceEpoch() / 1000);
        const QString path = QStringLiteral("public/") + tail;
        qCDebug(kvSync).noquote() << QStringLiteral("Uploading GPS data to S3: %1 (%2 bytes)").arg(path).arg(bytes.size());
        const QString resolved = co_await store_->uploadData(path, bytes);
        qCDebug(kvSync).noquote() << QStringLiteral("S3 upload complete: ") + resolved;
        key = tail;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] S3 UPLOAD FAILED: ") + segmentErrorText(failure);
        qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] S3 stack: ") + segmentStackText(failure);
        co_return std::nullopt;
    }
    co_return key;
}

// ---- Chart cache --------------------------------------------------------------------------

std::vector<Json> SegmentProcessingService::buildGpsCacheRows(std::span<const GPSDataPoint> points,
                                                              const CacheProgress& progress, const QString& playerId,
                                                              const std::optional<QString>& podId,
                                                              const QString& sessionDataId,
                                                              const SpeedBandScheme& scheme,
                                                              const MetricThresholds& t) {
    const size_t n = points.size();
    const int expected = int((n + kCacheStride - 1) / kCacheStride);
    std::vector<Json> rows;
    rows.reserve(size_t(expected));
    const Json dataId = sessionDataId.toStdString(), player = playerId.toStdString();
    const std::optional<Json> pod = podId ? std::optional(Json(podId->toStdString())) : std::nullopt;
    SegmentIsoTimes times;
    char stamp[SegmentIsoTimes::kMaxChars];
    double cumulative = 0;
    size_t next = 0; // the first point not yet summed
    for (size_t i = 0; i < n; i += kCacheStride) {
        for (; next <= i; ++next) cumulative += points[next].distance();
        const GPSDataPoint& p = points[i];
        const double v = p.velocity();
        const int zone = GpsCacheService::speedZone(scheme, v);
        const bool highAccel = p.acceleration() >= t.highAccelMs2;
        const bool highDecel = p.deceleration() >= t.highDecelMs2;
        const bool hie = highAccel || highDecel || v >= t.sprintThresholdMs ||
                         p.metabolicPower().value_or(0) >= t.hmldWkg;
        // The members are appended in order without the lookup of operator[].
        Json row(Json::value_t::object);
        auto& o = row.get_ref<Json::object_t&>();
        o.reserve(21);
        o.emplace_back("session_data_id", dataId);
        if (pod) o.emplace_back("pod_id", *pod);
        o.emplace_back("player_id", player);
        const DateTime at = p.timestamp();
        o.emplace_back("timestamp", std::string(stamp, times.write(p.timestampUs(), at.isUtc(), stamp)));
        o.emplace_back("elapsed_seconds", double(at.difference(points[0].timestamp()).inMilliseconds()) / 1000.0);
        o.emplace_back("sequence_index", i);
        if (const auto lat = p.latitude()) o.emplace_back("latitude", *lat);
        if (const auto lon = p.longitude()) o.emplace_back("longitude", *lon);
        o.emplace_back("velocity", v);
        o.emplace_back("acceleration", p.acceleration());
        o.emplace_back("deceleration", p.deceleration());
        o.emplace_back("distance_cumulative", cumulative);
        o.emplace_back("distance_delta", p.distance());
        if (const auto hr = p.heartRate()) o.emplace_back("heart_rate", *hr);
        if (const auto mp = p.metabolicPower()) o.emplace_back("metabolic_power", *mp);
        o.emplace_back("speed_zone", zone);
        o.emplace_back("is_high_acceleration", highAccel);
        o.emplace_back("is_high_deceleration", highDecel);
        o.emplace_back("is_hie", hie);
        if (const auto q = p.gpsQuality(); q && segmentFinite(*q)) o.emplace_back("gps_quality", int64_t(std::trunc(*q)));
        o.emplace_back("sample_rate", 10);
        rows.push_back(std::move(row));
        if (progress) progress(int(rows.size()), expected);
    }
    return rows;
}

QCoro::Task<int> SegmentProcessingService::cacheGpsPoints(std::span<const GPSDataPoint> points, CacheProgress progress,
                                                          QString playerId, std::optional<QString> podId,
                                                          QString sessionDataId, SpeedBandScheme scheme,
                                                          MetricThresholds thresholds) {
    std::vector<Json> rows = buildGpsCacheRows(points, progress, playerId, podId, sessionDataId, scheme, thresholds);
    const size_t built = rows.size();
    const int inserted = co_await insertGpsCachePoints(std::move(rows));
    qCDebug(kvSync).noquote() << QStringLiteral("Cached %1 GPS points (sampled from %2)").arg(built).arg(points.size());
    co_return inserted;
}

QCoro::Task<int> SegmentProcessingService::insertGpsCachePoints(std::vector<Json> rows) {
    co_return co_await insertGpsCachePointsChunked(std::move(rows), QStringLiteral("SegmentProcessing"), data_->client());
}

} // namespace kv
