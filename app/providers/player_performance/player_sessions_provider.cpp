/*
 * Loads a player's newest rows through the session data service, keyed by row limit and player,
 * and lets a failure pass on to whoever awaits the holder.
 */
#include "app/providers/player_performance/player_sessions_provider.h"

#include "app/providers/service_providers.h"
#include "app/services/session_data_service.h"

namespace kv {

QString PlayerSessionsKey::toString() const { return QString::number(limit) + QStringLiteral(", ") + playerId; }

namespace {

QCoro::Task<std::vector<SessionDataModel>> playerSessionsLoad(Ref ref, PlayerSessionsKey key) {
    // Watched rather than read, so a replaced service loads the rows again.
    const std::shared_ptr<SessionDataService> service = ref.watch(sessionDataServiceProvider);
    co_return co_await service->getSessionDataByPlayer(key.playerId, key.limit);
}

} // namespace

const FutureProviderFamily<std::vector<SessionDataModel>, PlayerSessionsKey> playerSessionsProvider(
    QStringLiteral("playerSessionsProvider"), &playerSessionsLoad);

} // namespace kv
