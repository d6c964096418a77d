#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/session_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <cstdint>

class QVBoxLayout;

namespace kv {



class BrutalistCollapsibleSection;
class KvTileButton;
class KvBadge;
class KvLabel;
class TeamModel;

// The side column of a session's details page: kind, sport and status chips, the name and first
// team, date and times, the linked teams (followed live from the session's context) and quick
// actions. Its sections fold open and closed; it keeps nothing else.
class MacOSSessionInfoPanel : public KvWidget {
    Q_OBJECT
public:
    MacOSSessionInfoPanel(ProviderContainer& container, SessionModel session, QString sessionId, KvNavigator& navigation,
                          QWidget* parent = nullptr);

    // Colours and labels of the chips; activity and status are taken lower-cased.
    static KvColor accentForActivity(const QString& activity);
    static KvColor accentForStatus(const QString& status);
    static QString statusLabel(const QString& status);
    // The team's playerCount, else its memberships, else its players, else 0.
    static int64_t teamPlayerCount(const TeamModel& team);

    QList<KvBadge*> chips() const;
    KvLabel* nameLabel() const { return name_; }
    // Null when the session's first team has no name.
    KvLabel* teamLabel() const { return team_; }
    // "DATE & TIME", "TEAMS" or "QUICK ACTIONS"; null when not shown.
    BrutalistCollapsibleSection* section(const QString& title) const;
    QList<KvTileButton*> quickActions() const;
    // What the teams section shows: "loading", "error" (nothing) or "teams".
    QString teamsState() const { return teamsState_; }

    // Reads the teams already linked, then opens the assign-team sheet.
    QCoro::Task<void> showAssignTeamSheet();
    QCoro::Task<void> showAddPlayersSheet();

private:
    QWidget* buildSessionHeader();
    QWidget* buildDateTimeSection();
    QWidget* buildQuickActions();
    void rebuildTeams();

    ProviderContainer& container_;
    SessionModel session_;
    QString sessionId_;
    KvNavigator& navigation_;
    QWidget* header_ = nullptr;
    KvLabel* name_ = nullptr;
    KvLabel* team_ = nullptr;
    BrutalistCollapsibleSection* dateTime_ = nullptr;
    BrutalistCollapsibleSection* quick_ = nullptr;
    BrutalistCollapsibleSection* teams_ = nullptr;
    QVBoxLayout* teamsSlot_ = nullptr;
    bool teamsExpanded_ = true;
    QString teamsState_;
    ProviderSubscription contextWatch_;
};

} // namespace kv
