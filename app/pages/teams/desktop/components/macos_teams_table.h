#pragma once
// The team table: a painted header whose sortable labels set the sort key, and one painted row
// per team (code chip, name, sport, level, players, sessions and a "more" glyph on hover). Rows
// report clicks, Enter, secondary clicks and the menu key.

#include "app/design_system/kv_rows_model.h"
#include "app/components/tables/kv_table.h"
#include "app/models/team_model.h"

#include <QAbstractTableModel>
#include <QPoint>
#include <vector>

class QVariantAnimation;

namespace kv {

class TeamsTableModel : public KvRowsModel<TeamModel> {
    Q_OBJECT
public:
    enum Column { codeColumn, teamColumn, sportColumn, levelColumn, playersColumn, sessionsColumn, actionsColumn, columnCount_ };
    explicit TeamsTableModel(QObject* parent = nullptr);

    // Teams come, go and change by id.
    void setTeams(std::vector<TeamModel> teams) { setRows(std::move(teams)); }
    const std::vector<TeamModel>& teams() const { return rows(); }
    static QString headerLabel(int column);
    // The sort key a column's label sets; empty for the others.
    static QString sortKeyOf(int column);
    // The text a cell shows ("—" for a missing value).
    static QString cellText(const TeamModel& team, int column);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

class MacOSTeamsTable : public KvTable {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    explicit MacOSTeamsTable(QWidget* parent = nullptr);

    void setTeams(std::vector<TeamModel> teams, const QString& sortKey);
    TeamsTableModel* model() const { return model_; }
    // How far the hovered row's "more" glyph has faded in, 0 … 1.
    double moreOpacity() const;

signals:
    // Click or Return on a row.
    void activated(const TeamModel& team);
    // Right click or the menu key on a row, with where the menu opens.
    void menuRequested(const TeamModel& team, QPoint globalPosition);

protected:
    void paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const override;

private:
    TeamsTableModel* model_;
    QVariantAnimation* fade_;
};

} // namespace kv
