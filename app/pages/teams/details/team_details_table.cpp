#include "app/pages/teams/details/team_details_table.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// The content box of a cell: its section less the gap after it (and the insets at the ends).
QRectF teamTableCellBox(const QRect& section, int column, int columns) {
    QRectF r(section);
    if (column == 0) r.adjust(TeamDetailsTable::kInset, 0, 0, 0);
    if (column == columns - 1) r.adjust(0, 0, -TeamDetailsTable::kInset, 0);
    else r.adjust(0, 0, -TeamDetailsTable::kGap, 0);
    return r;
}

} // namespace

// ---- model ----------------------------------------------------------------------------------

TeamTableModel::TeamTableModel(std::vector<TeamTableColumn> columns, TextOf text, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), text_(std::move(text)) {}

void TeamTableModel::setRowCount(int rows) {
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, int(columns_.size()) - 1));
    }
}

int TeamTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TeamTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TeamTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return text_ ? text_(index.row(), index.column()) : QString();
}

QVariant TeamTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
        return columns_[size_t(section)].header;
    return {};
}

// ---- header ---------------------------------------------------------------------------------

TeamTableHeader::TeamTableHeader(const TeamTableModel* model, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), model_(model) {
    setFixedHeight(34);
    setMouseTracking(true);
    setSectionsClickable(false);
    setHighlightSections(false);
}

void TeamTableHeader::setSort(QString key, bool ascending) {
    key_ = std::move(key);
    ascending_ = ascending;
    viewport()->update();
}

void TeamTableHeader::paintEvent(QPaintEvent* e) {
    const KvTokens& t = KvTokens::of(this);
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), t.surface);
    }
    QHeaderView::paintEvent(e);
    QPainter line(viewport());
    line.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

void TeamTableHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    const KvTokens& t = KvTokens::of(this);
    const auto& columns = model_->columns();
    if (logicalIndex < 0 || logicalIndex >= int(columns.size())) return;
    const TeamTableColumn& column = columns[size_t(logicalIndex)];
    p->save();
    p->fillRect(rect, t.surface);
    if (!column.header.isEmpty()) {
        const QRectF box = teamTableCellBox(rect, logicalIndex, int(columns.size()));
        const bool active = !column.sortKey.isEmpty() && column.sortKey == key_;
        const bool hover = !column.sortKey.isEmpty() && hovered_ == logicalIndex;
        TextStyle style = KvTheme::monoStyle({.fontSize = 10, .fontWeight = active ? 800 : 700, .letterSpacing = 1.2});
        style.color = t.readable(active ? t.ink : hover ? t.inkMuted : t.inkSubtle, t.surface);
        const double w = KvText::measure(style, column.header, KvText::kUnbounded).width();
        KvText::draw(*p, QRectF(box.left(), box.top(), std::min(box.width(), w + 1), box.height()), style, column.header,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
        if (active && w + 14 <= box.width())
            paintKvIcon(*p, QRectF(box.left() + w + 3, box.center().y() - 6, 12, 12),
                        KvIcon::material(ascending_ ? 0xe5d8 : 0xe5db), 12, *style.color);
    }
    p->restore();
}

void TeamTableHeader::mouseMoveEvent(QMouseEvent* e) {
    const int section = logicalIndexAt(e->position().toPoint());
    const auto& columns = model_->columns();
    const bool sortable = section >= 0 && section < int(columns.size()) && !columns[size_t(section)].sortKey.isEmpty();
    setCursor(sortable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (section != hovered_) {
        hovered_ = section;
        viewport()->update();
    }
}

void TeamTableHeader::leaveEvent(QEvent*) {
    hovered_ = -1;
    viewport()->update();
}

void TeamTableHeader::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int section = logicalIndexAt(e->position().toPoint());
    const auto& columns = model_->columns();
    if (section < 0 || section >= int(columns.size())) return;
    const QString key = columns[size_t(section)].sortKey;
    if (!key.isEmpty()) emit sortRequested(key);
}

// ---- rows -----------------------------------------------------------------------------------

class TeamTableDelegate : public QStyledItemDelegate {
public:
    explicit TeamTableDelegate(TeamDetailsTable* table) : QStyledItemDelegate(table), table_(table) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, TeamDetailsTable::kRowHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const KvTokens& t = KvTokens::of(table_);
        const int row = index.row(), column = index.column();
        const int columns = table_->model_->columnCount();
        const bool hover = table_->hovered_ == row;
        const bool current = table_->view_->hasFocus() && table_->view_->currentIndex().row() == row;
        const QRect r = option.rect;
        const QColor bg = hover ? mixColor(t.surface, t.accent, 0.06) : t.surface;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, bg);
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), t.line);
        if (column == 0 && hover) p->fillRect(QRect(r.left(), r.top(), 2, r.height()), t.accent);
        if (column == 0 && current && !hover) p->fillRect(QRect(r.left(), r.top() + 8, 2, r.height() - 16), t.ink);
        if (table_->paint_)
            table_->paint_(*p, t, row, column, {teamTableCellBox(r, column, columns), r, bg, hover, table_->textScale()});
        p->restore();
    }

private:
    TeamDetailsTable* table_;
};

// ---- table ----------------------------------------------------------------------------------

TeamDetailsTable::TeamDetailsTable(std::vector<TeamTableColumn> columns, TeamTableModel::TextOf text, PaintCell paint, QWidget* parent)
    : KvWidget(parent), paint_(std::move(paint)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableView(this);
    model_ = new TeamTableModel(std::move(columns), std::move(text), this);
    header_ = new TeamTableHeader(model_, view_);
    connect(header_, &TeamTableHeader::sortRequested, this, &TeamDetailsTable::sortRequested);
    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view_->setShowGrid(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setMouseTracking(true);
    view_->setItemDelegate(new TeamTableDelegate(this));
    view_->setAutoFillBackground(false);
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    v->addWidget(view_);
}

void TeamDetailsTable::setRows(int count, const QString& sortKey, bool ascending) {
    header_->setSort(sortKey, ascending);
    model_->setRowCount(count);
    if (hovered_ >= count) setHovered(-1);
    layoutColumns();
    view_->viewport()->update();
}

QRect TeamDetailsTable::rowRect(int row) const {
    const QRect first = view_->visualRect(model_->index(row, 0));
    const QRect last = view_->visualRect(model_->index(row, model_->columnCount() - 1));
    return first.united(last);
}

QRect TeamDetailsTable::headerRect(int column) const {
    const QRect r(header_->sectionViewportPosition(column), 0, header_->sectionSize(column), header_->height());
    return QRect(header_->mapTo(this, r.topLeft()), r.size());
}

void TeamDetailsTable::setHovered(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    view_->viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    view_->viewport()->update();
}

void TeamDetailsTable::layoutColumns() {
    const auto& columns = model_->columns();
    const int n = int(columns.size());
    const int w = view_->viewport()->width();
    int fixed = 2 * kInset;
    for (int c = 0; c < n; ++c) fixed += columns[size_t(c)].width + (c == n - 1 ? 0 : kGap);
    const int rest = std::max(120, w - fixed);
    for (int c = 0; c < n; ++c) {
        int s = (columns[size_t(c)].width == 0 ? rest : columns[size_t(c)].width) + (c == n - 1 ? 0 : kGap);
        if (c == 0 || c == n - 1) s += kInset;
        header_->resizeSection(c, s);
    }
}

void TeamDetailsTable::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutColumns();
}

bool TeamDetailsTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: setHovered(view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row()); break;
        case QEvent::Leave: setHovered(-1); break;
        case QEvent::Resize: layoutColumns(); break;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QModelIndex i = view_->indexAt(m->position().toPoint());
            if (!i.isValid()) break;
            if (m->button() == Qt::LeftButton) {
                view_->setCurrentIndex(i);
                emit activated(i.row());
                return true;
            }
            if (m->button() == Qt::RightButton) {
                emit menuRequested(i.row(), m->globalPosition().toPoint());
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
            if (row >= 0) emit menuRequested(row, view_->viewport()->mapToGlobal(rowRect(row).center()));
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (row >= 0) emit activated(row);
            return true;
        }
    } else if (watched == view_ && event->type() == QEvent::FocusIn) {
        if (!view_->currentIndex().isValid() && model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
