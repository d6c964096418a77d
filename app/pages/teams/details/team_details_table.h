#pragma once
// The painted table of the team page's tabs: a header whose sortable labels report their key
// (the active one emphasised, with an arrow up when ascending, down when descending) above one
// painted row per item. A row reports a click or Enter, and a secondary click or the menu key
// with where its menu opens. The row under the pointer is tinted with an accent bar at its left.

#include "app/design_system/kv_widget.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPoint>
#include <functional>
#include <vector>

class QTableView;

namespace kv {

class KvTokens;

struct TeamTableColumn {
    QString header;    // empty for none
    int width = 0;     // 0: the rest of the row
    QString sortKey{}; // empty: not sortable
};

class TeamTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TextOf = std::function<QString(int row, int column)>;
    TeamTableModel(std::vector<TeamTableColumn> columns, TextOf text, QObject* parent);
    // Another number of rows resets the model; the same number marks every row changed.
    void setRowCount(int rows);
    const std::vector<TeamTableColumn>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TeamTableColumn> columns_;
    TextOf text_;
    int rows_ = 0;
};

class TeamTableHeader : public QHeaderView {
    Q_OBJECT
public:
    TeamTableHeader(const TeamTableModel* model, QWidget* parent);
    void setSort(QString key, bool ascending);

signals:
    // A sortable column's header was clicked.
    void sortRequested(const QString& key);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    const TeamTableModel* model_;
    QString key_;
    bool ascending_ = true;
    int hovered_ = -1;
};

class TeamDetailsTable : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kGap = 12;
    static constexpr int kInset = 16;
    // What a cell painter gets: the cell's content box, the row's background and whether the
    // row is under the pointer.
    struct Cell {
        QRectF box;
        QRect rowRect;
        QColor background;
        bool hovered;
        double textScale;
    };
    using PaintCell = std::function<void(QPainter&, const KvTokens&, int row, int column, const Cell&)>;
    TeamDetailsTable(std::vector<TeamTableColumn> columns, TeamTableModel::TextOf text, PaintCell paint, QWidget* parent = nullptr);

    void setRows(int count, const QString& sortKey, bool ascending);
    QTableView* view() const { return view_; }
    TeamTableModel* model() const { return model_; }
    TeamTableHeader* header() const { return header_; }
    int hoveredRow() const { return hovered_; }
    QRect rowRect(int row) const;
    // The header label's box of a column in table coordinates (for a test's click).
    QRect headerRect(int column) const;

signals:
    // Click or Return on a row.
    void activated(int row);
    // Right click or the menu key on a row, with where the menu opens.
    void menuRequested(int row, QPoint globalPosition);
    void sortRequested(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutColumns();
    void setHovered(int row);

    PaintCell paint_;
    QTableView* view_;
    TeamTableModel* model_;
    TeamTableHeader* header_;
    int hovered_ = -1;
    friend class TeamTableDelegate;
};

} // namespace kv
