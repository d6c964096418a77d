/*
 * Holds the GraphQL texts for account membership and sends them with the caller's variables. Reads
 * go through accountQuery, writes through mutate, which finds its text by the enum value, and both
 * ask the network. Errors are not examined here: the QueryResult goes back as received, so a
 * caller has to look into it before using the data. The keys of the variables must match the $
 * names in the chosen text.
 */
#include "app/services/account_access_service.h"

#include <memory>

namespace kv {

namespace {

// No filter is sent, so the backend's rules decide which accounts come back. Declined and expired
// memberships are not left out either; the four dates of a member row let the reader tell its
// state.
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

// The deleted_at condition stands beside _or, so it holds for generic teams as well as coached
// ones.
const char* const kGetScopableTeams = R"(query GetScopableTeams($id: uuid!) {
  teams(where: {deleted_at: {_is_null: true}, _or: [{coach_user_id: {_eq: $id}}, {is_generic: {_eq: true}}]},
        order_by: {name: asc}) { id name sport }
})";

// This writes only the row; the id it returns is the memberId that SendAccountInvitation takes, so
// the invite has to come first.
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

// $level has no exclamation mark, unlike in SetMemberScopeLevel: null is accepted and clears the
// column.
const char* const kSetMemberAllTeamsLevel = R"(mutation SetMemberAllTeamsLevel($memberId: uuid!, $level: String) {
  update_account_member_by_pk(pk_columns: {id: $memberId}, _set: {all_teams_level: $level}) { id all_teams_level }
})";

const char* const kRemoveAccountMember = R"(mutation RemoveAccountMember($memberId: uuid!) {
  delete_account_member_by_pk(id: $memberId) { id }
})";

const char* const kAcceptInvitation = R"(mutation AcceptInvitation($token: uuid!) {
  accept_account_invitation(args: {token: $token}) { id account_id role accepted_at }
})";

const char* const kGetInvitationPreview = R"(query GetInvitationPreview($token: uuid!) {
  get_invitation_preview(args: {p_token: $token}) { status account_name inviter_name invited_email role expires_at }
})";

const char* accountMutationDocument(AccountMutation mutation) {
    switch (mutation) {
    case AccountMutation::invite: return kInviteAccountMember;
    case AccountMutation::sendInvitation: return kSendAccountInvitation;
    case AccountMutation::grantTeam: return kGrantMemberTeam;
    case AccountMutation::setRole: return kSetMemberRole;
    case AccountMutation::setScopeLevel: return kSetMemberScopeLevel;
    case AccountMutation::revokeScope: return kRevokeMemberScope;
    case AccountMutation::setAllTeamsLevel: return kSetMemberAllTeamsLevel;
    case AccountMutation::remove: return kRemoveAccountMember;
    case AccountMutation::acceptInvitation: return kAcceptInvitation;
    }
    return kRemoveAccountMember; // not reached
}

// Client and variables are taken by value because the coroutine's frame must own them while it
// waits. The document is copied into a QString before the wait.
QCoro::Task<QueryResult> accountQuery(std::shared_ptr<GraphQLClient> client, const char* document, Json variables) {
    QueryOptions o;
    o.document = QString::fromLatin1(document);
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    co_return co_await client->query(std::move(o));
}

} // namespace

// Not a coroutine itself: the client is fetched during the call and accountQuery's task is handed
// on, so the service is not used after the return.
QCoro::Task<QueryResult> AccountAccessService::getMyAccount() {
    return accountQuery(signedIn_(), kGetMyAccount, Json(Json::object()));
}

QCoro::Task<QueryResult> AccountAccessService::getScopableTeams(QString userId) {
    return accountQuery(signedIn_(), kGetScopableTeams, Json{{"id", userId.toStdString()}});
}

QCoro::Task<QueryResult> AccountAccessService::mutate(AccountMutation mutation, Json variables) {
    // Held in the frame, so the client lives until the reply is in, even if the source gives out
    // another one meanwhile.
    std::shared_ptr<GraphQLClient> client = signedIn_();
    MutationOptions o;
    o.document = QString::fromLatin1(accountMutationDocument(mutation));
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    co_return co_await client->mutate(std::move(o));
}

QCoro::Task<QueryResult> AccountAccessService::getInvitationPreview(QString token, bool signedIn) {
    std::shared_ptr<GraphQLClient> client = signedIn ? signedIn_() : signedOut_();
    return accountQuery(std::move(client), kGetInvitationPreview, Json{{"token", token.toStdString()}});
}

} // namespace kv
