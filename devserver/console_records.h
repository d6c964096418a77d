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
void recordSecurityEvent(Store& store, const SecurityEventRow& event, int64_t nowMicros);

struct ServerAuditEntry {
    std::string action;     // an audit action by name ("create", "delete", ...)
    std::string entityType; // an audit entity type by name ("user", "accountMember", ...)
    std::string entityId;   // empty: none
    std::string entityName; // empty: none
    std::string severity;
    std::string description;
    Json metadata = Json::object(); // "source": "server" is added
};
// An audit row in the name of the request's user, marked as the server's own.
void recordServerAudit(Store& store, const Access& access, const ServerAuditEntry& entry, int64_t nowMicros);

// "Name Surname" of a user row; empty when it has neither.
std::string userDisplayName(Store& store, const std::string& userId);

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

} // namespace kv::devserver
