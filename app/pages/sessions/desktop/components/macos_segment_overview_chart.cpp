/*
 * Draws a session's speed or acceleration over time as a card with a header of statistics, two
 * mode toggles and a painted plot. Rows come from a cache through the coroutine load(), are turned
 * into SegmentTimelineData on a worker thread, and end in one of the loading, failed, empty or
 * data states. Every state change goes through rebuild(), which discards the old content widget
 * and makes a new one, with a fresh immutable painter for the canvas. A change of mode, unit or
 * segments reuses the loaded data; only a new session id or change marker loads again.
 */
#include "app/pages/sessions/desktop/components/macos_segment_overview_chart.h"
#include "app/config/metric_catalog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/models/load_management/segment_timing.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

// Holds the 72 of the plot, a gap of 6 and the 14 of the axis labels, 92 in total, so changing one
// of these heights means checking this one.
constexpr int kTimelineCanvasHeight = 94;
constexpr double kTimelinePlotHeight = 72;
// Taken off the canvas width before any time is mapped to x; bare threshold values such as 3.0 are
// written in it, starting 6 past the plot.
constexpr double kTimelineRightGutter = 28;

// A missing key and a value that is not a number both read as 0, so callers cannot tell them from
// a real zero.
double timelineNumber(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_number()) return 0;
    return it->get<double>();
}

// Among equal maxima the earliest wins: {1, 3, 3} gives 1. An empty series gives -1, which callers
// must test before indexing.
int64_t firstMaxIndex(const std::vector<double>& v) {
    if (v.empty()) return -1;
    return int64_t(std::max_element(v.begin(), v.end()) - v.begin());
}

// Colours repeat after five, so segment 5 is green like segment 0. Bands and labels pass the same
// index and therefore match.
QColor timelineSegmentColor(const KvTokens& t, size_t i) {
    const std::array<QColor, 5> c{t.green, t.blue, t.amber, t.violet, t.teal};
    return c[i % 5];
}

TextStyle timelineSmall(int weight = 600) { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = weight, .letterSpacing = 0.8}); }

// Shortens the text from its end, one character at a time, until it fits together with its two
// dots. A negative width means no limit, and the result is empty when not even one character fits
// beside the dots.
QString timelineLine(const QString& text, const TextStyle& style, double maxWidth, double scale) {
    if (maxWidth < 0) return text;
    if (KvText::measure(style, text, KvText::kUnbounded, {.textScale = scale}).width() <= maxWidth) return text;
    QString cut = text;
    while (!cut.isEmpty() && KvText::measure(style, cut + QStringLiteral(".."), KvText::kUnbounded, {.textScale = scale}).width() > maxWidth)
        cut.chop(1);
    return cut.isEmpty() ? QString() : cut + QStringLiteral("..");
}

// A statistic of the header: the caption in the subtle ink, the value in bold in its colour.
QWidget* timelineStat(const QString& caption, const QString& value, KvColor valueColor, const QString& tail = {}) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("timelineStat"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const auto add = [&](const QString& text, int weight, KvColor color) {
        auto* l = new KvLabel(text, timelineSmall(weight), color);
        l->setReadableOn(KvColor::surface);
        h->addWidget(l);
    };
    add(caption, 600, KvColor::inkSubtle);
    add(value, 800, valueColor);
    if (!tail.isEmpty()) add(tail, 600, KvColor::inkSubtle);
    return w;
}

// A mode of the timeline: filled with the accent while chosen, else tinted under the pointer.
KvButton* timelineModeToggle(const QString& label, bool active) {
    const KvTone ink = KvTone::readableOn(KvColor::inkMuted, KvColor::surface);
    auto* b = new KvButton({.normal = {{}, {}, ink},
                            .hover = KvButtonColors{KvTone(KvColor::ink).opacity(0.05), {}, ink},
                            .selected = KvButtonColors{KvColor::accent, {}, KvTone::onFill(KvColor::accent)},
                            .radius = 4,
                            .text = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.0}),
                            .padX = 8,
                            .height = 22,
                            .colorMs = 120},
                           label);
    // toggle() finds the buttons by this object name, then tells them apart by their accessible
    // name.
    b->setObjectName(QStringLiteral("timelineToggle"));
    b->setSelected(active);
    return b;
}

// The timeline of rows handed over whole, freed where they are read.
std::shared_ptr<const SegmentTimelineData> timelineFromOwnedRows(Json rows) { return SegmentTimelineData::fromRows(rows); }

// The painted timeline, 94 high across the card.
class TimelineCanvas : public KvWidget {
public:
    // Shares ownership of the painter, so a canvas waiting for its deferred deletion can still
    // paint after the chart has dropped its own reference.
    explicit TimelineCanvas(std::shared_ptr<const SegmentTimelinePainter> painter) : painter_(std::move(painter)) {
        setObjectName(QStringLiteral("timelineCanvas"));
        setFixedHeight(kTimelineCanvasHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        painter_->paint(p, QSizeF(width(), height()), tokens());
    }

private:
    std::shared_ptr<const SegmentTimelinePainter> painter_;
};

} // namespace

// ---- data ---------------------------------------------------------------------------------------

std::shared_ptr<const SegmentTimelineData> SegmentTimelineData::fromRows(const Json& rows) {
    // Null stands for nothing to show; load() turns it into the empty state, in which the card
    // takes no space.
    if (!rows.is_array() || rows.empty()) return nullptr;
    auto d = std::make_shared<SegmentTimelineData>();
    const size_t n = rows.size();
    d->elapsedSeconds.reserve(n);
    d->sequenceIndexes.reserve(n);
    d->speeds.reserve(n);
    d->accelerations.reserve(n);
    bool anyAccel = false;
    for (const Json& row : rows) {
        d->elapsedSeconds.push_back(timelineNumber(row, "elapsed_seconds"));
        d->sequenceIndexes.push_back(int64_t(timelineNumber(row, "sequence_index")));
        d->speeds.push_back(timelineNumber(row, "velocity"));
        const double a = timelineNumber(row, "acceleration");
        // Folds two fields into one signed series. A row with acceleration 0 and deceleration 2.5
        // becomes -2.5; when both are 0 or missing the result still compares equal to 0, so it
        // does not count as a reading.
        const double accel = a != 0 ? a : -timelineNumber(row, "deceleration");
        anyAccel = anyAccel || accel != 0;
        d->accelerations.push_back(accel);
    }
    // Only when no row has a nonzero value in either field is the series derived from times and
    // speeds; a single nonzero reading keeps the recorded one.
    if (!anyAccel) d->accelerations = accelerationFromVelocity(d->elapsedSeconds, d->speeds);
    d->timeline = CompressedTimeline::build(d->elapsedSeconds, d->speeds);
    return d;
}

int64_t SegmentTimelineData::peakSpeedIndex() const {
    // Computed on the first call and kept, including the -1 of an empty series, so the speeds must
    // not change after that.
    if (!peakSpeed_) peakSpeed_ = firstMaxIndex(speeds);
    return *peakSpeed_;
}

int64_t SegmentTimelineData::peakAccelerationIndex() const {
    if (!peakAccel_) peakAccel_ = firstMaxIndex(accelerations);
    return *peakAccel_;
}

std::pair<double, std::optional<double>> segmentTimelineThresholds(const SpeedBandScheme& bands) {
    // A sprint threshold of 0 means there is none; the painter then leaves out both the sprint
    // line and the sprint dots.
    if (bands.bands.empty()) return {0, std::nullopt};
    // The last band counts as the sprint band, so the result depends on the order of the bands.
    const double sprint = bands.bands.back().minMs;
    std::optional<double> second;
    // With five bands this is the minimum of the fourth. With fewer than three bands there is no
    // second line.
    if (bands.bands.size() >= 3) second = bands.bands[bands.bands.size() - 2].minMs;
    return {sprint, second};
}

std::pair<QString, QString> segmentTimelineThresholdLabels(const SpeedBandScheme& bands, SpeedUnit unit) {
    const auto label = [unit](const SpeedBand& b) { return b.name + QLatin1Char(' ') + formatSpeedWithUnit(unit, b.minMs); };
    if (bands.bands.empty()) return {};
    const size_t n = bands.bands.size();
    // Chooses the bands by the same rule as segmentTimelineThresholds(), so each label belongs to
    // its line; the two must change together.
    return {label(bands.bands[n - 1]), n >= 3 ? label(bands.bands[n - 2]) : QString()};
}

std::vector<SegmentModel> segmentTimelineDisplaySegments(const std::vector<SegmentModel>& segments) {
    std::vector<SegmentModel> out;
    for (const SegmentModel& s : segments) {
        // Untitled segments are skipped before counting, so they do not use up any of the eight
        // places. The position in this filtered list also decides a segment's colour.
        if (!s.title || s.title->isEmpty()) continue;
        out.push_back(s);
        if (out.size() == 8) break;
    }
    return out;
}

QString segmentTimelinePeakText(const std::optional<QString>& value, std::optional<double> seconds) {
    QString out = QStringLiteral("PEAK ") + value.value_or(QStringLiteral("—"));
    // The time is added only when there is a value to go with it: without one the text stays "PEAK
    // —" even if the moment is known.
    if (value && seconds) out += QStringLiteral(" @ ") + formatTimelineElapsed(*seconds);
    return out;
}

// ---- painting -----------------------------------------------------------------------------------

SegmentTimelinePainter::SegmentTimelinePainter(SegmentTimelinePaintInputs in) : in_(std::move(in)) {
    // Without data the scales are left alone; paint() and tracePoints() make the same check before
    // using them.
    if (!in_.data) return;
    const std::vector<double>& speeds = in_.data->speeds;
    const double top = speeds.empty() ? 0 : *std::max_element(speeds.begin(), speeds.end());
    // Leaves 5% above the fastest sample and 15% above the sprint line, and never falls below 1,
    // which also keeps speedY() from dividing by zero. With a top of 8 and a threshold of 7 the
    // candidates are 8.4 and 8.05, so the scale ends at 8.4.
    speedMax_ = std::max({top * 1.05, in_.sprintThreshold * 1.15, 1.0});
    std::vector<double> mags;
    mags.reserve(in_.data->accelerations.size());
    for (double a : in_.data->accelerations) mags.push_back(std::abs(a));
    double q = 0;
    if (!mags.empty()) {
        // Picks the 99th percentile of the magnitudes rather than the maximum, so a lone spike
        // does not flatten the rest of the trace. With 200 samples k is 198, the second largest;
        // with one sample it is 0.
        const size_t k = std::min(mags.size() - 1, size_t(double(mags.size()) * 0.99));
        // Only the k-th element has to be in its sorted place, which is cheaper than a full sort.
        // It reorders mags, a copy, so the series itself keeps its order in time.
        std::nth_element(mags.begin(), mags.begin() + std::ptrdiff_t(k), mags.end());
        q = mags[k];
    }
    // The floor of 3.9 keeps the fixed lines at 3.0 and -3.0 inside the plot, at most about 27.7
    // from its middle.
    accelMax_ = std::max(q * 1.1, 3.9);
}

// Reads the data without a null check, so callers have to make sure there is some first.
const std::vector<double>& SegmentTimelinePainter::series() const {
    return in_.mode == TimelineMode::velocity ? in_.data->speeds : in_.data->accelerations;
}

// Zero lies on the bottom edge at 72 and speedMax_ on the top edge at 0, as y grows downwards;
// values outside the range stick to the edge.
double SegmentTimelinePainter::speedY(double v) const { return kTimelinePlotHeight - std::clamp(v / speedMax_, 0.0, 1.0) * kTimelinePlotHeight; }

// Zero lies in the middle at 36. Spikes beyond accelMax_, which the percentile scale allows for,
// are held at the top or bottom edge.
double SegmentTimelinePainter::accelY(double a) const {
    return kTimelinePlotHeight / 2 - std::clamp(a / accelMax_, -1.0, 1.0) * kTimelinePlotHeight / 2;
}

double SegmentTimelinePainter::xOf(double seconds, double plotWidth) const { return in_.data->timeline.xOf(seconds) * plotWidth; }

// Thins the series to one point per pixel column, keeping the sample with the largest magnitude,
// so short peaks survive. Samples at x 10.2, 10.7 and 11.1 with values 3, 5 and 4 give two points:
// 5 at 10.7 and 4 at 11.1. It compares only with the current column, so it relies on times in
// ascending order.
std::vector<QPointF> SegmentTimelinePainter::tracePoints(double width) const {
    std::vector<QPointF> out;
    const double plotW = width - kTimelineRightGutter;
    if (!in_.data || plotW <= 0) return out;
    const std::vector<double>& values = series();
    const std::vector<double>& t = in_.data->elapsedSeconds;
    const bool speed = in_.mode == TimelineMode::velocity;
    out.reserve(size_t(plotW) + 2);
    size_t kept = 0;
    double keptX = 0;
    int64_t column = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = xOf(t[i], plotW);
        const auto c = int64_t(std::floor(x));
        if (i == 0) {
            kept = 0, keptX = x, column = c;
            continue;
        }
        if (c == column) {
            // The kept sample brings its own x rather than the column's, so the trace passes where
            // the peak dots are drawn. On a tie the earlier sample stays.
            if (std::abs(values[i]) > std::abs(values[kept])) kept = i, keptX = x;
            continue;
        }
        out.emplace_back(keptX, speed ? speedY(values[kept]) : accelY(values[kept]));
        kept = i, keptX = x, column = c;
    }
    // The loop emits a column only when the next one begins, so the last column is added here.
    if (!values.empty()) out.emplace_back(keptX, speed ? speedY(values[kept]) : accelY(values[kept]));
    return out;
}

std::pair<double, double> SegmentTimelinePainter::segmentSeconds(const SegmentModel& s) const {
    const SegmentTimelineData& d = *in_.data;
    const auto toSeconds = [&](double percent) {
        // Percentages are resolved through the sequence indexes when the last one is positive.
        // Rows without that field read as 0 and fall back to a share of the total time: 25% of
        // 3600 seconds is 900.
        if (!d.sequenceIndexes.empty() && d.sequenceIndexes.back() > 0)
            return segmentPercentToElapsedSeconds(d.sequenceIndexes, d.elapsedSeconds, percent);
        return d.timeline.totalSeconds() * std::clamp(percent / 100.0, 0.0, 1.0);
    };
    // A segment without a start begins at 0%, and one without an end runs to 100%.
    return {toSeconds(s.start.value_or(0.0)), toSeconds(s.end.value_or(100.0))};
}

void SegmentTimelinePainter::paint(QPainter& p, const QSizeF& size, const KvTokens& t) const {
    const double W = size.width();
    const double plotW = W - kTimelineRightGutter;
    if (!in_.data || plotW <= 0) return;
    const bool speed = in_.mode == TimelineMode::velocity;
    const SegmentTimelineData& d = *in_.data;
    // Segment bands.
    std::vector<std::pair<double, double>> bands;
    for (size_t i = 0; i < in_.segments.size(); ++i) {
        const auto [s, e] = segmentSeconds(in_.segments[i]);
        const double x1 = xOf(s, plotW), x2 = xOf(e, plotW);
        // Kept in step with in_.segments, because the label pass further down looks up its band by
        // the same index.
        bands.emplace_back(x1, x2);
        QColor c = timelineSegmentColor(t, i);
        QColor fill = c;
        fill.setAlphaF(0.07);
        p.fillRect(QRectF(x1, 0, x2 - x1, kTimelinePlotHeight), fill);
        p.fillRect(QRectF(x1, 0, 1, kTimelinePlotHeight), c);
        p.fillRect(QRectF(x2 - 1, 0, 1, kTimelinePlotHeight), c);
    }
    // Thresholds.
    const TextStyle labelStyle = KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700});
    const auto threshold = [&](double y, const QColor& colour, const QString& text, bool inside = false) {
        QPen pen(t.lineStrong, 1);
        pen.setDashPattern({3, 3});
        p.setPen(pen);
        p.drawLine(QPointF(0, y), QPointF(plotW, y));
        // A named line is labelled just above it at the plot's right end, on the card's surface; a
        // bare value in the gutter.
        QRectF box(plotW + 6, y - 6, kTimelineRightGutter - 6, 12);
        if (inside) {
            // The extra 6 is the padding of the surface patch, 3 on each side, which is taken off
            // again before the text is drawn.
            const double w = KvText::measure(labelStyle, text).width() + 6;
            box = QRectF(plotW - 4 - w, y - 13, w, 12);
            p.fillRect(box, t.surface);
            box.adjust(3, 0, -3, 0);
        }
        KvText::draw(p, box, labelStyle.copyWith({.color = t.readable(colour, t.surface)}), text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    };
    if (speed) {
        if (in_.sprintThreshold > 0) threshold(speedY(in_.sprintThreshold), t.red, in_.sprintLabel, true);
        if (in_.secondThreshold) threshold(speedY(*in_.secondThreshold), t.amber, in_.secondLabel, true);
    } else {
        p.fillRect(QRectF(0, accelY(0), plotW, 1), t.line);
        threshold(accelY(3.0), t.amber, QStringLiteral("3.0"));
        threshold(accelY(-3.0), t.blue, QStringLiteral("-3.0"));
    }
    p.save();
    // Confines trace and dots to the plot plus one pixel around it. The axis labels start at 78,
    // below this clip, so the restore has to come before them.
    p.setClipRect(QRectF(-1, -1, plotW + 2, kTimelinePlotHeight + 2));
    // Trace.
    const std::vector<QPointF> pts = tracePoints(W);
    if (!pts.empty()) {
        QPainterPath path(pts.front());
        for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
        // The fill closes against the zero line: the bottom edge for speed, the middle for
        // acceleration, where it lies above and below the line.
        const double base = speed ? speedY(0) : accelY(0);
        QPainterPath area = path;
        area.lineTo(pts.back().x(), base);
        area.lineTo(pts.front().x(), base);
        area.closeSubpath();
        QColor fill = t.accent;
        fill.setAlphaF(0.12);
        p.fillPath(area, fill);
        // Stroked as its segments with square ends, which the raster engine draws as wide lines
        // directly; a 1.3-wide path would go through the general stroker, a join per column.
        std::vector<QLineF> segments;
        segments.reserve(pts.size());
        for (size_t i = 1; i < pts.size(); ++i) segments.emplace_back(pts[i - 1], pts[i]);
        p.setPen(QPen(t.accent, 1.3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawLines(segments.data(), int(segments.size()));
    }
    // Effort peaks.
    p.setPen(Qt::NoPen);
    const auto dots = [&](const std::vector<int64_t>& idx, const QColor& colour) {
        p.setBrush(colour);
        for (int64_t i : idx) {
            // The indexes refer to the full series, not to the thinned points of the trace.
            const double v = series()[size_t(i)];
            p.drawEllipse(QPointF(xOf(d.elapsedSeconds[size_t(i)], plotW), speed ? speedY(v) : accelY(v)), 2.5, 2.5);
        }
    };
    if (speed) {
        if (in_.sprintThreshold > 0) dots(effortPeaks(d.speeds, in_.sprintThreshold), t.red);
    } else {
        dots(effortPeaks(d.accelerations, 3), t.amber);
        // Decelerations are found by running the same search on the negated series. The dots still
        // land below the middle, because their height is read from series(), which keeps the
        // original sign.
        std::vector<double> negated(d.accelerations.size());
        std::transform(d.accelerations.begin(), d.accelerations.end(), negated.begin(), [](double a) { return -a; });
        dots(effortPeaks(negated, 3), t.blue);
    }
    p.restore();
    // Segment labels.
    const TextStyle segStyle = KvTheme::monoStyle({.fontSize = 9, .fontWeight = 800});
    for (size_t i = 0; i < in_.segments.size(); ++i) {
        const double bw = bands[i].second - bands[i].first;
        // A band narrower than 30 gets no label. Otherwise the text starts 6 in from the left and
        // may use the width less 8, which leaves 2 free on the right.
        if (bw < 30) continue;
        const QString text = timelineLine(in_.segments[i].title.value_or(QString()).toUpper(), segStyle, std::max(0.0, bw - 8), 1.0);
        const QColor colour = timelineSegmentColor(t, i);
        // The 0.07 repeats the opacity of the band fill, so the label's contrast is judged against
        // the colour actually behind it.
        const QColor under = mixColor(t.surface, colour, 0.07);
        KvText::draw(p, QRectF(bands[i].first + 6, 2, std::max(0.0, bw - 8), 12), segStyle.copyWith({.color = t.readable(colour, under)}), text,
                     {.alignment = Qt::AlignLeft | Qt::AlignTop});
    }
    // Axis.
    const TextStyle axisStyle = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600});
    const double axisY = kTimelinePlotHeight + 6;
    std::vector<QRectF> reserved;
    const CompressedTimeline& tl = d.timeline;
    for (size_t i = 0; i < tl.spans.size(); ++i) {
        // The durations of compressed spans are placed first and reserve their room; ordinary
        // ticks have to give way to them.
        if (!tl.spans[i].compressed) continue;
        const QString text = formatTimelineElapsed(tl.spans[i].end - tl.spans[i].start);
        const double w = KvText::measure(axisStyle, text, KvText::kUnbounded).width();
        // Centres the label on its span: one from 0.4 to 0.5 of a plot 500 wide is labelled around
        // x 225.
        const double cx = (tl.xStarts[i] + tl.xEnds[i]) / 2 * plotW;
        const QRectF box(cx - w / 2, axisY, w, 14);
        KvText::draw(p, box, axisStyle.copyWith({.color = t.readable(t.inkMuted, t.surface)}), text, {.alignment = Qt::AlignCenter});
        reserved.push_back(box.adjusted(-4, -4, 4, 4));
    }
    for (double tick : tl.ticks()) {
        const QString text = formatTimelineElapsed(tick);
        const double w = KvText::measure(axisStyle, text, KvText::kUnbounded).width();
        double left = xOf(tick, plotW) - w / 2;
        // std::clamp needs a lower bound no greater than the upper one, so a label wider than the
        // canvas is handled separately.
        if (w > W) left = 0;
        else left = std::clamp(left, 0.0, W - w);
        const QRectF box(left, axisY, w, 14);
        const QRectF grown = box.adjusted(-4, -4, 4, 4);
        // Both rectangles were grown by 4, so a tick whose label would come closer than 8 to an
        // earlier one is left out.
        if (std::any_of(reserved.begin(), reserved.end(), [&](const QRectF& r) { return r.intersects(grown); })) continue;
        KvText::draw(p, box, axisStyle.copyWith({.color = t.readable(t.inkSubtle, t.surface)}), text, {.alignment = Qt::AlignCenter});
        reserved.push_back(grown);
    }
}

// ---- the chart ----------------------------------------------------------------------------------

MacOSSegmentOverviewChart::MacOSSegmentOverviewChart(ProviderContainer& container, Inputs inputs, QWidget* parent)
    : KvWidget(parent), container_(container), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("segmentOverviewChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(0);
    unitWatch_ = container_.listen(speedUnitProvider, [this](const SpeedUnit&) { rebuild(); });
    spawn(load(), "MacOSSegmentOverviewChart.load");
}

// Clears the flag shared with any load still waiting, so that it ends without touching the
// destroyed chart.
MacOSSegmentOverviewChart::~MacOSSegmentOverviewChart() {
    *alive_ = false;
    // Ends the subscription, whose callback captures this and would otherwise call rebuild() on a
    // destroyed chart.
    unitWatch_.close();
}

void MacOSSegmentOverviewChart::setInputs(Inputs inputs) {
    // Must be worked out before in_ is overwritten. Other changes, such as segments, bands or
    // counts, only need a rebuild from the data already held.
    const bool reload = inputs.sessionDataId != in_.sessionDataId || inputs.changeMarker != in_.changeMarker;
    in_ = std::move(inputs);
    if (reload) spawn(load(), "MacOSSegmentOverviewChart.load");
    else rebuild();
}

void MacOSSegmentOverviewChart::setMode(TimelineMode mode) {
    // Tapping the mode already chosen does nothing, which spares a rebuild.
    if (mode_ == mode) return;
    mode_ = mode;
    rebuild();
}

KvButtonBase* MacOSSegmentOverviewChart::toggle(const QString& label) const {
    for (auto* b : findChildren<KvButtonBase*>(QStringLiteral("timelineToggle")))
        if (b->accessibleName() == label) return b;
    return nullptr;
}

QCoro::Task<void> MacOSSegmentOverviewChart::load() {
    // The coroutine holds its own reference to the flag, so it can still be read after the chart
    // is gone.
    const std::shared_ptr<bool> alive = alive_;
    // Numbers the loads so that only the newest one may deliver: if load 4 starts while load 3 is
    // waiting, load 3 finds a different number on return and drops its result.
    const int generation = ++generation_;
    ++loads_;
    state_ = State::loading;
    rebuild();
    std::shared_ptr<const SegmentTimelineData> data;
    bool failed = false;
    try {
        std::optional<Json> rows = co_await loadTimelineCacheRows(&container_, in_.sessionDataId);
        // When the cache has no rows, data stays null without an error, and the state becomes
        // empty rather than failed.
        if (rows) {
            // Reading a long session's rows, and releasing them, take longer than a frame: on a worker.
            QFuture<std::shared_ptr<const SegmentTimelineData>> building = QtConcurrent::run(&timelineFromOwnedRows, std::move(*rows));
            rows.reset();
            data = co_await building;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // The flag has to be tested first, since generation_ is a member and may be read only while
    // the chart exists.
    if (!*alive || generation != generation_) co_return;
    data_ = failed ? nullptr : data;
    state_ = failed ? State::failed : (data_ ? State::data : State::empty);
    rebuild();
}

void MacOSSegmentOverviewChart::rebuild() {
    if (content_) {
        content_->hide();
        // Deletion is deferred because a rebuild can be started by a toggle inside this content,
        // whose signal is still being delivered. Hiding it takes it off the screen right away.
        content_->deleteLater();
        content_ = nullptr;
    }
    stats_.clear();
    painter_.reset();
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (state_ == State::empty) {
        // An empty cache takes no space.
        setFixedHeight(0);
        hide();
        return;
    }
    // Lifts the fixed height of 0 that an earlier empty state may have set; without this the card
    // would stay collapsed after a reload that finds data.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    show();
    content_ = new QWidget(this);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    layout->addWidget(content_);
    if (state_ == State::loading) {
        // The layout margins add 14 above and 12 below, the 26 taken off here, so the loading card
        // is 130 high overall.
        content_->setFixedHeight(130 - 26);
        auto* spinner = new KvSpinner(18, 2);
        v->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (state_ == State::failed) {
        auto* l = new KvLabel(QStringLiteral("SESSION TIMELINE"), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink);
        l->setReadableOn(KvColor::surface);
        v->addWidget(l);
        auto* failed = new KvLabel(QStringLiteral("LOAD FAILED"), timelineSmall(700), KvColor::inkSubtle);
        failed->setObjectName(QStringLiteral("timelineFailed"));
        failed->setReadableOn(KvColor::surface);
        failed->setAlignment(Qt::AlignCenter);
        v->addSpacing(8);
        v->addWidget(failed);
        v->addSpacing(8);
        return;
    }
    // Only the data state gets this far, so data_ is not null from here on.
    const SpeedUnit unit = container_.read(speedUnitProvider);
    const auto [sprint, second] = segmentTimelineThresholds(in_.speedBands);
    const auto [sprintLabel, secondLabel] = segmentTimelineThresholdLabels(in_.speedBands, unit);
    const std::vector<SegmentModel> shown = segmentTimelineDisplaySegments(in_.segments);
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    auto* title = new KvLabel(QStringLiteral("SESSION TIMELINE"), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink);
    title->setReadableOn(KvColor::surface);
    header->addWidget(title);
    const CompressedTimeline& tl = data_->timeline;
    const auto stat = [&](const QString& caption, const QString& value, KvColor colour, const QString& tail = {}) {
        // stats_ records the full text, such as "SPRINTS 4", while the widget gets trimmed parts,
        // because its layout provides the spacing.
        stats_ << caption + value + tail;
        header->addWidget(timelineStat(caption.trimmed(), value, colour, tail.trimmed()));
    };
    stat(QStringLiteral("ACTIVE "), formatTimelineElapsed(tl.activeSeconds()), KvColor::ink, QStringLiteral(" / ") + formatTimelineElapsed(tl.totalSeconds()));
    const auto count = [](std::optional<int64_t> v) { return v ? QString::number(*v) : QStringLiteral("—"); };
    const auto peak = [&](std::optional<QString> value, int64_t index) {
        // An index of -1 from an empty series becomes no time at all instead of an invalid lookup.
        const std::optional<double> at = index >= 0 ? std::optional<double>(data_->elapsedSeconds[size_t(index)]) : std::nullopt;
        const QString text = segmentTimelinePeakText(value, at);
        stats_ << text;
        const QString v = value.value_or(QStringLiteral("—"));
        // Cuts "PEAK " and the value from the front, leaving only the part with the time, which is
        // drawn in the subtle ink. This depends on the exact wording of segmentTimelinePeakText().
        const QString tail = text.mid(QStringLiteral("PEAK ").size() + v.size());
        header->addWidget(timelineStat(QStringLiteral("PEAK"), v, KvColor::ink, tail.trimmed()));
    };
    if (mode_ == TimelineMode::velocity) {
        stat(QStringLiteral("SPRINTS "), count(in_.sprintCount), KvColor::red);
        peak(in_.peakSpeed ? std::optional<QString>(metricText(metricDef(QStringLiteral("max_speed_ms")), *in_.peakSpeed, {.speed = unit}))
                           : std::nullopt,
             data_->peakSpeedIndex());
    } else {
        stat(QStringLiteral("ACCELS "), count(in_.accelerationCount), KvColor::amber);
        stat(QStringLiteral("DECELS "), count(in_.decelerationCount), KvColor::blue);
        peak(in_.peakAcceleration ? std::optional<QString>(metricText(metricDef(QStringLiteral("max_acceleration")), *in_.peakAcceleration, {}))
                                  : std::nullopt,
             data_->peakAccelerationIndex());
    }
    header->addStretch(1);
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(4);
    for (const auto& [label, m] : {std::pair{QStringLiteral("SPEED"), TimelineMode::velocity}, std::pair{QStringLiteral("ACCEL"), TimelineMode::acceleration}}) {
        auto* b = timelineModeToggle(label, mode_ == m);
        const TimelineMode mode = m;
        connect(b, &KvButtonBase::tapped, this, [this, mode] { setMode(mode); });
        toggles->addWidget(b);
    }
    header->addLayout(toggles);
    v->addLayout(header);
    // The painter takes a fixed copy of its inputs, so a change of mode, unit or segments reaches
    // the canvas only through another rebuild.
    painter_ = std::make_shared<const SegmentTimelinePainter>(
        SegmentTimelinePaintInputs{.mode = mode_,
                                   .data = data_,
                                   .secondThreshold = second,
                                   .sprintThreshold = sprint,
                                   .secondLabel = secondLabel,
                                   .sprintLabel = sprintLabel,
                                   .segments = shown,
                                   .speedUnit = unit});
    v->addWidget(new TimelineCanvas(painter_));
    // A child created under a parent that is already on screen is not visible yet, so it is shown
    // here; otherwise it appears together with the chart.
    if (isVisible()) content_->show();
}

void MacOSSegmentOverviewChart::paintEvent(QPaintEvent*) {
    if (state_ == State::empty) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    // The inset of half a pixel centres the one-pixel border on whole pixels, which keeps it sharp
    // and inside the widget.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
}

} // namespace kv
