/*
 * Converts positions stored as percentages of a recording into sample indexes and elapsed seconds,
 * and turns timestamps back into percentages. The functions share no state, clamp percentages to
 * 0-100 and give zero for an empty recording.
 */
#include "app/models/load_management/segment_timing.h"

#include <algorithm>
#include <cmath>

namespace kv {

int64_t segmentPercentToIndex(int64_t count, double percent) {
    if (count < 1) return 0;
    const double p = std::clamp(percent, 0.0, 100.0);
    const auto i = static_cast<int64_t>(std::floor(p / 100.0 * double(count)));
    // 100 percent of 10 samples floors to 10, one past the end, so it is pulled back to 9.
    return std::clamp<int64_t>(i, 0, count - 1);
}

double segmentPercentToElapsedSeconds(const std::vector<int64_t>& seq, const std::vector<double>& elapsed,
                                      double percent) {
    if (seq.empty() || elapsed.empty()) return 0.0;
    // The last sequence index plus one serves as the full count: {0, 4, 9} at 50 percent gives
    // target 5, a fifth of the way from 4 to 9.
    const double target = std::clamp(percent, 0.0, 100.0) / 100.0 * double(seq.back() + 1);
    const auto it = std::partition_point(seq.begin(), seq.end(), [&](int64_t s) { return double(s) < target; });
    const size_t pos = size_t(it - seq.begin());
    if (pos == 0) return elapsed.front();
    if (pos >= seq.size()) return elapsed.back();
    const double lo = double(seq[pos - 1]), hi = double(seq[pos]);
    if (hi == lo) return elapsed[pos];
    const double f = (target - lo) / (hi - lo);
    return elapsed[pos - 1] + f * (elapsed[pos] - elapsed[pos - 1]);
}

double timestampToSegmentPercent(const DateTime& time, int64_t count,
                                 const std::function<DateTime(int64_t)>& timeOfSample, bool isEnd) {
    if (count < 1) return 0.0;
    // Halving needs sample times that never decrease. With 10 samples, a first match at 3 gives 30
    // and no match gives 100.
    int64_t lo = 0, hi = count; // first index whose time passes the test, count when none
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const DateTime t = timeOfSample(mid);
        const bool passes = isEnd ? t.isAfter(time) : !t.isBefore(time);
        if (passes) hi = mid;
        else lo = mid + 1;
    }
    return std::clamp(double(lo) / double(count) * 100.0, 0.0, 100.0);
}

} // namespace kv
