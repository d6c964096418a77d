#include "app/services/raw_object_reader.h"

#include "app/services/gps_cache_service.h"
#include "app/services/raw_object_reader_internal.h"
#include "platform/base/exception_text.h"
#include "platform/base/json.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace kv {

namespace {

// ---- The tree reading (the reference the fast reader gives the same as) -----------------------

// A number of the sample as a real: absent or null gives `absent`, another kind throws.
std::optional<double> rawTreeReal(const Json& sample, const char* key, std::optional<double> absent) {
    const auto it = sample.find(key);
    if (it == sample.end() || it->is_null()) return absent;
    if (!it->is_number()) throw std::runtime_error(std::string(key) + " is not a number");
    return it->get<double>();
}

GPSDataPoint rawTreeSample(const Json& sample) {
    const auto ts = sample.find("timestamp");
    if (ts == sample.end() || ts->is_null()) throw std::runtime_error("timestamp is missing");
    if (!ts->is_string()) throw std::runtime_error("timestamp is not text");
    GPSDataPoint::Fields f;
    f.timestamp = GpsCacheService::parseTimestampAsUtc(QString::fromStdString(ts->get<std::string>()));
    f.latitude = rawTreeReal(sample, "latitude", std::nullopt);
    f.longitude = rawTreeReal(sample, "longitude", std::nullopt);
    f.velocity = *rawTreeReal(sample, "velocity", 0.0);
    f.acceleration = *rawTreeReal(sample, "acceleration", 0.0);
    f.deceleration = *rawTreeReal(sample, "deceleration", 0.0);
    f.distance = *rawTreeReal(sample, "distance", 0.0);
    if (const auto hr = sample.find("heart_rate"); hr != sample.end() && !hr->is_null()) {
        if (!hr->is_number_integer()) throw std::runtime_error("heart_rate is not an integer");
        f.heartRate = hr->get<int>();
    }
    f.metabolicPower = rawTreeReal(sample, "metabolic_power", std::nullopt);
    f.gpsQuality = rawTreeReal(sample, "gps_quality", std::nullopt);
    f.accelX = rawTreeReal(sample, "accelX", std::nullopt);
    f.accelY = rawTreeReal(sample, "accelY", std::nullopt);
    f.accelZ = rawTreeReal(sample, "accelZ", std::nullopt);
    rawReaderDropStoredZeroAccel(f);
    return GPSDataPoint(f);
}

// ---- Inflating ---------------------------------------------------------------------------------

// ISA-L's inflate (several times faster than zlib's) for a whole gzip stream with a plain
// header; false for anything else (a damaged or cut stream, past the cap, a header CRC or
// unknown flags), which zlib then reads for its verdict and message.
// The text's length in the trailer of a gzip stream with a plain header (modulo 2^32; a wrong
// one only costs a regrowth), or none for a stream ISA-L is not given: too short or too long
// for its 32-bit counts, a cap past them, a header CRC or unknown flags.
std::optional<uint32_t> rawReaderPlainGzipLength(const QByteArray& gzip, int64_t maxBytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(gzip.constData());
    const size_t n = size_t(gzip.size());
    if (n < 18 || n > std::numeric_limits<uint32_t>::max() || maxBytes >= int64_t(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    if (b[0] != 0x1f || b[1] != 0x8b || b[2] != 8 || (b[3] & 0xE2) != 0) return std::nullopt;
    return uint32_t(b[n - 4]) | uint32_t(b[n - 3]) << 8 | uint32_t(b[n - 2]) << 16 | uint32_t(b[n - 1]) << 24;
}

bool rawReaderFastInflate(const QByteArray& gzip, int64_t maxBytes, QByteArray& out) {
    const std::optional<uint32_t> isize = rawReaderPlainGzipLength(gzip, maxBytes);
    if (!isize) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(gzip.constData());
    const size_t n = size_t(gzip.size());
    int64_t size = std::min<int64_t>(std::max<int64_t>(int64_t(*isize), 64 * 1024), maxBytes + 1);
    out.resize(qsizetype(size));
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    state->next_in = const_cast<uint8_t*>(b);
    state->avail_in = uint32_t(n);
    for (int rounds = 0; rounds < 64; ++rounds) {
        state->next_out = reinterpret_cast<uint8_t*>(out.data()) + state->total_out;
        state->avail_out = uint32_t(int64_t(out.size()) - int64_t(state->total_out));
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
        const int64_t total = int64_t(state->total_out);
        if (state->block_state == ISAL_BLOCK_FINISH) {
            if (total > maxBytes) return false;
            out.resize(qsizetype(total));
            return true;
        }
        if (state->avail_out > 0) {
            if (state->avail_in == 0) return false; // the stream is cut short
            continue;
        }
        if (int64_t(out.size()) > maxBytes) return false; // past the cap
        size = std::min<int64_t>(int64_t(out.size()) * 2, maxBytes + 1);
        out.resize(qsizetype(size));
    }
    return false;
}

} // namespace

RawGpsObject rawGpsObjectFromTree(const Json& object) {
    RawGpsObject out;
    out.empty = object.empty();
    if (const auto count = object.find("point_count"); count != object.end())
        out.pointCount = QString::fromStdString(count->dump());
    const auto list = object.find("points");
    if (list == object.end() || !list->is_array()) {
        out.listError = QStringLiteral("points is not a list");
        return out;
    }
    out.points.reserve(list->size());
    for (const Json& sample : *list) {
        if (!sample.is_object()) continue;
        try {
            out.points.push_back(rawTreeSample(sample));
        } catch (const std::exception& e) {
            out.skipped.push_back(exceptionText(e));
        }
    }
    return out;
}

RawGpsObject readRawGpsObject(std::string_view text) {
    if (std::optional<RawGpsObject> read = scanRawGpsObject(text)) return std::move(*read);
    // The parser checks the UTF-8 of every text it reads, and names what is wrong.
    const Json object = Json::parse(text.begin(), text.end());
    if (!object.is_object()) throw std::runtime_error("the raw GPS object is not a JSON object");
    return rawGpsObjectFromTree(object);
}

void inflateRawGpsObject(const QByteArray& gzip, int64_t maxBytes, QByteArray& out) {
    if (!rawReaderFastInflate(gzip, maxBytes, out)) out = GpsCacheService::gunzip(gzip, maxBytes);
}

namespace {

// The stream could not be read as it went (a damaged stream, past the cap, text the fast reader
// does not take): the whole text is read again the careful way.
struct RawReaderGiveUp {};

// Inflates (ISA-L) into a window that the scanner reads as it fills: the text of a recording
// (28 MB for two hours) never exists whole, and the window's pages are touched once. None when
// the stream is not ISA-L's to read or the scanner gave up; `inflated` then says whether ISA-L
// inflated all it was asked for (so that only the scanner's miss remains).
std::optional<RawGpsObject> rawReaderStreamDecode(const QByteArray& gzip, int64_t maxBytes, bool& inflated) {
    inflated = false;
    const std::optional<uint32_t> isize = rawReaderPlainGzipLength(gzip, maxBytes);
    if (!isize) return std::nullopt;
    const auto* b = reinterpret_cast<const uint8_t*>(gzip.constData());
    const size_t n = size_t(gzip.size());
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    state->next_in = const_cast<uint8_t*>(b);
    state->avail_in = uint32_t(n);
    size_t room = 256 * 1024;
    std::unique_ptr<char[]> window(new char[room]);
    bool ended = false;
    // Keeps the text from `keep` on and inflates behind it; true once the stream has ended.
    const auto refill = [&](const char* keep, const char*& p, const char*& end) {
        const size_t kept = size_t(end - keep);
        if (kept * 2 > room) {
            // A unit longer than half the window: a larger one.
            std::unique_ptr<char[]> wider(new char[room * 2]);
            std::memcpy(wider.get(), keep, kept);
            window = std::move(wider);
            room *= 2;
        } else if (kept > 0) {
            std::memmove(window.get(), keep, kept);
        }
        state->next_out = reinterpret_cast<uint8_t*>(window.get()) + kept;
        state->avail_out = uint32_t(room - kept);
        while (state->avail_out > 0 && !ended) {
            const uint32_t out = state->avail_out, in = state->avail_in;
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK) throw RawReaderGiveUp{};
            if (int64_t(state->total_out) > maxBytes) throw RawReaderGiveUp{};
            ended = state->block_state == ISAL_BLOCK_FINISH;
            if (!ended && state->avail_out == out && state->avail_in == in) throw RawReaderGiveUp{}; // cut short
        }
        p = window.get();
        end = reinterpret_cast<const char*>(state->next_out);
        return ended;
    };
    try {
        return rawReaderScanStream(*isize, refill);
    } catch (const RawReaderMiss&) {
        inflated = true;
    } catch (const RawReaderGiveUp&) {
    }
    return std::nullopt;
}

} // namespace

RawGpsObject decodeRawGpsObject(const QByteArray& gzip, int64_t maxBytes) {
    bool inflated = false;
    if (std::optional<RawGpsObject> read = rawReaderStreamDecode(gzip, maxBytes, inflated)) return std::move(*read);
    // ISA-L that failed on these bytes would fail again: zlib reads them for its verdict.
    QByteArray text;
    if (inflated) inflateRawGpsObject(gzip, maxBytes, text);
    else text = GpsCacheService::gunzip(gzip, maxBytes);
    return readRawGpsObject(std::string_view(text.constData(), size_t(text.size())));
}

} // namespace kv
