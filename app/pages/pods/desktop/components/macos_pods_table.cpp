/*
 * Shows pods in a table whose header and cells are painted by hand, and turns clicks, keys and
 * menu requests into signals. setPods passes the sort state to the header and the pods to the
 * model, then lays out the columns. A header tap only emits sortRequested; the arrow changes when
 * setPods brings the new order. The table holds the hovered row, which its event filter updates
 * and the row delegate reads while painting.
 */
#include "app/pages/pods/desktop/components/macos_pods_table.h"

#include "app/design_system/desktop_icons.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

// ---- model ----------------------------------------------------------------------------------

PodsTableModel::PodsTableModel(QObject* parent)
    : KvRowsModel<PodModel>([](const PodModel& p) { return p.id.value_or(QString()); }, parent, columnCount_) {}

QString PodsTableModel::headerLabel(int column) {
    switch (column) {
    case nameColumn: return QStringLiteral("NAME");
    case statusColumn: return QStringLiteral("STATUS");
    case batteryColumn: return QStringLiteral("BATTERY");
    case serialColumn: return QStringLiteral("SERIAL");
    case lastSyncedColumn: return QStringLiteral("LAST SYNCED");
    default: return {};
    }
}

// An empty key marks a column that cannot be sorted, as with the serial; the header's cursor,
// hover tint and taps all depend on it. The active column is found by comparing these strings with
// the key given to setPods, so both sides must spell them alike.
QString PodsTableModel::sortKeyOf(int column) {
    switch (column) {
    case nameColumn: return QStringLiteral("name");
    case statusColumn: return QStringLiteral("status");
    case batteryColumn: return QStringLiteral("battery");
    case lastSyncedColumn: return QStringLiteral("lastSynced");
    default: return {};
    }
}

// No value reads "Never", while a value that does not parse reads "Unknown". The age is worked out
// against the clock at each call, so the same pod can read differently at a later paint.
QString PodsTableModel::lastSyncedText(const std::optional<QString>& text) {
    if (!text) return QStringLiteral("Never");
    const std::optional<DateTime> at = DateTime::tryParse(*text);
    if (!at) return QStringLiteral("Unknown");
    return formatAgo(*at, Clock::instance().now());
}


QVariant PodsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    const PodModel& pod = row(index.row());
    // Gives the row number, not the pod itself, whatever the column.
    if (role == podRole) return index.row();
    // Screen readers get the same text as the cells show.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (index.column()) {
    case nameColumn: return pod.name.value_or(QStringLiteral("Unknown Pod"));
    case statusColumn: return pod.connectionStatusText();
    case batteryColumn: return pod.batteryPercentage ? QString::number(*pod.batteryPercentage) + QLatin1Char('%') : QStringLiteral("-");
    case serialColumn: return pod.deviceSerial.value_or(QStringLiteral("-"));
    case lastSyncedColumn: return lastSyncedText(pod.lastSynced);
    default: return {};
    }
}

QVariant PodsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headerLabel(section);
    return {};
}

// ---- header ---------------------------------------------------------------------------------

PodsHeaderView::PodsHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("podsHeader"));
    setFixedHeight(28);
    // Hover needs move events that come without a pressed button.
    setMouseTracking(true);
    // Taps are handled in mouseReleaseEvent instead of by the base class's clickable sections.
    setSectionsClickable(false);
    setHighlightSections(false);
}

void PodsHeaderView::setSort(QString key, bool ascending) {
    key_ = std::move(key);
    ascending_ = ascending;
    viewport()->update();
}

void PodsHeaderView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const KvTokens& t = KvTokens::of(this);
    p.fillRect(viewport()->rect(), t.surface);
    // Ended before the base class paints, since a widget takes only one active painter at a time.
    p.end();
    QHeaderView::paintEvent(e);
    // Drawn after the sections, whose own background would otherwise cover the line.
    QPainter line(viewport());
    line.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

void PodsHeaderView::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    const KvTokens& t = KvTokens::of(this);
    const QString key = PodsTableModel::sortKeyOf(logicalIndex);
    const bool sortable = !key.isEmpty();
    // Without the test for an empty key, the serial column would count as active while no sort is
    // set.
    const bool active = !key.isEmpty() && key == key_;
    p->save();
    p->fillRect(rect, t.surface);
    if (sortable && hovered_ == logicalIndex) p->fillRect(rect, t.raised);
    // Repeats the colour just filled, so that the text is made readable against what really lies
    // behind it.
    const QColor bg = sortable && hovered_ == logicalIndex ? t.raised : t.surface;
    const QFont f = KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 0.5}).font();
    p->setFont(f);
    const QColor color = t.readable(active ? t.accent : t.inkMuted, bg);
    p->setPen(color);
    const QRect text = rect.adjusted(12, 0, -8, 0);
    const QString label = PodsTableModel::headerLabel(logicalIndex);
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label);
    if (active) {
        // The arrow follows the label by 4: in a section starting at 0, a label 40 wide puts it at
        // 12 + 40 + 4 = 56.
        const int x = text.left() + QFontMetrics(f).horizontalAdvance(label) + 4;
        paintKvIcon(*p, QRectF(x, rect.center().y() - 5, 10, 10), ascending_ ? DesktopIcons::chevronUp() : DesktopIcons::chevronDown(), 10,
                    color);
    }
    p->restore();
}

void PodsHeaderView::mouseMoveEvent(QMouseEvent* e) {
    const int section = logicalIndexAt(e->position().toPoint());
    // Past the last section the index is -1, which also clears the hover below.
    const bool sortable = section >= 0 && !PodsTableModel::sortKeyOf(section).isEmpty();
    setCursor(sortable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (section != hovered_) {
        hovered_ = section;
        viewport()->update();
    }
}

void PodsHeaderView::leaveEvent(QEvent*) {
    hovered_ = -1;
    viewport()->update();
}

void PodsHeaderView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int section = logicalIndexAt(e->position().toPoint());
    if (section < 0) return;
    const QString key = PodsTableModel::sortKeyOf(section);
    // Sends the key alone; the table works out the direction from its current sort.
    if (!key.isEmpty()) emit sortTapped(key);
}

// ---- rows -----------------------------------------------------------------------------------

namespace {

// Paints each cell completely, without the base class, so the view's selection leaves no mark on a
// row. The display text comes from the model, while colours and the battery level are taken from
// the pod.
class PodsRowDelegate : public QStyledItemDelegate {
public:
    explicit PodsRowDelegate(MacOSPodsTable* table) : QStyledItemDelegate(table), table_(table) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, 44); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds only while the view uses a PodsTableModel directly; a proxy model in
        // between would break it.
        const auto* model = static_cast<const PodsTableModel*>(index.model());
        const PodModel& pod = model->pods()[size_t(index.row())];
        const KvTokens& t = KvTokens::of(table_);
        const QRect r = option.rect;
        // Compared by row, so all cells of the hovered row are tinted together.
        const QColor bg = table_->hoveredRow() == index.row() ? t.raised : t.surface;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, bg);
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), t.line);
        const double size = KvLook::of(table_).controlText;
        const QRect cell = r.adjusted(index.column() == PodsTableModel::nameColumn ? 12 : 6, 0, -4, 0);
        switch (index.column()) {
        case PodsTableModel::nameColumn: {
            const QColor tone = pod.linked ? t.green : t.red;
            // The integer centre of a row 44 high is 21, so the added 1 puts the circle at 8 to
            // 36, with 8 free above and below.
            const QRectF circle(cell.left(), r.center().y() - 14 + 1, 28, 28);
            QColor fill = tone;
            fill.setAlphaF(0.15);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawEllipse(circle);
            paintKvIcon(*p, circle, podIcons::sensors(), 14, t.readable(tone, bg, 3.0));
            const QFont f = KvTheme::sansStyle({.fontSize = size, .fontWeight = 500}).font();
            p->setFont(f);
            p->setPen(t.ink);
            // Leaves room for the circle of 28 and a gap of 10.
            const QRect text = cell.adjusted(38, 0, 0, 0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            break;
        }
        case PodsTableModel::statusColumn: {
            const QColor tone = t.readable(podColors::of(pod.connectionStatusColor()), bg);
            p->setPen(Qt::NoPen);
            // The dot keeps the plain status colour; only the text uses the one adjusted for
            // reading.
            p->setBrush(podColors::of(pod.connectionStatusColor()));
            p->drawEllipse(QRectF(cell.left(), r.center().y() - 3.5, 8, 8));
            const QFont f = KvTheme::sansStyle({.fontSize = size, .fontWeight = 500}).font();
            p->setFont(f);
            p->setPen(tone);
            const QRect text = cell.adjusted(14, 0, 0, 0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            break;
        }
        case PodsTableModel::batteryColumn: {
            const QFont f = KvTheme::sansStyle({.fontSize = size, .fontWeight = 500}).font();
            p->setFont(f);
            if (!pod.batteryPercentage) {
                p->setPen(t.readable(t.inkMuted, bg));
                p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("-"));
                break;
            }
            const int64_t b = *pod.batteryPercentage;
            const QColor tone = t.readable(podColors::battery(b), bg);
            // The glyph shows steps, not the exact charge: 75 and above is full, 50 to 74 gives
            // 0.75, 25 to 49 gives 0.25, and less gives 0, which draws the exclamation mark. The
            // colour has limits of its own, so 72 is green at 0.75 and 27 is red at 0.25.
            const double level = b >= 75 ? 1.0 : b >= 50 ? 0.75 : b >= 25 ? 0.25 : 0.0;
            paintPodBattery(*p, QRectF(cell.left(), r.center().y() - 8, 16, 16), level, tone);
            p->setPen(tone);
            p->drawText(cell.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            break;
        }
        // The serial and last synced columns share this smaller, muted text.
        default: {
            const QFont f = KvTheme::sansStyle({.fontSize = size - 1}).font();
            p->setFont(f);
            p->setPen(t.readable(t.inkMuted, bg));
            p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, cell.width()));
        }
        }
        p->restore();
    }

private:
    MacOSPodsTable* table_;
};

} // namespace

// ---- table ----------------------------------------------------------------------------------

MacOSPodsTable::MacOSPodsTable(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSPodsTable"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("podsTableView"));
    model_ = new PodsTableModel(this);
    header_ = new PodsHeaderView(view_);
    connect(header_, &PodsHeaderView::sortTapped, this, &MacOSPodsTable::headerTapped);
    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    // Must match the height in the delegate's sizeHint, for which the cells are laid out.
    view_->verticalHeader()->setDefaultSectionSize(44);
    view_->setShowGrid(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets moves without a pressed button reach the event filter, which tracks the hovered row.
    view_->setMouseTracking(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setItemDelegate(new PodsRowDelegate(this));
    view_->viewport()->installEventFilter(this);
    v->addWidget(view_);

    tapTimer_.setSingleShot(true);
    // A single click waits this long before it counts as a tap, so that a double click opens the
    // pod without tapping it first.
    tapTimer_.setInterval(QApplication::doubleClickInterval());
    connect(&tapTimer_, &QTimer::timeout, this, [this] {
        // A pod without an id sends no tap.
        if (pendingTap_ && pendingTap_->id) emit tapped(*pendingTap_);
        pendingTap_.reset();
    });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (const PodModel* pod = podAt(i)) {
            // Kept as a copy, because setPods may replace the rows before the timer fires. A click
            // on another row within the interval takes the place of the first, so only the later
            // one is reported.
            pendingTap_ = *pod;
            tapTimer_.start();
        }
    });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        tapTimer_.stop();
        pendingTap_.reset();
        if (const PodModel* pod = podAt(i)) emit opened(*pod);
    });
    // A style may emit activated for a double click as well, while the button is still down.
    // Leaving that case out keeps the pod from being opened twice.
    connect(view_, &QTableView::activated, this, [this](const QModelIndex& i) {
        // Enter on a row opens it as a double click does.
        if (QApplication::mouseButtons() != Qt::NoButton) return;
        if (const PodModel* pod = podAt(i)) emit opened(*pod);
    });
    connect(view_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position is in viewport coordinates, which indexAt expects; the menu gets it as a
        // screen position. Below the last row podAt gives null and no menu is requested.
        if (const PodModel* pod = podAt(view_->indexAt(at))) emit menuRequested(*pod, view_->viewport()->mapToGlobal(at));
    });
}

// The pointer leads into the model's own vector, so it must not be kept across a setPods. An
// invalid index or a row past the end gives null.
const PodModel* MacOSPodsTable::podAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(model_->pods().size())) return nullptr;
    return &model_->pods()[size_t(index.row())];
}

void MacOSPodsTable::setPods(std::vector<PodModel> pods, const QString& sortKey, bool ascending) {
    sortKey_ = sortKey;
    ascending_ = ascending;
    header_->setSort(sortKey, ascending);
    model_->setPods(std::move(pods));
    layoutColumns();
}

void MacOSPodsTable::headerTapped(const QString& key) {
    // A tap on the current key flips the direction, and another key starts ascending: sorted by
    // name ascending, a tap on name asks for descending and a tap on battery for ascending.
    emit sortRequested(key, key == sortKey_ ? !ascending_ : true);
}

// Both limits are compared with the window's width, not the table's, so a side panel does not
// change which columns show.
bool MacOSPodsTable::showsSerial(const KvLook& look, int windowWidth) { return windowWidth >= look.breakpoints.wide; }
bool MacOSPodsTable::showsLastSynced(const KvLook& look, int windowWidth) { return windowWidth >= look.breakpoints.medium; }

QStringList MacOSPodsTable::visibleColumns() const {
    QStringList out;
    for (int c = 0; c < PodsTableModel::columnCount_; ++c)
        if (!view_->isColumnHidden(c)) out << PodsTableModel::headerLabel(c);
    return out;
}

// Status and battery have fixed widths, and the rest is split into shares: 3 for the name and 2
// for each optional column shown. With both shown and a viewport of 924, 700 is free and a share
// is 100, so the name gets 300 and the others 200 each.
void MacOSPodsTable::layoutColumns() {
    const int windowWidth = window() ? window()->width() : width();
    const bool serial = showsSerial(KvLook::of(this), windowWidth), synced = showsLastSynced(KvLook::of(this), windowWidth);
    view_->setColumnHidden(PodsTableModel::serialColumn, !serial);
    view_->setColumnHidden(PodsTableModel::lastSyncedColumn, !synced);
    const int shares = 3 + (serial ? 2 : 0) + (synced ? 2 : 0);
    // The status column fits its longest badge, "Maintenance", uncut.
    const int statusWidth = 124;
    // Never below 0, so a very narrow view yields no negative widths.
    const int free = std::max(0, view_->viewport()->width() - statusWidth - 100);
    const int share = free / shares;
    // The name takes what the division leaves over, so the columns fill the view exactly: at 705
    // free, a share is still 100 and the name gets 305.
    header_->resizeSection(PodsTableModel::nameColumn, free - share * (shares - 3));
    header_->resizeSection(PodsTableModel::statusColumn, statusWidth);
    header_->resizeSection(PodsTableModel::batteryColumn, 100);
    if (serial) header_->resizeSection(PodsTableModel::serialColumn, share * 2);
    if (synced) header_->resizeSection(PodsTableModel::lastSyncedColumn, share * 2);
}

void MacOSPodsTable::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutColumns();
}

bool MacOSPodsTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // Outside the rows this is -1, which clears the hover.
            const int row = view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
            if (row != hovered_) {
                hovered_ = row;
                view_->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave) {
            hovered_ = -1;
            view_->viewport()->update();
        } else if (event->type() == QEvent::Resize) {
            // The viewport can change width while the table does not, as when the vertical scroll
            // bar appears, so resizeEvent alone would not be enough.
            layoutColumns();
        }
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
