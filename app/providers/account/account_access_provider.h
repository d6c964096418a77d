#pragma once
// The account access model: the signed-in user's account with its members, the teams that can
// be granted, and the operations that change who reaches what (invitations, grants, roles,
// levels, removal, acceptance). Every change goes through the one GraphQL client; the backend
// decides who may do what.

#include "app/models/account.h"
#include "app/models/team_model.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace kv {

enum class AccountMutation;

// The signed-in user's account, or none (network-only).
extern const FutureProvider<std::optional<Account>> myAccountProvider;
// The teams that can be granted to a member: the user's own and the generic ones, by name.
extern const FutureProvider<std::vector<TeamModel>> scopableTeamsProvider;

// Team id → level, in the order the teams were chosen.
using TeamLevels = std::vector<std::pair<QString, QString>>;

// The invitation row was made, but its e-mail could not be sent.
class InvitationCreatedButNotSent : public std::runtime_error {
public:
    InvitationCreatedButNotSent()
        : std::runtime_error("Invitation created, but the email could not be sent. You can resend it from the list.") {}
};

// The first pending invitation of the account for the e-mail (trimmed, compared in lower case).
std::optional<AccountMember> pendingInviteForEmail(const std::optional<Account>& account, const QString& email);
// The backend refused a second pending invitation for the same address.
bool isPendingInviteDuplicate(const QString& errorText);

// Holders that show what an account gives access to (teams, sessions, players, the dashboard)
// register here; they are invalidated after an invitation is accepted.
void addAccessDependent(std::function<void(ProviderContainer&)> invalidate);
void invalidateAccessDependents(ProviderContainer& container);

// The operations. Each fails with the client's exception (after a debug line) and, when it
// succeeds, reloads myAccountProvider.
class AccountAccess : public Notifier<std::monostate> {
public:
    std::monostate build() override;

    // The new (or reused) member's id; none when the backend gave no row.
    QCoro::Task<std::optional<QString>> invite(QString accountId, QString email, QString role,
                                               std::optional<QString> allTeamsLevel, std::optional<QString> invitedBy,
                                               TeamLevels teams);
    // The address the invitation went to.
    QCoro::Task<std::optional<QString>> sendInvitation(QString memberId);
    QCoro::Task<Json> grantTeam(QString memberId, QString teamId, QString level = QStringLiteral("read"));
    QCoro::Task<Json> setRole(QString memberId, QString role);
    QCoro::Task<Json> setScopeLevel(QString scopeId, QString level);
    QCoro::Task<Json> revokeScope(QString scopeId);
    // None clears the all-teams reach (the member's team scopes apply again).
    QCoro::Task<Json> setAllTeamsLevel(QString memberId, std::optional<QString> level);
    QCoro::Task<Json> remove(QString memberId);
    // Accepts, then refreshes the session so the next request's token carries the account.
    QCoro::Task<void> acceptInvitation(QString token);

private:
    QCoro::Task<Json> run(AccountMutation mutation, Json variables, QString name);
    QCoro::Task<void> attachTeamAccess(QString memberId, TeamLevels teams);
    // Resends the account's pending invitation for the e-mail with the teams attached; none
    // when there is none.
    QCoro::Task<std::optional<QString>> reuseInvitation(QString email, TeamLevels teams);
    QCoro::Task<void> refreshAccess();
};
extern const NotifierProvider<AccountAccess> accountAccessProvider;

} // namespace kv
