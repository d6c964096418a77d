#pragma once
// The GraphQL clients as holders hand them to the services they build: sources asked at each
// request (the signed-in client is rebuilt after a sign-out). A test container may override them.

#include "app/services/client_source.h"
#include "platform/state/provider.h"

namespace kv {

extern const Provider<ClientSource> graphQLClientProvider;
extern const Provider<ClientSource> unAuthGraphQLClientProvider;

} // namespace kv
