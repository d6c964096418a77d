#include "app/providers/gps_import/mappable_players_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/team_service.h"
#include "platform/state/watch_value.h"

namespace kv {

namespace {

QCoro::Task<std::vector<PlayerModel>> mappableGenericPlayers(Ref ref) {
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    co_return co_await service->getGenericPlayers();
}

QCoro::Task<std::vector<PlayerModel>> mappableCoachPlayers(Ref ref) {
    std::optional<UserModel> user = ref.watch(userStateProvider);
    if (!user || !user->id) {
        // Stays loading: a signed-in user rebuilds this holder.
        co_await untilChanged(ref, userStateProvider);
        throw StateError("no signed-in user");
    }
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    const std::vector<CoachPlayerWithTeams> roster = co_await service->getCoachPlayers(*user->id);
    std::vector<PlayerModel> players;
    players.reserve(roster.size());
    for (const CoachPlayerWithTeams& entry : roster) players.push_back(entry.player);
    co_return players;
}

QCoro::Task<std::vector<PlayerModel>> mappablePlayers(Ref ref) {
    std::vector<PlayerModel> roster = co_await watchValue(ref, importCoachPlayersProvider);
    std::vector<PlayerModel> generic = co_await watchValue(ref, genericPlayersProvider);
    std::vector<PlayerModel> out;
    out.reserve(roster.size() + generic.size());
    for (PlayerModel& p : roster)
        if (!p.is_generic.value_or(false)) out.push_back(std::move(p));
    for (PlayerModel& p : generic) out.push_back(std::move(p));
    co_return out;
}

} // namespace

const FutureProvider<std::vector<PlayerModel>> genericPlayersProvider(&mappableGenericPlayers, Lifetime::keepAlive);
const FutureProvider<std::vector<PlayerModel>> importCoachPlayersProvider(&mappableCoachPlayers);
const FutureProvider<std::vector<PlayerModel>> importMappablePlayersProvider(&mappablePlayers, Lifetime::keepAlive);

} // namespace kv
