/*
 * Answers fields that run actions and functions instead of plain table reads: previewing an
 * invitation, checking a device serial, removing an account, resetting a password. An action reads
 * its arguments, queries or changes the store, and hands a flat Json of values to objectOf, which
 * cuts it down to what the request selected. functionUuidArgument reads a value nested under
 * "args", uuidArgument one at the top level. Problems leave through fail or notFound, and the code
 * after a check relies on it having held.
 */
#include "devserver/console_records.h"
#include "devserver/executor_run.h"
#include "devserver/user_pool.h"

namespace kv::devserver::execution {

// Flattens the selection for the type, lets the shape lay out a slot per field, then fills the
// slots. Values are looked up by field name, not alias, so two aliases of one field read the same
// value. A name missing from values is reported as an unknown field, so a caller must pass null
// for an empty field instead of leaving it out.
Json Run::objectOf(const Field& f, const std::string& type, const Json& values, const std::string& path) {
    const auto fields = flatten(f.sel->selections, type, 0);
    const ResponseShape shape = shapeOf(fields);
    Json o = shape.make();
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& x = fields[i];
        Json& value = ResponseShape::at(o, shape.slot(i));
        if (x.name() == "__typename") value = type;
        else if (values.contains(x.name())) value = values[x.name()];
        else notFound(x.name(), type, path + "." + x.alias());
    }
    return o;
}

// The invitation behind a token, readable before sign-in.
Json Run::invitationPreview(const Field& f, const Json& args, const std::string& path) {
    // The token is the only key to the row: one that matches nothing gives an empty list, not an
    // error.
    SqlValue token = functionUuidArgument(f, args, "p_token", path);
    Sql sql;
    // The LEFT JOIN keeps an invitation whose inviter has no user row. Missing name parts become
    // empty strings and are trimmed, so a surname alone comes out without a leading space, and no
    // name at all turns into null below.
    sql << "SELECT m.accepted_at, m.declined_at, m.expires_at, acc.name, "
           "TRIM(COALESCE(u.name, '') || ' ' || COALESCE(u.surname, '')), m.invited_email, m.role "
           "FROM account_member AS m JOIN account AS acc ON acc.id = m.account_id "
           "LEFT JOIN \"user\" AS u ON u.id = m.invited_by_user_id WHERE m.invite_token = ";
    sql.bind(token);
    auto r = store_.query(sql.text, sql.params);
    Json list = Json::array();
    // The first test that holds decides the status: a row both accepted and past its expiry is
    // "used", not "expired". A null expires_at never expires. Times are compared as text, which
    // needs stored values and now_ to share one format that sorts by time.
    for (auto& row : r.rows) {
        std::string status = !row[0].isNull() ? "used"
                             : !row[1].isNull() ? "declined"
                             : (!row[2].isNull() && row[2].s < now_) ? "expired"
                                                                     : "open";
        // The link was opened: its message was clicked.
        if (status == "open" && !row[5].isNull()) recordEmailEvent(store_, row[5].s, "account_invitation", "click", nowMicros_);
        auto text = [](const SqlValue& v) { return v.isNull() ? Json(nullptr) : Json(v.s); };
        Json values = {{"status", status},       {"account_name", text(row[3])},
                       {"inviter_name", row[4].isNull() || row[4].s.empty() ? Json(nullptr) : Json(row[4].s)},
                       {"invited_email", text(row[5])}, {"role", text(row[6])}, {"expires_at", text(row[2])}};
        list.push_back(objectOf(f, "invitation_preview", values, path));
    }
    return list;
}

// Tells a signed-in caller whether a serial is registered, and gives the pod's id only to someone
// tied to it. For a stranger's pod the answer is registered true, own false, linked false and
// pod_id null.
Json Run::deviceSerialStatus(const Field& f, const Json& args, const std::string& path) {
    if (isAnonymous()) requireSignedIn(f.name(), path);
    checkArgs(args, {"args"}, f.name(), path);
    const Json a = args.contains("args") ? args["args"] : Json::object();
    if (!a.is_object() || !a.contains("p_device_serial") || !a["p_device_serial"].is_string())
        fail("missing required field 'p_device_serial'", "validation-failed", path + ".args.args");
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != "p_device_serial") notFound(it.key(), f.name() + "_args", path + ".args.args");
    const SqlValue serial = SqlValue::text(a["p_device_serial"].get<std::string>());
    const bool registered = !store_.query("SELECT 1 FROM pod WHERE device_serial = ?", {serial}).rows.empty();
    // own holds the pod id or null, and so feeds both pod_id and, by being null or not, the "own"
    // flag. An administrator skips the query below and gets the defaults.
    Json own = nullptr, linked = false;
    if (registered && !isAdmin()) {
        Sql sql;
        sql << "SELECT id, linked FROM pod WHERE device_serial = ";
        sql.bind(serial);
        // AND binds tighter than OR, so without the brackets a pod of the caller's accounts would
        // match whatever its serial.
        sql << " AND (coach_user_id = ";
        sql.bind(SqlValue::text(access_.userId));
        sql << " OR user_id = ";
        sql.bind(SqlValue::text(access_.userId));
        for (const std::string& account : access_.accountIds) {
            sql << " OR account_id = ";
            sql.bind(SqlValue::text(account));
        }
        sql << ")";
        auto r = store_.query(sql.text, sql.params);
        if (!r.rows.empty()) {
            own = r.rows[0][0].s;
            linked = r.rows[0][1].kind == SqlValue::Kind::integer && r.rows[0][1].i != 0;
        }
    }
    Json values = {{"registered", registered}, {"own", !own.is_null()}, {"linked", linked}, {"pod_id", own}};
    return objectOf(f, "device_serial_status", values, path);
}

// Removes a person's own account (or any account, for an administrator): the user row and
// the rows that are the person's alone; coaching data (teams, sessions, players) stays.
Json Run::removeUserAccount(const Field& f, const Json& args, const std::string& path) {
    checkArgs(args, {"userId"}, f.name(), path);
    if (!args.contains("userId") || !args["userId"].is_string())
        fail("expecting a value for non-nullable variable: \"userId\"", "validation-failed", path);
    SqlValue id = uuidArgument(args, "userId", path);
    if (!isAdmin() && id.s != access_.userId)
        fail("permission denied: a user may remove only their own account", "permission-error", path);
    // An owner goes only once the account has no other members: it would be left without one.
    auto members = store_.query(
        "SELECT 1 FROM account_member m JOIN account a ON a.id = m.account_id WHERE a.owner_user_id = ? AND m.user_id IS NOT NULL "
        "AND m.user_id <> ? AND m.declined_at IS NULL LIMIT 1",
        {id, id});
    // Invitations that no user has taken up and declined memberships were left out of the query,
    // so they do not hold up the removal; neither does the owner's own member row.
    if (!members.rows.empty())
        fail("This account still has team members. Remove them from Team Access before removing your account.", "constraint-violation",
             path);
    // The e-mail is read before the deletes because the audit entry names the user by it. An id
    // without a user row still runs through and answers success, with the outcome "no such user"
    // in the trail.
    auto who = store_.query("SELECT email FROM \"user\" WHERE id = ?", {id});
    const bool existed = !who.rows.empty();
    if (!access_.userId.empty())
        recordServerAudit(store_, access_,
                          {"delete", "user", id.s, existed && !who.rows[0][0].isNull() ? who.rows[0][0].s : std::string(), "high",
                           id.s == access_.userId ? "Removed their own account" : "Removed a user account",
                           Json{{"operation", f.name()}, {"outcome", existed ? "removed" : "no such user"}}},
                          nowMicros_);
    // The sign-in goes with the account: its tokens stop at once.
    for (const char* stmt : {"DELETE FROM auth_refresh_tokens WHERE sub = ?", "DELETE FROM auth_codes WHERE sub = ?",
                             "DELETE FROM auth_sign_in_code_users WHERE sub = ?", "DELETE FROM auth_users WHERE sub = ?"})
        store_.query(stmt, {id});
    // The user row goes last, after the rows that refer to it. Players are kept and only lose
    // their link to the user.
    for (const char* stmt :
         {"DELETE FROM notification WHERE user_id = ?", "DELETE FROM user_metric_preferences WHERE user_id = ?",
          "DELETE FROM user_preferred_sports WHERE user_id = ?", "DELETE FROM coaches WHERE user_id = ?",
          "DELETE FROM account_member WHERE user_id = ?", "UPDATE players SET user_id = NULL WHERE user_id = ?",
          "DELETE FROM \"user\" WHERE id = ?"})
        store_.query(stmt, {id});
    // Counted after the delete, so the removed user no longer counts: if the only enabled
    // administrator removes themselves, the count is 0 and the call fails.
    if (existed && consoleCaller()) requireEnabledAdministrator(path);
    return objectOf(f, "remove_user_account_output", Json{{"success", true}}, path);
}

SqlValue Run::functionUuidArgument(const Field& f, const Json& args, const char* name, const std::string& path) {
    checkArgs(args, {"args"}, f.name(), path);
    const Json a = args.contains("args") ? args["args"] : Json::object();
    if (!a.is_object() || !a.contains(name))
        fail(std::string("missing required field '") + name + "'", "validation-failed", path + ".args.args");
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != name) notFound(it.key(), f.name() + "_args", path + ".args.args");
    // This column exists only to give toSql a name and a type, so the value is converted as one
    // for a uuid column.
    Column c;
    c.name = name;
    c.type = ColumnType::uuid;
    return toSql(c, a[name], path + ".args.args." + name);
}

// Unlike functionUuidArgument, this treats an explicit null the same as a missing value.
SqlValue Run::uuidArgument(const Json& args, const char* name, const std::string& path) {
    if (!args.contains(name) || args[name].is_null())
        fail(std::string("expecting a value for non-nullable variable: \"") + name + "\"", "validation-failed", path);
    Column c;
    c.name = name;
    c.type = ColumnType::uuid;
    return toSql(c, args[name], path + ".args." + name);
}

// Anyone but an administrator is told that the field does not exist, not that it is forbidden.
Json Run::adminResetUserPassword(const Field& f, const Json& args, const std::string& path) {
    if (!isAdmin()) notFound(f.name(), "mutation_root", path);
    checkArgs(args, {"userId"}, f.name(), path);
    SqlValue id = uuidArgument(args, "userId", path);
    auto user = store_.query("SELECT email FROM \"user\" WHERE id = ?", {id});
    if (user.rows.empty()) fail("user not found", "not-found", path);
    auto mail = UserPool::requirePasswordReset(store_, id.s, nowMicros_ / 1000000);
    if (!mail) fail("the user has no sign-in whose password could be reset", "validation-failed", path);
    mails_.push_back(*mail);
    // The reply prefers the address in the user row and falls back on the one the message goes to.
    const std::string email = user.rows[0][0].isNull() ? mail->email : user.rows[0][0].s;
    return objectOf(f, "admin_reset_user_password_output", Json{{"success", true}, {"email", email}}, path);
}

} // namespace kv::devserver::execution
