/*
 * Adapts the shared table widget to callers that supply each cell's text and painting as
 * callbacks. setRows() first updates the model's row count and then passes the sort state to the
 * base table. Neither class stores row contents, so a caller must change its own data before
 * calling setRows().
 */
#include "app/pages/teams/details/team_details_table.h"

#include <QTableView>

namespace kv {

// ---- model ----------------------------------------------------------------------------------

TeamTableModel::TeamTableModel(std::vector<KvTableColumn> columns, TextOf text, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), text_(std::move(text)) {}

void TeamTableModel::setRowCount(int rows) {
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else if (rows > 0) {
        // A new sort keeps the count but moves the contents, so the whole area is reported: 3 rows
        // of 5 columns run from (0, 0) to (2, 4). With no rows there is no valid index to report.
        emit dataChanged(index(0, 0), index(rows - 1, int(columns_.size()) - 1));
    }
}

// The table is flat, so a valid parent, which is a cell, has no children.
int TeamTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TeamTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TeamTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    // Accessibility tools receive the same text as the display role, since painted cells offer
    // them nothing to read.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return text_ ? text_(index.row(), index.column()) : QString();
}

QVariant TeamTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
        return columns_[size_t(section)].header;
    return {};
}

// ---- table ----------------------------------------------------------------------------------

TeamDetailsTable::TeamDetailsTable(std::vector<KvTableColumn> columns, TeamTableModel::TextOf text, PaintCell paint, QWidget* parent)
    : KvTable(new TeamTableModel(columns, std::move(text), nullptr), columns,
              {.rowHeight = kRowHeight, .inset = kInset, .gap = kGap, .minRestWidth = 120, .onSurface = true, .hoverTint = 0.06},
              parent),
      paint_(std::move(paint)), model_(static_cast<TeamTableModel*>(view()->model())) {
    connect(this, &KvTable::rowActivated, this, &TeamDetailsTable::activated);
    connect(this, &KvTable::rowMenuRequested, this, &TeamDetailsTable::menuRequested);
}

void TeamDetailsTable::setRows(int count, const QString& sortKey, bool ascending) {
    model_->setRowCount(count);
    rowsUpdated(sortKey, ascending);
}

void TeamDetailsTable::paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const {
    if (paint_) paint_(p, t, row, column, cell);
}

} // namespace kv
