#pragma once

#include "app/graphql/client.h"
#include "app/models/session_data_model.h"
#include "app/services/load_management/personal_best_guard.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

struct PBRecalculationResult {
    int sessionsUpdated = 0;
    int playersUpdated = 0;
    QString message;
    bool operator==(const PBRecalculationResult&) const = default;
};

// The store of the session_data rows: reads, the upsert every producer of rows goes through,
// updates and deletions. Keeps one cache: the players' positions per session.
class SessionDataService {
public:
    // The 63 columns an upsert replaces on a (session, player) conflict.
    static const std::vector<const char*>& upsertUpdateColumns();

    // No client: the authenticated client of Graph at each call.
    explicit SessionDataService(std::shared_ptr<GraphQLClient> client = nullptr);

    QCoro::Task<std::vector<SessionDataModel>> getSessionDataBySession(QString sessionId);
    QCoro::Task<std::vector<SessionDataModel>> getSessionDataByPlayer(QString playerId, int limit,
                                                                      std::optional<DateTime> since = std::nullopt);
    QCoro::Task<std::vector<SessionDataModel>> getPlayerLoadWindow(QString playerId);
    QCoro::Task<std::vector<SessionDataModel>> getCompareSessionData(std::vector<QString> sessionIds);

    // The id of the stored row, or none. saveSessionData also writes the sync log.
    QCoro::Task<std::optional<QString>> saveSessionData(Json row);
    QCoro::Task<std::optional<QString>> upsertSessionData(Json row);
    // The updated row's id, session_id, player_id and updated_at; throws when no row has the id.
    QCoro::Task<Json> updateSessionData(QString id, Json data);

    QCoro::Task<int> deleteDrillSessionData(QString sessionId, QString playerId);
    QCoro::Task<int> deleteSessionDataBySessionAndPlayer(QString sessionId, QString playerId);
    QCoro::Task<int> updatePositionForPlayer(QString playerId, std::optional<QString> position, QString sessionId);
    QCoro::Task<int> reassignPodForPlayer(QString podId, QString playerId, QString sessionId);

    // Personal bests: the players' top speeds on their player records.
    QCoro::Task<std::map<QString, double>> getPlayerPersonalBests(std::vector<QString> playerIds);
    QCoro::Task<PersonalBestVerdict> assessAndUpdatePlayerPB(QString playerId, double speed, DateTime date);
    QCoro::Task<void> updatePlayerMaxSpeed(QString playerId, DateTime date, double speed);
    // Rebuilds the best from the player's rows (only plausible top speeds can become it) and
    // every row's percentage of it. Never throws.
    QCoro::Task<PBRecalculationResult> recalculatePlayerPB(QString playerId);
    QCoro::Task<void> updateSessionPBPercentage(QString id, double percentage);

    void invalidateSessionPlayerPositionCache(const QString& sessionId) { positionCache_.erase(sessionId); }
    QCoro::Task<void> applySessionPlayerPositionOverride(Json* row);
    QCoro::Task<std::map<QString, std::optional<QString>>> getSessionPlayerPositions(QString sessionId);

    // "[SyncDebug] " and the message to the debug log, and a line to the sync log file.
    static void syncLog(const QString& message);
    static QString syncLogPath();

private:
    std::shared_ptr<GraphQLClient> client() const;
    QCoro::Task<QueryResult> send(QString document, Json variables, bool mutation);
    QCoro::Task<std::vector<SessionDataModel>> readRows(QString document, Json variables, QString logText,
                                                        QString failurePrefix);
    QCoro::Task<int> affectedRows(QString document, Json variables, QString logText);

    std::shared_ptr<GraphQLClient> client_;
    std::map<QString, std::map<QString, std::optional<QString>>> positionCache_;
};

} // namespace kv
