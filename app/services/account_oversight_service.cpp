/*
 * Reads and changes customer accounts through the admin calls of svc. Reads throw on an error in
 * the reply and convert the rows; a failure is logged and passed on with its own type. Changes run
 * through accountsChange, and their failures leave as a MutationFailure. The client is fetched
 * inside each try block, so trouble in getting it takes the same way out.
 */
#include "app/services/account_oversight_service.h"

#include "app/services/admin_service.h"
#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "app/utils/mutation_failure.h"

namespace kv {

namespace {

const char* const kOversightAccountSelection = R"(id name type created_at
    owner { id name surname email }
    organisation { id name }
    members { id user_id invited_email role invited_at accepted_at declined_at expires_at })";

// The list's filter, with the text condition only when a search pattern is given.
QString accountsDocument(bool withSearch) {
    // The condition ends in a comma and a space because order_by follows it in the list; the count
    // below cuts those two characters off again.
    const QString where = withSearch
        ? QStringLiteral("where: {_or: [{name: {_ilike: $search}}, {owner: {email: {_ilike: $search}}}, "
                         "{organisation: {name: {_ilike: $search}}}]}, ")
        : QString();
    // $search is declared only when the condition uses it, since GraphQL rejects a variable that
    // is declared but unused.
    const QString params = withSearch ? QStringLiteral("$limit: Int, $offset: Int, $search: String") : QStringLiteral("$limit: Int, $offset: Int");
    // The count repeats the condition but not limit and offset, so it covers every match and not
    // just the page. Its parentheses come with the condition, as empty ones are a syntax error:
    // without a search the text reads "account_aggregate { aggregate { count } }".
    return QStringLiteral("query GetAllAccounts(") + params + QStringLiteral(") {\n  account(") + where +
           QStringLiteral("order_by: {created_at: desc}, limit: $limit, offset: $offset) {\n    ") + QString::fromUtf8(kOversightAccountSelection) +
           QStringLiteral("\n  }\n  account_aggregate") + (withSearch ? QStringLiteral("(") + where.chopped(2) + QStringLiteral(")") : QString()) +
           QStringLiteral(" { aggregate { count } }\n}");
}

const char* const kOversightGetAllOrganisations = "query GetAllOrganisations { organisation(order_by: {name: asc}) { id name } }";
const char* const kOversightCreateOrganisation =
    "mutation CreateOrganisation($name: String!) { insert_organisation_one(object: {name: $name}) { id name } }";
// $organisationId may be null, which empties the column. The database turns the text "now()" into
// its own time, so the console's clock plays no part.
const char* const kOversightSetAccountOrganisation =
    "mutation SetAccountOrganisation($accountId: uuid!, $organisationId: uuid) { update_account_by_pk(pk_columns: {id: $accountId}, "
    "_set: {organisation_id: $organisationId, updated_at: \"now()\"}) { id organisation_id updated_at } }";
const char* const kOversightRemoveAccountMember =
    "mutation RemoveAccountMember($memberId: uuid!) { delete_account_member_by_pk(id: $memberId) { id } }";
const char* const kOversightUpdateAccountMemberRole =
    "mutation UpdateAccountMemberRole($memberId: uuid!, $role: String!) { update_account_member_by_pk(pk_columns: {id: $memberId}, "
    "_set: {role: $role}) { id role role_id } }";
const char* const kOversightGetAccountChoices =
    "query GetAccountChoices { account(order_by: {created_at: desc}) { id name created_at owner { id name surname email } "
    "organisation { id name } } }";

const QString kOversightLogPrefix = QStringLiteral("[AccountOversightService] Error in ");

// Logs "Error in <method>: <error>" and rethrows.
[[noreturn]] void accountsLogAndRethrow(const char* method) {
    // The bare throw picks up the exception the caller is handling, so the handler below can read
    // it. Call this only from a catch block: with no exception in flight a bare throw ends the
    // program.
    try {
        throw;
    } catch (const std::exception& e) {
        svc::log(kOversightLogPrefix + QString::fromLatin1(method) + QStringLiteral(": ") + svc::errorText(e));
        throw;
    }
}

// Logs the failure of a change and throws it as a MutationFailure with the backend's message.
[[noreturn]] void accountsChangeFailed(const char* method) {
    try {
        throw;
    } catch (const MutationFailure&) {
        // A failure already in its final form goes on as it is, without a log line.
        throw;
    } catch (const std::exception& e) {
        svc::log(kOversightLogPrefix + QString::fromLatin1(method) + QStringLiteral(": ") + svc::errorText(e));
        throw MutationFailure(friendlyGraphQLError(e));
    }
}

// An error inside the reply becomes an exception here, so that it surfaces at the caller's
// co_await, within its try block.
QCoro::Task<QueryResult> accountsChange(std::shared_ptr<GraphQLClient> client, const char* document, Json variables) {
    QueryResult result = co_await svc::adminMutate(client, QString::fromUtf8(document), std::move(variables));
    svc::throwOnError(result);
    co_return result;
}

} // namespace

QCoro::Task<AccountPage> AccountOversightService::getAllAccounts(std::optional<QString> search, int offset) {
    try {
        // One value steers both the text and the variables, so "search" is sent just when the
        // document declares it.
        const std::optional<std::string> pattern = consoleSearchPattern(search);
        // The offset counts rows, not pages: with 50 to a page, offset 100 gives rows 101 to 150.
        Json variables = {{"limit", kPageSize}, {"offset", offset}};
        if (pattern) variables["search"] = *pattern;
        QueryResult result = co_await svc::adminQuery(client_(), accountsDocument(pattern.has_value()), std::move(variables));
        svc::throwOnError(result);
        AccountPage page;
        page.accounts = svc::convertRows<AdminAccount>(result.data, "account", "[AccountOversightService]", [](const Json& row) { return AdminAccount::fromMap(row); });
        // If the count is missing, totalCount keeps its 0 and the page's rows are still returned.
        if (const Json* agg = svc::field(result.data, "account_aggregate"); agg && agg->is_object())
            if (const Json* inner = row::optObject(*agg, "aggregate")) page.totalCount = row::optInt(*inner, "count").value_or(0);
        co_return page;
    } catch (...) {
        // Does not return, which is why the coroutine needs no co_return after the handler.
        accountsLogAndRethrow("getAllAccounts");
    }
}

QCoro::Task<std::vector<AdminOrganisation>> AccountOversightService::getAllOrganisations() {
    try {
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kOversightGetAllOrganisations), Json::object());
        svc::throwOnError(result);
        co_return svc::convertRows<AdminOrganisation>(result.data, "organisation", "[AccountOversightService]", &AdminOrganisation::fromMap);
    } catch (...) {
        accountsLogAndRethrow("getAllOrganisations");
    }
}

QCoro::Task<AdminOrganisation> AccountOversightService::createOrganisation(QString name) {
    try {
        Json variables = Json{{"name", name.toStdString()}};
        QueryResult result = co_await accountsChange(client_(), kOversightCreateOrganisation, std::move(variables));
        const Json* row = svc::field(result.data, "insert_organisation_one");
        // A reply can be free of errors and still bring null instead of a row. This throw lands in
        // the handler below, so the caller sees a MutationFailure here too.
        if (!row || !row->is_object()) throw ServiceException(QStringLiteral("The organisation was not created"));
        co_return AdminOrganisation::fromMap(*row);
    } catch (...) {
        accountsChangeFailed("createOrganisation");
    }
}

QCoro::Task<void> AccountOversightService::setAccountOrganisation(QString accountId, std::optional<QString> organisationId) {
    try {
        Json variables = {{"accountId", accountId.toStdString()}, {"organisationId", svc::orNull(organisationId)}};
        co_await accountsChange(client_(), kOversightSetAccountOrganisation, std::move(variables));
    } catch (...) {
        accountsChangeFailed("setAccountOrganisation");
    }
}

QCoro::Task<void> AccountOversightService::removeMember(QString memberId) {
    try {
        Json variables = Json{{"memberId", memberId.toStdString()}};
        // Deleting by key replies null, not an error, when no row matches, so removing a member
        // who is already gone completes normally.
        co_await accountsChange(client_(), kOversightRemoveAccountMember, std::move(variables));
    } catch (...) {
        accountsChangeFailed("removeMember");
    }
}

QCoro::Task<void> AccountOversightService::updateMemberRole(QString memberId, QString role) {
    try {
        Json variables = {{"memberId", memberId.toStdString()}, {"role", role.toStdString()}};
        co_await accountsChange(client_(), kOversightUpdateAccountMemberRole, std::move(variables));
    } catch (...) {
        accountsChangeFailed("updateMemberRole");
    }
}

QCoro::Task<std::vector<AdminAccount>> AccountOversightService::getAccountChoices() {
    try {
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kOversightGetAccountChoices), Json::object());
        svc::throwOnError(result);
        co_return svc::convertRows<AdminAccount>(result.data, "account", "[AccountOversightService]", [](const Json& row) { return AdminAccount::fromMap(row); });
    } catch (...) {
        accountsLogAndRethrow("getAccountChoices");
    }
}

} // namespace kv
