#pragma once

#include "app/models/admin_audit.h"
#include "platform/base/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

// What one audit row says; the backend adds its id and time (and stamps the author itself).
struct AuditEntry {
    AuditAction action = AuditAction::other;
    QString description;
    std::optional<QString> entityId;
    std::optional<QString> entityName;
    AuditEntityType entityType = AuditEntityType::other;
    std::optional<Json> metadata; // an object
    AuditSeverity severity = AuditSeverity::medium;
    QString userId;
    std::optional<QString> userName;
};

// The audit trail of the console, in the platform-administrator role.
class AuditSecurityService {
public:
    // Inserts one audit row; the returned record carries only the row's id and timestamp.
    // Throws on failure.
    QCoro::Task<AuditLog> createAuditLog(AuditEntry entry);
};

} // namespace kv
