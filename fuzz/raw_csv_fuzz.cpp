#include "fuzz/fuzz_targets.h"

#include "app/services/kv_raw_data_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kv::fuzz {

// An input is the start time (eight bytes, little-endian microseconds since the epoch, any
// value) and the text of the file.
int fuzzRawCsv(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data[i];
    const DateTime start = DateTime::fromMicrosecondsSinceEpoch(int64_t(bits), true);
    const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
    auto r = KVRawDataParser::parseText(text, start);
    // The text reads as its lines read one by one (LF, CR LF or CR ends a line).
    {
        KVRawParserState state(start);
        std::string_view rest = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
        size_t at = 0;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.find('\r'));
            if (auto p = state.parseLine(rest.substr(0, end)))
                if (at >= r.points.size() || !(r.points[at++] == *p)) std::abort();
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1));
        }
        if (at != r.points.size()) std::abort();
    }
    const auto full = KVRawDataParser::_postProcessVelocity(r.points);
    const auto points = KVRawDataParser::repairedPoints(std::move(r));
    if (!(points == full)) std::abort();
    // Times stay in the range and never run backwards by more than half a day, whatever the
    // lines and the start say.
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::llabs(points[i].timestampUs()) > KVRawParserState::kMaxTimeUs) std::abort();
        if (i > 0 && points[i].timestampUs() < points[i - 1].timestampUs() - int64_t(43200) * 1000000) std::abort();
    }
    (void)KVRawDataParser::getSummaryStats(points);
    if (!points.empty()) (void)KVRawDataParser::sessionRowFromPoints(points, QStringLiteral("s"), QStringLiteral("p"));
    return 0;
}

} // namespace kv::fuzz
