#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace kv {

// Row text of each value is its name.
enum class AuditAction {
    create, update, delete_, login, logout, export_, import, bulkUpdate, bulkDelete, permissionChange, configChange, other,
};
enum class AuditEntityType {
    user, team, session, pod, setting, featureFlag, role, permission, account, accountMember, organisation, other,
};
enum class AuditSeverity { low, medium, high, critical };

QString auditActionName(AuditAction a); // "delete", "export", "bulkUpdate"
QString auditEntityTypeName(AuditEntityType t);
QString auditSeverityName(AuditSeverity s);
// The value whose name equals the text, case included; else the fallback.
AuditAction auditActionFromName(const std::optional<QString>& text);         // other
AuditEntityType auditEntityTypeFromName(const std::optional<QString>& text); // other
AuditSeverity auditSeverityFromName(const std::optional<QString>& text);     // low

// One row of audit_logs.
class AuditLog {
public:
    std::optional<QString> id;
    DateTime timestamp; // as written
    QString userId;     // "" when absent
    std::optional<QString> userName;
    AuditAction action = AuditAction::other;
    AuditEntityType entityType = AuditEntityType::other;
    std::optional<QString> entityId;
    std::optional<QString> entityName;
    AuditSeverity severity = AuditSeverity::low;
    std::optional<QString> description;
    std::optional<Json> metadata; // an object
    std::optional<QString> ipAddress;
    std::optional<QString> userAgent;
    std::optional<Json> changes; // an object

    // "timestamp" is required; unknown enumeration texts give their fallbacks.
    static AuditLog fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    QString toString() const;
};

// One row of security_events.
class SecurityEvent {
public:
    std::optional<QString> id;
    DateTime timestamp;
    QString eventType; // "" when absent
    std::optional<QString> userId;
    std::optional<QString> ipAddress;
    AuditSeverity severity = AuditSeverity::low;
    QString description; // "" when absent
    std::optional<Json> metadata;
    bool resolved = false;
    std::optional<DateTime> resolvedAt;
    std::optional<QString> resolvedBy;

    static SecurityEvent fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
};

// The counts of a window: totalLogs, criticalLogs, highLogs, loginLogs, deleteLogs and
// unresolvedSecurityEvents (of any age); a count the reply lacks reads 0.
using AuditStatistics = std::map<QString, int64_t>;

} // namespace kv
