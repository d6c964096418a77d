#pragma once

#include "app/models/admin_audit.h"
#include "platform/base/json.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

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

// One page of the audit trail and the count of every matching row.
struct AuditLogPage {
    std::vector<AuditLog> logs;
    int64_t totalCount = 0;
};

// The security events asked for and their count.
struct SecurityEventPage {
    std::vector<SecurityEvent> events;
    int64_t totalCount = 0;
};

// The audit trail and security events of the console, in the platform-administrator role.
// Every method throws on failure.
class AuditSecurityService {
public:
    explicit AuditSecurityService(ClientSource client) : client_(std::move(client)) {}
    static constexpr int kLogPageSize = 20;
    static constexpr int kEventLimit = 50;

    // 20 rows of the window (newest first) from `offset`, of actions whose name contains the
    // given action's (case-insensitive; none: every action). The window goes out as UTC
    // instants.
    QCoro::Task<AuditLogPage> getAuditLogs(std::optional<AuditAction> action, DateTime endDate, int offset, DateTime startDate);
    // The newest 50 events with that resolved flag; none: resolved or not.
    QCoro::Task<SecurityEventPage> getSecurityEvents(std::optional<bool> resolved);
    QCoro::Task<AuditStatistics> getAuditStatistics(DateTime endDate, DateTime startDate);
    // Marks the event resolved; the backend stamps who and when from the token.
    QCoro::Task<void> resolveSecurityEvent(QString id, QString resolvedBy);

    // Inserts one audit row; the returned record carries only the row's id and timestamp.
    // Throws on failure.
    QCoro::Task<AuditLog> createAuditLog(AuditEntry entry);

private:
    ClientSource client_;
};

} // namespace kv
