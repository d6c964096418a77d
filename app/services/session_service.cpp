/*
 * Reads and writes sessions and their segments as GraphQL documents. Each call packs its
 * variables, awaits svc::query or svc::mutate on the client that client_() hands out, lets
 * svc::throwOnError raise GraphQL errors, and then checks or converts whatever data it needs.
 * Sessions and single segments are deleted by stamping deleted_at, which the session reads filter
 * on, while the bulk segment deletes remove rows for good. Segments to be stored pass through
 * sessionSegmentObjects before any request goes out, so a bad one leaves the stored data
 * untouched.
 */
#include "app/services/session_service.h"

#include "app/services/account_reach.h"
#include "app/services/service_support.h"

#include <stdexcept>

namespace kv {

namespace {

// The sessions the user reaches, those whose name or sport holds $search when it is given (an absent
// variable drops its comparison); the counts run over all of them.
#define KV_SESSION_MINE "_or: [" KV_SESSIONS_REACHED("$userId") "], deleted_at: {_is_null: true}"
// KV_SESSION_MINE already uses the object's _or key, so the search has its own _or tucked inside
// _and; a second _or beside the first would clash. This macro brings its braces along, whereas
// KV_SESSION_MINE has none so that further conditions, such as the activity, can be added to it.
#define KV_SESSION_FOUND "{" KV_SESSION_MINE ", _and: [{_or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}]}]}"
// One request brings the page and its counts. Limit and offset apply to the sessions list alone,
// so the counts stay the same from page to page. Sessions without a start time come first, then
// the latest. The player data sums skip rows with a drill_id, which keeps drill splits from being
// added on top of the session rows. The activity patterns have no wildcards, so they match the
// whole word in any case.
const char* const kSessionGetSessions =
    "query GET_SESSION($userId: uuid!, $limit: Int = 20, $offset: Int = 0, $search: String) {"
    " sessions(where: " KV_SESSION_FOUND ", order_by: [{start_time: desc_nulls_first},"
    " {created_at: desc}], limit: $limit, offset: $offset) { id name date activity pod_id sport user_id start_time"
    " end_time session_classification session_intensity expected_duration_minutes ball_in_play template_id session_status"
    " session_data_aggregate(where: {drill_id: {_is_null: true}}) { aggregate { count sum { player_load total_distance_m }"
    " max { max_speed_ms } } }"
    " session_segments(where: {deleted_at: {_is_null: true}}, order_by: {start: asc}) { id title start session_id end player_id }"
    " session_teams(order_by: {added_at: asc}) { id session_id team_id added_at team { id name sport age_group } }"
    " session_players(order_by: {invited_at: asc}) { id player_id status invited_at responded_at attended_at notes"
    " session_id position is_starter category_at_session age_at_session player { id is_managed is_generic first_name"
    " last_name position user { id name surname } } }"
    " player_pod_assignments(where: {unassigned_at: {_is_null: true}}, order_by: {assigned_at: asc}) { id player_id"
    " pod_id assigned_at notes session_id player { id is_managed is_generic first_name last_name position user { id"
    " name surname } } pod { id name device_serial firmware_version battery_percentage last_synced } }"
    " session_events(order_by: {event_time_seconds: asc}) { id event_type event_time_seconds player_id description"
    " severity created_at player { id user { id name surname } } } }"
    " sessions_aggregate(where: {" KV_SESSION_MINE "}) { aggregate { count } }"
    " found: sessions_aggregate(where: " KV_SESSION_FOUND ") { aggregate { count } }"
    " matches: sessions_aggregate(where: {" KV_SESSION_MINE ", activity: {_ilike: \"match\"}}) { aggregate { count } }"
    " training: sessions_aggregate(where: {" KV_SESSION_MINE ", activity: {_ilike: \"training\"}}) { aggregate { count } } }";
#undef KV_SESSION_FOUND
#undef KV_SESSION_MINE
// The deleted_at test sits on the joined session, not on the session_teams row. The limit defaults
// to 20 and getSessionsByTeamId sends none, so it gets the 20 latest sessions by date at most.
const char* const kSessionByTeam =
    "query GetSessionsByTeam($team_id: uuid!, $limit: Int = 20, $offset: Int = 0) { session_teams(where: {team_id:"
    " {_eq: $team_id}, session: {deleted_at: {_is_null: true}}}, order_by: {session: {date: desc}}, limit: $limit,"
    " offset: $offset) { session { id name user_id date activity sport start_time end_time session_status"
    " session_intensity session_classification expected_duration_minutes ball_in_play template_id"
    " session_segments(where: {deleted_at: {_is_null: true}}) { id } } } }";
// A slimmer selection than kSessionByTeam, without segments or times. The limit has no default
// here, so the caller must send one.
const char* const kSessionCompare =
    "query GET_COMPARE_TEAM_SESSIONS($team_id: uuid!, $limit: Int!) { session_teams(where: {team_id: {_eq: $team_id},"
    " session: {deleted_at: {_is_null: true}}}, order_by: {session: {date: desc}}, limit: $limit) { session_id"
    " session { id name user_id date activity sport } } }";
const char* const kSessionAdd =
    "mutation AddSession($session: sessions_insert_input!) { insert_sessions_one(object: $session) { id } }";
// The text "now()" is resolved by the database, so the stamp doesn't depend on the device's clock.
// The same holds for the other stamps below.
const char* const kSessionStatusUpdate =
    "mutation UpdateSessionStatus($id: uuid!, $session_status: String!) { update_sessions_by_pk(pk_columns: {id: $id},"
    " _set: {session_status: $session_status, updated_at: \"now()\"}) { id session_status } }";
// A variable sent as null clears its column, while one left out of the request leaves the column
// as it was. updateVariables sends them all, so each update overwrites every column listed here.
const char* const kSessionUpdate =
    "mutation UpdateSession($id: uuid!, $name: String, $date: timestamptz, $activity: String, $sport: String,"
    " $start_time: timestamptz, $end_time: timestamptz, $session_classification: String, $session_intensity: String,"
    " $expected_duration_minutes: Int, $ball_in_play: Boolean) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {"
    "name: $name, date: $date, activity: $activity, sport: $sport, start_time: $start_time, end_time: $end_time,"
    " session_classification: $session_classification, session_intensity: $session_intensity,"
    " expected_duration_minutes: $expected_duration_minutes, ball_in_play: $ball_in_play, updated_at: \"now()\"}) { id } }";
// The row stays in the table with its segments; the session queries above drop it because
// deleted_at is no longer null.
const char* const kSessionDelete =
    "mutation DeleteSession($id: uuid!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {deleted_at: \"now()\"}) { id } }";
// An object whose id is already stored updates that row instead of failing. session_id is not
// among the updated columns, so a stored segment can't be moved to another session this way.
const char* const kSessionInsertSegments =
    "mutation InsertSegments($segments: [session_segments_insert_input!]!) { insert_session_segments(objects: $segments,"
    " on_conflict: {constraint: session_segments_pkey, update_columns: [start, end, title, player_id]}) { returning {"
    " id title start end session_id player_id } } }";
const char* const kSessionDeleteBySession =
    "mutation DeleteSegmentsBySession($session_id: uuid!) { delete_session_segments(where: {session_id: {_eq:"
    " $session_id}}) { affected_rows } }";
// Takes the session-wide segments (null player_id) along with the player's own, so the other
// players lose those too. kSessionReplaceSegmentsOfPlayer deletes more narrowly.
const char* const kSessionDeleteBySessionAndPlayer =
    "mutation DeleteSegmentsBySessionAndPlayer($session_id: uuid!, $player_id: uuid!) { delete_session_segments(where:"
    " {session_id: {_eq: $session_id}, _or: [{player_id: {_eq: $player_id}}, {player_id: {_is_null: true}}]}) {"
    " affected_rows } }";
// Mutation fields run in the order written, so the delete has to come first; after the insert it
// would remove the new rows as well. There is no on_conflict, so an id that is still stored makes
// the insert fail.
const char* const kSessionReplaceSegmentsOfPlayer =
    "mutation ReplaceSegmentsOfPlayer($session_id: uuid!, $player_id: uuid!, $segments: [session_segments_insert_input!]!) {"
    " delete_session_segments(where: {session_id: {_eq: $session_id}, player_id: {_eq: $player_id}}) { affected_rows }"
    " insert_session_segments(objects: $segments) { returning { id title start end session_id player_id } } }";
// Clears the whole session before inserting, which frees the old ids: segments may come back with
// the ids they had without a key conflict.
const char* const kSessionReplaceSegments =
    "mutation ReplaceSegments($session_id: uuid!, $segments: [session_segments_insert_input!]!) { delete_session_segments(where:"
    " {session_id: {_eq: $session_id}}) { affected_rows } insert_session_segments(objects: $segments) { returning { id title"
    " start end session_id player_id } } }";
// Marks the one row as deleted, unlike the bulk deletes above, which drop their rows.
const char* const kSessionDeleteSegment =
    "mutation DeleteSegment($id: uuid!) { update_session_segments_by_pk(pk_columns: {id: $id}, _set: {deleted_at:"
    " \"now()\"}) { id } }";

QString sessionLine(const char* text) { return QString::fromUtf8("[SessionService] ") + QString::fromUtf8(text); }

// A time on the wire: the instant in UTC.
Json sessionUtcText(const std::optional<DateTime>& t) {
    // An absent time becomes JSON null, which empties the column when it goes out in an update. A
    // present one is shifted, not relabelled: 10:00 at UTC+2 leaves as 08:00 UTC.
    if (!t) return nullptr;
    return t->toUtc().toIso8601String().toStdString();
}

// Both team queries return session_teams rows with the session nested inside; this unwraps each
// before mapping. A row whose session is missing or not an object raises ServiceException in the
// converter instead of being mapped from nothing.
std::vector<SessionModel> sessionsOfTeamRows(const Json& data) {
    return svc::convertRows<SessionModel>(data, "session_teams", "[SessionService]", [](const Json& row) {
        if (!row.is_object() || !row.contains("session") || !row["session"].is_object())
            throw ServiceException(QString::fromUtf8("session_teams row without its session"));
        return SessionModel::fromMap(row["session"]);
    });
}

// field is the name in the answer, so the aliases "found", "matches" and "training" work like
// "sessions_aggregate". A missing or non-integer count throws rather than passing for 0, which is
// itself a valid count.
int64_t sessionCountOf(const Json& data, const char* field) {
    const Json* agg = svc::field(data, field);
    if (!agg || !agg->contains("aggregate") || !(*agg)["aggregate"].value("count", Json()).is_number_integer())
        throw ServiceException(QString::fromUtf8(field) + QString::fromUtf8(" count is not an integer"));
    return (*agg)["aggregate"]["count"].get<int64_t>();
}

// For error texts: an absent title prints as null and an empty one as "", so the two can be told
// apart.
QString sessionQuoted(const std::optional<QString>& title) {
    return title ? QString::fromUtf8("\"") + *title + QString::fromUtf8("\"") : QString::fromUtf8("null");
}

} // namespace

QCoro::Task<SessionsPage> SessionService::getSessions(UserModel user, int offset, QString search) {
    // The page size is fixed at 20, so a caller paging through the list moves offset in steps of
    // 20.
    Json vars = {{"userId", user.id.value_or(QString()).toStdString()}, {"limit", 20}, {"offset", offset}};
    // Without a search the variable is left out altogether, so the comparisons drop away and the
    // found count equals the total.
    if (!search.isEmpty()) vars["search"] = svc::ilikeContains(search);
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kSessionGetSessions), std::move(vars));
    // Outside the try block, so a failed request isn't logged as a mapping error.
    svc::throwOnError(r, sessionLine("GraphQL exception: "));
    try {
        // An answer without sessions is an error, not an empty page. An offset past the end is
        // different: it yields an empty list with the counts still filled in.
        if (!svc::field(r.data, "sessions")) throw ServiceException(QString::fromUtf8("no sessions in the answer"));
        SessionsPage page;
        page.sessions = svc::convertRows<SessionModel>(r.data, "sessions", "[SessionService]", [](const Json& row) { return SessionModel::fromMap(row); });
        page.totalCount = sessionCountOf(r.data, "sessions_aggregate");
        page.foundCount = sessionCountOf(r.data, "found");
        page.matchCount = sessionCountOf(r.data, "matches");
        page.trainingCount = sessionCountOf(r.data, "training");
        co_return page;
    } catch (const std::exception& e) {
        svc::log(sessionLine("Error mapping sessions: ") + svc::errorText(e) + QString::fromUtf8("\n(getSessions)"));
        // Rethrows the same exception, so callers still see its original type after the log line.
        throw;
    }
}

// The try block covers the request as well as the mapping, so failures of either kind are logged
// here before they reach the caller.
QCoro::Task<std::vector<SessionModel>> SessionService::getSessionsByTeamId(QString teamId) {
    try {
        svc::log(sessionLine("Fetching sessions for team: ") + teamId);
        Json vars = {{"team_id", teamId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kSessionByTeam), std::move(vars));
        svc::throwOnError(r, sessionLine("GraphQL exception: "));
        svc::log(sessionLine("Query result data: ") + svc::sizeText(r.data));
        // The count of raw rows, to be compared in the log with the count of mapped models below;
        // a difference points at the conversion.
        svc::log(sessionLine("Found ") + QString::number(svc::rowsOf(r.data, "session_teams").size()) +
                 QString::fromUtf8(" session_teams records"));
        std::vector<SessionModel> out = sessionsOfTeamRows(r.data);
        svc::log(sessionLine("Mapped to ") + QString::number(out.size()) + QString::fromUtf8(" SessionModel objects"));
        co_return out;
    } catch (const std::exception& e) {
        svc::log(sessionLine("Error in getSessionsByTeamId: ") + svc::errorText(e));
        svc::log(sessionLine("Stack: ") + QString::fromUtf8("getSessionsByTeamId"));
        throw;
    }
}

QCoro::Task<std::vector<SessionModel>> SessionService::getCompareTeamSessions(QString teamId) {
    try {
        svc::log(sessionLine("Fetching compare sessions for team: ") + teamId);
        // Up to 200 sessions, ten times the default of the plain team list, fetched in one go
        // without an offset.
        Json vars = {{"team_id", teamId.toStdString()}, {"limit", 200}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kSessionCompare), std::move(vars));
        svc::throwOnError(r, sessionLine("GraphQL exception: "));
        co_return sessionsOfTeamRows(r.data);
    } catch (const std::exception& e) {
        svc::log(sessionLine("Error in getCompareTeamSessions: ") + svc::errorText(e));
        svc::log(sessionLine("Stack: ") + QString::fromUtf8("getCompareTeamSessions"));
        throw;
    }
}

// The columns go out as given, so their keys must be fields of sessions_insert_input and any times
// must already be wire text.
QCoro::Task<QString> SessionService::addSession(Json columns) {
    Json vars = {{"session", std::move(columns)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionAdd), std::move(vars));
    svc::throwOnError(r);
    const Json* row = svc::field(r.data, "insert_sessions_one");
    // An insert can come back without an error and still hold a null row. Checking for a string id
    // here keeps the get below from failing with a bare JSON type error.
    if (!row || !row->is_object() || !row->value("id", Json()).is_string())
        throw ServiceException(QString::fromUtf8("Failed to get session ID from mutation result"));
    const QString id = toQString((*row)["id"].get<std::string>());
    svc::log(QString::fromUtf8("Session created successfully with ID: ") + id);
    co_return id;
}

// Every key is present even when the record lacks the value, and kSessionUpdate then writes null.
// A record holding just an id and a name would therefore clear the sport, the times and the rest,
// so pass a fully loaded session. Status and template are not part of this set; the status has its
// own call.
Json SessionService::updateVariables(const SessionModel& s) {
    return Json{{"id", s.id.value_or(QString()).toStdString()},
                {"name", svc::orNull(s.name)},
                {"date", sessionUtcText(s.date)},
                {"activity", svc::orNull(s.activity)},
                {"sport", svc::orNull(s.sport)},
                {"start_time", sessionUtcText(s.start_time)},
                {"end_time", sessionUtcText(s.end_time)},
                {"session_classification", svc::orNull(s.session_classification)},
                {"session_intensity", svc::orNull(s.session_intensity)},
                {"expected_duration_minutes", svc::orNull(s.expected_duration_minutes)},
                {"ball_in_play", svc::orNull(s.ball_in_play)}};
}

QCoro::Task<void> SessionService::updateSession(SessionModel session) {
    Json vars = updateVariables(session);
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionUpdate), std::move(vars));
    svc::throwOnError(r, QString::fromUtf8("Error updating session: "));
    // An update by primary key that matches no row answers with null and no GraphQL error, so
    // throwOnError alone would let it pass as a success.
    svc::requireRow(r.data, "update_sessions_by_pk", QString::fromUtf8("Session"));
    svc::log(QString::fromUtf8("Session updated successfully: ") + session.id.value_or(QString()));
}

// Changes the status and the update stamp alone, so the caller doesn't need the full record that
// updateSession calls for. The text is sent as given.
QCoro::Task<void> SessionService::updateSessionStatus(QString id, QString status) {
    Json vars = {{"id", id.toStdString()}, {"session_status", status.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionStatusUpdate), std::move(vars));
    svc::throwOnError(r, QString::fromUtf8("Error updating session status: "));
    svc::requireRow(r.data, "update_sessions_by_pk", QString::fromUtf8("Session"));
}

QCoro::Task<void> SessionService::deleteSession(QString id) {
    Json vars = {{"id", id.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionDelete), std::move(vars));
    svc::throwOnError(r);
    svc::requireRow(r.data, "update_sessions_by_pk", QString::fromUtf8("Session"));
}

namespace {

// The insert objects of segments (checked first): a missing or empty title becomes
// "Segment " + position + 1.
Json sessionSegmentObjects(const std::vector<SegmentModel>& segments) {
    // All segments are checked before the first object is built, and callers build the objects
    // before sending, so one bad segment in the list stops the whole request.
    for (const auto& s : segments) {
        if (!s.session_id || s.session_id->isEmpty())
            throw std::invalid_argument((QString::fromUtf8("Segment ") + sessionQuoted(s.title) +
                                         QString::fromUtf8(" is missing session_id")).toStdString());
        // Tests for presence, not value, so a start of 0 is accepted.
        if (!s.start || !s.end)
            throw std::invalid_argument((QString::fromUtf8("Segment ") + sessionQuoted(s.title) +
                                         QString::fromUtf8(" is missing start or end position")).toStdString());
    }
    // Starts as an array because a default Json is null: an empty list must go out as [], which
    // the non-null $segments variable accepts.
    Json objects = Json::array();
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        // The number is the place in the list, not a count of untitled segments: for "Warm-up",
        // "Press" and an empty title, the third becomes "Segment 3".
        Json o = {{"title", (s.title && !s.title->isEmpty() ? *s.title : QString::fromUtf8("Segment ") + QString::number(i + 1)).toStdString()},
                  {"start", *s.start},
                  {"end", *s.end},
                  {"session_id", s.session_id->toStdString()}};
        // Left out when absent, so the database supplies the id. When present,
        // insertSessionSegments updates the stored row with that id.
        if (s.id) o["id"] = s.id->toStdString();
        // Without a player the segment counts for the whole session.
        if (s.player_id) o["player_id"] = s.player_id->toStdString();
        objects.push_back(std::move(o));
    }
    return objects;
}

// nullopt means the answer had no list of returned rows, and callers then fall back on what they
// sent. An empty list is a real result and is passed on as such.
std::optional<std::vector<SegmentModel>> sessionReturnedSegments(const Json& data) {
    const Json* result = svc::field(data, "insert_session_segments");
    if (!result || !result->is_object() || !result->contains("returning") || !(*result)["returning"].is_array()) return std::nullopt;
    std::vector<SegmentModel> stored;
    for (const Json& row : (*result)["returning"]) stored.push_back(SegmentModel::fromMap(row));
    return stored;
}

} // namespace

// Adds or updates segments and leaves the session's other rows alone. An invalid segment throws
// std::invalid_argument before anything is sent. The result carries the stored ids and titles; in
// the fallback it is the input, where new segments still have no id.
QCoro::Task<std::vector<SegmentModel>> SessionService::insertSessionSegments(std::vector<SegmentModel> segments) {
    Json vars = {{"segments", sessionSegmentObjects(segments)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionInsertSegments), std::move(vars));
    svc::throwOnError(r);
    std::optional<std::vector<SegmentModel>> stored = sessionReturnedSegments(r.data);
    co_return stored ? std::move(*stored) : segments;
}

// An empty list simply clears: the delete runs and nothing is inserted. Replacing for a player
// removes just his rows, replacing without one removes those of all players.
QCoro::Task<std::vector<SegmentModel>> SessionService::replaceSessionSegments(QString sessionId, std::optional<QString> playerId,
                                                                              std::vector<SegmentModel> segments) {
    if (playerId) {
        // The player's own new rows: the session-wide segments stay for the other players.
        for (SegmentModel& m : segments) {
            // An edited segment may have started as a session-wide one, whose row this delete
            // leaves in place. Inserting it again under the same id would break the primary key,
            // so the player's copy gets a new id.
            m.id.reset();
            m.player_id = playerId;
        }
    }
    // The delete goes by sessionId but the inserted rows carry their own session_id, which is not
    // overwritten here, so the two must name the same session.
    Json vars = {{"session_id", sessionId.toStdString()}, {"segments", sessionSegmentObjects(segments)}};
    // Only the per-player document declares $player_id, so the variable goes out only with that
    // one. This condition and the choice of document below have to stay in step.
    if (playerId) vars["player_id"] = playerId->toStdString();
    const char* document = playerId ? kSessionReplaceSegmentsOfPlayer : kSessionReplaceSegments;
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(document), std::move(vars));
    svc::throwOnError(r);
    std::optional<std::vector<SegmentModel>> stored = sessionReturnedSegments(r.data);
    co_return stored ? std::move(*stored) : segments;
}

// No requireRow here or in the next method: a session without segments deletes 0 rows, and that
// counts as success.
QCoro::Task<void> SessionService::deleteSegmentsBySession(QString sessionId) {
    Json vars = {{"session_id", sessionId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionDeleteBySession), std::move(vars));
    svc::throwOnError(r);
}

// Removes the session-wide segments too, so it affects more than the named player. To swap just
// his own rows, use replaceSessionSegments with a player.
QCoro::Task<void> SessionService::deleteSegmentsBySessionAndPlayer(QString sessionId, QString playerId) {
    Json vars = {{"session_id", sessionId.toStdString()}, {"player_id", playerId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionDeleteBySessionAndPlayer), std::move(vars));
    svc::throwOnError(r);
}

QCoro::Task<void> SessionService::deleteSegment(QString id) {
    Json vars = {{"id", id.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kSessionDeleteSegment), std::move(vars));
    svc::throwOnError(r);
    // The id names one particular segment, so finding no row is reported as an error, unlike in
    // the bulk deletes.
    svc::requireRow(r.data, "update_session_segments_by_pk", QString::fromUtf8("Segment"));
}

} // namespace kv
