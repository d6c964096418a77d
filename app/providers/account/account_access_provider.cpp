#include "app/providers/account/account_access_provider.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"
#include "app/providers/auth_providers.h"
#include "platform/base/clock.h"
#include "platform/cloud/auth_session.h"

#include <QDebug>

namespace kv {

namespace {

const char* const kGetMyAccount = R"(query GetMyAccount {
  account {
    id name type owner_user_id organisation_id
    organisation { id name }
    members(order_by: {invited_at: asc}) {
      id user_id invited_email role all_teams_level invited_at accepted_at declined_at expires_at
      user { id name surname email }
      scopes { id level team_id player_id }
    }
  }
})";

const char* const kGetScopableTeams = R"(query GetScopableTeams($id: uuid!) {
  teams(where: {deleted_at: {_is_null: true}, _or: [{coach_user_id: {_eq: $id}}, {is_generic: {_eq: true}}]},
        order_by: {name: asc}) { id name sport }
})";

const char* const kInviteAccountMember = R"(mutation InviteAccountMember($accountId: uuid!, $email: String!, $role: String!,
    $allTeamsLevel: String, $invitedBy: uuid, $expiresAt: timestamptz) {
  insert_account_member_one(object: {account_id: $accountId, invited_email: $email, role: $role,
      all_teams_level: $allTeamsLevel, invited_by_user_id: $invitedBy, expires_at: $expiresAt}) {
    id invited_email role all_teams_level invite_token invited_at expires_at
  }
})";

const char* const kSendAccountInvitation = R"(mutation SendAccountInvitation($memberId: uuid!) {
  send_account_invitation(memberId: $memberId) { success sent_to }
})";

const char* const kGrantMemberTeam = R"(mutation GrantMemberTeam($memberId: uuid!, $teamId: uuid!, $level: String!) {
  insert_member_scope_one(object: {account_member_id: $memberId, team_id: $teamId, level: $level}) { id team_id level }
})";

const char* const kSetMemberRole = R"(mutation SetMemberRole($memberId: uuid!, $role: String!) {
  update_account_member_by_pk(pk_columns: {id: $memberId}, _set: {role: $role}) { id role }
})";

const char* const kSetMemberScopeLevel = R"(mutation SetMemberScopeLevel($scopeId: uuid!, $level: String!) {
  update_member_scope_by_pk(pk_columns: {id: $scopeId}, _set: {level: $level}) { id level }
})";

const char* const kRevokeMemberScope = R"(mutation RevokeMemberScope($scopeId: uuid!) {
  delete_member_scope_by_pk(id: $scopeId) { id }
})";

const char* const kSetMemberAllTeamsLevel = R"(mutation SetMemberAllTeamsLevel($memberId: uuid!, $level: String) {
  update_account_member_by_pk(pk_columns: {id: $memberId}, _set: {all_teams_level: $level}) { id all_teams_level }
})";

const char* const kRemoveAccountMember = R"(mutation RemoveAccountMember($memberId: uuid!) {
  delete_account_member_by_pk(id: $memberId) { id }
})";

const char* const kAcceptInvitation = R"(mutation AcceptInvitation($token: uuid!) {
  accept_account_invitation(args: {token: $token}) { id account_id role accepted_at }
})";

// An invitation lasts two weeks.
constexpr int64_t kAccessInviteLifetimeSeconds = 1209600;

Json accessText(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

std::vector<Json> accessRows(const Json& data, const char* key) {
    std::vector<Json> out;
    if (data.is_object() && data.contains(key) && data[key].is_array())
        for (const auto& r : data[key]) out.push_back(r);
    return out;
}

QCoro::Task<QueryResult> accessQuery(QString document, Json variables) {
    std::shared_ptr<GraphQLClient> client = Graph::api().client();
    QueryOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    co_return co_await client->query(std::move(o));
}

QCoro::Task<std::optional<Account>> readMyAccount(Ref) {
    QueryResult r = co_await accessQuery(QString::fromLatin1(kGetMyAccount), Json(Json::object()));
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
    if (!user || !user->id) co_return std::vector<TeamModel>{};
    Json vars = {{"id", user->id->toStdString()}};
    QueryResult r = co_await accessQuery(QString::fromLatin1(kGetScopableTeams), std::move(vars));
    if (r.hasException()) {
        qCDebug(kvServices).noquote() << QStringLiteral("scopableTeams query failed: ") + r.exception->toString();
        throw *r.exception;
    }
    std::vector<TeamModel> teams;
    for (const Json& row : accessRows(r.data, "teams")) teams.push_back(TeamModel::fromMap(row));
    co_return teams;
}

std::vector<std::function<void(ProviderContainer&)>>& accessDependents() {
    static std::vector<std::function<void(ProviderContainer&)>> list;
    return list;
}

} // namespace

const FutureProvider<std::optional<Account>> myAccountProvider(&readMyAccount);
const FutureProvider<std::vector<TeamModel>> scopableTeamsProvider(&readScopableTeams);
const NotifierProvider<AccountAccess> accountAccessProvider(Lifetime::keepAlive);

std::optional<AccountMember> pendingInviteForEmail(const std::optional<Account>& account, const QString& email) {
    const QString wanted = email.trimmed().toLower();
    if (!account || wanted.isEmpty()) return std::nullopt;
    for (const auto& m : account->members)
        if (isPendingMember(m) && m.invitedEmail.value_or(QString()).toLower() == wanted) return m;
    return std::nullopt;
}

bool isPendingInviteDuplicate(const QString& errorText) {
    return errorText.contains(QLatin1String("idx_account_member_pending_invite"));
}

void addAccessDependent(std::function<void(ProviderContainer&)> invalidate) {
    accessDependents().push_back(std::move(invalidate));
}

void invalidateAccessDependents(ProviderContainer& container) {
    for (const auto& invalidate : accessDependents()) invalidate(container);
}

std::monostate AccountAccess::build() { return {}; }

QCoro::Task<Json> AccountAccess::run(QString document, Json variables, QString name) {
    const LivenessGuard alive = guard();
    std::shared_ptr<GraphQLClient> client = Graph::api().client();
    MutationOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    QueryResult r = co_await client->mutate(std::move(o));
    if (r.hasException()) {
        qCDebug(kvServices).noquote() << name + QStringLiteral(" failed: ") + r.exception->toString();
        throw *r.exception;
    }
    if (alive) ref().container().invalidate(myAccountProvider);
    co_return r.data;
}

QCoro::Task<void> AccountAccess::attachTeamAccess(QString memberId, TeamLevels teams) {
    for (const auto& [teamId, level] : teams) {
        Json vars = {{"memberId", memberId.toStdString()}, {"teamId", teamId.toStdString()}, {"level", level.toStdString()}};
        std::exception_ptr failure;
        try {
            const QString name = QStringLiteral("grantTeam");
            co_await run(QString::fromLatin1(kGrantMemberTeam), std::move(vars), name);
        } catch (const std::exception& e) {
            // Already granted counts as done.
            if (!QString::fromUtf8(e.what()).contains(QLatin1String("member_scope_unique_team"))) failure = std::current_exception();
        }
        if (failure) std::rethrow_exception(failure);
    }
}

QCoro::Task<std::optional<QString>> AccountAccess::reuseInvitation(QString email, TeamLevels teams) {
    ProviderContainer& container = ref().container();
    const std::optional<Account> account = co_await container.future(myAccountProvider);
    const std::optional<AccountMember> existing = pendingInviteForEmail(account, email);
    if (!existing) co_return std::nullopt;
    co_await attachTeamAccess(existing->id, std::move(teams));
    co_await sendInvitation(existing->id);
    co_return existing->id;
}

QCoro::Task<std::optional<QString>> AccountAccess::invite(QString accountId, QString email, QString role,
                                                          std::optional<QString> allTeamsLevel,
                                                          std::optional<QString> invitedBy, TeamLevels teams) {
    const LivenessGuard alive = guard();
    const QString trimmed = email.trimmed();
    if (alive) {
        std::optional<QString> reused;
        try {
            reused = co_await reuseInvitation(trimmed, teams);
        } catch (const std::exception& e) {
            qCDebug(kvServices).noquote() << QStringLiteral("invite pre-check failed: ") + QString::fromUtf8(e.what());
        }
        if (reused) co_return reused;
    }
    const DateTime expiresAt = Clock::instance().now().toUtc().add(Duration::fromSeconds(kAccessInviteLifetimeSeconds));
    Json vars = {{"accountId", accountId.toStdString()},   {"email", trimmed.toStdString()},
                 {"role", role.toStdString()},             {"allTeamsLevel", accessText(allTeamsLevel)},
                 {"invitedBy", accessText(invitedBy)},     {"expiresAt", expiresAt.toIso8601String().toStdString()}};
    Json data;
    std::exception_ptr insertFailure;
    bool duplicate = false;
    try {
        const QString name = QStringLiteral("invite");
        data = co_await run(QString::fromLatin1(kInviteAccountMember), std::move(vars), name);
    } catch (const std::exception& e) {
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
        std::rethrow_exception(insertFailure);
    }
    std::optional<QString> id;
    if (data.is_object() && data.contains("insert_account_member_one") && data["insert_account_member_one"].is_object()) {
        const Json& row = data["insert_account_member_one"];
        if (row.contains("id") && row["id"].is_string()) id = QString::fromStdString(row["id"].get<std::string>());
    }
    if (!id) co_return std::nullopt;
    co_await attachTeamAccess(*id, std::move(teams));
    bool sent = true;
    try {
        co_await sendInvitation(*id);
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << QStringLiteral("invitation created but not sent: ") + QString::fromUtf8(e.what());
        sent = false;
    }
    if (!sent) throw InvitationCreatedButNotSent();
    co_return id;
}

QCoro::Task<std::optional<QString>> AccountAccess::sendInvitation(QString memberId) {
    Json vars = {{"memberId", memberId.toStdString()}};
    const QString name = QStringLiteral("sendInvitation");
    Json data = co_await run(QString::fromLatin1(kSendAccountInvitation), std::move(vars), name);
    if (data.is_object() && data.contains("send_account_invitation") && data["send_account_invitation"].is_object()) {
        const Json& reply = data["send_account_invitation"];
        if (reply.contains("sent_to") && reply["sent_to"].is_string())
            co_return QString::fromStdString(reply["sent_to"].get<std::string>());
    }
    co_return std::nullopt;
}

QCoro::Task<Json> AccountAccess::grantTeam(QString memberId, QString teamId, QString level) {
    return run(QString::fromLatin1(kGrantMemberTeam),
               Json{{"memberId", memberId.toStdString()}, {"teamId", teamId.toStdString()}, {"level", level.toStdString()}},
               QStringLiteral("grantTeam"));
}

QCoro::Task<Json> AccountAccess::setRole(QString memberId, QString role) {
    return run(QString::fromLatin1(kSetMemberRole), Json{{"memberId", memberId.toStdString()}, {"role", role.toStdString()}},
               QStringLiteral("setRole"));
}

QCoro::Task<Json> AccountAccess::setScopeLevel(QString scopeId, QString level) {
    return run(QString::fromLatin1(kSetMemberScopeLevel), Json{{"scopeId", scopeId.toStdString()}, {"level", level.toStdString()}},
               QStringLiteral("setScopeLevel"));
}

QCoro::Task<Json> AccountAccess::revokeScope(QString scopeId) {
    return run(QString::fromLatin1(kRevokeMemberScope), Json{{"scopeId", scopeId.toStdString()}}, QStringLiteral("revokeScope"));
}

QCoro::Task<Json> AccountAccess::setAllTeamsLevel(QString memberId, std::optional<QString> level) {
    return run(QString::fromLatin1(kSetMemberAllTeamsLevel), Json{{"memberId", memberId.toStdString()}, {"level", accessText(level)}},
               QStringLiteral("setAllTeamsLevel"));
}

QCoro::Task<Json> AccountAccess::remove(QString memberId) {
    return run(QString::fromLatin1(kRemoveAccountMember), Json{{"memberId", memberId.toStdString()}}, QStringLiteral("remove"));
}

QCoro::Task<void> AccountAccess::acceptInvitation(QString token) {
    Json vars = {{"token", token.toStdString()}};
    const QString name = QStringLiteral("acceptInvitation");
    co_await run(QString::fromLatin1(kAcceptInvitation), std::move(vars), name);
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
    if (!refreshed) co_return;
    Graph::clearClient();
    if (!alive) co_return;
    ProviderContainer& c = ref().container();
    c.invalidate(myAccountProvider);
    c.invalidate(scopableTeamsProvider);
    invalidateAccessDependents(c);
}

} // namespace kv
