/*
 * Supplies the players that imported names can be mapped to: the browseable roster first, then the
 * generic players fetched from the team service. The combined provider watches both sources and
 * waits for each in turn.
 */
#include "app/providers/gps_import/mappable_players_provider.h"

#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/services/team_service.h"
#include "platform/state/watch_value.h"

namespace kv {

namespace {

QCoro::Task<std::vector<PlayerModel>> mappableGenericPlayers(Ref ref) {
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    co_return co_await service->getGenericPlayers();
}

QCoro::Task<std::vector<PlayerModel>> mappablePlayers(Ref ref) {
    std::vector<CoachPlayerListItem> roster = co_await watchValue(ref, browseablePlayersProvider);
    std::vector<PlayerModel> generic = co_await watchValue(ref, genericPlayersProvider);
    std::vector<PlayerModel> out;
    out.reserve(roster.size() + generic.size());
    // Order counts here: assignMappings takes the first free match, so roster order decides
    // between players with equal display names.
    for (CoachPlayerListItem& item : roster) out.push_back(std::move(item.player));
    for (PlayerModel& p : generic) out.push_back(std::move(p));
    co_return out;
}

} // namespace

const FutureProvider<std::vector<PlayerModel>> genericPlayersProvider(&mappableGenericPlayers, Lifetime::keepAlive);
const FutureProvider<std::vector<PlayerModel>> importMappablePlayersProvider(&mappablePlayers, Lifetime::keepAlive);

} // namespace kv
