#pragma once

#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace kv {

class DateTime;
class TeamPlayerModel;
class TeamService;

// One enrolment row of a new session: "confirmed", invited at `invitedAt` (local wall-clock
// text without a zone), with the player's usual position (null without one).
Json sessionEnrolmentRow(const QString& sessionId, const TeamPlayerModel& membership, const DateTime& invitedAt);

// Ties a newly created session to its team and enrols every active player of the team, in the
// order they joined. The first failure is thrown; what was written before it stays.
class SessionTeamLinkingService {
public:
    SessionTeamLinkingService(ClientSource client, std::shared_ptr<TeamService> teams);
    QCoro::Task<void> linkTeamAndPlayers(QString sessionId, QString teamId, QString addedByUserId);

private:
    ClientSource client_;
    std::shared_ptr<TeamService> teams_;
};

} // namespace kv
