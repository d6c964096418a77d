#pragma once

// Internal to the raw data parser: the figures and text helpers that the line reading
// (kv_raw_parser_state.cpp) and the file reading (kv_raw_data_parser.cpp) share; no other code
// includes it.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv {

constexpr int64_t kRawUsPerSecond = 1000000;
constexpr int64_t kRawUsPerDay = 86400 * kRawUsPerSecond;
constexpr double kRawSampleSeconds = 0.1;
constexpr double kRawSpikeDelta = 5;        // a speed this far from the last kept one is a spike
constexpr double kRawKmhAbove = 15;         // speeds held above this are km/h
constexpr size_t kRawUnitHoldSamples = 10;  // one second at 10 Hz

void rawLog(const QString& line);
QString rawText(std::string_view s);
std::string_view rawTrim(std::string_view s);
// The text of a line that parseLine reads: trimmed, then one leading "$" and one trailing "*"
// removed. A failed line is logged with this text.
std::string_view rawLineBody(std::string_view line);
// Whether `line` holds `needle` (lower case) in any letter case.
bool rawContainsLower(std::string_view line, std::string_view needle);

} // namespace kv
