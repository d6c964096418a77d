#pragma once
// The painted table of the team page's tabs: a header whose sortable labels report their key
// (the active one emphasised, with an arrow up when ascending, down when descending) above one
// painted row per item. A row reports a click or Enter, and a secondary click or the menu key
// with where its menu opens. The row under the pointer is tinted with an accent bar at its left.

#include "app/components/tables/kv_table.h"

#include <QAbstractTableModel>
#include <QPoint>
#include <functional>
#include <vector>

namespace kv {

class TeamTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TextOf = std::function<QString(int row, int column)>;
    TeamTableModel(std::vector<KvTableColumn> columns, TextOf text, QObject* parent);
    // Another number of rows resets the model; the same number marks every row changed.
    void setRowCount(int rows);
    const std::vector<KvTableColumn>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<KvTableColumn> columns_;
    TextOf text_;
    int rows_ = 0;
};

class TeamDetailsTable : public KvTable {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kGap = 12;
    static constexpr int kInset = 16;
    using PaintCell = std::function<void(QPainter&, const KvTokens&, int row, int column, const Cell&)>;
    TeamDetailsTable(std::vector<KvTableColumn> columns, TeamTableModel::TextOf text, PaintCell paint, QWidget* parent = nullptr);

    void setRows(int count, const QString& sortKey, bool ascending);
    TeamTableModel* model() const { return model_; }

signals:
    // Click or Return on a row.
    void activated(int row);
    // Right click or the menu key on a row, with where the menu opens.
    void menuRequested(int row, QPoint globalPosition);

protected:
    void paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const override;

private:
    PaintCell paint_;
    TeamTableModel* model_;
};

} // namespace kv
