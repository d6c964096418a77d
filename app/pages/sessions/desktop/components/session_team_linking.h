#pragma once

#include "platform/base/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

namespace kv {

class DateTime;
class TeamPlayerModel;

// One enrolment row of a new session: "confirmed", invited at `invitedAt` (local wall-clock
// text without a zone), with the player's usual position (null without one).
Json sessionEnrolmentRow(const QString& sessionId, const TeamPlayerModel& membership, const DateTime& invitedAt);

// Ties a newly created session to its team and enrols every active player of the team, in the
// order they joined. Without a signed-in user nothing is sent. The first failure is thrown;
// what was written before it stays.
QCoro::Task<void> linkTeamAndPlayers(ProviderContainer* container, QString sessionId, QString teamId);

} // namespace kv
