#include "app/providers/graphql_client_provider.h"

namespace kv {

const Provider<ClientSource> graphQLClientProvider([](Ref&) { return ClientSource(&svc::signedInClient); },
                                                   Lifetime::keepAlive);

} // namespace kv
