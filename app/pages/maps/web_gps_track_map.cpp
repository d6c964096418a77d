/*
 * Shows a recording's track as a web page and keeps that page in step with changing inputs and
 * theme. A different track or other speed limits mean a new page, built by a job that carries its
 * own copies of what it needs; a new index or theme is sent to the ready page as a script. The
 * last marker sample and the page's theme are remembered so that a script goes out only when
 * something changed. Without positions, a message is painted instead. The legend measures and
 * paints itself from the shared category list.
 */
#include "app/pages/maps/web_gps_track_map.h"

#include "app/design_system/kv_paint.h"
#include "app/pages/maps/map_page_builder.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// Shared by the legend's sizeHint and paintEvent, so that the measured widths fit the drawn text.
TextStyle trackLegendStyle(const KvTokens& t) { return KvTheme::sans(10, 500, t.ink); }

} // namespace

WebGPSTrackMap::WebGPSTrackMap(GpsTrackMapInputs inputs, MapWebSurfaceFactory factory, QWidget* parent)
    : WebMapFrame(QStringLiteral("WebGPSTrackMap"), 12, std::move(factory), parent), inputs_(std::move(inputs)) {
    // A null list becomes an empty one here and in setInputs, so the other methods can dereference
    // points unchecked.
    if (!inputs_.points) inputs_.points = std::make_shared<const std::vector<GPSDataPoint>>();
    legend_ = new TrackMapLegend(this);
    legend_->setObjectName(QStringLiteral("mapLegend"));
    refresh();
}

// Stops at the first sample with a position; only a recording without any is read to its end.
QString WebGPSTrackMap::emptyMessage() const {
    if (inputs_.points->empty()) return QStringLiteral("No GPS data available");
    for (const auto& p : *inputs_.points)
        if (p.hasPosition()) return {};
    return QStringLiteral("No GPS coordinates in data");
}

bool WebGPSTrackMap::showsMap() const { return emptyMessage().isEmpty(); }

// The job captures values only, never the widget, and its share of the list keeps the samples
// alive while it runs. The theme it is built with is noted in pageDark_, so that applyTheme can
// tell whether the theme has changed since.
WebMapFrame::PageJob WebGPSTrackMap::pageJob() const {
    pageDark_ = tokens().isDark();
    return [points = inputs_.points, index = inputs_.currentIndex, current = inputs_.showCurrentPosition,
            dark = tokens().isDark(), settings = MapServiceSettings::fromConfiguration(), nonce = newNonce(),
            limits = GpsTrackData::TrackSpeedLimits::of(inputs_.thresholds)] {
        return MapPageBuilder::buildTrackPage(*points, index, current, dark, settings, nonce, limits);
    };
}

void WebGPSTrackMap::layoutOverlays(const QRect& inner) {
    legend_->setVisible(overlaysShown());
    legend_->resize(legend_->sizeHint());
    legend_->move(inner.left() + 12, inner.top() + 12);
    legend_->raise();
    zoomColumn()->adjustSize();
    // QRect::right() is left + width - 1, hence the + 1. With inner from 0 to 99 and a column 28
    // wide, x is 99 - 12 - 28 + 1 = 60; the column ends at 87 and 12 pixels stay free.
    zoomColumn()->move(inner.right() - 12 - zoomColumn()->width() + 1, inner.top() + 12);
    zoomColumn()->raise();
}

void WebGPSTrackMap::onMapReady() {
    // One script per hidden category, each after the previous one has run; then the theme.
    auto scripts = std::make_shared<QStringList>(inputs_.hiddenCategories.empty()
                                                     ? QStringList()
                                                     : MapPageBuilder::layerVisibilityScripts(inputs_.hiddenCategories));
    auto step = std::make_shared<std::function<void(int)>>();
    QPointer<WebGPSTrackMap> self(this);
    *step = [self, scripts, weakStep = std::weak_ptr<std::function<void(int)>>(step)](int i) {
        if (!self) return;
        if (i >= scripts->size()) {
            self->applyTheme();
            return;
        }
        auto keep = weakStep.lock();
        self->runLogged(scripts->at(i), QStringLiteral(" layer visibility failed: "), [keep, i] {
            if (keep) (*keep)(i + 1);
        });
    };
    (*step)(0);
}

const GPSDataPoint* WebGPSTrackMap::markerSample(int index) {
    const std::vector<GPSDataPoint>& points = *inputs_.points;
    // valid_ points into the list's own samples. Holding the list in validOf_ keeps those pointers
    // good, and keeps a new list from appearing at the same address and passing for the old one.
    if (validOf_ != inputs_.points) {
        validOf_ = inputs_.points;
        valid_ = GpsTrackData::validPoints(points);
        validInTimeOrder_ = std::is_sorted(valid_.begin(), valid_.end(), [](const GPSDataPoint* a, const GPSDataPoint* b) {
            return a->timestampUs() < b->timestampUs();
        });
    }
    if (valid_.empty() || points.empty()) return nullptr;
    // Halving needs ordered times; otherwise the search is left to currentSample.
    if (!validInTimeOrder_) return GpsTrackData::currentSample(points, valid_, index);
    // An index outside the list, negative or too large, stands for the last sample: with 5
    // samples, both -1 and 9 give 4.
    const std::size_t at = index >= 0 && std::size_t(index) < points.size() ? std::size_t(index) : points.size() - 1;
    const int64_t target = points[at].timestampUs();
    // Finds the first positioned sample not earlier than the target. With positions at 0, 1 and 4
    // s and a target of 2 s that is 4 s; its neighbour at 1 s is nearer (1 s against 2 s) and is
    // returned.
    auto it = std::lower_bound(valid_.begin(), valid_.end(), target,
                               [](const GPSDataPoint* p, int64_t t) { return p->timestampUs() < t; });
    // The nearer of the neighbours; on a tie the earlier one, as the linear search keeps the first.
    if (it == valid_.end()) return valid_.back();
    if (it == valid_.begin()) return *it;
    const GPSDataPoint* after = *it;
    const GPSDataPoint* before = *(it - 1);
    return std::abs(after->timestampUs() - target) < std::abs(before->timestampUs() - target) ? after : before;
}

void WebGPSTrackMap::updateCurrentPositionMarker() {
    if (!inputs_.showCurrentPosition || !surface()) return;
    const GPSDataPoint* sample = markerSample(inputs_.currentIndex);
    // Neighbouring indices in a gap without positions can lead to the same sample; the marker
    // already stands there, so no script is sent.
    if (!sample || sample == lastMarker_) return;
    lastMarker_ = sample;
    ++markerScripts_;
    runLogged(MapPageBuilder::currentPositionScript(sample->longitudeOr0(), sample->latitudeOr0()),
              QStringLiteral(" current position failed: "));
}

void WebGPSTrackMap::setInputs(GpsTrackMapInputs next) {
    if (!next.points) next.points = std::make_shared<const std::vector<GPSDataPoint>>();
    // The new inputs must be in place before the steps below, because the marker update and the
    // page job read inputs_; old serves only for comparison.
    GpsTrackMapInputs old = std::exchange(inputs_, std::move(next));
    // Other speed limits colour the track anew.
    const bool sameTrack = GpsTrackData::sameTrackPoints(old.points, inputs_.points) &&
                           GpsTrackData::TrackSpeedLimits::of(old.thresholds) == GpsTrackData::TrackSpeedLimits::of(inputs_.thresholds);
    // Forgetting the last sample lets the marker be sent again when it is switched back on, even
    // at an unchanged index.
    if (old.showCurrentPosition != inputs_.showCurrentPosition) lastMarker_ = nullptr;
    if ((old.currentIndex != inputs_.currentIndex || old.showCurrentPosition != inputs_.showCurrentPosition) && mapReady())
        updateCurrentPositionMarker();
    // A build still under way is for the old track: it gives way to the new one.
    if (!sameTrack && (mapReady() || building())) {
        // The new page gets its position from the job's index, so the sample remembered for the
        // old page no longer counts.
        lastMarker_ = nullptr;
        reloadMap();
    }
    // A new index over the same track needs no repaint of the frame: the page moves the marker.
    if (sameTrack && old.points == inputs_.points && old.hiddenCategories == inputs_.hiddenCategories) return;
    refresh();
}

void WebGPSTrackMap::applyTheme() {
    const bool dark = tokens().isDark();
    // A theme change before the page is ready is not lost: onMapReady calls this again after its
    // scripts. Changing to the other theme and back in the meantime sends nothing, as pageDark_
    // then matches.
    if (!mapReady() || !pageDark_ || *pageDark_ == dark) return;
    pageDark_ = dark;
    runLogged(MapPageBuilder::trackThemeScript(dark, MapServiceSettings::fromConfiguration()),
              QStringLiteral(" theme failed: "));
}

void WebGPSTrackMap::themeChanged() {
    // The page keeps its track: only its style and colours change.
    applyTheme();
    update();
}

void WebGPSTrackMap::paintEvent(QPaintEvent*) {
    const KvTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QString empty = emptyMessage();
    // Only the empty state fills the box; with a map, the frame paints just the outline.
    if (!empty.isEmpty()) {
        p.fillPath(box, t.raised);
        p.setPen(QPen(withOpacity(t.lineStrong, 0.3), 1));
        p.drawPath(box);
        KvText::draw(p, QRectF(rect()), KvTheme::sans(14, 400, t.inkMuted), empty,
                     {.alignment = Qt::AlignCenter, .maxLines = 0, .ellipsis = false, .textScale = textScale()});
        return;
    }
    p.setPen(QPen(withOpacity(t.lineStrong, 0.3), 1));
    p.drawPath(box);
}

AdaptiveGPSTrackMap::AdaptiveGPSTrackMap(GpsTrackMapInputs inputs, MapWebSurfaceFactory factory, QWidget* parent)
    : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The map is a child of this widget, so Qt deletes it along with the wrapper.
    map_ = new WebGPSTrackMap(std::move(inputs), std::move(factory), this);
    box->addWidget(map_);
}

void AdaptiveGPSTrackMap::setInputs(GpsTrackMapInputs inputs) { map_->setInputs(std::move(inputs)); }

// ---- legend ----------------------------------------------------------------------------------

TrackMapLegend::TrackMapLegend(QWidget* parent) : KvWidget(parent) {
    QStringList labels;
    for (const auto& c : GpsTrackData::categories()) labels << c.label;
    setAccessibleName(QStringLiteral("Legend: ") + labels.join(QStringLiteral(", ")));
}

QColor TrackMapLegend::swatchColor(const TrackCategory& category) { return QColor(category.pageColor); }

QSize TrackMapLegend::sizeHint() const {
    const TextStyle style = trackLegendStyle(tokens());
    // The 20 is a margin of 10 on either side; each entry adds a 12 dot, a gap of 4 and its text,
    // with 12 between entries. Labels 30 and 40 wide give 20 + 58 + 56 = 134. paintEvent advances
    // x by the same amounts, so the two must change together.
    double w = 20;
    double h = 12;
    const auto& cats = GpsTrackData::categories();
    for (std::size_t i = 0; i < cats.size(); ++i) {
        const QSizeF s = KvText::measure(style, cats[i].label, KvText::kUnbounded, {.textScale = textScale()});
        w += 12 + 4 + s.width() + (i + 1 < cats.size() ? 12 : 0);
        h = std::max(h, s.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h + 20)));
}

void TrackMapLegend::paintEvent(QPaintEvent*) {
    const KvTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The panel is inset by 2 on each side, which leaves the shadow some room inside the widget.
    const QRectF panel = QRectF(rect()).adjusted(2, 2, -2, -2);
    KvPaint::shadows(p, panel, 8, {KvShadow{QPointF(0, 0), 4, 0, withOpacity(QColor(Qt::black), 0.1)}});
    KvPaint::box(p, panel, 8, withOpacity(t.surface, 0.9));
    const TextStyle style = trackLegendStyle(t);
    double x = 10;
    const double midY = height() / 2.0;
    for (const auto& c : GpsTrackData::categories()) {
        p.setPen(Qt::NoPen);
        p.setBrush(swatchColor(c));
        p.drawEllipse(QRectF(x, midY - 6, 12, 12));
        x += 16;
        const QSizeF s = KvText::measure(style, c.label, KvText::kUnbounded, {.textScale = textScale()});
        KvText::draw(p, QRectF(x, midY - s.height() / 2, s.width() + 1, s.height()), style, c.label,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .ellipsis = false, .textScale = textScale()});
        x += s.width() + 12;
    }
}

} // namespace kv
