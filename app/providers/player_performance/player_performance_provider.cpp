/*
 * Loads a player's rows and turns them into a performance summary, personal bests and a trend of
 * the acute to chronic load ratio. The summary and the bests first take a category scope, then
 * fetch rows, then let the scope narrow them; the trend skips the scope and fetches its own date
 * range. The calculations are plain functions over row vectors, kept apart from the coroutines
 * that fetch. They rely on rows arriving newest first, except the ratio history, which sorts for
 * itself. The holders at the end bind each loader to a player id, and the reload function
 * invalidates them together with related holders.
 */
#include "app/providers/player_performance/player_performance_provider.h"

#include "app/providers/player_performance/player_cohort_comparison_provider.h"
#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/player_performance/player_stats_provider.h"
#include "app/providers/player_performance/player_team_comparison_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/match_relative_intensity.h"
#include "app/models/load_management/personal_best_guard.h"
#include "app/models/load_management/readiness_assessment.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <algorithm>

namespace kv {

namespace {

// Serves both as the limit of the recent query and as the cut taken from the all-time rows once a
// category has narrowed them, so both paths yield a recent list of at most the same length.
constexpr int kRecentRows = 28;
constexpr int kAllTimeRows = 1000;
constexpr int64_t kTrendSeconds = CoreLoadMetrics::kChronicSeconds;

// A free coroutine with by-value parameters: they are copied into the coroutine frame and stay
// valid across the await, whatever happens to the caller's scope object.
QCoro::Task<_ScopedSessions> applyScope(_CategoryScope scope, Ref ref, std::vector<SessionDataModel> allTime,
                                        std::vector<SessionDataModel> recent) {
    // Returns before the category map is awaited, so a failing category load cannot fail an
    // unscoped read. The result lists recent first, the reverse of the parameter order.
    if (!scope.category) co_return _ScopedSessions{std::move(recent), std::move(allTime)};
    const SessionCategoryMap categories = co_await watchValue(ref, playerSessionCategoriesProvider(scope.playerId));
    co_return _CategoryScope::scope(scope.category, categories, std::move(allTime), std::move(recent));
}

QCoro::Task<PlayerHistoryRows> sessionHistoryLoad(Ref ref, QString playerId) {
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    PlayerHistoryRows history;
    history.recent = co_await service->getSessionDataByPlayer(playerId, kRecentRows);
    // A player without recent rows has no older ones either, so the larger query is spared.
    if (history.recent.empty()) co_return history;
    history.allTime = co_await service->getSessionDataByPlayer(playerId, kAllTimeRows);
    co_return history;
}

QCoro::Task<PlayerPerformance> performanceLoad(Ref ref, QString playerId) {
    try {
        // Taken before the rows are awaited, so the category load can overlap with the row load
        // instead of following it.
        const _CategoryScope scope = _CategoryScope::watch(ref, playerId);
        PlayerHistoryRows history = co_await watchValue(ref, _playerSessionHistoryProvider(playerId));
        // Leaves before the scope is applied: a player without rows gets the empty summary even if
        // the category load would fail.
        if (history.recent.empty()) {
            svc::log(QStringLiteral("No session data found for player: ") + playerId);
            co_return PlayerPerformance::empty();
        }
        // Rows come newest first, so the front one carries the latest date. This line and the two
        // below must stay ahead of apply, which moves both lists away.
        const std::optional<DateTime> latest = loadRowDate(history.recent.front());
        const ReadinessResult readiness = ReadinessAssessment::assess(history.allTime, latest);
        const std::optional<MatchBaseline> baseline = MatchBaseline::fromHistory(history.allTime);
        _ScopedSessions scoped = co_await scope.apply(std::move(history.allTime), std::move(history.recent));
        std::shared_ptr<const MatchBaseline> sharedBaseline =
            baseline ? std::make_shared<const MatchBaseline>(*baseline) : nullptr;
        co_return PlayerPerformance::fromSessionData(std::move(scoped.recent), std::move(sharedBaseline), readiness.recommendation,
                                                     readiness.acuteLoad, readiness.chronicLoad, readiness.acwr);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error fetching player performance: ") + exceptionText(e));
        throw;
    }
}

QCoro::Task<std::vector<ACWRDataPoint>> acwrHistoryLoad(Ref ref, QString playerId) {
    try {
        const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
        const DateTime now = Clock::instance().now().toLocal();
        // The plotted 28 days and the 28 before them, so every point's chronic window is whole.
        std::vector<SessionDataModel> rows =
            co_await service->getSessionDataByPlayer(playerId, kAllTimeRows, now.subtract(Duration::fromSeconds(2 * kTrendSeconds)));
        // The clock is read again because the query took time. The later now only moves the start
        // of the plotted range forward, so the rows fetched from the earlier now still cover its
        // first chronic window.
        co_return acwrTrendOf(std::move(rows), Clock::instance().now().toLocal());
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error fetching ACWR history: ") + exceptionText(e));
        throw;
    }
}

QCoro::Task<PersonalBests> personalBestsLoad(Ref ref, QString playerId) {
    try {
        const _CategoryScope scope = _CategoryScope::watch(ref, playerId);
        const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
        std::vector<SessionDataModel> rows = co_await service->getSessionDataByPlayer(playerId, kAllTimeRows);
        if (rows.empty()) co_return PersonalBests{};
        // The bests use only the all-time list, so an empty vector fills the recent slot.
        std::vector<SessionDataModel> noRecent;
        const _ScopedSessions scoped = co_await scope.apply(std::move(rows), std::move(noRecent));
        // Rows may exist while none belongs to the chosen category; the result is then the same
        // zero bests as for a player without rows.
        if (scoped.allTime.empty()) co_return PersonalBests{};
        co_return PersonalBests::fromSessionData(scoped.allTime);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error fetching personal bests: ") + exceptionText(e));
        throw;
    }
}

// Keeps the first row holding the strictly greatest positive value.
template <typename V, typename Get>
void bestOf(const std::vector<SessionDataModel>& rows, V& best, std::optional<DateTime>& date, std::optional<QString>& session,
            Get value, bool speedGuard = false) {
    // Since best starts at 0 and only a greater value replaces it, missing metrics read as 0 never
    // win. With 8.1, 8.4 and 8.4 in row order, the first 8.4 supplies the date and session.
    for (const SessionDataModel& r : rows) {
        // The guard drops a row for top speed only; the same row can still hold the best distance
        // or any other metric.
        if (speedGuard && (PersonalBestGuard::isFlagged(r) || r.max_speed_ms.value_or(0) > PersonalBestGuard::kMaxPlausibleSpeedMs))
            continue;
        const V v = value(r);
        if (!(v > best)) continue;
        best = v;
        date = loadRowDate(r);
        session = r.session_id;
    }
}

} // namespace

_CategoryScope _CategoryScope::watch(const Ref& ref, const QString& playerId) {
    _CategoryScope s;
    s.category = ref.watch(playerAnalyticsUIProvider).playingCategory;
    s.playerId = playerId;
    s.ref_ = ref;
    // Started now, while the rows load; kept for the run.
    if (s.category) ref.read(playerSessionCategoriesProvider(playerId));
    return s;
}

QCoro::Task<_ScopedSessions> _CategoryScope::apply(std::vector<SessionDataModel> allTime,
                                                   std::vector<SessionDataModel> recent) const {
    // Passes a copy of this scope, so the returned task does not depend on the object it was
    // called on.
    return applyScope(*this, ref_, std::move(allTime), std::move(recent));
}

_ScopedSessions _CategoryScope::scope(const std::optional<QString>& category, const SessionCategoryMap& categories,
                                      std::vector<SessionDataModel> allTime, std::vector<SessionDataModel> recent) {
    if (!category) return {std::move(recent), std::move(allTime)};
    _ScopedSessions out;
    for (SessionDataModel& r : allTime) {
        // A row without a session id cannot be looked up, so it falls out as soon as a category is
        // chosen, as does a row whose session is not in the map.
        if (!r.session_id) continue;
        const auto it = categories.find(*r.session_id);
        if (it == categories.end() || it->second != *category) continue;
        out.allTime.push_back(std::move(r));
    }
    // Filtering keeps the order, so the front rows are still the newest. With 40 matching rows the
    // recent list gets 28, with 12 it gets all 12.
    const size_t n = std::min<size_t>(out.allTime.size(), kRecentRows);
    out.recent.assign(out.allTime.begin(), out.allTime.begin() + std::ptrdiff_t(n));
    return out;
}

QString ACWRDataPoint::toString() const {
    return QStringLiteral("ACWRDataPoint(date: %1, acwr: %2)").arg(date.toIso8601String()).arg(acwr);
}

std::vector<ACWRDataPoint> acwrHistoryOf(std::vector<SessionDataModel> rows, const DateTime& now) {
    struct Dated {
        DateTime date;
        int64_t at;
        // Points into the by-value rows vector, which must not be resized or moved while these
        // entries are in use.
        const SessionDataModel* row;
    };
    std::vector<Dated> order;
    order.reserve(rows.size());
    for (const SessionDataModel& r : rows) {
        const DateTime date = loadRowDate(r).value_or(now);
        order.push_back({date, date.microsecondsSinceEpoch(), &r});
    }
    // The window cursors below need ascending dates; stable sorting keeps rows with equal dates in
    // the order they came in.
    std::stable_sort(order.begin(), order.end(), [](const Dated& a, const Dated& b) { return a.at < b.at; });

    // The rows the ratio counts (plausible and dated), in date order, with running sums.
    std::vector<int64_t> at;
    // The leading zero makes the sum of rows i up to but excluding j equal to sum[j] - sum[i].
    // Distances 100, 50 and 200 give 0, 100, 150, 350, so the last two rows add up to 350 - 100 =
    // 250.
    std::vector<double> hmld{0.0}, explosive{0.0};
    at.reserve(order.size());
    hmld.reserve(order.size() + 1);
    explosive.reserve(order.size() + 1);
    for (const Dated& d : order) {
        // Rows skipped here add no load but remain in order, so each still gets its own point
        // below.
        if (!CoreLoadMetrics::_isPlausibleForLoad(*d.row) || !loadRowDate(*d.row)) continue;
        at.push_back(d.at);
        hmld.push_back(hmld.back() + d.row->hmld_distance_m.value_or(0.0));
        explosive.push_back(explosive.back() + d.row->explosive_distance_m.value_or(0.0));
    }

    // Scaled to microseconds to match the stored timestamps.
    constexpr int64_t kAcute = CoreLoadMetrics::kAcuteSeconds * 1000000;
    constexpr int64_t kChronic = CoreLoadMetrics::kChronicSeconds * 1000000;
    const size_t n = at.size();
    // Indexes into the counted rows. Dates ascend, so the cursors only move forward and the loop
    // stays linear after the sort. The chronic window is chronicStart up to end, the acute one
    // acuteStart up to end, with end excluded.
    size_t end = 0, chronicStart = 0, acuteStart = 0;
    std::vector<ACWRDataPoint> points;
    points.reserve(order.size());
    for (const Dated& d : order) {
        // Windows [t - 28 d, t] and [t - 7 d, t], both ends inclusive.
        while (end < n && at[end] <= d.at) ++end;
        while (chronicStart < n && at[chronicStart] < d.at - kChronic) ++chronicStart;
        while (acuteStart < n && at[acuteStart] < d.at - kAcute) ++acuteStart;
        // Stays 0 when the chronic window is empty or all its rows also lie in the acute window.
        double combined = 0;
        // A ratio needs chronic rows dated before the acute window.
        if (end > chronicStart && acuteStart > chronicStart) {
            const size_t acuteFrom = std::min(acuteStart, end);
            // Dividing the 28-day sum by 4 gives a weekly average comparable with the 7-day sum.
            // With 4000 m in 28 days, 1500 m of it in the last 7, the average is 1000 and the
            // ratio 1500 / 1000 = 1.5.
            const double chronicH = (hmld[end] - hmld[chronicStart]) / 4, chronicE = (explosive[end] - explosive[chronicStart]) / 4;
            const double acuteH = hmld[end] - hmld[acuteFrom], acuteE = explosive[end] - explosive[acuteFrom];
            const double hmldAcwr = chronicH > 0 ? acuteH / chronicH : 0.0;
            const double explosiveAcwr = chronicE > 0 ? acuteE / chronicE : 0.0;
            // Ratios of 1.5 and 1.0 blend to 0.7 * 1.5 + 0.3 * 1.0 = 1.35. Without explosive
            // distance in the chronic window the first ratio counts in full, 1.5 rather than 1.05.
            combined = chronicE > 0 ? 0.7 * hmldAcwr + 0.3 * explosiveAcwr : hmldAcwr;
        }
        // Rows with the same timestamp get the same ratio, because end has already passed all of
        // them.
        points.push_back({d.date, combined});
    }
    return points;
}

std::vector<ACWRDataPoint> acwrTrendOf(std::vector<SessionDataModel> rows, const DateTime& now) {
    std::vector<ACWRDataPoint> points;
    if (rows.empty()) return points;
    const DateTime from = now.subtract(Duration::fromSeconds(kTrendSeconds));
    // Must run before rows is moved into the history call below.
    const double today = CoreLoadMetrics::enhancedACWR(loadRowRefs(rows), now).combinedAcwr;
    // The history is computed over all rows first and filtered afterwards; dropping old rows
    // earlier would shorten the chronic windows of the points that remain. Both limits are
    // inclusive, and rows dated after now give no point.
    for (const ACWRDataPoint& p : acwrHistoryOf(std::move(rows), now))
        if (!p.date.isBefore(from) && !p.date.isAfter(now)) points.push_back(p);
    // Older rows alone do not produce a lone point for today. Otherwise the last point may already
    // be dated now, as an undated row is, and then its ratio is replaced instead of a second point
    // being added.
    if (points.empty()) return points;
    // The trend ends on today's ratio, the one the ring shows.
    if (points.back().date == now) points.back().acwr = today;
    else points.push_back({now, today});
    return points;
}

PersonalBests PersonalBests::fromSessionData(const std::vector<SessionDataModel>& rows) {
    PersonalBests b;
    // The trailing true turns on the speed guard; the other five metrics are taken without it.
    bestOf(rows, b.maxSpeed, b.maxSpeedDate, b.maxSpeedSessionId, [](const SessionDataModel& r) { return r.max_speed_ms.value_or(0.0); },
           true);
    bestOf(rows, b.maxDistance, b.maxDistanceDate, b.maxDistanceSessionId,
           [](const SessionDataModel& r) { return r.total_distance_m.value_or(0.0); });
    bestOf(rows, b.maxHmld, b.maxHmldDate, b.maxHmldSessionId, [](const SessionDataModel& r) { return r.hmld_distance_m.value_or(0.0); });
    bestOf(rows, b.maxHie, b.maxHieDate, b.maxHieSessionId, [](const SessionDataModel& r) { return r.hie_count.value_or(0); });
    bestOf(rows, b.maxAccelerations, b.maxAccelerationsDate, b.maxAccelerationsSessionId,
           [](const SessionDataModel& r) { return r.accelerations_3ms.value_or(0); });
    bestOf(rows, b.maxHsr, b.maxHsrDate, b.maxHsrSessionId, [](const SessionDataModel& r) { return r.hsr_distance_m.value_or(0.0); });
    return b;
}

QString PersonalBests::toString() const {
    return QStringLiteral("PersonalBests(maxSpeed: %1, maxDistance: %2, maxHmld: %3, maxHie: %4, maxAccelerations: %5, maxHsr: %6)")
        .arg(maxSpeed)
        .arg(maxDistance)
        .arg(maxHmld)
        .arg(maxHie)
        .arg(maxAccelerations)
        .arg(maxHsr);
}

// The header's extern declarations give these const objects external linkage; without them, const
// at namespace scope would keep each one local to this file.
const FutureProviderFamily<PlayerHistoryRows, QString> _playerSessionHistoryProvider(
    QStringLiteral("_playerSessionHistoryProvider"), &sessionHistoryLoad);
const FutureProviderFamily<PlayerPerformance, QString> playerPerformanceProvider(QStringLiteral("playerPerformanceProvider"),
                                                                                 &performanceLoad);
const FutureProviderFamily<std::vector<ACWRDataPoint>, QString> playerACWRHistoryProvider(QStringLiteral("playerACWRHistoryProvider"),
                                                                                          &acwrHistoryLoad);
const FutureProviderFamily<PersonalBests, QString> playerPersonalBestsProvider(QStringLiteral("playerPersonalBestsProvider"),
                                                                               &personalBestsLoad);

std::optional<double> personalBestTopSpeed(ProviderContainer& container, const QString& playerId) {
    const PersonalBests* bests = container.read(playerPersonalBestsProvider(playerId)).valueOrNull();
    // No value yet and a best still at its starting 0 give the same answer, so callers never
    // receive a speed of 0.
    if (!bests || bests->maxSpeed <= 0) return std::nullopt;
    return bests->maxSpeed;
}

void reloadPlayerPerformance(ProviderContainer* container, QString playerId) {
    container->invalidate(playerPerformanceProvider(playerId));
    container->invalidate(playerPersonalBestsProvider(playerId));
    container->invalidate(playerACWRHistoryProvider(playerId));
    container->invalidate(playerFilteredSessionsProvider(playerId));
    container->invalidate(playerSessionTypesProvider(playerId));
    container->invalidate(playerLoadMetricsProvider(playerId));
    container->invalidate(playerRTPProgressionProvider(playerId));
    // Sessions are held per pair of number and player, so each pair to be refreshed must be named;
    // other numbers stay as they are.
    container->invalidate(playerSessionsProvider(PlayerSessionsKey{28, playerId}));
    container->invalidate(playerSessionsProvider(PlayerSessionsKey{84, playerId}));
    container->invalidate(playerTeamComparisonProvider(playerId));
    // Drops the comparisons of the whole family, not just those of this player.
    container->invalidateFamily(playerCohortComparisonProvider);
    // A player that loaded well, or is still loading, is left alone. On an error the failed roster
    // is invalidated before the player, so the player's next load does not meet the old roster
    // error.
    if (container->read(playerByIdProvider(playerId)).hasError()) {
        if (container->read(coachPlayersProvider).hasError()) container->invalidate(coachPlayersProvider);
        container->invalidate(playerByIdProvider(playerId));
    }
}

} // namespace kv
