/*
 * Reads a session with its teams, players, pods and events, changes its roster and pod
 * assignments, and copies it into a new planned session, all through GraphQL documents held as
 * constants. A typical method builds the variables, awaits the query or mutation, turns an error
 * in the answer into an exception and converts the returned rows into models. Most methods log a
 * failure under their own name and rethrow it, so a caller must still handle it. Methods that
 * build on others, such as duplicateSession and linkTeamsOfPlayers, reuse the reads and add their
 * own rules on duplicates and order.
 */
#include "app/services/session_context_service.h"

#include "app/services/service_support.h"

#include <algorithm>
#include <set>

namespace kv {

namespace {

// A macro and not a constant, because the player fields are joined into the documents below as
// adjacent string literals at compile time. Changing it changes the session read and the pod
// assignment query together; it is undefined after its last use.
#define KV_CTX_PLAYER "id is_managed is_generic first_name last_name position weight_kg user { id name surname }"
// Leaves out deleted segments, inactive team members and ended pod assignments, so a session read
// this way shows the current state. The aggregate counts only rows without a drill id; with the
// drill rows included, the load and distance of a drill would be added on top of the session's
// own.
const char* const kCtxSessionSelection =
    "id name date created_at activity sport pod_id user_id start_time end_time session_classification"
    " session_intensity expected_duration_minutes ball_in_play template_id session_status"
    " session_segments(where: {deleted_at: {_is_null: true}}, order_by: {start: asc}) { id title start end session_id"
    " player_id }"
    " session_teams(order_by: {added_at: asc}) { id session_id team_id added_at team { id name sport age_group"
    " teamPlayers: team_players(where: {is_active: {_eq: true}}, order_by: {joined_at: asc}) { id player_id"
    " jersey_number role is_active player { id is_managed first_name last_name position weight_kg user { id name"
    " surname } } } } }"
    " session_players(order_by: {invited_at: asc}) { id player_id status invited_at responded_at attended_at"
    " session_id notes position is_starter category_at_session age_at_session player { " KV_CTX_PLAYER " } }"
    " player_pod_assignments(where: {unassigned_at: {_is_null: true}}, order_by: {assigned_at: asc}) { id player_id"
    " pod_id assigned_at notes session_id pod { id name device_serial firmware_version battery_percentage"
    " last_synced } player { " KV_CTX_PLAYER " } }"
    " session_events(order_by: {event_time_seconds: asc}) { id event_type event_time_seconds drill_id period_id"
    " player_id description severity created_at player { id user { id name surname } } drill { id session_id name"
    " planned_duration_minutes order_index } period { id session_id period_name period_number"
    " planned_duration_minutes } }"
    " session_data_aggregate(where: {drill_id: {_is_null: true}}) { aggregate { count sum { player_load"
    " total_distance_m } max { max_speed_ms } } }";
// Starts with a space because it is appended straight after the selection above, inside the same
// braces. Deleted drills and periods are left out, and the ordering gives the sequence in which
// duplicateSession copies them.
const char* const kCtxStructureSelection =
    " session_drills(where: {deleted_at: {_is_null: true}}, order_by: {order_index: asc}) { id session_id name"
    " description planned_duration_minutes order_index drill_category intensity_level drill_status started_at"
    " completed_at }"
    " session_match_periods(where: {deleted_at: {_is_null: true}}, order_by: {period_number: asc}) { id session_id"
    " period_name period_number planned_duration_minutes is_break period_status started_at completed_at }";

// Also serves linkTeamsOfPlayers, which needs `team_id` from it to tell which teams are already
// linked.
const char* const kCtxTeams =
    "query GetSessionTeams($session_id: uuid!) { session_teams(where: {session_id: {_eq: $session_id}}, order_by:"
    " {added_at: asc}) { id session_id team_id added_at added_by_user_id team { id name sport age_group created_at }"
    " } }";
// Has no filter on `unassigned_at`, unlike the session selection above, so ended assignments come
// back too and the field has to be checked to tell them apart.
const char* const kCtxAssignments =
    "query GetSessionPodAssignments($session_id: uuid!) { player_pod_assignments(where: {session_id: {_eq:"
    " $session_id}}, order_by: {assigned_at: asc}) { id session_id player_id pod_id assigned_at assigned_by_user_id"
    " unassigned_at notes source_filename created_at updated_at pod { id name device_serial } player { user_id "
    KV_CTX_PLAYER " } } }";
#undef KV_CTX_PLAYER
// Asks for no order, so the sessions must be matched by id and not by their place in the requested
// list.
const char* const kCtxCompareMeta =
    "query GET_COMPARE_SESSION_META($sessionIds: [uuid!]!) { sessions(where: {id: {_in: $sessionIds}}) { id name"
    " user_id date activity sport session_teams { team_id team { id name sport } } session_players { player_id"
    " position player { id first_name last_name position is_managed is_generic user { id name surname } } } } }";
const char* const kCtxPositions =
    "query GetPlayerPositionsByIds($playerIds: [uuid!]!) { players(where: {id: {_in: $playerIds}}) { id position } }";
// Only the status and the time change on a second enrolment: the notes and the position stay.
const char* const kCtxEnroll =
    "mutation EnrollPlayersInSession($players: [session_players_insert_input!]!) { insert_session_players(objects:"
    " $players, on_conflict: {constraint: session_players_session_id_player_id_key, update_columns: [status,"
    " updated_at]}) { affected_rows returning { id session_id player_id status invited_at position is_starter"
    " category_at_session age_at_session player { id user { id name surname } } } } }";
// A team linked again gives back its stored link (the no-op update returns the row).
const char* const kCtxAddTeam =
    "mutation AddTeamToSession($session_id: uuid!, $team_id: uuid!, $added_by_user_id: uuid) {"
    " insert_session_teams_one(object: {session_id: $session_id, team_id: $team_id, added_by_user_id:"
    " $added_by_user_id}, on_conflict: {constraint: session_teams_session_id_team_id_key, update_columns:"
    " [team_id]}) { id session_id team_id added_at team { id name sport age_group } } }";
// distinct_on gives one row per team, however many of the players belong to it. Former memberships
// are left out by `is_active`.
const char* const kCtxActiveTeams =
    "query GetActiveTeamsForPlayers($playerIds: [uuid!]!) { team_players(where: {player_id: {_in: $playerIds},"
    " is_active: {_eq: true}}, distinct_on: team_id) { team_id } }";
// The id is that of the enrolment row in session_players, not the player's id.
const char* const kCtxRemovePlayer =
    "mutation RemovePlayerFromSession($id: uuid!) { delete_session_players_by_pk(id: $id) { id } }";
// Finds the row by session and player, so the caller needs no enrolment id; the affected row count
// then tells whether such a row exists. The string now() leaves the time to the backend, so the
// clock of the device plays no part.
const char* const kCtxLineup =
    "mutation UpdateSessionPlayerLineup($session_id: uuid!, $player_id: uuid!, $is_starter: Boolean) {"
    " update_session_players(where: {session_id: {_eq: $session_id}, player_id: {_eq: $player_id}}, _set:"
    " {is_starter: $is_starter, updated_at: \"now()\"}) { affected_rows returning { id session_id player_id"
    " is_starter } } }";
const char* const kCtxPosition =
    "mutation UpdateSessionPlayerPosition($session_id: uuid!, $player_id: uuid!, $position: String) {"
    " update_session_players(where: {session_id: {_eq: $session_id}, player_id: {_eq: $player_id}}, _set:"
    " {position: $position, updated_at: \"now()\"}) { affected_rows returning { id session_id player_id position"
    " } } }";
// A pod assigned again while its assignment is current (the same file, or none) moves to the
// new player; after the assignment ended, a new one begins.
const char* const kCtxAssignPods =
    "mutation AssignPodsToPlayers($assignments: [player_pod_assignments_insert_input!]!) {"
    " insert_player_pod_assignments(objects: $assignments, on_conflict: {constraint:"
    " player_pod_assignments_session_id_pod_id_filename_key, update_columns: [player_id, notes, updated_at]}) {"
    " affected_rows returning { id session_id player_id pod_id assigned_at source_filename pod { id name } player {"
    " id user { id name surname } } } } }";
// Keeps the assignment row and its player and swaps the pod. The notes are set as well, so
// whatever is passed for them replaces the old text.
const char* const kCtxReassign =
    "mutation ReassignPod($id: uuid!, $pod_id: uuid!, $notes: String) { update_player_pod_assignments_by_pk("
    "pk_columns: {id: $id}, _set: {pod_id: $pod_id, notes: $notes, updated_at: \"now()\"}) { id pod_id notes pod {"
    " id name } } }";
// Ends the assignment by giving it an end time; the row stays. The session selection then skips
// it, while GetSessionPodAssignments still lists it.
const char* const kCtxUnassign =
    "mutation UnassignPod($id: uuid!) { update_player_pod_assignments_by_pk(pk_columns: {id: $id}, _set:"
    " {unassigned_at: \"now()\", updated_at: \"now()\"}) { id unassigned_at } }";
const char* const kCtxLogSync =
    "mutation LogPodSync($pod_id: uuid!, $session_id: uuid!, $sync_started_at: timestamptz!, $sync_completed_at:"
    " timestamptz, $data_points_received: Int, $data_points_processed: Int, $errors_count: Int, $avg_gps_quality:"
    " numeric, $battery_at_sync: Int) { insert_pod_sync_log_one(object: {pod_id: $pod_id, session_id: $session_id,"
    " sync_started_at: $sync_started_at, sync_completed_at: $sync_completed_at, data_points_received:"
    " $data_points_received, data_points_processed: $data_points_processed, errors_count: $errors_count,"
    " avg_gps_quality: $avg_gps_quality, battery_at_sync: $battery_at_sync}) { id pod_id session_id sync_started_at"
    " sync_completed_at data_points_received data_points_processed errors_count avg_gps_quality battery_at_sync"
    " created_at } }";
// The whole copy (session, structure, teams, players, pods) in one insert: all or nothing.
const char* const kCtxDuplicate =
    "mutation DuplicateSession($session: sessions_insert_input!) { insert_sessions_one(object: $session) { id name"
    " date activity sport } }";

QString ctxText(const char* text) { return QString::fromUtf8(text); }

std::string ctxId(const QString& id) { return id.toStdString(); }

// The last log line of a failed operation.
void ctxLogException(const char* operation, const std::exception& e) {
    svc::log(ctxText("Exception in ") + ctxText(operation) + ctxText(": ") + svc::errorText(e));
}

void ctxThrowOnError(const QueryResult& r, const char* prefix) { svc::throwOnError(r, ctxText(prefix)); }

// The root field, or a failure when the answer has no data for it.
const Json& ctxRequireField(const QueryResult& r, const char* name) {
    // The result refers to data held by the answer, so `r` must stay alive for as long as the
    // reference is used.
    const Json* f = svc::field(r.data, name);
    if (!f) throw ServiceException(ctxText("no ") + ctxText(name) + ctxText(" in the answer"));
    return *f;
}

// Gives copies of the rows a mutation returned. An answer without a "returning" list is a failure,
// whereas an empty list is a valid result with no rows.
std::vector<Json> ctxReturning(const QueryResult& r, const char* name) {
    const Json& f = ctxRequireField(r, name);
    if (!f.contains("returning") || !f["returning"].is_array())
        throw ServiceException(ctxText("no rows returned by ") + ctxText(name));
    return f["returning"].get<std::vector<Json>>();
}

// Unlike ctxReturning, a missing or malformed count is not a failure here: it reads as 0, the same
// as a mutation that matched no row.
int ctxAffectedRows(const QueryResult& r, const char* name) {
    const Json* f = svc::field(r.data, name);
    if (!f || !f->contains("affected_rows") || !(*f)["affected_rows"].is_number_integer()) return 0;
    return (*f)["affected_rows"].get<int>();
}

// Times are sent in UTC, so the stored moment does not depend on the time zone of the device. An
// absent time becomes an explicit JSON null.
Json ctxUtcOrNull(const std::optional<DateTime>& t) {
    if (!t) return nullptr;
    return t->toUtc().toIso8601String().toStdString();
}

// Starts from Json::array() because a default Json is null; an empty list would otherwise be sent
// as null where the documents demand a list.
Json ctxIdList(const std::vector<QString>& ids) {
    Json list = Json::array();
    for (const auto& id : ids) list.push_back(ctxId(id));
    return list;
}

// A list that is absent from the model counts as 0, so the log line in readSession needs no checks
// of its own.
size_t ctxCount(const auto& list) { return list ? list->size() : 0; }

} // namespace

// ---- reads ------------------------------------------------------------------------------------

QCoro::Task<SessionModel> SessionContextService::readSession(QString sessionId, bool withStructure) {
    // The flag chooses the operation name and the name used in the log. The selection is the same
    // either way, so both public methods deliver the drills and periods. The pointer refers to a
    // string literal and stays valid across the awaits.
    const char* operation = withStructure ? "getSessionWithStructure" : "getSessionWithContext";
    try {
        // The document is put together at run time because its name varies. The order of the
        // pieces matters: the braces opened in the second piece are closed by the last one.
        QString document = ctxText(withStructure ? "query GetSessionWithStructure" : "query GetSessionWithContext") +
                           ctxText("($session_id: uuid!) { sessions_by_pk(id: $session_id) { ") +
                           ctxText(kCtxSessionSelection) + ctxText(kCtxStructureSelection) +
                           ctxText(" } }");
        Json vars = {{"session_id", ctxId(sessionId)}};
        QueryResult r = co_await svc::query(client_(), std::move(document), std::move(vars));
        // The checks go from the general to the particular: first an error in the answer, then an
        // answer without data, then a missing row. Only the last is reported as a session not
        // found, so a failed request is not mistaken for a wrong id.
        ctxThrowOnError(r, "Error fetching session with context: ");
        if (!r.data.is_object()) throw ServiceException(ctxText("no data in the answer"));
        const Json* row = svc::field(r.data, "sessions_by_pk");
        if (!row) throw ServiceException(ctxText("Session not found: ") + sessionId);
        SessionModel session = SessionModel::fromMap(*row);
        svc::log(ctxText("Fetched session with ") + QString::number(ctxCount(session.session_teams)) +
                 ctxText(" teams, ") + QString::number(ctxCount(session.session_players)) + ctxText(" players, ") +
                 QString::number(ctxCount(session.player_pod_assignments)) + ctxText(" pod assignments, ") +
                 QString::number(ctxCount(session.session_events)) + ctxText(" events"));
        co_return session;
    } catch (const std::exception& e) {
        // The bare throw passes on the same exception with its type intact, so callers can still
        // tell a ServiceException from others. The other methods with this pattern work alike.
        ctxLogException(operation, e);
        throw;
    }
}

// The id is taken by value, as in the other coroutines here: a reference could dangle once the
// coroutine is suspended and the caller's argument is gone.
QCoro::Task<SessionModel> SessionContextService::getSessionWithContext(QString sessionId) {
    co_return co_await readSession(std::move(sessionId), false);
}

QCoro::Task<SessionModel> SessionContextService::getSessionWithStructure(QString sessionId) {
    co_return co_await readSession(std::move(sessionId), true);
}

QCoro::Task<std::vector<SessionTeamModel>> SessionContextService::getSessionTeams(QString sessionId) {
    try {
        Json vars = {{"session_id", ctxId(sessionId)}};
        QueryResult r = co_await svc::query(client_(), ctxText(kCtxTeams), std::move(vars));
        ctxThrowOnError(r, "Error fetching session teams: ");
        // Called only for its check. An answer without the field then fails here and does not pass
        // for a session without teams.
        ctxRequireField(r, "session_teams");
        co_return svc::convertRows<SessionTeamModel>(r.data, "session_teams", "[SessionContextService]",
                                                     [](const Json& row) { return SessionTeamModel::fromMap(row); });
    } catch (const std::exception& e) {
        ctxLogException("getSessionTeams", e);
        throw;
    }
}

QCoro::Task<std::vector<PlayerPodAssignmentModel>> SessionContextService::getSessionPodAssignments(QString sessionId) {
    try {
        Json vars = {{"session_id", ctxId(sessionId)}};
        QueryResult r = co_await svc::query(client_(), ctxText(kCtxAssignments), std::move(vars));
        ctxThrowOnError(r, "Error fetching session pod assignments: ");
        // The same check as in getSessionTeams: a missing field is a failure, an empty list is a
        // session without assignments.
        ctxRequireField(r, "player_pod_assignments");
        co_return svc::convertRows<PlayerPodAssignmentModel>(
            r.data, "player_pod_assignments", "[SessionContextService]", [](const Json& row) { return PlayerPodAssignmentModel::fromMap(row); });
    } catch (const std::exception& e) {
        ctxLogException("getSessionPodAssignments", e);
        throw;
    }
}

QCoro::Task<std::vector<SessionModel>> SessionContextService::getCompareSessionMeta(std::vector<QString> sessionIds) {
    // No ids means no sessions, so the request is saved. Ids the backend does not know are simply
    // absent from the result, which can therefore be shorter than the list.
    if (sessionIds.empty()) co_return std::vector<SessionModel>{};
    try {
        Json vars = {{"sessionIds", ctxIdList(sessionIds)}};
        QueryResult r = co_await svc::query(client_(), ctxText(kCtxCompareMeta), std::move(vars));
        ctxThrowOnError(r, "Error fetching compare session meta: ");
        co_return svc::convertRows<SessionModel>(r.data, "sessions", "[SessionContextService]",
                                                 [](const Json& row) { return SessionModel::fromMap(row); });
    } catch (const std::exception& e) {
        ctxLogException("getCompareSessionMeta", e);
        throw;
    }
}

// ---- roster -----------------------------------------------------------------------------------

QCoro::Task<std::map<QString, std::optional<QString>>> SessionContextService::playerPositions(
    std::vector<QString> playerIds) {
    // Looks up the players' own positions as a help for enrolment, not as a condition. A player
    // can be missing from the map or be there without a position; both callers send null in either
    // case.
    std::map<QString, std::optional<QString>> positions;
    if (playerIds.empty()) co_return positions;
    Json vars = {{"playerIds", ctxIdList(playerIds)}};
    QueryResult r = co_await svc::query(client_(), ctxText(kCtxPositions), std::move(vars));
    // An error in the answer is logged and gives an empty map, so the players are still enrolled,
    // only without positions. This is deliberately milder than ctxThrowOnError in the other reads.
    if (r.hasException()) {
        svc::log(ctxText("Error fetching player positions: ") + r.exception->toString());
        co_return positions;
    }
    for (const Json& row : svc::rowsOf(r.data, "players")) {
        // The object test has to come first, because value() throws on JSON that is not an object.
        // A row without a text id cannot be matched to a player and is skipped.
        if (!row.is_object() || !row.value("id", Json()).is_string()) continue;
        const Json& p = row.value("position", Json());
        positions[QString::fromStdString(row["id"].get<std::string>())] =
            p.is_string() ? std::optional<QString>(QString::fromStdString(p.get<std::string>())) : std::nullopt;
    }
    co_return positions;
}

// Looks up the positions first, then sends all players in one mutation. For a player already in
// the session, the conflict rule sets the status back to "confirmed" and leaves the stored
// position, so the position sent here matters only for new enrolments.
QCoro::Task<std::vector<SessionPlayerModel>> SessionContextService::enrollPlayersInSession(std::vector<QString> playerIds,
                                                                                          QString sessionId) {
    try {
        auto positions = co_await playerPositions(playerIds);
        Json objects = Json::array();
        for (const auto& id : playerIds) {
            auto it = positions.find(id);
            objects.push_back({{"session_id", ctxId(sessionId)},
                               {"player_id", ctxId(id)},
                               {"status", "confirmed"},
                               {"position", it != positions.end() ? svc::orNull(it->second) : Json()},
                               {"updated_at", "now()"}});
        }
        Json vars = {{"players", std::move(objects)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxEnroll), std::move(vars));
        ctxThrowOnError(r, "Error enrolling players in session: ");
        std::vector<SessionPlayerModel> out;
        // The upsert also returns players who were enrolled before, so the result and the logged
        // number count the confirmed rows and not just the new ones.
        for (const Json& row : ctxReturning(r, "insert_session_players")) out.push_back(SessionPlayerModel::fromMap(row));
        svc::log(ctxText("Enrolled ") + QString::number(out.size()) + ctxText(" players in session"));
        co_return out;
    } catch (const std::exception& e) {
        ctxLogException("enrollPlayersInSession", e);
        throw;
    }
}

// Can be called again for a team that is already linked. The stored row comes back, and its
// original `added_by_user_id` stays, since the conflict rule touches only `team_id`. Without a
// user id, null is sent.
QCoro::Task<SessionTeamModel> SessionContextService::addTeamToSession(QString sessionId, QString teamId,
                                                                      std::optional<QString> addedByUserId) {
    try {
        Json vars = {{"session_id", ctxId(sessionId)}, {"team_id", ctxId(teamId)},
                     {"added_by_user_id", svc::orNull(addedByUserId)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxAddTeam), std::move(vars));
        ctxThrowOnError(r, "Error adding team to session: ");
        co_return SessionTeamModel::fromMap(ctxRequireField(r, "insert_session_teams_one"));
    } catch (const std::exception& e) {
        ctxLogException("addTeamToSession", e);
        throw;
    }
}

// Links the active teams of the players to the session and returns how many links it added. If the
// players belong to teams A and B and the session already has B, only A is added and the result is
// 1. It has no log of its own for a failure; the two methods it calls log theirs.
QCoro::Task<int> SessionContextService::linkTeamsOfPlayers(std::vector<QString> playerIds, QString sessionId) {
    if (playerIds.empty()) co_return 0;
    Json vars = {{"playerIds", ctxIdList(playerIds)}};
    QueryResult r = co_await svc::query(client_(), ctxText(kCtxActiveTeams), std::move(vars));
    // Must come before the rows are read; otherwise a failed query could look like players without
    // a team.
    svc::throwOnError(r);
    // The set answers whether a team is still to be linked, the vector keeps the order in which
    // the teams came. An id goes into the vector only when the set has not seen it, so no team is
    // linked twice.
    std::set<QString> teamIds;
    std::vector<QString> ordered;
    for (const Json& row : svc::rowsOf(r.data, "team_players")) {
        const Json& t = row.value("team_id", Json());
        if (!t.is_string()) continue;
        QString id = QString::fromStdString(t.get<std::string>());
        if (teamIds.insert(id).second) ordered.push_back(id);
    }
    // Without an active team there is nothing to compare, so the session's teams are not fetched.
    if (ordered.empty()) co_return 0;
    std::vector<SessionTeamModel> attached = co_await getSessionTeams(sessionId);
    // Removing the linked teams from the set leaves exactly the ones to add; the vector is not
    // changed and is filtered against the set in the loop.
    for (const auto& t : attached) teamIds.erase(t.team_id);
    int added = 0;
    for (const auto& id : ordered) {
        if (!teamIds.count(id)) continue;
        // The links are made one at a time, not in a single transaction. If one fails, the earlier
        // ones stay and no count is returned; a second call finds them attached and goes on with
        // the rest.
        co_await addTeamToSession(sessionId, id);
        ++added;
    }
    co_return added;
}

// Expects the id of the enrolment, as found in `session_players`. Passing a player's id would not
// select that player's row.
QCoro::Task<void> SessionContextService::removePlayerFromSession(QString sessionPlayerId) {
    try {
        Json vars = {{"id", ctxId(sessionPlayerId)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxRemovePlayer), std::move(vars));
        ctxThrowOnError(r, "Error removing player from session: ");
        svc::log(ctxText("Player removed from session successfully"));
    } catch (const std::exception& e) {
        ctxLogException("removePlayerFromSession", e);
        throw;
    }
}

// `isStarter` has three states: true, false and none, where none is sent as null and clears the
// flag. The result is the number of rows changed, so 0 means that the player is not enrolled in
// the session.
QCoro::Task<int> SessionContextService::updateSessionPlayerLineup(QString sessionId, QString playerId,
                                                                  std::optional<bool> isStarter) {
    try {
        Json vars = {{"session_id", ctxId(sessionId)}, {"player_id", ctxId(playerId)},
                     {"is_starter", isStarter ? Json(*isStarter) : Json()}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxLineup), std::move(vars));
        ctxThrowOnError(r, "Error updating session_player lineup flag: ");
        co_return ctxAffectedRows(r, "update_session_players");
    } catch (const std::exception& e) {
        ctxLogException("updateSessionPlayerLineup", e);
        throw;
    }
}

// Changes the position for this session only; the player's own position, which playerPositions
// reads, stays as it is. No position clears the stored one, and 0 is returned when the player is
// not enrolled.
QCoro::Task<int> SessionContextService::updateSessionPlayerPosition(QString sessionId, QString playerId,
                                                                    std::optional<QString> position) {
    try {
        Json vars = {{"session_id", ctxId(sessionId)}, {"player_id", ctxId(playerId)},
                     {"position", svc::orNull(position)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxPosition), std::move(vars));
        ctxThrowOnError(r, "Error updating session_player position: ");
        co_return ctxAffectedRows(r, "update_session_players");
    } catch (const std::exception& e) {
        ctxLogException("updateSessionPlayerPosition", e);
        throw;
    }
}

QCoro::Task<std::vector<PlayerPodAssignmentModel>> SessionContextService::assignPodsToPlayers(
    PodAssignmentMap assignments, QString sessionId, std::optional<QString> assignedByUserId,
    std::optional<QString> sourceFilename) {
    try {
        // One object per pair, all sent in a single mutation. The null notes count too: when a pod
        // is assigned again, the conflict rule copies them over the old notes along with the new
        // player.
        Json objects = Json::array();
        for (const auto& [playerId, podId] : assignments) {
            Json o = {{"session_id", ctxId(sessionId)}, {"player_id", ctxId(playerId)}, {"pod_id", ctxId(podId)},
                      {"assigned_by_user_id", svc::orNull(assignedByUserId)}, {"notes", nullptr}};
            // The field is left out when there is no file, not sent as null. The file name is part
            // of the conflict key, so it decides whether an existing assignment is moved or a new
            // one is made.
            if (sourceFilename) o["source_filename"] = sourceFilename->toStdString();
            objects.push_back(std::move(o));
        }
        Json vars = {{"assignments", std::move(objects)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxAssignPods), std::move(vars));
        ctxThrowOnError(r, "Error assigning pods to players: ");
        std::vector<PlayerPodAssignmentModel> out;
        // Includes assignments that were moved to another player by the conflict rule, so the
        // logged number is not a count of new rows.
        for (const Json& row : ctxReturning(r, "insert_player_pod_assignments"))
            out.push_back(PlayerPodAssignmentModel::fromMap(row));
        svc::log(ctxText("Assigned ") + QString::number(out.size()) + ctxText(" pods to players"));
        co_return out;
    } catch (const std::exception& e) {
        ctxLogException("assignPodsToPlayers", e);
        throw;
    }
}

// Swaps the pod on an existing assignment without ending it, so no trace of the former pod is left
// in that row. The null sent for the notes clears them.
QCoro::Task<PlayerPodAssignmentModel> SessionContextService::reassignPod(QString assignmentId, QString podId) {
    try {
        Json vars = {{"id", ctxId(assignmentId)}, {"pod_id", ctxId(podId)}, {"notes", nullptr}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxReassign), std::move(vars));
        ctxThrowOnError(r, "Error reassigning pod: ");
        co_return PlayerPodAssignmentModel::fromMap(ctxRequireField(r, "update_player_pod_assignments_by_pk"));
    } catch (const std::exception& e) {
        ctxLogException("reassignPod", e);
        throw;
    }
}

// Ends the assignment and keeps its row; use reassignPod to change the pod and leave the
// assignment running.
QCoro::Task<void> SessionContextService::unassignPod(QString assignmentId) {
    try {
        Json vars = {{"id", ctxId(assignmentId)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxUnassign), std::move(vars));
        ctxThrowOnError(r, "Error unassigning pod: ");
        svc::log(ctxText("Pod unassigned successfully"));
    } catch (const std::exception& e) {
        ctxLogException("unassignPod", e);
        throw;
    }
}

QCoro::Task<PodSyncLogModel> SessionContextService::logPodSync(QString podId, QString sessionId,
                                                               DateTime syncStartedAt, DateTime syncCompletedAt,
                                                               int dataPointsReceived, int dataPointsProcessed,
                                                               int errorsCount, std::optional<double> avgGpsQuality) {
    try {
        // Both times go out in UTC. The battery level is not a parameter of this method, so null
        // is sent for it; a missing GPS quality is sent as null as well.
        Json vars = {{"pod_id", ctxId(podId)},
                     {"session_id", ctxId(sessionId)},
                     {"sync_started_at", syncStartedAt.toUtc().toIso8601String().toStdString()},
                     {"sync_completed_at", syncCompletedAt.toUtc().toIso8601String().toStdString()},
                     {"data_points_received", dataPointsReceived},
                     {"data_points_processed", dataPointsProcessed},
                     {"errors_count", errorsCount},
                     {"avg_gps_quality", svc::orNull(avgGpsQuality)},
                     {"battery_at_sync", nullptr}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxLogSync), std::move(vars));
        ctxThrowOnError(r, "Error logging pod sync: ");
        PodSyncLogModel log = PodSyncLogModel::fromMap(ctxRequireField(r, "insert_pod_sync_log_one"));
        // The duration comes from the stored row, not from the arguments, and reads as 0 when the
        // model has none.
        svc::log(ctxText("Logged pod sync: pod=") + podId + ctxText(", session=") + sessionId + ctxText(", duration=") +
                 QString::number(log.syncDurationSeconds().value_or(0)) + ctxText("s"));
        co_return log;
    } catch (const std::exception& e) {
        ctxLogException("logPodSync", e);
        throw;
    }
}

// ---- duplication ------------------------------------------------------------------------------

QCoro::Task<QString> SessionContextService::duplicateSession(QString sourceSessionId, QString name, DateTime date,
                                                             QString userId, bool includeStructure,
                                                             bool includeTeamsAndPlayers) {
    // Reads the source once, builds the whole copy in memory and sends it as one nested insert, so
    // a failure before or during the insert leaves no half-made session. The nested rows carry no
    // session id, as the backend links them to the new session. The two flags are independent:
    // with both off, only the session's own fields are copied.
    try {
        svc::log(ctxText("Duplicating session: ") + sourceSessionId);
        SessionModel source = co_await getSessionWithStructure(sourceSessionId);

        // Name, date and owner come from the caller, the rest from the source. The status is
        // always "planned", whatever the source had, and events and recorded data are not taken
        // over.
        Json session = {{"name", name.toStdString()},
                        {"date", date.toUtc().toIso8601String().toStdString()},
                        {"user_id", ctxId(userId)},
                        {"activity", svc::orNull(source.activity)},
                        {"sport", svc::orNull(source.sport)},
                        {"session_classification", svc::orNull(source.session_classification)},
                        {"session_intensity", svc::orNull(source.session_intensity)},
                        {"expected_duration_minutes", svc::orNull(source.expected_duration_minutes)},
                        {"ball_in_play", svc::orNull(source.ball_in_play)},
                        {"start_time", ctxUtcOrNull(source.start_time)},
                        {"session_status", "planned"}};
        // Declared outside the two branches for the log at the end; a part that was not asked for
        // stays at 0.
        size_t drills = 0, periods = 0, teams = 0, players = 0, pods = 0;
        if (includeStructure) {
            // Drills and periods are copied without their ids, status and times, so the copy
            // begins as if nothing had been run. An absent list is treated as an empty one.
            Json drillRows = Json::array();
            for (const auto& d : source.session_drills.value_or(std::vector<SessionDrillModel>{}))
                drillRows.push_back({{"name", d.name.toStdString()},
                                     {"planned_duration_minutes", d.plannedDurationMinutes},
                                     {"drill_category", svc::orNull(d.drillCategory)},
                                     {"intensity_level", svc::orNull(d.intensityLevel)},
                                     {"order_index", d.orderIndex}});
            Json periodRows = Json::array();
            for (const auto& p : source.session_match_periods.value_or(std::vector<SessionMatchPeriodModel>{}))
                periodRows.push_back({{"period_name", p.periodName.toStdString()},
                                      {"period_number", p.periodNumber},
                                      {"planned_duration_minutes", p.plannedDurationMinutes},
                                      {"is_break", p.isBreak}});
            // The sizes must be read before the rows are moved into the session, as a moved-from
            // Json no longer holds them. The keys are added only for lists with content.
            drills = drillRows.size();
            periods = periodRows.size();
            if (drills) session["session_drills"] = {{"data", std::move(drillRows)}};
            if (periods) session["session_match_periods"] = {{"data", std::move(periodRows)}};
        }
        if (includeTeamsAndPlayers) {
            Json teamRows = Json::array();
            // The user making the copy is recorded as the one who linked the teams, not the user
            // stored in the source.
            for (const auto& t : source.session_teams.value_or(std::vector<SessionTeamModel>{}))
                teamRows.push_back({{"team_id", ctxId(t.team_id)}, {"added_by_user_id", ctxId(userId)}});
            // Enrolled again as confirmed, with their usual positions; each player once.
            std::vector<QString> playerIds;
            // insert reports whether the id is new, so a player listed twice is enrolled once, at
            // the place of the first entry.
            std::set<QString> seen;
            for (const auto& p : source.session_players.value_or(std::vector<SessionPlayerModel>{}))
                if (seen.insert(p.player_id).second) playerIds.push_back(p.player_id);
            auto positions = co_await playerPositions(playerIds);
            Json playerRows = Json::array();
            for (const auto& id : playerIds) {
                auto it = positions.find(id);
                playerRows.push_back({{"player_id", ctxId(id)},
                                      {"status", "confirmed"},
                                      {"position", it != positions.end() ? svc::orNull(it->second) : Json()}});
            }
            // A later current assignment of a player replaces an earlier one; a pod worn by two
            // players (one of them through a pod file) goes to the later one, since the copy's
            // assignments carry no file name and a session holds one such row per pod.
            PodAssignmentMap podOf;
            // The source lists assignments oldest first, so later ones win. Take A with pod 1, B
            // with pod 2, then A with pod 2: the third step removes B's entry and changes A's to
            // pod 2. The copy gives A pod 2, B none, and pod 1 stays free.
            for (const auto& a : source.player_pod_assignments.value_or(std::vector<PlayerPodAssignmentModel>{})) {
                // The session selection already filters these out; the test keeps the rule in
                // force here should that filter change.
                if (a.unassigned_at) continue;
                // Has to run before the search below, because erasing shifts the elements and
                // would invalidate an iterator found earlier. The player's own entry is spared so
                // that it can be updated in place.
                std::erase_if(podOf, [&](const auto& e) { return e.second == a.pod_id && e.first != a.player_id; });
                auto it = std::find_if(podOf.begin(), podOf.end(), [&](const auto& e) { return e.first == a.player_id; });
                if (it != podOf.end()) it->second = a.pod_id;
                else podOf.emplace_back(a.player_id, a.pod_id);
            }
            Json podRows = Json::array();
            for (const auto& [playerId, podId] : podOf)
                podRows.push_back({{"player_id", ctxId(playerId)}, {"pod_id", ctxId(podId)},
                                   {"assigned_by_user_id", ctxId(userId)}, {"notes", nullptr}});
            // As above, the counts are taken before the rows are moved away.
            teams = teamRows.size();
            players = playerRows.size();
            pods = podRows.size();
            if (teams) session["session_teams"] = {{"data", std::move(teamRows)}};
            if (players) session["session_players"] = {{"data", std::move(playerRows)}};
            if (pods) session["player_pod_assignments"] = {{"data", std::move(podRows)}};
        }

        Json vars = {{"session", std::move(session)}};
        QueryResult r = co_await svc::mutate(client_(), ctxText(kCtxDuplicate), std::move(vars), std::nullopt);
        ctxThrowOnError(r, "Error creating session: ");
        // Refers into `r`, which lives until the end of the block, so the id can still be read
        // below.
        const Json& created = ctxRequireField(r, "insert_sessions_one");
        // The id is the whole result of this method, so an answer without a text id is a failure,
        // even though the insert itself reported no error.
        if (!created.value("id", Json()).is_string()) throw ServiceException(ctxText("the new session has no id"));
        QString newId = QString::fromStdString(created["id"].get<std::string>());
        svc::log(ctxText("Created new session: ") + newId);
        const std::pair<size_t, const char*> copies[] = {
            {drills, " drills"}, {periods, " periods"}, {teams, " teams"}, {players, " players"}, {pods, " pod assignments"}};
        // Parts with a count of 0 get no line, whether they were not asked for or the source had
        // none.
        for (const auto& [count, what] : copies)
            if (count) svc::log(ctxText("Copied ") + QString::number(count) + ctxText(what));
        svc::log(ctxText("Successfully duplicated session: ") + sourceSessionId + QString::fromUtf8(" → ") + newId);
        co_return newId;
    } catch (const std::exception& e) {
        ctxLogException("duplicateSession", e);
        throw;
    }
}

} // namespace kv
