/*
 * Holds an administrator's console writes to per-table rules and records them in the audit trail.
 * consoleBeforeWrite refuses or rewrites the arguments and remembers what can only be read while
 * the old rows stand; consoleAfterWrite then checks the result, ends sessions and writes audit
 * entries. The two share consoleUsersSignedOut_, consoleEventsResolved_ and consoleRemovedName_,
 * so they must run in that order around the same write. createPortalUser stands apart and makes a
 * user row together with its sign-in.
 */
#include "devserver/console_records.h"
#include "devserver/executor_run.h"
#include "devserver/user_pool.h"

#include "platform/base/uuid.h"

#include <QString>

#include <set>

namespace kv::devserver::execution {

namespace {

// The objects an insert field writes, to be stamped in place.
template <typename Fn>
void consoleEachObject(Json& args, Fn fn) {
    // Either key may hold an array or a single object. Array elements that are not objects are
    // passed over, and fn gets a reference, so its changes land in args.
    for (const char* key : {"objects", "object"}) {
        if (!args.contains(key)) continue;
        Json& v = args[key];
        if (v.is_array()) {
            for (auto& o : v)
                if (o.is_object()) fn(o);
        } else if (v.is_object()) {
            fn(v);
        }
    }
}

Json consoleTextOrNull(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

// Finds the id of the one row a write names: in pk_columns for an update by key, at the top level
// for a delete by key, in "object" for a single insert. A write by where, a bulk insert or an id
// that is not a string gives an empty string.
std::string consoleEntityId(const Json& args, Run::WriteKind kind, bool byPk) {
    const Json* id = nullptr;
    if (kind == Run::WriteKind::update && byPk && args.contains("pk_columns")) id = &args["pk_columns"];
    else if (kind == Run::WriteKind::remove && byPk) id = &args;
    else if (kind == Run::WriteKind::insert && args.contains("object") && args["object"].is_object()) id = &args["object"];
    if (id && id->is_object() && id->contains("id") && (*id)["id"].is_string()) return (*id)["id"].get<std::string>();
    return {};
}

// The audit entity type of the rows of a console table.
std::string consoleEntityType(const std::string& table) {
    // Tables without a type of their own, such as position_age_benchmarks, fall through to
    // "other".
    if (table == "account_member") return "accountMember";
    if (table == "organisation" || table == "account" || table == "user" || table == "pod") return table;
    if (table == "feature_flags") return "featureFlag";
    if (table == "system_settings") return "setting";
    return "other";
}

} // namespace

// An administrator without a user id is the server working for itself, which the console rules do
// not bind and which has nobody to name in the trail.
bool Run::consoleCaller() const { return isAdmin() && !access_.userId.empty(); }

// Only the exact text "true" closes the platform; a missing setting leaves writes open.
// Administrators pass, which is also what lets them end the maintenance.
void Run::refuseDuringMaintenance(const std::string& path) {
    if (isAdmin()) return;
    auto r = store_.query("SELECT value FROM system_settings WHERE key = 'maintenance_mode'", {});
    if (!r.rows.empty() && r.rows[0][0].kind == SqlValue::Kind::text && r.rows[0][0].s == "true")
        fail("the platform is under maintenance and read-only: changes are refused until it ends", "maintenance-mode", path);
}

// Call this after the change, since it counts the rows as they then stand: role 4, not disabled,
// not deleted. COUNT(*) returns a row even when nothing matches, so the first row can be read
// without a test.
void Run::requireEnabledAdministrator(const std::string& path) {
    auto r = store_.query("SELECT COUNT(*) FROM \"user\" WHERE role_id = 4 AND disabled = 0 AND deleted_at IS NULL", {});
    if (r.rows[0][0].i == 0)
        fail("the change would leave no enabled administrator: enable or appoint another one first", "constraint-violation", path);
}

// Only these columns of a console table may be set, and never through _inc.
static void consoleSetOnly(const Json& args, std::initializer_list<const char*> allowed, const std::string& table,
                           const std::string& path) {
    // A null _inc counts as absent. Without a _set object there are no columns to check, so a
    // branch that needs one must test for it itself.
    if (args.contains("_inc") && !args["_inc"].is_null()) fail("'" + table + "' takes no _inc", "permission-error", path);
    if (!args.contains("_set") || !args["_set"].is_object()) return;
    for (auto it = args["_set"].begin(); it != args["_set"].end(); ++it) {
        // One column outside the list refuses the whole write, not just that column.
        bool ok = false;
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) fail("permission denied: column '" + it.key() + "' of '" + table + "' cannot be set", "permission-error", path);
    }
}

// Returns the row ids a write is about to touch. By key, an update carries its key in pk_columns
// while a delete has it directly in args; otherwise the where clause decides, with an empty object
// standing in for a missing one.
std::vector<int64_t> Run::consoleTargets(const Table& t, bool byPk, const Json& args, const std::string& path) {
    if (byPk) return matchingRowids(t, pkWhere(t, args.contains("pk_columns") ? args["pk_columns"] : args, path), path);
    return matchingRowids(t, args.contains("where") ? args["where"] : Json::object(), path + ".args.where");
}

// The users a write of the user table disables, gives another role or removes: what their
// tokens were issued for no longer holds.
std::vector<std::string> Run::consoleUsersLosingAccess(const Table& t, WriteKind kind, bool byPk, const Json& args,
                                                       const std::string& path) {
    // An empty object in place of a missing _set lets the tests below run without further checks.
    const Json set = args.contains("_set") && args["_set"].is_object() ? args["_set"] : Json::object();
    // Only disabled set to true counts: enabling a user takes nothing away from their tokens.
    // Likewise, setting deleted_at to null is not a removal.
    const bool disabling = set.contains("disabled") && set["disabled"] == true;
    const bool reroling = set.contains("role_id");
    const bool removing = kind == WriteKind::remove || (set.contains("deleted_at") && !set["deleted_at"].is_null());
    std::vector<std::string> out;
    // Inserted users have no earlier tokens, and a change of a name alone leaves existing ones
    // valid, so the rows are not looked up.
    if (kind == WriteKind::insert || !(disabling || reroling || removing)) return out;
    const std::vector<const Column*> cols = {t.column("id"), t.column("role_id")};
    // Compares with the stored role, so this must run before the write. Setting role_id to 2 on
    // users with roles 2 and 3 returns only the second; if the same write also disables them, both
    // are returned.
    for (int64_t rowid : consoleTargets(t, byPk, args, path)) {
        const std::vector<SqlValue> row = rowValues(t, rowid, cols);
        const bool sameRole = set.contains("role_id") && set["role_id"].is_number_integer() &&
                              row[1].kind == SqlValue::Kind::integer && row[1].i == set["role_id"].get<int64_t>();
        if (disabling || removing || !sameRole) out.push_back(row[0].s);
    }
    return out;
}

// An audit row a console writes names its target: the row of its entity id, else the users of
// a bulk change (their ids in metadata "user_ids").
void Run::consoleNameTarget(Json& row, const Json& metadata) {
    // A missing key and a value that is not a string both read as empty.
    const auto text = [&](const char* key) {
        return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
    };
    // A name the console sent is kept.
    if (!text("entity_name").empty()) return;
    std::string name = auditEntityName(store_, text("entity_type"), text("entity_id"));
    // The user list is used only when the row has no entity id. If neither way finds a name,
    // entity_name is left unset instead of being written empty.
    if (name.empty() && text("entity_id").empty() && text("entity_type") == "user" && metadata.is_object() && metadata.contains("user_ids"))
        name = auditUserList(store_, metadata["user_ids"]);
    if (!name.empty()) row["entity_name"] = name;
}

// Several branches overwrite parts of args, so the write that follows must use this same object. A
// refusal comes through fail before any row has changed.
void Run::consoleBeforeWrite(const Table& t, WriteKind kind, bool byPk, Json& args, const std::string& path) {
    const std::string& n = t.name;
    // The trail is append-only for everyone, the server's own seeds included.
    if (n == "audit_logs" && kind != WriteKind::insert)
        fail("permission denied: audit_logs is append-only, its rows are neither changed nor deleted", "permission-error", path);
    // The rules refuse what others may not do; the server's own seeds are not bound.
    if (!consoleCaller()) return;
    // After the write the stored role would already equal the new one, or the row would be gone,
    // so the list is made now.
    if (n == "user") consoleUsersSignedOut_ = consoleUsersLosingAccess(t, kind, byPk, args, path);
    // Cleared on each console write, so events left by one that failed before its
    // consoleAfterWrite are not audited with this one.
    consoleEventsResolved_.clear();
    // A removed row's name is read while it is there.
    consoleRemovedName_.clear();
    if (kind == WriteKind::remove) consoleRemovedName_ = auditEntityName(store_, consoleEntityType(n), consoleEntityId(args, kind, byPk));
    if (n == "audit_logs") {
        // A conflict clause can turn an insert into a change of an existing row, which the
        // insert-only check above would not notice.
        if (args.contains("on_conflict") && !args["on_conflict"].is_null())
            fail("permission denied: audit_logs takes no on_conflict, its rows are never replaced", "permission-error", path);
        // Who, when and from where are the server's to say; the server's own rows are its alone.
        const Json name = consoleTextOrNull(userDisplayName(store_, access_.userId));
        consoleEachObject(args, [&](Json& o) {
            // Metadata may arrive as an object or as JSON text. Text that does not parse gives a
            // discarded value instead of an exception; it is no object, so the source test is
            // skipped. The parsed copy is only inspected, and the row keeps what was sent.
            const Json metadata = o.contains("metadata") && o["metadata"].is_string()
                                      ? Json::parse(o["metadata"].get<std::string>(), nullptr, false)
                                      : (o.contains("metadata") ? o["metadata"] : Json());
            if (metadata.is_object() && metadata.contains("source") && metadata["source"] == kServerAuditSource)
                fail("permission denied: only the server writes audit rows whose source is \"server\"", "permission-error", path);
            o["user_id"] = access_.userId;
            o["user_name"] = name;
            o["timestamp"] = now_;
            o["ip_address"] = consoleTextOrNull(access_.ipAddress);
            o["user_agent"] = consoleTextOrNull(access_.userAgent);
            consoleNameTarget(o, metadata);
        });
    } else if (n == "security_events") {
        if (kind != WriteKind::update)
            fail("permission denied: security events are written by the server alone", "permission-error", path);
        // resolved_at and resolved_by may be sent without an error but have no effect: both are
        // overwritten below from the server's time and the caller, or set to null when the event
        // is reopened.
        consoleSetOnly(args, {"resolved", "resolved_at", "resolved_by"}, n, path);
        if (!args.contains("_set") || !args["_set"].contains("resolved") || !args["_set"]["resolved"].is_boolean())
            fail("a security event is changed only by setting 'resolved' to true or false", "validation-failed", path);
        Json& set = args["_set"];
        const bool resolved = set["resolved"].get<bool>();
        set["resolved_at"] = resolved ? Json(now_) : Json(nullptr);
        set["resolved_by"] = resolved ? Json(access_.userId) : Json(nullptr);
        const std::vector<const Column*> cols = {t.column("id"), t.column("event_type"), t.column("user_id"), t.column("resolved")};
        // Remembers only events whose state really flips: resolving three events of which one is
        // already resolved leaves two for the trail. A null resolved counts as not resolved.
        for (int64_t id : consoleTargets(t, byPk, args, path)) {
            const std::vector<SqlValue> row = rowValues(t, id, cols);
            const bool was = row[3].kind == SqlValue::Kind::integer && row[3].i != 0;
            if (was != resolved) consoleEventsResolved_.push_back({row[0].s, row[1].isNull() ? std::string() : row[1].s,
                                                                   row[2].isNull() ? std::string() : row[2].s});
        }
    } else if (n == "feature_flags" || n == "system_settings") {
        if (kind != WriteKind::update)
            fail("permission denied: the platform's flags and settings are changed, never added or removed", "permission-error", path);
        if (n == "feature_flags") {
            consoleSetOnly(args, {"enabled", "updated_at"}, n, path);
            return;
        }
        consoleSetOnly(args, {"value", "updated_at"}, n, path);
        // The value must be the string "true" or "false", not a JSON boolean, because
        // refuseDuringMaintenance compares the stored text with "true".
        if (args.contains("_set") && args["_set"].contains("value")) {
            const Json& v = args["_set"]["value"];
            if (!v.is_string() || (v != "true" && v != "false"))
                fail("the value of maintenance_mode is \"true\" or \"false\"", "validation-failed", path);
        }
        // The rows are looked up as well, since a where clause may match several settings; a
        // single other key among them refuses the whole update.
        const Column* key = t.column("key");
        for (int64_t id : consoleTargets(t, byPk, args, path))
            if (rowValues(t, id, {key})[0].s != "maintenance_mode")
                fail("permission denied: of the settings only maintenance_mode can be changed", "permission-error", path);
    } else if (n == "user" && kind == WriteKind::update && args.contains("_set") && args["_set"].contains("role_id")) {
        // Refuses 0, 5, null and the string "4" alike. Role 4 is the one
        // requireEnabledAdministrator counts.
        const Json& r = args["_set"]["role_id"];
        if (!r.is_number_integer() || r.get<int64_t>() < 1 || r.get<int64_t>() > 4)
            fail("role_id must be one of the roles 1 to 4", "validation-failed", path);
    } else if (n == "account_member" && kind == WriteKind::update && args.contains("_set") && args["_set"].contains("role")) {
        const Json& r = args["_set"]["role"];
        if (!r.is_string() || (r != "owner" && r != "admin" && r != "member"))
            fail("the role of an account member is \"owner\", \"admin\" or \"member\"", "validation-failed", path);
    } else if (n == "position_age_benchmarks") {
        if (kind == WriteKind::insert) {
            // These three values replace whatever the client sent, so a row added by hand cannot
            // pass for an observed one with a sample behind it.
            consoleEachObject(args, [&](Json& o) {
                o["source"] = "admin";
                o["sample_size"] = 0;
                o["competition_year"] = nullptr;
            });
        } else if (kind == WriteKind::update) {
            // An update made of _inc alone has no _set yet; one is created so that the stamps
            // below have somewhere to go.
            if (!args.contains("_set") || !args["_set"].is_object()) args["_set"] = Json::object();
            args["_set"]["source"] = "admin";
            args["_set"]["computed_at"] = now_;
        } else {
            // One observed row among the targets refuses the whole delete.
            const Column* source = t.column("source");
            for (int64_t id : consoleTargets(t, byPk, args, path))
                if (rowValues(t, id, {source})[0].s == "observed")
                    fail("Observed peer aggregates cannot be deleted.", "permission-error", path);
        }
    }
}

// Call it only once the write has gone through, with the args that consoleBeforeWrite let pass.
// Audit entries are written here for the tables with a branch below; a write to any other table
// returns without one, so a newly audited table needs its own branch.
void Run::consoleAfterWrite(const Table& t, WriteKind kind, bool byPk, const std::string& field, const Json& args,
                            const std::string& path) {
    if (!consoleCaller()) return;
    const std::string& n = t.name;
    if (n == "user") {
        // The check looks at the table as the write left it, and only for changes that can cost an
        // administrator. It comes before sessions are ended, so a refused change signs nobody out.
        if (kind == WriteKind::remove ||
            (args.contains("_set") && (args["_set"].contains("role_id") || args["_set"].contains("disabled") ||
                                       args["_set"].contains("deleted_at"))))
            requireEnabledAdministrator(path);
        for (const std::string& id : consoleUsersSignedOut_) UserPool::endSessions(store_, id);
        consoleUsersSignedOut_.clear();
        return;
    }
    if (n == "security_events") {
        for (const auto& ev : consoleEventsResolved_) {
            // Read without a test because consoleBeforeWrite lets a security event through only
            // with a boolean here. Each flipped event gets its own entry; if none flipped, nothing
            // is recorded.
            const bool resolved = args["_set"]["resolved"].get<bool>();
            Json metadata = {{"operation", field}, {"event_type", ev.eventType}};
            if (!ev.userId.empty()) metadata["event_user_id"] = ev.userId;
            recordServerAudit(store_, access_,
                              {"update", "other", ev.id, ev.eventType, "low",
                               resolved ? "Resolved a security event" : "Reopened a security event", metadata},
                              nowMicros_);
        }
        consoleEventsResolved_.clear();
        return;
    }
    // Indexed by the write kind, so the entries must keep the order of its values: insert, update,
    // remove. The same goes for the description arrays below.
    static const char* verbs[] = {"create", "update", "delete"};
    ServerAuditEntry e;
    e.action = verbs[int(kind)];
    e.severity = "medium";
    // Stays empty for writes by where and for bulk inserts. The "_one" ending of the field name
    // marks a single insert, the only kind for which one last inserted id says enough.
    e.entityId = consoleEntityId(args, kind, byPk);
    // A row the backend gave its id: the one the insert wrote.
    if (e.entityId.empty() && kind == WriteKind::insert && field.size() > 4 && field.compare(field.size() - 4, 4, "_one") == 0)
        e.entityId = lastInsertedId_;
    e.metadata = Json{{"operation", field}};
    e.entityType = consoleEntityType(n);
    // Empty unless the write was a delete, since consoleBeforeWrite looks the name up only then.
    e.entityName = consoleRemovedName_;
    if (n == "position_age_benchmarks") {
        static const char* what[] = {"Added a peer benchmark default", "Changed a peer benchmark", "Deleted a peer benchmark"};
        // The entity type of this table is just "other", so the table name goes into the metadata
        // to tell its entries apart.
        e.metadata["table"] = n;
        e.description = what[int(kind)];
    } else if (n == "account_member") {
        static const char* what[] = {"Added an account member", "Changed an account member", "Removed an account member"};
        e.description = what[int(kind)];
        if (kind == WriteKind::update && args.contains("_set") && args["_set"].contains("role")) {
            e.description = "Changed an account member's role";
            e.metadata["role"] = args["_set"]["role"];
        }
    } else if (n == "organisation") {
        static const char* what[] = {"Created an organisation", "Changed an organisation", "Deleted an organisation"};
        e.description = what[int(kind)];
        // A new organisation has no remembered name, so it is taken from the inserted object.
        if (kind == WriteKind::insert && args.contains("object") && args["object"].contains("name") && args["object"]["name"].is_string())
            e.entityName = args["object"]["name"].get<std::string>();
    } else if (n == "account" && kind == WriteKind::update && args.contains("_set") && args["_set"].contains("organisation_id")) {
        // Of the changes to an account, only those to its organisation are recorded here; null
        // means it was detached. The organisation's name is stored beside its id, so the entry
        // still reads well after a later rename.
        const Json& org = args["_set"]["organisation_id"];
        e.description = org.is_null() ? "Detached an account from its organisation" : "Moved an account to an organisation";
        e.metadata["organisation_id"] = org;
        if (org.is_string()) e.metadata["organisation_name"] = auditEntityName(store_, "organisation", org.get<std::string>());
    } else {
        return;
    }
    recordServerAudit(store_, access_, e, nowMicros_);
}

// Every check comes before the first write, so a refused request leaves neither a user row nor a
// sign-in behind. The user row, the sign-in and the audit entry then follow under one id.
Json Run::createPortalUser(const Field& f, const Json& args, const std::string& path) {
    if (!isAdmin()) notFound(f.name(), "mutation_root", path);
    checkArgs(args, {"user"}, f.name(), path);
    if (!args.contains("user") || !args["user"].is_object())
        fail("expecting a value for non-nullable variable: \"user\"", "validation-failed", path);
    const Json& u = args["user"];
    const std::string at = path + ".args.user";
    // Keys outside the known set are refused. role_id is exempt from the string test because it
    // must be an integer, which is checked further down; the others may also be null.
    for (auto it = u.begin(); it != u.end(); ++it) {
        static const std::set<std::string> known = {"name", "surname", "email", "contact_number", "role_id"};
        if (!known.count(it.key())) notFound(it.key(), "User", at);
        if (it.key() != "role_id" && !it.value().is_null() && !it.value().is_string())
            fail("expected a string for '" + it.key() + "' of type 'User'", "validation-failed", at + "." + it.key());
    }
    // Missing, null and blank values all come out as an empty string, which orNull later stores as
    // NULL.
    auto text = [&](const char* k) {
        return u.contains(k) && u[k].is_string() ? QString::fromStdString(u[k].get<std::string>()).trimmed().toStdString()
                                                 : std::string();
    };
    // Trimmed by text and lowered here, so it can be compared with lower(trim(email)) below, and
    // two spellings that differ only in case count as one address.
    const std::string email = QString::fromStdString(text("email")).toLower().toStdString();
    if (!UserPool::validEmail(email)) fail("the e-mail address is not valid", "validation-failed", at + ".email");
    // A missing role becomes null and fails the integer test, so there is no default role.
    const Json role = u.contains("role_id") ? u["role_id"] : Json(nullptr);
    if (!role.is_number_integer() || role.get<int64_t>() < 1 || role.get<int64_t>() > 4)
        fail("role_id must be one of the roles 1 to 4", "validation-failed", at + ".role_id");
    // Both places are asked because an address may have a sign-in or a user row without the other.
    if (UserPool::hasSignIn(store_, email) ||
        !store_.query("SELECT 1 FROM \"user\" WHERE lower(trim(email)) = ?", {SqlValue::text(email)}).rows.empty())
        fail("Uniqueness violation. a user with this e-mail address already exists", "constraint-violation", at + ".email");
    const std::string id = uuidV4().toStdString();
    auto orNull = [](const std::string& s) { return s.empty() ? SqlValue::null() : SqlValue::text(s); };
    store_.query("INSERT INTO \"user\" (id, name, surname, email, contact_number, role_id, unsub_notifications, disabled, is_demo, "
                 "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?)",
                 {SqlValue::text(id), orNull(text("name")), orNull(text("surname")), SqlValue::text(email),
                  orNull(text("contact_number")), SqlValue::integer(role.get<int64_t>()), SqlValue::text(now_),
                  SqlValue::text(now_)});
    // The temporary password goes out with this message; the reply carries only the id and the
    // address. The time is passed in seconds, hence the division.
    mails_.push_back(UserPool::createWithTemporaryPassword(store_, id, email, nowMicros_ / 1000000));
    // Creating a user with role 4 is recorded as "critical", any other role as "high".
    recordServerAudit(store_, access_,
                      {"create", "user", id, email, role.get<int64_t>() == 4 ? "critical" : "high", "Created a portal user",
                       Json{{"operation", f.name()}, {"role_id", role}}},
                      nowMicros_);
    return objectOf(f, "create_portal_user_output", Json{{"body", Json{{"user_id", id}, {"email", email}}}}, path);
}

} // namespace kv::devserver::execution
