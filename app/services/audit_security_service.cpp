/*
 * Reads and writes the console's audit trail and security events as GraphQL calls in the
 * administrator role. Each operation turns its arguments into variables, with time bounds
 * converted to UTC, and checks the reply for errors and then for data before converting any rows.
 * Both lists return one page of rows with the total of all matches, and both get that total from
 * auditCount, as the statistics do. Failures are logged with the method's name and thrown on
 * unchanged.
 */
#include "app/services/audit_security_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// Selects just the id and timestamp, the values the backend fills in; the AuditLog built from the
// reply gets nothing else of the row.
const char* const kCreateAuditLog = R"(mutation CreateAuditLog($user_id: uuid!, $user_name: String, $action: String!, $entity_type: String!, $entity_id: String, $entity_name: String, $severity: String!, $description: String, $metadata: jsonb, $ip_address: String, $user_agent: String, $changes: jsonb) {
  insert_audit_logs_one(object: {user_id: $user_id, user_name: $user_name, action: $action, entity_type: $entity_type, entity_id: $entity_id, entity_name: $entity_name, severity: $severity, description: $description, metadata: $metadata, ip_address: $ip_address, user_agent: $user_agent, changes: $changes}) {
    id
    timestamp
  }
})";

// One condition for both the page and its total. The two text conditions are patterns, so "%%"
// stands for no restriction on a column that has a value.
const char* const kAuditWhere = "{timestamp: {_gte: $startDate, _lte: $endDate}, action: {_ilike: $action}, "
                                "entity_type: {_ilike: $entityType}, user_id: {_eq: $userId}}";

QString auditLogsDocument() {
    const QString where = QString::fromLatin1(kAuditWhere);
    // The condition is inserted twice, and limit and offset only once: the aggregate must count
    // all matches for the pager to know how many pages there are.
    return QStringLiteral("query GetAuditLogs($limit: Int, $offset: Int, $startDate: timestamptz, $endDate: timestamptz, $action: String, "
                          "$entityType: String, $userId: uuid) {\n  audit_logs(where: ") +
           where +
           QStringLiteral(", order_by: {timestamp: desc}, limit: $limit, offset: $offset) {\n    id timestamp user_id user_name action "
                          "entity_type entity_id entity_name severity description metadata ip_address user_agent changes\n  }\n"
                          "  audit_logs_aggregate(where: ") +
           where + QStringLiteral(") { aggregate { count } }\n}");
}

// The same $resolved condition stands in the list and in the aggregate; change both together, or
// the total will not belong to the listed events.
const char* const kGetSecurityEvents = R"(query GetSecurityEvents($limit: Int, $offset: Int, $resolved: Boolean) {
  security_events(where: {resolved: {_eq: $resolved}}, order_by: {timestamp: desc}, limit: $limit, offset: $offset) {
    id timestamp event_type user_id ip_address severity description metadata resolved resolved_at resolved_by
  }
  security_events_aggregate(where: {resolved: {_eq: $resolved}}) { aggregate { count } }
})";

// The audit log aggregate is asked for several times with different conditions, which GraphQL
// allows only under separate aliases. The aliases are also the keys that getAuditStatistics reads.
// The count of unresolved events has no time condition, so an open event from before startDate is
// still included.
const char* const kGetAuditStatistics = R"(query GetAuditStatistics($startDate: timestamptz, $endDate: timestamptz) {
  totalLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}}) { aggregate { count } }
  criticalLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, severity: {_eq: "critical"}}) { aggregate { count } }
  highLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, severity: {_eq: "high"}}) { aggregate { count } }
  loginLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, action: {_eq: "login"}}) { aggregate { count } }
  deleteLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, action: {_eq: "delete"}}) { aggregate { count } }
  unresolvedSecurityEvents: security_events_aggregate(where: {resolved: {_eq: false}}) { aggregate { count } }
})";

// The raw string needs its delimiter G because the text contains a parenthesis followed by a
// quote, in "now()", which would end a plain raw string there. The time of resolving is left to
// the database's clock, not the client's.
const char* const kResolveSecurityEvent = R"G(mutation ResolveSecurityEvent($id: uuid!, $resolved_by: uuid!) {
  update_security_events_by_pk(pk_columns: {id: $id}, _set: {resolved: true, resolved_at: "now()", resolved_by: $resolved_by}) {
    id
    resolved
    resolved_at
  }
})G";

// A window's bound as the backend reads it: a UTC instant with "Z".
std::string auditInstant(const DateTime& t) { return t.toUtc().toIso8601String().toStdString(); }

// Reads {"totalLogs": {"aggregate": {"count": 12}}} as 12, and 0 when any level is missing.
// Callers run auditRequireData first, so a 0 does not hide a reply without data.
int64_t auditCount(const Json& data, const char* field) {
    const Json* agg = svc::field(data, field);
    if (!agg || !agg->is_object()) return 0;
    const Json* inner = row::optObject(*agg, "aggregate");
    return inner ? row::optInt(*inner, "count").value_or(0) : 0;
}

void auditRequireData(const QueryResult& result) {
    if (!result.data.is_object()) throw ServiceException(QStringLiteral("The reply carried no data"));
}

// Logs "[AuditSecurityService] Error in <method>: <error>" and rethrows.
[[noreturn]] void auditLogAndRethrow(const char* method) {
    try {
        // Raises the exception being handled once more to reach its text, so the function must be
        // called from within a catch block; elsewhere the bare throw would terminate the program.
        throw;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AuditSecurityService] Error in ") + QString::fromLatin1(method) + QStringLiteral(": ") + svc::errorText(e));
        throw;
    }
}

} // namespace

// The end of the window comes before its start in the parameter list, with the offset in between.
// Both are DateTime, so the compiler will not notice a swap, and swapped bounds match no rows.
QCoro::Task<AuditLogPage> AuditSecurityService::getAuditLogs(std::optional<AuditAction> action, DateTime endDate, int offset,
                                                             DateTime startDate) {
    try {
        // The action is matched as part of the text: configChange becomes "%configChange%", and no
        // action becomes "%%".
        const std::string pattern = action ? (QLatin1Char('%') + auditActionName(*action) + QLatin1Char('%')).toStdString() : std::string("%%");
        // Entity type and user are declared in the document but offered to no caller here, so they
        // are sent as "%%" and null.
        Json variables = {{"limit", kLogPageSize},      {"offset", offset},   {"startDate", auditInstant(startDate)},
                          {"endDate", auditInstant(endDate)}, {"action", pattern}, {"entityType", "%%"},
                          {"userId", nullptr}};
        QueryResult result = co_await svc::adminQuery(client_(), auditLogsDocument(), std::move(variables));
        // Errors are looked at before the data check, so the backend's own message is reported
        // instead of the general one about missing data.
        svc::throwOnError(result, QStringLiteral("[AuditSecurityService] Error fetching audit logs: "));
        auditRequireData(result);
        AuditLogPage page;
        page.logs = svc::convertRows<AuditLog>(result.data, "audit_logs", "[AuditSecurityService]", &AuditLog::fromMap);
        // The total may well exceed the number of rows in the page, and stays the same as the
        // offset moves.
        page.totalCount = auditCount(result.data, "audit_logs_aggregate");
        co_return page;
    } catch (...) {
        auditLogAndRethrow("getAuditLogs");
    }
}

QCoro::Task<SecurityEventPage> AuditSecurityService::getSecurityEvents(std::optional<bool> resolved) {
    try {
        // The filter has three states: true, false, or null when the caller does not choose. Both
        // branches are wrapped in Json because a bool and a null pointer share no common type.
        // There is no paging: at most kEventLimit events come back, while totalCount still covers
        // every match.
        Json variables = {{"limit", kEventLimit}, {"offset", nullptr}, {"resolved", resolved ? Json(*resolved) : Json(nullptr)}};
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetSecurityEvents), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AuditSecurityService] Error fetching security events: "));
        auditRequireData(result);
        SecurityEventPage page;
        page.events = svc::convertRows<SecurityEvent>(result.data, "security_events", "[AuditSecurityService]", &SecurityEvent::fromMap);
        page.totalCount = auditCount(result.data, "security_events_aggregate");
        co_return page;
    } catch (...) {
        auditLogAndRethrow("getSecurityEvents");
    }
}

// As in getAuditLogs, the end date comes first.
QCoro::Task<AuditStatistics> AuditSecurityService::getAuditStatistics(DateTime endDate, DateTime startDate) {
    try {
        Json variables = {{"startDate", auditInstant(startDate)}, {"endDate", auditInstant(endDate)}};
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetAuditStatistics), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AuditSecurityService] Error fetching audit statistics: "));
        auditRequireData(result);
        AuditStatistics stats;
        // Each name serves both as alias in kGetAuditStatistics and as key in the result. A new
        // figure has to be added in both places; a name missing from the query would read 0
        // without an error.
        for (const char* key : {"totalLogs", "criticalLogs", "highLogs", "loginLogs", "deleteLogs", "unresolvedSecurityEvents"})
            stats[QString::fromLatin1(key)] = auditCount(result.data, key);
        co_return stats;
    } catch (...) {
        auditLogAndRethrow("getAuditStatistics");
    }
}

QCoro::Task<void> AuditSecurityService::resolveSecurityEvent(QString id, QString resolvedBy) {
    try {
        Json variables = {{"id", id.toStdString()}, {"resolved_by", resolvedBy.toStdString()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kResolveSecurityEvent), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AuditSecurityService] Error resolving security event: "));
        // Asks only that the reply carried data; the returned row is not examined.
        auditRequireData(result);
    } catch (...) {
        auditLogAndRethrow("resolveSecurityEvent");
    }
}

// The entry is taken by value, so it stays alive in the coroutine while the request is under way.
QCoro::Task<AuditLog> AuditSecurityService::createAuditLog(AuditEntry entry) {
    try {
        // Optional texts that are unset go out as null rather than as empty strings. Address, user
        // agent and changes are declared by the document but have no source in the entry, so they
        // are null for each row written here.
        Json variables = {
            {"user_id", entry.userId.toStdString()},
            {"user_name", svc::orNull(entry.userName)},
            {"action", auditActionName(entry.action).toStdString()},
            {"entity_type", auditEntityTypeName(entry.entityType).toStdString()},
            {"entity_id", svc::orNull(entry.entityId)},
            {"entity_name", svc::orNull(entry.entityName)},
            {"severity", auditSeverityName(entry.severity).toStdString()},
            {"description", entry.description.toStdString()},
            {"metadata", entry.metadata ? *entry.metadata : Json(nullptr)},
            {"ip_address", nullptr},
            {"user_agent", nullptr},
            {"changes", nullptr},
        };
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kCreateAuditLog), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AuditSecurityService] Error creating audit log: "));
        const Json* row = svc::field(result.data, "insert_audit_logs_one");
        // An audit entry must not be lost silently: a reply without the inserted row counts as a
        // failure even when it carries no error.
        if (!row) throw ServiceException(QStringLiteral("The audit row was not written"));
        co_return AuditLog::fromMap(*row);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AuditSecurityService] Error in createAuditLog: ") + svc::errorText(e));
        // Passes on the same exception with its type intact, so a caller can still tell an
        // OperationException, such as a coach's refusal, from a ServiceException.
        throw;
    }
}

} // namespace kv
