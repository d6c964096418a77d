/*
 * Builds the sidebar that shows a recording's figures above its list of segments, and draws each
 * list row. Data comes in through three setters: the recording fills the figure chips, the units
 * reformat two of them, and the segments fill the list model, whose rows the delegate paints.
 * setRecording has to run before setSegments, because the row times are worked out from the points
 * it stores. Nothing here changes a segment: clicks are sorted by the part of the row they hit and
 * leave as signals, and the new state comes back through setSegments.
 */
#include "app/pages/sessions/desktop/components/snipping_panels.h"
#include "app/pages/sessions/desktop/components/snipping_panel_style.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// Sidebar list ------------------------------------------------------------------------------------

SnippingSegmentListModel::SnippingSegmentListModel(QObject* parent)
    : KvRowsModel<SnippingSegmentRow>([](const SnippingSegmentRow& r) { return QString::number(r.at); }, parent) {}

// Turns one segment into display text, so the delegate needs neither the points nor the segment.
// The times read as start, dash, end, then the duration in brackets.
SnippingSegmentRow SnippingSegmentListModel::rowFor(const SnippingSegment& s, int i, bool selected, const std::vector<GPSDataPoint>& points) {
    SnippingSegmentRow r;
    // The position doubles as the row's key and its colour index. After the first of three
    // segments is removed the keys are 0 and 1, and row 0 holds what row 1 held before.
    r.at = i;
    r.name = snippingSegmentName(s, i);
    r.times = SnippingTimes::atPosition(points, s.start) + QStringLiteral(" \u2013 ") + SnippingTimes::atPosition(points, s.end) +
              QStringLiteral("  (") + SnippingTimes::segmentDuration(points, s.start, s.end) + QStringLiteral(")");
    r.selected = selected;
    return r;
}

void SnippingSegmentListModel::setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected,
                                           SharedGpsPoints points) {
    // Stands in for a recording that is not set, so rowFor can take a reference in either case.
    static const std::vector<GPSDataPoint> none;
    const std::vector<GPSDataPoint>& p = points ? *points : none;
    std::vector<SnippingSegmentRow> next;
    next.reserve(segments.size());
    // An empty optional equals no integer, so without a selection each row gets false.
    for (int i = 0; i < int(segments.size()); ++i) next.push_back(rowFor(segments[size_t(i)], i, selected == i, p));
    setRows(std::move(next));
}

// Display text, accessible text and name are the same string. A role not listed gives an invalid
// QVariant, which Qt takes as no data.
QVariant SnippingSegmentListModel::rowData(const SnippingSegmentRow& r, int, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case nameRole: return r.name;
    case timesRole: return r.times;
    case colorIndexRole: return r.at;
    case selectedRole: return r.selected;
    default: return {};
    }
}

// The owner is the widget whose theme tokens paint reads. It is passed apart from the QObject
// parent, which governs the delegate's lifetime.
SnippingSegmentDelegate::SnippingSegmentDelegate(QWidget* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}

// The lowest 8 px of a row are the gap to the next card. A click in that gap still counts as the
// body, since partAt tests the two buttons and nothing else.
QRectF SnippingSegmentDelegate::boxOf(const QRect& row) { return QRectF(row).adjusted(0, 0, 0, -8); }
// The buttons stand on the name's line, so the times below run the full width.
QRectF SnippingSegmentDelegate::removeRect(const QRect& row) {
    const QRectF b = boxOf(row);
    // For a row 247 px wide starting at 0 this spans 215 to 241, which leaves 6 px to the card's
    // right edge.
    return QRectF(b.right() - 32, b.top() + 3, 26, 26);
}
// The shift of 30 is the button's 26 px plus a gap of 4, so the two buttons do not overlap. In the
// example above this one spans 185 to 211.
QRectF SnippingSegmentDelegate::renameRect(const QRect& row) { return removeRect(row).translated(-30, 0); }

// Uses the same rectangles that paint draws the icons in, so a button moved in one of them moves
// its click target too.
SnippingSegmentDelegate::Part SnippingSegmentDelegate::partAt(const QRect& row, const QPoint& pos) {
    if (removeRect(row).contains(pos)) return Part::remove;
    if (renameRect(row).contains(pos)) return Part::rename;
    return Part::body;
}

// Only the height matters to the drawing: paint takes its width from option.rect, not from the 200
// given here.
QSize SnippingSegmentDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(200, kRowHeight); }

void SnippingSegmentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KvTokens& t = KvTokens::of(owner_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxOf(option.rect);
    const bool selected = index.data(SnippingSegmentListModel::selectedRole).toBool();
    const QColor c = snippingSegmentColor(index.row());
    const QColor panel = snipPanelFill(t);
    QColor fill;
    if (selected) {
        // Mixed into an opaque colour rather than drawn translucent, because the same fill is
        // handed to readable() below as the background of the text and icons.
        fill = mixColor(panel, c, 0.15);
        p->setPen(QPen(c, 2));
    } else {
        fill = t.raised;
        p->setPen(QPen(t.line, 1));
    }
    p->setBrush(fill);
    // The inset of 1 px keeps the outer half of the 2 px selection pen inside the card.
    p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    if (option.state & QStyle::State_HasFocus) KvPaint::focusRing(*p, box, 6, t.accent);
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    p->drawRoundedRect(QRectF(box.left() + 10, box.center().y() - 14, 4, 28), 2, 2);
    // The name has to end 6 px before the rename button. The times line further down runs on
    // beneath both buttons to 6 px from the card's edge.
    const double textLeft = box.left() + 24, textRight = renameRect(option.rect).left() - 6;
    TextStyle name = snipBody(700, 13);
    name.color = t.readable(t.ink, fill);
    KvText::draw(*p, QRectF(textLeft, box.top() + 9, textRight - textLeft, 18), name, index.data(SnippingSegmentListModel::nameRole).toString(),
                 {.ellipsis = true});
    TextStyle times = snipMono(10);
    times.color = t.readable(t.inkMuted, fill);
    KvText::draw(*p, QRectF(textLeft, box.top() + 30, box.right() - 6 - textLeft, 16), times,
                 index.data(SnippingSegmentListModel::timesRole).toString(), {.ellipsis = true});
    paintKvIcon(*p, renameRect(option.rect), DesktopIcons::edit(), 16, t.readable(t.inkMuted, fill));
    paintKvIcon(*p, removeRect(option.rect), DesktopIcons::delete_(), 16, t.readable(t.red, fill, 3.0));
    p->restore();
}

// Acts on release, so a press is left to the view. Returning true for a double click marks it as
// handled, which keeps the view from also emitting activated, a signal the sidebar turns into a
// further tap.
bool SnippingSegmentDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        // Another button, or a release outside the row, is reported as not handled and emits
        // nothing.
        if (e->button() != Qt::LeftButton || !option.rect.contains(e->position().toPoint())) return false;
        emit partClicked(index.row(), partAt(option.rect, e->position().toPoint()));
        return true;
    }
    return event->type() == QEvent::MouseButtonDblClick;
}

// Sidebar -----------------------------------------------------------------------------------------

SnippingSidebar::SnippingSidebar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingSidebar"));
    setFixedWidth(280);
    auto* v = new QVBoxLayout(this);
    // The right margin is 1 px wider than the left to make room for the line paintEvent draws down
    // that edge.
    v->setContentsMargins(16, 16, 17, 16);
    v->setSpacing(12);
    v->addWidget(snipLabel(QStringLiteral("GPS Data"), snipHeading(), KvColor::ink, this));
    auto* chipRows = new QVBoxLayout();
    chipRows->setSpacing(8);
    auto* row1 = new QHBoxLayout();
    auto* row2 = new QHBoxLayout();
    row1->setSpacing(8);
    row2->setSpacing(8);
    // The figures of the track, each an icon and a text tinted with its colour.
    const auto chip = [this](KvIcon icon, KvBadgeTone tone) {
        auto* c = new KvBadge(QString(), tone, KvBadgeSize::regular, true, this);
        c->setIcon(std::move(icon));
        return c;
    };
    // The order is fixed: setRecording and fillFigures write the chips by index as point count,
    // duration, distance and top speed, and summaryTexts returns them in this order.
    chips_ << chip(KvIcon::material(MaterialIcons::locationOn), KvBadgeTone::success) << chip(DesktopIcons::clock(), KvBadgeTone::accent)
           << chip(KvIcon::material(kRouteGlyph), KvBadgeTone::accent) << chip(DesktopIcons::speedometer(), KvBadgeTone::danger);
    row1->addWidget(chips_[0]);
    row1->addWidget(chips_[1]);
    row1->addStretch(1);
    row2->addWidget(chips_[2]);
    row2->addWidget(chips_[3]);
    row2->addStretch(1);
    chipRows->addLayout(row1);
    chipRows->addLayout(row2);
    v->addLayout(chipRows);
    v->addWidget(new KvDivider(this));
    auto* header = new QHBoxLayout();
    header->addWidget(snipLabel(QStringLiteral("Segments"), snipHeading(), KvColor::ink, this));
    header->addStretch(1);
    // Placeholder text until the first setSegments call writes the real count and limit.
    count_ = snipLabel(QStringLiteral("0/8"), snipMono(12), KvColor::inkMuted, this);
    count_->setObjectName(QStringLiteral("segmentCount"));
    header->addWidget(count_);
    v->addLayout(header);

    model_ = new SnippingSegmentListModel(this);
    // The sidebar is passed twice, first as the source of the theme tokens and then as the parent
    // that deletes the delegate.
    delegate_ = new SnippingSegmentDelegate(this, this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("segmentList"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    // Which segment is selected comes from the model's selectedRole, not from the view. With the
    // view's own selection switched on there would be two states to keep in step.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    // Viewport and style sheet are both made transparent so the panel colour from paintEvent shows
    // between the cards.
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setAccessibleName(QStringLiteral("Segments"));
    v->addWidget(list_, 1);
    connect(delegate_, &SnippingSegmentDelegate::partClicked, this, [this](int row, SnippingSegmentDelegate::Part part) {
        if (part == SnippingSegmentDelegate::Part::rename) emit renameRequested(row);
        else if (part == SnippingSegmentDelegate::Part::remove) emit deleteRequested(row);
        else emit segmentTapped(row);
    });
    // Enter on a row taps it; Delete removes it.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { emit segmentTapped(i.row()); });

    empty_ = new QWidget(this);
    auto* ev = new QVBoxLayout(empty_);
    ev->setContentsMargins(0, 24, 0, 24);
    ev->setSpacing(6);
    auto* emptyTitle = snipLabel(QStringLiteral("No segments yet"), snipBody(700, 14), KvColor::ink, empty_);
    auto* emptyHint = snipLabel(QStringLiteral("Click on the chart to add"), snipBody(500, 12), KvColor::inkMuted, empty_);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyHint->setAlignment(Qt::AlignCenter);
    ev->addWidget(emptyTitle);
    ev->addWidget(emptyHint);
    v->addWidget(empty_);
    // While the list is visible its stretch of 1 takes the spare height. When it is hidden this
    // spacer takes it instead and holds the button at the bottom.
    v->addStretch(0);

    add_ = new SnipButton(QStringLiteral("Add Segment"), DesktopIcons::add(), SnipButton::Kind::filled, {}, this);
    add_->setRole(KvColor::accent);
    add_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(add_);
    connect(add_, &SnipButton::tapped, this, &SnippingSidebar::addRequested);
}

// Keeps the points for later setSegments calls but does not rebuild the rows, so setSegments has
// to follow for the listed times to match the new recording.
void SnippingSidebar::setRecording(SharedGpsPoints points, const SnippingPointStats& stats) {
    points_ = std::move(points);
    chips_[0]->setText(QString::number(stats.count()) + QStringLiteral(" pts"));
    chips_[1]->setText(SnippingTimes::formatDuration(stats.duration()));
    // Distance and top speed are stored as numbers, not text, so that setUnits can format them
    // again without the stats.
    distanceM_ = stats.totalDistance();
    maxSpeedMs_ = stats.maxSpeed();
    fillFigures();
}

void SnippingSidebar::setUnits(MetricUnits units) {
    units_ = units;
    fillFigures();
}

// Rewrites the two figures that depend on the units. The point count and duration do not, so they
// stay as setRecording left them.
void SnippingSidebar::fillFigures() {
    const MetricColumnDef& distance = metricDef(QStringLiteral("total_distance_m"));
    chips_[2]->setText(metricText(distance, distanceM_, units_, wholeMetres(distance)));
    chips_[3]->setText(metricText(metricDef(QStringLiteral("max_speed_ms")), maxSpeedMs_, units_));
}

// With a limit of 8, no segments gives "0/8" with the hint in place of the list, and eight
// segments give "8/8" with the add button hidden.
void SnippingSidebar::setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected, int limit) {
    model_->setSegments(segments, selected, points_);
    count_->setText(QString::number(segments.size()) + QStringLiteral("/") + QString::number(limit));
    list_->setVisible(!segments.empty());
    empty_->setVisible(segments.empty());
    add_->setVisible(int(segments.size()) < limit);
}

QStringList SnippingSidebar::summaryTexts() const {
    QStringList out;
    for (KvBadge* c : chips_) out << c->text();
    return out;
}

QString SnippingSidebar::countText() const { return count_->text(); }

// The fill goes first, since it covers the full width and would hide the 1 px line at the right
// edge.
void SnippingSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), snipPanelFill(t));
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.line);
}

} // namespace kv
