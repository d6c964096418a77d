/*
 * Writes a player's weight or a session row's momentum through the services, then invalidates the
 * providers that would otherwise keep showing the old value. The invalidation follows the awaited
 * write, so a write that throws leaves them untouched.
 */
#include "app/providers/session_data/player_weight_writes.h"

#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/services/session_data_service.h"
#include "app/services/team_service.h"

namespace kv {

QCoro::Task<void> savePlayerWeight(ProviderContainer* container, QString playerId, double weightKg) {
    std::shared_ptr<TeamService> teams = container->read(teamServiceProvider);
    co_await teams->updatePlayerWeight(playerId, weightKg);
    container->invalidate(coachPlayersProvider);
}

QCoro::Task<Json> saveSessionMomentum(ProviderContainer* container, QString sessionDataId, double momentum,
                                      std::optional<QString> sessionId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    Json patch = Json::object();
    patch["momentum_peak"] = momentum;
    Json row = co_await data->updateSessionData(sessionDataId, std::move(patch));
    if (sessionId) {
        // Both are needed: each of these providers fetches the session's rows itself, so renewing
        // one does not renew the other.
        container->invalidate(sessionDataProvider(*sessionId));
        container->invalidate(allSessionDataProvider(*sessionId));
    }
    co_return row;
}

} // namespace kv
