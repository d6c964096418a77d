/*
 * Provides the data rows of a session: all of them, one full-session set per player, or rows
 * recomputed for a chosen segment. The segment loader watches the selected title and the shared
 * row and session providers, so a change in them runs it again. For each player it picks a
 * matching segment, loads the cached chart points and computes a preview row from them. Chart
 * points come through a loader that is itself a provider and can therefore be replaced.
 */
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/graphql_client_provider.h"

#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/gps_cache_service.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/segment_processing_service.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/services/session_data_service.h"
#include "platform/state/watch_value.h"

#include <algorithm>
#include <memory>

namespace kv {

namespace {

QCoro::Task<std::vector<SessionDataModel>> sessionDataLoadAll(Ref ref, QString sessionId) {
    std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    co_return co_await service->getSessionDataBySession(std::move(sessionId));
}

QCoro::Task<std::vector<SessionDataModel>> sessionDataLoadBest(Ref ref, QString sessionId) {
    std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    std::vector<SessionDataModel> rows = co_await service->getSessionDataBySession(std::move(sessionId));
    co_return fullSessionRowsPerPlayer(rows);
}

QCoro::Task<std::optional<std::vector<GPSDataPoint>>> sessionDataCachedPoints(ClientSource client, QString sessionDataId) {
    // The service lives in this coroutine until the read ends, so callers need to keep nothing
    // alive.
    GpsCacheService cache(std::move(client));
    co_return co_await cache.loadGpsPointsFromCache(std::move(sessionDataId));
}

// The segment of the player, else the session-wide one, among the segments of the title.
const SegmentModel* sessionDataSegmentFor(const std::vector<SegmentModel>& matching, const QString& playerId) {
    // Two passes let the player's own segment win even when a session-wide one of the same title
    // is listed first. A segment of another player is never used.
    for (const auto& s : matching)
        if (s.player_id == playerId) return &s;
    for (const auto& s : matching)
        if (!s.player_id) return &s;
    return nullptr;
}

// One player's row over the points of the segment; none when something is missing.
QCoro::Task<std::optional<SessionDataModel>> sessionDataSegmentRow(CachedChartPointsLoader loader, SessionDataModel best,
                                                                    std::optional<SegmentModel> segment, QString sessionId,
                                                                    MetricThresholds thresholds) {
    // An empty result is no error; the caller just leaves this player out of the list.
    if (!best.id || !best.player_id || !segment) co_return std::nullopt;
    std::optional<std::vector<GPSDataPoint>> points = co_await loader(*best.id);
    if (!points || points->empty()) co_return std::nullopt;
    const PlayerModel* player = best.player.get();
    // The end is passed before the start. Absent bounds mean the whole recording, 0 to 100
    // percent, and an absent player record leaves top speed and weight empty.
    SessionDataModel row = SegmentProcessingService::previewSegmentMetrics(
        *points, *best.player_id, player ? player->personal_max_speed_ms : std::nullopt,
        player ? player->weight_kg : std::nullopt, segment->title.value_or(QString()), segment->end.value_or(100.0),
        segment->start.value_or(0.0), sessionId, thresholds);
    // The computed row takes over the id and player of the full-session row, so it can be matched
    // to the same record.
    row.id = best.id;
    row.player = best.player;
    co_return row;
}

QCoro::Task<std::vector<SessionDataModel>> sessionDataLoadSegmentFiltered(Ref ref, QString sessionId) {
    const std::optional<QString> title = ref.watch(analyticsSegmentSelectionProvider(sessionId));
    std::vector<SessionDataModel> all = co_await watchValue(ref, allSessionDataProvider(sessionId));
    std::vector<SessionDataModel> best = fullSessionRowsPerPlayer(all);
    // Without a selected title the full-session rows are the answer, and neither thresholds nor
    // chart points are loaded.
    if (!title) co_return best;

    SessionModel session = co_await watchValue(ref, sessionContextProvider(sessionId));
    std::vector<SegmentModel> matching;
    for (const auto& s : session.session_segments.value_or(std::vector<SegmentModel>{}))
        if (s.title == *title) matching.push_back(s);
    // A title that no segment carries gives an empty list, not the full-session rows.
    if (matching.empty()) co_return std::vector<SessionDataModel>{};

    std::optional<QString> teamId;
    if (session.session_teams && !session.session_teams->empty()) teamId = session.session_teams->front().team_id;
    auto thresholdService = std::make_shared<MetricThresholdService>(ref.read(graphQLClientProvider), ref.read(preferencesStoreProvider));
    CachedChartPointsLoader loader = ref.read(cachedChartPointsLoaderProvider);
    MetricThresholds thresholds = co_await thresholdService->resolveThresholds(sessionId, teamId);
    // This build may have been replaced during the await; stopping here spares the chart reads for
    // a result nobody will use.
    if (!ref.mounted()) throw StateError("build replaced");

    // All players at once: the reads start together and are collected in order.
    std::vector<QCoro::Task<std::optional<SessionDataModel>>> pending;
    pending.reserve(best.size());
    for (const auto& row : best) {
        const SegmentModel* seg = row.player_id ? sessionDataSegmentFor(matching, *row.player_id) : nullptr;
        // Copied, so that the task does not depend on a pointer into the matching list. A row
        // without a player id gets no segment and yields no result.
        std::optional<SegmentModel> segment = seg ? std::optional<SegmentModel>(*seg) : std::nullopt;
        pending.push_back(sessionDataSegmentRow(loader, row, std::move(segment), sessionId, thresholds));
    }
    std::vector<SessionDataModel> out;
    std::exception_ptr failure;
    // Each task is awaited even after one has failed, and the first error is kept. With players A,
    // B and C where B fails, C is still awaited but its row is dropped, and B's error is thrown
    // after the loop.
    for (auto& task : pending) {
        try {
            std::optional<SessionDataModel> row = co_await std::move(task);
            if (row && !failure) out.push_back(std::move(*row));
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return out;
}

QCoro::Task<std::vector<QString>> sessionDataLoadTitles(Ref ref, QString sessionId) {
    SessionModel session = co_await watchValue(ref, sessionContextProvider(std::move(sessionId)));
    std::vector<QString> titles;
    for (const auto& s : session.session_segments.value_or(std::vector<SegmentModel>{})) {
        if (!s.title) continue;
        // Keeps the order of first appearance: "Warm-up", "Game", "Warm-up" gives "Warm-up",
        // "Game".
        if (std::find(titles.begin(), titles.end(), *s.title) == titles.end()) titles.push_back(*s.title);
    }
    co_return titles;
}

} // namespace

const FutureProviderFamily<std::vector<SessionDataModel>, QString> allSessionDataProvider(&sessionDataLoadAll);
const FutureProviderFamily<std::vector<SessionDataModel>, QString> sessionDataProvider(&sessionDataLoadBest);
const NotifierProviderFamily<AnalyticsSegmentSelection, QString> analyticsSegmentSelectionProvider;
const FutureProviderFamily<std::vector<SessionDataModel>, QString> segmentFilteredSessionDataProvider(
    &sessionDataLoadSegmentFiltered);
const FutureProviderFamily<std::vector<QString>, QString> uniqueSessionSegmentTitlesProvider(&sessionDataLoadTitles);
const Provider<CachedChartPointsLoader> cachedChartPointsLoaderProvider(
    [](Ref& ref) -> CachedChartPointsLoader {
        // The client is read once, when the loader is created, and each call passes on a copy of
        // it.
        return [client = ref.read(graphQLClientProvider)](QString sessionDataId) { return sessionDataCachedPoints(client, std::move(sessionDataId)); };
    },
    Lifetime::keepAlive);

} // namespace kv
