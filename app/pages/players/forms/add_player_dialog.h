#pragma once
// The roster's dialog that makes a new coach-managed player with sports, a position and one or
// more teams (a jersey number and a role for each).

#include "app/design_system/kv_tap_widget.h"
#include "app/models/team_model.h"
#include "app/providers/players/desktop_add_player_provider.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <optional>

class QVBoxLayout;

namespace kv {

class KvDialog;
class KvDropdownField;
class KvFormField;
class KvLabel;
class PlayerFieldSet;

namespace add_player {

// One team: a check box line (a click anywhere on it toggles) and, while ticked, the jersey
// number and the role of the new player in that team.
class TeamCheckboxTile : public KvTapWidget {
    Q_OBJECT
public:
    TeamCheckboxTile(TeamModel team, QWidget* parent = nullptr);
    const TeamModel& team() const { return team_; }
    void setAssignment(const std::optional<TeamAssignment>& assignment);
    bool isSelected() const { return selected_; }
    KvFormField* jerseyField() const { return jersey_; }
    KvDropdownField* roleField() const { return role_; }
    static const QStringList& roles(); // "player", "starter", "reserve", "captain"

signals:
    void toggled();
    void jerseyChanged(const std::optional<QString>& jersey);
    void roleChanged(const QString& role);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    // The top line (box and name) toggles; the fields under it are the fields'.
    bool hitButton(const QPoint& pos) const override;
    // Return and Enter go on to the dialog (the tile toggles on a click or Space).
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    TeamModel team_;
    bool selected_ = false;
    bool hover_ = false;
    std::optional<QString> shownJersey_;
    QWidget* details_;
    KvFormField* jersey_;
    KvDropdownField* role_;
};

} // namespace add_player

class AddPlayerDialog : public KvWidget {
    Q_OBJECT
public:
    // Shows the dialog over parent; the new player's id after a creation, none otherwise.
    static QCoro::Task<std::optional<QString>> show(const QWidget* parent, ProviderContainer& container);

    AddPlayerDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~AddPlayerDialog() override;

    KvDialog* frame();
    PlayerFieldSet* fields() const { return fields_; }
    QList<add_player::TeamCheckboxTile*> teamTiles() const { return tiles_; }
    bool canCreate() const;
    // The error box's text, empty while none shows.
    QString errorText() const;
    // The teams line while no tile shows ("No teams available. Create a team first.", …).
    QString teamsText() const;
    // "CREATE PLAYER".
    QCoro::Task<void> createPlayer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncForm();
    void showTeams();
    void showCreateState();

    ProviderContainer& container_;
    KvDialog* frame_ = nullptr;
    PlayerFieldSet* fields_;
    QVBoxLayout* teamsColumn_;
    QList<add_player::TeamCheckboxTile*> tiles_;
    KvLabel* teamsLine_ = nullptr;
    KvLabel* error_;
    QWidget* errorBox_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace kv
