#pragma once
// The preview of an invitation link, read before or after sign-in.

#include "app/models/account_access.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>

#include <memory>
#include <optional>

namespace kv {

class GraphQLClient;

// A token of uuid form (any case).
bool isInvitationToken(const QString& token);

class InvitationLookup {
public:
    // Each source gives the client of its kind (a ClientSource of the services).
    using Source = std::function<std::shared_ptr<GraphQLClient>()>;
    InvitationLookup(Source signedIn, Source signedOut) : signedIn_(std::move(signedIn)), signedOut_(std::move(signedOut)) {}
    // None for a token that is not a uuid (nothing is sent) and for an unknown one; a GraphQL
    // failure is thrown. Signed in: the authenticated client, else the one without credentials.
    QCoro::Task<std::optional<InvitationPreview>> lookUp(QString token, bool signedIn) const;

private:
    Source signedIn_, signedOut_;
};
extern const Provider<std::shared_ptr<const InvitationLookup>> invitationLookupProvider;

} // namespace kv
