/*
 * Computes load figures at two levels. The team and coach holders each reduce their source to a
 * list of player ids and pass it to _readinessFor, which requests all windows together and hands
 * the rows to the readiness assessment. The single-player ACWR holder works on the rows of the
 * player load holder. The levels treat failure differently: a group summary absorbs one player's
 * failed request, while a single-player holder logs the error and passes it on.
 */
#include "app/providers/load_management/load_management_provider.h"

#include "app/models/coach_player_list_item.h"
#include "app/models/team_player_model.h"
#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/load_management_service.h"
#include "app/models/load_management/readiness_assessment.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "app/services/team_service.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <QHash>

namespace kv {

namespace {

// Used only when a player has no rows at all. Rows too old for the acute window still go through
// the real calculation, which returns a larger map.
Json noDataAcwr() {
    return Json{{"hmld_acwr", 0.0},  {"explosive_acwr", 0.0}, {"combined_acwr", 0.0}, {"risk_level", "INSUFFICIENT_DATA"},
                {"acute_hmld", 0.0}, {"chronic_hmld", 0.0},   {"sessions_7d", 0},      {"sessions_28d", 0}};
}

QCoro::Task<Json> teamReadinessLoad(Ref ref, QString teamId) {
    const std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    const std::vector<TeamPlayerModel> members = co_await service->getTeamPlayers(teamId);
    // Members without a player id have no rows to ask for and are left out of the count.
    std::vector<QString> ids;
    ids.reserve(members.size());
    for (const TeamPlayerModel& m : members)
        if (m.player_id) ids.push_back(*m.player_id);
    co_return co_await _readinessFor(ref, std::move(ids));
}

QCoro::Task<Json> coachReadinessLoad(Ref ref) {
    // Watched rather than read, so a change of the roster runs this again.
    const std::vector<CoachPlayerListItem> roster = co_await watchValue(ref, coachPlayersProvider);
    std::vector<QString> ids;
    ids.reserve(roster.size());
    for (const CoachPlayerListItem& item : roster)
        if (item.player.id) ids.push_back(*item.player.id);
    co_return co_await _readinessFor(ref, std::move(ids));
}

QCoro::Task<std::vector<SessionDataModel>> playerLoadLoad(Ref ref, QString playerId) {
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    try {
        co_return co_await service->getPlayerLoadWindow(playerId);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error fetching player load: ") + exceptionText(e));
        // Rethrown so that the holder ends in an error instead of looking like a player without
        // sessions.
        throw;
    }
}

QCoro::Task<Json> playerAcwrLoad(Ref ref, QString playerId) {
    try {
        const FutureProvider<std::vector<SessionDataModel>> load = playerLoadProvider(playerId);
        // Takes the rows from the load holder, not from the service, so both holders work on the
        // same fetch.
        const std::vector<SessionDataModel> rows = co_await ref.container().future(load);
        if (rows.empty()) co_return noDataAcwr();
        co_return LoadManagementService::calculateEnhancedACWR(rows);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error calculating ACWR: ") + exceptionText(e));
        throw;
    }
}

// One player's window; a failure is logged and counts as no rows.
QCoro::Task<std::vector<SessionDataModel>> windowOrEmpty(std::shared_ptr<SessionDataService> service, QString playerId) {
    // Catching here, inside each player's own task, keeps one failed request from ending the loop
    // that awaits them all.
    try {
        co_return co_await service->getPlayerLoadWindow(playerId);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error fetching sessions for player ") + playerId + QStringLiteral(": ") + exceptionText(e));
    }
    co_return std::vector<SessionDataModel>{};
}

} // namespace

QCoro::Task<Json> _readinessFor(Ref ref, std::vector<QString> playerIds) {
    // Distinct ids in first-seen order (a repeated id's rows would be the same).
    std::vector<QString> ids;
    // Ids A, B, A become A, B; without this the repeated player would be counted twice in the
    // totals.
    QHash<QString, size_t> seen;
    for (QString& id : playerIds) {
        if (seen.contains(id)) continue;
        seen.insert(id, ids.size());
        ids.push_back(std::move(id));
    }
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    // Tasks start at once: every request is on its way before the first is awaited.
    std::vector<QCoro::Task<std::vector<SessionDataModel>>> requests;
    requests.reserve(ids.size());
    for (const QString& id : ids) requests.push_back(windowOrEmpty(service, id));

    PlayerRowsList rowsByPlayer;
    PlayerLastSessionDates latest;
    rowsByPlayer.reserve(ids.size());
    // Awaited in id order, whichever request finishes first, so requests[i] belongs to ids[i].
    for (size_t i = 0; i < ids.size(); ++i) {
        std::vector<SessionDataModel> rows = co_await std::move(requests[i]);
        // The window is newest first, so the front row gives the last session. This must come
        // before the next line, which moves the rows and the id away. No rows or an undated front
        // row gives no date.
        latest.insert(ids[i], rows.empty() ? std::nullopt : loadRowDate(rows.front()));
        rowsByPlayer.emplace_back(ids[i], std::move(rows));
    }
    co_return ReadinessAssessment::getTeamReadiness(rowsByPlayer, latest);
}

// The loaders are stored as function pointers and run later, so playerAcwrLoad may use
// playerLoadProvider although it is defined further down.
const FutureProviderFamily<Json, QString> teamReadinessProvider(QStringLiteral("teamReadinessProvider"), &teamReadinessLoad);
const FutureProvider<Json> coachReadinessProvider(QStringLiteral("coachReadinessProvider"), &coachReadinessLoad);
const FutureProviderFamily<Json, QString> playerACWRProvider(QStringLiteral("playerACWRProvider"), &playerAcwrLoad);
const FutureProviderFamily<std::vector<SessionDataModel>, QString> playerLoadProvider(QStringLiteral("playerLoadProvider"),
                                                                                      &playerLoadLoad);

} // namespace kv
