/*
 * Supplies the data behind a player's statistics: the rows in a chosen day window, the session
 * types that occur, load and readiness figures, and the return-to-play plan. Each loader is a
 * coroutine registered as a provider family keyed by player id. The window comes from
 * playerStatsFilterProvider, while the load figures build on playerSessionsProvider and so share
 * its rows. The two list loaders turn errors into empty lists; the load figures and the plan let
 * them through.
 */
#include "app/providers/player_performance/player_stats_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/service_providers.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/readiness_assessment.h"
#include "app/services/return_to_play_service.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <algorithm>
#include <set>

namespace kv {

namespace {

constexpr int kStatsRowLimit = 2000;
constexpr int kLoadMetricsRows = 28;

QCoro::Task<std::vector<SessionDataModel>> filteredSessionsLoad(Ref ref, QString playerId) {
    // The filter is watched, so a new number of days runs this load again; the service is just
    // read and does not trigger one.
    const PlayerStatsFilterState filter = ref.watch(playerStatsFilterProvider(playerId));
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    const std::optional<DateTime> since = playerStatsSince(filter, Clock::instance().now().toLocal());
    try {
        // The await has to stay inside the try block, since a failed query throws here and not
        // when the call is made.
        co_return co_await service->getSessionDataByPlayer(playerId, kStatsRowLimit, since);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error fetching player stats: ") + exceptionText(e));
    }
    co_return std::vector<SessionDataModel>{};
}

QCoro::Task<std::vector<QString>> sessionTypesLoad(Ref ref, QString playerId) {
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    std::vector<SessionDataModel> rows;
    try {
        // No start date is passed, so the types come from the player's whole history, up to the
        // row limit, and do not change with the filter.
        rows = co_await service->getSessionDataByPlayer(playerId, kStatsRowLimit);
    } catch (const std::exception&) {
        co_return std::vector<QString>{};
    }
    std::set<QString> types; // QString's < compares code units
    for (const SessionDataModel& r : rows)
        if (r.session_type && !r.session_type->isEmpty()) types.insert(*r.session_type);
    co_return std::vector<QString>(types.begin(), types.end());
}

QCoro::Task<PlayerLoadMetrics> loadMetricsLoad(Ref ref, QString playerId) {
    const PlayerSessionsKey key{kLoadMetricsRows, playerId};
    const std::vector<SessionDataModel> rows = co_await watchValue(ref, playerSessionsProvider(key));
    if (rows.empty()) co_return PlayerLoadMetrics{};
    // The newest row by date; a row without any date counts as now.
    const DateTime now = Clock::instance().now();
    const auto dateOf = [&now](const SessionDataModel& r) { return loadRowDate(r).value_or(now); };
    // The list is not empty here, so the result can be dereferenced. On equal dates max_element
    // keeps the first row.
    const auto newest = std::max_element(rows.begin(), rows.end(), [&](const SessionDataModel& a, const SessionDataModel& b) {
        return dateOf(a).isBefore(dateOf(b));
    });
    // The row's own date is taken again without the fallback: if a row without a date was chosen
    // as newest, latest stays empty and is passed on that way.
    const std::optional<DateTime> latest = loadRowDate(*newest);
    const ReadinessResult readiness = ReadinessAssessment::assess(rows, latest);
    PlayerLoadMetrics m;
    m.fatigueValue = CoreLoadMetrics::calculateFatigueIndex(rows, latest);
    m.recoveryValue = CoreLoadMetrics::calculateRecoveryScore(rows, latest);
    m.readiness = readiness.readiness.isEmpty() ? QStringLiteral("UNKNOWN") : readiness.readiness;
    m.recommendation = readiness.recommendation;
    co_return m;
}

QCoro::Task<std::optional<ReturnToPlayProgression>> rtpProgressionLoad(Ref ref, QString playerId) {
    // The service lives in the coroutine's frame, so it outlasts the wait for its own query.
    ReturnToPlayService service(ref.read(graphQLClientProvider));
    co_return co_await service.getProgression(playerId);
}

} // namespace

std::optional<DateTime> playerStatsSince(const PlayerStatsFilterState& filter, const DateTime& now) {
    if (filter.days < 1) return std::nullopt;
    return now.subtract(Duration::fromDays(filter.days));
}

QString PlayerLoadMetrics::toString() const {
    return QStringLiteral("PlayerLoadMetrics(fatigue: %1, recovery: %2, readiness: %3, recommendation: %4)")
        .arg(fatigueValue)
        .arg(recoveryValue)
        .arg(readiness, recommendation.value_or(QStringLiteral("null")));
}

const NotifierProviderFamily<PlayerStatsFilter, QString> playerStatsFilterProvider;
const FutureProviderFamily<std::vector<SessionDataModel>, QString> playerFilteredSessionsProvider(
    QStringLiteral("playerFilteredSessionsProvider"), &filteredSessionsLoad);
const FutureProviderFamily<std::vector<QString>, QString> playerSessionTypesProvider(QStringLiteral("playerSessionTypesProvider"),
                                                                                    &sessionTypesLoad);
const FutureProviderFamily<PlayerLoadMetrics, QString> playerLoadMetricsProvider(QStringLiteral("playerLoadMetricsProvider"),
                                                                                 &loadMetricsLoad);
const FutureProviderFamily<std::optional<ReturnToPlayProgression>, QString> playerRTPProgressionProvider(
    QStringLiteral("playerRTPProgressionProvider"), &rtpProgressionLoad);

// The loader watches nothing, so a changed plan does not start it again by itself; dropping the
// cached result does.
void reloadPlayerRTPProgression(ProviderContainer& container, const QString& playerId) {
    container.invalidate(playerRTPProgressionProvider(playerId));
}

} // namespace kv
