/*
 * Shows a density map of a point list, with a legend, a point count and zoom buttons laid over the
 * web view, or a painted "No GPS coordinates" message when no point is active. The active count
 * decides between the two, so it is worked out before each refresh(). New inputs pass through
 * setInputs(), which reloads the page for changed points and otherwise just refreshes the frame. A
 * thin wrapper widget hosts the map and forwards its inputs.
 */
#include "app/pages/maps/web_position_heatmap.h"

#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/pages/maps/map_page_builder.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

QColor heatmapOverlayFill() { return withOpacity(QColor(Qt::black), 0.54); }

// "Low", the colour ramp as a 60 × 8 bar, "High", on a dark box.
class HeatmapLegend : public KvWidget {
public:
    explicit HeatmapLegend(QWidget* parent) : KvWidget(parent) { setAccessibleName(QStringLiteral("Density from low to high")); }
    // The sum mirrors the steps of x in paintEvent(), so a change to one needs the other. Labels
    // 18 and 20 wide give 8 + 18 + 4 + 60 + 4 + 20 + 8 = 122, and a text height of 12 gives 20.
    QSize sizeHint() const override {
        const TextStyle s = style();
        const QSizeF low = KvText::measure(s, QStringLiteral("Low"), KvText::kUnbounded, {.textScale = textScale()});
        const QSizeF high = KvText::measure(s, QStringLiteral("High"), KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(8 + low.width() + 4 + 60 + 4 + high.width() + 8)),
                     int(std::ceil(std::max(8.0, low.height()) + 8)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()), 6, heatmapOverlayFill());
        const TextStyle s = style();
        const KvText::Options o{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .ellipsis = false, .textScale = textScale()};
        const QSizeF low = KvText::measure(s, QStringLiteral("Low"), KvText::kUnbounded, o);
        const QSizeF high = KvText::measure(s, QStringLiteral("High"), KvText::kUnbounded, o);
        double x = 8;
        KvText::draw(p, QRectF(x, 4, low.width() + 1, height() - 8), s, QStringLiteral("Low"), o);
        x += low.width() + 4;
        const QRectF bar(x, height() / 2.0 - 4, 60, 8);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        const quint32 stops[] = {0xFF0064FF, 0xFF00C8FF, 0xFF00FF80, 0xFFFFFF00, 0xFFFF8000, 0xFFFF0000};
        // Six stops need five equal gaps, so they fall at 0, 0.2, 0.4, 0.6, 0.8 and 1.
        for (int i = 0; i < 6; ++i) g.setColorAt(i / 5.0, argb(stops[i]));
        QPainterPath path;
        path.addRoundedRect(bar, 4, 4);
        p.fillPath(path, g);
        x += 60 + 4;
        KvText::draw(p, QRectF(x, 4, high.width() + 1, height() - 8), s, QStringLiteral("High"), o);
    }

private:
    TextStyle style() const { return KvTheme::sans(10, 400, withOpacity(QColor(Qt::white), 0.7)); }
};

} // namespace

WebPositionHeatmap::WebPositionHeatmap(PositionHeatmapInputs inputs, MapWebSurfaceFactory factory, QWidget* parent)
    : WebMapFrame(QStringLiteral("WebPositionHeatmap"), 6, std::move(factory), parent), inputs_(std::move(inputs)) {
    // A missing list becomes an empty one, so the code below and the page job can dereference it
    // without a check.
    if (!inputs_.points) inputs_.points = std::make_shared<const std::vector<GPSDataPoint>>();
    activeCount_ = HeatmapData::activePointCount(*inputs_.points);
    legend_ = new HeatmapLegend(this);
    legend_->setObjectName(QStringLiteral("mapLegend"));
    // The active point count, white on a dark box.
    badge_ = new KvBadge(badgeText(), KvBadgeTone::neutral, KvBadgeSize::small, false, this);
    badge_->setColor(heatmapOverlayFill());
    badge_->setObjectName(QStringLiteral("mapPointBadge"));
    // The legend and badge must exist by now, since refresh() ends up in layoutOverlays(), which
    // uses both.
    applyHeight();
    refresh();
}

QString WebPositionHeatmap::badgeText() const {
    return QString::number(activeCount_) + QStringLiteral(" active pts");
}

void WebPositionHeatmap::applyHeight() {
    // A finite height is rounded and fixed, so 320.4 becomes 320. Otherwise the maximum is lifted
    // again, because an earlier fixed height would still hold the widget.
    if (std::isfinite(inputs_.height)) {
        setMinimumHeight(0);
        setFixedHeight(int(std::lround(inputs_.height)));
    } else {
        setMinimumHeight(120);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

WebMapFrame::PageJob WebPositionHeatmap::pageJob() const {
    // The captures are filled on the calling thread, so the worker reads neither the widget nor
    // the configuration. The shared pointer keeps the list alive even if setInputs() replaces it
    // meanwhile, and each job gets its own nonce.
    return [points = inputs_.points, interactive = inputs_.interactive, settings = MapServiceSettings::fromConfiguration(),
            nonce = newNonce()] { return MapPageBuilder::buildHeatmapPage(*points, interactive, settings, nonce); };
}

void WebPositionHeatmap::setInputs(PositionHeatmapInputs next) {
    if (!next.points) next.points = std::make_shared<const std::vector<GPSDataPoint>>();
    PositionHeatmapInputs old = std::exchange(inputs_, std::move(next));
    activeCount_ = HeatmapData::activePointCount(*inputs_.points);
    badge_->setText(badgeText());
    applyHeight();
    // A build under way counts as well, since it works on the old points and has to be superseded.
    // The refresh() below then sees the new build running and starts no second one.
    if (!GpsTrackData::sameTrackPoints(old.points, inputs_.points) && (mapReady() || building())) reloadMap();
    refresh();
}

void WebPositionHeatmap::layoutOverlays(const QRect& inner) {
    legend_->setVisible(overlaysShown());
    badge_->setVisible(overlaysShown());
    legend_->resize(legend_->sizeHint());
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge. For a 198
    // × 98 frame at (1, 1) and a legend 20 high, 98 + 1 - 8 - 20 puts the top at 71 and leaves 8
    // pixels below. The badge uses right() in the same way.
    legend_->move(inner.left() + 8, inner.bottom() + 1 - 8 - legend_->height());
    badge_->resize(badge_->sizeHint());
    badge_->move(inner.right() + 1 - 8 - badge_->width(), inner.top() + 8);
    zoomColumn()->adjustSize();
    zoomColumn()->move(inner.left() + 8, inner.top() + 8);
    // The web view is a sibling of these widgets, so they are raised to stay visible over it.
    for (QWidget* w : std::initializer_list<QWidget*>{legend_, badge_, zoomColumn()}) w->raise();
}

void WebPositionHeatmap::paintEvent(QPaintEvent*) {
    if (showsMap()) return;
    const KvTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()), 6, t.raised, withOpacity(t.lineStrong, 0.3));
    const TextStyle body = KvTheme::of(this).textTheme.bodyMedium.copyWith({.color = t.inkMuted});
    const QString text = QStringLiteral("No GPS coordinates");
    const QSizeF s = KvText::measure(body, text, width(), {.textScale = textScale()});
    // Icon, gap and text are centred as one block: with a height of 200 and text 20 high the total
    // is 68, so the icon starts at 66 and the text at 114.
    const double total = 40 + 8 + s.height();
    const double top = (height() - total) / 2;
    paintKvIcon(p, QRectF(0, top, width(), 40), KvIcon::material(0xe0c7), 40,
                t.readable(mixColor(t.raised, t.inkMuted, 0.5), t.raised, 3.0));
    KvText::draw(p, QRectF(0, top + 48, width(), s.height()), body, text,
                 {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .ellipsis = false, .textScale = textScale()});
}

AdaptivePositionHeatmap::AdaptivePositionHeatmap(PositionHeatmapInputs inputs, MapWebSurfaceFactory factory, QWidget* parent)
    : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    map_ = new WebPositionHeatmap(std::move(inputs), std::move(factory), this);
    box->addWidget(map_);
}

void AdaptivePositionHeatmap::setInputs(PositionHeatmapInputs inputs) { map_->setInputs(std::move(inputs)); }

} // namespace kv
