/*
 * Checks the charts in two ways: their calculations (sample picks, pixel positions, labels, zone
 * parsing) against numbers worked out by hand, and their look through snapshots. Where a test
 * needs real layout, it adds widgets to a Window and calls finish() before reading sizes or
 * visibility. Running animations are pushed to their last frame by setting the time of their
 * QVariantAnimation, so no test here waits for a clock. The two tests at the end hold no
 * expectations of their own and build pages at two window sizes for the snapshots.
 */
#include "app/components/acwr_ring.h"
#include "app/components/banded_zone_chart.h"
#include "app/components/banded_zone_parsers.h"
#include "app/components/bar_chart_compact.h"
#include "app/components/components_test_window.h"
#include "app/components/empty_state.h"
#include "app/components/gps_track_view.h"
#include "app/components/radial_gauge.h"
#include "app/components/sparkline.h"
#include "app/design_system/chart_decimation.h"
#include "platform/base/json.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace kv;
using kv::test::Window;

namespace {

// Sends a move with no button held, so the widget sees a hover and not a drag. sendEvent()
// delivers it before returning, which lets the caller check the hover state on the next line. The
// position is in the coordinates of w, so w must be the widget whose bars are being pointed at.
void chartsMoveMouse(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Makes one sample at a whole second. Leaving out either coordinate gives a sample without a
// position, which the track tests use to check what is skipped.
GPSDataPoint chartsPoint(int64_t seconds, std::optional<double> lat, std::optional<double> lon, double v = 1) {
    return GPSDataPoint({.timestamp = DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000, true), .latitude = lat, .longitude = lon, .velocity = v});
}

// A lap around a rectangle at varying speed: n samples at 10 Hz.
std::vector<GPSDataPoint> chartsLap(size_t n) {
    std::vector<GPSDataPoint> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The angle stops one step short of a full turn, so the last sample does not repeat the
        // first.
        const double a = double(i) / double(n) * 2 * M_PI;
        // The sine and cosine trace an ellipse around a fixed centre. Speed swings between 0 and
        // 5.5 seven times a lap, so the track passes through the slowest and the fastest speed
        // class. A step of 100,000 microseconds gives the 10 Hz.
        out.push_back(GPSDataPoint({.timestamp = DateTime::fromMicrosecondsSinceEpoch(int64_t(i) * 100000, true),
                                    .latitude = -33.9 + 0.0006 * std::sin(a),
                                    .longitude = 18.4 + 0.0009 * std::cos(a),
                                    .velocity = 5.5 * (0.5 + 0.5 * std::sin(a * 7))}));
    }
    return out;
}

} // namespace

TEST(ChartDecimation, KeepsEveryColumnsLowestAndHighestSample) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 3);
    std::vector<double> values(72000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = std::sin(double(i) / 900.0) * 10 + noise(rng);
    // One missing sample inside an ordinary column: it must neither be picked nor hide the
    // column's real extremes.
    values[500] = std::nan("");
    std::vector<uint32_t> picks;
    const int columns = 300;
    ChartDecimation::minMaxColumns(values.data(), values.size(), columns, picks);
    // 72,000 samples over 300 columns are about 240 a column; at most four of them may stay, 1,200
    // in all.
    EXPECT_LE(picks.size(), size_t(columns) * 4);
    // Picks are sample indices and must rise, so that a line through them runs left to right.
    EXPECT_TRUE(std::is_sorted(picks.begin(), picks.end()));
    // For every column the extremes of the finite samples are among the picks.
    const double perSample = double(columns) / double(values.size() - 1);
    // The infinities give way to the first finite sample. A column without one would keep them in
    // both the full and the kept arrays and still compare equal.
    std::vector<double> lo(columns, INFINITY), hi(columns, -INFINITY), keptLo(columns, INFINITY), keptHi(columns, -INFINITY);
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) continue;
        // The last index times perSample comes to about 300, one past the end, so it is held at
        // column 299. Both loops must use this same formula, or a sample near a boundary would be
        // counted in different columns.
        const int c = std::min(columns - 1, int(double(i) * perSample));
        lo[c] = std::min(lo[c], values[i]);
        hi[c] = std::max(hi[c], values[i]);
    }
    for (uint32_t i : picks) {
        // std::min and std::max keep their first argument when the second is NaN, so a NaN pick
        // would pass through the comparison below unnoticed. It has to be caught here.
        ASSERT_FALSE(std::isnan(values[i]));
        const int c = std::min(columns - 1, int(double(i) * perSample));
        keptLo[c] = std::min(keptLo[c], values[i]);
        keptHi[c] = std::max(keptHi[c], values[i]);
    }
    // Exact equality works on these doubles because picks point back at the same samples and
    // nothing is recomputed.
    EXPECT_EQ(lo, keptLo);
    EXPECT_EQ(hi, keptHi);
    // Both ends must survive, or the drawn line would stop short of the chart's edges.
    EXPECT_EQ(picks.front(), 0u);
    EXPECT_EQ(picks.back(), uint32_t(values.size() - 1));
}

TEST(ChartDecimation, FewSamplesKeepEveryFiniteOne) {
    const std::vector<double> values{1, std::nan(""), 3, std::numeric_limits<double>::infinity(), 5};
    // The stale 99 shows that the output is replaced and not appended to.
    std::vector<uint32_t> picks{99};
    ChartDecimation::minMaxColumns(values.data(), values.size(), 100, picks);
    // Five samples fit into 100 columns without thinning, so the finite ones all stay; NaN and
    // infinity are both dropped.
    EXPECT_EQ(picks, (std::vector<uint32_t>{0, 2, 4}));
    // With a count of 0 the three picks from the call before must be cleared too.
    ChartDecimation::minMaxColumns(values.data(), 0, 100, picks);
    EXPECT_TRUE(picks.empty());
}

TEST(Sparkline, DescribesItsTrendAndMapsValuesToPixels) {
    struct Case {
        std::vector<double> values;
        QString description;
    };
    // A description needs two finite values: an empty list, a single value, and NaN beside 7 all
    // give none. NaN is left out of the point count, so the four entries starting at 9.25 count as
    // three. 9.25 is exact in binary, so "9.3" also fixes that a half rounds up.
    const Case cases[] = {
        {{5}, QString()},
        {{}, QString()},
        {{1, 2}, QStringLiteral("Trend chart showing increasing trend. Values range from 1.0 to 2.0. 2 data points.")},
        {{3, 3, 3}, QStringLiteral("Trend chart showing stable trend. Values range from 3.0 to 3.0. 3 data points.")},
        {{9.25, std::nan(""), 4, 1.04}, QStringLiteral("Trend chart showing decreasing trend. Values range from 1.0 to 9.3. 3 data points.")},
        {{std::nan(""), 7}, QString()},
    };
    for (const auto& c : cases) {
        Sparkline s(c.values, Qt::red, Qt::blue);
        EXPECT_EQ(s.description(), c.description);
        EXPECT_EQ(s.accessibleName(), c.description);
        EXPECT_EQ(s.height(), 48);
    }
    Sparkline s({0, 10, 5}, Qt::red, Qt::blue);
    // The size is passed in, so the mapping is tested without showing the widget. Three points
    // over 200 px lie 100 px apart. The range 0 to 10 fills the 48 px with y growing downwards, so
    // 0 sits at 48, 10 at 0 and 5 at 24.
    const QSizeF size(200, 48);
    EXPECT_EQ(s.pointFor(0, size), QPointF(0, 48));
    EXPECT_EQ(s.pointFor(1, size), QPointF(100, 0));
    EXPECT_EQ(s.pointFor(2, size), QPointF(200, 24));
}

TEST(RadialGauge, ColourTextAndLabelFollowTheShare) {
    struct Case {
        double value;
        KvColor color;
        const char* text;
        const char* label;
    };
    // The class comes from the unrounded share: 24.9 reads "25%" but is still high risk. Shares
    // outside 0 to 100 are clamped, so 130 shows as 100% and -5 as 0%. 50 and 30 share amber yet
    // differ in their spoken status, so the label cannot be derived from the colour.
    const Case cases[] = {
        {75, KvColor::green, "75%", "75 percent, ready status"},
        {50, KvColor::amber, "50%", "50 percent, moderate status"},
        {30, KvColor::amber, "30%", "30 percent, elevated risk"},
        {24.9, KvColor::red, "25%", "25 percent, high risk"},
        {130, KvColor::green, "100%", "100 percent, ready status"},
        {-5, KvColor::red, "0%", "0 percent, high risk"},
    };
    for (const auto& c : cases) {
        RadialGauge g(c.value);
        // The expected colour is looked up in the gauge's own tokens, which keeps the check
        // independent of the theme in use.
        EXPECT_EQ(g.valueColor(), g.tokens().color(c.color)) << c.value;
        EXPECT_EQ(g.centreText(), QLatin1String(c.text));
        EXPECT_EQ(g.accessibleName(), QLatin1String(c.label));
        EXPECT_EQ(g.size(), QSize(80, 80));
    }
}

TEST(BarChartCompact, AxisLabelsWidthAndDescription) {
    // Values rise by 1 from the given start: points(3, 10) is 10, 11, 12.
    auto points = [](int n, double value) {
        std::vector<BarChartDataPoint> out;
        for (int i = 0; i < n; ++i) out.push_back({QStringLiteral("P%1").arg(i + 1), value + i, Qt::green});
        return out;
    };
    // The seventh bar is the step at which the label area grows from 28 to 48 px.
    EXPECT_EQ(BarChartCompact(points(6, 1)).labelAreaHeight(), 28);
    EXPECT_EQ(BarChartCompact(points(7, 1)).labelAreaHeight(), 48);
    // Without a positive value the axis falls back to 10, so bars are never divided by a zero or
    // negative range.
    EXPECT_EQ(BarChartCompact({{QStringLiteral("A"), 0, Qt::red}, {QStringLiteral("B"), -3, Qt::red}}).axisMax(), 10);
    // The axis ends a tenth above the largest value: 12 × 1.1 = 13.2.
    EXPECT_DOUBLE_EQ(BarChartCompact(points(3, 10)).axisMax(), 12 * 1.1);
    BarChartCompact wide(points(10, 1), {.minSlotWidth = 48});
    // Ten slots of at least 48 px need 480. A 300 px view therefore gets a chart wider than
    // itself, while a 600 px view stretches the slots to fill it.
    EXPECT_EQ(wide.chartWidth(300), 480);
    EXPECT_EQ(wide.chartWidth(600), 600);
    BarChartCompact described({{QStringLiteral("Mon"), 2.5, Qt::red}, {QStringLiteral("Tue"), 10, Qt::red}}, {.unit = QStringLiteral("km"), .decimals = 1});
    EXPECT_EQ(described.accessibleName(), QStringLiteral("Bar chart with 2 data points. Range: 2.5km to 10.0km. Data: Mon 2.5km, Tue 10.0km"));

    Window w(300, 400);
    auto* scrolling = w.add(new BarChartCompact(points(10, 1), {.minSlotWidth = 48}));
    w.finish();
    // The window is 300 px wide, less than the 480 the slots need, so the canvas keeps its width
    // and the chart scrolls.
    EXPECT_EQ(scrolling->canvas()->width(), 480);
    EXPECT_TRUE(scrolling->scrolls());
}

TEST(BarChartCompact, BarsMapValuesToPixelsAndHoverPicksTheBarUnderThePointer) {
    Window w(500, 400);
    auto* chart = w.add(new BarChartCompact({{QStringLiteral("A"), 5, Qt::red}, {QStringLiteral("B"), 10, Qt::green}, {QStringLiteral("C"), 0, Qt::blue}},
                                            {.height = 138, .barWidth = 20}));
    w.finish();
    // Jumps to the end of the 150 ms growth; before that, barRect() could give a bar partway to
    // its value.
    chart->findChild<QVariantAnimation*>()->setCurrentTime(150);
    const double width = chart->canvas()->width();
    // Plot 110 px (138 - 28 of labels), axis 0..11.
    struct Case {
        size_t index;
        double top;
    };
    // The axis ends at 10 × 1.1 = 11. The value 5 is 50 px high with its top at 60, 10 is 100 px
    // high with its top at 10, and 0 has no height and lies on the baseline at 110.
    for (const Case c : {Case{0, 110 - 5 / 11.0 * 110}, Case{1, 10}, Case{2, 110}}) {
        const QRectF bar = chart->barRect(c.index, width);
        EXPECT_NEAR(bar.top(), c.top, 1e-9) << c.index;
        EXPECT_NEAR(bar.bottom(), 110, 1e-9);
        // Each bar is centred in its third of the canvas, whatever the bar width.
        EXPECT_NEAR(bar.center().x(), width / 3 * (double(c.index) + 0.5), 1e-9);
        EXPECT_EQ(bar.width(), 20);
    }
    const QRectF b = chart->barRect(1, width);
    // Bar rectangles are in canvas coordinates, so the move goes to the canvas and not to the
    // chart around it.
    chartsMoveMouse(chart->canvas(), b.center());
    EXPECT_EQ(chart->hoveredBar(), 1);
    // Hover reaches a little past the bar: 3 px outside still counts, 6 px does not and gives -1,
    // although the pointer is still in that bar's slot.
    chartsMoveMouse(chart->canvas(), QPointF(b.right() + 3, b.center().y()));
    EXPECT_EQ(chart->hoveredBar(), 1);
    chartsMoveMouse(chart->canvas(), QPointF(b.right() + 6, b.center().y()));
    EXPECT_EQ(chart->hoveredBar(), -1);
}

TEST(ACWRRing, SweepColourLabelAndTooltip) {
    struct Case {
        double acwr;
        double sweep;
        KvColor color;
        const char* label;
    };
    // A ratio of 1.0 sweeps a quarter turn, and 4.2 is held at three quarters. Exactly 0 means no
    // data, while a negative ratio is classed as low load; both draw no arc.
    const Case cases[] = {
        {0, 0, KvColor::inkSubtle, "No data"},
        {1.0, 0.5 * M_PI, KvColor::green, "Ready"},
        {4.2, 1.5 * M_PI, KvColor::red, "High risk"},
        {-1, 0, KvColor::blue, "Low load"},
    };
    for (const auto& c : cases) {
        ACWRRing ring(c.acwr, RingSize::large, true);
        EXPECT_NEAR(ring.sweep(), c.sweep, 1e-12) << c.acwr;
        EXPECT_EQ(ring.color(), ring.tokens().color(c.color)) << c.acwr;
        EXPECT_EQ(ring.label(), QLatin1String(c.label));
    }
    ACWRRing ring(1.234, RingSize::small, true);
    EXPECT_EQ(ring.size(), QSize(40, 40));
    EXPECT_EQ(ring.accessibleName(), QStringLiteral("ACWR value: 1.23, Risk level: Ready"));
    EXPECT_TRUE(ACWRRing::explanation().contains(QStringLiteral("\u2022 0.8\u20131.3: optimal training zone")));
    // Growth waits for the first show, so a ring that has not been shown has progress 0.
    EXPECT_EQ(ring.progress(), 0);
    ring.show();
    auto* anim = ring.findChild<QVariantAnimation*>();
    ASSERT_EQ(anim->state(), QAbstractAnimation::Running);
    // Setting the time directly completes the growth without waiting for it.
    anim->setCurrentTime(1000);
    EXPECT_DOUBLE_EQ(ring.progress(), 1.0);
    ring.setAcwr(2.0);
    EXPECT_DOUBLE_EQ(ring.progress(), 1.0); // a new ratio does not restart the growth
}

TEST(GPSTrackView, NoticesCurrentIndexAndProjection) {
    // The notices are ordered by what is missing: no samples, then no sample with both
    // coordinates, then too small an extent. In the second case each point has one half of a
    // position, and the halves are not combined.
    EXPECT_EQ(GPSTrackView({}).notice(), QStringLiteral("No GPS data available"));
    EXPECT_EQ(GPSTrackView({chartsPoint(0, std::nullopt, 18.0), chartsPoint(1, -33.0, std::nullopt)}).notice(),
              QStringLiteral("No GPS coordinates in data"));
    EXPECT_EQ(GPSTrackView({chartsPoint(0, -33.0, 18.0)}).notice(), QStringLiteral("Insufficient GPS range"));
    // The points differ in longitude but not in latitude; a span in one direction alone is not
    // enough.
    EXPECT_EQ(GPSTrackView({chartsPoint(0, -33.0, 18.0), chartsPoint(1, -33.0, 18.1)}).notice(), QStringLiteral("Insufficient GPS range"));

    // Valid points at 0, 10, 20 s; the sample at 14 s has no position.
    std::vector<GPSDataPoint> pts{chartsPoint(0, 0, 0), chartsPoint(10, 1, 1), chartsPoint(14, std::nullopt, std::nullopt), chartsPoint(20, 2, 3)};
    struct Case {
        int index;
        int expected;
    };
    // The given index counts all samples, the result counts valid ones. Index 2 is the 14 s
    // sample, 4 s from the point at 10 and 6 s from the one at 20, so it gives valid point 1.
    // Indices past the end, 4 and 99, give the last valid point.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{99, 2}}) {
        GPSTrackView view(pts, c.index);
        EXPECT_EQ(view.currentValidIndex(), c.expected) << c.index;
    }
    // A tie keeps the earlier valid point: 15 s lies between 10 and 20.
    GPSTrackView tie({chartsPoint(10, 0, 0), chartsPoint(15, std::nullopt, 1), chartsPoint(20, 1, 1)}, 1);
    EXPECT_EQ(tie.currentValidIndex(), 0);

    // Lon 0..3 padded to -0.3..3.3 (span 3.6), lat 0..2 padded to -0.2..2.2 (span 2.4).
    GPSTrackView view(pts);
    const QSizeF size(360, 200);
    // One scale serves both directions so the track keeps its shape. Width allows 100 and height
    // 83.3, so height decides: the track area is 300 px wide, is centred with 30 px on either
    // side, and has no vertical offset.
    const double scale = std::min(360 / 3.6, 200 / 2.4);
    const double ox = (360 - 3.6 * scale) / 2, oy = (200 - 2.4 * scale) / 2;
    struct Proj {
        size_t i;
        double lat, lon;
    };
    // The index counts valid points: 2 is the sample at 20 s, fourth in the list.
    for (const Proj p : {Proj{0, 0, 0}, Proj{1, 1, 1}, Proj{2, 2, 3}}) {
        QPointF at;
        ASSERT_TRUE(view.project(p.i, size, at));
        EXPECT_NEAR(at.x(), (p.lon + 0.3) * scale + ox, 1e-9);
        // Latitude grows northwards but y grows downwards, hence the subtraction from 200.
        EXPECT_NEAR(at.y(), 200 - ((p.lat + 0.2) * scale + oy), 1e-9);
    }
}

TEST(GPSTrackView, SpeedClassBounds) {
    struct Case {
        double v;
        GPSTrackView::SpeedClass c;
    };
    using C = GPSTrackView::SpeedClass;
    // A bound belongs to the slower class: 4.0 is still hsr and 4.01 is the first sprint here, and
    // 1.0 is still walk.
    for (const Case c : {Case{4.01, C::sprint}, Case{4.0, C::hsr}, Case{2.0, C::active}, Case{1.0, C::walk}, Case{0, C::walk}}) {
        EXPECT_EQ(GPSTrackView::speedClassOf(c.v), c.c) << c.v;
    }
    EXPECT_EQ(GPSTrackView::colorOf(C::sprint), argb(0xFFEE4A78));
    EXPECT_EQ(GPSTrackView::colorOf(C::walk), argb(0xFF9E9E9E));
}

TEST(BandedZoneParsers, SpeedZones) {
    const std::vector<QColor> palette{Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    // Zones come out in number order although zone_2 is written first, and the "zones" key is not
    // taken for a zone.
    auto zones = speedZonesFromJson(Json::parse(R"({"zone_2":{"distance_m":40},"zone_1":{"distance_m":10.5},"zones":{}})"), palette);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0], (BandedZoneDatum{QStringLiteral("Z1"), 10.5, Qt::red}));
    EXPECT_EQ(zones[1], (BandedZoneDatum{QStringLiteral("Z2"), 40, Qt::green}));
    // zone_1 has no distance and is dropped. zone_2 keeps the second colour though it is now the
    // first result, since the colour follows the zone number and not the position.
    zones = speedZonesFromJson(Json::parse(R"({"zone_1":{"time_s":3},"zone_2":{"distance_m":7}})"), palette);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0], (BandedZoneDatum{QStringLiteral("Z2"), 7, Qt::green}));
    // What follows "zone_" must be a whole number; "x" and "1a" are both refused.
    EXPECT_TRUE(speedZonesFromJson(Json::parse(R"({"zone_x":{"distance_m":1},"zone_1a":{"distance_m":2}})"), palette).empty());
    EXPECT_TRUE(speedZonesFromJson(std::nullopt, palette).empty());
    // zone_01 names zone 1; the later key wins; palette colours wrap.
    zones = speedZonesFromJson(Json::parse(R"({"zone_1":{"distance_m":1},"zone_01":{"distance_m":2},"zone_3":5})"), {Qt::black});
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0], (BandedZoneDatum{QStringLiteral("Z1"), 2, Qt::black}));
}

TEST(BandedZoneParsers, ImaEventsAndMetabolicPower) {
    // Once the event exists its three bands are always given, with 0 for a missing count, so the
    // chart keeps its layout. An unknown event, or counts that are not an object, gives no bands.
    auto ima = imaEventBandsFromJson(Json::parse(R"({"counts":{"jump":{"low":3}}})"), QStringLiteral("jump"));
    ASSERT_EQ(ima.size(), 3u);
    EXPECT_EQ(ima[0], (BandedZoneDatum{QStringLiteral("Low"), 3, argb(0xFF66BB6A)}));
    EXPECT_EQ(ima[1], (BandedZoneDatum{QStringLiteral("Medium"), 0, argb(0xFFFFCA28)}));
    EXPECT_EQ(ima[2], (BandedZoneDatum{QStringLiteral("High"), 0, argb(0xFFEF5350)}));
    EXPECT_TRUE(imaEventBandsFromJson(Json::parse(R"({"counts":{"jump":{"low":3}}})"), QStringLiteral("acceleration")).empty());
    EXPECT_TRUE(imaEventBandsFromJson(Json::parse(R"({"counts":[1]})"), QStringLiteral("jump")).empty());

    // The 4 is skipped but still counts as a position, so the entry after it is named "Zone 2".
    auto mp = metabolicPowerZonesFromJson(Json::parse(R"({"zones":[4,{"seconds":30}]})"));
    ASSERT_EQ(mp.size(), 1u);
    EXPECT_EQ(mp[0], (BandedZoneDatum{QStringLiteral("Zone 2"), 30, argb(0xFF42A5F5)}));
    mp = metabolicPowerZonesFromJson(Json::parse(
        R"({"zones":[{"label":"Moderate","min_wkg":10,"max_wkg":20,"seconds":12,"percentage":40},{"label":"Maximal","min_wkg":55}]})"));
    ASSERT_EQ(mp.size(), 2u);
    EXPECT_EQ(mp[0].subLabel, QStringLiteral("10\u201320 W/kg"));
    EXPECT_EQ(mp[0].percentage, 40.0);
    // Without an upper limit the band reads as "at least"; without seconds it stays in the list
    // with value 0.
    EXPECT_EQ(mp[1].subLabel, QStringLiteral("\u226555 W/kg"));
    EXPECT_EQ(mp[1].value, 0);
    EXPECT_TRUE(metabolicPowerZonesFromJson(Json::parse(R"({"zones":{}})")).empty());
    EXPECT_TRUE(metabolicPowerZonesFromJson(std::nullopt).empty());
}

TEST(BandedZoneChart, EmptyFormattingSharesAndTooltip) {
    Window w(600, 500);
    // Three bands are given but all are 0, which counts as empty just like having no bands.
    auto* empty = w.add(new BandedZoneChart({{QStringLiteral("A"), 0, Qt::red}, {QStringLiteral("B"), 0, Qt::red}, {QStringLiteral("C"), 0, Qt::red}}, {}));
    auto* chart = w.add(new BandedZoneChart({{QStringLiteral("Low"), 1.5, Qt::green}, {QStringLiteral("High"), 2, Qt::red}},
                                            {.title = QStringLiteral("Events"), .unit = QStringLiteral("s"), .totalLabel = QStringLiteral("Total time"),
                                             .showPercentages = true, .height = 110}));
    // A stores its share and B does not. The stored 40 wins over the computed 10, while B is
    // computed as 90 of 100, so the shares need not add up to 100.
    auto* stored = w.add(new BandedZoneChart({{QStringLiteral("A"), 10, Qt::green, std::nullopt, 40.0}, {QStringLiteral("B"), 90, Qt::red}}, {}));
    w.finish();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->emptyState()->isVisible());
    EXPECT_EQ(empty->emptyState()->message(), QStringLiteral("No distribution data available"));
    EXPECT_TRUE(empty->emptyState()->isCompact());
    EXPECT_FALSE(chart->emptyState()->isVisible());
    EXPECT_EQ(chart->format(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(chart->format(2), QStringLiteral("2"));
    EXPECT_EQ(chart->legendValueText(0), QStringLiteral("1.5 s"));
    EXPECT_EQ(chart->totalText(), QStringLiteral("Total time: 3.5 s"));
    EXPECT_DOUBLE_EQ(stored->shareOf(0), 40);
    EXPECT_DOUBLE_EQ(stored->shareOf(1), 90);
    EXPECT_EQ(stored->tooltipText(0), QStringLiteral("A\n10  (40.0%)"));
    EXPECT_DOUBLE_EQ(chart->axisMax(), 2 * 1.18);
    struct Width {
        size_t n;
        double w;
    };
    // Widths step down after 3, 5 and 7 bars and stay at 16 from 8 on.
    for (const Width c : {Width{1, 36}, Width{3, 36}, Width{4, 28}, Width{5, 28}, Width{6, 22}, Width{7, 22}, Width{8, 16}, Width{12, 16}}) {
        EXPECT_EQ(BandedZoneChart::barWidthFor(c.n), c.w) << c.n;
    }
    chart->findChild<QVariantAnimation*>(); // no animation ran: bars are at their values
    const QRectF high = chart->barRect(1);
    EXPECT_NEAR(high.bottom(), chart->chartTop() + 110, 1e-9);
    // The axis ends at 2 × 1.18 = 2.36, so the bar for 2 is about 93 of the 110 px high.
    EXPECT_NEAR(high.top(), chart->chartTop() + 110 - 2 / 2.36 * 110, 1e-9);
    chartsMoveMouse(chart, high.center());
    EXPECT_EQ(chart->hoveredBar(), 1);
    // The share is computed from the total: 2 of 3.5 is 57.1%.
    EXPECT_EQ(chart->tooltipText(1), QStringLiteral("High\n2 s  (57.1%)"));
    w.snapshotBothThemes(w.get(), QStringLiteral("banded_zone_chart_hover"));
}

namespace {

// Brings the one-shot animations under root to their last frame, so snapshots do not depend on
// timing. Animations that loop are left alone, as their last frame is not a resting state. It
// finds only animations that are descendants of root.
void chartsFinishAnimations(QWidget* root) {
    for (auto* a : root->findChildren<QVariantAnimation*>()) {
        if (a->loopCount() == 1) a->setCurrentTime(a->duration());
    }
}

} // namespace

TEST(Charts, SmallChartsInBothThemesAndSizes) {
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        Window w(size.width(), size.height());
        std::vector<double> trend;
        for (int i = 0; i < 600; ++i) trend.push_back(20 + 8 * std::sin(i / 40.0) + i / 60.0);
        w.add(new Sparkline(trend, KvTokens::dark().accent, withOpacity(KvTokens::dark().accent, 0.12)), {});
        std::vector<double> dense;
        // The remainder gives repeatable jitter without a random generator. The largest product,
        // 71,999 × 7,919, is about 570 million and fits an int; many more samples would overflow
        // it.
        for (int i = 0; i < 72000; ++i) dense.push_back(5 + 3 * std::sin(i / 3000.0) + ((i * 7919) % 100) / 60.0);
        w.add(new Sparkline(dense, KvTokens::dark().teal, withOpacity(KvTokens::dark().teal, 0.12)), {});
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->addWidget(new RadialGauge(82));
        h->addWidget(new RadialGauge(48));
        h->addWidget(new RadialGauge(12));
        // The ratios run from no data through rising loads, so the snapshot shows several classes
        // side by side.
        for (double r : {0.0, 0.6, 1.0, 1.4, 2.2}) h->addWidget(new ACWRRing(r, RingSize::large, true));
        h->addWidget(new ACWRRing(1.1, RingSize::small, false));
        h->addWidget(new ACWRRing(1.05, RingSize::extraLarge, true));
        h->addStretch(1);
        w.add(row);
        const QString days[] = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                                QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
        std::vector<BarChartDataPoint> week;
        for (int i = 0; i < 7; ++i) week.push_back({days[i] + QStringLiteral(" run"), 3 + i * 1.3, KvTokens::dark().accent});
        auto* pair = new QWidget;
        auto* ph = new QHBoxLayout(pair);
        ph->addWidget(new BarChartCompact(week, {.height = 150, .barWidth = 18, .unit = QStringLiteral("km"), .decimals = 1}), 1);
        ph->addWidget(new BarChartCompact({{QStringLiteral("Z1"), 1200, argb(0xFF66BB6A)}, {QStringLiteral("Z2"), 800, argb(0xFF42A5F5)},
                                           {QStringLiteral("Z3"), 300, argb(0xFFEF5350)}},
                                          {.height = 150, .barWidth = 24, .unit = QStringLiteral(" m")}), 1);
        ph->addWidget(new BarChartCompact({}, {.height = 150}), 1);
        w.add(pair, {});
        std::vector<BarChartDataPoint> many;
        for (int i = 0; i < 24; ++i) many.push_back({QStringLiteral("Player %1").arg(i + 1), 40.0 + (i * 37) % 50, KvTokens::dark().blue});
        // 24 slots of 61 px need 1,464, more than either window offers, so this chart scrolls at
        // both sizes.
        auto* scrolling = w.add(new BarChartCompact(many, {.height = 160, .barWidth = 14, .minSlotWidth = 61}), {});
        w.finish();
        // Must come after finish(), when the widgets are shown and their animations can have
        // started.
        chartsFinishAnimations(w.get());
        scrolling->setHoveredBar(3);
        // The size is part of the name, so the second pass does not overwrite the first.
        w.snapshotBothThemes(w.get(), QStringLiteral("charts_small_%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST(Charts, TrackAndBandsInBothThemesAndSizes) {
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        Window w(size.width(), size.height());
        // 3,000 samples at 10 Hz are a five-minute lap, and index 1800 puts the marker at three
        // minutes.
        w.add(new GPSTrackView(chartsLap(3000), 1800, true, 200), {});
        auto* notices = new QWidget;
        auto* nh = new QHBoxLayout(notices);
        // The three small views show one notice each: no data, no coordinates and insufficient
        // range.
        nh->addWidget(new GPSTrackView({}, 0, false, 120), 1);
        nh->addWidget(new GPSTrackView({chartsPoint(0, std::nullopt, 1)}, 0, false, 120), 1);
        nh->addWidget(new GPSTrackView({chartsPoint(0, -33.9, 18.4)}, 0, false, 120), 1);
        w.add(notices, {});
        auto* bands = new QWidget;
        auto* bh = new QHBoxLayout(bands);
        // The seconds add up to 3,000 and the stored percentages agree with them, for example 800
        // of 3,000 is 26.7.
        bh->addWidget(new BandedZoneChart(metabolicPowerZonesFromJson(Json::parse(
                                              R"({"zones":[{"label":"Low","min_wkg":0,"max_wkg":10,"seconds":1500,"percentage":50},
                                                           {"label":"Moderate","min_wkg":10,"max_wkg":20,"seconds":800,"percentage":26.7},
                                                           {"label":"High","min_wkg":20,"max_wkg":35,"seconds":400,"percentage":13.3},
                                                           {"label":"Elevated","min_wkg":35,"max_wkg":50,"seconds":200,"percentage":6.7},
                                                           {"label":"Maximal","min_wkg":50,"seconds":100,"percentage":3.3}]})")),
                                          {.title = QStringLiteral("Metabolic power"), .unit = QStringLiteral("s"), .totalLabel = QStringLiteral("Total time"),
                                           .showPercentages = true, .height = 110}), 1);
        bh->addWidget(new BandedZoneChart(imaEventBandsFromJson(Json::parse(R"({"counts":{"jump":{"low":12,"medium":5,"high":2}}})"), QStringLiteral("jump")),
                                          {.title = QStringLiteral("Jump"), .height = 90}), 1);
        bh->addWidget(new BandedZoneChart({}, {.title = QStringLiteral("Nothing")}), 1, Qt::AlignTop);
        w.add(bands, {});
        // Five colours for six zones: the sixth starts again at the first colour.
        const std::vector<QColor> palette{KvTokens::dark().inkSubtle, KvTokens::dark().blue, KvTokens::dark().green, KvTokens::dark().amber,
                                          KvTokens::dark().red};
        w.add(new BandedZoneChart(speedZonesFromJson(Json::parse(R"({"zone_1":{"distance_m":2300},"zone_2":{"distance_m":1800},
            "zone_3":{"distance_m":900.5},"zone_4":{"distance_m":420},"zone_5":{"distance_m":160},"zone_6":{"distance_m":40}})"), palette),
                                  {.title = QStringLiteral("Speed zones"), .unit = QStringLiteral("m"), .totalLabel = QStringLiteral("Total"), .height = 90}),
              {});
        w.finish();
        chartsFinishAnimations(w.get());
        w.snapshotBothThemes(w.get(), QStringLiteral("charts_track_bands_%1x%2").arg(size.width()).arg(size.height()));
    }
}
