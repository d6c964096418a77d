#pragma once

#include "app/models/pod_model.h"
#include "app/models/session_model.h"
#include "platform/base/date_time.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// Player id to pod id, in the order the assignments are written.
using PodAssignmentMap = std::vector<std::pair<QString, QString>>;

// What surrounds a session: its teams, the players enrolled in it, the pods they wear and the
// pod sync log; and the copy of a session. Stateless: make one wherever it is needed.
class SessionContextService {
public:
    explicit SessionContextService(ClientSource client) : client_(std::move(client)) {}
    // The session with its drills and match periods, segments, teams (with their active
    // members), players, current pod assignments, events (with their player, drill and period)
    // and the full-session rollup. Throws "Session not found: <id>".
    QCoro::Task<SessionModel> getSessionWithContext(QString sessionId);
    // The same read under its own operation name (what copies and the drill mapper send).
    QCoro::Task<SessionModel> getSessionWithStructure(QString sessionId);
    QCoro::Task<std::vector<SessionTeamModel>> getSessionTeams(QString sessionId);
    // Every assignment of the session, ended ones included, oldest first.
    QCoro::Task<std::vector<PlayerPodAssignmentModel>> getSessionPodAssignments(QString sessionId);
    // Metadata of the sessions that exist, in the backend's order; no request for no ids.
    QCoro::Task<std::vector<SessionModel>> getCompareSessionMeta(std::vector<QString> sessionIds);

    // Enrols the players as "confirmed" with their usual positions. A player already in the
    // session keeps the row, its position and its notes; only its status and time change.
    QCoro::Task<std::vector<SessionPlayerModel>> enrollPlayersInSession(std::vector<QString> playerIds,
                                                                        QString sessionId);
    QCoro::Task<SessionTeamModel> addTeamToSession(QString sessionId, QString teamId,
                                                   std::optional<QString> addedByUserId = std::nullopt);
    // Attaches the active teams of the players that the session lacks; the number attached.
    QCoro::Task<int> linkTeamsOfPlayers(std::vector<QString> playerIds, QString sessionId);
    QCoro::Task<void> removePlayerFromSession(QString sessionPlayerId);
    QCoro::Task<int> updateSessionPlayerLineup(QString sessionId, QString playerId, std::optional<bool> isStarter);
    QCoro::Task<int> updateSessionPlayerPosition(QString sessionId, QString playerId, std::optional<QString> position);
    QCoro::Task<std::vector<PlayerPodAssignmentModel>> assignPodsToPlayers(
        PodAssignmentMap assignments, QString sessionId, std::optional<QString> assignedByUserId = std::nullopt,
        std::optional<QString> sourceFilename = std::nullopt);
    // Moves the assignment to another pod and clears its notes.
    QCoro::Task<PlayerPodAssignmentModel> reassignPod(QString assignmentId, QString podId);
    // Ends the assignment; the row stays.
    QCoro::Task<void> unassignPod(QString assignmentId);
    QCoro::Task<PodSyncLogModel> logPodSync(QString podId, QString sessionId, DateTime syncStartedAt,
                                            DateTime syncCompletedAt, int dataPointsReceived,
                                            int dataPointsProcessed, int errorsCount,
                                            std::optional<double> avgGpsQuality);

    // A new planned session copied from the source: its configuration always, its drills and
    // match periods and its teams, players and current pods on request; never its recorded
    // data. Written in one request, so a failure leaves nothing behind. The new session's id.
    QCoro::Task<QString> duplicateSession(QString sourceSessionId, QString name, DateTime date, QString userId,
                                          bool includeStructure, bool includeTeamsAndPlayers);

private:
    QCoro::Task<SessionModel> readSession(QString sessionId, bool withStructure);
    QCoro::Task<std::map<QString, std::optional<QString>>> playerPositions(std::vector<QString> playerIds);
    ClientSource client_;
};

} // namespace kv
