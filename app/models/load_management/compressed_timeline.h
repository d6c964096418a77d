#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

struct TimelineSpan {
    double start = 0; // seconds from the first sample
    double end = 0;
    bool compressed = false; // an idle stretch drawn at a small fixed width

    bool operator==(const TimelineSpan&) const = default;
};

// A recording's time axis on which idle stretches are squeezed to a small width.
class CompressedTimeline {
public:
    std::vector<TimelineSpan> spans; // consecutive, from 0 to the total, never empty
    std::vector<double> xStarts;     // axis position 0..1 of each span's start
    std::vector<double> xEnds;       // and of its end; the last is exactly 1.0

    // Elapsed seconds per sample (ascending) and the speed of each sample in m/s.
    static CompressedTimeline build(const std::vector<double>& elapsedSeconds, const std::vector<double>& speeds);

    double totalSeconds() const { return spans.back().end; }
    double activeSeconds() const;
    bool isCompressed() const;

    // Axis position 0..1 of an elapsed time.
    double xOf(double seconds) const;
    // Tick times in seconds, kept clear of the edges of squeezed stretches.
    std::vector<double> ticks() const;
};

// "1h05" with hours, else "5:07".
QString formatTimelineElapsed(double seconds);
// Per run of values at or above the threshold, the index of its (first) greatest value.
std::vector<int64_t> effortPeaks(const std::vector<double>& values, double threshold);
// Speed change per second between neighbouring samples; 0 at the start and across gaps
// that are not positive or longer than 5 s.
std::vector<double> accelerationFromVelocity(const std::vector<double>& elapsedSeconds, const std::vector<double>& speeds);

} // namespace kv
