/*
 * Writes the server's own rows for security events, audit entries and emails, and checks a
 * request's access against the current user row. Each recording function first looks for its table
 * and quietly does nothing without it. Security events are merged: a repeat within a time window
 * raises a count on the open row instead of adding one. The refusal check uses that path itself
 * when a user who is not an administrator asks for the admin role. Timestamps are made from the
 * caller's nowMicros, so rows written by one call agree on the time.
 */
#include "devserver/console_records.h"

#include "devserver/executor.h"
#include "devserver/store.h"
#include "devserver/user_pool_impl.h"
#include "platform/base/uuid.h"

#include <QString>

namespace kv::devserver {

namespace {

bool consoleHasTable(Store& store, const char* name) {
    return !store.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {SqlValue::text(name)}).rows.empty();
}

// Unknown values are stored as NULL, not as empty text; the security event lookups depend on this
// when they compare with IS.
SqlValue consoleTextOrNull(const std::string& s) { return s.empty() ? SqlValue::null() : SqlValue::text(s); }

// Both email functions trim and lower-case the address this way, so an event finds its message
// however the address was typed.
std::string consoleFolded(const std::string& email) { return QString::fromStdString(email).trimmed().toLower().toStdString(); }

// Expects a query with one parameter and reads the first column of the first row. No row, NULL and
// a non-text value all give an empty string.
std::string consoleSingleText(Store& store, const char* sql, const std::string& id) {
    auto r = store.query(sql, {SqlValue::text(id)});
    return r.rows.empty() || r.rows[0][0].kind != SqlValue::Kind::text ? std::string() : r.rows[0][0].s;
}

// The address in the user table comes first. The sign-in table is only a fallback, and is checked
// for first because querying a missing table would fail.
std::string consoleUserEmail(Store& store, const std::string& userId) {
    if (userId.empty()) return {};
    std::string email = consoleSingleText(store, "SELECT email FROM \"user\" WHERE id = ? AND email <> ''", userId);
    if (email.empty() && consoleHasTable(store, "auth_users"))
        email = consoleSingleText(store, "SELECT email FROM auth_users WHERE sub = ?", userId);
    return email;
}

} // namespace

// Counts a repeat on the open event of the same client seen within the merge window; false when
// there is none.
static bool mergeSecurityEvent(Store& store, const SecurityEventRow& e, int64_t nowMicros) {
    // IS also matches NULL with NULL, which = would not, so events without a user or an address
    // can still be merged. Only the newest unresolved event is looked at; once resolved, an event
    // takes no more repeats.
    auto open = store.query("SELECT id, metadata, timestamp FROM security_events WHERE event_type = ? AND user_id IS ? AND "
                            "ip_address IS ? AND resolved = 0 ORDER BY timestamp DESC, rowid DESC LIMIT 1",
                            {SqlValue::text(e.eventType), consoleTextOrNull(e.userId), consoleTextOrNull(e.ipAddress)});
    if (open.rows.empty()) return false;
    // Parsing is done without exceptions. Metadata that is broken or not an object is replaced by
    // an empty object, so the count starts over.
    Json kept = open.rows[0][1].kind == SqlValue::Kind::text ? Json::parse(open.rows[0][1].s, nullptr, false) : Json::object();
    if (!kept.is_object()) kept = Json::object();
    // An event without a last_seen_at is measured from its own timestamp.
    const std::string last = kept.contains("last_seen_at") && kept["last_seen_at"].is_string() ? kept["last_seen_at"].get<std::string>()
                                                                                                : open.rows[0][2].s;
    // Timestamps are compared as text, which relies on timestampFromMicros giving strings that
    // sort by time. Each merge moves last_seen_at forward, so the window slides: a steady series
    // of repeats stays on one row however long it lasts.
    if (last < timestampFromMicros(nowMicros - kSecurityEventMergeMicros)) return false;
    // A missing count stands for the first occurrence, so the first repeat makes it 2. Only count
    // and last_seen_at change; the repeat's own severity, description and metadata are not kept.
    kept["count"] = (kept.contains("count") && kept["count"].is_number_integer() ? kept["count"].get<int64_t>() : 1) + 1;
    kept["last_seen_at"] = timestampFromMicros(nowMicros);
    store.query("UPDATE security_events SET metadata = ? WHERE id = ?", {SqlValue::text(kept.dump()), open.rows[0][0]});
    return true;
}

void recordSecurityEvent(Store& store, const SecurityEventRow& e, int64_t nowMicros) {
    if (!consoleHasTable(store, "security_events")) return;
    const std::string now = timestampFromMicros(nowMicros);
    Json metadata = e.metadata.is_object() ? e.metadata : Json::object();
    // An email supplied by the caller is kept; otherwise it is looked up from the user id.
    if (!metadata.contains("email")) {
        const std::string email = consoleUserEmail(store, e.userId);
        if (!email.empty()) metadata["email"] = email;
    }
    // A repeat of an open event of the same client is counted on it.
    if (mergeSecurityEvent(store, e, nowMicros)) return;
    metadata["count"] = 1;
    // The insert's NOT EXISTS reads this same field, with the row's timestamp as fallback, so it
    // applies the same window as mergeSecurityEvent.
    metadata["last_seen_at"] = now;
    // One statement, so that of simultaneous refusals (a burst of requests on several
    // connections) only the first adds the row; the others count on it.
    store.query("INSERT INTO security_events (id, timestamp, event_type, user_id, ip_address, severity, description, metadata, "
                "resolved, created_at) SELECT ?, ?, ?, ?, ?, ?, ?, ?, 0, ? WHERE NOT EXISTS (SELECT 1 FROM security_events WHERE "
                "event_type = ? AND user_id IS ? AND ip_address IS ? AND resolved = 0 AND COALESCE(CASE WHEN json_valid(metadata) "
                "THEN json_extract(metadata, '$.last_seen_at') END, timestamp) >= ?)",
                {SqlValue::text(uuidV4().toStdString()), SqlValue::text(now), SqlValue::text(e.eventType),
                 consoleTextOrNull(e.userId), consoleTextOrNull(e.ipAddress), SqlValue::text(e.severity),
                 SqlValue::text(e.description), SqlValue::text(metadata.dump()), SqlValue::text(now), SqlValue::text(e.eventType),
                 consoleTextOrNull(e.userId), consoleTextOrNull(e.ipAddress),
                 SqlValue::text(timestampFromMicros(nowMicros - kSecurityEventMergeMicros))});
    // No row was added because a matching open event appeared after the first merge attempt, so
    // this occurrence is counted on that one.
    if (store.changes() == 0) mergeSecurityEvent(store, e, nowMicros);
}

// Gives a readable label for an audit entry's entity. The result is empty for an empty id, an
// unknown type or a missing row, and the caller decides what to show then.
std::string auditEntityName(Store& store, const std::string& type, const std::string& id) {
    if (id.empty()) return {};
    // Prefers the address the invitation was sent to, and otherwise uses the linked user's email.
    // The left join keeps members that have no user yet.
    static const char* const member =
        "SELECT COALESCE(NULLIF(m.invited_email, ''), u.email) FROM account_member m LEFT JOIN \"user\" u ON u.id = m.user_id "
        "WHERE m.id = ?";
    // Tries the email, then the display name, and last treats the id as a membership id.
    if (type == "user") {
        const std::string email = consoleUserEmail(store, id);
        if (!email.empty()) return email;
        const std::string name = userDisplayName(store, id);
        // An invitation's entry names the member.
        return name.empty() ? consoleSingleText(store, member, id) : name;
    }
    if (type == "accountMember") return consoleSingleText(store, member, id);
    // Falls back from the account's own name to its organisation's name, then to the owner's
    // email.
    if (type == "account")
        return consoleSingleText(store,
                                 "SELECT COALESCE(NULLIF(a.name, ''), o.name, u.email) FROM account a LEFT JOIN organisation o ON "
                                 "o.id = a.organisation_id LEFT JOIN \"user\" u ON u.id = a.owner_user_id WHERE a.id = ?",
                                 id);
    if (type == "organisation") return consoleSingleText(store, "SELECT name FROM organisation WHERE id = ?", id);
    if (type == "pod") return consoleSingleText(store, "SELECT COALESCE(NULLIF(name, ''), device_serial) FROM pod WHERE id = ?", id);
    if (type == "team") return consoleSingleText(store, "SELECT name FROM teams WHERE id = ?", id);
    if (type == "session") return consoleSingleText(store, "SELECT name FROM sessions WHERE id = ?", id);
    if (type == "featureFlag") return consoleSingleText(store, "SELECT key FROM feature_flags WHERE id = ?", id);
    if (type == "setting") return consoleSingleText(store, "SELECT key FROM system_settings WHERE id = ?", id);
    // The type does not say which table the id belongs to, so benchmarks are tried first, then
    // security events. A benchmark with sport football, category U18, metric sprint and no
    // position, group or year reads "football U18 · all positions · sprint".
    if (type == "other") {
        const std::string benchmark = consoleSingleText(
            store,
            "SELECT sport || ' ' || category || ' · ' || COALESCE(position, position_group, 'all positions') || ' · ' || metric_key "
            "|| COALESCE(' · ' || competition_year, '') FROM position_age_benchmarks WHERE id = ?",
            id);
        if (!benchmark.empty()) return benchmark;
        return consoleSingleText(store, "SELECT event_type FROM security_events WHERE id = ?", id);
    }
    return {};
}

std::string auditUserList(Store& store, const Json& userIds, size_t limit) {
    if (!userIds.is_array()) return {};
    std::string out;
    size_t shown = 0;
    for (const Json& id : userIds) {
        if (!id.is_string()) continue;
        // With three ids and a limit of 2, the third pass finds shown at 2 and returns "a, b and 1
        // more".
        if (shown == limit) return out + " and " + std::to_string(userIds.size() - shown) + " more";
        std::string name = auditEntityName(store, "user", id.get<std::string>());
        // An id that resolves to no name is listed as it is, so the entry is not lost.
        if (name.empty()) name = id.get<std::string>();
        out += (shown++ ? ", " : "") + name;
    }
    return out;
}

std::string userDisplayName(Store& store, const std::string& userId) {
    if (userId.empty()) return {};
    // Trimming removes the joining space when one of the two names is missing, so a user with only
    // a surname gets just that. With neither, the result is empty.
    auto r = store.query("SELECT TRIM(COALESCE(name, '') || ' ' || COALESCE(surname, '')) FROM \"user\" WHERE id = ?",
                         {SqlValue::text(userId)});
    return r.rows.empty() || r.rows[0][0].isNull() ? std::string() : r.rows[0][0].s;
}

void recordServerAudit(Store& store, const Access& access, const ServerAuditEntry& entry, int64_t nowMicros) {
    if (!consoleHasTable(store, "audit_logs")) return;
    const std::string now = timestampFromMicros(nowMicros);
    Json metadata = entry.metadata.is_object() ? entry.metadata : Json::object();
    // Set after the caller's metadata is copied, so it replaces any source given there.
    metadata["source"] = kServerAuditSource;
    // A name passed by the caller wins over the lookup. That matters when the entity's row is
    // already gone and could no longer be resolved.
    const std::string entityName = entry.entityName.empty() ? auditEntityName(store, entry.entityType, entry.entityId) : entry.entityName;
    // User and entity names are stored as text in the row, so the entry keeps the names as they
    // were when it was written.
    store.query("INSERT INTO audit_logs (id, timestamp, user_id, user_name, action, entity_type, entity_id, entity_name, severity, "
                "description, metadata, ip_address, user_agent, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {SqlValue::text(uuidV4().toStdString()), SqlValue::text(now), consoleTextOrNull(access.userId),
                 consoleTextOrNull(userDisplayName(store, access.userId)), SqlValue::text(entry.action),
                 SqlValue::text(entry.entityType), consoleTextOrNull(entry.entityId), consoleTextOrNull(entityName),
                 SqlValue::text(entry.severity), SqlValue::text(entry.description), SqlValue::text(metadata.dump()),
                 consoleTextOrNull(access.ipAddress), consoleTextOrNull(access.userAgent), SqlValue::text(now)});
}

void recordEmailMessage(Store& store, const std::string& recipient, const std::string& templateName, int64_t nowMicros) {
    if (!consoleHasTable(store, "email_message")) return;
    const std::string to = consoleFolded(recipient);
    const bool bounced = to.size() > 8 && to.compare(to.size() - 8, 8, ".invalid") == 0;
    const std::string now = timestampFromMicros(nowMicros);
    store.query("INSERT INTO email_message (id, ses_message_id, template, recipient, status, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {SqlValue::text(uuidV4().toStdString()), SqlValue::text("local-" + uuidV4().toStdString()),
                 SqlValue::text(templateName), SqlValue::text(to), SqlValue::text(bounced ? "bounced" : "delivered"),
                 SqlValue::text(now), SqlValue::text(now)});
}

void recordEmailEvent(Store& store, const std::string& recipient, const std::string& templateName, const std::string& eventType,
                      int64_t nowMicros) {
    if (!consoleHasTable(store, "email_event")) return;
    // Attaches the event to the newest delivered message with this recipient and template; rowid
    // settles equal creation times. A bounced message never matches, so it gets no events.
    auto r = store.query("SELECT ses_message_id FROM email_message WHERE recipient = ? AND template = ? AND status = 'delivered' "
                         "ORDER BY created_at DESC, rowid DESC LIMIT 1",
                         {SqlValue::text(consoleFolded(recipient)), SqlValue::text(templateName)});
    if (r.rows.empty()) return;
    store.query("INSERT INTO email_event (id, ses_message_id, event_type, occurred_at) VALUES (?, ?, ?, ?)",
                {SqlValue::text(uuidV4().toStdString()), r.rows[0][0], SqlValue::text(eventType),
                 SqlValue::text(timestampFromMicros(nowMicros))});
}

// Rechecks a verified token against the database, because a user can be disabled, removed or lose
// the administrator role while the token is still valid. No value means the request may go on.
std::optional<AccessError> standingRefusal(Store& store, const Access& access, const Json& claims, int64_t nowMicros) {
    // Without a user id there is no row to check, so such an access passes, including the one made
    // by Access::admin().
    if (access.kind == Access::Kind::anonymous || access.userId.empty()) return std::nullopt;
    const SqlValue id = SqlValue::text(access.userId);
    auto row = store.query("SELECT role_id, disabled, deleted_at FROM \"user\" WHERE id = ?", {id});
    // Only a non-zero integer counts as disabled; NULL does not.
    const bool disabled = !row.rows.empty() && row.rows[0][1].kind == SqlValue::Kind::integer && row.rows[0][1].i != 0;
    bool removed = !row.rows.empty() && !row.rows[0][2].isNull();
    // A token the pool issued (it carries the session's epoch) whose sign-in is gone belongs
    // to a removed account.
    if (row.rows.empty() && claims.is_object() && claims.contains("epoch") &&
        store.query("SELECT 1 FROM auth_users WHERE sub = ?", {id}).rows.empty())
        removed = true;
    // Disabled takes precedence in the message when both apply.
    if (disabled || removed)
        return AccessError{disabled ? "access denied: this account is disabled" : "access denied: this account was removed",
                           "access-denied"};
    if (access.kind != Access::Kind::admin) return std::nullopt;
    // Here role_id 4 is the administrator. A missing user row gives false, so an admin request
    // from an unknown user id is refused.
    const bool administrator =
        !row.rows.empty() && row.rows[0][0].kind == SqlValue::Kind::integer && row.rows[0][0].i == 4;
    if (administrator) return std::nullopt;
    // The denied attempt is recorded before the refusal is returned. Repeats from the same user
    // and address within the merge window add to one row.
    recordSecurityEvent(store,
                        {"admin_role_denied", "high", "The administrator role was asked for by a user who is not an administrator",
                         access.userId, access.ipAddress, Json{{"requested_role", "platform_admin"}}},
                        nowMicros);
    return AccessError{"Your requested role is not in allowed roles", "access-denied"};
}

// Compares the role name written into the token with the name for the user's present role_id. A
// token without that claim, or a user without a row, counts as unchanged because there is nothing
// to compare.
bool roleChangedSince(Store& store, const Access& access, const Json& claims) {
    if (access.userId.empty() || !claims.is_object() || !claims.contains("custom:role_name") || !claims["custom:role_name"].is_string())
        return false;
    auto row = store.query("SELECT role_id FROM \"user\" WHERE id = ?", {SqlValue::text(access.userId)});
    if (row.rows.empty()) return false;
    return claims["custom:role_name"].get<std::string>() != poolRoleName(row.rows[0][0]);
}

} // namespace kv::devserver
