#pragma once
// Where a service gets its GraphQL client: asked at each request, since the signed-in client is
// rebuilt after a sign-out or an access change. Providers hand one to the services they build.

#include <functional>
#include <memory>

namespace kv {

class GraphQLClient;

using ClientSource = std::function<std::shared_ptr<GraphQLClient>()>;

namespace svc {

// The application's signed-in client (and the one without credentials): the one place services
// reach it, as the default source of those built without one.
std::shared_ptr<GraphQLClient> signedInClient();
std::shared_ptr<GraphQLClient> signedOutClient();

} // namespace svc
} // namespace kv
