#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

// Adds one of the coach's teams to a session and enrols the team's active players: the coach's
// teams of the session's sport (and the generic team) not yet linked, each a tile; a tap asks
// for confirmation, then links and enrols.
class AssignTeamSheet : public KvWidget {
    Q_OBJECT
public:
    AssignTeamSheet(ProviderContainer& container, QString sessionId, std::optional<QString> sessionSport, QStringList existingTeamIds,
                    std::function<void()> onAssigned, QWidget* parent = nullptr);
    ~AssignTeamSheet() override;

    // No sport: the teams unchanged; else the generic teams and those of the sport (any case).
    static std::vector<TeamModel> filterTeamsBySport(const std::vector<TeamModel>& teams, const std::optional<QString>& sport);
    // True unless the team is generic.
    static bool shouldGateOnEmptyRoster(const TeamModel& team);
    static QString buildConfirmationContent(const TeamModel& team, int playerCount);

    const QString& sessionId() const { return sessionId_; }
    const std::optional<QString>& sport() const { return sport_; }
    const QStringList& linkedTeamIds() const { return linked_; }
    bool isBusy() const { return busy_; }
    // The teams offered, in order (after the sport filter, without the linked ones).
    std::vector<TeamModel> offeredTeams() const;
    QWidget* tileFor(const QString& teamId) const;
    QSize sizeHint() const override;
    static QCoro::Task<void> assignTeam(QPointer<AssignTeamSheet> self, TeamModel team);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void rebuild();
    ProviderContainer& container_;
    QString sessionId_;
    std::optional<QString> sport_;
    QStringList linked_;
    std::function<void()> onAssigned_;
    bool busy_ = false;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    ProviderSubscription watch_;
};

} // namespace kv
