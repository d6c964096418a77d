#pragma once

#include "app/graphql/client.h"
#include "app/services/client_source.h"
#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>

namespace kv {

// The writes on the account's people, their invitations and their team access.
enum class AccountMutation {
    invite,           // accountId, email, role, allTeamsLevel, invitedBy, expiresAt
    sendInvitation,   // memberId
    grantTeam,        // memberId, teamId, level
    setRole,          // memberId, role
    setScopeLevel,    // scopeId, level
    revokeScope,      // scopeId
    setAllTeamsLevel, // memberId, level
    remove,           // memberId
    acceptInvitation, // token
};

// The account documents, sent through the authenticated client (network only); each gives the
// backend's reply as it came, for the holders to read and report.
class AccountAccessService {
public:
    // Through these clients: signed in, and without credentials for a preview before sign-in.
    AccountAccessService(ClientSource signedIn, ClientSource signedOut)
        : signedIn_(std::move(signedIn)), signedOut_(std::move(signedOut)) {}
    // The signed-in user's account with its members and their scopes.
    QCoro::Task<QueryResult> getMyAccount();
    // The teams the user may give access to: their own and the generic ones, by name.
    QCoro::Task<QueryResult> getScopableTeams(QString userId);
    QCoro::Task<QueryResult> mutate(AccountMutation mutation, Json variables);
    // The preview of an invitation; signed out through the client without a token.
    QCoro::Task<QueryResult> getInvitationPreview(QString token, bool signedIn);

private:
    ClientSource signedIn_;
    ClientSource signedOut_;
};

} // namespace kv
