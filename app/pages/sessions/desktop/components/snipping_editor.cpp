/*
 * Holds the arithmetic behind cutting a recording into segments. Positions are percentages of the
 * point list, and chart pixels, typed times and point indexes are converted to or from them. The
 * figures are prepared once, when a point list is handed over, so that window queries afterwards
 * read prefix sums and block maxima instead of rescanning the points. The editing steps work on
 * one shared list and an optional selected index into it, so a step that changes the order or
 * number of segments has to keep that index pointing at the right entry.
 */
#include "app/pages/sessions/desktop/components/snipping_editor.h"

#include "app/models/load_management/segment_timing.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kv {

QString snippingSegmentName(const SnippingSegment& segment, int index) {
    if (segment.title) return *segment.title;
    return QStringLiteral("Segment ") + QString::number(index + 1);
}

QColor snippingSegmentColor(int index) {
    static constexpr quint32 kColors[] = {0xFFFF4A3D, 0xFF3CD39E, 0xFFF9B43C, 0xFFEE4A78, 0xFF9C27B0, 0xFF009688, 0xFF3F51B5, 0xFFE91E63};
    // C++ keeps the sign of the dividend in %, so the second step lifts negatives into range: -1
    // gives 7, and 9 gives 1.
    const int i = ((index % 8) + 8) % 8;
    return QColor::fromRgba(kColors[i]);
}

namespace SnippingChartGeometry {
double xOf(double percent, double w) { return kLeft + plotWidth(w) * percent / 100.0; }
double positionAt(double x, double w) {
    const double pw = plotWidth(w);
    // A chart no wider than its two insets (66 px) has no plot to divide by.
    if (pw <= 0) return 0;
    return std::clamp((x - kLeft) / pw * 100.0, 0.0, 100.0);
}
} // namespace SnippingChartGeometry

// Figures -------------------------------------------------------------------------------------

SnippingPointStats::SnippingPointStats(SharedGpsPoints points) : points_(std::move(points)) {
    if (!points_) return;
    const std::vector<GPSDataPoint>& p = *points_;
    n_ = int64_t(p.size());
    distance_.resize(p.size() + 1);
    velocity_.resize(p.size() + 1);
    // Rounds up so a partial last block gets its own entry: 1000 points need 4 blocks, the last
    // covering 768 to 999.
    blockMax_.assign(size_t((n_ + kBlock - 1) / kBlock), 0.0);
    double d = 0, v = 0;
    distance_[0] = velocity_[0] = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        d += p[i].distance();
        v += p[i].velocity();
        distance_[i + 1] = d;
        velocity_[i + 1] = v;
        double& m = blockMax_[i / size_t(kBlock)];
        // The first point of a block is stored unconditionally, so the initial 0.0 never competes
        // with real values.
        if (i % size_t(kBlock) == 0 || p[i].velocity() > m) m = p[i].velocity();
    }
}

const std::vector<GPSDataPoint>& SnippingPointStats::points() const {
    // Static, so the returned reference stays valid when there is no list.
    static const std::vector<GPSDataPoint> none;
    return points_ ? *points_ : none;
}

double SnippingPointStats::maxSpeed() const { return n_ ? rangeMax(0, n_) : 0; }

Duration SnippingPointStats::duration() const {
    if (!n_) return Duration();
    const auto& p = *points_;
    return Duration::fromMicroseconds(p.back().timestampUs() - p.front().timestampUs());
}

// Needs 0 <= a < b <= n_, because it reads point a before any check. Loose points up to a block
// boundary are scanned, whole blocks come from blockMax_, then the tail is scanned. For [255, 513)
// that is point 255, block 1 and point 512.
double SnippingPointStats::rangeMax(int64_t a, int64_t b) const {
    const auto& p = *points_;
    double m = p[size_t(a)].velocity();
    int64_t i = a;
    while (i < b && i % kBlock != 0) m = std::max(m, p[size_t(i++)].velocity());
    while (i + kBlock <= b) {
        m = std::max(m, blockMax_[size_t(i / kBlock)]);
        i += kBlock;
    }
    while (i < b) m = std::max(m, p[size_t(i++)].velocity());
    return m;
}

SnippingPointStats::Window SnippingPointStats::window(int64_t a, int64_t b) const {
    a = std::clamp<int64_t>(a, 0, n_);
    b = std::clamp<int64_t>(b, 0, n_);
    Window w;
    // An empty or reversed range returns zeros here, before the average would divide by zero and
    // rangeMax would read a point.
    if (b <= a) return w;
    const auto& p = *points_;
    w.count = b - a;
    w.distance = distance_[size_t(b)] - distance_[size_t(a)];
    w.averageSpeed = (velocity_[size_t(b)] - velocity_[size_t(a)]) / double(w.count);
    w.maxSpeed = rangeMax(a, b);
    // b is exclusive, so the last point is b - 1; a window of one point lasts zero.
    w.duration = Duration::fromMicroseconds(p[size_t(b - 1)].timestampUs() - p[size_t(a)].timestampUs());
    return w;
}

SnippingPointStats::Window SnippingPointStats::segmentWindow(double start, double end) const {
    if (!n_) return {};
    // std::round takes halves away from zero.
    const int64_t a = std::clamp<int64_t>(int64_t(std::round(double(n_) * start / 100.0)), 0, n_ - 1);
    // The end is exclusive and may reach n_, while the start stops at n_ - 1, so 100 to 100 still
    // holds the last point.
    const int64_t b = std::clamp<int64_t>(int64_t(std::round(double(n_) * end / 100.0)), 0, n_);
    return window(a, b);
}

// Times ---------------------------------------------------------------------------------------

namespace SnippingTimes {

QString clock(const DateTime& time) {
    const DateTime local = time.toLocal();
    return QStringLiteral("%1:%2:%3")
        .arg(local.hour(), 2, 10, QLatin1Char('0'))
        .arg(local.minute(), 2, 10, QLatin1Char('0'))
        .arg(local.second(), 2, 10, QLatin1Char('0'));
}

QString atPosition(const std::vector<GPSDataPoint>& points, double percent) {
    if (points.empty()) return QStringLiteral("00:00:00");
    return clock(points[size_t(segmentPercentToIndex(int64_t(points.size()), percent))].timestamp());
}

QString formatDuration(const Duration& d) {
    const int64_t h = d.inHours();
    const int64_t m = d.inMinutes() % 60;
    const int64_t s = d.inSeconds() % 60;
    // From one hour on the seconds are dropped: 3930 s is 65 minutes, shown as "1h 5m".
    if (h >= 1) return QStringLiteral("%1h %2m").arg(h).arg(m);
    if (m < 1) return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m %2s").arg(m).arg(s);
}

QString segmentDuration(const std::vector<GPSDataPoint>& points, double start, double end) {
    if (points.empty()) return QStringLiteral("0s");
    const int64_t n = int64_t(points.size());
    const int64_t us = points[size_t(segmentPercentToIndex(n, end))].timestampUs() - points[size_t(segmentPercentToIndex(n, start))].timestampUs();
    const Duration d = Duration::fromMicroseconds(us);
    const int64_t minutes = d.inMinutes();
    const int64_t seconds = d.inSeconds() % 60;
    if (minutes < 1) return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(minutes).arg(seconds);
}

std::optional<double> timestampToPercent(const std::vector<GPSDataPoint>& points, const QString& text, bool isEnd) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        // toInt refuses fractions such as "59.5", and the sign check refuses "-1"; single digits
        // pass.
        if (!ok || values[i] < 0) return std::nullopt;
    }
    const int h = values[0], m = values[1], s = values[2];
    if (m > 59 || s > 59) return std::nullopt;
    if (points.empty()) return std::nullopt;
    const DateTime first = points.front().timestamp().toLocal();
    if ((points.back().timestampUs() - points.front().timestampUs()) / 1000000 <= 0) return std::nullopt;
    // The typed time counts from local midnight of the first point's day. Hours have no upper
    // limit, so half past midnight on the following day is typed as 24:30:00.
    const DateTime midnight = DateTime::local(first.year(), first.month(), first.day());
    const DateTime candidate = midnight.add(Duration::fromSeconds(int64_t(h) * 3600 + int64_t(m) * 60 + s));
    // Typed times have no fraction, so a start up to just under a second early is accepted: with a
    // first point at 09:00:00.400, "09:00:00" passes and "08:59:59" does not.
    if (first.microsecondsSinceEpoch() - candidate.microsecondsSinceEpoch() >= 1000000) return std::nullopt;
    const int64_t n = int64_t(points.size());
    return timestampToSegmentPercent(candidate, n, [&points](int64_t i) { return points[size_t(i)].timestamp(); }, isEnd);
}

} // namespace SnippingTimes

// Editing -------------------------------------------------------------------------------------

namespace {
SnippingSegment snippingFromModel(const SegmentModel& m) {
    return {m.id, m.title, m.start.value_or(0.0), m.end.value_or(100.0)};
}
} // namespace

// Takes the list as it comes, without the segment limit or sorting, and leaves the selection
// alone; replace() clears it because the index referred to the old list.
void SnippingEditor::load(const std::vector<SegmentModel>& existing) {
    segments.clear();
    for (const SegmentModel& m : existing) segments.push_back(snippingFromModel(m));
}

void SnippingEditor::replace(const std::vector<SegmentModel>& detected) {
    load(detected);
    selected.reset();
}

QString SnippingEditor::tapChart(double percent) {
    const double p = std::clamp(percent, 0.0, 100.0);
    // Checked before the limit, so the marker can be moved even when the list is full.
    if (splitMode) {
        splitMarker = p;
        return {};
    }
    if (int(segments.size()) >= kMaxSegments) return kMaximumText;
    // Above 100 - 0.5 no end keeps the shortest length: refused rather than clamped over an
    // empty range.
    if (p > 100.0 - kMinLength) return kNoSpaceText;
    // The refusal above guarantees that the lower bound does not exceed 100, which std::clamp
    // requires. A tap at 95 gives 95 to 100 and one at 99.5 gives 99.5 to 100.
    const double end = std::clamp(p + kTapLength, p + kMinLength, 100.0);
    segments.push_back({std::nullopt, std::nullopt, p, end});
    std::stable_sort(segments.begin(), segments.end(), [](const SnippingSegment& a, const SnippingSegment& b) { return a.start < b.start; });
    // Sorting moved the new segment, so it is found again by its unchanged values. Among identical
    // ranges the first one is selected, which can be an older segment.
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].start == p && segments[i].end == end) {
            selected = int(i);
            break;
        }
    return {};
}

QString SnippingEditor::add() {
    if (int(segments.size()) >= kMaxSegments) return kMaximumText;
    // Starts one percent after the last list entry. After 98.5 that is 99.5, which just fits; in
    // split mode tapChart() moves the marker there instead.
    const double start = segments.empty() ? 0.0 : segments.back().end + 1.0;
    if (start >= 100.0) return kNoSpaceText;
    return tapChart(start);
}

double SnippingEditor::drag(double dx, double width) {
    const double pw = SnippingChartGeometry::plotWidth(width);
    return pw > 0 ? dx / pw * 100.0 : 0.0;
}

void SnippingEditor::dragStartHandle(int index, double dx, double width) {
    if (!valid(index)) return;
    SnippingSegment& s = segments[size_t(index)];
    // The latest start that keeps the shortest length. The list is not re-sorted during a drag, so
    // the index stays valid for the next movement.
    const double hi = s.end - kMinLength;
    if (hi < 0) return; // no start keeps the shortest length
    s.start = std::clamp(s.start + drag(dx, width), 0.0, hi);
}

void SnippingEditor::dragEndHandle(int index, double dx, double width) {
    if (!valid(index)) return;
    SnippingSegment& s = segments[size_t(index)];
    const double lo = s.start + kMinLength;
    if (lo > 100) return;
    s.end = std::clamp(s.end + drag(dx, width), lo, 100.0);
}

void SnippingEditor::dragBody(int index, double dx, double width) {
    if (!valid(index)) return;
    SnippingSegment& s = segments[size_t(index)];
    // The length is kept and the whole segment stops at an edge: 70 to 90 moved by 30 would be 100
    // to 120 and becomes 80 to 100.
    const double length = s.end - s.start;
    double start = s.start + drag(dx, width);
    if (start < 0) start = 0;
    double end = start + length;
    if (end > 100) {
        end = 100;
        start = 100 - length;
    }
    s.start = start;
    s.end = end;
}

std::optional<SnippingSegment> SnippingEditor::remove(int index) {
    if (!valid(index)) return std::nullopt;
    SnippingSegment removed = segments[size_t(index)];
    segments.erase(segments.begin() + index);
    // Entries after the removed one moved down by one, so a later selection follows: 2 becomes 1
    // when 0 is removed.
    if (selected) {
        if (*selected == index) selected.reset();
        else if (*selected > index) selected = *selected - 1;
    }
    return removed;
}

void SnippingEditor::restore(int index, const SnippingSegment& segment) {
    // The size itself is allowed and appends. A selection at or after the insertion point then
    // moves up, undoing the shift made by remove().
    index = std::clamp(index, 0, int(segments.size()));
    segments.insert(segments.begin() + index, segment);
    if (selected && *selected >= index) selected = *selected + 1;
}

void SnippingEditor::tapSidebar(int index) {
    if (!valid(index)) return;
    if (selected == index) selected.reset();
    else selected = index;
}

void SnippingEditor::selectFromChart(int index) {
    // Unlike a sidebar tap this does not toggle, so dragging a band that is already selected keeps
    // it selected.
    if (valid(index)) selected = index;
}

void SnippingEditor::setTitle(int index, std::optional<QString> title) {
    if (!valid(index)) return;
    // An empty title is stored as none, so the name falls back to the numbered one; a title of
    // spaces is kept.
    if (title && title->isEmpty()) title.reset();
    segments[size_t(index)].title = std::move(title);
}

void SnippingEditor::setRange(int index, double start, double end) {
    if (!valid(index)) return;
    segments[size_t(index)].start = start;
    segments[size_t(index)].end = end;
}

void SnippingEditor::toggleSplitMode() {
    splitMode = !splitMode;
    if (!splitMode) {
        splitMarker.reset();
        keptHalf = QStringLiteral("left");
    }
    // The selection is dropped both on entering and on leaving split mode.
    selected.reset();
}

void SnippingEditor::clearAll() {
    segments.clear();
    selected.reset();
}

} // namespace kv
