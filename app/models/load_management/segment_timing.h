#pragma once

#include "platform/base/date_time.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// Segment positions are stored as percentages (0-100) of a recording's point sequence.

// The sample index of a percentage of `count` samples.
int64_t segmentPercentToIndex(int64_t count, double percent);
// Elapsed seconds of a percentage, on thinned points that carry their sequence index.
double segmentPercentToElapsedSeconds(const std::vector<int64_t>& sequenceIndexes,
                                      const std::vector<double>& elapsedSeconds, double percent);
// The percentage of the first sample at or after `time` (strictly after with `isEnd`).
double timestampToSegmentPercent(const DateTime& time, int64_t count,
                                 const std::function<DateTime(int64_t)>& timeOfSample, bool isEnd = false);

} // namespace kv
