/*
 * Loads one player's memberships and sports by player id, and flips a single team membership. The
 * toggle decides between adding and removing from the list its caller passes in, not from the
 * memberships provider, and writes the change through the team service. On success it starts
 * refreshes of the team list and the team and drops the cached memberships, so that the next read
 * sees the change. Its state goes to loading, then to data or an error, as long as the holder is
 * still mounted.
 */
#include "app/providers/teams/manage_player_teams_provider.h"

#include "app/providers/service_providers.h"
#include "app/providers/teams/roster_mutation.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/service_support.h"
#include "app/services/team_service.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <algorithm>

namespace kv {

namespace {

QCoro::Task<std::vector<Json>> membershipsLoad(Ref ref, QString playerId) {
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    try {
        co_return co_await service->getPlayerTeamIds(playerId);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[PlayerTeamIds] Error loading player team IDs: ") + exceptionText(e));
        // Rethrown after logging, so the provider's load still ends in the original exception.
        throw;
    }
}

QCoro::Task<std::vector<PlayerSportModel>> sportsLoad(Ref ref, QString playerId) {
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    co_return co_await service->getPlayerSports(playerId);
}

// An entry that is no object, or a value that is no string, reads as empty text, so an odd entry
// does not throw here.
QString membershipText(const Json& entry, const char* key) {
    const Json v = entry.is_object() ? entry.value(key, Json()) : Json();
    return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

} // namespace

const FutureProviderFamily<std::vector<Json>, QString> playerTeamIdsProvider(&membershipsLoad);

void reloadPlayerTeamIds(ProviderContainer& container, const QString& playerId) { container.invalidate(playerTeamIdsProvider(playerId)); }
const FutureProviderFamily<std::vector<PlayerSportModel>, QString> playerSportsProvider(&sportsLoad);

QCoro::Task<bool> TogglePlayerTeam::toggle(std::vector<Json> memberships, QString playerId, QString teamId) {
    // Made before the first co_await: it holds the keep-alive link until the coroutine ends,
    // across the service call.
    RosterMutationCall call(ref());
    setState(AsyncValue<std::monostate>::loading());
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    // The iterator stays valid over the awaits because `memberships` is taken by value and lives
    // in the coroutine frame.
    const auto found = std::find_if(memberships.begin(), memberships.end(),
                                    [&teamId](const Json& m) { return membershipText(m, "team_id") == teamId; });
    std::exception_ptr failure;
    try {
        if (found != memberships.end()) {
            // Removal goes by the membership row, not by the team: with {"id": "m7", "team_id":
            // "t2"} and teamId "t2", the id sent is "m7".
            const QString membershipId = membershipText(*found, "id");
            svc::log(QStringLiteral("[TogglePlayerTeam] Removing player ") + playerId + QStringLiteral(" from team ") + teamId +
                     QStringLiteral(" (junction: ") + membershipId + QStringLiteral(")"));
            co_await service->removePlayerFromTeamById(membershipId);
        } else {
            svc::log(QStringLiteral("[TogglePlayerTeam] Adding player ") + playerId + QStringLiteral(" to team ") + teamId);
            co_await service->addPlayerToTeam(playerId, teamId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        svc::log(QStringLiteral("[TogglePlayerTeam] Error toggling team membership: ") + exceptionText(failure));
        // The state is set only on a live holder; the log line and the false result come either
        // way.
        if (call.alive()) setState(AsyncValue<std::monostate>::error(failure));
        co_return false;
    }
    // The change has already been written, so the answer is true even when the holder is gone; the
    // refreshes are skipped, since the container may be used only while the call is alive.
    if (!call.alive()) co_return true;
    ProviderContainer& container = call.container();
    spawn(container.notifier(teamsProvider).refresh(), "TeamsNotifier.refresh");
    spawn(container.notifier(teamProvider(teamId)).refresh(), "TeamNotifier.refresh");
    container.invalidate(playerTeamIdsProvider(playerId));
    setState(AsyncValue<std::monostate>::data({}));
    co_return true;
}

const NotifierProvider<TogglePlayerTeam> togglePlayerTeamProvider;

} // namespace kv
