/*
 * Draws a recorded GPS track as a speed-coloured line, with the part after the replay position
 * faded. setPoints() keeps the points that have both coordinates and their bounds, and refresh()
 * turns the caller's index into the nearest drawable sample by time. Painting then scales the
 * bounds to the widget and draws track, markers and legend in that order, each over the last.
 * currentIndex_ counts in points_ while current_ counts in valid_, and the two must not be mixed.
 */
#include "app/components/gps_track_view.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// 999 days in microseconds, the limit for how far a sample may lie from the target time. The cast
// comes first because the product does not fit in 32 bits.
constexpr int64_t kGpsTrackSearchBoundUs = int64_t(999) * 24 * 3600 * 1000000;

// Maps degrees to pixels with one scale for both axes. Latitude grows upwards but y grows
// downwards, hence the subtraction from height: with scale 2, latMin 10, offsetY 5 and height 100,
// latitude 20 lands at y = 100 - (20 + 5) = 75.
struct GpsTrackMapping {
    double scale, offsetX, offsetY, lonMin, latMin, height;
    QPointF at(double lat, double lon) const {
        return {(lon - lonMin) * scale + offsetX, height - ((lat - latMin) * scale + offsetY)};
    }
};

} // namespace

GPSTrackView::GPSTrackView(std::vector<GPSDataPoint> points, int currentIndex, bool showCurrentPosition, double height, QWidget* parent)
    : KvWidget(parent), currentIndex_(currentIndex), showCurrent_(showCurrentPosition) {
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes last because it calls refresh(), which reads currentIndex_.
    setPoints(std::move(points));
}

void GPSTrackView::setPoints(std::vector<GPSDataPoint> points) {
    points_ = std::move(points);
    valid_.clear();
    valid_.reserve(points_.size());
    for (const auto& p : points_) {
        const auto lat = p.latitude(), lon = p.longitude();
        if (!lat || !lon) continue;
        // The first valid point seeds the bounds. With no valid point they keep their old values,
        // so readers must test valid_ before using them.
        if (valid_.empty()) {
            minLat_ = maxLat_ = *lat;
            minLon_ = maxLon_ = *lon;
        }
        minLat_ = std::min(minLat_, *lat);
        maxLat_ = std::max(maxLat_, *lat);
        minLon_ = std::min(minLon_, *lon);
        maxLon_ = std::max(maxLon_, *lon);
        valid_.push_back({*lat, *lon, p.velocity(), p.timestampUs()});
    }
    // Equal timestamps count as ordered. The result decides whether refresh() may use a binary
    // search.
    inTimeOrder_ = std::is_sorted(valid_.begin(), valid_.end(), [](const Sample& a, const Sample& b) { return a.us < b.us; });
    refresh();
}

void GPSTrackView::setCurrentIndex(int index) {
    if (index == currentIndex_) return;
    // Stored as given, even out of range; refresh() clamps it against the points present at that
    // time.
    currentIndex_ = index;
    refresh();
}

void GPSTrackView::setShowCurrentPosition(bool on) {
    showCurrent_ = on;
    update();
}

// Finds the valid sample nearest in time to the current point, which may itself lack coordinates.
// With points at 0, 1, 2 and 3 s and coordinates at 0 and 3 s, index 1 targets 1 s: the distances
// are 1 s and 2 s, so sample 0 is chosen.
void GPSTrackView::refresh() {
    current_ = 0;
    if (!valid_.empty() && !points_.empty()) {
        // Past the end the replay stands on the last sample.
        const size_t at = std::min(size_t(std::max(currentIndex_, 0)), points_.size() - 1);
        const int64_t target = points_[at].timestampUs();
        if (inTimeOrder_) {
            // The nearer neighbour of the target; a tie keeps the earlier, as the scan does.
            auto it = std::lower_bound(valid_.begin(), valid_.end(), target, [](const Sample& s, int64_t t) { return s.us < t; });
            size_t i = size_t(it - valid_.begin());
            // The target lies after the last valid sample, so that one is the nearest.
            if (i == valid_.size()) i = valid_.size() - 1;
            else if (i > 0 && std::abs(valid_[i - 1].us - target) <= std::abs(valid_[i].us - target)) --i;
            if (std::abs(valid_[i].us - target) < kGpsTrackSearchBoundUs) current_ = int(i);
        } else {
            // Out of order, every sample has to be compared. The strict test below keeps the first
            // of equally near ones, and current_ stays 0 if none is within the bound.
            int64_t best = kGpsTrackSearchBoundUs;
            for (size_t i = 0; i < valid_.size(); ++i) {
                const int64_t d = std::abs(valid_[i].us - target);
                if (d < best) {
                    best = d;
                    current_ = int(i);
                }
            }
        }
    }
    update();
}

GPSTrackView::SpeedClass GPSTrackView::speedClassOf(double v) {
    // The limits belong to the lower class: 4.0 is hsr, 2.0 is active and 1.0 is walk.
    return v > 4.0 ? SpeedClass::sprint : v > 2.0 ? SpeedClass::hsr : v > 1.0 ? SpeedClass::active : SpeedClass::walk;
}

QColor GPSTrackView::colorOf(SpeedClass c) {
    switch (c) {
    case SpeedClass::sprint: return argb(0xFFEE4A78);
    case SpeedClass::hsr: return argb(0xFFF9B43C);
    case SpeedClass::active: return argb(0xFFFF4A3D);
    case SpeedClass::walk: break;
    }
    return argb(0xFF9E9E9E);
}

// Gives the first reason why no track can be drawn, or an empty string when one can. A track with
// no spread in either direction counts as insufficient, as the scale divides by both ranges.
QString GPSTrackView::notice() const {
    if (points_.empty()) return QStringLiteral("No GPS data available");
    if (valid_.empty()) return QStringLiteral("No GPS coordinates in data");
    if (maxLat_ - minLat_ == 0 || maxLon_ - minLon_ == 0) return QStringLiteral("Insufficient GPS range");
    return {};
}

// Gives the position of a valid_ sample as paintChart() places it, so both mappings must change
// together. On false, out is left untouched.
bool GPSTrackView::project(size_t i, const QSizeF& size, QPointF& out) const {
    const double latRange = maxLat_ - minLat_, lonRange = maxLon_ - minLon_;
    if (i >= valid_.size() || latRange == 0 || lonRange == 0) return false;
    // The factor 1.2 leaves a tenth of the range free on each side. For ranges of 0.01 in 240 x
    // 120 px, the scale is min(20000, 10000) = 10000, the track is centred with offsetX 60, and
    // the westernmost point lands at x = 70.
    const double lonSpan = lonRange * 1.2, latSpan = latRange * 1.2;
    const double scale = std::min(size.width() / lonSpan, size.height() / latSpan);
    const GpsTrackMapping m{scale, (size.width() - lonSpan * scale) / 2, (size.height() - latSpan * scale) / 2,
                            minLon_ - lonRange * 0.1, minLat_ - latRange * 0.1, size.height()};
    out = m.at(valid_[i].lat, valid_[i].lon);
    return true;
}

void GPSTrackView::paintChart(QPainter& p, const QSizeF& size) {
    const KvTokens& t = tokens();
    const double scaleText = textScale();
    const bool dark = t.isDark();
    if (points_.empty() || valid_.empty()) {
        KvText::draw(p, QRectF(QPointF(0, 0), size), KvTheme::sansStyle({.fontSize = 14, .color = t.inkMuted}), notice(),
                     {.alignment = Qt::AlignCenter, .textScale = scaleText});
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), size);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.fillPath(clip, t.raised);
    // The saved state lets the clip be dropped before the border is drawn, in both ways out below;
    // otherwise the clip would cut the border.
    p.save();
    p.setClipPath(clip);
    const double latRange = maxLat_ - minLat_, lonRange = maxLon_ - minLon_;
    if (latRange == 0 || lonRange == 0) {
        const QColor ink = dark ? withOpacity(Qt::white, 0.54) : withOpacity(Qt::black, 0.54);
        KvText::draw(p, box, KvTheme::sansStyle({.fontSize = 14, .color = ink}), notice(), {.alignment = Qt::AlignCenter, .textScale = scaleText});
        p.restore();
        KvPaint::box(p, box, 6, Qt::transparent, withOpacity(t.lineStrong, 0.3));
        return;
    }
    const double lonSpan = lonRange * 1.2, latSpan = latRange * 1.2;
    const double scale = std::min(size.width() / lonSpan, size.height() / latSpan);
    const GpsTrackMapping m{scale, (size.width() - lonSpan * scale) / 2, (size.height() - latSpan * scale) / 2,
                            minLon_ - lonRange * 0.1, minLat_ - latRange * 0.1, size.height()};
    // One pass: consecutive segments of one colour and fade become one polyline, and points
    // that land within 2 px (less than the line's width) of the last kept one are dropped.
    QPen pen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    run_.clear();
    run_.reserve(1024);
    // No real key is negative, so the first segment opens a run.
    int runKey = -1;
    auto flush = [&] {
        if (run_.size() < 2) return;
        const SpeedClass c = SpeedClass(runKey >> 1);
        pen.setColor((runKey & 1) ? withOpacity(colorOf(c), 0.3) : colorOf(c));
        p.setPen(pen);
        // Qt strokes a polyline as one outline, which grows faster than its length: short pieces.
        constexpr qsizetype kPiece = 64;
        // Neighbouring pieces share a point, so the line has no gaps. A run of 130 points is drawn
        // as points 0 to 64, 64 to 128 and 128 to 129.
        for (qsizetype start = 0; start + 1 < run_.size(); start += kPiece) {
            p.drawPolyline(run_.constData() + start, std::min(kPiece + 1, run_.size() - start));
        }
    };
    QPointF prev = m.at(valid_[0].lat, valid_[0].lon);
    for (size_t i = 1; i < valid_.size(); ++i) {
        const QPointF at = m.at(valid_[i].lat, valid_[i].lon);
        // The lowest bit marks samples after the current one and the bits above hold the speed
        // class; flush() unpacks both.
        const int key = (int(speedClassOf(valid_[i].velocity)) << 1) | (int(i) > current_ ? 1 : 0);
        if (key != runKey) {
            flush();
            run_.clear();
            // The new run starts at the previous sample, so it joins on where the colour changes.
            run_.append(prev);
            runKey = key;
        }
        const QPointF& last = run_.back();
        // Distance is measured from the last kept point, so small steps add up until one is kept.
        // The final sample is kept regardless, so the line reaches the end marker.
        if (std::abs(at.x() - last.x()) >= 2 || std::abs(at.y() - last.y()) >= 2 || i + 1 == valid_.size()) run_.append(at);
        prev = at;
    }
    flush();
    // Start and end markers; the letter takes the ink that reads on its fill.
    const TextStyle letter = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700});
    auto marker = [&](const QPointF& c, const QColor& fill, const QString& text) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(c, 8, 8);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8, 8);
        KvText::draw(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), letter.copyWith({.color = t.onFill(fill)}), text,
                     {.alignment = Qt::AlignCenter, .textScale = scaleText});
    };
    marker(m.at(valid_.front().lat, valid_.front().lon), argb(0xFF4CAF50), QStringLiteral("S"));
    marker(m.at(valid_.back().lat, valid_.back().lon), argb(0xFFF44336), QStringLiteral("E"));
    // At 0 the position would coincide with the start marker, so no current marker is drawn.
    if (showCurrent_ && current_ > 0 && size_t(current_) < valid_.size()) {
        const QPointF c = m.at(valid_[size_t(current_)].lat, valid_[size_t(current_)].lon);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.accent, 0.3));
        p.drawEllipse(c, 16, 16);
        p.setBrush(t.accent);
        p.drawEllipse(c, 8, 8);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8, 8);
    }
    // Legend over the top-left corner.
    const TextStyle name = KvTheme::sansStyle({.fontSize = 10, .color = dark ? withOpacity(Qt::white, 0.7) : withOpacity(Qt::black, 0.54)});
    double x = 8;
    const SpeedClass classes[] = {SpeedClass::sprint, SpeedClass::hsr, SpeedClass::active, SpeedClass::walk};
    const QString names[] = {QStringLiteral("Sprint"), QStringLiteral("HSR"), QStringLiteral("Active"), QStringLiteral("Walk")};
    for (int k = 0; k < 4; ++k) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorOf(classes[k]));
        p.drawRoundedRect(QRectF(x, 8, 12, 12), 2, 2);
        const QSizeF s = KvText::measure(name, names[k], KvText::kUnbounded, {.textScale = scaleText});
        KvText::draw(p, QRectF(x + 16, 9, s.width() + 1, s.height()), name, names[k], {.textScale = scaleText});
        // The step covers the 12 px swatch, a 4 px gap, the text and 12 px before the next entry:
        // a 30 px name moves x from 8 to 66.
        x += s.width() + 28;
    }
    p.restore();
    KvPaint::box(p, box, 6, Qt::transparent, withOpacity(t.lineStrong, 0.3));
}

void GPSTrackView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, size());
}

} // namespace kv
