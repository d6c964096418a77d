/*
 * Draws a recording's speed as a chart and lets the user tap it or drag segments on it. Long
 * recordings are first reduced to one speed range per pixel column; grid, speed and split marker
 * are then painted into a cached pixmap, while axis labels, segment bands and the hint are painted
 * anew each time. Positions along the chart are percentages of the point sequence, not of elapsed
 * time. A mouse press fixes what was hit, and the moves and release that follow act on that hit.
 * The widget does not move segments itself: it emits signals and shows whatever setSegments hands
 * back.
 */
#include "app/pages/sessions/desktop/components/snipping_timeline_chart.h"
#include "app/config/metric_catalog.h"

#include "app/design_system/kv_text.h"
#include "app/design_system/desktop_icons.h"
#include "app/models/load_management/segment_timing.h"
#include "app/theme/kv/kv_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kv {

namespace G = SnippingChartGeometry;

namespace {

TextStyle snipAxisStyle(bool mono) {
    return mono ? KvTheme::monoStyle({.fontSize = 10, .fontWeight = 500}) : KvTheme::sansStyle({.fontSize = 10, .fontWeight = 600});
}

// The axis colour: white at 50 % on the dark box, black at 45 % on the light one, made readable
// against the box it stands on.
QColor snipAxisInk(const KvTokens& t, bool dark) {
    const QColor box = dark ? QColor::fromRgba(0xFF0D0D0D) : t.raised;
    const QColor wanted = dark ? mixColor(box, Qt::white, 0.5) : mixColor(box, Qt::black, 0.45);
    return t.readable(wanted, box);
}

// Starts from 0, so an empty recording or one without movement gives 0, which the paint methods
// take as nothing to draw.
double snipVmax(const std::vector<GPSDataPoint>& points) {
    double vmax = 0;
    for (const GPSDataPoint& p : points) vmax = std::max(vmax, p.velocity());
    return vmax;
}

} // namespace

// Envelope --------------------------------------------------------------------------------------

SnippingSpeedEnvelope SnippingSpeedEnvelope::build(const std::vector<GPSDataPoint>& points, int columns) {
    // Count and top speed are filled in before the early return, so they hold even when no columns
    // are asked for. The count later serves to check that an envelope belongs to the points at
    // hand.
    SnippingSpeedEnvelope e;
    e.count = int64_t(points.size());
    e.vmax = snipVmax(points);
    if (columns <= 0 || points.empty()) return e;
    const auto C = size_t(columns);
    // The infinities let the first value added to a column set both its low and its high. A top of
    // -1 marks a column that holds no point of its own, only crossings.
    e.low.assign(C, std::numeric_limits<double>::infinity());
    e.high.assign(C, -std::numeric_limits<double>::infinity());
    e.top.assign(C, -1.0);
    const auto add = [&](size_t c, double v) {
        e.low[c] = std::min(e.low[c], v);
        e.high[c] = std::max(e.high[c], v);
    };
    const int64_t n = e.count;
    // Spreads the points over the columns by index. With 2001 points and 400 columns the scale is
    // 0.2, so point 7 lies at 1.4 and falls in column 1. A single point gets scale 0, which avoids
    // dividing by zero.
    const double scale = n > 1 ? double(columns) / double(n - 1) : 0.0;
    size_t prevColumn = 0;
    double prev = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double v = points[size_t(i)].velocity();
        // The last point lands exactly on the right edge, 2000 * 0.2 = 400 in the example above,
        // one past the last column, so it is pulled back to 399.
        const auto c = std::min(C - 1, size_t(double(i) * scale));
        add(c, v);
        e.top[c] = std::max(e.top[c], v);
        // The segment from the previous point crosses the edges between its column and this one.
        if (i > 0 && c != prevColumn) {
            // Interpolates the speed at each column edge between the two points and adds it to the
            // columns on both sides, so the drawn line has no vertical breaks. With a scale of
            // 0.3, points 3 and 4 lie at 0.9 and 1.2; speeds of 4 and 7 give 5 at edge 1, and
            // columns 0 and 1 both take it in.
            const double x0 = double(i - 1) * scale, x1 = double(i) * scale;
            for (size_t k = prevColumn + 1; k <= c; ++k) {
                const double at = prev + (v - prev) * ((double(k) - x0) / (x1 - x0));
                add(k - 1, at);
                add(k, at);
            }
        }
        prevColumn = c;
        prev = v;
    }
    return e;
}

// Painter ---------------------------------------------------------------------------------------

int SnippingVelocityPainter::plotColumns(double plotWidth, qreal dpr) {
    // Columns are counted in device pixels: a plot 600.4 px wide at a ratio of 1.5 gives 901. The
    // cached layer and the painter both count through here, since an envelope is reused only when
    // the two numbers agree.
    return std::max(1, int(std::lround(plotWidth * dpr)));
}

// Takes the top speed from the envelope when its point count fits, which saves a pass over the
// points. It dereferences points_, so callers check for null first.
double SnippingVelocityPainter::vmax() const {
    if (envelope_ && envelope_->count == int64_t(points_->size())) return envelope_->vmax;
    return snipVmax(*points_);
}

// Draws about 800 bars at the most until the step reaches its cap: 800 points give step 1, 2000
// give 3, and from 80000 on the step stays at 100.
int64_t SnippingVelocityPainter::barStep(int64_t n) {
    return std::clamp<int64_t>(int64_t(std::ceil(double(n) / 800.0)), 1, 100);
}

// 2000 points at step 3 make about 667 bars, so a 600 px plot gives each 0.9 px. Few points would
// give wide blocks, hence the cap of 4; with no points the width is 4 as well.
double SnippingVelocityPainter::barWidth(int64_t n, double plotWidth) {
    const double bars = double(n) / double(barStep(n));
    return std::clamp(bars > 0 ? plotWidth / bars : 4.0, 0.5, 4.0);
}

// Paints everything in one go. The chart widget calls the two halves separately, so that it can
// cache the shapes and repaint only the labels.
void SnippingVelocityPainter::paint(QPainter& p, const QSizeF& size, const KvTokens& tokens) const {
    paintShapes(p, size);
    paintLabels(p, size, tokens);
}

void SnippingVelocityPainter::paintShapes(QPainter& p, const QSizeF& size) const {
    if (!points_ || points_->empty()) return;
    const double vmax = this->vmax();
    // Bar heights are divided by 1.1 times the top speed, so a top speed of 0 has to stop here.
    // The grid and the split marker are then left out as well.
    if (vmax <= 0) return;
    const QRectF plot(G::kLeft, G::kTop, size.width() - G::kLeft - G::kRight, size.height() - G::kTop - G::kBottom);
    drawGrid(p, plot);
    drawVelocityBars(p, plot, vmax);
    drawSplitMarker(p, plot);
}

void SnippingVelocityPainter::paintLabels(QPainter& p, const QSizeF& size, const KvTokens& tokens) const {
    if (!points_ || points_->empty()) return;
    const double vmax = this->vmax();
    if (vmax <= 0) return;
    // Has to be the same rectangle as in paintShapes, or the labels would drift from the grid and
    // bars they describe.
    const QRectF plot(G::kLeft, G::kTop, size.width() - G::kLeft - G::kRight, size.height() - G::kTop - G::kBottom);
    const QColor ink = snipAxisInk(tokens, dark_);
    drawYAxisLabels(p, plot, vmax, ink);
    drawXAxisLabels(p, plot, ink);
}

void SnippingVelocityPainter::drawGrid(QPainter& p, const QRectF& plot) const {
    const QColor line = dark_ ? QColor(255, 255, 255, int(255 * 0.06)) : QColor(0, 0, 0, int(255 * 0.06));
    p.setPen(QPen(line, 0.5));
    // Five steps give six horizontal lines, one for each label drawYAxisLabels writes at the same
    // heights.
    for (int k = 0; k <= 5; ++k) {
        const double y = plot.top() + k * plot.height() / 5;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (int k = 0; k <= 8; ++k) {
        const double x = plot.left() + k * plot.width() / 8;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.setPen(QPen(dark_ ? QColor(255, 255, 255, int(255 * 0.15)) : QColor(0, 0, 0, int(255 * 0.12)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}

void SnippingVelocityPainter::drawVelocityBars(QPainter& p, const QRectF& plot, double vmax) const {
    const auto& pts = *points_;
    const int64_t n = int64_t(pts.size());
    // The x position divides by n - 1, so a single point has no place on the axis.
    if (n < 2) return;
    // More points than pixel columns: each column drawn once, from the envelope.
    const int columns = plotColumns(plot.width(), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // With 900 columns, 901 points are still drawn as separate bars and 902 go through the
    // envelope.
    if (n - 1 > columns) {
        // A supplied envelope is used only if both its width and its point count fit. Otherwise
        // one is built for this paint alone, which is slower but gives the same picture.
        if (envelope_ && envelope_->columns() == columns && envelope_->count == n) {
            drawEnvelope(p, plot, vmax, *envelope_);
        } else {
            drawEnvelope(p, plot, vmax, SnippingSpeedEnvelope::build(pts, columns));
        }
        return;
    }
    const int64_t step = barStep(n);
    const double width = barWidth(n, plot.width());
    // Leaves a tenth of headroom above the fastest point: at a top speed of 10 the axis ends at
    // 11, and a plot 220 px high draws that point 200 px tall. drawEnvelope and drawYAxisLabels
    // use the same factor and have to change with it.
    const double top = 1.1 * vmax;
    auto xOf = [&](int64_t i) { return plot.left() + plot.width() * double(i) / double(n - 1); };
    auto heightOf = [&](double v) { return std::clamp(v * plot.height() / top, 0.0, plot.height()); };
    QColor speed = QColor::fromRgba(kSpeedColor);
    QColor bar = speed;
    bar.setAlphaF(0.75);
    // The bars are filled as one outline, neighbours closer than half a pixel joined at their
    // tops: a fill per bar, or a tooth per bar, costs the raster engine a span per bar and
    // scanline.
    QPolygonF bars;
    QPolygonF outline;
    bars.reserve(qsizetype(4 * (n / step + 1)));
    outline.reserve(qsizetype(n / step + 1));
    double lastRight = 0;
    for (int64_t i = 0; i < n; i += step) {
        const double h = heightOf(pts[size_t(i)].velocity());
        const double x = xOf(i);
        outline << QPointF(x, plot.bottom() - h);
        // Bars under half a pixel are skipped, but their point is already in the outline, so the
        // line runs on along the bottom.
        if (h < 0.5) continue;
        double left = x - width / 2;
        const double right = x + width / 2;
        // With 4 px bars at x 10 and 14.3, the first ends at 12 and the second would begin at
        // 12.3; the gap of 0.3 is closed by starting it at 12. Overlapping bars have a negative
        // gap and join the same way.
        if (!bars.isEmpty() && left - lastRight < 0.5) {
            left = lastRight;
        } else {
            // After a real gap the outline drops to the baseline and runs along it to the next
            // bar. That stretch encloses no area, so one polygon can hold bars that stand apart.
            if (!bars.isEmpty()) bars << QPointF(lastRight, plot.bottom());
            bars << QPointF(left, plot.bottom());
        }
        bars << QPointF(left, plot.bottom() - h) << QPointF(right, plot.bottom() - h);
        lastRight = right;
    }
    if (!bars.isEmpty()) bars << QPointF(lastRight, plot.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawPolygon(bars);
    p.setPen(QPen(speed, 1));
    p.drawPolyline(outline);
}

void SnippingVelocityPainter::drawEnvelope(QPainter& p, const QRectF& plot, double vmax, const SnippingSpeedEnvelope& e) const {
    // One device pixel per column, so each pixel's coverage is known exactly: the bars and the line
    // are written into an image (with a row above and below the plot for the line's half width)
    // and drawn in one blit, where filling them as shapes costs the rasteriser an edge per column.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int C = e.columns();
    // The two extra rows lie one above and one below the plot, so a value of 2 or less means the
    // plot itself has no height in device pixels.
    const int R = int(std::lround(plot.height() * dpr)) + 2;
    if (C <= 0 || R <= 2) return;
    const double top = 1.1 * vmax;
    const double bottom = plot.bottom();
    auto heightOf = [&](double v) { return std::clamp(v * plot.height() / top, 0.0, plot.height()); };
    // Converts a logical y to an image row. The plot's top is row 1, because row 0 is the spare
    // one above it; at a ratio of 2, a point 10 px below the top is row 21.
    auto rowOf = [&](double y) { return (y - plot.top()) * dpr + 1; };
    // Per column: the bar's top (none under half a pixel) and the 1 px line over its extent.
    const auto columns = size_t(C);
    std::vector<float> barTop(columns), lineTop(columns), lineBottom(columns);
    for (size_t c = 0; c < columns; ++c) {
        const double h = e.top[c] < 0 ? 0.0 : heightOf(e.top[c]);
        // R is one past the last row, so a bar that starts there covers no pixel and needs no
        // separate test in the loop below.
        barTop[c] = float(h < 0.5 ? R : rowOf(bottom - h));
        lineTop[c] = float(rowOf(bottom - heightOf(e.high[c]) - 0.5));
        lineBottom[c] = float(rowOf(bottom - heightOf(e.low[c]) + 0.5));
    }
    const float barBottom = float(rowOf(bottom));
    // The speed colour premultiplied by each alpha; the bars at 75 % under the line at 100 %.
    const QColor speed = QColor::fromRgba(kSpeedColor);
    // Bars and line share one colour and differ in alpha alone, so each pixel can be looked up by
    // its alpha. The channels are scaled by alpha because the image format is premultiplied.
    std::array<quint32, 256> shade{};
    for (int a = 0; a < 256; ++a)
        shade[size_t(a)] = qRgba(speed.red() * a / 255, speed.green() * a / 255, speed.blue() * a / 255, a);
    // Rows above the highest ink are left out.
    float highest = float(R);
    for (size_t c = 0; c < columns; ++c) highest = std::min({highest, lineTop[c], barTop[c]});
    // Clamped to R - 1 so that the image keeps at least one row.
    const int first = std::clamp(int(highest), 0, R - 1);
    QImage strip(C, R - first, QImage::Format_ARGB32_Premultiplied);
    // Gives the share of a pixel row lying between two edges: row 5 against 5.25 to 9 is 0.75.
    // Rows that miss the range come out negative and are clamped to 0.
    const auto cover = [](float row, float from, float to) { return std::clamp(std::min(row + 1, to) - std::max(row, from), 0.0f, 1.0f); };
    for (int r = first; r < R; ++r) {
        auto* out = reinterpret_cast<quint32*>(strip.scanLine(r - first));
        const auto row = float(r);
        for (size_t c = 0; c < columns; ++c) {
            const float l = cover(row, lineTop[c], lineBottom[c]);
            const float b = cover(row, barTop[c], barBottom);
            // Lays the line over the bar: half line coverage on a full bar gives 0.5 + 0.75 * 0.5
            // = 0.875, which is entry 223. The result cannot exceed 1, so the index stays within
            // the table.
            const float a = l + 0.75f * b * (1 - l);
            out[c] = shade[size_t(a * 255.0f + 0.5f)];
        }
    }
    strip.setDevicePixelRatio(dpr);
    // Image row 0 stands for row first, and plot rows count from 1, hence the minus one. Dividing
    // by the ratio turns device rows back into logical pixels.
    p.drawImage(QPointF(plot.left(), plot.top() + (first - 1) / dpr), strip);
}

void SnippingVelocityPainter::drawYAxisLabels(QPainter& p, const QRectF& plot, double vmax, const QColor& ink) const {
    TextStyle s = snipAxisStyle(true);
    s.color = ink;
    const MetricColumnDef& speed = metricDef(QStringLiteral("max_speed_ms"));
    const MetricUnits units{.speed = speedUnit_};
    for (int k = 0; k <= 5; ++k) {
        // Runs from the top down: a top speed of 10 gives 11, 8.8, 6.6, 4.4, 2.2 and 0, before
        // conversion to the chosen unit.
        const double value = vmax * 1.1 * (5 - k) / 5.0;
        const double y = plot.top() + k * plot.height() / 5;
        KvText::draw(p, QRectF(0, y - 8, plot.left() - 6, 16), s, metricFigure(speed, value, units),
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter});
    }
    TextStyle label = snipAxisStyle(false);
    label.color = ink;
    KvText::draw(p, QRectF(4, plot.top() - 2 - 14, 40, 14), label, metricUnit(speed, units).toUpper(),
                 {.alignment = Qt::AlignLeft | Qt::AlignBottom});
}

// Writes seven clock times at sixths of the plot's width. Each is read from the point at that
// share of the sequence, so equal distances between labels need not mean equal spans of time.
void SnippingVelocityPainter::drawXAxisLabels(QPainter& p, const QRectF& plot, const QColor& ink) const {
    const auto& pts = *points_;
    const int64_t n = int64_t(pts.size());
    TextStyle s = snipAxisStyle(true);
    s.color = ink;
    for (int t = 0; t <= 6; ++t) {
        const int64_t i = segmentPercentToIndex(n, t / 6.0 * 100.0);
        const double x = plot.left() + plot.width() * t / 6.0;
        // Centred on its tick, kept inside the chart area at both ends.
        const double width = 64;
        // In an area 600 px wide the left edge stays between 0 and 536. The area has to be at
        // least 64 px wide, since std::clamp needs its upper bound not to fall below the lower.
        const double left = std::clamp(x - width / 2, 0.0, plot.right() + G::kRight - width);
        KvText::draw(p, QRectF(left, plot.bottom() + 8, width, 14), s, SnippingTimes::clock(pts[size_t(i)].timestamp()),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    }
    TextStyle label = snipAxisStyle(false);
    label.color = ink;
    KvText::draw(p, QRectF(plot.right() - 80, plot.bottom() + 21, 80, 14), label, QStringLiteral("TIME"),
                 {.alignment = Qt::AlignRight | Qt::AlignTop});
}

void SnippingVelocityPainter::drawSplitMarker(QPainter& p, const QRectF& plot) const {
    if (!marker_) return;
    // The marker is a percentage of the plot's width, so 25 stands a quarter of the way in.
    const double x = plot.left() + plot.width() * *marker_ / 100.0;
    const QColor red = QColor::fromRgba(kSplitColor);
    p.setPen(QPen(red, 2.5, Qt::SolidLine, Qt::FlatCap));
    // Dashes of 6 px with gaps of 4; the last one is cut off at the plot's bottom.
    for (double y = plot.top(); y < plot.bottom(); y += 10) p.drawLine(QPointF(x, y), QPointF(x, std::min(y + 6, plot.bottom())));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    const QPointF tri[3] = {QPointF(x, plot.top() - 2), QPointF(x - 6, plot.top() - 10), QPointF(x + 6, plot.top() - 10)};
    p.drawPolygon(tri, 3);
}

// Chart ----------------------------------------------------------------------------------------

SnippingTimelineChart::SnippingTimelineChart(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingTimeline"));
    // Without tracking, moves with no button held would not arrive and updateCursor could not show
    // what lies under the pointer.
    setMouseTracking(true);
    setMinimumSize(320, 220);
    setAccessibleName(QStringLiteral("Speed chart"));
}

void SnippingTimelineChart::setPoints(SharedGpsPoints points) {
    if (points == points_) return;
    points_ = std::move(points);
    // The envelope has to go with the old points. chartLayer compares only the column and point
    // counts, so it would keep the old curve for another recording of the same length.
    envelope_ = {};
    layerValid_ = false;
    update();
}

// Leaves the cached layer valid, because the bands are painted over it on each paint. Dragging a
// segment therefore does not redraw the speed curve.
void SnippingTimelineChart::setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected) {
    if (segments == segments_ && selected == selected_) return;
    segments_ = segments;
    selected_ = selected;
    update();
}

// The unit shows only in the labels, which are not part of the layer, so the layer stays valid
// here too.
void SnippingTimelineChart::setSpeedUnit(SpeedUnit unit) {
    if (unit == speedUnit_) return;
    speedUnit_ = unit;
    update();
}

void SnippingTimelineChart::setSplitMarker(std::optional<double> marker) {
    if (marker == marker_) return;
    marker_ = marker;
    // The split marker is painted into the layer, so a move of it has to renew the pixmap. The
    // envelope is kept.
    layerValid_ = false;
    update();
}

// The space inside margin and border. Hit tests, bands and cached layer all measure from this
// rectangle, so they agree on where a percentage lies.
QRectF SnippingTimelineChart::area() const {
    const double inset = kMargin + kBorder;
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

double SnippingTimelineChart::xOfPosition(double percent) const { return area().left() + G::xOf(percent, area().width()); }

// Empty once there are segments. The width is that of the longer text plus 32 px on either side.
QRectF SnippingTimelineChart::hintRect() const {
    if (!segments_.empty()) return {};
    const TextStyle title = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 800, .letterSpacing = 1.0});
    const TextStyle sub = KvTheme::sansStyle({.fontSize = 12});
    const double w = std::max(KvText::measure(title, QStringLiteral("CLICK TO ADD SEGMENTS")).width(),
                              KvText::measure(sub, QStringLiteral("or use auto-detect")).width()) +
                     64;
    // Adds up to 122: padding, icon, gap, title, gap, second line, padding. paintHint repeats
    // these numbers as offsets, so the two have to change together.
    const double h = 24 + 28 + 8 + 18 + 4 + 16 + 24;
    const QRectF a = area();
    return QRectF(a.center().x() - w / 2, a.center().y() - h / 2, w, h);
}

// Tests the hint first, then the selected segment's handles, then the bands. Handles come before
// bands so that a selected edge can be grabbed even where another segment's band covers it.
SnippingTimelineChart::Hit SnippingTimelineChart::hitAt(const QPointF& pos) const {
    const QRectF a = area();
    if (!a.contains(pos)) return {};
    if (segments_.empty() && hintRect().contains(pos)) return {Zone::hint, -1};
    const double top = a.top() + G::kTop, bottom = a.bottom() - G::kBottom;
    if (pos.y() < top || pos.y() > bottom) return {};
    // The selected index is checked against the list, so one that no longer fits yields no handles
    // rather than a read past the end.
    if (selected_ && *selected_ >= 0 && *selected_ < int(segments_.size())) {
        const SnippingSegment& s = segments_[size_t(*selected_)];
        // The end handle lies above the start handle.
        if (std::abs(pos.x() - xOfPosition(s.end)) <= kHandleWidth / 2) return {Zone::endHandle, *selected_};
        if (std::abs(pos.x() - xOfPosition(s.start)) <= kHandleWidth / 2) return {Zone::startHandle, *selected_};
    }
    // Goes from last to first because paintBands draws later segments on top, so the band that is
    // hit is the uppermost one.
    for (int i = int(segments_.size()) - 1; i >= 0; --i) {
        const SnippingSegment& s = segments_[size_t(i)];
        const double x0 = xOfPosition(std::min(s.start, s.end)), x1 = xOfPosition(std::max(s.start, s.end));
        if (pos.x() >= x0 && pos.x() <= x1) return {Zone::band, i};
    }
    return {};
}

void SnippingTimelineChart::updateCursor(const QPointF& pos) {
    // During a drag the cursor shows what is held, even when the pointer passes over something
    // else.
    if (dragging_) return;
    switch (hitAt(pos).zone) {
    case Zone::startHandle:
    case Zone::endHandle: setCursor(Qt::SizeHorCursor); break;
    case Zone::band: setCursor(Qt::OpenHandCursor); break;
    case Zone::hint: setCursor(Qt::ArrowCursor); break;
    case Zone::none: setCursor(area().contains(pos) ? Qt::CrossCursor : Qt::ArrowCursor); break;
    }
}

void SnippingTimelineChart::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        KvWidget::mousePressEvent(e);
        return;
    }
    pressAt_ = e->position();
    // The hit is fixed at the press. The index in later drag signals is this one, so the order of
    // the segments has to stay the same until release.
    pressHit_ = hitAt(e->position());
    dragging_ = false;
    lastX_ = e->position().x();
    e->accept();
}

void SnippingTimelineChart::mouseMoveEvent(QMouseEvent* e) {
    if (!pressAt_ || !(e->buttons() & Qt::LeftButton)) {
        updateCursor(e->position());
        return;
    }
    const double x = e->position().x();
    if (!dragging_) {
        // Only sideways movement counts. With a drag distance of 10, a press at 100 is still a tap
        // at 109 and becomes a drag at 110, whose first step is the full 10 px.
        if (std::abs(x - pressAt_->x()) < QApplication::startDragDistance()) return;
        if (pressHit_.zone != Zone::band && pressHit_.zone != Zone::startHandle && pressHit_.zone != Zone::endHandle) {
            // A drag over nothing moves nothing and is no tap.
            pressHit_ = {};
            dragging_ = true;
            lastX_ = x;
            return;
        }
        dragging_ = true;
        if (pressHit_.zone == Zone::band) {
            setCursor(Qt::ClosedHandCursor);
            // Selects the segment before its first drag signal goes out. Handles need no such
            // signal, as they are hit only on the segment already selected.
            emit segmentSelected(pressHit_.index);
        }
        // The movement up to here counts too.
        lastX_ = pressAt_->x();
    }
    // Each signal carries the movement since the last one, not since the press, together with the
    // area's width so the receiver can relate pixels to a share of the chart.
    const double dx = x - lastX_;
    lastX_ = x;
    if (dx == 0) return;
    const double w = area().width();
    switch (pressHit_.zone) {
    case Zone::band: emit segmentDragged(pressHit_.index, dx, w); break;
    case Zone::startHandle: emit startHandleDragged(pressHit_.index, dx, w); break;
    case Zone::endHandle: emit endHandleDragged(pressHit_.index, dx, w); break;
    default: break;
    }
}

void SnippingTimelineChart::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressAt_) {
        KvWidget::mouseReleaseEvent(e);
        return;
    }
    const bool wasDrag = dragging_;
    const Hit hit = pressHit_;
    const QPointF at = *pressAt_;
    // The press is cleared before the signal goes out, so a slot that comes back into the chart
    // finds no press in progress.
    pressAt_.reset();
    dragging_ = false;
    pressHit_ = {};
    updateCursor(e->position());
    // A press on a band or handle that did not become a drag still counts as a tap. One on the
    // hint emits nothing.
    if (wasDrag || hit.zone == Zone::hint || !area().contains(at)) return;
    // Reports where the button went down, not where it came up, so a small slip of the hand does
    // not shift the position.
    emit chartTapped(G::positionAt(at.x() - area().left(), area().width()));
}

void SnippingTimelineChart::leaveEvent(QEvent* e) {
    if (!dragging_) unsetCursor();
    KvWidget::leaveEvent(e);
}

void SnippingTimelineChart::resizeEvent(QResizeEvent* e) {
    layerValid_ = false;
    KvWidget::resizeEvent(e);
}

void SnippingTimelineChart::themeChanged() {
    layerValid_ = false;
    update();
}

const QPixmap& SnippingTimelineChart::chartLayer() {
    const QSize size = area().size().toSize();
    const qreal dpr = devicePixelRatioF();
    // The size check also catches a move to a screen with another pixel ratio, which sends no
    // resize: 600 px at a ratio of 2 need 1200 device pixels.
    if (layerValid_ && layer_.size() == size * dpr) return layer_;
    layer_ = QPixmap(size * dpr);
    // Has to be set before painting. The painter then works in logical pixels, and
    // drawVelocityBars reads the ratio back from the pixmap to count its columns.
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(Qt::transparent);
    if (points_) {
        const int columns = SnippingVelocityPainter::plotColumns(G::plotWidth(size.width()), dpr);
        // Rebuilt only when width or point count differ, so a change of theme or marker redraws
        // the layer from the envelope already there.
        if (envelope_.columns() != columns || envelope_.count != int64_t(points_->size()))
            envelope_ = SnippingSpeedEnvelope::build(*points_, columns);
    }
    QPainter p(&layer_);
    p.setRenderHint(QPainter::Antialiasing);
    SnippingVelocityPainter(points_.get(), tokens().isDark(), marker_).withEnvelope(&envelope_).paintShapes(p, QSizeF(size));
    layerValid_ = true;
    return layer_;
}

void SnippingTimelineChart::paintBody(QPainter& p, const KvTokens& t) {
    const bool dark = t.isDark();
    // The pen is centred on its path, so half the border's width is added to the margin. The
    // border then fills exactly the strip between margin and area().
    const QRectF box = QRectF(rect()).adjusted(kMargin + kBorder / 2, kMargin + kBorder / 2, -kMargin - kBorder / 2, -kMargin - kBorder / 2);
    p.setPen(QPen(dark ? QColor(255, 255, 255, int(255 * 0.12)) : t.line, kBorder));
    p.setBrush(dark ? QColor::fromRgba(0xFF0D0D0D) : t.raised);
    p.drawRoundedRect(box, 6, 6);
    const QRectF a = area();
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(a, 5, 5);
    p.setClipPath(clip);
    // Grid, bars and marker change only with the points, size, theme and marker; the labels are
    // painted each time.
    p.drawPixmap(a.topLeft(), chartLayer());
    // The painter class draws from the origin, while paintBands uses widget coordinates. The shift
    // is therefore undone before the bands are drawn.
    p.translate(a.topLeft());
    // Comes after chartLayer(), which brings the envelope up to date; the top speed for the labels
    // is then read from it instead of from all the points.
    SnippingVelocityPainter(points_.get(), dark, marker_, speedUnit_).withEnvelope(&envelope_).paintLabels(p, a.size(), t);
    p.translate(-a.topLeft());
    paintBands(p, a);
    p.restore();
    // Drawn after restore(), so the rounded clip no longer applies to the hint.
    if (segments_.empty()) paintHint(p);
}

void SnippingTimelineChart::paintBands(QPainter& p, const QRectF& a) const {
    const double top = a.top() + G::kTop, bottom = a.bottom() - G::kBottom;
    const TextStyle labelStyle = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.6});
    const QColor box = tokens().isDark() ? QColor::fromRgba(0xFF0D0D0D) : tokens().raised;
    for (int i = 0; i < int(segments_.size()); ++i) {
        const SnippingSegment& s = segments_[size_t(i)];
        const bool selected = selected_ == i;
        const QColor c = snippingSegmentColor(i);
        const double x0 = xOfPosition(s.start), x1 = xOfPosition(s.end);
        // Start and end may be swapped, so the band is built from the smaller x and the distance.
        // hitAt orders them in the same way.
        const QRectF band(std::min(x0, x1), top, std::abs(x1 - x0), bottom - top);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c, selected ? 0.25 : 0.10));
        p.drawRect(band);
        const double bw = selected ? 2.5 : 1.5;
        p.setBrush(withOpacity(c, selected ? 1.0 : 0.7));
        p.drawRect(QRectF(band.left(), band.top(), bw, band.height()));
        p.drawRect(QRectF(band.right() - bw, band.top(), bw, band.height()));
        const QRectF strip(band.left(), band.top(), band.width(), 18);
        const QColor stripFill = withOpacity(c, selected ? 0.5 : 0.3);
        p.setBrush(stripFill);
        p.drawRect(strip);
        // White on the strip where it reads, else the theme's ink.
        const QColor behind = mixColor(mixColor(box, c, selected ? 0.25 : 0.10), c, selected ? 0.5 : 0.3);
        TextStyle label = labelStyle;
        // The strip lies on the band, so both tints are mixed in turn over the box to get the
        // colour really behind the text. For a selected segment the segment colour makes up 1 -
        // 0.75 * 0.5 = 62.5 % of it.
        label.color = tokens().readable(Qt::white, behind);
        // The label loses 4 px on each side, so a strip of 12 px or less would leave 4 px or less
        // for text.
        if (strip.width() > 12)
            KvText::draw(p, strip.adjusted(4, 0, -4, 0), label, snippingSegmentName(s, i).toUpper(),
                         {.alignment = Qt::AlignCenter, .ellipsis = true});
    }
    // A second pass, so the selected segment's handles lie above the bands of segments that come
    // later in the list.
    if (selected_ && *selected_ >= 0 && *selected_ < int(segments_.size())) {
        const SnippingSegment& s = segments_[size_t(*selected_)];
        const QColor c = snippingSegmentColor(*selected_);
        for (double pos : {s.start, s.end}) {
            const double x = xOfPosition(pos);
            const QRectF bar(x - 1.5, (top + bottom) / 2 - 24, 3, 48);
            p.setPen(Qt::NoPen);
            // Paints the glow from the outside in: 7 px out at 12.5 % opacity, then 5 px at about
            // 17 %, then 3 px at 25 %. The layers overlap, so it grows denser towards the bar.
            for (int k = 3; k >= 1; --k) {
                p.setBrush(withOpacity(c, 0.5 / (k + 1)));
                p.drawRoundedRect(bar.adjusted(-k * 2 - 1, -k * 2 - 1, k * 2 + 1, k * 2 + 1), 3 + k, 3 + k);
            }
            p.setBrush(c);
            p.drawRect(bar);
        }
    }
}

void SnippingTimelineChart::paintHint(QPainter& p) const {
    const KvTokens& t = tokens();
    const QRectF r = hintRect();
    const QColor fill = t.isDark() ? QColor(0, 0, 0, int(255 * 0.85)) : QColor(255, 255, 255, int(255 * 0.85));
    p.setPen(QPen(withOpacity(t.red, 0.3), 2));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
    // The panel is translucent, so its colour over the chart's box is worked out as an opaque one
    // for the readable() calls below. Bars that shine through are not taken into account.
    const QColor behind = mixColor(t.isDark() ? QColor::fromRgba(0xFF0D0D0D) : t.raised, t.isDark() ? Qt::black : Qt::white, 0.85);
    paintKvIcon(p, QRectF(r.center().x() - 14, r.top() + 24, 28, 28), KvIcon::material(0xe3c9), 28, t.readable(t.red, behind, 3.0));
    TextStyle title = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 800, .letterSpacing = 1.0});
    title.color = t.readable(t.ink, behind);
    // The offset is the padding, the icon and the gap from hintRect. The second line below adds
    // the title's 18 px and a gap of 4.
    KvText::draw(p, QRectF(r.left(), r.top() + 24 + 28 + 8, r.width(), 18), title, QStringLiteral("CLICK TO ADD SEGMENTS"),
                 {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    TextStyle sub = KvTheme::sansStyle({.fontSize = 12});
    sub.color = t.readable(t.inkMuted, behind);
    KvText::draw(p, QRectF(r.left(), r.top() + 24 + 28 + 8 + 18 + 4, r.width(), 16), sub, QStringLiteral("or use auto-detect"),
                 {.alignment = Qt::AlignHCenter | Qt::AlignTop});
}

} // namespace kv
