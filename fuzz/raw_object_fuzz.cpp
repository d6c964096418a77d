#include "fuzz/fuzz_targets.h"

#include "app/services/raw_object_reader.h"
#include "app/services/raw_object_reader_internal.h"
#include "platform/base/json.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv::fuzz {

namespace {

uint64_t rawObjectBits(std::optional<double> v) { return v ? std::bit_cast<uint64_t>(*v) : 0x7ff4dead0000beefULL; }

bool rawObjectSamePoint(const GPSDataPoint& a, const GPSDataPoint& b) {
    if (a.timestampUs() != b.timestampUs() || a.timestamp().isUtc() != b.timestamp().isUtc() ||
        a.heartRate() != b.heartRate())
        return false;
    const std::optional<double> ra[] = {a.latitude(), a.longitude(), a.velocity(), a.acceleration(), a.deceleration(),
                                        a.distance(), a.metabolicPower(), a.gpsQuality(), a.accelX(), a.accelY(), a.accelZ()};
    const std::optional<double> rb[] = {b.latitude(), b.longitude(), b.velocity(), b.acceleration(), b.deceleration(),
                                        b.distance(), b.metabolicPower(), b.gpsQuality(), b.accelX(), b.accelY(), b.accelZ()};
    for (size_t i = 0; i < std::size(ra); ++i)
        if (rawObjectBits(ra[i]) != rawObjectBits(rb[i])) return false;
    return true;
}

bool rawObjectSame(const RawGpsObject& a, const RawGpsObject& b) {
    if (a.empty != b.empty || a.pointCount != b.pointCount || a.listError != b.listError || a.skipped != b.skipped ||
        a.points.size() != b.points.size())
        return false;
    for (size_t i = 0; i < a.points.size(); ++i)
        if (!rawObjectSamePoint(a.points[i], b.points[i])) return false;
    return true;
}

// The text handed over `step` bytes at a time, each window a fresh allocation (so that a view
// kept across a refill reads freed memory); a unit longer than the step makes the next window
// twice as wide, as the inflating reader's does.
RawGpsObject rawObjectStream(std::string_view text, size_t step) {
    std::unique_ptr<char[]> window;
    size_t given = 0;
    const RawReaderRefill refill = [&](const char* keep, const char*& p, const char*& end) {
        const size_t kept = size_t(end - keep);
        const size_t add = std::min(text.size() - given, std::max(step, kept));
        auto next = std::make_unique<char[]>(kept + add + 1);
        if (kept > 0) std::memcpy(next.get(), keep, kept);
        std::memcpy(next.get() + kept, text.data() + given, add);
        given += add;
        window = std::move(next);
        p = window.get();
        end = window.get() + kept + add;
        return given == text.size();
    };
    return rawReaderScanStream(text.size(), refill);
}

} // namespace

// The first byte is the streaming window's step (1 to 256 bytes), the rest the object's text. The
// whole-text scanner and the streaming one take the same texts and read them into the same
// object, and that is the object the JSON tree gives; the reader itself gives the tree's verdict.
int fuzzRawObject(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t step = size_t(data[0]) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::optional<RawGpsObject> tree;
    std::string treeError;
    try {
        const Json object = Json::parse(text.begin(), text.end());
        if (!object.is_object()) throw std::runtime_error("the raw GPS object is not a JSON object");
        tree = rawGpsObjectFromTree(object);
    } catch (const std::exception& e) {
        treeError = e.what();
    }

    const std::optional<RawGpsObject> scanned = scanRawGpsObject(text);
    std::optional<RawGpsObject> streamed;
    try {
        streamed = rawObjectStream(text, step);
    } catch (const RawReaderMiss&) {
    }
    if (scanned.has_value() != streamed.has_value()) std::abort();
    if (scanned) {
        if (!tree || !rawObjectSame(*scanned, *tree) || !rawObjectSame(*streamed, *tree)) std::abort();
    }

    std::optional<RawGpsObject> read;
    std::string readError;
    try {
        read = readRawGpsObject(text);
    } catch (const std::exception& e) {
        readError = e.what();
    }
    if (read.has_value() != tree.has_value()) std::abort();
    if (tree ? !rawObjectSame(*read, *tree) : readError != treeError) std::abort();
    return 0;
}

} // namespace kv::fuzz
