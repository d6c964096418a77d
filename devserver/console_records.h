#pragma once
// Rows the server writes itself for the administration console: security events, its own
// audit entries and the mail rows behind the delivery figures. Each writes inside the caller's
// transaction (or on its own in autocommit) and does nothing on a store without the table.

#include "devserver/access.h"
#include "platform/base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kv::devserver {

class Store;

struct SecurityEventRow {
    std::string eventType; // "admin_role_denied", "sign_in_locked", "disabled_user_sign_in", "invalid_token"
    std::string severity;  // "low", "medium", "high", "critical"
    std::string description;
    std::string userId;    // empty: none
    std::string ipAddress; // empty: none
    Json metadata = Json::object();
};
// Records an event with the user's e-mail address ("email" in its metadata) when the store knows
// the user. The same event of the same user from the same address within a minute of its last
// time is not a new row: the open row's metadata counts it ("count", "last_seen_at").
void recordSecurityEvent(Store& store, const SecurityEventRow& event, int64_t nowMicros);
inline constexpr int64_t kSecurityEventMergeMicros = 60LL * 1000000;

struct ServerAuditEntry {
    std::string action;     // an audit action by name ("create", "delete", ...)
    std::string entityType; // an audit entity type by name ("user", "accountMember", ...)
    std::string entityId;   // empty: none
    std::string entityName; // empty: none
    std::string severity;
    std::string description;
    Json metadata = Json::object(); // "source": "server" is added
};
// The metadata source that marks the server's own audit rows; no client row carries it.
inline constexpr const char* kServerAuditSource = "server";
// An audit row in the name of the request's user, marked as the server's own.
void recordServerAudit(Store& store, const Access& access, const ServerAuditEntry& entry, int64_t nowMicros);

// "Name Surname" of a user row; empty when it has neither.
std::string userDisplayName(Store& store, const std::string& userId);

// The readable name of the object an audit entry is about, by its entity type and id: a user's
// e-mail address (an account member's for an invitation), the name of an account, organisation,
// pod, team or session, a flag's or setting's key, a benchmark's sport, category, position and
// metric, a security event's type. Empty when the store has no such row.
std::string auditEntityName(Store& store, const std::string& entityType, const std::string& entityId);
// The e-mail addresses of users by id, joined by ", " (the first `limit`, then "and N more").
std::string auditUserList(Store& store, const Json& userIds, size_t limit = 5);

// The delivery row of a message handed to the outbox: "bounced" for a recipient under the
// reserved ".invalid" domain, else "delivered".
void recordEmailMessage(Store& store, const std::string& recipient, const std::string& templateName, int64_t nowMicros);
// An event ("open", "click") of the newest message of that template to that recipient.
void recordEmailEvent(Store& store, const std::string& recipient, const std::string& templateName,
                      const std::string& eventType, int64_t nowMicros);

// Why a signed-in request may not run although its token verified: the user is disabled or
// removed, or asks for the administrator role without being an enabled administrator (which
// also leaves a security event). Checked on every request.
std::optional<AccessError> standingRefusal(Store& store, const Access& access, const Json& claims, int64_t nowMicros);
// Whether the account's role differs from the one its token was issued for.
bool roleChangedSince(Store& store, const Access& access, const Json& claims);

} // namespace kv::devserver
