/*
 * Loads the coach's players and derives the other player views from that one list. rosterLoad
 * fetches the rows for the signed-in user, and coachPlayerListItems turns them into list items
 * with a performance snapshot. The browseable list and the lookup by id watch coachPlayersProvider
 * instead of calling the service, so invalidating the roster renews them as well.
 */
#include "app/providers/players_provider.h"

#include "app/models/player_performance.h"
#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/service_support.h"
#include "app/services/team_service.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <algorithm>

namespace kv {

// Gives null when the player has neither load figures nor any history. The risk level, last
// session date and total distance only help decide that and are not copied into the snapshot.
std::shared_ptr<const PlayerPerformance> playerPerformanceSnapshot(const PlayerModel& p) {
    const double acwr = p.acwr_current.value_or(0);
    const double acute = p.hmld_7d_avg.value_or(0);
    const double chronic = p.hmld_28d_avg.value_or(0);
    const int64_t sessions = p.session_count.value_or(0);
    // A missing figure and a 0 count the same. An acute load of 120 alone is enough for a
    // snapshot, whose ratio and chronic load are then 0.
    const bool loadFigures = acwr > 0 || acute > 0 || chronic > 0 || !p.load_risk_level.value_or(QString()).isEmpty();
    const bool history = sessions >= 1 || p.last_session_date.has_value() || p.total_distance_m.value_or(0) > 0;
    if (!loadFigures && !history) return nullptr;
    auto snapshot = std::make_shared<PlayerPerformance>();
    snapshot->sessionCount = sessions;
    snapshot->acwr = acwr;
    snapshot->acuteLoad = acute;
    snapshot->chronicLoad = chronic;
    return snapshot;
}

// A player without the generic flag counts as a real one, the same rule rosterBrowseable filters
// by, so the two agree.
int64_t squadPlayerCount(const std::vector<CoachPlayerListItem>& roster) {
    return std::count_if(roster.begin(), roster.end(),
                         [](const CoachPlayerListItem& item) { return !item.player.is_generic.value_or(false); });
}

std::vector<CoachPlayerListItem> coachPlayerListItems(std::vector<CoachPlayerWithTeams> rows) {
    std::vector<CoachPlayerListItem> items;
    items.reserve(rows.size());
    for (CoachPlayerWithTeams& row : rows) {
        CoachPlayerListItem item;
        // The snapshot and the date must be taken before the player is moved out of the row on the
        // lines below.
        item.performance = playerPerformanceSnapshot(row.player);
        item.lastSessionDate = row.player.last_session_date;
        item.player = std::move(row.player);
        item.memberships = std::move(row.teams);
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

QCoro::Task<std::vector<CoachPlayerListItem>> rosterLoad(Ref ref) {
    // Watched, so a change of user loads the roster again; the service is only read.
    const std::optional<UserModel> user = ref.watch(userStateProvider);
    if (!user) throw ServiceException(QStringLiteral("User not authenticated"));
    svc::log(QStringLiteral("[coachPlayersProvider] Fetching players for coach: ") + user->id.value_or(QStringLiteral("null")));
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    try {
        // A user without an id is refused inside the try and therefore logged, whereas having no
        // user at all throws before anything is logged.
        if (!user->id || user->id->isEmpty()) throw ServiceException(QStringLiteral("User not authenticated"));
        std::vector<CoachPlayerWithTeams> rows = co_await service->getCoachPlayers(*user->id);
        svc::log(QStringLiteral("[coachPlayersProvider] Found ") + QString::number(rows.size()) + QStringLiteral(" players"));
        co_return coachPlayerListItems(std::move(rows));
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[coachPlayersProvider] Error fetching players: ") + exceptionText(e));
        throw;
    }
}

QCoro::Task<std::vector<CoachPlayerListItem>> rosterBrowseable(Ref ref) {
    // This is the provider's own copy of the list, so its items can be moved out while filtering.
    std::vector<CoachPlayerListItem> roster = co_await watchValue(ref, coachPlayersProvider);
    std::vector<CoachPlayerListItem> kept;
    kept.reserve(roster.size());
    for (CoachPlayerListItem& item : roster)
        if (!item.player.is_generic.value_or(false)) kept.push_back(std::move(item));
    co_return kept;
}

// Searches the whole roster, generic players included, and returns a copy of the first match. An
// id that is not on the coach's roster gives none rather than an error.
QCoro::Task<std::optional<PlayerModel>> rosterPlayerById(Ref ref, QString id) {
    const std::vector<CoachPlayerListItem> roster = co_await watchValue(ref, coachPlayersProvider);
    for (const CoachPlayerListItem& item : roster)
        if (item.player.id == id) co_return item.player;
    co_return std::nullopt;
}

} // namespace

const FutureProvider<std::vector<CoachPlayerListItem>> coachPlayersProvider(&rosterLoad);
const FutureProvider<std::vector<CoachPlayerListItem>> browseablePlayersProvider(&rosterBrowseable);
const FutureProviderFamily<std::optional<PlayerModel>, QString> playerByIdProvider(&rosterPlayerById);
const NotifierProvider<PlayerSortOrder> playerSortOrderProvider;
const NotifierProvider<PlayerTeamFilter> playerTeamFilterProvider;

} // namespace kv
