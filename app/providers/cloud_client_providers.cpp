/*
 * Defines two keep-alive holders, so an installed client stays while its container lives.
 */
#include "app/providers/cloud_client_providers.h"

namespace kv {

const NotifierProvider<UserPoolClientNotifier> userPoolClientProvider(Lifetime::keepAlive);
const NotifierProvider<ObjectStorageClientNotifier> objectStorageClientProvider(Lifetime::keepAlive);

} // namespace kv
