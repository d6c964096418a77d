#pragma once
// A painted table: a header whose sortable labels report their key (the active one emphasised,
// with an arrow up when ascending, down when descending) above one painted row per model row.
// The row under the pointer is tinted with an accent bar at its left, the current row of a
// focused table marked with an ink bar. A row reports a click or Enter, and a secondary click or
// the menu key with where its menu opens. Subclasses give the model, the columns and the cells'
// painting.

#include "app/design_system/kv_widget.h"

#include <QHeaderView>
#include <QPoint>
#include <vector>

class QAbstractItemModel;
class QTableView;

namespace kv {

class KvTokens;

struct KvTableColumn {
    QString header;    // empty for none
    int width = 0;     // 0: the rest of the row
    QString sortKey{}; // empty: not sortable
};

struct KvTableStyle {
    int rowHeight = 52;
    int inset = 16;           // before the first column and after the last
    int gap = 12;             // after every column but the last
    int minRestWidth = 120;   // the least the flexible column gets
    bool onSurface = true;    // header and rows on the surface colour, else on the background
    double hoverTint = 0.06;  // how much accent the hovered row's background takes
    // The header's and rows' rules stop at the insets, and the current row's bar stands just
    // inside the first inset; else the rules run the full width and the bar sits at the row's
    // left edge, hidden under the hover bar.
    bool insetRules = false;
    bool swallowDoubleClick = false; // a double click does nothing more than its first click
};

class KvTableHeader : public QHeaderView {
    Q_OBJECT
public:
    KvTableHeader(std::vector<KvTableColumn> columns, const KvTableStyle& style, QWidget* parent);
    void setSort(QString key, bool ascending);
    QString sortKey() const { return key_; }
    const std::vector<KvTableColumn>& columns() const { return columns_; }
    // The content box of a cell: its section less the gap after it (and the insets at the ends).
    QRectF cellBox(const QRect& section, int column) const;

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
    QColor background() const;
    QString sortKeyAt(int section) const;

    std::vector<KvTableColumn> columns_;
    KvTableStyle style_;
    QString key_;
    bool ascending_ = true;
    int hovered_ = -1;
};

class KvTable : public KvWidget {
    Q_OBJECT
public:
    // What a cell painter gets: the cell's content box, the row's box and background, whether
    // the row is under the pointer and the text scale.
    struct Cell {
        QRectF box;
        QRect rowRect;
        QColor background;
        bool hovered;
        double textScale;
    };
    // The table takes the model as its child.
    KvTable(QAbstractItemModel* model, std::vector<KvTableColumn> columns, const KvTableStyle& style, QWidget* parent = nullptr);

    QTableView* view() const { return view_; }
    KvTableHeader* header() const { return header_; }
    const KvTableStyle& tableStyle() const { return style_; }
    int hoveredRow() const { return hovered_; }
    // The row's box in the view's viewport.
    QRect rowRect(int row) const;
    // The header label's box of a column in table coordinates (for a test's click).
    QRect headerRect(int column) const;

signals:
    // Click or Return on a row.
    void rowActivated(int row);
    // Right click or the menu key on a row, with where the menu opens.
    void rowMenuRequested(int row, QPoint globalPosition);
    void sortRequested(const QString& key);
    void hoveredRowChanged(int row);

protected:
    // Paints a cell's content over the row's background and bars.
    virtual void paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const = 0;
    // After the model's rows changed: the sort shown, the hover dropped when its row went, the
    // columns laid out again.
    void rowsUpdated(const QString& sortKey, bool ascending);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutColumns();
    void setHovered(int row);
    int rowCount() const;

    KvTableStyle style_;
    QTableView* view_;
    KvTableHeader* header_;
    int hovered_ = -1;
    bool doubleClicked_ = false;
    friend class KvTableDelegate;
};

} // namespace kv
