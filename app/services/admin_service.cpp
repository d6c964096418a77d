/*
 * Carries out the console's user administration as GraphQL calls in the administrator role. Each
 * operation pairs a document with its variables, sends both through svc::adminQuery or
 * svc::adminMutate, and lets svc::throwOnError turn a reply's errors into an exception before any
 * data is read. The single-user operations and the list do this in their own try blocks, while the
 * three bulk changes share usersBulkChange. Their catch blocks end in usersLogAndRethrow, so a
 * caller sees the original exception after it has been logged. A client is asked for on each call
 * and no result is kept.
 */
#include "app/services/admin_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// Both counts leave out rows with deleted_at set, so a user with 3 teams of which 1 is deleted
// shows 2. AdminUserRow::fromMap is given these rows, and a field dropped here is absent there.
const char* const kUsersUserSelection = R"(id name surname email role_id disabled is_demo created_at last_sign_in_at
    role { id name tag }
    teams_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
    sessions_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } })";

// The list's filter, with the name condition only when a search text is given.
QString usersAdminUsersDocument(bool withSearch) {
    // The same filter text goes into the list and into the aggregate below. If the two differed,
    // the total would no longer describe the rows being paged through.
    const QString filter = withSearch
        ? QStringLiteral("{role_id: {_in: $roleIds}, disabled: {_eq: $disabled}, deleted_at: {_is_null: true}, "
                         "_or: [{name: {_ilike: $search}}, {surname: {_ilike: $search}}, {email: {_ilike: $search}}]}")
        : QStringLiteral("{role_id: {_in: $roleIds}, disabled: {_eq: $disabled}, deleted_at: {_is_null: true}}");
    // GraphQL rejects a document that declares a variable it does not use, or uses one it does not
    // declare, so $search is declared exactly when the filter mentions it.
    const QString params = withSearch ? QStringLiteral("$limit: Int!, $offset: Int!, $search: String!, $roleIds: [Int!]!, $disabled: Boolean!")
                                      : QStringLiteral("$limit: Int!, $offset: Int!, $roleIds: [Int!]!, $disabled: Boolean!");
    // Limit and offset apply to the list alone. The aggregate has neither, which is why it gives
    // the count of every match and not of one page.
    return QStringLiteral("query AdminUsers(") + params + QStringLiteral(") {\n  user(where: ") + filter +
           QStringLiteral(", order_by: {created_at: desc}, limit: $limit, offset: $offset) {\n    ") + QString::fromUtf8(kUsersUserSelection) +
           QStringLiteral("\n  }\n  user_aggregate(where: ") + filter + QStringLiteral(") { aggregate { count } }\n}");
}

const char* const kDisableUser = "mutation DisableUser($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }";
const char* const kEnableUser = "mutation EnableUser($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: false}) { id disabled } }";
// An id without a user adds nothing to affected_rows, and a repeated id counts once: two existing
// ids, one of them sent twice, give 2.
const char* const kBulkDisable = "mutation BulkDisableUsers($ids: [uuid!]!) { update_user(where: {id: {_in: $ids}}, _set: {disabled: true}) { affected_rows } }";
const char* const kBulkEnable = "mutation BulkEnableUsers($ids: [uuid!]!) { update_user(where: {id: {_in: $ids}}, _set: {disabled: false}) { affected_rows } }";
const char* const kBulkRoles = "mutation BulkUpdateUserRoles($ids: [uuid!]!, $role_id: Int!) { update_user(where: {id: {_in: $ids}}, _set: {role_id: $role_id}) { affected_rows } }";
const char* const kResetPassword = "mutation AdminResetUserPassword($userId: uuid!) { admin_reset_user_password(userId: $userId) { success email } }";
// The id is declared String! here but uuid! in the password reset above. The declared type has to
// fit the argument of the mutation it is passed to, so the two are not interchangeable.
const char* const kRemoveUser = "mutation AdminRemoveUser($userId: String!) { remove_user_account(userId: $userId) { success } }";
const char* const kResendInvitation = "mutation ResendAccountInvitation($memberId: uuid!) { send_account_invitation(memberId: $memberId) { success sent_to } }";
const char* const kCreatePortalUser = "mutation CreatePortalUser($user: User!) { create_portal_user(user: $user) { body } }";

// Starts from an explicit array because a default Json is null: with no ids the variable must be
// [], as the documents declare a list that cannot be null.
Json usersIdList(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(id.toStdString());
    return out;
}

// Tells a lost reply from an empty result: data that is not an object throws, while a missing
// field or count reads 0. {"update_user": {"affected_rows": 3}} gives 3.
int64_t usersAffectedRows(const QueryResult& result, const char* field) {
    if (!result.data.is_object()) throw ServiceException(QStringLiteral("The reply carried no data"));
    const Json* f = svc::field(result.data, field);
    if (!f || !f->is_object()) return 0;
    return row::optInt(*f, "affected_rows").value_or(0);
}

// More lenient than usersAffectedRows: a missing field or text gives an empty string, so a
// mutation that raised no error is not reported as failed merely because no address came back.
QString usersTextOfField(const QueryResult& result, const char* field, const char* key) {
    const Json* f = svc::field(result.data, field);
    if (!f || !f->is_object()) return {};
    return row::optString(*f, key).value_or(QString());
}

// Logs "[AdminService] Error in <method>: <error>" and rethrows.
[[noreturn]] void usersLogAndRethrow(const char* method) {
    try {
        // A bare throw raises the exception being handled once more, so this function may be
        // called only from inside a catch block; with no exception in flight the program would
        // terminate. It lets one handler find the error's text for all callers. Anything not
        // derived from std::exception passes on without a log line.
        throw;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AdminService] Error in ") + QString::fromLatin1(method) + QStringLiteral(": ") + svc::errorText(e));
        throw;
    }
}

// Client and variables are taken by value, so the coroutine owns them while it is suspended. The
// character pointers are not copied and must outlive the task, which the literals and constants
// passed here do.
QCoro::Task<int64_t> usersBulkChange(std::shared_ptr<GraphQLClient> client, const char* document, Json variables, const char* field, const char* method, const char* logWord) {
    try {
        QueryResult result = co_await svc::adminMutate(client, QString::fromUtf8(document), std::move(variables));
        // Comes before the count is read, so that an error is not mistaken for a change of 0
        // users.
        svc::throwOnError(result);
        const int64_t n = usersAffectedRows(result, field);
        // The log word brings its own trailing space: "Bulk disabled " and 3 make "Bulk disabled 3
        // users".
        svc::log(QStringLiteral("[AdminService] ") + QString::fromLatin1(logWord) + QString::number(n) + QStringLiteral(" users"));
        co_return n;
    } catch (...) {
        usersLogAndRethrow(method);
    }
}

} // namespace

std::optional<std::string> consoleSearchPattern(const std::optional<QString>& search) {
    // Only an absent or empty text means no search. A single space is a text like any other and
    // gives "% %"; "ann" gives "%ann%".
    if (!search || search->isEmpty()) return std::nullopt;
    return (QLatin1Char('%') + *search + QLatin1Char('%')).toStdString();
}

// The offset counts rows, not pages: with 20 rows a page, the third page starts at 40.
QCoro::Task<std::pair<int64_t, std::vector<AdminUserRow>>> AdminService::getUsers(bool disabled, int offset, std::vector<int> roleIds,
                                                                                   std::optional<QString> search) {
    try {
        const std::optional<std::string> pattern = consoleSearchPattern(search);
        Json variables = {{"limit", kPageSize}, {"offset", offset}, {"roleIds", roleIds}, {"disabled", disabled}};
        // Whether there is a pattern decides both this variable and the form of the document, and
        // the two must agree.
        if (pattern) variables["search"] = *pattern;
        QueryResult result = co_await svc::adminQuery(client_(), usersAdminUsersDocument(pattern.has_value()), std::move(variables));
        svc::throwOnError(result);
        // Without this check a reply with no data would look like an empty user list.
        if (!result.data.is_object()) throw ServiceException(QStringLiteral("The reply carried no data"));
        int64_t total = 0;
        // A missing aggregate or count leaves the total at 0, and the rows are still returned.
        if (const Json* agg = svc::field(result.data, "user_aggregate"); agg && agg->is_object())
            if (const Json* inner = row::optObject(*agg, "aggregate")) total = row::optInt(*inner, "count").value_or(0);
        std::vector<AdminUserRow> rows = svc::convertRows<AdminUserRow>(result.data, "user", "[AdminService]", &AdminUserRow::fromMap);
        co_return std::pair{total, std::move(rows)};
    } catch (...) {
        usersLogAndRethrow("getUsers");
    }
}

// The id is taken by value because the coroutine may resume after the caller's string is gone; the
// other operations do the same.
QCoro::Task<void> AdminService::disableUser(QString id) {
    try {
        Json variables = Json{{"id", id.toStdString()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kDisableUser), std::move(variables));
        svc::throwOnError(result);
        svc::log(QStringLiteral("[AdminService] Disabled User: ") + svc::sizeText(result.data));
    } catch (...) {
        usersLogAndRethrow("disableUser");
    }
}

QCoro::Task<void> AdminService::enableUser(QString id) {
    try {
        Json variables = Json{{"id", id.toStdString()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kEnableUser), std::move(variables));
        svc::throwOnError(result);
        svc::log(QStringLiteral("[AdminService] Enabled User: ") + svc::sizeText(result.data));
    } catch (...) {
        usersLogAndRethrow("enableUser");
    }
}

// Not a coroutine: it hands back the task of usersBulkChange, which by then owns the client and
// the id list and does not refer to this object. The error handling and log lines are found there.
QCoro::Task<int64_t> AdminService::bulkDisableUsers(QStringList ids) {
    return usersBulkChange(client_(), kBulkDisable, Json{{"ids", usersIdList(ids)}}, "update_user", "bulkDisableUsers", "Bulk disabled ");
}

QCoro::Task<int64_t> AdminService::bulkEnableUsers(QStringList ids) {
    return usersBulkChange(client_(), kBulkEnable, Json{{"ids", usersIdList(ids)}}, "update_user", "bulkEnableUsers", "Bulk enabled ");
}

QCoro::Task<int64_t> AdminService::bulkUpdateUserRoles(QStringList ids, int roleId) {
    // All three bulk documents answer under "update_user", the field from which the shared helper
    // takes the count. The key role_id must match the variable name in kBulkRoles.
    return usersBulkChange(client_(), kBulkRoles, Json{{"ids", usersIdList(ids)}, {"role_id", roleId}}, "update_user", "bulkUpdateUserRoles",
                      "Bulk updated roles for ");
}

QCoro::Task<QString> AdminService::resetUserPassword(QString userId) {
    try {
        Json variables = Json{{"userId", userId.toStdString()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kResetPassword), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminService] Error resetting password: "));
        co_return usersTextOfField(result, "admin_reset_user_password", "email");
    } catch (...) {
        usersLogAndRethrow("resetUserPassword");
    }
}

QCoro::Task<void> AdminService::removeUser(QString userId) {
    try {
        Json variables = Json{{"userId", userId.toStdString()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kRemoveUser), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminService] Error removing user: "));
    } catch (...) {
        usersLogAndRethrow("removeUser");
    }
}

QCoro::Task<QString> AdminService::resendInvitation(QString memberId) {
    try {
        Json variables = Json{{"memberId", memberId.toStdString()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kResendInvitation), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminService] Error resending invitation: "));
        // The address is read from sent_to here, while the password reset finds it under email.
        co_return usersTextOfField(result, "send_account_invitation", "sent_to");
    } catch (...) {
        usersLogAndRethrow("resendInvitation");
    }
}

QCoro::Task<void> AdminService::registerPortalUser(RegisterPortalUser user) {
    try {
        // The whole map is passed as the one variable $user, so its keys have to fit the backend's
        // User input type.
        Json variables = Json{{"user", user.toMap()}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kCreatePortalUser), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminService] Error creating portal user: "));
    } catch (...) {
        usersLogAndRethrow("registerPortalUser");
    }
}

} // namespace kv
