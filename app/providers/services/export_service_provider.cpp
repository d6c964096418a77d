/*
 * Builds the export service from the shared session-data service and the GraphQL client.
 */
#include "app/providers/services/export_service_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/service_providers.h"
#include "app/services/export_service.h"
#include "app/services/session_data_service.h"

namespace kv {

const Provider<std::shared_ptr<ExportService>> exportServiceProvider([](Ref& ref) {
    std::shared_ptr<SessionDataService> data = ref.read(sessionDataServiceProvider);
    ClientSource client = ref.read(graphQLClientProvider);
    // The fallback service uses the same client as the export service, so both talk to the same
    // backend.
    return std::make_shared<ExportService>(data ? std::move(data) : std::make_shared<SessionDataService>(client), client);
});

} // namespace kv
