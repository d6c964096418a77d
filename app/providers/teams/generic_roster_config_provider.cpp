/*
 * Builds a service on the GraphQL client for a single load and exposes its roster configs through
 * a provider registered as keepAlive.
 */
#include "app/providers/teams/generic_roster_config_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/services/generic_roster_service.h"

namespace kv {

namespace {
QCoro::Task<std::vector<GenericRosterConfigModel>> genericRosterLoad(Ref ref) {
    // A local of the coroutine, so it lives in the frame until the awaited call has finished.
    GenericRosterService service(ref.read(graphQLClientProvider));
    co_return co_await service.getRosterConfigs();
}
} // namespace

const FutureProvider<std::vector<GenericRosterConfigModel>> genericRosterConfigProvider(&genericRosterLoad, Lifetime::keepAlive);

} // namespace kv
