#pragma once
// The signed-in GraphQL client as holders hand it to the services they build: a source asked
// at each request (the client is rebuilt after a sign-out). A test container may override it.

#include "app/services/client_source.h"
#include "platform/state/provider.h"

namespace kv {

extern const Provider<ClientSource> graphQLClientProvider;
// The client without credentials (an invitation preview before sign-in).
extern const Provider<ClientSource> graphQLSignedOutClientProvider;

} // namespace kv
