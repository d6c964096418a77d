/*
 * Maps a recording's elapsed time to an axis from 0 to 1 on which long idle stretches take little
 * room. build pads and merges the moments of movement into windows, turns the windows and the gaps
 * between them into spans, then gives each span its share of the axis. xOf and ticks read those
 * spans and positions, so spans, xStarts and xEnds must keep matching indexes. The free functions
 * format times and find peaks and accelerations in sample series.
 */
#include "app/models/load_management/compressed_timeline.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kMovingSpeedMs = 1.0;
// Padding comes off both sides of a pause before it is compared with kIdleGapSeconds, so two
// movements must be at least 720 s apart for the pause between them to be squeezed.
constexpr double kWindowPadSeconds = 60;
constexpr double kIdleGapSeconds = 600;

// The uncompressed axis: one span over the full width. It keeps spans non-empty even for a
// recording of length 0, which totalSeconds, xOf and ticks rely on.
CompressedTimeline single(double total) {
    CompressedTimeline t;
    t.spans = {TimelineSpan{0, total, false}};
    t.xStarts = {0.0};
    t.xEnds = {1.0};
    return t;
}

} // namespace

CompressedTimeline CompressedTimeline::build(const std::vector<double>& elapsed, const std::vector<double>& speeds) {
    const double total = elapsed.empty() ? 0.0 : elapsed.back();
    if (!(total > 0)) return single(0.0);

    struct Window {
        double start, end;
    };
    std::vector<Window> windows;
    const size_t n = std::min(elapsed.size(), speeds.size());
    for (size_t i = 0; i < n; ++i) {
        // Written as a negated comparison so that a NaN speed counts as not moving.
        if (!(speeds[i] >= kMovingSpeedMs)) continue;
        const double t = elapsed[i];
        const Window w{std::max(0.0, t - kWindowPadSeconds), std::min(total, t + kWindowPadSeconds)};
        // Overlapping windows give a negative difference and merge too. Movement at 100 s and 650
        // s gives 40-160 and 590-710; the 430 s between them is too short, so they become 40-710.
        if (!windows.empty() && w.start - windows.back().end < kIdleGapSeconds) {
            windows.back().end = std::max(windows.back().end, w.end);
        } else {
            windows.push_back(w);
        }
    }
    if (!windows.empty()) {
        // Short idle stretches at either end are absorbed as well: a first window starting at 40 s
        // is stretched back to 0.
        if (windows.front().start < kIdleGapSeconds) windows.front().start = 0;
        if (total - windows.back().end < kIdleGapSeconds) windows.back().end = total;
    }

    CompressedTimeline t;
    double at = 0;
    for (const auto& w : windows) {
        if (w.start > at) t.spans.push_back({at, w.start, true});
        t.spans.push_back({w.start, w.end, false});
        at = w.end;
    }
    if (!windows.empty() && windows.back().end < total) t.spans.push_back({windows.back().end, total, true});

    int compressed = 0;
    double active = 0;
    for (const auto& s : t.spans) {
        if (s.compressed) ++compressed;
        else active += s.end - s.start;
    }
    // Without movement there are no spans at all, and without a gap there is nothing to squeeze;
    // both cases use the plain axis.
    if (compressed == 0 || !(active > 0)) return single(total);

    // Up to ten gaps take 0.03 each; beyond that they share 0.3, so 40 gaps get 0.0075 each and
    // active time keeps at least 0.7 of the axis.
    const double g = std::min(0.3 / compressed, 0.03);
    const double activeWidth = 1.0 - compressed * g;
    double x = 0;
    t.xStarts.reserve(t.spans.size());
    t.xEnds.reserve(t.spans.size());
    for (const auto& s : t.spans) {
        t.xStarts.push_back(x);
        x += s.compressed ? g : (s.end - s.start) / active * activeWidth;
        t.xEnds.push_back(x);
    }
    // The running sum can miss 1.0 by a rounding error, so the end is set exactly.
    t.xEnds.back() = 1.0;
    return t;
}

double CompressedTimeline::activeSeconds() const {
    double a = 0;
    for (const auto& s : spans) {
        if (!s.compressed) a += s.end - s.start;
    }
    return a;
}

bool CompressedTimeline::isCompressed() const {
    return std::any_of(spans.begin(), spans.end(), [](const TimelineSpan& s) { return s.compressed; });
}

double CompressedTimeline::xOf(double t) const {
    // Picks the first span that does not end before t, so a shared boundary belongs to the earlier
    // span. Times past the end stay in the last span and are clamped to its edge.
    size_t i = 0;
    while (i + 1 < spans.size() && spans[i].end < t) ++i;
    const TimelineSpan& s = spans[i];
    const double len = s.end - s.start;
    if (!(len > 0)) return xStarts[i];
    const double f = std::clamp((t - s.start) / len, 0.0, 1.0);
    return xStarts[i] + f * (xEnds[i] - xStarts[i]);
}

std::vector<double> CompressedTimeline::ticks() const {
    static constexpr double kSteps[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600};
    const double active = activeSeconds();
    double step = 21600;
    for (double s : kSteps) {
        // Takes the smallest step that fits at most 12 times into the active seconds: 620 s gives
        // 60, 800 s gives 120. Very long recordings keep 21600.
        if (active / s <= 12) {
            step = s;
            break;
        }
    }
    const double gap = step / 4;
    const bool squeezed = isCompressed();
    const double lastEnd = spans.back().end;
    std::vector<double> out;
    for (const auto& s : spans) {
        if (s.compressed) continue;
        for (double k = std::ceil(s.start / step) * step; k <= s.end; k += step) {
            if (squeezed) {
                // A tick needs a quarter step of room from a squeezed neighbour; the outer ends of
                // the recording have none and are exempt.
                const bool clearOfStart = k - s.start >= gap || s.start <= 0;
                const bool clearOfEnd = s.end - k >= gap || s.end >= lastEnd;
                if (!clearOfStart || !clearOfEnd) continue;
            }
            out.push_back(k);
        }
    }
    return out;
}

QString formatTimelineElapsed(double seconds) {
    // Rounds before splitting, so 59.5 becomes 60 and reads "1:00", not "0:60".
    const long long s = std::llround(seconds);
    const long long h = s / 3600;
    const long long m = (s % 3600) / 60;
    if (h != 0) return QString::number(h) + "h" + QString::number(m).rightJustified(2, '0');
    return QString::number(m) + ":" + QString::number(s % 60).rightJustified(2, '0');
}

std::vector<int64_t> effortPeaks(const std::vector<double>& values, double threshold) {
    std::vector<int64_t> peaks;
    int64_t best = -1;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] >= threshold) {
            // The strict comparison keeps the first of equal maxima.
            if (best < 0 || values[i] > values[size_t(best)]) best = int64_t(i);
        } else if (best >= 0) {
            peaks.push_back(best);
            best = -1;
        }
    }
    // Closes a run that lasts until the final value.
    if (best >= 0) peaks.push_back(best);
    return peaks;
}

std::vector<double> accelerationFromVelocity(const std::vector<double>& t, const std::vector<double>& v) {
    std::vector<double> out(v.size(), 0.0);
    // The result is as long as v; entries with no matching time stay 0.
    for (size_t i = 1; i < v.size() && i < t.size(); ++i) {
        const double dt = t[i] - t[i - 1];
        if (dt > 0 && dt <= 5) out[i] = (v[i] - v[i - 1]) / dt;
    }
    return out;
}

} // namespace kv
