#pragma once

#include "app/models/session_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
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

// The writes on a session's players from its pages. Each sends its change and invalidates the
// session's context (and its data rows where they changed too); a failure is thrown before any
// invalidation.
// The player's lineup: starter, substitute, or none.
QCoro::Task<void> setSessionPlayerLineup(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<bool> isStarter);
// The player's position in the session and in their data rows; none clears it.
QCoro::Task<void> setSessionPlayerPosition(ProviderContainer* container, QString sessionId, QString playerId,
                                           std::optional<QString> position);
// Takes the player out of the session, first deleting their data rows when `withData`.
QCoro::Task<void> removeSessionPlayer(ProviderContainer* container, QString sessionId, QString sessionPlayerId,
                                      QString playerId, bool withData);
// Deletes the player's data rows and ends their pod assignment, when they have one.
QCoro::Task<void> clearSessionPlayerData(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<QString> podAssignmentId);
// The teams linked to the session.
QCoro::Task<std::vector<SessionTeamModel>> readSessionTeams(QString sessionId);
// Every pod assignment of the session, ended ones included, oldest first.
QCoro::Task<std::vector<PlayerPodAssignmentModel>> readSessionPodAssignments(QString sessionId);
// Ends the player's current pod assignments.
QCoro::Task<void> unassignSessionPlayerPods(ProviderContainer* container, QString sessionId, QString playerId);
// Writes the players' pods (player id to pod id); with none, ends every current assignment of
// the session. The session's pod data is read afresh too.
QCoro::Task<void> saveSessionPodAssignments(ProviderContainer* container, QString sessionId,
                                            std::vector<std::pair<QString, QString>> assignments);
// Puts the player on the pod: a new assignment, or the existing one moved; the data rows follow.
QCoro::Task<void> assignSessionPlayerPod(ProviderContainer* container, QString sessionId, QString playerId, QString podId,
                                         std::optional<QString> assignmentId);

} // namespace kv
