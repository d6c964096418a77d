/*
 * Lists teams across accounts for an administrator, one page at a time, together with the number
 * of all matches. The search text is first turned into an optional pattern, and that one decision
 * shapes both the query text and its variables. The reply is checked for errors and for data
 * before its rows and count are read; failures are logged and rethrown.
 */
#include "app/services/team_oversight_service.h"

#include "app/services/admin_service.h"
#include "app/services/service_support.h"

namespace kv {

namespace {

// Both counts come from aggregates, so no player or session rows are transferred; the session
// count leaves out deleted sessions.
const char* const kTeamsSelection = R"(id name sport age_group level created_at coach_user_id
    coach { id name surname email }
    players_aggregate { aggregate { count } }
    session_teams_aggregate(where: {session: {deleted_at: {_is_null: true}}}) { aggregate { count } })";

// The filter carries the text condition only when a search text is given.
QString teamsDocument(bool withSearch) {
    // The same filter text goes into the list and the aggregate, so the total matches the rows
    // being paged. Only live teams pass, with or without a search.
    const QString filter = withSearch ? QStringLiteral("{deleted_at: {_is_null: true}, _or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}]}")
                                      : QStringLiteral("{deleted_at: {_is_null: true}}");
    const QString params = withSearch ? QStringLiteral("$limit: Int!, $offset: Int!, $search: String!") : QStringLiteral("$limit: Int!, $offset: Int!");
    return QStringLiteral("query GetAllTeams(") + params + QStringLiteral(") {\n  teams(where: ") + filter +
           QStringLiteral(", order_by: {created_at: desc}, limit: $limit, offset: $offset) {\n    ") + QString::fromUtf8(kTeamsSelection) +
           QStringLiteral("\n  }\n  teams_aggregate(where: ") + filter + QStringLiteral(") { aggregate { count } }\n}");
}

} // namespace

QCoro::Task<TeamOversightPage> TeamOversightService::getAllTeams(int offset, std::optional<QString> search) {
    try {
        const std::optional<std::string> pattern = consoleSearchPattern(search);
        Json variables = {{"limit", kPageSize}, {"offset", offset}};
        // The document declares $search only when there is a pattern, so the variable is added
        // under the same condition.
        if (pattern) variables["search"] = *pattern;
        QueryResult result = co_await svc::adminQuery(client_(), teamsDocument(pattern.has_value()), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[TeamOversightService] Error fetching teams: "));
        if (!result.data.is_object()) throw ServiceException(QStringLiteral("The reply carried no data"));
        TeamOversightPage page;
        page.teams = svc::convertRows<TeamModel>(result.data, "teams", "[TeamOversightService]", &TeamModel::fromMap);
        // The total stays 0 when the aggregate or its count is missing; the teams already
        // converted are still returned.
        if (const Json* agg = svc::field(result.data, "teams_aggregate"); agg && agg->is_object())
            if (const Json* inner = row::optObject(*agg, "aggregate")) page.totalCount = row::optInt(*inner, "count").value_or(0);
        co_return page;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[TeamOversightService] Error in getAllTeams: ") + svc::errorText(e));
        throw;
    }
}

} // namespace kv
