#pragma once
// The roster table: a painted header whose PLAYER and LAST SESSION labels set the sort key, and
// one painted row per player (initials and name, position, age, last session, sessions, total
// distance and a "more" glyph on hover). Rows report clicks, Enter, secondary clicks and the
// menu key.

#include "app/design_system/kv_rows_model.h"
#include "app/components/tables/kv_table.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/display_units.h"

#include <QAbstractTableModel>
#include <QPoint>
#include <vector>

namespace kv {

class PlayersTableModel : public KvRowsModel<CoachPlayerListItem> {
    Q_OBJECT
public:
    enum Column { playerColumn, positionColumn, ageColumn, lastSessionColumn, sessionsColumn, distanceColumn, actionsColumn, columnCount_ };
    explicit PlayersTableModel(QObject* parent = nullptr);

    // Players come, go and move by id; the rows whose figures changed get dataChanged.
    void setPlayers(std::vector<CoachPlayerListItem> players) { setRows(std::move(players)); }
    const std::vector<CoachPlayerListItem>& players() const { return rows(); }
    static QString headerLabel(int column);
    static QString sortKeyOf(int column);
    // The distance column in the given display unit.
    static QString cellText(const CoachPlayerListItem& item, int column, DistanceUnit distanceUnit = DistanceUnit::meters);
    // Another unit rewrites every row.
    void setDistanceUnit(DistanceUnit unit);
    DistanceUnit distanceUnit() const { return distanceUnit_; }

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    DistanceUnit distanceUnit_ = DistanceUnit::meters;
};

class MacOSPlayersTable : public KvTable {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    explicit MacOSPlayersTable(QWidget* parent = nullptr);

    void setPlayers(std::vector<CoachPlayerListItem> players, const QString& sortKey, DistanceUnit distanceUnit);
    PlayersTableModel* model() const { return model_; }

signals:
    // Click or Return on a row.
    void activated(const CoachPlayerListItem& player);
    // Right click or the menu key on a row, with where the menu opens.
    void menuRequested(const CoachPlayerListItem& player, QPoint globalPosition);

protected:
    void paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const override;

private:
    PlayersTableModel* model_;
};

} // namespace kv
