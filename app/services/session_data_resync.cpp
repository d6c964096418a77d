// Re-import detection and resync of session_data rows, and the writes that replace rows in one
// request.
#include "app/services/session_data_service.h"
#include "platform/base/log_categories.h"

#include "platform/base/exception_text.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {

// Looks up, deletes and replaces the session_data rows of one session through GraphQL requests.
// The checks report how many rows are already stored, and the resyncs delete rows so that an
// import can be repeated; the selection can be a session, a source file, a player or a pod. The
// resyncs that also clear the GPS cache send several mutations in turn, cache first, because the
// cache filter looks through the session_data rows. The two replacing writes instead build a
// single mutation whose deletions stand before its insert or update. Replies are tested for shape
// before they are read, and how a failure surfaces differs between methods: some throw, others
// report zero.
const char* const kResyncCheckSession = R"(query CHECK_SESSION_DATA_EXISTS($sessionId: uuid!) {
  session_data_aggregate(where: {session_id: {_eq: $sessionId}}) { aggregate { count } nodes { id player_id created_at } }
})";
const char* const kResyncCheckPlayers = R"(query CheckSessionDataOfPlayers($sessionId: uuid!, $playerIds: [uuid!]!) {
  session_data_aggregate(where: {session_id: {_eq: $sessionId}, player_id: {_in: $playerIds}}) { aggregate { count } nodes { id player_id created_at } }
})";
// Selects rows without a pod that carry this file name. kResyncDeleteFile has the same filter, so
// the check counts the rows that performImportResyncByFile would delete; change both together.
const char* const kResyncCheckFile = R"(query CheckSessionFileImportData($sessionId: uuid!, $sourceFilename: String!) {
  session_data_aggregate(where: {session_id: {_eq: $sessionId}, pod_id: {_is_null: true}, source_filename: {_eq: $sourceFilename}}) {
    aggregate { count } nodes { player_id created_at }
  }
})";
// Narrows the file filter to one player. Its conditions match those of kResyncDeleteDirect, so
// that check and deletion agree on the rows.
const char* const kResyncCheckDirect = R"(query CheckDirectImportData($sessionId: uuid!, $playerId: uuid!, $sourceFilename: String) {
  session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}, pod_id: {_is_null: true}, source_filename: {_eq: $sourceFilename}}) {
    id total_distance_m processed_at
  }
})";
// There is no condition on pod_id here, so rows with and without a pod match as long as session,
// player and file name do.
const char* const kResyncCheckPod = R"(query CHECK_SESSION_DATA_BY_POD($sessionId: uuid!, $playerId: uuid!, $sourceFilename: String) {
  session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}, source_filename: {_eq: $sourceFilename}}) {
    id player_id processed_at total_distance_m source_filename
  }
})";
const char* const kResyncDeleteBySession = R"(mutation DELETE_SESSION_DATA_BY_SESSION($sessionId: uuid!) {
  delete_session_data(where: {session_id: {_eq: $sessionId}}) { affected_rows }
})";
// The cache rows are found through their session_data relation. Once the session_data rows are
// gone this filter matches nothing, which is why the cache has to be deleted before them.
const char* const kResyncDeleteCacheBySession = R"(mutation DELETE_GPS_CACHE_BY_SESSION($sessionId: uuid!) {
  delete_gps_data_points_cache(where: {session_data: {session_id: {_eq: $sessionId}}}) { affected_rows }
})";
const char* const kResyncDeleteFile = R"(mutation DeleteSessionFileImportData($sessionId: uuid!, $sourceFilename: String!) {
  delete_session_data(where: {session_id: {_eq: $sessionId}, pod_id: {_is_null: true}, source_filename: {_eq: $sourceFilename}}) { affected_rows }
})";
const char* const kResyncDeleteDirect = R"(mutation DeleteDirectImportData($sessionId: uuid!, $playerId: uuid!, $sourceFilename: String) {
  delete_session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}, pod_id: {_is_null: true}, source_filename: {_eq: $sourceFilename}}) { affected_rows }
})";
const char* const kResyncDeleteByPod = R"(mutation DELETE_SESSION_DATA_BY_SESSION_AND_POD($sessionId: uuid!, $podId: uuid!) {
  delete_session_data(where: {session_id: {_eq: $sessionId}, pod_id: {_eq: $podId}}) { affected_rows }
})";
const char* const kResyncDeleteCacheByPod = R"(mutation DELETE_GPS_CACHE_BY_SESSION_AND_POD($sessionId: uuid!, $podId: uuid!) {
  delete_gps_data_points_cache(where: {session_data: {session_id: {_eq: $sessionId}, pod_id: {_eq: $podId}}}) { affected_rows }
})";
// The pod deletions do not look at source_filename: rows of that pod and player go whichever file
// they came from.
const char* const kResyncDeleteByPodPlayer = R"(mutation DELETE_SESSION_DATA_BY_SESSION_POD_PLAYER($sessionId: uuid!, $podId: uuid!, $playerId: uuid!) {
  delete_session_data(where: {session_id: {_eq: $sessionId}, pod_id: {_eq: $podId}, player_id: {_eq: $playerId}}) { affected_rows }
})";
const char* const kResyncDeleteCacheByPodPlayer = R"(mutation DELETE_GPS_CACHE_BY_SESSION_POD_PLAYER($sessionId: uuid!, $podId: uuid!, $playerId: uuid!) {
  delete_gps_data_points_cache(where: {session_data: {session_id: {_eq: $sessionId}, pod_id: {_eq: $podId}, player_id: {_eq: $playerId}}}) { affected_rows }
})";
// Segments with no player count as belonging to the whole session and are deleted together with
// the player's own. With segments for p1, p2 and null, a call for p1 removes the first and the
// last and keeps p2's.
const char* const kResyncDeleteSegments = R"(mutation DeleteSegmentsBySessionAndPlayer($session_id: uuid!, $player_id: uuid!) {
  delete_session_segments(where: {session_id: {_eq: $session_id}, _or: [{player_id: {_eq: $player_id}}, {player_id: {_is_null: true}}]}) { affected_rows }
})";

// Reads the row count of one mutation field. A missing field, a null or a count that is not an
// integer gives 0, so 0 does not prove that the server answered with a count. The field name must
// be the response key, which is the alias where the document uses one.
int resyncAffected(const Json& data, const char* field) {
    if (!data.is_object() || !data.contains(field)) return 0;
    const Json& f = data[field];
    return f.is_object() && f.contains("affected_rows") && f["affected_rows"].is_number_integer()
               ? f["affected_rows"].get<int>()
               : 0;
}

// Condenses an aggregate reply into a count, the distinct players and the earliest creation time.
// For three nodes of p1, p2 and p1 with count 3, the result holds count 3 and the players p1, p2.
// A reply without the aggregate object is treated as no data.
ExistingSessionDataInfo resyncInfoOf(const Json& data) {
    if (!data.is_object() || !data.contains("session_data_aggregate") || !data["session_data_aggregate"].is_object())
        return ExistingSessionDataInfo::empty();
    const Json& agg = data["session_data_aggregate"];
    ExistingSessionDataInfo info;
    // The count comes from the server's aggregate, not from the number of nodes, so nodes skipped
    // below do not lower it.
    if (agg.contains("aggregate") && agg["aggregate"].is_object() && agg["aggregate"].contains("count") &&
        agg["aggregate"]["count"].is_number_integer())
        info.count = agg["aggregate"]["count"].get<int64_t>();
    if (!agg.contains("nodes") || !agg["nodes"].is_array()) return info;
    for (const Json& node : agg["nodes"]) {
        if (!node.is_object()) continue;
        if (node.contains("player_id") && node["player_id"].is_string()) {
            const QString id = QString::fromStdString(node["player_id"].get<std::string>());
            // The linear search keeps the players in the order they first appear. Its cost grows
            // with rows times distinct players.
            if (std::find(info.playerIds.begin(), info.playerIds.end(), id) == info.playerIds.end())
                info.playerIds.push_back(id);
        }
        if (node.contains("created_at") && node["created_at"].is_string()) {
            const auto t = DateTime::tryParse(node["created_at"].get<std::string>());
            // Keeps the oldest time. Text that does not parse is passed over, so createdAt stays
            // unset when no node has a usable value.
            if (t && (!info.createdAt || t->isBefore(*info.createdAt))) info.createdAt = *t;
        }
    }
    return info;
}

// An absent value becomes JSON null, so the variable is still sent under its name instead of being
// left out.
Json resyncOptionalText(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(); }

// The filter of a scope's rows, as bound values.
Json resyncWhere(const ResyncScope& s) {
    // The session condition is part of the filter for each kind of scope, so a scope cannot reach
    // rows of another session.
    Json w = {{"session_id", {{"_eq", s.sessionId.toStdString()}}}};
    switch (s.kind) {
    // Adds nothing to the filter: unless playerIds narrows it below, the scope covers the whole
    // session.
    case ResyncScope::Kind::session:
        break;
    case ResyncScope::Kind::directImport:
        // A direct import is a file import limited to one player, so this case adds the player and
        // falls through for the pod and file conditions. An absent optional still leaves its
        // condition in the filter rather than widening it to more rows.
        w["player_id"] = {{"_eq", s.playerId.value_or(QString()).toStdString()}};
        [[fallthrough]];
    case ResyncScope::Kind::file:
        w["pod_id"] = {{"_is_null", true}};
        w["source_filename"] = {{"_eq", s.sourceFilename.value_or(QString()).toStdString()}};
        break;
    case ResyncScope::Kind::pod:
        w["pod_id"] = {{"_eq", s.podId.value_or(QString()).toStdString()}};
        // Without a player the scope covers the rows of the whole pod. replaceSessionData tests
        // the same optional to decide whether drill rows and segments go as well.
        if (s.playerId) w["player_id"] = {{"_eq", s.playerId->toStdString()}};
        break;
    }
    // The list goes under _and because player_id may already be a key of the filter, and assigning
    // it again would overwrite that condition. With playerId p1 and playerIds p1 and p2, both
    // conditions hold and only p1's rows match. An empty list means no restriction, not an empty
    // selection.
    if (!s.playerIds.empty()) {
        Json ids = Json::array();
        for (const QString& id : s.playerIds) ids.push_back(id.toStdString());
        w["_and"] = Json::array({Json{{"player_id", {{"_in", std::move(ids)}}}}});
    }
    return w;
}

} // namespace

// ---- Checks -----------------------------------------------------------------------------------

QCoro::Task<ExistingSessionDataInfo> SessionDataService::checkExistingSessionData(QString sessionId,
                                                                                  std::vector<QString> playerIds) {
    // The variables have to fit the document chosen below: $playerIds is declared only in the
    // players query, so it is added only for a non-empty list. An empty list therefore checks the
    // whole session. A request error is logged and rethrown, so the caller can tell it from a
    // session without data.
    Json vars1 = Json{{"sessionId", sessionId.toStdString()}};
    if (!playerIds.empty()) {
        Json ids = Json::array();
        for (const QString& id : playerIds) ids.push_back(id.toStdString());
        vars1["playerIds"] = std::move(ids);
    }
    const char* document = playerIds.empty() ? kResyncCheckSession : kResyncCheckPlayers;
    // The last argument of send is false for the queries in this code and true for its mutations;
    // keep to that when adding a request.
    const QueryResult r = co_await send(QString::fromUtf8(document), std::move(vars1), false);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error checking existing session data: ") + r.exception->toString();
        throw *r.exception;
    }
    co_return resyncInfoOf(r.data);
}

// Asks for rows of this file that have no pod, in the same aggregate form as the session check, so
// resyncInfoOf reads both. Errors are rethrown after logging.
QCoro::Task<ExistingSessionDataInfo> SessionDataService::checkExistingImportByFile(QString sessionId, QString sourceFilename) {
    Json vars2 = Json{{"sessionId", sessionId.toStdString()}, {"sourceFilename", sourceFilename.toStdString()}};
    const QueryResult r = co_await send(QString::fromUtf8(kResyncCheckFile),
                                        std::move(vars2),
                                        false);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error checking existing import by file: ") + r.exception->toString();
        throw *r.exception;
    }
    co_return resyncInfoOf(r.data);
}

// Unlike the other checks, this one does not pass failures on: a reported request error and a
// thrown std::exception both yield an info without rows. A count of zero can thus mean that
// nothing is stored or that the check did not succeed. The count is the number of rows returned,
// as the query has no aggregate.
QCoro::Task<ExistingPodSessionDataInfo> SessionDataService::checkExistingDirectImport(QString sessionId, QString playerId,
                                                                                      std::optional<QString> sourceFilename) {
    ExistingPodSessionDataInfo info;
    try {
        Json vars = {{"sessionId", sessionId.toStdString()}, {"playerId", playerId.toStdString()},
                     {"sourceFilename", resyncOptionalText(sourceFilename)}};
        const QueryResult r = co_await send(QString::fromUtf8(kResyncCheckDirect), std::move(vars), false);
        if (r.hasException()) {
            qCDebug(kvSync).noquote() << QStringLiteral("Error checking direct import data: ") + r.exception->toString();
            co_return info;
        }
        if (r.data.is_object() && r.data.contains("session_data") && r.data["session_data"].is_array())
            info.count = int(r.data["session_data"].size());
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error checking direct import data: ") + exceptionText(e);
        // Starts again from the empty value so that nothing half filled is returned.
        info = ExistingPodSessionDataInfo::empty();
    }
    co_return info;
}

// Counts the rows this player already has from the file and rethrows request errors, in contrast
// to checkExistingDirectImport. A reply without a session_data array counts as no rows.
QCoro::Task<ExistingPodSessionDataInfo> SessionDataService::checkExistingPodSessionData(QString sessionId, QString playerId,
                                                                                        std::optional<QString> sourceFilename) {
    // Both values go into one arg call, which fills the places in a single pass, so a percent
    // sequence inside an id is not mistaken for a place marker.
    qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] checkExisting: playerId=%1, sourceFilename=%2")
                              .arg(playerId, sourceFilename.value_or(QStringLiteral("null")));
    Json vars = {{"sessionId", sessionId.toStdString()}, {"playerId", playerId.toStdString()},
                 {"sourceFilename", resyncOptionalText(sourceFilename)}};
    const QueryResult r = co_await send(QString::fromUtf8(kResyncCheckPod), std::move(vars), false);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error checking existing pod session data: ") + r.exception->toString();
        throw *r.exception;
    }
    ExistingPodSessionDataInfo info;
    if (!r.data.is_object() || !r.data.contains("session_data") || !r.data["session_data"].is_array()) co_return info;
    const Json& rows = r.data["session_data"];
    info.count = int(rows.size());
    // The query filters on one player, so the first row with a readable player_id is enough and
    // the loop stops there.
    for (const Json& row : rows)
        if (row.is_object() && row.contains("player_id") && row["player_id"].is_string()) {
            info.playerId = QString::fromStdString(row["player_id"].get<std::string>());
            break;
        }
    co_return info;
}

// ---- Deletions and resyncs ---------------------------------------------------------------------

QCoro::Task<int> SessionDataService::deleteSessionDataBySession(QString sessionId) {
    Json vars3 = Json{{"sessionId", sessionId.toStdString()}};
    co_return co_await affectedRows(QString::fromUtf8(kResyncDeleteBySession), std::move(vars3),
                                    QStringLiteral("Error deleting session data by session: "));
}

// Must run while the session's session_data rows still exist, as performResync arranges;
// afterwards the relation in the filter has nothing left to match.
QCoro::Task<int> SessionDataService::deleteGpsCacheBySession(QString sessionId) {
    Json vars4 = Json{{"sessionId", sessionId.toStdString()}};
    co_return co_await affectedRows(QString::fromUtf8(kResyncDeleteCacheBySession),
                                    std::move(vars4),
                                    QStringLiteral("Error deleting GPS cache by session: "));
}

QCoro::Task<int> SessionDataService::deleteSessionDataBySessionAndPod(QString sessionId, QString podId) {
    Json vars5 = Json{{"sessionId", sessionId.toStdString()}, {"podId", podId.toStdString()}};
    co_return co_await affectedRows(QString::fromUtf8(kResyncDeleteByPod),
                                    std::move(vars5),
                                    QStringLiteral("Error deleting session data by session and pod: "));
}

// The same order applies as for the whole session: call it before deleteSessionDataBySessionAndPod
// for that pod.
QCoro::Task<int> SessionDataService::deleteGpsCacheBySessionAndPod(QString sessionId, QString podId) {
    Json vars6 = Json{{"sessionId", sessionId.toStdString()}, {"podId", podId.toStdString()}};
    co_return co_await affectedRows(QString::fromUtf8(kResyncDeleteCacheByPod),
                                    std::move(vars6),
                                    QStringLiteral("Error deleting GPS cache by session and pod: "));
}

// Clears the cache and then the rows of a session, in two separate requests. A cache failure is
// logged and counted as 0, and the resync carries on. The row deletion stands outside the try
// block, so an exception from it reaches the caller, by which time the cache may already be gone.
QCoro::Task<ResyncResult> SessionDataService::performResync(QString sessionId) {
    ResyncResult result;
    QString cacheFailure;
    try {
        result.gpsCachePointsDeleted = co_await deleteGpsCacheBySession(sessionId);
        qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 GPS cache points").arg(result.gpsCachePointsDeleted);
    } catch (const std::exception& e) {
        cacheFailure = exceptionText(e);
    }
    if (!cacheFailure.isEmpty()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: Error deleting GPS cache (may not exist): ") + cacheFailure;
        result.gpsCachePointsDeleted = 0;
    }
    result.sessionDataDeleted = co_await deleteSessionDataBySession(sessionId);
    qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 session data records").arg(result.sessionDataDeleted);
    co_return result;
}

// Deletes the file's rows that have no pod; pod rows of the same session stay. A failure is thrown
// as std::runtime_error with a prefix, so callers cannot catch it by the type of the request
// exception. No cache deletion is sent here, and gpsCachePointsDeleted keeps its initial value.
QCoro::Task<ResyncResult> SessionDataService::performImportResyncByFile(QString sessionId, QString sourceFilename) {
    Json vars7 = Json{{"sessionId", sessionId.toStdString()}, {"sourceFilename", sourceFilename.toStdString()}};
    const QueryResult r = co_await send(QString::fromUtf8(kResyncDeleteFile),
                                        std::move(vars7),
                                        true);
    if (r.hasException())
        throw std::runtime_error(("Failed to delete existing import data: " + r.exception->toString()).toStdString());
    ResyncResult result;
    result.sessionDataDeleted = resyncAffected(r.data, "delete_session_data");
    qCDebug(kvSync).noquote() << QStringLiteral("File-scoped import resync: deleted %1 session_data records").arg(result.sessionDataDeleted);
    co_return result;
}

// Covers one player's rows of one file without a pod and leaves other players' rows from that file
// in place. The number deleted is only logged; success shows as a normal return and failure as
// std::runtime_error.
QCoro::Task<void> SessionDataService::performDirectImportResync(QString sessionId, QString playerId,
                                                                 std::optional<QString> sourceFilename) {
    Json vars = {{"sessionId", sessionId.toStdString()}, {"playerId", playerId.toStdString()},
                 {"sourceFilename", resyncOptionalText(sourceFilename)}};
    const QueryResult r = co_await send(QString::fromUtf8(kResyncDeleteDirect), std::move(vars), true);
    if (r.hasException())
        throw std::runtime_error(("Failed to delete existing direct import data: " + r.exception->toString()).toStdString());
    qCDebug(kvSync).noquote() << QStringLiteral("Direct import resync: deleted %1 session_data records")
                              .arg(resyncAffected(r.data, "delete_session_data"));
}

// With a player, deletes that player's rows of the pod and afterwards the player's drill rows and
// segments; without one, deletes the rows of the whole pod and leaves segments alone. The steps
// are separate requests, so those already finished stay in effect when a later one fails.
QCoro::Task<ResyncResult> SessionDataService::performPodResync(QString sessionId, QString podId,
                                                               std::optional<QString> playerId) {
    ResyncResult result;
    const QString who = playerId.value_or(QStringLiteral("ALL"));
    QString cacheFailure;
    try {
        if (!playerId) {
            result.gpsCachePointsDeleted = co_await deleteGpsCacheBySessionAndPod(sessionId, podId);
        } else {
            Json vars8 = Json{{"sessionId", sessionId.toStdString()}, {"podId", podId.toStdString()}, {"playerId", playerId->toStdString()}};
            const QueryResult r = co_await send(
                QString::fromUtf8(kResyncDeleteCacheByPodPlayer),
                std::move(vars8),
                true);
            // An error reported in the result does not throw, so it has to be turned into 0 here;
            // the catch below handles thrown ones. Either way the row deletion still follows.
            result.gpsCachePointsDeleted = r.hasException() ? 0 : resyncAffected(r.data, "delete_gps_data_points_cache");
        }
        qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 GPS cache points for pod %2 (player=%3)")
                                  .arg(result.gpsCachePointsDeleted)
                                  .arg(podId, who);
    } catch (const std::exception& e) {
        cacheFailure = exceptionText(e);
    }
    if (!cacheFailure.isEmpty()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: Error deleting GPS cache for pod (may not exist): ") + cacheFailure;
        result.gpsCachePointsDeleted = 0;
    }
    // Comes after the cache step, whose filter needs these rows to find the cache entries.
    if (!playerId) {
        result.sessionDataDeleted = co_await deleteSessionDataBySessionAndPod(sessionId, podId);
    } else {
        Json vars9 = Json{{"sessionId", sessionId.toStdString()}, {"podId", podId.toStdString()}, {"playerId", playerId->toStdString()}};
        const QueryResult r = co_await send(
            QString::fromUtf8(kResyncDeleteByPodPlayer),
            std::move(vars9),
            true);
        result.sessionDataDeleted = r.hasException() ? 0 : resyncAffected(r.data, "delete_session_data");
    }
    qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 session data records for pod %2 (player=%3)")
                              .arg(result.sessionDataDeleted)
                              .arg(podId, who);
    // Drill rows and segments are cleaned up per player, so a resync of the whole pod skips this.
    // The two steps have their own try blocks: if deleting drill rows throws, the segments are
    // still attempted, and neither failure changes the returned result.
    if (playerId) {
        QString drillFailure;
        try {
            const int drills = co_await deleteDrillSessionData(sessionId, *playerId);
            qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 drill session_data records for resync").arg(drills);
        } catch (const std::exception& e) {
            drillFailure = exceptionText(e);
        }
        if (!drillFailure.isEmpty())
            qCDebug(kvSync).noquote() << QStringLiteral("Warning: Error deleting drill session data during resync: ") + drillFailure;
        QString segmentFailure;
        try {
            // These keys use underscores, unlike the other requests, because the segment document
            // declares $session_id and $player_id. The names must match exactly.
            Json vars10 = Json{{"session_id", sessionId.toStdString()}, {"player_id", playerId->toStdString()}};
            const QueryResult r = co_await send(QString::fromUtf8(kResyncDeleteSegments),
                                                std::move(vars10),
                                                true);
            qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 session segments for resync")
                                      .arg(r.hasException() ? 0 : resyncAffected(r.data, "delete_session_segments"));
        } catch (const std::exception& e) {
            segmentFailure = exceptionText(e);
        }
        if (!segmentFailure.isEmpty())
            qCDebug(kvSync).noquote() << QStringLiteral("Warning: Error deleting session segments during resync: ") + segmentFailure;
    }
    co_return result;
}

// ---- Writes in one request ----------------------------------------------------------------------

QCoro::Task<std::vector<QString>> SessionDataService::replaceSessionData(std::optional<ResyncScope> scope,
                                                                         std::vector<Json> rows) {
    // Builds one mutation from up to two parts: the deletions of the scope and the insert of the
    // rows. A scope without rows only deletes, rows without a scope are only upserted, and with
    // neither no request is sent. It returns the ids the server reports for the stored rows.
    Json objects = Json::array();
    for (Json& row : rows) {
        // The pointer stays valid while the coroutine is suspended because rows was taken by value
        // and lives in its frame. Rows are handled one after another, so their order is kept in
        // objects.
        co_await applySessionPlayerPositionOverride(&row);
        // A null id would be sent as an explicit null for the key column. Leaving the key out lets
        // the column's default apply.
        if (row.contains("id") && row["id"].is_null()) row.erase("id");
        objects.push_back(std::move(row));
    }
    // params, fields and vars grow together. GraphQL rejects a variable that is used but not
    // declared, or declared but not used, so a new part needs its entry in all three. For a file
    // scope with rows, the header declares $where and $rows.
    QStringList params;
    QString fields;
    Json vars = Json::object();
    if (scope) {
        params << QStringLiteral("$where: session_data_bool_exp!");
        // The deletion has to come before the insert in the text, since GraphQL runs the top
        // fields of a mutation in order. The other way round, new rows matching the filter would
        // be deleted straight after being stored.
        fields += QStringLiteral("  delete_session_data(where: $where) { affected_rows }\n");
        vars["where"] = resyncWhere(*scope);
        if (scope->kind == ResyncScope::Kind::pod && scope->playerId) {
            // As the pod resync of one player: the player's drill rows of every pod and the
            // player's and the session-wide segments go too.
            params << QStringLiteral("$drillWhere: session_data_bool_exp!")
                   << QStringLiteral("$segmentWhere: session_segments_bool_exp!");
            // delete_session_data already appears above with other arguments, so this second use
            // needs the alias. Its count arrives under drills and is not part of the number logged
            // below.
            fields += QStringLiteral("  drills: delete_session_data(where: $drillWhere) { affected_rows }\n"
                                     "  delete_session_segments(where: $segmentWhere) { affected_rows }\n");
            vars["drillWhere"] = {{"session_id", {{"_eq", scope->sessionId.toStdString()}}},
                                  {"player_id", {{"_eq", scope->playerId->toStdString()}}},
                                  {"drill_id", {{"_is_null", false}}}};
            // The same choice as kResyncDeleteSegments: the player's segments or those without a
            // player, within this session.
            vars["segmentWhere"] = {{"session_id", {{"_eq", scope->sessionId.toStdString()}}},
                                    {"_or", Json::array({{{"player_id", {{"_eq", scope->playerId->toStdString()}}}},
                                                         {{"player_id", {{"_is_null", true}}}}})}};
        }
    }
    if (!objects.empty()) {
        params << QStringLiteral("$rows: [session_data_insert_input!]!");
        fields += QStringLiteral("  insert_session_data(objects: $rows, ") + upsertConflictClause() +
                  QStringLiteral(") { affected_rows returning { id } }\n");
        vars["rows"] = std::move(objects);
    }
    std::vector<QString> ids;
    // params is empty only when there is neither a scope nor a row, and a mutation without fields
    // would not be valid GraphQL.
    if (params.isEmpty()) co_return ids;
    const QString document =
        QStringLiteral("mutation ReplaceSessionData(") + params.join(QStringLiteral(", ")) + QStringLiteral(") {\n") + fields + QLatin1Char('}');
    const QueryResult r = co_await send(document, std::move(vars), true);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error replacing session data: ") + r.exception->toString();
        throw *r.exception;
    }
    if (scope)
        qCDebug(kvSync).noquote() << QStringLiteral("Replaced %1 session data records of session %2")
                                  .arg(resyncAffected(r.data, "delete_session_data"))
                                  .arg(scope->sessionId);
    // Entries without a text id are passed over, so the list can be shorter than the rows sent. Do
    // not pair it with the input by position without checking the sizes.
    if (r.data.is_object() && r.data.contains("insert_session_data") && r.data["insert_session_data"].is_object()) {
        const Json& ins = r.data["insert_session_data"];
        if (ins.contains("returning") && ins["returning"].is_array())
            for (const Json& row : ins["returning"])
                if (row.is_object() && row.contains("id") && row["id"].is_string())
                    ids.push_back(QString::fromStdString(row["id"].get<std::string>()));
    }
    syncLog(QStringLiteral("replace stored %1 row(s)").arg(ids.size()));
    co_return ids;
}

// Stores the full-session row and deletes the player's drill rows of the session in one mutation.
// With existingId it updates that row, otherwise it upserts. sessionId and playerId only select
// the drill rows; the row's own columns come from the JSON passed in. drillsDeleted may be null;
// otherwise it must stay valid until the task has finished.
QCoro::Task<std::optional<QString>> SessionDataService::saveFullRowReplacingDrills(QString sessionId, QString playerId,
                                                                                   Json row,
                                                                                   std::optional<QString> existingId,
                                                                                   int* drillsDeleted) {
    Json vars = {{"sessionId", sessionId.toStdString()}, {"playerId", playerId.toStdString()}};
    QString document;
    // Rows with a drill_id are the drill rows. The deletion runs first in both documents, so an
    // existingId that named one of them would no longer be found by the update.
    const QString drills = QStringLiteral(
        "  delete_session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}, "
        "drill_id: {_is_null: false}}) { affected_rows }\n");
    if (existingId) {
        document = QStringLiteral("mutation UpdateFullRowReplacingDrills($sessionId: uuid!, $playerId: uuid!, $id: uuid!, "
                                  "$data: session_data_set_input!) {\n") +
                   drills +
                   QStringLiteral("  update_session_data_by_pk(pk_columns: {id: $id}, _set: $data) { id }\n}");
        vars["id"] = existingId->toStdString();
    } else {
        // Only a new row gets the position override; an update sends the given columns as they
        // are. It has to happen before the row is moved into vars.
        co_await applySessionPlayerPositionOverride(&row);
        document = QStringLiteral("mutation UpsertFullRowReplacingDrills($sessionId: uuid!, $playerId: uuid!, "
                                  "$data: session_data_insert_input!) {\n") +
                   drills + QStringLiteral("  insert_session_data_one(object: $data, ") + upsertConflictClause() +
                   QStringLiteral(") { id }\n}");
    }
    vars["data"] = std::move(row);
    const QueryResult r = co_await send(document, std::move(vars), true);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error saving the full-session row: ") + r.exception->toString();
        throw *r.exception;
    }
    // Set as soon as the request succeeds, before the saved row is checked, so the caller's count
    // is filled in even if the update then throws. After a failed request it is left untouched.
    if (drillsDeleted) *drillsDeleted = resyncAffected(r.data, "delete_session_data");
    // Must name the field used in the document built above, since the reply is keyed by it.
    const char* field = existingId ? "update_session_data_by_pk" : "insert_session_data_one";
    const Json one = r.data.is_object() ? r.data.value(field, Json()) : Json();
    // An update that hits no row answers with null, not with an error, so it is turned into an
    // exception here. For an upsert without an id the caller gets nullopt instead and has to
    // handle it.
    if (!one.is_object() || !one.contains("id") || !one["id"].is_string()) {
        if (existingId)
            throw std::runtime_error(
                QStringLiteral("update_session_data_by_pk returned null — row %1 not found or permission denied")
                    .arg(*existingId)
                    .toStdString());
        co_return std::nullopt;
    }
    const QString id = QString::fromStdString(one["id"].get<std::string>());
    if (!existingId) syncLog(QStringLiteral("upsert succeeded with id=") + id);
    co_return id;
}

} // namespace kv
