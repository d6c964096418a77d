/*
 * Builds a page that shows one player's recorded positions either whole, with a row of counts
 * below the map, or divided into parts. The constructor lays out the app bar and a stacked body
 * holding the full view; toggleSplitView then builds the other view afresh, swaps it in and
 * discards the old one. Both builders read the same points and segments, so switching loses
 * nothing but the state of the discarded maps. With segments the split is a scrolling list with
 * one entry for each, without them it is two halves cut by point count.
 */
#include "app/pages/maps/fullscreen_position_heatmap.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/pages/maps/map_track_data.h"
#include "app/models/session_segment_model.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr char32_t kFullscreenIcon = 0xe5d0, kSplitIcon = 0xf06d;

// A figure over its label, as the counts box shows them.
QWidget* heatmapStatItem(const QString& value, const QString& label, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* col = new QVBoxLayout(item);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* v = new KvLabel(value, KvTheme::of(parent).textTheme.titleMedium.copyWith({.fontWeight = 700}), KvColor::ink, item);
    auto* l = new KvLabel(label, KvTheme::of(parent).textTheme.bodySmall, KvColor::inkMuted, item);
    v->setAlignment(Qt::AlignHCenter);
    l->setAlignment(Qt::AlignHCenter);
    col->addWidget(v, 0, Qt::AlignHCenter);
    col->addWidget(l, 0, Qt::AlignHCenter);
    return item;
}

// The counts on raised at 50 %.
class HeatmapStatsBox : public KvWidget {
public:
    explicit HeatmapStatsBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Painted at half opacity, so what lies behind the box shows through.
        KvPaint::box(p, QRectF(rect()), 6, withOpacity(tokens().raised, 0.5));
    }
};

// "No GPS data for this segment" on raised.
class SegmentNoDataBox : public KvWidget {
public:
    explicit SegmentNoDataBox(QWidget* parent) : KvWidget(parent) {
        // The same height as a segment's map in buildSplitView, so an entry without data takes as
        // much room as one with a map.
        setFixedHeight(250);
        auto* box = new QVBoxLayout(this);
        box->addWidget(new KvLabel(QStringLiteral("No GPS data for this segment"), KvTheme::of(parent).textTheme.bodySmall,
                                   KvColor::inkMuted, this),
                       0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().raised);
    }
};

} // namespace

// A null points list is replaced by an empty one, which lets both builders dereference points_
// without a check.
FullscreenPositionHeatmap::FullscreenPositionHeatmap(GpsPointList points, QString playerName,
                                                     std::vector<SegmentModel> segments, MapWebSurfaceFactory factory,
                                                     QWidget* parent)
    : KvWidget(parent), points_(points ? std::move(points) : std::make_shared<const std::vector<GPSDataPoint>>()),
      playerName_(std::move(playerName)), segments_(std::move(segments)), factory_(std::move(factory)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The icon and the tooltip describe the view a tap leads to, not the one on show. The page
    // starts in the full view, so the action starts with the split icon.
    action_ = new MapIconAction(kSplitIcon, actionTooltip(), this);
    connect(action_, &MapIconAction::tapped, this, &FullscreenPositionHeatmap::toggleSplitView);
    auto* titleLabel = new KvLabel(title(), KvTheme::of(this).textTheme.titleLarge, KvColor::ink, this);
    column->addWidget(new AdaptiveAppBar({.title = titleLabel, .actions = {action_}}, this));
    auto* margin = new QWidget(this);
    auto* inner = new QVBoxLayout(margin);
    inner->setContentsMargins(16, 16, 16, 16);
    body_ = new QStackedWidget(margin);
    inner->addWidget(body_);
    column->addWidget(margin, 1);
    // current_ must be set before the first toggle, which removes and deletes whatever it points
    // to.
    current_ = buildFullView();
    body_->addWidget(current_);
}

FullscreenPositionHeatmap::~FullscreenPositionHeatmap() = default;

// Depends on both splitView_ and segments_, so it has to be asked again after each change of view.
QString FullscreenPositionHeatmap::actionTooltip() const {
    if (splitView_) return QStringLiteral("Full session");
    return segments_.empty() ? QStringLiteral("Split by half") : QStringLiteral("Split by segment");
}

// An index past the end is allowed and falls back to the number, as does a segment without a
// title. The number counts from one: i = 0 gives "Segment 1".
QString FullscreenPositionHeatmap::segmentHeading(std::size_t i) const {
    if (i < segments_.size() && segments_[i].title) return *segments_[i].title;
    return QStringLiteral("Segment ") + QString::number(i + 1);
}

void FullscreenPositionHeatmap::toggleSplitView() {
    // Flipped first, because actionTooltip and the choice of builder below read the new value.
    splitView_ = !splitView_;
    action_->setIcon(splitView_ ? kFullscreenIcon : kSplitIcon, actionTooltip());
    QWidget* next = splitView_ ? buildSplitView() : buildFullView();
    // The new view is added and made current before the old one leaves, so the stack is not empty
    // in between. removeWidget takes the old view out of the stack without deleting it, hence the
    // deleteLater, which waits for the event loop.
    body_->addWidget(next);
    body_->setCurrentWidget(next);
    body_->removeWidget(current_);
    current_->deleteLater();
    current_ = next;
}

QList<WebPositionHeatmap*> FullscreenPositionHeatmap::heatmaps() const {
    // Searches the current view alone, so the maps of a view still waiting for its deferred
    // deletion are not listed.
    return current_ ? current_->findChildren<WebPositionHeatmap*>() : QList<WebPositionHeatmap*>{};
}

QWidget* FullscreenPositionHeatmap::heading(const QString& text, QWidget* parent) const {
    return new KvLabel(text, KvTheme::of(this).textTheme.titleSmall.copyWith({.fontWeight = 600}), KvColor::ink, parent);
}

// Moves the points into a list of the map's own, separate from points_; pass a copy if the caller
// still needs them.
QWidget* FullscreenPositionHeatmap::heatmapOf(std::vector<GPSDataPoint> points, double height, QWidget* parent) const {
    return new AdaptivePositionHeatmap(
        {.points = std::make_shared<const std::vector<GPSDataPoint>>(std::move(points)), .height = height, .interactive = true},
        factory_, parent);
}

QWidget* FullscreenPositionHeatmap::buildFullView() {
    auto* view = new QWidget(body_);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(heading(QStringLiteral("Full Session"), view));
    col->addSpacing(8);
    // The full view hands over the shared list itself, without copying points. The stretch of 1
    // gives the map the height left by the heading and the counts.
    col->addWidget(new AdaptivePositionHeatmap({.points = points_, .height = std::numeric_limits<double>::infinity(), .interactive = true},
                                               factory_, view),
                   1);
    col->addSpacing(16);
    auto* stats = new HeatmapStatsBox(view);
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(12, 12, 12, 12);
    int withLatitude = 0;
    for (const auto& p : *points_)
        if (p.latitude()) ++withLatitude;
    const std::size_t n = points_->size();
    QList<QPair<QString, QString>> items = {{QString::number(withLatitude), QStringLiteral("Total Points")}};
    if (!segments_.empty()) {
        items.append({QString::number(segments_.size()), QStringLiteral("Segments")});
    } else {
        // Integer division leaves the extra point to the second half: 7 points give 3 and 4.
        // buildSplitView cuts at the same place.
        items.append({QString::number(n / 2), QStringLiteral("First Half")});
        items.append({QString::number(n - n / 2), QStringLiteral("Second Half")});
    }
    for (int i = 0; i < items.size(); ++i) {
        // One stretch before each figure and one after the last spread the figures evenly, with
        // room at both ends.
        row->addStretch(1);
        row->addWidget(heatmapStatItem(items[i].first, items[i].second, stats));
    }
    row->addStretch(1);
    col->addWidget(stats);
    return view;
}

QWidget* FullscreenPositionHeatmap::buildSplitView() {
    if (segments_.empty()) {
        auto* view = new QWidget(body_);
        auto* col = new QVBoxLayout(view);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        // The cut goes by index, not by time. With 7 points the first half gets indexes 0 to 2 and
        // the second 3 to 6; an empty list gives two empty halves.
        const std::size_t half = points_->size() / 2;
        const std::vector<GPSDataPoint> first(points_->begin(), points_->begin() + std::ptrdiff_t(half));
        const std::vector<GPSDataPoint> second(points_->begin() + std::ptrdiff_t(half), points_->end());
        for (const auto& [title, part] : {std::pair{QStringLiteral("First Half"), first}, std::pair{QStringLiteral("Second Half"), second}}) {
            auto* cell = new QWidget(view);
            auto* c = new QVBoxLayout(cell);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(0);
            c->addWidget(heading(title, cell));
            c->addSpacing(8);
            c->addWidget(heatmapOf(part, std::numeric_limits<double>::infinity(), cell), 1);
            // Equal stretch makes the two halves share the height.
            col->addWidget(cell, 1);
        }
        return view;
    }
    auto* scroll = new KvScrollArea(nullptr, Qt::Vertical, body_);
    auto* list = new QWidget(scroll);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        auto* entry = new QWidget(list);
        auto* c = new QVBoxLayout(entry);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        c->addWidget(heading(segmentHeading(i), entry));
        c->addSpacing(8);
        // Points without a position are dropped after the segment filter, so a segment that has
        // points but no located one also gets the no-data box instead of a map.
        std::vector<GPSDataPoint> located;
        for (const auto& p : HeatmapData::filterPointsBySegment(*points_, segments_[i]))
            if (p.hasPosition()) located.push_back(p);
        if (located.empty())
            c->addWidget(new SegmentNoDataBox(entry));
        else
            c->addWidget(heatmapOf(std::move(located), 250, entry));
        col->addWidget(entry);
    }
    // Takes up spare height, so a short list keeps its entries together at the top.
    col->addStretch(1);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    return scroll;
}

void FullscreenPositionHeatmap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
