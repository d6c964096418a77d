/*
 * Reads the data for comparing a player with peers: memberships, full-session figures and
 * benchmarks. The four methods share one path: pack the arguments as GraphQL variables, await the
 * query, throw if the reply holds an error, and hand back the root field's list. They keep no
 * state between calls beyond the client source, which is asked for a client on each call.
 */
#include "app/services/player_cohort_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// The columns both membership reads select, and the close of their documents.
#define KV_COHORT_MEMBERSHIP_SELECTION \
    "    session_id\n"                 \
    "    player_id\n"                  \
    "    position\n"                   \
    "    category_at_session\n"        \
    "    session { date }\n"           \
    "  }\n"                            \
    "}"

// The shared selection also closes the root field and the query, so the text before it must end
// with both braces open. The range takes since but not until, so a session on the boundary between
// two years counts in one of them.
const char* const kCohortYearMemberships =
    "query GetPlayerYearMemberships($player_id: uuid!, $since: timestamptz!, $until: timestamptz!) {\n"
    "  session_players(where: {player_id: {_eq: $player_id}, session: {date: {_gte: $since, _lt: $until}, deleted_at: {_is_null: true}}}) {\n"
    KV_COHORT_MEMBERSHIP_SELECTION;

// No names: the cohort spans every coach's players, and the comparison needs only ids.
const char* const kCohortSessionPlayers =
    "query GetSessionPlayersByCategory($category: String!, $since: timestamptz!, $until: timestamptz!) {\n"
    "  session_players(where: {category_at_session: {_eq: $category}, session: {date: {_gte: $since, _lt: $until}, deleted_at: {_is_null: true}}}) {\n"
    KV_COHORT_MEMBERSHIP_SELECTION;
#undef KV_COHORT_MEMBERSHIP_SELECTION

// A null drill_id picks the row of the whole session; without that condition drill rows would come
// along and their distances would be counted twice in a sum.
const char* const kCohortSessionData =
    "query GetSessionDataForSessions($sessionIds: [uuid!]!) {\n"
    "  session_data(where: {session_id: {_in: $sessionIds}, drill_id: {_is_null: true}}) {\n"
    "    session_id\n"
    "    player_id\n"
    "    total_distance_m\n"
    "    distance_per_min\n"
    "    load_score\n"
    "    hmld_distance_m\n"
    "    hsr_distance_m\n"
    "    sprint_distance_m\n"
    "    accelerations_3ms\n"
    "    max_speed_ms\n"
    "  }\n"
    "}";

// Matches rows of the given year and rows with no year, so one metric can come back more than
// once. The competition_year, source and position fields let the caller tell them apart.
const char* const kCohortBenchmarks =
    "query GetPositionAgeBenchmarks($sport: String!, $year: Int!, $category: String!) {\n"
    "  position_age_benchmarks(where: {sport: {_eq: $sport}, category: {_eq: $category}, _or: [{competition_year: {_eq: $year}}, {competition_year: {_is_null: true}}]}) {\n"
    "    metric_key\n"
    "    sample_size\n"
    "    mean\n"
    "    p50\n"
    "    p90\n"
    "    position_group\n"
    "    position\n"
    "    source\n"
    "    competition_year\n"
    "  }\n"
    "}";

// The root field's list, moved out of the reply.
Json cohortRows(QueryResult& r, const char* name) {
    // A reply without the field, or with something other than a list in it, becomes an empty
    // array, so callers can iterate without checking for null.
    if (!r.data.is_object()) return Json::array();
    auto it = r.data.find(name);
    if (it == r.data.end() || !it->is_array()) return Json::array();
    // The rows are moved, not copied, which empties the field in the reply: take them once per
    // result.
    return std::move(*it);
}

} // namespace

const char* PlayerCohortService::yearMembershipsDocument() { return kCohortYearMemberships; }
const char* PlayerCohortService::sessionPlayersByCategoryDocument() { return kCohortSessionPlayers; }
const char* PlayerCohortService::sessionDataForSessionsDocument() { return kCohortSessionData; }
const char* PlayerCohortService::positionAgeBenchmarksDocument() { return kCohortBenchmarks; }

// The arguments are taken by value because a coroutine keeps its parameters across the suspension,
// while a reference could outlive the caller's string.
QCoro::Task<Json> PlayerCohortService::getPlayerYearMemberships(QString playerId, QString since, QString until) {
    Json variables = {{"player_id", playerId.toStdString()}, {"since", since.toStdString()}, {"until", until.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kCohortYearMemberships), std::move(variables));
    // This has to come before the rows are taken, or a failed query would look like a player with
    // no sessions.
    svc::throwOnError(r);
    co_return cohortRows(r, "session_players");
}

QCoro::Task<Json> PlayerCohortService::getSessionPlayersByCategory(QString category, QString since, QString until) {
    Json variables = {{"category", category.toStdString()}, {"since", since.toStdString()}, {"until", until.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kCohortSessionPlayers), std::move(variables));
    svc::throwOnError(r);
    co_return cohortRows(r, "session_players");
}

QCoro::Task<Json> PlayerCohortService::getSessionDataForSessions(std::vector<QString> sessionIds) {
    // Starts as an array so that an empty list is sent as [] and not as null, which the non-null
    // variable type would reject.
    Json ids = Json::array();
    // Ids past the limit are dropped without an error: of 401 ids the last is not sent. A caller
    // with more must split the list and join the results.
    for (size_t i = 0; i < sessionIds.size() && i < size_t(kMaxSessionIds); ++i) ids.push_back(sessionIds[i].toStdString());
    Json variables = {{"sessionIds", std::move(ids)}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kCohortSessionData), std::move(variables));
    svc::throwOnError(r);
    co_return cohortRows(r, "session_data");
}

QCoro::Task<Json> PlayerCohortService::getPositionAgeBenchmarks(QString sport, int year, QString category) {
    // The year goes as a number, as the Int! variable needs; the other two are strings.
    Json variables = {{"sport", sport.toStdString()}, {"year", year}, {"category", category.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kCohortBenchmarks), std::move(variables));
    svc::throwOnError(r);
    co_return cohortRows(r, "position_age_benchmarks");
}

} // namespace kv
