#pragma once

#include "app/graphql/client.h"
#include "app/models/existing_session_data_info.h"
#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/session_data_results.h"
#include "app/models/session_segment_model.h"
#include "app/config/metric_profile.h"
#include "app/models/load_management/personal_best_guard.h"
#include "app/services/client_source.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv {


// The rows a re-import replaces: the whole session, one vendor file (rows without a pod), one
// player's direct import of a file (rows without a pod), or a pod's rows (of one player, or all).
// With `playerIds` only those players' rows of the scope go.
struct ResyncScope {
    enum class Kind { session, file, directImport, pod };
    Kind kind = Kind::session;
    QString sessionId;
    std::optional<QString> sourceFilename = std::nullopt;
    std::optional<QString> playerId = std::nullopt;
    std::optional<QString> podId = std::nullopt;
    std::vector<QString> playerIds = {};
};

class RawObjectStore;

// The store of the session_data rows: reads, the upsert every producer of rows goes through,
// updates and deletions. Keeps one cache: the players' positions per session.
class SessionDataService {
public:
    // The 63 columns an upsert replaces on a conflict of the row's key: session, player and
    // drill (no drill for the full-session row), so a player's full and split rows stand apart.
    static const std::vector<const char*>& upsertUpdateColumns();
    // "on_conflict: {constraint: unique_session_player, update_columns: [...]}" of the upsert.
    static QString upsertConflictClause();

    // The client is asked at each call; no store: the cloud client's object storage (the raw
    // recordings the repairs read).
    explicit SessionDataService(ClientSource client, std::shared_ptr<RawObjectStore> rawStore = nullptr);

    QCoro::Task<std::vector<SessionDataModel>> getSessionDataBySession(QString sessionId);
    QCoro::Task<std::vector<SessionDataModel>> getSessionDataByPlayer(QString playerId, int limit,
                                                                      std::optional<DateTime> since = std::nullopt);
    QCoro::Task<std::vector<SessionDataModel>> getPlayerLoadWindow(QString playerId);
    // Every full-session row of the sessions, newest-created first, read page by page.
    QCoro::Task<std::vector<SessionDataModel>> getCompareSessionData(std::vector<QString> sessionIds);

    // The id of the stored row, or none. saveSessionData also writes the sync log.
    QCoro::Task<std::optional<QString>> saveSessionData(Json row);
    QCoro::Task<std::optional<QString>> upsertSessionData(Json row);
    // The updated row's id, session_id, player_id and updated_at; throws when no row has the id.
    QCoro::Task<Json> updateSessionData(QString id, Json data);

    // The full-session row saved (upsert, or an update of `existingId` in place) and the
    // player's drill rows of the session deleted, in one request: both happen or neither.
    // The row id; throws on failure. `drillsDeleted` receives the drill rows removed.
    QCoro::Task<std::optional<QString>> saveFullRowReplacingDrills(QString sessionId, QString playerId, Json row,
                                                                   std::optional<QString> existingId,
                                                                   int* drillsDeleted = nullptr);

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

    // The session's metric profile (sport, first team's age group, overrides) measuring with the
    // session's thresholds (MetricThresholdService::resolveSessionProfile); the general profile
    // when the session cannot be read. Never throws.
    QCoro::Task<MetricProfile> resolveProfileForSession(QString sessionId);
    // The thresholds of that profile: the session's own, else its first team's, else the profile's.
    QCoro::Task<MetricThresholds> resolveSessionThresholds(QString sessionId);

    // The segments the player's full-session row is computed from: segmentsOfPlayer over the
    // session's stored segments (none: the whole recording). Throws the backend's error.
    QCoro::Task<std::vector<SegmentModel>> segmentsOfPlayerInSession(QString sessionId, QString playerId);

    // Repairs, from the raw recording in object storage (the chart cache is thinned and only
    // for charts). A row whose recording is missing is left unchanged. Never throw.
    // recalculateAllMetrics counts from the samples the player's segments cover when he has
    // any, else from the whole recording (SegmentProcessingService::fullRowSamples).
    QCoro::Task<AllMetricsRecalculationResult> recalculateAllMetrics(QString playerId, QString sessionId);
    QCoro::Task<RecalculationResult> recalculatePowerPlaysAndImpacts(QString sessionId);
    QCoro::Task<GpsRecacheResult> recacheGpsData(QString sessionDataId, QString playerId, QString rawDataUrl,
                                                 QString sessionId);
    // Acceleration and deceleration from the velocity changes (0 across gaps over 5 s).
    static std::vector<GPSDataPoint> calculateAccelDecelFromVelocity(const std::vector<GPSDataPoint>& points);
    static QString buildRecalculationMessage(int updated, int failed, int skipped);
    QCoro::Task<void> updatePowerPlaysAndImpacts(QString id, int powerPlays, int impacts);

    // The player's latest full-session rows with a distance of dated sessions, newest first, at
    // most `limit`, as the backend replied.
    QCoro::Task<QueryResult> queryPlayerRecentSessions(QString playerId, int limit);

    // Re-import detection.
    // With `playerIds`, only those players' rows count.
    QCoro::Task<ExistingSessionDataInfo> checkExistingSessionData(QString sessionId, std::vector<QString> playerIds = {});
    QCoro::Task<ExistingSessionDataInfo> checkExistingImportByFile(QString sessionId, QString sourceFilename);
    QCoro::Task<ExistingPodSessionDataInfo> checkExistingDirectImport(QString sessionId, QString playerId,
                                                                      std::optional<QString> sourceFilename);
    QCoro::Task<ExistingPodSessionDataInfo> checkExistingPodSessionData(QString sessionId, QString playerId,
                                                                        std::optional<QString> sourceFilename);
    // Resyncs: deletions at the scope of the check.
    QCoro::Task<ResyncResult> performResync(QString sessionId);
    QCoro::Task<ResyncResult> performImportResyncByFile(QString sessionId, QString sourceFilename);
    QCoro::Task<void> performDirectImportResync(QString sessionId, QString playerId, std::optional<QString> sourceFilename);
    QCoro::Task<ResyncResult> performPodResync(QString sessionId, QString podId, std::optional<QString> playerId);
    QCoro::Task<int> deleteSessionDataBySession(QString sessionId);
    QCoro::Task<int> deleteGpsCacheBySession(QString sessionId);
    QCoro::Task<int> deleteSessionDataBySessionAndPod(QString sessionId, QString podId);
    QCoro::Task<int> deleteGpsCacheBySessionAndPod(QString sessionId, QString podId);
    // A resync that cannot lose data: the scope's rows (and with them their chart cache) are
    // deleted and the new rows upserted in one request, once the new rows are computed. No
    // scope: the rows are only upserted, still all or none. The stored ids, in order; throws
    // when the request failed (nothing changed then).
    QCoro::Task<std::vector<QString>> replaceSessionData(std::optional<ResyncScope> scope, std::vector<Json> rows);

    void invalidateSessionPlayerPositionCache(const QString& sessionId) { positionCache_.erase(sessionId); }
    QCoro::Task<void> applySessionPlayerPositionOverride(Json* row);
    QCoro::Task<std::map<QString, std::optional<QString>>> getSessionPlayerPositions(QString sessionId);

    // "[SyncDebug] " and the message to the debug log, and a line to the sync log file.
    static void syncLog(const QString& message);
    // One line "<local time> [<tag>] <message>" appended to the sync log file; errors ignored.
    static void appendSyncLogLine(const QString& tag, const QString& message);
    static QString syncLogPath();

    // The client this store sends through (for the pipelines' own operations).
    std::shared_ptr<GraphQLClient> client() const;
    const ClientSource& clientSource() const { return client_; }

private:
    QCoro::Task<QueryResult> send(QString document, Json variables, bool mutation);
    QCoro::Task<std::vector<SessionDataModel>> readRows(QString document, Json variables, QString logText,
                                                        QString failurePrefix);
    QCoro::Task<int> affectedRows(QString document, Json variables, QString logText);

    ClientSource client_;
    std::shared_ptr<RawObjectStore> rawStore_;
    std::map<QString, std::map<QString, std::optional<QString>>> positionCache_;
};

} // namespace kv
