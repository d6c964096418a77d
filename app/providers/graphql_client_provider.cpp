/*
 * Both sources are built from a function's address, not from a client, so keeping them for the run
 * pins no single client.
 */
#include "app/providers/graphql_client_provider.h"

namespace kv {

const Provider<ClientSource> graphQLClientProvider([](Ref&) { return ClientSource(&svc::signedInClient); },
                                                   Lifetime::keepAlive);
const Provider<ClientSource> graphQLSignedOutClientProvider([](Ref&) { return ClientSource(&svc::signedOutClient); },
                                                            Lifetime::keepAlive);

} // namespace kv
