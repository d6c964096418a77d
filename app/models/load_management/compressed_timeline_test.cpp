/*
 * Checks the squeezed time axis, its helper functions and the conversions between segment
 * percentages, sample indexes and times. The axis tests feed build with synthetic one-per-second
 * recordings from trace, so the expected spans follow from the 60 s padding and the 600 s idle
 * limit. The segment tests use small hand-written series with a pause, repeated values or
 * out-of-range input.
 */
#include "app/models/load_management/compressed_timeline.h"
#include "app/models/load_management/segment_timing.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// One sample a second for `total` seconds, moving at 2 m/s inside the given stretches.
struct Trace {
    std::vector<double> t, v;
};
// Both ends of a stretch are inclusive, and there are total + 1 samples, so the last one lies
// exactly at total. Resting speed is 0.2 m/s, under the 1 m/s that counts as moving.
Trace trace(int total, std::vector<std::pair<int, int>> moving) {
    Trace tr;
    for (int s = 0; s <= total; ++s) {
        bool moves = false;
        for (auto [a, b] : moving) moves = moves || (s >= a && s <= b);
        tr.t.push_back(s);
        tr.v.push_back(moves ? 2.0 : 0.2);
    }
    return tr;
}

TEST(CompressedTimelineTest, IdleStretchesAreSqueezed) {
    const Trace tr = trace(3600, {{1000, 1500}});
    const auto tl = CompressedTimeline::build(tr.t, tr.v);
    ASSERT_EQ(tl.spans.size(), 3u);
    // Movement from 1000 to 1500 is padded to 940-1560. The 940 s before and 2040 s after both
    // reach the idle limit, so two gaps of 0.03 leave 0.94 for the active span.
    EXPECT_EQ(tl.spans[0], (TimelineSpan{0, 940, true}));
    EXPECT_EQ(tl.spans[1], (TimelineSpan{940, 1560, false}));
    EXPECT_EQ(tl.spans[2], (TimelineSpan{1560, 3600, true}));
    EXPECT_NEAR(tl.xEnds[0], 0.03, 1e-12);
    EXPECT_NEAR(tl.xEnds[1] - tl.xStarts[1], 0.94, 1e-12);
    EXPECT_EQ(tl.xEnds.back(), 1.0);
    EXPECT_EQ(tl.totalSeconds(), 3600);
    EXPECT_EQ(tl.activeSeconds(), 620);
    EXPECT_TRUE(tl.isCompressed());
    // Positions: inside a gap, inside the active span, the ends and beyond.
    EXPECT_NEAR(tl.xOf(470), 0.015, 1e-12);
    EXPECT_NEAR(tl.xOf(940), 0.03, 1e-12);
    // 1250 is the middle of 940-1560, hence half of 0.94 past the gap's 0.03.
    EXPECT_NEAR(tl.xOf(1250), 0.03 + 0.47, 1e-12);
    EXPECT_NEAR(tl.xOf(1560), 0.97, 1e-12);
    EXPECT_NEAR(tl.xOf(2580), 0.985, 1e-12);
    EXPECT_EQ(tl.xOf(0), 0.0);
    EXPECT_NEAR(tl.xOf(5000), 1.0, 1e-12);
    // 620 active seconds: a step of 60, kept 15 s clear of the squeezed edges.
    EXPECT_EQ(tl.ticks(), (std::vector<double>{960, 1020, 1080, 1140, 1200, 1260, 1320, 1380, 1440, 1500}));
}

TEST(CompressedTimelineTest, NearbyMovementMergesAndSnapsToTheStart) {
    Trace tr = trace(4000, {});
    tr.v[100] = 3.0;
    tr.v[650] = 3.0;
    const auto tl = CompressedTimeline::build(tr.t, tr.v);
    ASSERT_EQ(tl.spans.size(), 2u);
    // The windows 40-160 and 590-710 are 430 s apart and merge, and the 40 s before them are
    // absorbed. The only gap left is the tail, which takes 0.03.
    EXPECT_EQ(tl.spans[0], (TimelineSpan{0, 710, false}));
    EXPECT_EQ(tl.spans[1], (TimelineSpan{710, 4000, true}));
    EXPECT_NEAR(tl.xEnds[0], 0.97, 1e-12);
}

TEST(CompressedTimelineTest, SingleSpanCases) {
    // No sample reaches moving speed, so the whole recording is one uncompressed span rather than
    // one squeezed gap.
    const auto still = CompressedTimeline::build(trace(900, {}).t, trace(900, {}).v);
    ASSERT_EQ(still.spans.size(), 1u);
    EXPECT_EQ(still.spans[0], (TimelineSpan{0, 900, false}));
    EXPECT_EQ(still.xStarts, std::vector<double>{0.0});
    EXPECT_EQ(still.xEnds, std::vector<double>{1.0});
    EXPECT_FALSE(still.isCompressed());
    EXPECT_NEAR(still.xOf(450), 0.5, 1e-12);

    const auto empty = CompressedTimeline::build({}, {});
    EXPECT_EQ(empty.spans[0], (TimelineSpan{0, 0, false}));
    // The span has no length, so xOf returns its start instead of dividing by 0.
    EXPECT_EQ(empty.xOf(10), 0.0);

    const Trace all = trace(1800, {{0, 1800}});
    const auto full = CompressedTimeline::build(all.t, all.v);
    ASSERT_EQ(full.spans.size(), 1u);
    EXPECT_EQ(full.ticks().front(), 0.0);
    // 1800 active seconds give a step of 300, and a tick exactly at the end is included.
    EXPECT_EQ(full.ticks().back(), 1800.0);
}

TEST(CompressedTimelineTest, ManyGapsShareThirtyPercent) {
    std::vector<std::pair<int, int>> moving;
    // Each movement lasts one sample and becomes a 120 s window, leaving 880 s between neighbours.
    // That makes 39 gaps plus the 940 s lead-in; the 440 s after the last window are too short and
    // are absorbed.
    for (int k = 0; k < 40; ++k) moving.push_back({1000 + k * 1000, 1000 + k * 1000});
    const Trace tr = trace(40500, moving);
    const auto tl = CompressedTimeline::build(tr.t, tr.v);
    int gaps = 0;
    for (size_t i = 0; i < tl.spans.size(); ++i) {
        if (!tl.spans[i].compressed) continue;
        ++gaps;
        // 0.3 / 40, since that is below the usual 0.03.
        EXPECT_NEAR(tl.xEnds[i] - tl.xStarts[i], 0.0075, 1e-12);
    }
    EXPECT_EQ(gaps, 40);
    for (size_t i = 1; i < tl.spans.size(); ++i) {
        // Spans must join without holes, both in time and on the axis.
        EXPECT_EQ(tl.spans[i].start, tl.spans[i - 1].end);
        EXPECT_NEAR(tl.xStarts[i], tl.xEnds[i - 1], 1e-12);
    }
}

TEST(CompressedTimelineTest, TickStep) {
    auto stepOf = [](int active) {
        const Trace tr = trace(active, {{0, active}});
        const auto ticks = CompressedTimeline::build(tr.t, tr.v).ticks();
        return ticks.size() > 1 ? ticks[1] - ticks[0] : 0.0;
    };
    // 700 / 60 is about 11.7 and fits the limit of 12, while 800 / 60 is about 13.3 and moves on
    // to 120.
    EXPECT_EQ(stepOf(700), 60);
    EXPECT_EQ(stepOf(800), 120);
    EXPECT_EQ(stepOf(100000), 10800);
}

TEST(CompressedTimelineTest, Helpers) {
    EXPECT_EQ(formatTimelineElapsed(59.5), "1:00");
    EXPECT_EQ(formatTimelineElapsed(3600), "1h00");
    EXPECT_EQ(formatTimelineElapsed(3900), "1h05");
    EXPECT_EQ(formatTimelineElapsed(307), "5:07");
    EXPECT_EQ(formatTimelineElapsed(0), "0:00");
    // The run 4, 5, 5 reports index 2, the first of its two maxima; the 6 forms a run closed by
    // the end of the data.
    EXPECT_EQ(effortPeaks({1, 4, 5, 5, 2, 6}, 4), (std::vector<int64_t>{2, 5}));
    EXPECT_EQ(effortPeaks({}, 4), std::vector<int64_t>{});
    // The steps in time are 1, 0, 6 and 2 s: the repeated time and the 6 s gap give 0, and the
    // last is (8 - 4) / 2.
    EXPECT_EQ(accelerationFromVelocity({0, 1, 1, 7, 9}, {0, 2, 3, 4, 8}), (std::vector<double>{0, 2, 0, 0, 2}));
}

TEST(SegmentTimingTest, PercentToIndexAndSeconds) {
    EXPECT_EQ(segmentPercentToIndex(10, 100), 9);
    EXPECT_EQ(segmentPercentToIndex(10, 55), 5);
    EXPECT_EQ(segmentPercentToIndex(10, -3), 0);
    EXPECT_EQ(segmentPercentToIndex(0, 50), 0);

    // Every tenth point of 100, with a pause between sequence 40 and 50.
    const std::vector<int64_t> seq{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99};
    const std::vector<double> t{0, 1, 2, 3, 4, 100, 101, 102, 103, 104, 104.9};
    EXPECT_EQ(segmentPercentToElapsedSeconds(seq, t, 0), 0.0);
    EXPECT_DOUBLE_EQ(segmentPercentToElapsedSeconds(seq, t, 15), 1.5);
    // Halfway between sequence 40 at 4 s and 50 at 100 s, so the pause is interpolated like any
    // other stretch.
    EXPECT_DOUBLE_EQ(segmentPercentToElapsedSeconds(seq, t, 45), 52.0);
    EXPECT_DOUBLE_EQ(segmentPercentToElapsedSeconds(seq, t, 150), 104.9);
    EXPECT_EQ(segmentPercentToElapsedSeconds({}, {}, 50), 0.0);
    // Equal sequence numbers leave no range to interpolate over; the expected result is the last
    // time.
    EXPECT_EQ(segmentPercentToElapsedSeconds({5, 5}, {1, 2}, 100), 2.0);
}

TEST(SegmentTimingTest, TimeToPercent) {
    const std::vector<DateTime> times{DateTime::utc(2024, 1, 1, 10, 0, 0), DateTime::utc(2024, 1, 1, 10, 0, 1),
                                      DateTime::utc(2024, 1, 1, 10, 0, 1), DateTime::utc(2024, 1, 1, 10, 0, 2)};
    auto at = [&](int64_t i) { return times[size_t(i)]; };
    const DateTime t = DateTime::utc(2024, 1, 1, 10, 0, 1);
    // Samples 1 and 2 both carry this time. The default gives the position before them, 1 of 4,
    // and the flag the position after them, 3 of 4.
    EXPECT_EQ(timestampToSegmentPercent(t, 4, at), 25.0);
    EXPECT_EQ(timestampToSegmentPercent(t, 4, at, true), 75.0);
    EXPECT_EQ(timestampToSegmentPercent(DateTime::utc(2024, 1, 1, 11), 4, at), 100.0);
    EXPECT_EQ(timestampToSegmentPercent(DateTime::utc(2024, 1, 1, 9), 4, at), 0.0);
    EXPECT_EQ(timestampToSegmentPercent(t, 0, at), 0.0);
}

} // namespace
} // namespace kv
