#pragma once
// Where a service gets its GraphQL client: asked at each request, since the signed-in client is
// rebuilt after a sign-out or an access change. Providers hand one to the services they build.

#include <functional>
#include <memory>

namespace kv {

class GraphQLClient;

using ClientSource = std::function<std::shared_ptr<GraphQLClient>()>;

// A source that always gives this client (a test's client of the local backend, say).
inline ClientSource fixedClient(std::shared_ptr<GraphQLClient> client) {
    return [client = std::move(client)] { return client; };
}

namespace svc {

// The application's signed-in client (and the one without credentials): what the providers wire
// into the services they build; services never call these themselves.
std::shared_ptr<GraphQLClient> signedInClient();
std::shared_ptr<GraphQLClient> signedOutClient();

} // namespace svc
} // namespace kv
