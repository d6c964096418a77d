/*
 * Finds the players that the comparison selector can offer for the chosen sessions, and tells
 * whether they are still loading. Both functions choose their source by the number of sessions,
 * and the two must keep the same split or the loading flag would describe the wrong source. Teams
 * supply the names but do not count towards the loading flag.
 */
#include "app/providers/session_comparison/compare_picker_players.h"

#include "app/models/team_model.h"
#include "app/providers/session_comparison/session_comparison_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/teams_provider.h"

namespace kv {

std::vector<ComparePickerPlayer> eligibleComparePlayers(Ref& ref, const std::vector<QString>& sessionIds) {
    const AsyncValue<std::vector<TeamModel>> teams = ref.watch(teamsProvider);
    PlayerNameMap names;
    // Until the teams have loaded the map is empty; the watch runs this again when they arrive.
    if (teams.kind() == AsyncValue<std::vector<TeamModel>>::Kind::data) names = comparePlayerNameMapFromTeams(*teams.valueOrNull());
    // The summary provider gives an empty summary for fewer than two sessions, so a single session
    // has to be read from its aggregates.
    if (sessionIds.size() < 2) {
        const AsyncValue<std::vector<SessionMetricsAggregate>> one = ref.watch(multipleSessionDataProvider(sessionIds));
        if (one.kind() != AsyncValue<std::vector<SessionMetricsAggregate>>::Kind::data) return {};
        return unionComparePickerPlayers(*one.valueOrNull(), names);
    }
    const AsyncValue<SessionComparisonSummary> summary = ref.watch(sessionComparisonSummaryProvider(sessionIds));
    if (summary.kind() != AsyncValue<SessionComparisonSummary>::Kind::data) return {};
    return unionComparePickerPlayers(summary.valueOrNull()->aggregates, names);
}

bool comparePlayersLoading(Ref& ref, const std::vector<QString>& sessionIds) {
    if (sessionIds.empty()) return false;
    // While the metadata loads, the second source is not watched here; the next run gets to it.
    if (ref.watch(compareSessionMetaProvider(sessionIds)).isLoading()) return true;
    if (sessionIds.size() < 2) return ref.watch(multipleSessionDataProvider(sessionIds)).isLoading();
    return ref.watch(sessionComparisonSummaryProvider(sessionIds)).isLoading();
}

const ProviderFamily<std::vector<ComparePickerPlayer>, std::vector<QString>> eligibleComparePlayersProvider(
    [](Ref& ref, const std::vector<QString>& ids) { return eligibleComparePlayers(ref, ids); });
const ProviderFamily<bool, std::vector<QString>> comparePlayersLoadingProvider(
    [](Ref& ref, const std::vector<QString>& ids) { return comparePlayersLoading(ref, ids); });

} // namespace kv
