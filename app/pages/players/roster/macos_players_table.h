#pragma once
// The roster table: a painted header whose PLAYER and LAST SESSION labels set the sort key, and
// one painted row per player (initials and name, position, age, last session, sessions, total
// distance and a "more" glyph on hover). Rows report clicks, Enter, secondary clicks and the
// menu key.

#include "app/design_system/kv_widget.h"
#include "app/models/coach_player_list_item.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPoint>
#include <functional>
#include <vector>

class QTableView;

namespace kv {

class PlayersTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { playerColumn, positionColumn, ageColumn, lastSessionColumn, sessionsColumn, distanceColumn, actionsColumn, columnCount_ };
    using QAbstractTableModel::QAbstractTableModel;

    // Another number of rows or other players reset the model; the same players in the same
    // order get dataChanged for the rows whose figures changed.
    void setPlayers(std::vector<CoachPlayerListItem> players);
    const std::vector<CoachPlayerListItem>& players() const { return players_; }
    static QString headerLabel(int column);
    static QString sortKeyOf(int column);
    static QString cellText(const CoachPlayerListItem& item, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<CoachPlayerListItem> players_;
};

class PlayersHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit PlayersHeaderView(QWidget* parent = nullptr);
    void setSortKey(QString key);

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
    QString key_;
    int hovered_ = -1;
};

class MacOSPlayersTable : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    explicit MacOSPlayersTable(QWidget* parent = nullptr);

    void setPlayers(std::vector<CoachPlayerListItem> players, const QString& sortKey);
    QTableView* view() const { return view_; }
    PlayersTableModel* model() const { return model_; }
    PlayersHeaderView* header() const { return header_; }
    int hoveredRow() const { return hovered_; }
    QRect rowRect(int row) const;

signals:
    // Click or Return on a row.
    void activated(const CoachPlayerListItem& player);
    // Right click or the menu key on a row, with where the menu opens.
    void menuRequested(const CoachPlayerListItem& player, QPoint globalPosition);
    void sortRequested(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutColumns();
    void setHovered(int row);
    const CoachPlayerListItem* itemAt(int row) const;

    QTableView* view_;
    PlayersTableModel* model_;
    PlayersHeaderView* header_;
    int hovered_ = -1;
    bool doubleClicked_ = false;
};

} // namespace kv
