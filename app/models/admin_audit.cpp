/*
 * Converts JSON rows into audit and security records and writes them back as JSON or text. The
 * enumerations travel as text through three name tables that reading and writing share. Reading is
 * strict about the timestamp and about value types but lenient about unknown names, so a row with
 * an unfamiliar action still loads. Both toJson methods only serialise toMap, which makes toMap
 * the one place that fixes the written keys.
 */
#include "app/models/admin_audit.h"

#include "app/models/record_support.h"

namespace kv {

namespace {

// The enumerator's number is the index into its table, so each of the three tables must keep the
// order and length of its enum in the header. The text can't be taken from the enumerators
// themselves, since delete_ and export_ carry an underscore that the rows do not.
const char* const kActions[] = {"create", "update", "delete", "login", "logout", "export",
                                "import", "bulkUpdate", "bulkDelete", "permissionChange", "configChange", "other"};
const char* const kEntityTypes[] = {"user", "team", "session", "pod", "setting", "featureFlag",
                                    "role", "permission", "account", "accountMember", "organisation", "other"};
const char* const kSeverities[] = {"low", "medium", "high", "critical"};

// N is deduced from the table, so the loop covers exactly its entries. For "login" the match comes
// at i = 3, and E(3) is AuditAction::login.
template <typename E, size_t N>
E byName(const std::optional<QString>& text, const char* const (&names)[N], E fallback) {
    if (!text) return fallback;
    for (size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(names[i])) return E(i);
    }
    return fallback;
}

// An absent map becomes an explicit JSON null, so its key still appears in the written object.
Json mapOrNull(const std::optional<Json>& m) { return m ? *m : Json(nullptr); }

} // namespace

// The value must be a declared enumerator, because the index is used unchecked here and in the two
// functions below.
QString auditActionName(AuditAction a) { return QLatin1String(kActions[int(a)]); }
QString auditEntityTypeName(AuditEntityType t) { return QLatin1String(kEntityTypes[int(t)]); }
QString auditSeverityName(AuditSeverity s) { return QLatin1String(kSeverities[int(s)]); }
AuditAction auditActionFromName(const std::optional<QString>& text) { return byName(text, kActions, AuditAction::other); }
AuditEntityType auditEntityTypeFromName(const std::optional<QString>& text) {
    return byName(text, kEntityTypes, AuditEntityType::other);
}
// AuditSeverity has no neutral value, so missing and unknown texts both read as the lowest one:
// "HIGH" gives low.
AuditSeverity auditSeverityFromName(const std::optional<QString>& text) {
    return byName(text, kSeverities, AuditSeverity::low);
}

AuditLog AuditLog::fromMap(const Json& row) {
    AuditLog a;
    a.id = row::optString(row, "id");
    a.timestamp = row::reqDateTime(row, "timestamp");
    a.userId = rec::idText(row, "user_id");
    a.userName = row::optString(row, "user_name");
    a.action = auditActionFromName(row::optString(row, "action"));
    a.entityType = auditEntityTypeFromName(row::optString(row, "entity_type"));
    a.entityId = row::optString(row, "entity_id");
    a.entityName = row::optString(row, "entity_name");
    a.severity = auditSeverityFromName(row::optString(row, "severity"));
    a.description = row::optString(row, "description");
    a.metadata = row::optMap(row, "metadata");
    a.ipAddress = row::optString(row, "ip_address");
    a.userAgent = row::optString(row, "user_agent");
    a.changes = row::optMap(row, "changes");
    return a;
}

// This is not an exact inverse of fromMap: an entity_type of "gizmo" was read as other and is
// written as "other". The object has 14 keys whatever is set, with null for absent optionals.
Json AuditLog::toMap() const {
    Json j = Json::object();
    j["id"] = row::opt(id);
    j["timestamp"] = timestamp.toIso8601String();
    j["user_id"] = userId;
    j["user_name"] = row::opt(userName);
    j["action"] = auditActionName(action);
    j["entity_type"] = auditEntityTypeName(entityType);
    j["entity_id"] = row::opt(entityId);
    j["entity_name"] = row::opt(entityName);
    j["severity"] = auditSeverityName(severity);
    j["description"] = row::opt(description);
    j["metadata"] = mapOrNull(metadata);
    j["ip_address"] = row::opt(ipAddress);
    j["user_agent"] = row::opt(userAgent);
    j["changes"] = mapOrNull(changes);
    return j;
}

QString AuditLog::toJson() const { return jsonText(toMap()); }

QString AuditLog::toString() const {
    return QStringLiteral("AuditLog(id: ") + rec::textOf(id) + QStringLiteral(", timestamp: ") + timestamp.toString() +
           QStringLiteral(", action: ") + auditActionName(action) + QStringLiteral(", entityType: ") +
           auditEntityTypeName(entityType) + QStringLiteral(", severity: ") + auditSeverityName(severity) +
           QLatin1Char(')');
}

SecurityEvent SecurityEvent::fromMap(const Json& row) {
    SecurityEvent e;
    e.id = row::optString(row, "id");
    e.timestamp = row::reqDateTime(row, "timestamp");
    e.eventType = rec::idText(row, "event_type");
    // Unlike AuditLog, this record keeps a missing user apart from an empty one and writes it as
    // null, not "".
    e.userId = row::optString(row, "user_id");
    e.ipAddress = row::optString(row, "ip_address");
    e.severity = auditSeverityFromName(row::optString(row, "severity"));
    e.description = rec::idText(row, "description");
    e.metadata = row::optMap(row, "metadata");
    // A missing flag means unresolved, while a value of the wrong kind, such as the text "no",
    // throws. The flag is not checked against resolved_at or resolved_by.
    e.resolved = row::optBool(row, "resolved").value_or(false);
    e.resolvedAt = row::optDateTime(row, "resolved_at");
    e.resolvedBy = row::optString(row, "resolved_by");
    return e;
}

Json SecurityEvent::toMap() const {
    Json j = Json::object();
    j["id"] = row::opt(id);
    j["timestamp"] = timestamp.toIso8601String();
    j["event_type"] = eventType;
    j["user_id"] = row::opt(userId);
    j["ip_address"] = row::opt(ipAddress);
    j["severity"] = auditSeverityName(severity);
    j["description"] = description;
    j["metadata"] = mapOrNull(metadata);
    j["resolved"] = resolved;
    j["resolved_at"] = row::opt(resolvedAt);
    j["resolved_by"] = row::opt(resolvedBy);
    return j;
}

QString SecurityEvent::toJson() const { return jsonText(toMap()); }

} // namespace kv
