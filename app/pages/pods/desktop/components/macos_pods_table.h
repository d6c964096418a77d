#pragma once
// The sortable table of the linked pods: name, status, battery, and by window width the serial
// and the last sync.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_look.h"
#include "app/models/pod_model.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <vector>

class QTableView;

namespace kv {

class PodsTableModel : public KvRowsModel<PodModel> {
    Q_OBJECT
public:
    enum Column { nameColumn, statusColumn, batteryColumn, serialColumn, lastSyncedColumn, columnCount_ };
    enum Role { podRole = Qt::UserRole + 1 };
    explicit PodsTableModel(QObject* parent = nullptr);

    // Pods come, go, move and change by id.
    void setPods(std::vector<PodModel> pods) { setRows(std::move(pods)); }
    const std::vector<PodModel>& pods() const { return rows(); }
    static QString headerLabel(int column);
    // The sort key of a column, empty for the serial.
    static QString sortKeyOf(int column);
    // "Never", "Unknown", "5m ago", "3h ago", "2d ago" or "Mar 5".
    static QString lastSyncedText(const std::optional<QString>& text);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// The painted header: labels at 11 px, the active one in the accent colour with a chevron;
// sortable sections fill on hover and sort on a click.
class PodsHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit PodsHeaderView(QWidget* parent = nullptr);
    void setSort(QString key, bool ascending);
    QString sortKey() const { return key_; }
    bool ascending() const { return ascending_; }

signals:
    // A sortable section was clicked.
    void sortTapped(const QString& key);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString key_;
    bool ascending_ = true;
    int hovered_ = -1;
};

class MacOSPodsTable : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSPodsTable(QWidget* parent = nullptr);

    void setPods(std::vector<PodModel> pods, const QString& sortKey, bool ascending);
    // The header's handler: the same key flips the direction, another sorts ascending.
    void headerTapped(const QString& key);
    // The labels of the columns the window's width shows, left to right.
    QStringList visibleColumns() const;
    // Both optional columns follow the window's width (the look's breakpoints).
    static bool showsSerial(const KvLook& look, int windowWidth);
    static bool showsLastSynced(const KvLook& look, int windowWidth);

    QTableView* view() const { return view_; }
    PodsTableModel* model() const { return model_; }
    PodsHeaderView* header() const { return header_; }
    int hoveredRow() const { return hovered_; }

signals:
    // A single click on a row (once the double click's wait is over).
    void tapped(const PodModel& pod);
    // A double click or Enter on a row.
    void opened(const PodModel& pod);
    void menuRequested(const PodModel& pod, QPoint globalPosition);
    void sortRequested(const QString& key, bool ascending);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutColumns();
    const PodModel* podAt(const QModelIndex& index) const;

    QString sortKey_;
    bool ascending_ = true;
    int hovered_ = -1;
    QTableView* view_;
    PodsTableModel* model_;
    PodsHeaderView* header_;
    QTimer tapTimer_;
    std::optional<PodModel> pendingTap_;
};

} // namespace kv
