/*
 * Turns an invitation token into a preview: the token's form is checked first, then one query runs
 * through the client the caller's flag selects, and the first row becomes the result.
 */
#include "app/providers/account/invitation_lookup.h"
#include "app/providers/graphql_client_provider.h"

#include "app/services/account_access_service.h"

#include <QRegularExpression>

namespace kv {

const Provider<std::shared_ptr<const InvitationLookup>> invitationLookupProvider(
    [](Ref& ref) { return std::make_shared<const InvitationLookup>(ref.read(graphQLClientProvider), ref.read(graphQLSignedOutClientProvider)); },
    Lifetime::keepAlive);

bool isInvitationToken(const QString& token) {
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(token).hasMatch();
}

QCoro::Task<std::optional<InvitationPreview>> InvitationLookup::lookUp(QString token, bool signedIn) const {
    if (!isInvitationToken(token)) co_return std::nullopt;
    QueryResult r = co_await AccountAccessService(signedIn_, signedOut_).getInvitationPreview(token, signedIn);
    if (r.hasException()) throw *r.exception;
    // A missing field becomes a null value, which ends as none below just like an empty list.
    const Json& rows = r.data.is_object() && r.data.contains("get_invitation_preview") ? r.data["get_invitation_preview"] : Json();
    if (!rows.is_array() || rows.empty()) co_return std::nullopt;
    co_return InvitationPreview::fromMap(rows[0]);
}

} // namespace kv
