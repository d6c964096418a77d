#pragma once
// The Players tab's roster: one painted row per active member (initials, name and jersey,
// position, age, role, joined), sortable by name, position, role and joined. A click opens the
// player; the row menu views, edits or removes the player from the team. Without members it
// invites the coach to add players.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QStackedWidget;

namespace kv {

class SessionRowMenu;
class TeamDetailsTable;

class MacOSTeamPlayersTable : public KvWidget {
    Q_OBJECT
public:
    MacOSTeamPlayersTable(ProviderContainer& container, TeamModel team, QString teamId, KvNavigator& navigation,
                          QWidget* parent = nullptr);
    ~MacOSTeamPlayersTable() override;

    // The team again (after a reload); the sort stays.
    void setTeam(TeamModel team);
    // A click on a sortable label: the active key flips, another becomes active ascending.
    void sortBy(const QString& key);
    QString sortKey() const { return key_; }
    bool ascending() const { return ascending_; }
    bool showsEmptyView() const;
    // The memberships in their shown order (rows without a player included, drawn as nothing).
    const std::vector<TeamPlayerModel>& rows() const { return rows_; }
    // What a row shows, column by column ("" for the menu column).
    QStringList rowTexts(int row) const;
    TeamDetailsTable* table() const { return table_; }

    void openRow(int row);
    SessionRowMenu* openMenu(int row, QPoint globalPosition);
    SessionRowMenu* menu() const;
    // The removal after confirmation, as REMOVE runs it.
    QCoro::Task<void> removeMembership(TeamPlayerModel membership);

signals:
    // ADD PLAYER of the empty view was tapped.
    void addPlayerRequested();

private:
    void rebuild();
    void runChoice(const QString& value, const TeamPlayerModel& membership);
    QCoro::Task<void> confirmRemove(TeamPlayerModel membership);
    QCoro::Task<void> editPlayer(TeamPlayerModel membership);
    bool stillShown(const TeamPlayerModel& membership) const;

    ProviderContainer& container_;
    TeamModel team_;
    QString teamId_;
    KvNavigator& navigation_;
    QString key_ = QStringLiteral("name");
    bool ascending_ = true;
    std::vector<TeamPlayerModel> rows_;
    QStackedWidget* stack_;
    TeamDetailsTable* table_;
    QWidget* empty_;
    QPointer<SessionRowMenu> menu_;
};

} // namespace kv
