/*
 * Paints a table on top of a QTableView, with a custom header, a delegate for the rows and an
 * event filter for the input. The delegate draws a row's background, rule and bars cell by cell,
 * then hands the content box to the subclass's paintCell. Pointer, key and focus events are caught
 * on the view and its viewport, and clicks and keys become signals. Sorting is left to the
 * receiver of sortRequested; rowsUpdated then brings header, hover and widths in line with the
 * changed model. Header and rows share cellBox, so labels and cells line up.
 */
#include "app/components/tables/kv_table.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kv {

// ---- header ---------------------------------------------------------------------------------

KvTableHeader::KvTableHeader(std::vector<KvTableColumn> columns, const KvTableStyle& style, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), columns_(std::move(columns)), style_(style) {
    setFixedHeight(34);
    setMouseTracking(true);
    // Clicks are handled in mouseReleaseEvent, which reports a sort key, so the built-in section
    // clicking stays off.
    setSectionsClickable(false);
    setHighlightSections(false);
}

void KvTableHeader::setSort(QString key, bool ascending) {
    key_ = std::move(key);
    ascending_ = ascending;
    viewport()->update();
}

QColor KvTableHeader::background() const {
    const KvTokens& t = KvTokens::of(this);
    return style_.onSurface ? t.surface : t.background;
}

// logicalIndexAt gives -1 beyond the last section, so the range check turns a click there into an
// empty key, which callers read as not sortable.
QString KvTableHeader::sortKeyAt(int section) const {
    if (section < 0 || section >= int(columns_.size())) return {};
    return columns_[size_t(section)].sortKey;
}

// Takes back what layoutColumns adds: the first of several columns with width 100, inset 16 and
// gap 12 gets a section of 128, and the box runs from 16 to 116 within it.
QRectF KvTableHeader::cellBox(const QRect& section, int column) const {
    QRectF r(section);
    if (column == 0) r.adjust(style_.inset, 0, 0, 0);
    if (column == int(columns_.size()) - 1) r.adjust(0, 0, -style_.inset, 0);
    else r.adjust(0, 0, -style_.gap, 0);
    return r;
}

void KvTableHeader::paintEvent(QPaintEvent* e) {
    const KvTokens& t = KvTokens::of(this);
    {
        // This painter must end before the base class opens its own on the same viewport, hence
        // the block.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), background());
    }
    QHeaderView::paintEvent(e);
    QPainter line(viewport());
    const int inset = style_.insetRules ? style_.inset : 0;
    line.fillRect(QRect(inset, height() - 1, width() - 2 * inset, 1), t.line);
}

void KvTableHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    if (logicalIndex < 0 || logicalIndex >= int(columns_.size())) return;
    const KvTokens& t = KvTokens::of(this);
    const KvTableColumn& column = columns_[size_t(logicalIndex)];
    const QColor bg = background();
    p->save();
    p->fillRect(rect, bg);
    if (!column.header.isEmpty()) {
        const QRectF box = cellBox(rect, logicalIndex);
        // key_ starts empty, so without the first test a column that can't be sorted would show as
        // active.
        const bool active = !column.sortKey.isEmpty() && column.sortKey == key_;
        const bool hover = !column.sortKey.isEmpty() && hovered_ == logicalIndex;
        TextStyle style = KvTheme::monoStyle({.fontSize = 10, .fontWeight = active ? 800 : 700, .letterSpacing = 1.2});
        style.color = t.readable(active ? t.ink : hover ? t.inkMuted : t.inkSubtle, bg);
        const double w = KvText::measure(style, column.header, KvText::kUnbounded).width();
        KvText::draw(*p, QRectF(box.left(), box.top(), std::min(box.width(), w + 1), box.height()), style, column.header,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
        if (active && w + 14 <= box.width())
            paintKvIcon(*p, QRectF(box.left() + w + 3, box.center().y() - 6, 12, 12),
                        KvIcon::material(ascending_ ? 0xe5d8 : 0xe5db), 12, *style.color);
    }
    p->restore();
}

// Doesn't call the base handler, which would resize sections on a drag; widths come from
// layoutColumns. A repaint follows only when the pointer enters another section.
void KvTableHeader::mouseMoveEvent(QMouseEvent* e) {
    const int section = logicalIndexAt(e->position().toPoint());
    setCursor(sortKeyAt(section).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (section != hovered_) {
        hovered_ = section;
        viewport()->update();
    }
}

void KvTableHeader::leaveEvent(QEvent*) {
    hovered_ = -1;
    viewport()->update();
}

void KvTableHeader::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QString key = sortKeyAt(logicalIndexAt(e->position().toPoint()));
    if (!key.isEmpty()) emit sortRequested(key);
}

// ---- rows -----------------------------------------------------------------------------------

class KvTableDelegate : public QStyledItemDelegate {
public:
    explicit KvTableDelegate(KvTable* table) : QStyledItemDelegate(table), table_(table) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, table_->style_.rowHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const KvTableStyle& s = table_->style_;
        const KvTokens& t = KvTokens::of(table_);
        const int row = index.row(), column = index.column();
        const int last = index.model()->columnCount() - 1;
        const bool hover = table_->hovered_ == row;
        const bool current = table_->view_->hasFocus() && table_->view_->currentIndex().row() == row;
        const QRect r = option.rect;
        const QColor base = s.onSurface ? t.surface : t.background;
        const QColor bg = hover ? mixColor(base, t.accent, s.hoverTint) : base;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, bg);
        // Only the outer ends are inset, so the cells' pieces join into one rule across the row.
        const int lineLeft = s.insetRules && column == 0 ? r.left() + s.inset : r.left();
        const int lineRight = s.insetRules && column == last ? r.right() - s.inset : r.right();
        // QRect::right() is left + width - 1, so the + 1 makes the piece reach its last pixel: 0
        // to 99 is 100 wide.
        p->fillRect(QRect(lineLeft, r.bottom(), lineRight - lineLeft + 1, 1), t.line);
        if (column == 0) {
            if (hover) p->fillRect(QRect(r.left(), r.top(), 2, r.height()), t.accent);
            if (current && s.insetRules) p->fillRect(QRect(r.left() + s.inset - 8, r.top() + 8, 2, r.height() - 16), t.ink);
            else if (current && !hover) p->fillRect(QRect(r.left(), r.top() + 8, 2, r.height() - 16), t.ink);
        }
        table_->paintCell(*p, t, row, column, {table_->header_->cellBox(r, column), r, bg, hover, table_->textScale()});
        p->restore();
    }

private:
    KvTable* table_;
};

// ---- table ----------------------------------------------------------------------------------

KvTable::KvTable(QAbstractItemModel* model, std::vector<KvTableColumn> columns, const KvTableStyle& style, QWidget* parent)
    : KvWidget(parent), style_(style) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableView(this);
    // The model is destroyed with the table, so it must have been created with new and not be used
    // afterwards.
    model->setParent(this);
    header_ = new KvTableHeader(std::move(columns), style_, view_);
    connect(header_, &KvTableHeader::sortRequested, this, &KvTable::sortRequested);
    view_->setHorizontalHeader(header_);
    view_->setModel(model);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(style_.rowHeight);
    view_->setShowGrid(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Nothing gets selected, but the current index still moves, and that marks the row for the
    // keyboard.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setMouseTracking(true);
    view_->setItemDelegate(new KvTableDelegate(this));
    view_->setAutoFillBackground(false);
    view_->viewport()->setAutoFillBackground(false);
    // Mouse, leave and resize events arrive at the viewport, key and focus events at the view, so
    // both need the filter.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    v->addWidget(view_);
}

int KvTable::rowCount() const { return view_->model()->rowCount(); }

QRect KvTable::rowRect(int row) const {
    const QAbstractItemModel* m = view_->model();
    const QRect first = view_->visualRect(m->index(row, 0));
    const QRect last = view_->visualRect(m->index(row, m->columnCount() - 1));
    return first.united(last);
}

QRect KvTable::headerRect(int column) const {
    const QRect r(header_->sectionViewportPosition(column), 0, header_->sectionSize(column), header_->height());
    return QRect(header_->mapTo(this, r.topLeft()), r.size());
}

void KvTable::rowsUpdated(const QString& sortKey, bool ascending) {
    header_->setSort(sortKey, ascending);
    // hovered_ is a row number: with row 7 hovered and 5 rows left, it would point past the end.
    if (hovered_ >= rowCount()) setHovered(-1);
    layoutColumns();
    view_->viewport()->update();
}

void KvTable::setHovered(int row) {
    // Mouse moves within a row stop here, so the signal goes out only when the row changes.
    if (row == hovered_) return;
    hovered_ = row;
    view_->viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    emit hoveredRowChanged(row);
    view_->viewport()->update();
}

// Shares the viewport's width among the columns. With widths 100, 0 and 60, inset 16, gap 12 and a
// viewport of 400, the room is 400 - 32 - 24 = 344, the flexible column gets 344 - 160 = 184, and
// the sections become 128, 196 and 76, which add up to 400.
void KvTable::layoutColumns() {
    const auto& columns = header_->columns();
    const int n = int(columns.size());
    // The viewport's width: the view's less the vertical scroll bar while it shows.
    const int w = view_->viewport()->width();
    int fixed = 0, flexible = 0;
    // fixed sums pixels while flexible counts columns.
    for (const KvTableColumn& c : columns) (c.width == 0 ? flexible : fixed) += c.width == 0 ? 1 : c.width;
    // The room of the columns' contents once the insets and gaps are taken.
    const int room = std::max(0, w - 2 * style_.inset - (n - 1) * style_.gap);
    // Short of room for the fixed columns and the flexible one's least, the fixed ones give way
    // in proportion, so the row never runs under the scroll bar or past the edge.
    const int restLeast = flexible ? style_.minRestWidth : 0;
    // In a viewport of 256 the same columns have a room of 200; keeping 120 free leaves 80 for
    // 160, so the scale is 0.5 and the widths are 50, 120 and 30. The least is kept once, however
    // many flexible columns share it.
    const double scale = fixed > 0 && fixed + restLeast > room ? std::max(0, room - restLeast) / double(fixed) : 1.0;
    std::vector<int> widths(size_t(n), 0);
    int used = 0;
    for (int c = 0; c < n; ++c)
        if (columns[size_t(c)].width != 0) used += widths[size_t(c)] = int(columns[size_t(c)].width * scale);
    // Taken from the widths actually used, so pixels lost to rounding down go to the flexible
    // columns.
    const int rest = std::max(0, room - used);
    for (int c = 0; c < n; ++c) {
        int s = (columns[size_t(c)].width == 0 ? rest / std::max(1, flexible) : widths[size_t(c)]) + (c == n - 1 ? 0 : style_.gap);
        if (c == 0 || c == n - 1) s += style_.inset;
        header_->resizeSection(c, s);
    }
}

void KvTable::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutColumns();
}

bool KvTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
        // Below the last row indexAt is invalid and its row is -1, which clears the hover.
        case QEvent::MouseMove: setHovered(view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row()); break;
        case QEvent::Leave: setHovered(-1); break;
        // A scroll bar coming or going changes the viewport without resizing the table.
        case QEvent::Resize: layoutColumns(); break;
        // Qt sends press, release, double click, release. The flag set here makes the second
        // release do nothing; without swallowDoubleClick that release activates the row again.
        case QEvent::MouseButtonDblClick:
            if (!style_.swallowDoubleClick) break;
            // The first click has acted already.
            doubleClicked_ = true;
            return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (std::exchange(doubleClicked_, false)) return true;
            const QModelIndex i = view_->indexAt(m->position().toPoint());
            if (!i.isValid()) break;
            if (m->button() == Qt::LeftButton) {
                view_->setCurrentIndex(i);
                emit rowActivated(i.row());
                return true;
            }
            if (m->button() == Qt::RightButton) {
                emit rowMenuRequested(i.row(), m->globalPosition().toPoint());
                return true;
            }
            break;
        }
        default: break;
        }
    } else if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool menuKey = k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && (k->modifiers() & Qt::ShiftModifier));
        const int row = view_->currentIndex().row();
        if (menuKey) {
            if (row >= 0) emit rowMenuRequested(row, view_->viewport()->mapToGlobal(rowRect(row).center()));
            // The key is consumed even without a current row, so the view doesn't act on it.
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (row >= 0) emit rowActivated(row);
            return true;
        }
    } else if (watched == view_ && event->type() == QEvent::FocusIn) {
        // Gives the keys a row to act on; a current row from before is kept.
        if (!view_->currentIndex().isValid() && rowCount() > 0) view_->setCurrentIndex(view_->model()->index(0, 0));
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
