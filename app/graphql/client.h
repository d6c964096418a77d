#pragma once

#include "app/graphql/http/graph_http_client.h"
#include "app/graphql/operation_exception.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kv {

// Per-operation context: extra HTTP headers of the HTTP link.
struct RequestContext {
    std::map<QString, QString> headers;
};

// Sends an operation in the platform-administrator role ("x-hasura-role": "platform_admin").
extern const RequestContext platformAdminContext;

struct QueryOptions {
    QString document;
    Json variables = Json::object();
    std::optional<FetchPolicy> fetchPolicy; // none: the client's default for the kind of operation
    RequestContext context;
    QString operationName;
};
using MutationOptions = QueryOptions;

// Responses kept by one client (keyed by document, variables and context); lives as long as it.
class ResponseCache {
public:
    const Json* find(const QString& key) const;
    void write(const QString& key, Json data) { entries_[key] = std::move(data); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::map<QString, Json> entries_;
};

// Adds headers to a request before it goes out (the bearer token); a throw fails the request.
using AuthLink = std::function<QCoro::Task<QString>()>;

// How a response refused the credentials it was sent with: the token's session has ended, the
// account behind it is disabled or removed, or its role is no longer allowed or has changed.
enum class TokenRefusal { none, sessionEnded, accountDisabled, roleRefused };
TokenRefusal tokenRefusal(const QList<GraphQLError>& errors);
// Told of a refused token; true when new credentials were obtained and the operation may go
// once more.
using RefusalLink = std::function<QCoro::Task<bool>(TokenRefusal)>;

// Whether the platform refused the operation because it is read-only for maintenance.
bool refusedForMaintenance(const QList<GraphQLError>& errors);

// Told of every response that any client had refused for maintenance. The listener stays until
// removed by the number adding it gave.
int addMaintenanceRefusalListener(std::function<void()> listener);
void removeMaintenanceRefusalListener(int id);

// A GraphQL client over HTTP POST. Results carry data or the exception, never throw.
// Default fetch policies: queries cache-first, mutations network-only.
class GraphQLClient : public std::enable_shared_from_this<GraphQLClient> {
public:
    GraphQLClient(QUrl endpoint, std::shared_ptr<GraphHttpClient> http, AuthLink authLink, RefusalLink refusalLink = nullptr);

    QCoro::Task<QueryResult> query(QueryOptions options);
    QCoro::Task<QueryResult> mutate(MutationOptions options);

    const QUrl& endpoint() const { return endpoint_; }
    ResponseCache& cache() { return cache_; }
    bool authenticated() const { return static_cast<bool>(authLink_); }

private:
    QCoro::Task<QueryResult> send(QueryOptions options, FetchPolicy policy);
    QUrl endpoint_;
    std::shared_ptr<GraphHttpClient> http_;
    AuthLink authLink_;
    RefusalLink refusalLink_;
    ResponseCache cache_;
};

// The one authenticated client: built on first use, kept until cleared (sign-out, account
// removal, access refresh), then built anew with an empty cache.
class Graph {
public:
    static Graph& api();
    std::shared_ptr<GraphQLClient> client();
    // A new authenticated client (not stored).
    static std::shared_ptr<GraphQLClient> init();
    // "Bearer " and the signed-in user's ID token; a signed-out error at once, network failures
    // (isNetworkFailure) retried after 400 ms and 800 ms (three attempts).
    static QCoro::Task<QString> getToken();
    // A refused token: a session that has ended is refreshed (true when that gave new tokens);
    // a refused account or role ends the session with that reason.
    static QCoro::Task<bool> renewRefusedToken(TokenRefusal refusal);
    // Graph.client = none.
    static void clearClient();
    static bool hasClient();
};

// The same client without credentials (the invitation preview before sign-in).
class UnAuthClient {
public:
    static UnAuthClient& api();
    std::shared_ptr<GraphQLClient> client();
    static std::shared_ptr<GraphQLClient> init();
    static void clearClient();
    static bool hasClient();
};

} // namespace kv
