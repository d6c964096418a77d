#include "app/providers/account/invitation_lookup.h"

#include "app/graphql/client.h"

#include <QRegularExpression>

namespace kv {

namespace {

const char* const kGetInvitationPreview = R"(query GetInvitationPreview($token: uuid!) {
  get_invitation_preview(args: {p_token: $token}) { status account_name inviter_name invited_email role expires_at }
})";

} // namespace

const Provider<std::shared_ptr<const InvitationLookup>> invitationLookupProvider(
    [](Ref&) { return std::make_shared<const InvitationLookup>(); }, Lifetime::keepAlive);

bool isInvitationToken(const QString& token) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(token).hasMatch();
}

QCoro::Task<std::optional<InvitationPreview>> InvitationLookup::lookUp(QString token, bool signedIn) const {
    if (!isInvitationToken(token)) co_return std::nullopt;
    std::shared_ptr<GraphQLClient> client = signedIn ? Graph::api().client() : UnAuthClient::api().client();
    QueryOptions o;
    o.document = QString::fromLatin1(kGetInvitationPreview);
    o.variables = Json{{"token", token.toStdString()}};
    o.fetchPolicy = FetchPolicy::networkOnly;
    QueryResult r = co_await client->query(std::move(o));
    if (r.hasException()) throw *r.exception;
    const Json& rows = r.data.is_object() && r.data.contains("get_invitation_preview") ? r.data["get_invitation_preview"] : Json();
    if (!rows.is_array() || rows.empty()) co_return std::nullopt;
    co_return InvitationPreview::fromMap(rows[0]);
}

} // namespace kv
