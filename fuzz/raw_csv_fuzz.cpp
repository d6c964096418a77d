#include "fuzz/fuzz_targets.h"

#include "app/services/kv_raw_data_parser.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kv::fuzz {

int fuzzRawCsv(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = KVRawDataParser::parseText(text, DateTime::utc(2024, 5, 18, 9));
    const auto points = KVRawDataParser::_postProcessVelocity(std::move(r.points));
    // Times never run backwards by more than half a day, whatever the lines say.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].timestampUs() < points[i - 1].timestampUs() - int64_t(43200) * 1000000) std::abort();
    (void)KVRawDataParser::getSummaryStats(points);
    if (!points.empty()) (void)KVRawDataParser::sessionRowFromPoints(points, QStringLiteral("s"), QStringLiteral("p"));
    return 0;
}

} // namespace kv::fuzz
