/*
 * Marks the cached data that a change to a player has made stale, leaving the reading to the
 * providers. Edits and team changes both end in reloadPlayerRoster, whose roster is also the
 * source of the single player lookup.
 */
#include "app/providers/players/player_record.h"

#include "app/providers/players_provider.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"

namespace kv {

void playerRecordEdited(ProviderContainer& container, const std::optional<QString>& playerId,
                        const std::optional<QString>& teamId) {
    // Done before the check of the player id, so the team is invalidated even when there is no
    // stored player.
    if (teamId) container.invalidate(teamProvider(*teamId));
    if (!playerId) return;
    container.invalidate(playerSportsProvider(*playerId));
    reloadPlayerRoster(container);
}

void playerRecordTeamsChanged(ProviderContainer& container, const QString& playerId, const std::optional<QString>& teamId) {
    container.invalidate(playerTeamIdsProvider(playerId));
    if (teamId) container.invalidate(teamProvider(*teamId));
    reloadPlayerRoster(container);
}

void reloadPlayerRoster(ProviderContainer& container) { container.invalidate(coachPlayersProvider); }

void reloadPlayerRecord(ProviderContainer& container, const QString& playerId) {
    container.invalidate(playerByIdProvider(playerId));
}

// Unlike the functions above, it awaits the refresh, so the caller can tell when it is over.
QCoro::Task<void> refreshPlayerRecordTeam(ProviderContainer* container, QString teamId) {
    co_await container->notifier(teamProvider(teamId)).refresh();
}

} // namespace kv
