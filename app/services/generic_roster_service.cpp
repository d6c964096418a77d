/*
 * Reads the sport, session type and max player rows with one GraphQL query and converts them to
 * models; svc::throwOnError must see the result before convertRows reads its data.
 */
#include "app/services/generic_roster_service.h"

#include "app/services/service_support.h"

namespace kv {

QCoro::Task<std::vector<GenericRosterConfigModel>> GenericRosterService::getRosterConfigs() {
    const QString document =
        QStringLiteral("query GetGenericRosterConfig { generic_roster_config { sport session_type max_players } }");
    QueryResult r = co_await svc::query(client_(), document, Json::object());
    svc::throwOnError(r, QStringLiteral("Error fetching generic roster config: "));
    co_return svc::convertRows<GenericRosterConfigModel>(r.data, "generic_roster_config", "[GenericRosterService]", &GenericRosterConfigModel::fromMap);
}

} // namespace kv
