#pragma once

#include "app/models/session_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kv {

// One session with its teams, players, current pod assignments, segments and events; one
// holder per session id. Whoever changes a session's context invalidates it.
extern const FutureProviderFamily<SessionModel, QString> sessionContextProvider;
// Metadata of several sessions (empty for no ids).
extern const FutureProviderFamily<std::vector<SessionModel>, std::vector<QString>> compareSessionMetaProvider;
// A team's sessions offered for comparison (at most 200, newest first).
extern const FutureProviderFamily<std::vector<SessionModel>, QString> compareTeamSessionsProvider;

// A change of a player in a session whose first write (the enrolment or the pod assignment) went
// through and whose update of the player's data rows failed; `cause` is that failure.
class SessionRowsNotUpdatedException : public std::runtime_error {
public:
    explicit SessionRowsNotUpdatedException(std::exception_ptr cause);
    std::exception_ptr cause;
};

// The writes on a session's players from its pages. Each sends its change and invalidates the
// session's context (and its data rows where they changed too); a failure is thrown before any
// invalidation.
// The player's lineup: starter, substitute, or none.
QCoro::Task<void> setSessionPlayerLineup(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<bool> isStarter);
// The player's position in the session and in their data rows; none clears it. When the data
// rows fail after the enrolment was written, throws SessionRowsNotUpdatedException; the
// session's holders are invalidated whenever anything was written.
QCoro::Task<void> setSessionPlayerPosition(ProviderContainer* container, QString sessionId, QString playerId,
                                           std::optional<QString> position);
// Takes the player out of the session, first deleting their data rows when `withData`.
QCoro::Task<void> removeSessionPlayer(ProviderContainer* container, QString sessionId, QString sessionPlayerId,
                                      QString playerId, bool withData);
// Deletes the player's data rows and ends their pod assignment, when they have one.
QCoro::Task<void> clearSessionPlayerData(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<QString> podAssignmentId);
// The teams linked to the session.
QCoro::Task<std::vector<SessionTeamModel>> readSessionTeams(ProviderContainer* container, QString sessionId);
// Every pod assignment of the session, ended ones included, oldest first.
QCoro::Task<std::vector<PlayerPodAssignmentModel>> readSessionPodAssignments(ProviderContainer* container, QString sessionId);
// Ends the player's current pod assignments.
QCoro::Task<void> unassignSessionPlayerPods(ProviderContainer* container, QString sessionId, QString playerId);
// Makes the session's current pod assignments exactly these pairs (player id to pod id): the
// current ones not among them (removed, or moved to another player or pod) are ended, and only
// the missing ones are added; with none, every current one ends. Gives the number of pairs
// current afterwards. The session's context and pod data are read afresh, also after a failure.
QCoro::Task<int> saveSessionPodAssignments(ProviderContainer* container, QString sessionId,
                                            std::vector<std::pair<QString, QString>> assignments);
// Enrols the players in the session (status "confirmed", each with their usual position), in
// the order given, and reads the session's context afresh.
QCoro::Task<void> addPlayersToSession(ProviderContainer* container, QString sessionId, std::vector<QString> playerIds);
// Links the team to the session (linking it again keeps the one link) and enrols the players of
// its active memberships; gives the number enrolled. The session's context is read afresh, also
// after a failure (a link made before it stays).
QCoro::Task<int> assignTeamToSession(ProviderContainer* container, QString sessionId, QString teamId,
                                     std::optional<QString> addedByUserId);
// Puts the player on the pod: a new assignment, or the existing one moved; the data rows follow
// (SessionRowsNotUpdatedException when only they failed).
QCoro::Task<void> assignSessionPlayerPod(ProviderContainer* container, QString sessionId, QString playerId, QString podId,
                                         std::optional<QString> assignmentId);

} // namespace kv
