/*
 * Collects a team's session rows by asking for one page after another and joining them in server
 * order. Soft-deleted sessions and rows for single drills are filtered out by the query itself. An
 * error on a later page is thrown and discards the pages already read.
 */
#include "app/services/team_analytics_rows.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// Full-session rows of the team's sessions from $since on, a page at a time.
const char* const kGetTeamSessionData = R"(query GetTeamSessionData($teamId: uuid!, $since: timestamptz!, $limit: Int!, $offset: Int!) {
  session_data(
    where: {
      session: {session_teams: {team_id: {_eq: $teamId}}, date: {_gte: $since}, deleted_at: {_is_null: true}},
      _or: [{full_or_drill: {_is_null: true}}, {full_or_drill: {_eq: "FULL"}}]
    },
    order_by: [{session: {date: asc}}, {id: asc}],
    limit: $limit,
    offset: $offset
  ) {
    player_id
    total_distance_m
    hmld_distance_m
    hsr_distance_m
    sprint_distance_m
    sprint_efforts
    max_speed_ms
    accelerations_3ms
    decelerations_3ms
    hie_count
    load_score
    fatigue_index
    recovery_score
    gps_quality_percentage
    session_intensity
    data_source
    position
    session_type
    session { id date start_time }
    player { first_name last_name }
  }
})";

} // namespace

QCoro::Task<std::vector<Json>> fetchTeamSessionRows(ClientSource client, QString teamId, QString since, int pageSize) {
    std::vector<Json> rows;
    // With 1200 rows and pages of 500, the offsets are 0, 500 and 1000, and the last page of 200
    // ends the loop; with exactly 1000 rows, a third, empty page ends it. The page size must be
    // above zero, since with 0 no page could count as short. The id in the sort order keeps rows
    // of equal date in a fixed order across pages.
    for (int offset = 0;; offset += pageSize) {
        Json variables{{"teamId", teamId.toStdString()}, {"since", since.toStdString()}, {"limit", pageSize}, {"offset", offset}};
        QueryResult r = co_await svc::query(client(), QString::fromUtf8(kGetTeamSessionData), std::move(variables));
        svc::throwOnError(r, QStringLiteral("[TeamAnalyticsComplete] error: "));
        std::vector<Json> page = svc::rowsOf(r.data, "session_data");
        // The count is taken before the rows are moved out.
        const std::size_t got = page.size();
        rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (got < std::size_t(pageSize)) break;
    }
    co_return rows;
}

} // namespace kv
