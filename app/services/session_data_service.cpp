/*
 * Reads and writes per-player session rows, and the top speeds derived from them, as GraphQL
 * documents. Session row reads go through readRows, which turns the answer into models, while bulk
 * updates and deletes go through affectedRows, which returns a count; both rely on send for the
 * request. An upsert first takes the player's position from session_players, looked up through a
 * per-session cache. Personal bests are read, judged by PersonalBestGuard and written back, either
 * for one new speed or by replaying a player's stored history. Most failed requests are logged and
 * rethrown, so callers have to expect exceptions unless a method reports failure in its result.
 */
#include "app/services/session_data_service.h"
#include "platform/base/log_categories.h"

#include "app/services/service_support.h"
#include "app/services/client_source.h"
#include "app/services/sync_log_file.h"

#include "app/utils/error_texts.h"
#include "platform/base/clock.h"

#include <QDebug>
#include <QFile>
#include <QStringList>

#include <span>
#include <stdexcept>

namespace kv {

namespace {

// Rows without a distance or a session date are filtered out on the server, so they neither use up
// the limit nor leave a null in the sort by session date. The drill_id test keeps out rows that
// belong to a single drill.
const char* const kAnalyticsRecentSessions =
    "query GET_PLAYER_RECENT_SESSIONS_HISTORY($playerId: uuid!, $limit: Int!) { session_data(where: {player_id:"
    " {_eq: $playerId}, drill_id: {_is_null: true}, total_distance_m: {_is_null: false}, session: {date:"
    " {_is_null: false}, deleted_at: {_is_null: true}}}, order_by: {session: {date: desc}}, limit: $limit) { id"
    " session_id total_distance_m load_score session_intensity session { id name date activity } } }";

// The movement and load columns lists A and B share.
constexpr const char* kSessionDataLoadColumns = R"(
      activity_distance_2ms activity_percentage hsr_distance_m hsr_efforts sprint_distance_m sprint_efforts
      explosive_distance_m
      max_speed_ms personal_max_percentage above_90_percent_max seconds_above_90_percent_max
      accelerations_3ms accelerations_per_min max_acceleration decelerations_3ms
      hie_count hie_per_min power_play_count impact_count
      energy_kcal player_load momentum_peak
      acceleration_index jump_count jump_load rhie_bout_count movement_area_m2)";

// The selections, in pieces put together in their order. List A: after the ids, the player, the
// pod id and the raw key, the metric columns.
constexpr const char* kSessionDataListA[] = {R"(
      id session_id drill_id player_id
      player { id is_managed is_generic first_name last_name position personal_max_speed_ms user { id name surname } }
      pod_id raw_data_url processed_at
      total_distance_m distance_per_min hmld_distance_m hmld_percentage hmld_per_min)", kSessionDataLoadColumns, R"(
      metabolic_power_zone_distribution speed_zone_distribution impact_zone_distribution
      collision_load work_ratio cod_count cod_severity_avg ima_events lateral_movement_distance_m
      peak_distance_1min_m peak_distance_3min_m peak_distance_5min_m time_on_pitch_seconds
      bowling_delivery_count position
      session_type session_intensity full_or_drill ball_in_play
      load_score fatigue_index recovery_score
      gps_quality_percentage data_gaps_count
      detailed_metrics data_source source_filename
      pod { id name }
      pod_label
      created_at updated_at)"};

// Leaves out the pod, raw data, zone distribution, GPS quality and source columns of list A, so a
// model read with it is not a complete row. Only the paged comparison read uses it.
constexpr const char* kSessionDataListB[] = {R"(
      id session_id player_id position full_or_drill drill_id total_distance_m created_at
      player { id is_managed is_generic first_name last_name position user { id name surname } }
      distance_per_min hmld_distance_m hmld_percentage hmld_per_min)", kSessionDataLoadColumns, R"(
      collision_load work_ratio cod_count cod_severity_avg ima_events lateral_movement_distance_m
      peak_distance_1min_m peak_distance_3min_m peak_distance_5min_m time_on_pitch_seconds
      bowling_delivery_count detailed_metrics
      session_type session_intensity ball_in_play
      load_score fatigue_index recovery_score)"};

// Carries the nested session, because rows read by player come from many sessions and are ordered
// by the session's date. It has no player object, and it spells out its own load columns since it
// needs only part of the shared block.
constexpr const char* kSessionDataListC[] = {R"(
      id session_id player_id total_distance_m distance_per_min hmld_distance_m hmld_per_min hmld_percentage
      hsr_distance_m hsr_efforts sprint_distance_m sprint_efforts explosive_distance_m hie_count max_speed_ms
      personal_max_percentage accelerations_3ms decelerations_3ms session_intensity session_type data_source
      position load_score fatigue_index recovery_score gps_quality_percentage
      peak_distance_1min_m peak_distance_3min_m peak_distance_5min_m time_on_pitch_seconds
      speed_zone_distribution collision_load impact_count jump_count jump_load bowling_delivery_count
      created_at processed_at
      session { id name date activity })"};

// The head must end just after the opening brace of the row selection, because the default tail
// closes exactly two levels: that selection and the operation. A head with other nesting has to
// pass its own tail. No separator is added between pieces, so each piece must begin with
// whitespace, as the raw strings do with their leading newline; otherwise the last column of one
// piece would fuse with the first of the next.
QString sessionDataDoc(const char* head, std::span<const char* const> selection, const char* tail = "}}") {
    QString doc = QString::fromUtf8(head);
    for (const char* piece : selection) doc += QString::fromUtf8(piece);
    return doc + QString::fromUtf8(tail);
}

// The row travels as the $data variable, so the text is the same for every upsert and can be built
// once. The conflict clause is taken from upsertConflictClause, which keeps the column list in a
// single place.
QString sessionDataUpsertDoc() {
    return QStringLiteral("mutation UPSERT_SESSION_DATA($data: session_data_insert_input!) {\n"
                          "  insert_session_data_one(object: $data, ") +
           SessionDataService::upsertConflictClause() +
           QStringLiteral(") { id session_id player_id created_at updated_at }\n}");
}

// The three diagnostic lines of a failed read.
void sessionDataLogReadFailure(const QString& first, const OperationException& e) {
    // The link exception is a pointer that may be null, for example when the server answered but
    // reported GraphQL errors, so it is tested before what() is called.
    QStringList errors;
    for (const auto& g : e.graphqlErrors) errors << g.message;
    qCDebug(kvSync).noquote() << first + e.toString() + QStringLiteral("\ngraphqlErrors=[") + errors.join(QStringLiteral(", ")) +
                              QStringLiteral("]\nlinkException=") +
                              (e.linkException ? QString::fromUtf8(e.linkException->what()) : QStringLiteral("null"));
}

// Rethrows the stored exception to find its type. The OperationException handler comes first so
// that its fuller toString() text is used instead of a plain what(). The pointer must not be null,
// as rethrowing an empty exception_ptr is undefined.
QString sessionDataErrorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const OperationException& x) {
        return x.toString();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Null, numbers and objects all become nullopt instead of raising a type error. Callers pair it
// with value(key, Json()), so an absent key ends the same way as a null one.
std::optional<QString> sessionDataText(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return std::nullopt;
}

} // namespace

// Columns overwritten when the upserted row already exists. Those not named keep their stored
// value on a conflict: id, session_id, player_id, drill_id, created_at and also position, which an
// upsert therefore sets only when it inserts a new row. A new metric column has to be added here,
// or repeated uploads will not refresh it.
const std::vector<const char*>& SessionDataService::upsertUpdateColumns() {
    static const std::vector<const char*> columns = {
        "pod_id", "source_filename", "data_source", "total_distance_m", "distance_per_min", "hmld_distance_m",
        "hmld_percentage", "hmld_per_min", "activity_distance_2ms", "activity_percentage", "hsr_distance_m",
        "hsr_efforts", "sprint_distance_m", "sprint_efforts", "explosive_distance_m", "max_speed_ms",
        "personal_max_percentage", "above_90_percent_max", "seconds_above_90_percent_max", "accelerations_3ms",
        "accelerations_per_min", "max_acceleration", "decelerations_3ms", "hie_count", "hie_per_min",
        "power_play_count", "impact_count", "energy_kcal", "player_load", "momentum_peak", "acceleration_index",
        "jump_count", "jump_load", "rhie_bout_count", "movement_area_m2", "metabolic_power_zone_distribution",
        "speed_zone_distribution", "impact_zone_distribution", "collision_load", "work_ratio", "cod_count",
        "cod_severity_avg", "ima_events", "lateral_movement_distance_m", "peak_distance_1min_m",
        "peak_distance_3min_m", "peak_distance_5min_m", "time_on_pitch_seconds", "bowling_delivery_count",
        "session_type", "session_intensity", "full_or_drill", "ball_in_play", "load_score", "fatigue_index",
        "recovery_score", "gps_quality_percentage", "data_gaps_count", "detailed_metrics", "raw_data_url",
        "processed_at", "updated_at", "pod_label"};
    return columns;
}

// Produces text such as "on_conflict: {constraint: unique_session_player, update_columns: [pod_id,
// source_filename, ...]}". The names go in without quotes because GraphQL takes them as enum
// values, so one name unknown to the schema makes the server refuse the whole mutation, not just
// that column.
QString SessionDataService::upsertConflictClause() {
    QStringList columns;
    for (const char* c : upsertUpdateColumns()) columns << QString::fromUtf8(c);
    return QStringLiteral("on_conflict: {constraint: unique_session_player, update_columns: [") +
           columns.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

SessionDataService::SessionDataService(ClientSource client, std::shared_ptr<RawObjectStore> rawStore)
    : client_(std::move(client)), rawStore_(std::move(rawStore)) {}

// Asks the source on every call instead of keeping the client, so each request uses whatever
// client the source hands out at that moment.
std::shared_ptr<GraphQLClient> SessionDataService::client() const { return client_(); }

// The document and variables are taken by value because a coroutine can outlive the caller's
// temporaries; references could dangle once it suspends. The mutation flag must match the
// document, as it alone selects between mutate and query.
QCoro::Task<QueryResult> SessionDataService::send(QString document, Json variables, bool mutation) {
    QueryOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    // Bypasses cached results, so a read made right after a write is not answered with the rows
    // from before it.
    o.fetchPolicy = FetchPolicy::networkOnly;
    // The local shared pointer lives in the coroutine frame until the answer arrives, which keeps
    // the client alive during the request even if its other owners let go of it.
    auto c = client();
    QCoro::Task<QueryResult> task = mutation ? c->mutate(std::move(o)) : c->query(std::move(o));
    co_return co_await std::move(task);
}

// ---- Reads ----------------------------------------------------------------------------------

QCoro::Task<std::vector<SessionDataModel>> SessionDataService::readRows(QString document, Json variables,
                                                                        QString logText, QString failurePrefix) {
    const QueryResult r = co_await send(std::move(document), std::move(variables), false);
    if (r.hasException()) {
        // The longer diagnostics are optional: an empty prefix, as getSessionDataByPlayer passes,
        // leaves only the single line below.
        if (!failurePrefix.isEmpty()) sessionDataLogReadFailure(failurePrefix, *r.exception);
        qCDebug(kvSync).noquote() << logText + r.exception->toString();
        throw *r.exception;
    }
    std::vector<SessionDataModel> rows;
    // An answer without a session_data array counts as no rows, not as an error, so an empty
    // result does not prove that the server holds nothing.
    if (!r.data.is_object() || !r.data.contains("session_data") || !r.data["session_data"].is_array()) co_return rows;
    co_return svc::parseRows<SessionDataModel>(r.data["session_data"], "[SessionDataService]", &SessionDataModel::fromMap, &kvSync);
}

// There is no filter on drill_id, so the result mixes full-session and drill rows, newest created
// first. Callers that add up distances have to tell them apart or they will count the same
// movement twice.
QCoro::Task<std::vector<SessionDataModel>> SessionDataService::getSessionDataBySession(QString sessionId) {
    static const QString doc = sessionDataDoc(
        "query GET_SESSION_DATA_BY_SESSION($sessionId: uuid!) {\n"
        "  session_data(where: {session_id: {_eq: $sessionId}}, order_by: {created_at: desc}) {",
        kSessionDataListA);
    auto task = readRows(doc, Json{{"sessionId", sessionId.toStdString()}},
                                QStringLiteral("Error fetching session data: "),
                                QStringLiteral("[SessionData] getSessionDataBySession failed for %1: ").arg(sessionId));
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<SessionDataModel>> SessionDataService::getSessionDataByPlayer(QString playerId, int limit,
                                                                                      std::optional<DateTime> since) {
    // The limit variable is sent on every call, so the default of 10 in the document does not come
    // into play.
    static const QString doc = sessionDataDoc(
        "query GET_SESSION_DATA_BY_PLAYER($playerId: uuid!, $limit: Int = 10, $since: timestamptz!) {\n"
        "  session_data(where: {player_id: {_eq: $playerId}, drill_id: {_is_null: true}, "
        "session: {deleted_at: {_is_null: true}, date: {_gte: $since}}}, order_by: {session: {date: desc}}, "
        "limit: $limit) {",
        kSessionDataListC);
    // The document declares $since as non-null, so a missing start is sent as the epoch, which
    // lets through every session dated from 1970 on. A session without a date is still excluded,
    // because a comparison with null does not match.
    const DateTime from = since ? *since : DateTime::fromMicrosecondsSinceEpoch(0, true);
    // Converted to UTC before formatting, so the text names the same instant whatever time zone
    // the value was held in.
    const QString sinceText = from.toUtc().toIso8601String();
    auto task = readRows(
        doc, Json{{"playerId", playerId.toStdString()}, {"limit", limit}, {"since", sinceText.toStdString()}},
        QStringLiteral("Error fetching player session data: "), QString());
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<SessionDataModel>> SessionDataService::getPlayerLoadWindow(QString playerId) {
    // 2,419,200 seconds are 28 days of 86,400 seconds, counted back from the current moment and
    // not from midnight.
    const DateTime since = Clock::instance().now().subtract(Duration::fromSeconds(2'419'200));
    // Rows come newest session first, so if the window holds more than 500 of them it is the
    // oldest that are dropped.
    co_return co_await getSessionDataByPlayer(std::move(playerId), 500, since);
}

QCoro::Task<std::vector<SessionDataModel>> SessionDataService::getCompareSessionData(std::vector<QString> sessionIds) {
    // With no ids there is nothing to match, so the request is skipped.
    if (sessionIds.empty()) co_return std::vector<SessionDataModel>{};
    // Full-session rows only, page after page while a page comes back full, so no row of an
    // older session is cut off by the page size.
    static const QString doc = sessionDataDoc(
        "query GET_COMPARE_SESSION_DATA($sessionIds: [uuid!]!, $limit: Int!, $offset: Int!) {\n"
        "  session_data(where: {session_id: {_in: $sessionIds}, _or: [{full_or_drill: {_is_null: true}}, "
        "{full_or_drill: {_eq: \"FULL\"}}]}, limit: $limit, offset: $offset, order_by: [{created_at: desc}, {id: asc}]) {",
        kSessionDataListB);
    // Serves as the limit, the offset step and the test for a full page; the three must stay
    // equal, or pages would overlap, leave gaps or end the loop too early.
    constexpr int kPage = 800;
    Json ids = Json::array();
    for (const auto& id : sessionIds) ids.push_back(id.toStdString());
    std::vector<SessionDataModel> rows;
    // With 1,700 matching rows the offsets 0, 800 and 1600 bring 800, 800 and 100 rows, and the
    // short page ends the loop. With exactly 1,600, a third request returns an empty page and ends
    // it. The id in the sort order breaks ties between equal created_at values; without it the
    // server could order them differently per request, repeating some rows and missing others.
    for (int offset = 0;; offset += kPage) {
        auto task = readRows(doc, Json{{"sessionIds", ids}, {"limit", kPage}, {"offset", offset}},
                             QStringLiteral("Error fetching compare session data: "),
                             QStringLiteral("[SessionData] getCompareSessionData failed: "));
        std::vector<SessionDataModel> page = co_await std::move(task);
        const bool full = page.size() == size_t(kPage);
        rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (!full) break;
    }
    co_return rows;
}

// ---- Writes ---------------------------------------------------------------------------------

QCoro::Task<std::map<QString, std::optional<QString>>> SessionDataService::getSessionPlayerPositions(QString sessionId) {
    // A cached entry is returned as it stands, without a check of its age, so saving many players
    // of one session costs a single lookup. A change made to session_players after that lookup is
    // not seen through this entry.
    if (const auto it = positionCache_.find(sessionId); it != positionCache_.end()) co_return it->second;
    static const QString doc = QStringLiteral(
        "query GetSessionPlayerPositionsBySession($sessionId: uuid!) {\n"
        "  session_players(where: {session_id: {_eq: $sessionId}}) { player_id position }\n}");
    auto sent = send(doc, Json{{"sessionId", sessionId.toStdString()}}, false);
    const QueryResult r = co_await std::move(sent);
    std::map<QString, std::optional<QString>> positions;
    // Logged but not rethrown: the position is an extra, and the empty map lets the upsert go on
    // with the position already in the row.
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error fetching session_players positions for %1: %2")
                                  .arg(sessionId, r.exception->toString());
    } else if (r.data.is_object() && r.data.contains("session_players") && r.data["session_players"].is_array()) {
        // Rows without a player id are skipped. A player with no position is kept with nullopt,
        // which differs from a player who is not listed, although the override below treats both
        // alike. If a player appears twice, the last row wins.
        for (const Json& row : r.data["session_players"])
            if (const auto player = sessionDataText(row.value("player_id", Json())))
                positions[*player] = sessionDataText(row.value("position", Json()));
    }
    positionCache_[sessionId] = positions;
    co_return positions;
}

// Changes the caller's row in place after a suspension, so the pointer must stay valid until the
// task is finished. upsertSessionData meets this by passing its own parameter, which lives in its
// coroutine frame.
QCoro::Task<void> SessionDataService::applySessionPlayerPositionOverride(Json* row) {
    const auto session = sessionDataText(row->value("session_id", Json()));
    const auto player = sessionDataText(row->value("player_id", Json()));
    if (!session || !player) co_return;
    const auto positions = co_await getSessionPlayerPositions(*session);
    const auto it = positions.find(*player);
    // Only a non-empty position replaces the one in the row, so a player listed without a position
    // does not lose the value the row came with.
    if (it != positions.end() && it->second && !it->second->isEmpty()) (*row)["position"] = it->second->toStdString();
}

QCoro::Task<std::optional<QString>> SessionDataService::upsertSessionData(Json row) {
    // Must finish before the row is moved into the request variables, since it edits the row
    // itself.
    co_await applySessionPlayerPositionOverride(&row);
    // A key that is present with null would be sent as an explicit null id. Removing the key
    // leaves the id for the server to fill in.
    if (row.contains("id") && row["id"].is_null()) row.erase("id");
    static const QString doc = sessionDataUpsertDoc();
    auto sent = send(doc, Json{{"data", std::move(row)}}, true);
    const QueryResult r = co_await std::move(sent);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error upserting session data: ") + r.exception->toString();
        throw *r.exception;
    }
    // Nullopt means that the request passed but no usable id came back; a failed request has
    // already thrown above.
    if (!r.data.is_object() || !r.data.contains("insert_session_data_one")) co_return std::nullopt;
    const Json& one = r.data["insert_session_data_one"];
    co_return one.is_object() ? sessionDataText(one.value("id", Json())) : std::nullopt;
}

// The sync log line is written only after a successful upsert. If the upsert throws, the exception
// passes straight through and this method adds nothing to that log.
QCoro::Task<std::optional<QString>> SessionDataService::saveSessionData(Json row) {
    const auto id = co_await upsertSessionData(std::move(row));
    syncLog(QStringLiteral("upsert succeeded with id=") + (id ? *id : QStringLiteral("null")));
    co_return id;
}

// Only the keys present in data are changed, and they are sent as given: updated_at is not added
// here, unlike in the position and pod updates below.
QCoro::Task<Json> SessionDataService::updateSessionData(QString id, Json data) {
    static const QString doc = QStringLiteral(
        "mutation UPDATE_SESSION_DATA($id: uuid!, $data: session_data_set_input!) {\n"
        "  update_session_data_by_pk(pk_columns: {id: $id}, _set: $data) { id session_id player_id updated_at }\n}");
    auto sent = send(doc, Json{{"id", id.toStdString()}, {"data", std::move(data)}}, true);
    const QueryResult r = co_await std::move(sent);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error updating session data: ") + r.exception->toString();
        throw *r.exception;
    }
    const Json updated = r.data.is_object() ? r.data.value("update_session_data_by_pk", Json()) : Json();
    // An update by primary key that matches no visible row returns null without a GraphQL error.
    // Throwing here keeps a lost update from looking like a success.
    if (updated.is_null()) {
        const QString message = QStringLiteral("update_session_data_by_pk returned null — row %1 not found or "
                                               "permission denied. Full response: %2")
                                    .arg(id, QString::fromStdString(r.data.dump()));
        qCDebug(kvSync).noquote() << QStringLiteral("Error updating session data: ") + message;
        throw std::runtime_error(message.toStdString());
    }
    co_return updated;
}

// Looks for the count under whatever field name the mutation has, so {"delete_session_data":
// {"affected_rows": 3}} gives 3 without the name being passed in. The document should hold a
// single root field, because only the first count found is returned. Zero stands both for no
// matching rows and for an answer without a count.
QCoro::Task<int> SessionDataService::affectedRows(QString document, Json variables, QString logText) {
    const QueryResult r = co_await send(std::move(document), std::move(variables), true);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << logText + r.exception->toString();
        throw *r.exception;
    }
    if (!r.data.is_object()) co_return 0;
    for (const auto& [key, value] : r.data.items())
        if (value.is_object() && value.contains("affected_rows") && value["affected_rows"].is_number_integer())
            co_return value["affected_rows"].get<int>();
    co_return 0;
}

// The drill_id filter limits the delete to drill rows; the player's full-session row stays in
// place.
QCoro::Task<int> SessionDataService::deleteDrillSessionData(QString sessionId, QString playerId) {
    static const QString doc = QStringLiteral(
        "mutation DELETE_DRILL_SESSION_DATA($sessionId: uuid!, $playerId: uuid!) {\n"
        "  delete_session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}, "
        "drill_id: {_is_null: false}}) { affected_rows }\n}");
    auto task = affectedRows(doc, Json{{"sessionId", sessionId.toStdString()}, {"playerId", playerId.toStdString()}},
                                    QStringLiteral("Error deleting drill session data: "));
    co_return co_await std::move(task);
}

// Without a drill_id filter this removes the full-session row as well as the drill rows, so it
// clears the player from the session's data.
QCoro::Task<int> SessionDataService::deleteSessionDataBySessionAndPlayer(QString sessionId, QString playerId) {
    static const QString doc = QStringLiteral(
        "mutation DELETE_SESSION_DATA_BY_SESSION_AND_PLAYER($sessionId: uuid!, $playerId: uuid!) {\n"
        "  delete_session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}}) "
        "{ affected_rows }\n}");
    auto task = affectedRows(doc, Json{{"sessionId", sessionId.toStdString()}, {"playerId", playerId.toStdString()}},
                                    QStringLiteral("Error deleting session data by session and player: "));
    co_return co_await std::move(task);
}

QCoro::Task<int> SessionDataService::updatePositionForPlayer(QString playerId, std::optional<QString> position,
                                                             QString sessionId) {
    // Applies to all of the player's rows in the session, drills included. The text "now()" is
    // turned into a timestamp by the database, so updated_at follows the server's clock. Only
    // session_data changes; session_players keeps its own position.
    static const QString doc = QStringLiteral(
        "mutation UPDATE_SESSION_DATA_POSITION_FOR_PLAYER($sessionId: uuid!, $playerId: uuid!, $position: String) {\n"
        "  update_session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}}, "
        "_set: {position: $position, updated_at: \"now()\"}) { affected_rows }\n}");
    // A missing position is sent as an explicit JSON null, which clears the column; an empty
    // string would be stored as a value instead.
    auto task = affectedRows(doc,
                                    Json{{"sessionId", sessionId.toStdString()},
                                         {"playerId", playerId.toStdString()},
                                         {"position", position ? Json(position->toStdString()) : Json()}},
                                    QStringLiteral("Error updating session position for player: "));
    co_return co_await std::move(task);
}

// Moves all of the player's rows in the session to another pod. Only pod_id is set, so a stored
// pod_label keeps its text, and since $podId is non-null this call cannot detach a pod.
QCoro::Task<int> SessionDataService::reassignPodForPlayer(QString podId, QString playerId, QString sessionId) {
    static const QString doc = QStringLiteral(
        "mutation UPDATE_SESSION_DATA_POD_FOR_PLAYER($sessionId: uuid!, $playerId: uuid!, $podId: uuid!) {\n"
        "  update_session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}}, "
        "_set: {pod_id: $podId, updated_at: \"now()\"}) { affected_rows }\n}");
    auto task = affectedRows(doc,
                                    Json{{"sessionId", sessionId.toStdString()},
                                         {"playerId", playerId.toStdString()},
                                         {"podId", podId.toStdString()}},
                                    QStringLiteral("Error reassigning pod for player: "));
    co_return co_await std::move(task);
}

// ---- Personal bests -----------------------------------------------------------------------------

namespace {

QString sessionDataSpeedText(std::optional<double> v) {
    return v ? QString::number(*v, 'f', 2) : QStringLiteral("none");
}

// Meant for rejected verdicts only. Anything other than implausibleJump is reported as
// implausible_speed, so a new rejection kind needs its own branch here to be logged correctly.
QString sessionDataReasonText(const PersonalBestVerdict& v) {
    return v.rejection == PersonalBestRejection::implausibleJump ? QStringLiteral("implausible_jump")
                                                                 : QStringLiteral("implausible_speed");
}

} // namespace

// Players who are unknown or have no stored speed are absent from the map. Look them up with find,
// as here, because operator[] would invent a best of 0.
QCoro::Task<std::map<QString, double>> SessionDataService::getPlayerPersonalBests(std::vector<QString> playerIds) {
    std::map<QString, double> bests;
    if (playerIds.empty()) co_return bests;
    static const QString doc = QStringLiteral(
        "query GET_PLAYERS_BY_IDS($playerIds: [uuid!]!) {\n"
        "  players(where: {id: {_in: $playerIds}}) { id first_name last_name personal_max_speed_ms "
        "last_max_speed_date height_cm weight_kg user { id name surname } }\n}");
    Json ids = Json::array();
    for (const auto& id : playerIds) ids.push_back(id.toStdString());
    Json vars = Json{{"playerIds", std::move(ids)}};
    const QueryResult r = co_await send(doc, std::move(vars), false);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error fetching player personal bests: ") + r.exception->toString();
        throw *r.exception;
    }
    if (r.data.is_object() && r.data.contains("players") && r.data["players"].is_array())
        for (const Json& p : r.data["players"]) {
            const auto id = sessionDataText(p.value("id", Json()));
            const Json best = p.value("personal_max_speed_ms", Json());
            if (id && best.is_number()) bests[*id] = best.get<double>();
        }
    qCDebug(kvSync).noquote() << QStringLiteral("Fetched personal bests for %1 players").arg(bests.size());
    co_return bests;
}

QCoro::Task<PersonalBestVerdict> SessionDataService::assessAndUpdatePlayerPB(QString playerId, double speed,
                                                                             DateTime date) {
    std::vector<QString> one{playerId};
    auto read = getPlayerPersonalBests(std::move(one));
    const auto bests = co_await std::move(read);
    std::optional<double> current;
    if (const auto it = bests.find(playerId); it != bests.end()) current = it->second;
    // Written as a negated comparison so that an equal speed, a lower one and NaN all stop here.
    // With a best of 9.10, a speed of 9.10 or 8.75 returns accepted and writes nothing, while 9.30
    // goes on to the guard. An accepted verdict thus does not mean that a new best was stored.
    if (current && !(speed > *current)) co_return PersonalBestVerdict::kAccepted;
    const PersonalBestVerdict verdict = PersonalBestGuard::assess(speed, current);
    if (!verdict.accepted) {
        qCDebug(kvSync).noquote() << QStringLiteral("Rejected implausible PB for player %1: %2 m/s against a current best of "
                                             "%3 (%4). Session kept; personal best unchanged.")
                                  .arg(playerId, QString::number(speed, 'f', 2), sessionDataSpeedText(current),
                                       sessionDataReasonText(verdict));
        co_return verdict;
    }
    // If the write fails it throws, so neither the success line nor the accepted verdict is
    // reached.
    co_await updatePlayerMaxSpeed(playerId, date, speed);
    qCDebug(kvSync).noquote() << QStringLiteral("Updated player %1 PB: %2 -> %3 m/s")
                              .arg(playerId, sessionDataSpeedText(current), QString::number(speed, 'f', 2));
    co_return verdict;
}

// Overwrites the stored best without comparing, so the decision belongs to the caller;
// recalculatePlayerPB depends on this to bring a too high value down. Speed and date go in one
// mutation, which keeps the date tied to the speed it describes.
QCoro::Task<void> SessionDataService::updatePlayerMaxSpeed(QString playerId, DateTime date, double speed) {
    static const QString doc = QStringLiteral(
        "mutation UPDATE_PLAYER_MAX_SPEED($playerId: uuid!, $maxSpeed: numeric!, $date: timestamptz!) {\n"
        "  update_players_by_pk(pk_columns: {id: $playerId}, _set: {personal_max_speed_ms: $maxSpeed, "
        "last_max_speed_date: $date}) { id personal_max_speed_ms last_max_speed_date }\n}");
    Json vars = Json{{"playerId", playerId.toStdString()},
                     {"maxSpeed", speed},
                     {"date", date.toUtc().toIso8601String().toStdString()}};
    const QueryResult r = co_await send(doc, std::move(vars), true);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error updating player max speed: ") + r.exception->toString();
        throw *r.exception;
    }
}

// The percentage is on a scale where 100 equals the personal best, not a fraction: 6.0 m/s against
// a best of 8.0 is passed as 75.
QCoro::Task<void> SessionDataService::updateSessionPBPercentage(QString id, double percentage) {
    static const QString doc = QStringLiteral(
        "mutation UPDATE_SESSION_DATA_PB_PERCENTAGE($id: uuid!, $personal_max_percentage: numeric!) {\n"
        "  update_session_data_by_pk(pk_columns: {id: $id}, _set: {personal_max_percentage: "
        "$personal_max_percentage, updated_at: \"now()\"}) { id player_id max_speed_ms personal_max_percentage "
        "updated_at }\n}");
    Json vars = Json{{"id", id.toStdString()}, {"personal_max_percentage", percentage}};
    const QueryResult r = co_await send(doc, std::move(vars), true);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error updating session PB percentage: ") + r.exception->toString();
        throw *r.exception;
    }
}

// Reports problems through the result's message instead of throwing, so callers have to read the
// message and the counts to learn what happened.
QCoro::Task<PBRecalculationResult> SessionDataService::recalculatePlayerPB(QString playerId) {
    PBRecalculationResult result;
    std::exception_ptr failure;
    try {
        static const QString doc = QStringLiteral(
            "query GET_ALL_SESSION_DATA_FOR_PLAYER_PB($playerId: uuid!) {\n"
            "  session_data(where: {player_id: {_eq: $playerId}}, order_by: {created_at: asc}) "
            "{ id session_id player_id max_speed_ms personal_max_percentage created_at }\n}");
        Json vars = Json{{"playerId", playerId.toStdString()}};
        const QueryResult r = co_await send(doc, std::move(vars), false);
        if (r.hasException()) {
            qCDebug(kvSync).noquote() << QStringLiteral("Error fetching session data for player %1: %2")
                                      .arg(playerId, r.exception->toString());
            throw *r.exception;
        }
        const Json rows = r.data.is_object() ? r.data.value("session_data", Json()) : Json();
        // Returning here leaves the stored best untouched; having no rows does not clear it.
        if (!rows.is_array() || rows.empty()) {
            result.message = QStringLiteral("No session data found for player");
            co_return result;
        }
        // Oldest first, as if each top speed had been offered when its row was stored: a spike
        // above the ceiling or an implausible jump never becomes the best.
        double best = 0;
        // Kept apart from best so that the guard is told there is no earlier best for the first
        // speed, where a 0 would look like a real one to jump from. After the first accepted speed
        // both hold the same number.
        std::optional<double> plausibleBest;
        std::optional<DateTime> bestDate;
        bool dated = false;
        for (const Json& row : rows) {
            const Json top = row.value("max_speed_ms", Json());
            if (!top.is_number()) continue;
            const double v = top.get<double>();
            // Since best starts at 0, the first test also drops zero, negative and NaN speeds. If
            // the guard accepts them, 7.8, 8.4 and 8.1 in that order give 7.8, then 8.4, and 8.1
            // is passed over. A refused speed leaves both values alone, so it does not make later
            // high speeds look plausible.
            if (!(v > best) || !PersonalBestGuard::assess(v, plausibleBest).accepted) continue;
            best = v;
            plausibleBest = v;
            const auto created = sessionDataText(row.value("created_at", Json()));
            // Assigned even when the text is missing or cannot be parsed, so the date of an
            // earlier, slower row is not left standing beside the new best.
            bestDate = created ? DateTime::tryParse(*created) : std::nullopt;
            dated = bestDate.has_value();
        }
        // Reached when no row had a usable speed or the guard refused them all. It also protects
        // the division by best further down.
        if (!(best > 0)) {
            result.message = QStringLiteral("No valid max speed data found");
            co_return result;
        }
        // The date is when the winning row was created, not the session's own date. Without a
        // readable one, the current time stands in.
        const DateTime when = dated ? *bestDate : Clock::instance().now();
        // The player's best is written before any percentage, so if this fails no row has yet been
        // rescaled to a best that was not stored.
        co_await updatePlayerMaxSpeed(playerId, when, best);
        result.playersUpdated = 1;
        qCDebug(kvSync).noquote() << QStringLiteral("Updated player %1 PB to %2 m/s").arg(playerId, QString::number(best, 'f', 2));
        // Goes over every row again, because each percentage depends on the final best. Rows whose
        // speed the guard refused are included, so a 12.0 against a best of 8.0 is written as 150.
        for (const Json& row : rows) {
            const Json top = row.value("max_speed_ms", Json());
            const auto id = sessionDataText(row.value("id", Json()));
            if (!top.is_number() || !id) continue;
            std::exception_ptr rowFailure;
            try {
                // One request per row, one after another. Catching the failure here lets the
                // remaining rows go on, and only successful writes are counted in sessionsUpdated.
                co_await updateSessionPBPercentage(*id, top.get<double>() / best * 100);
            } catch (...) {
                rowFailure = std::current_exception();
            }
            if (rowFailure)
                qCDebug(kvSync).noquote() << QStringLiteral("Error updating session PB percentage: ") +
                                          sessionDataErrorText(rowFailure);
            else
                ++result.sessionsUpdated;
        }
        result.bestSpeedMs = best;
        result.message = QStringLiteral("Recalculated PB to %1 m/s, updated %2 sessions")
                             .arg(QString::number(best, 'f', 2))
                             .arg(result.sessionsUpdated);
    } catch (...) {
        failure = std::current_exception();
    }
    // The technical text goes to the log and the caller gets the friendly one. Counts reached
    // before the failure stay in the result, so playersUpdated can be 1 beside an error message.
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error recalculating player PB: ") + sessionDataErrorText(failure);
        result.message = friendlyMessage(failure);
    }
    co_return result;
}

// ---- Sync log -----------------------------------------------------------------------------------

QString SessionDataService::syncLogPath() { return SyncLogFile::defaultPath(); }

// Builds a line such as "<time> [SessionDataSvc] upsert succeeded with id=...". The time comes
// from the shared clock, so it agrees with the other times taken in this service.
void SessionDataService::appendSyncLogLine(const QString& tag, const QString& message) {
    SyncLogFile::append(syncLogPath(), Clock::instance().now().toIso8601String() + QStringLiteral(" [") + tag +
                                           QStringLiteral("] ") + message);
}

// Sends the message both to the debug output and to the log file, with a different tag in each.
void SessionDataService::syncLog(const QString& message) {
    qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] ") + message;
    appendSyncLogLine(QStringLiteral("SessionDataSvc"), message);
}

// Calls svc::query directly, so the fetch policy set in send is not applied by this path. The
// result is handed back unparsed and without a check for errors here, which leaves testing
// hasException() to the caller.
QCoro::Task<QueryResult> SessionDataService::queryPlayerRecentSessions(QString playerId, int limit) {
    Json vars = {{"playerId", playerId.toStdString()}, {"limit", limit}};
    co_return co_await svc::query(client_(), QString::fromLatin1(kAnalyticsRecentSessions), std::move(vars));
}

} // namespace kv
