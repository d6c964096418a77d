#include "app/services/audit_security_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

const char* const kCreateAuditLog = R"(mutation CreateAuditLog($user_id: uuid!, $user_name: String, $action: String!, $entity_type: String!, $entity_id: String, $entity_name: String, $severity: String!, $description: String, $metadata: jsonb, $ip_address: String, $user_agent: String, $changes: jsonb) {
  insert_audit_logs_one(object: {user_id: $user_id, user_name: $user_name, action: $action, entity_type: $entity_type, entity_id: $entity_id, entity_name: $entity_name, severity: $severity, description: $description, metadata: $metadata, ip_address: $ip_address, user_agent: $user_agent, changes: $changes}) {
    id
    timestamp
  }
})";

} // namespace

QCoro::Task<AuditLog> AuditSecurityService::createAuditLog(AuditEntry entry) {
    try {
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
        QueryResult result = co_await svc::adminMutate(QString::fromUtf8(kCreateAuditLog), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AuditSecurityService] Error creating audit log: "));
        const Json* row = svc::field(result.data, "insert_audit_logs_one");
        if (!row) throw ServiceException(QStringLiteral("The audit row was not written"));
        co_return AuditLog::fromMap(*row);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AuditSecurityService] Error in createAuditLog: ") + svc::errorText(e));
        throw;
    }
}

} // namespace kv
