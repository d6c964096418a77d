/*
 * Reads one page of sessions across accounts with an admin GraphQL query, together with the number
 * of matches. The search text is first turned into a pattern, and whether one comes back decides
 * both the shape of the query document and whether the search variable is sent, so the two agree.
 * The reply is checked for errors and then for a data object before rows and count are read.
 * Failures are logged and passed on to the caller.
 */
#include "app/services/session_oversight_service.h"

#include "app/services/admin_service.h"
#include "app/services/service_support.h"

namespace kv {

namespace {

const char* const kSessionsSelection = R"(id name created_at date activity sport session_intensity start_time end_time pod_id user_id
    coach: user { id name surname }
    session_teams { team { id name } })";

// The filter carries the text condition only when a search text is given.
QString sessionsDocument(bool withSearch) {
    const QString window = QStringLiteral("deleted_at: {_is_null: true}, created_at: {_gte: $startDate, _lte: $endDate}");
    const QString filter = withSearch ? QStringLiteral("{") + window +
                                            QStringLiteral(", _or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}, {activity: {_ilike: $search}}]}")
                                      : QStringLiteral("{") + window + QStringLiteral("}");
    // GraphQL wants each declared variable used and each used one declared, so $search appears
    // here only when the filter refers to it.
    const QString params = withSearch ? QStringLiteral("$limit: Int!, $offset: Int!, $search: String!, $startDate: timestamptz!, $endDate: timestamptz!")
                                      : QStringLiteral("$limit: Int!, $offset: Int!, $startDate: timestamptz!, $endDate: timestamptz!");
    // The same filter goes into the list and the aggregate, but limit and offset only into the
    // list. With 45 matches and offset 40 the page holds 5 rows while the count stays 45.
    return QStringLiteral("query GetAllSessions(") + params + QStringLiteral(") {\n  sessions(where: ") + filter +
           QStringLiteral(", order_by: {created_at: desc}, limit: $limit, offset: $offset) {\n    ") + QString::fromUtf8(kSessionsSelection) +
           QStringLiteral("\n  }\n  sessions_aggregate(where: ") + filter + QStringLiteral(") { aggregate { count } }\n}");
}

} // namespace

QCoro::Task<SessionOversightPage> SessionOversightService::getAllSessions(int offset, std::optional<QString> search, DateTime startDate,
                                                                          DateTime endDate) {
    try {
        const std::optional<std::string> pattern = consoleSearchPattern(search);
        Json variables = {{"limit", kPageSize},
                          {"offset", offset},
                          {"startDate", startDate.toUtc().toIso8601String().toStdString()},
                          {"endDate", endDate.toUtc().toIso8601String().toStdString()}};
        if (pattern) variables["search"] = *pattern;
        QueryResult result = co_await svc::adminQuery(client_(), sessionsDocument(pattern.has_value()), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[SessionOversightService] Error fetching sessions: "));
        if (!result.data.is_object()) throw ServiceException(QStringLiteral("The reply carried no data"));
        SessionOversightPage page;
        page.sessions = svc::convertRows<SessionModel>(result.data, "sessions", "[SessionOversightService]", [](const Json& r) { return SessionModel::fromMap(r); });
        // A reply without a usable aggregate still returns its rows; the total then stays at 0.
        if (const Json* agg = svc::field(result.data, "sessions_aggregate"); agg && agg->is_object())
            if (const Json* inner = row::optObject(*agg, "aggregate")) page.totalCount = row::optInt(*inner, "count").value_or(0);
        co_return page;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[SessionOversightService] Error in getAllSessions: ") + svc::errorText(e));
        throw;
    }
}

} // namespace kv
