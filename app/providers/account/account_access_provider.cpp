/*
 * Reads the user's account and the teams that access can be limited to, and changes members,
 * invitations and team access. The mutations all pass through AccountAccess::run, which throws on
 * a failure and otherwise invalidates myAccountProvider so that the account is read again.
 * Inviting is built from smaller steps: look for a pending invitation, insert a member, grant the
 * teams, send the mail. Accepting an invitation also needs a new token and a new client before the
 * account, the teams and the registered dependents are invalidated.
 */
#include "app/providers/account/account_access_provider.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"
#include "app/services/account_access_service.h"
#include "app/providers/auth_providers.h"
#include "platform/base/clock.h"
#include "platform/cloud/auth_session.h"

#include <QDebug>

namespace kv {

namespace {

// An invitation lasts two weeks.
constexpr int64_t kAccessInviteLifetimeSeconds = 1209600;

// An absent value becomes an explicit JSON null, so the variable is still sent.
Json accessText(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// A missing key, a null or anything but an array gives an empty list, so callers need only one
// check. The rows are copied and do not depend on the reply.
std::vector<Json> accessRows(const Json& data, const char* key) {
    std::vector<Json> out;
    if (data.is_object() && data.contains(key) && data[key].is_array())
        for (const auto& r : data[key]) out.push_back(r);
    return out;
}

// No row means no account and gives nullopt, which is different from a failed query, which throws.
// Of several rows only the first is used.
QCoro::Task<std::optional<Account>> readMyAccount(Ref ref) {
    QueryResult r = co_await AccountAccessService(ref.read(graphQLClientProvider), ref.read(graphQLSignedOutClientProvider)).getMyAccount();
    if (r.hasException()) {
        qCDebug(kvServices).noquote() << QStringLiteral("myAccount query failed: ") + r.exception->toString();
        throw *r.exception;
    }
    const std::vector<Json> rows = accessRows(r.data, "account");
    if (rows.empty()) co_return std::nullopt;
    co_return Account::fromMap(rows.front());
}

QCoro::Task<std::vector<TeamModel>> readScopableTeams(Ref ref) {
    const std::optional<UserModel> user = ref.watch(userStateProvider);
    // Without a user id there is nothing to ask for, so the result is an empty list and no request
    // is made.
    if (!user || !user->id) co_return std::vector<TeamModel>{};
    QueryResult r = co_await AccountAccessService(ref.read(graphQLClientProvider), ref.read(graphQLSignedOutClientProvider)).getScopableTeams(*user->id);
    if (r.hasException()) {
        qCDebug(kvServices).noquote() << QStringLiteral("scopableTeams query failed: ") + r.exception->toString();
        throw *r.exception;
    }
    std::vector<TeamModel> teams;
    for (const Json& row : accessRows(r.data, "teams")) teams.push_back(TeamModel::fromMap(row));
    co_return teams;
}

// The list is created on first use, so registrations made while other static objects are being set
// up find it ready, whatever the order.
std::vector<std::function<void(ProviderContainer&)>>& accessDependents() {
    static std::vector<std::function<void(ProviderContainer&)>> list;
    return list;
}

} // namespace

const FutureProvider<std::optional<Account>> myAccountProvider(&readMyAccount);
const FutureProvider<std::vector<TeamModel>> scopableTeamsProvider(&readScopableTeams);
const NotifierProvider<AccountAccess> accountAccessProvider(Lifetime::keepAlive);

// The wanted address is trimmed and lower-cased, the stored one only lower-cased. A member without
// an address compares as empty and cannot match, since an empty search has already returned.
std::optional<AccountMember> pendingInviteForEmail(const std::optional<Account>& account, const QString& email) {
    const QString wanted = email.trimmed().toLower();
    if (!account || wanted.isEmpty()) return std::nullopt;
    for (const auto& m : account->members)
        if (isPendingMember(m) && m.invitedEmail.value_or(QString()).toLower() == wanted) return m;
    return std::nullopt;
}

// Recognises the case by the name of the database index in the error text. If that index is
// renamed, invite() treats a duplicate as an ordinary failure.
bool isPendingInviteDuplicate(const QString& errorText) {
    return errorText.contains(QLatin1String("idx_account_member_pending_invite"));
}

// Entries are not removed again, so register once: a function added twice runs twice on each
// refresh.
void addAccessDependent(std::function<void(ProviderContainer&)> invalidate) {
    accessDependents().push_back(std::move(invalidate));
}

void invalidateAccessDependents(ProviderContainer& container) {
    for (const auto& invalidate : accessDependents()) invalidate(container);
}

std::monostate AccountAccess::build() { return {}; }

// The guard is taken before the request because the notifier may be gone when the answer arrives.
// In that case ref() is not touched, but the caller still gets the data. The name is used only for
// the log.
QCoro::Task<Json> AccountAccess::run(AccountMutation mutation, Json variables, QString name) {
    const LivenessGuard alive = guard();
    QueryResult r = co_await AccountAccessService(ref().read(graphQLClientProvider), ref().read(graphQLSignedOutClientProvider)).mutate(mutation, std::move(variables));
    if (r.hasException()) {
        qCDebug(kvServices).noquote() << name + QStringLiteral(" failed: ") + r.exception->toString();
        throw *r.exception;
    }
    if (alive) ref().container().invalidate(myAccountProvider);
    co_return r.data;
}

// Grants one team after another and stops at the first real failure, leaving earlier grants in
// place. Running it again is harmless, because a team already granted is skipped.
QCoro::Task<void> AccountAccess::attachTeamAccess(QString memberId, TeamLevels teams) {
    for (const auto& [teamId, level] : teams) {
        Json vars = {{"memberId", memberId.toStdString()}, {"teamId", teamId.toStdString()}, {"level", level.toStdString()}};
        std::exception_ptr failure;
        try {
            const QString name = QStringLiteral("grantTeam");
            co_await run(AccountMutation::grantTeam, std::move(vars), name);
        } catch (const std::exception& e) {
            // Already granted counts as done.
            if (!QString::fromUtf8(e.what()).contains(QLatin1String("member_scope_unique_team"))) failure = std::current_exception();
        }
        if (failure) std::rethrow_exception(failure);
    }
}

// Returns nullopt when no invitation is pending for the address. Otherwise it adds the teams to
// the existing member, sends the mail again and returns that member's id. Errors from any of these
// steps reach the caller.
QCoro::Task<std::optional<QString>> AccountAccess::reuseInvitation(QString email, TeamLevels teams) {
    ProviderContainer& container = ref().container();
    const std::optional<Account> account = co_await container.future(myAccountProvider);
    const std::optional<AccountMember> existing = pendingInviteForEmail(account, email);
    if (!existing) co_return std::nullopt;
    co_await attachTeamAccess(existing->id, std::move(teams));
    co_await sendInvitation(existing->id);
    co_return existing->id;
}

// Returns the member's id, whether reused or new, or nullopt when the reply contains no id. A
// failure of the first lookup is only logged, since the insert below can still succeed or report a
// duplicate itself.
QCoro::Task<std::optional<QString>> AccountAccess::invite(QString accountId, QString email, QString role,
                                                          std::optional<QString> allTeamsLevel,
                                                          std::optional<QString> invitedBy, TeamLevels teams) {
    const LivenessGuard alive = guard();
    const QString trimmed = email.trimmed();
    if (alive) {
        std::optional<QString> reused;
        try {
            // The teams are copied here and not moved, as the later steps need them again if
            // nothing is reused.
            reused = co_await reuseInvitation(trimmed, teams);
        } catch (const std::exception& e) {
            qCDebug(kvServices).noquote() << QStringLiteral("invite pre-check failed: ") + QString::fromUtf8(e.what());
        }
        if (reused) co_return reused;
    }
    // 1209600 seconds are 14 days of 86400. The time is converted to UTC before it is written as
    // text.
    const DateTime expiresAt = Clock::instance().now().toUtc().add(Duration::fromSeconds(kAccessInviteLifetimeSeconds));
    Json vars = {{"accountId", accountId.toStdString()},   {"email", trimmed.toStdString()},
                 {"role", role.toStdString()},             {"allTeamsLevel", accessText(allTeamsLevel)},
                 {"invitedBy", accessText(invitedBy)},     {"expiresAt", expiresAt.toIso8601String().toStdString()}};
    Json data;
    std::exception_ptr insertFailure;
    bool duplicate = false;
    try {
        const QString name = QStringLiteral("invite");
        data = co_await run(AccountMutation::invite, std::move(vars), name);
    } catch (const std::exception& e) {
        // A coroutine cannot await inside a catch block, so the error is stored and the second
        // lookup runs after it.
        insertFailure = std::current_exception();
        duplicate = isPendingInviteDuplicate(QString::fromUtf8(e.what()));
    }
    if (insertFailure) {
        if (duplicate && alive) {
            std::optional<QString> found;
            try {
                found = co_await reuseInvitation(trimmed, teams);
            } catch (const std::exception& e) {
                qCDebug(kvServices).noquote() << QStringLiteral("invite duplicate lookup failed: ") + QString::fromUtf8(e.what());
            }
            if (found) co_return found;
        }
        // Reached when the error was no duplicate or the second lookup found nothing. The caller
        // gets the insert's error, not that of the lookup.
        std::rethrow_exception(insertFailure);
    }
    std::optional<QString> id;
    if (data.is_object() && data.contains("insert_account_member_one") && data["insert_account_member_one"].is_object()) {
        const Json& row = data["insert_account_member_one"];
        if (row.contains("id") && row["id"].is_string()) id = QString::fromStdString(row["id"].get<std::string>());
    }
    if (!id) co_return std::nullopt;
    // Teams are granted before the mail goes out. If a grant throws, the member already exists
    // without a mail, and a new call for the same address finds it as pending and continues from
    // there.
    co_await attachTeamAccess(*id, std::move(teams));
    bool sent = true;
    try {
        co_await sendInvitation(*id);
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << QStringLiteral("invitation created but not sent: ") + QString::fromUtf8(e.what());
        sent = false;
    }
    // A separate exception type lets the caller tell this apart from a failed invitation: the
    // member and the teams are saved, only the mail is missing.
    if (!sent) throw InvitationCreatedButNotSent();
    co_return id;
}

// Gives the address the server reports as used, or nullopt if the reply has none. Nullopt is not a
// failure; that throws from run().
QCoro::Task<std::optional<QString>> AccountAccess::sendInvitation(QString memberId) {
    Json vars = {{"memberId", memberId.toStdString()}};
    const QString name = QStringLiteral("sendInvitation");
    Json data = co_await run(AccountMutation::sendInvitation, std::move(vars), name);
    if (data.is_object() && data.contains("send_account_invitation") && data["send_account_invitation"].is_object()) {
        const Json& reply = data["send_account_invitation"];
        if (reply.contains("sent_to") && reply["sent_to"].is_string())
            co_return QString::fromStdString(reply["sent_to"].get<std::string>());
    }
    co_return std::nullopt;
}

// Unlike attachTeamAccess, this passes on the error for a team already granted. The task of run()
// is returned directly, which works because run() takes its arguments by value.
QCoro::Task<Json> AccountAccess::grantTeam(QString memberId, QString teamId, QString level) {
    return run(AccountMutation::grantTeam,
               Json{{"memberId", memberId.toStdString()}, {"teamId", teamId.toStdString()}, {"level", level.toStdString()}},
               QStringLiteral("grantTeam"));
}

QCoro::Task<Json> AccountAccess::setRole(QString memberId, QString role) {
    return run(AccountMutation::setRole, Json{{"memberId", memberId.toStdString()}, {"role", role.toStdString()}},
               QStringLiteral("setRole"));
}

QCoro::Task<Json> AccountAccess::setScopeLevel(QString scopeId, QString level) {
    return run(AccountMutation::setScopeLevel, Json{{"scopeId", scopeId.toStdString()}, {"level", level.toStdString()}},
               QStringLiteral("setScopeLevel"));
}

QCoro::Task<Json> AccountAccess::revokeScope(QString scopeId) {
    return run(AccountMutation::revokeScope, Json{{"scopeId", scopeId.toStdString()}}, QStringLiteral("revokeScope"));
}

// An empty level is sent as null instead of being left out.
QCoro::Task<Json> AccountAccess::setAllTeamsLevel(QString memberId, std::optional<QString> level) {
    return run(AccountMutation::setAllTeamsLevel, Json{{"memberId", memberId.toStdString()}, {"level", accessText(level)}},
               QStringLiteral("setAllTeamsLevel"));
}

QCoro::Task<Json> AccountAccess::remove(QString memberId) {
    return run(AccountMutation::remove, Json{{"memberId", memberId.toStdString()}}, QStringLiteral("remove"));
}

// A refused token throws before anything is refreshed. Once accepted, a failed token refresh no
// longer makes the call fail.
QCoro::Task<void> AccountAccess::acceptInvitation(QString token) {
    Json vars = {{"token", token.toStdString()}};
    const QString name = QStringLiteral("acceptInvitation");
    co_await run(AccountMutation::acceptInvitation, std::move(vars), name);
    co_await refreshAccess();
}

QCoro::Task<void> AccountAccess::refreshAccess() {
    const LivenessGuard alive = guard();
    bool refreshed = true;
    try {
        // The new ID token carries the joined account in its account ids.
        co_await AuthSessionSource::instance().fetchAuthSession(true);
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << QStringLiteral("acceptInvitation: token refresh failed: ") + QString::fromUtf8(e.what());
        refreshed = false;
    }
    // Without a new token the client and the cached data stay as they are.
    if (!refreshed) co_return;
    // The old client is dropped before the invalidations, so that reads started by them do not use
    // it. This happens even if the notifier is gone, whereas the container may only be reached
    // while it is alive.
    Graph::clearClient();
    if (!alive) co_return;
    ProviderContainer& c = ref().container();
    c.invalidate(myAccountProvider);
    c.invalidate(scopableTeamsProvider);
    invalidateAccessDependents(c);
}

} // namespace kv
