// The segment editor's editing steps, figures, time texts, chart arithmetic and the chart's own
// hit-testing.
#include "app/pages/sessions/desktop/components/snipping_editor.h"
#include "app/pages/sessions/desktop/components/snipping_timeline_chart.h"

#include "app/components/components_test_window.h"
#include "platform/testing/scoped_time_zone.h"

#include <cmath>
#include <limits>
#include <optional>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <ctime>

namespace kv {
namespace {

// Title comes before id here, the reverse of the struct's field order, so that tests can name a
// segment without giving an id.
SnippingSegment snipSeg(double start, double end, std::optional<QString> title = std::nullopt, std::optional<QString> id = std::nullopt) {
    return {std::move(id), std::move(title), start, end};
}

// n points 100 ms apart from 09:00:00 UTC, speed i % 7, distance 0.5 each.
SharedGpsPoints snipPoints(int n, int64_t stepUs = 100000) {
    auto out = std::make_shared<std::vector<GPSDataPoint>>();
    const int64_t t0 = DateTime::utc(2026, 3, 3, 9).microsecondsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * stepUs, true);
        // Speeds cycle from 0 to 6, so the maximum of any seven neighbouring points is 6, and
        // short windows can have a smaller one.
        f.velocity = double(i % 7);
        f.distance = 0.5;
        out->emplace_back(f);
    }
    return out;
}

// Clock texts and typed times go through local time. Fixing the zone to UTC makes the expected
// 09:00:00 independent of the machine that runs the tests.
class SnippingZone : public ::testing::Test {
protected:
    void SetUp() override {
        zone.emplace("UTC");
    }
    void TearDown() override {
        zone.reset();
    }
    // Optional so that the zone is set in SetUp and given back in TearDown, instead of following
    // the lifetime of the fixture object.
    std::optional<test::ScopedTimeZone> zone;
};

// Runs taps and Add from a table. A row either names the segment made and its index after sorting,
// or the refusal text together with an untouched list and no selection.
TEST(SnippingEditor, TapsAddAndTheLimit) {
    struct Case {
        const char* name;
        std::vector<SnippingSegment> before;
        bool add; // Add instead of a tap
        // Read only for taps; Add works out its own position from the last segment.
        double at;
        QString refusal;
        std::optional<SnippingSegment> made;
        std::optional<int> selected;
    };
    std::vector<SnippingSegment> eight;
    // Segments 0 to 5, 10 to 15 and so on up to 70 to 75. There is free room at 90, and Add would
    // start at 76, so only the count can cause the refusal.
    for (int i = 0; i < 8; ++i) eight.push_back(snipSeg(i * 10, i * 10 + 5));
    const Case cases[] = {
        {"tap at 50", {}, false, 50, {}, snipSeg(50, 60), 0},
        {"tap at 95 stops at 100", {}, false, 95, {}, snipSeg(95, 100), 0},
        {"tap at 99.5 keeps the shortest length", {}, false, 99.5, {}, snipSeg(99.5, 100), 0},
        {"tap above 99.5 is refused", {}, false, 99.6, SnippingEditor::kNoSpaceText, std::nullopt, std::nullopt},
        {"tap sorts by start", {snipSeg(0, 10), snipSeg(60, 70)}, false, 30, {}, snipSeg(30, 40), 1},
        {"tap on an equal segment selects the first", {snipSeg(50, 60, QStringLiteral("Old"))}, false, 50, {}, snipSeg(50, 60, QStringLiteral("Old")), 0},
        {"add on an empty list", {}, true, 0, {}, snipSeg(0, 10), 0},
        {"add after 98.5", {snipSeg(90, 98.5)}, true, 0, {}, snipSeg(99.5, 100), 1},
        {"add after 99", {snipSeg(90, 99)}, true, 0, SnippingEditor::kNoSpaceText, std::nullopt, std::nullopt},
        {"add after 99.6", {snipSeg(90, 99.6)}, true, 0, SnippingEditor::kNoSpaceText, std::nullopt, std::nullopt},
        {"tap with eight", eight, false, 90, SnippingEditor::kMaximumText, std::nullopt, std::nullopt},
        {"add with eight", eight, true, 0, SnippingEditor::kMaximumText, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnippingEditor e;
        // Assigned directly, so a row can start from lists that the editing steps would not build
        // themselves.
        e.segments = c.before;
        const QString refusal = c.add ? e.add() : e.tapChart(c.at);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(e.selected, c.selected);
        if (c.made) {
            ASSERT_EQ(e.segments.size(), c.before.size() + 1);
            // Stops the test before the optional is dereferenced below.
            ASSERT_TRUE(c.selected);
            EXPECT_EQ(e.segments[size_t(*c.selected)], *c.made);
            // Checks the whole list and not just the new entry, since the selected index is only
            // meaningful after sorting.
            EXPECT_TRUE(std::is_sorted(e.segments.begin(), e.segments.end(),
                                       [](const SnippingSegment& a, const SnippingSegment& b) { return a.start < b.start; }));
        } else {
            EXPECT_EQ(e.segments, c.before);
        }
    }
    // Auto-detection may bring ten; taps and Add stay refused.
    SnippingEditor e;
    // The last of the ten covers 90 to 95. A tap at 97 and an Add starting at 96 would both fit,
    // so the refusals below come from the limit alone.
    std::vector<SegmentModel> ten(10);
    for (int i = 0; i < 10; ++i) {
        ten[size_t(i)].start = i * 10;
        ten[size_t(i)].end = i * 10 + 5;
    }
    // Set beforehand so that the cleared selection after replace() is a visible change.
    e.selected = 2;
    e.replace(ten);
    EXPECT_EQ(e.segments.size(), 10u);
    EXPECT_FALSE(e.selected);
    EXPECT_EQ(e.tapChart(97), SnippingEditor::kMaximumText);
    EXPECT_EQ(e.add(), SnippingEditor::kMaximumText);
    // Loaded segments without start or end open as 0 and 100.
    SegmentModel open;
    open.title = QStringLiteral("Whole");
    e.load({open});
    EXPECT_EQ(e.segments[0], snipSeg(0, 100, QStringLiteral("Whole")));
}

// In split mode a tap and Add both move the marker and leave the segments alone; leaving the mode
// resets the marker and the kept half.
TEST(SnippingEditor, SplitModeMovesTheMarker) {
    SnippingEditor e;
    e.segments = {snipSeg(10, 20)};
    e.selected = 0;
    e.toggleSplitMode();
    EXPECT_FALSE(e.selected);
    EXPECT_EQ(e.tapChart(42), QString());
    EXPECT_EQ(e.splitMarker, 42.0);
    EXPECT_EQ(e.add(), QString()); // Add moves the marker to the new start
    // The only segment ends at 20, so Add aims at 21.
    EXPECT_EQ(e.splitMarker, 21.0);
    EXPECT_EQ(e.segments.size(), 1u);
    // Moved away from the default first, otherwise the reset to "left" could not be told from no
    // change.
    e.keptHalf = QStringLiteral("right");
    e.toggleSplitMode();
    EXPECT_FALSE(e.splitMarker);
    EXPECT_EQ(e.keptHalf, QStringLiteral("left"));
}

// Each row drags one edge or the body once and compares the resulting range. For example, 400 px
// are 40 percent, so a start at 20 would land on 60 and is held at 39.5, half a percent before the
// end at 40.
TEST(SnippingEditor, DragsStopAtTheirLimits) {
    // A chart 1066 wide has a 1000-pixel plot: 10 px are 1 %.
    const double w = 1066;
    struct Case {
        const char* name;
        SnippingSegment before;
        int kind; // 0 start handle, 1 end handle, 2 body
        double dx;
        SnippingSegment after;
    };
    const Case cases[] = {
        {"start handle moves", snipSeg(20, 40), 0, 50, snipSeg(25, 40)},
        {"start handle stops 0.5 before the end", snipSeg(20, 40), 0, 400, snipSeg(39.5, 40)},
        {"start handle stops at 0", snipSeg(20, 40), 0, -400, snipSeg(0, 40)},
        {"end handle stops 0.5 after the start", snipSeg(20, 40), 1, -400, snipSeg(20, 20.5)},
        {"end handle stops at 100", snipSeg(20, 40), 1, 900, snipSeg(20, 100)},
        {"body past the left edge", snipSeg(20, 40), 2, -300, snipSeg(0, 20)},
        {"body past the right edge", snipSeg(70, 90), 2, 300, snipSeg(80, 100)},
        {"body moves", snipSeg(20, 40), 2, 100, snipSeg(30, 50)},
        // Loaded segments with no room for the shortest length are left as they are.
        {"start handle of a segment ending below 0.5", snipSeg(0, 0.3), 0, 50, snipSeg(0, 0.3)},
        {"end handle of a segment starting above 99.5", snipSeg(99.7, 100), 1, -50, snipSeg(99.7, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnippingEditor e;
        // The dragged segment sits at index 1 behind a fixed neighbour, which shows that the step
        // uses the given index and leaves the order alone.
        e.segments = {snipSeg(0, 5), c.before};
        if (c.kind == 0) e.dragStartHandle(1, c.dx, w);
        else if (c.kind == 1) e.dragEndHandle(1, c.dx, w);
        else e.dragBody(1, c.dx, w);
        // Pixels become percent through a division, so the result is compared with a small
        // tolerance.
        EXPECT_NEAR(e.segments[1].start, c.after.start, 1e-9);
        EXPECT_NEAR(e.segments[1].end, c.after.end, 1e-9);
        EXPECT_EQ(e.segments[0], snipSeg(0, 5)); // no re-sort, the other untouched
    }
}

// Removes a segment, checks where the selection went, then restores the segment and checks that
// the selection comes back. Titles, sidebar taps and colours follow with single checks.
TEST(SnippingEditor, DeleteRenameAndSelection) {
    struct Case {
        const char* name;
        std::optional<int> selected;
        int removed;
        // The selection expected after the removal, before the segment is put back.
        std::optional<int> after;
    };
    const Case cases[] = {
        {"the selected one", 1, 1, std::nullopt},
        {"one before it", 2, 0, 1},
        {"one after it", 0, 2, 0},
        {"nothing selected", std::nullopt, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnippingEditor e;
        e.segments = {snipSeg(0, 10, QStringLiteral("A")), snipSeg(20, 30, QStringLiteral("B")), snipSeg(40, 50, QStringLiteral("C"))};
        e.selected = c.selected;
        const std::optional<SnippingSegment> gone = e.remove(c.removed);
        ASSERT_TRUE(gone);
        EXPECT_EQ(e.selected, c.after);
        EXPECT_EQ(e.segments.size(), 2u);
        // Put back after a failed delete: the same list and the same segment selected.
        e.restore(c.removed, *gone);
        EXPECT_EQ(e.segments.size(), 3u);
        EXPECT_EQ(e.segments[size_t(c.removed)], *gone);
        // When the removed segment was the selected one, restore() does not select it again, so
        // only a selection that survived the removal is compared.
        if (c.after) {
            EXPECT_EQ(e.selected, c.selected);
        }
    }
    SnippingEditor e;
    e.segments = {snipSeg(0, 10, QStringLiteral("A")), snipSeg(20, 30)};
    // An empty title clears "A", and the name then comes from the position: index 0 gives "Segment
    // 1".
    e.setTitle(0, QString());
    EXPECT_FALSE(e.segments[0].title);
    EXPECT_EQ(snippingSegmentName(e.segments[0], 0), QStringLiteral("Segment 1"));
    e.setTitle(1, QStringLiteral("   "));
    // Only a truly empty text counts as no title; spaces are kept as typed.
    EXPECT_EQ(e.segments[1].title, QStringLiteral("   "));
    // Sidebar taps toggle.
    e.tapSidebar(1);
    EXPECT_EQ(e.selected, 1);
    e.tapSidebar(1);
    EXPECT_FALSE(e.selected);
    // Tapping 0 and then 1 moves the selection, in contrast to the second tap on 1 above, which
    // removed it.
    e.tapSidebar(0);
    e.tapSidebar(1);
    EXPECT_EQ(e.selected, 1);
    // Eight colours repeat, so index 8 matches 0, and 9 takes the second colour.
    EXPECT_EQ(snippingSegmentColor(8), snippingSegmentColor(0));
    EXPECT_EQ(snippingSegmentColor(9), QColor::fromRgba(0xFF3CD39E));
}

TEST_F(SnippingZone, TimeTextsAndTypedTimes) {
    // The extra point closes the range: 6001 points have 6000 gaps of 100 ms, which is exactly 600
    // s.
    const SharedGpsPoints p = snipPoints(6001); // 09:00:00 to 09:10:00
    EXPECT_EQ(SnippingTimes::atPosition(*p, 0), QStringLiteral("09:00:00"));
    // Five minutes are 300 s or 3000 gaps, so the middle of the list is point 3000.
    EXPECT_EQ(SnippingTimes::atPosition(*p, 50), QStringLiteral("09:05:00"));
    EXPECT_EQ(SnippingTimes::atPosition({}, 50), QStringLiteral("00:00:00"));
    EXPECT_EQ(SnippingTimes::segmentDuration(*p, 0, 100), QStringLiteral("10m 0s"));
    EXPECT_EQ(SnippingTimes::segmentDuration({}, 0, 100), QStringLiteral("0s"));
    EXPECT_EQ(SnippingTimes::formatDuration(Duration::fromSeconds(3930)), QStringLiteral("1h 5m"));
    EXPECT_EQ(SnippingTimes::formatDuration(Duration::fromSeconds(59)), QStringLiteral("59s"));
    EXPECT_EQ(SnippingTimes::formatDuration(Duration::fromSeconds(200)), QStringLiteral("3m 20s"));
    // A 75-minute segment in the sidebar is not folded into hours.
    const SharedGpsPoints slow = snipPoints(4501, 1000000);
    EXPECT_EQ(SnippingTimes::segmentDuration(*slow, 0, 100), QStringLiteral("75m 0s"));

    struct Case {
        const char* text;
        bool isEnd;
        std::optional<double> want;
    };
    // The time 09:05:00 is point 3000; as a start it gives 3000 of 6001, as an end one point more.
    // "08:59:59.5" fails because its seconds are no whole number, and "08:59:59" because it lies a
    // full second before the first point. "33:00:00" is 09:00 on the next day, past the recording,
    // and gives 100.
    const Case cases[] = {
        {"09:05:00", false, 3000.0 / 6001 * 100},
        {"9:5:0", false, 3000.0 / 6001 * 100},
        {"09:05:00", true, 3001.0 / 6001 * 100},
        {"09:00:00", false, 0.0},
        {"08:59:59.5", false, std::nullopt},
        {"10:00:00", false, 100.0},
        {"08:59:59", false, std::nullopt},
        {"09:05", false, std::nullopt},
        {"09:05:00:00", false, std::nullopt},
        {"09:60:00", false, std::nullopt},
        {"09:05:60", false, std::nullopt},
        {"ab:05:00", false, std::nullopt},
        {"-1:05:00", false, std::nullopt},
        {"33:00:00", false, 100.0}, // hours past 24 count into the next days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = SnippingTimes::timestampToPercent(*p, QString::fromLatin1(c.text), c.isEnd);
        // Asserted so that the values below are compared only when both sides have one.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-9);
        }
    }
    // A recording of under a second has no times to type.
    EXPECT_FALSE(SnippingTimes::timestampToPercent(*snipPoints(5), QStringLiteral("09:00:00")));
    EXPECT_FALSE(SnippingTimes::timestampToPercent({}, QStringLiteral("09:00:00")));
}

// Compares the prepared sums and maxima with a plain loop over the same points, on windows chosen
// around the block size of 256.
TEST(SnippingPointStats, PrefixSumsMatchTheWindow) {
    const SharedGpsPoints p = snipPoints(1000);
    SnippingPointStats stats(p);
    EXPECT_EQ(stats.count(), 1000);
    EXPECT_DOUBLE_EQ(stats.totalDistance(), 500);
    EXPECT_DOUBLE_EQ(stats.maxSpeed(), 6);
    // 1000 points have 999 gaps between them.
    EXPECT_EQ(stats.duration(), Duration::fromMicroseconds(999 * 100000));
    // The windows cover different paths: whole blocks with a tail (0 to 1000), one point (3 to 4),
    // one block with a loose point on either side (255 to 513), an empty window, a stretch without
    // a full block (700 to 999), and bounds outside the list, which are clamped.
    for (auto [a, b] : {std::pair<int64_t, int64_t>{0, 1000}, {3, 4}, {255, 513}, {100, 100}, {700, 999}, {-5, 2000}}) {
        const auto w = stats.window(a, b);
        const int64_t lo = std::clamp<int64_t>(a, 0, 1000), hi = std::clamp<int64_t>(b, 0, 1000);
        double d = 0, v = 0, m = 0;
        for (int64_t i = lo; i < hi; ++i) {
            d += (*p)[size_t(i)].distance();
            v += (*p)[size_t(i)].velocity();
            m = std::max(m, (*p)[size_t(i)].velocity());
        }
        EXPECT_EQ(w.count, std::max<int64_t>(0, hi - lo));
        EXPECT_NEAR(w.distance, d, 1e-9);
        // The empty window must give an average of 0 and not the result of 0 divided by 0.
        EXPECT_NEAR(w.averageSpeed, hi > lo ? v / double(hi - lo) : 0, 1e-9);
        EXPECT_DOUBLE_EQ(w.maxSpeed, m);
    }
    // The panel's window rounds halves away from zero: 2.5 % of 10 points starts at 0.25 -> 0.
    const auto w = SnippingPointStats(snipPoints(10)).segmentWindow(25, 75);
    EXPECT_EQ(w.count, 5); // round(2.5) = 3 .. round(7.5) = 8
    // A null list must behave like an empty one, without a point being read.
    const SnippingPointStats none{nullptr};
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.maxSpeed(), 0);
    EXPECT_EQ(none.segmentWindow(0, 100).count, 0);
}

TEST(SnippingVelocityPainter, BarsAreThinned) {
    struct Case {
        int64_t n;
        double plot;
        int64_t step;
        double width;
    };
    // In the last row, 72000 points at step 90 leave 800 bars, and 1000 px / 800 is 1.25. The 2000
    // bars of the third row would get 0.3 px each but are expected at 0.5, and the 100 bars of the
    // first row would get 6 px but are expected at 4.
    const Case cases[] = {{100, 600, 1, 4.0}, {1600, 600, 2, 0.75}, {200000, 600, 100, 0.5}, {72000, 1000, 90, 1.25}};
    for (const Case& c : cases) {
        EXPECT_EQ(SnippingVelocityPainter::barStep(c.n), c.step) << c.n;
        EXPECT_DOUBLE_EQ(SnippingVelocityPainter::barWidth(c.n, c.plot), c.width) << c.n;
    }
    // The plot runs from x 50 to 1050: 10 lies left of it and 1060 right of it, so both clamp,
    // while 550 is its middle.
    EXPECT_DOUBLE_EQ(SnippingChartGeometry::positionAt(10, 1066), 0);
    EXPECT_DOUBLE_EQ(SnippingChartGeometry::positionAt(1060, 1066), 100);
    EXPECT_DOUBLE_EQ(SnippingChartGeometry::positionAt(550, 1066), 50);
}

// A trace longer than the plot is wide is drawn by pixel columns: each column keeps the extent of
// the line through every point (clipped to the column), and a one-sample spike stays in the picture.
TEST(SnippingVelocityPainter, LongTracesKeepEveryColumnsExtent) {
    // About 72 points share one column, so drawing a mere selection of them could miss the single
    // spike sample.
    const int n = 72000, columns = 1000, spike = 36001;
    std::vector<GPSDataPoint> points;
    points.reserve(n);
    const int64_t t0 = DateTime::utc(2026, 3, 3, 9).microsecondsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 100000, true);
        // The wave and its ripple stay between 0.5 and 6.1, so the spike of 12 alone sets the
        // maximum.
        f.velocity = i == spike ? 12.0 : 3 + 2.5 * std::sin(i / 300.0) + (i % 13) * 0.05;
        points.emplace_back(f);
    }
    const SnippingSpeedEnvelope e = SnippingSpeedEnvelope::build(points, columns);
    ASSERT_EQ(e.columns(), columns);
    EXPECT_EQ(e.count, n);
    EXPECT_DOUBLE_EQ(e.vmax, 12.0);
    // Every segment of the full line, clipped to the columns it crosses.
    const double inf = std::numeric_limits<double>::infinity();
    // The start values lose against any real sample, so the first one seen in a column replaces
    // them.
    std::vector<double> low(columns, inf), high(columns, -inf), top(columns, -1);
    const double scale = double(columns) / double(n - 1);
    // The last point falls on x = 1000, one past the last column, and is counted into column 999.
    const auto columnAt = [&](double x) { return std::min(columns - 1, int(std::floor(x))); };
    // The top takes only samples that lie in the column, whereas low and high below also include
    // the line where it crosses the column's edges.
    for (int i = 0; i < n; ++i) top[size_t(columnAt(i * scale))] = std::max(top[size_t(columnAt(i * scale))], points[size_t(i)].velocity());
    for (int i = 1; i < n; ++i) {
        const double x0 = (i - 1) * scale, x1 = i * scale, v0 = points[size_t(i - 1)].velocity(), v1 = points[size_t(i)].velocity();
        for (int c = columnAt(x0); c <= columnAt(x1); ++c) {
            // Only the two ends of the clipped piece are needed, because a straight line has its
            // extremes there.
            for (double x : {std::max(x0, double(c)), std::min(x1, double(c + 1))}) {
                // Interpolates the speed at x between the two samples; neighbouring points are a
                // positive distance apart, so the division is defined.
                const double v = v0 + (v1 - v0) * (x - x0) / (x1 - x0);
                low[size_t(c)] = std::min(low[size_t(c)], v);
                high[size_t(c)] = std::max(high[size_t(c)], v);
            }
        }
    }
    for (int c = 0; c < columns; ++c) {
        EXPECT_NEAR(e.low[size_t(c)], low[size_t(c)], 1e-9) << c;
        EXPECT_NEAR(e.high[size_t(c)], high[size_t(c)], 1e-9) << c;
        EXPECT_DOUBLE_EQ(e.top[size_t(c)], top[size_t(c)]) << c;
    }
    // Painted 1066 wide (a 1000 px plot from x 50): the spike's column is inked up to its height,
    // its neighbours are not.
    for (const bool prepared : {false, true}) {
        QImage image(1066, 640, QImage::Format_ARGB32_Premultiplied);
        // A transparent background lets the alpha value alone tell whether something was drawn at
        // a pixel.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        SnippingVelocityPainter painter(&points, true, std::nullopt);
        if (prepared) painter.withEnvelope(&e);
        painter.paintShapes(p, QSizeF(image.size()));
        // Painting has to be finished before the image is read.
        p.end();
        // The spike at sample 36001 falls into column 500, so x is 550.
        const int x = 50 + int(spike * scale);
        // 12 of 13.2 over a 580 px plot from y 24: the spike's top at y 77.
        EXPECT_GT(qAlpha(image.pixel(x, 90)), 200) << prepared;
        // Speeds ten columns away stay below 6.1, which puts their line near y 336 at the highest,
        // far below row 90.
        EXPECT_EQ(qAlpha(image.pixel(x + 10, 90)), 0) << prepared;
        EXPECT_EQ(qAlpha(image.pixel(x - 10, 90)), 0) << prepared;
    }
}

// The chart's own hit-testing, driven with real mouse events.
class SnippingChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart = window.add(new SnippingTimelineChart());
        chart->setFixedSize(1094, 400); // area 1066 wide: 10 px per percent
        chart->setPoints(snipPoints(500));
        test::settle(2);
    }
    // Rounds to whole pixels, so a position can be off by half a pixel, or 0.05 percent at this
    // width.
    QPoint at(double percent, double y = 200) const { return QPoint(int(std::lround(chart->xOfPosition(percent))), int(y)); }
    // Presses, moves in four steps and releases at the end point. The steps use whole pixels, so
    // -30 passes through -7, -15 and -22, and the fourth step lands exactly on the full distance.
    void drag(QPoint from, int dx) {
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            // A move event names no button that changed, but it must list the left one as held for
            // the chart to see a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx * step / 4, 0)), chart->mapToGlobal(QPointF(from + QPoint(dx * step / 4, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(chart, &move);
        }
        QTest::mouseRelease(chart, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
    test::Window window{1200, 500};
    SnippingTimelineChart* chart = nullptr;
};

// Follows the signals through clicks and drags. Nothing in this test applies the emitted movements
// to the segments, so bands and handles stay where setSegments() put them until the next call.
TEST_F(SnippingChartTest, ClickAddsDragSelectsAndHandlesDrag) {
    QSignalSpy taps(chart, &SnippingTimelineChart::chartTapped);
    QSignalSpy selects(chart, &SnippingTimelineChart::segmentSelected);
    QSignalSpy bodies(chart, &SnippingTimelineChart::segmentDragged);
    QSignalSpy starts(chart, &SnippingTimelineChart::startHandleDragged);
    QSignalSpy ends(chart, &SnippingTimelineChart::endHandleDragged);
    // The hint is no tap target; around it is.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->hintRect().center().toPoint());
    EXPECT_EQ(taps.size(), 0);
    QTest::mouseClick(chart, Qt::LeftButton, {}, at(10));
    ASSERT_EQ(taps.size(), 1);
    // The tolerance of 0.1 percent is one pixel here and covers the rounding in at().
    EXPECT_NEAR(taps[0][0].toDouble(), 10, 0.1);

    chart->setSegments({snipSeg(20, 40), snipSeg(60, 80)}, std::nullopt);
    // A click on a band is a tap there, not a selection.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at(30));
    ASSERT_EQ(taps.size(), 2);
    EXPECT_NEAR(taps[1][0].toDouble(), 30, 0.1);
    EXPECT_EQ(selects.size(), 0);
    // A move shorter than the drag distance is still a click.
    drag(at(70), QApplication::startDragDistance() - 1);
    EXPECT_EQ(taps.size(), 3);
    EXPECT_EQ(selects.size(), 0);
    EXPECT_EQ(bodies.size(), 0);
    // A drag on a band selects it, then moves it by the whole movement.
    drag(at(70), 40);
    EXPECT_EQ(taps.size(), 3);
    ASSERT_EQ(selects.size(), 1);
    EXPECT_EQ(selects[0][0].toInt(), 1);
    // The movement arrives as separate steps. Their sum must be the full 40 px, so the part
    // travelled before the drag was recognised may not be lost.
    double moved = 0;
    for (const auto& call : bodies) {
        EXPECT_EQ(call[0].toInt(), 1);
        // The area width is sent along because the editor's drag steps need it to turn pixels into
        // percent.
        EXPECT_DOUBLE_EQ(call[2].toDouble(), 1066);
        moved += call[1].toDouble();
    }
    EXPECT_DOUBLE_EQ(moved, 40);
    // With a selection, its edges are handles (a resize cursor) above the bands.
    chart->setSegments({snipSeg(20, 40), snipSeg(60, 80)}, 0);
    EXPECT_EQ(chart->hitAt(at(20)).zone, SnippingTimelineChart::Zone::startHandle);
    EXPECT_EQ(chart->hitAt(at(40)).zone, SnippingTimelineChart::Zone::endHandle);
    // Position 30 lies inside the selected band but away from its edges, and 50 in the gap between
    // the two segments.
    EXPECT_EQ(chart->hitAt(at(30)).zone, SnippingTimelineChart::Zone::band);
    EXPECT_EQ(chart->hitAt(at(50)).zone, SnippingTimelineChart::Zone::none);
    QTest::mouseMove(chart, at(20));
    EXPECT_EQ(chart->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(chart, at(30));
    EXPECT_EQ(chart->cursor().shape(), Qt::OpenHandCursor);
    drag(at(20), -30);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0][0].toInt(), 0);
    drag(at(40), 30);
    ASSERT_FALSE(ends.empty());
    // A drag over nothing moves nothing and adds nothing.
    const qsizetype before = taps.size();
    drag(at(50), 60);
    EXPECT_EQ(taps.size(), before);
    // Insets clamp: a click left of the plot is 0, right of it 100.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(chart->area().left()) + 10, 100));
    EXPECT_DOUBLE_EQ(taps.back()[0].toDouble(), 0);
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(chart->area().right()) - 4, 100));
    EXPECT_DOUBLE_EQ(taps.back()[0].toDouble(), 100);
}

} // namespace
} // namespace kv
