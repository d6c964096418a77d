/*
 * Reads the cached GPS chart points of a session-data row, serves them as heatmap points and as
 * track samples, and rebuilds that cache on request. The heatmap loader queries the cache service
 * and converts the rows; the track loader runs no query of its own but watches the heatmap
 * provider and reshapes its points. The refresh notifier, one per row id, hands the raw recording
 * to the service, publishes progress through its state and then invalidates both point providers.
 * The timeline loader stands apart: it returns the raw JSON rows without converting them.
 */
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/graphql_client_provider.h"
#include "app/services/client_source.h"

#include "app/graphql/operation_exception.h"
#include "app/models/team_model.h"
#include "app/services/gps_cache_service.h"
#include "app/services/metric_profile_service.h"
#include "app/services/service_support.h"
#include "app/services/session_context_service.h"
#include "platform/base/clock.h"
#include "platform/state/watch_value.h"

#include <cmath>

namespace kv {

namespace {

double gpsRequiredNumber(const Json& row, const char* key) {
    // An absent key becomes a null value here, so absent, null and text values all end in the same
    // exception.
    const Json v = row.value(key, Json());
    if (!v.is_number()) throw ServiceException(QStringLiteral("cache row without a number for ") + QString::fromLatin1(key));
    return v.get<double>();
}

double gpsNumberOrZero(const Json& row, const char* key) {
    const Json v = row.value(key, Json());
    return v.is_number() ? v.get<double>() : 0.0;
}

QCoro::Task<std::vector<GpsHeatmapPoint>> gpsLoadHeatmap(Ref ref, QString id) {
    try {
        GpsCacheService* service = ref.read(gpsCacheServiceProvider);
        QueryResult r = co_await service->queryHeatmapPoints(id);
        svc::throwOnError(r, QStringLiteral("gpsHeatmapPoints: GraphQL exception: "));
        const QString prefix = QStringLiteral("gpsHeatmapPoints(") + id + QStringLiteral("): ");
        if (!r.data.is_object()) {
            svc::log(prefix + QStringLiteral("result.data is null — possible network error"));
            co_return std::vector<GpsHeatmapPoint>{};
        }
        // A missing list and a list without rows both give an empty result; only the log text
        // tells them apart. A GraphQL error instead leaves through the catch below, which logs and
        // rethrows it, so readers can tell failure from an empty cache.
        if (!svc::field(r.data, "gps_data_points_cache")) {
            svc::log(prefix + QStringLiteral("gps_data_points_cache key is null — possible permissions issue"));
            co_return std::vector<GpsHeatmapPoint>{};
        }
        std::vector<GpsHeatmapPoint> points =
            svc::convertEveryRow<GpsHeatmapPoint>(r.data, "gps_data_points_cache", &GpsHeatmapPoint::fromMap);
        if (points.empty()) svc::log(prefix + QStringLiteral("query returned 0 rows — cache empty or all coords null"));
        co_return points;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("gpsHeatmapPoints: Exception: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<std::vector<GPSDataPoint>> gpsLoadTrack(Ref ref, QString id) {
    std::vector<GpsHeatmapPoint> cached = co_await watchValue(ref, gpsHeatmapPointsProvider(std::move(id)));
    std::vector<GPSDataPoint> track;
    if (cached.empty()) co_return track;
    // One base time serves the whole track; taking the clock per point would distort the spacing
    // between samples.
    const DateTime base = Clock::instance().now().toLocal();
    track.reserve(cached.size());
    for (const auto& p : cached) {
        GPSDataPoint::Fields f;
        // Elapsed time is cut to whole milliseconds and then given in microseconds: 12.3456 s
        // becomes 12345 ms, so the sample lies 12,345,000 µs after the base.
        const auto ms = int64_t(std::trunc(p.elapsedSeconds * 1000.0));
        f.timestamp = base.add(Duration::fromMicroseconds(ms * 1000));
        f.latitude = p.latitude;
        f.longitude = p.longitude;
        f.velocity = p.velocity;
        f.acceleration = p.acceleration;
        f.deceleration = p.deceleration;
        f.distance = 0;
        track.emplace_back(f);
    }
    co_return track;
}

// The session's metric profile: its sport scaled to its first team's age group, with the
// session's or the team's override.
QCoro::Task<MetricProfile> gpsProfileForSession(ClientSource client, QString sessionId) {
    SessionContextService context(client);
    SessionModel session = co_await context.getSessionWithContext(sessionId);
    // Both stay empty for a session without teams. A first team whose details were not loaded
    // still gives its id, but no age group.
    std::optional<QString> ageGroup, teamId;
    if (session.session_teams && !session.session_teams->empty()) {
        const auto& first = session.session_teams->front();
        teamId = first.team_id;
        if (first.team) ageGroup = first.team->age_group;
    }
    MetricProfileService profiles(client);
    co_return co_await profiles.resolveProfileWithOverrides(session.sport, ageGroup, teamId, sessionId);
}

} // namespace

GpsHeatmapPoint GpsHeatmapPoint::fromMap(const Json& row) {
    if (!row.is_object()) throw ServiceException(QStringLiteral("cache row is not an object"));
    GpsHeatmapPoint p;
    p.latitude = gpsRequiredNumber(row, "latitude");
    p.longitude = gpsRequiredNumber(row, "longitude");
    p.velocity = gpsRequiredNumber(row, "velocity");
    // Unlike the other fields, these two fall back to 0 when absent or not numeric, so such a row
    // is still kept.
    p.acceleration = gpsNumberOrZero(row, "acceleration");
    p.deceleration = gpsNumberOrZero(row, "deceleration");
    p.elapsedSeconds = gpsRequiredNumber(row, "elapsed_seconds");
    return p;
}

namespace {
// The row's points as the charts read them, read again after a rebuild was asked for.
void readRowPointsAgain(ProviderContainer& container, const QString& rowId) {
    // Both must be invalidated: the track is built from the heatmap provider's value, so renewing
    // the track alone would reuse the old points.
    container.invalidate(gpsTrackPointsProvider(rowId));
    container.invalidate(gpsHeatmapPointsProvider(rowId));
}
} // namespace

QCoro::Task<bool> GpsCacheRefresh::refresh(QString playerId, std::optional<QString> podId, QString rawDataUrl,
                                           std::optional<QString> sessionId) {
    // The state belongs to one row id, so this turns away a second rebuild of the same row only.
    // The running rebuild's progress is left untouched.
    if (state().isRefreshing) {
        svc::log(QStringLiteral("GpsCacheRefresh: Already refreshing, ignoring request"));
        readRowPointsAgain(ref().container(), arg());
        co_return false;
    }
    // The rebuild finishes even when the view that asked for it goes.
    KeepAliveLink keep = ref().keepAlive();
    // The row id and the container are taken before the first await, because they are still needed
    // after the keep-alive link is closed.
    const QString rowId = arg();
    ProviderContainer* container = &ref().container();
    // Starting from a copy keeps lastRefreshResult of an earlier rebuild, while progress and error
    // start anew.
    GpsCacheRefreshState starting = state();
    starting.isRefreshing = true;
    starting.progress = 0.0;
    starting.errorMessage.reset();
    setState(std::move(starting));
    GpsCacheService* service = ref().read(gpsCacheServiceProvider);
    // These two carry the outcome out of the try block: a failure text, a point count, or neither
    // when the service had nothing to cache.
    std::optional<int> cached;
    std::optional<QString> failure;
    try {
        std::optional<MetricProfile> profile;
        // Without a session id the profile stays empty and is passed on that way. An error while
        // resolving it counts as a failed refresh.
        if (sessionId) profile = co_await gpsProfileForSession(container->read(graphQLClientProvider), *sessionId);
        GpsCacheRefresh* self = this;
        auto onProgress = [self](double p) {
            GpsCacheRefreshState s = self->state();
            s.progress = p;
            s.errorMessage.reset();
            self->setState(std::move(s));
        };
        cached = co_await service->refreshCacheForSession(onProgress, playerId, podId, profile, rawDataUrl, rowId);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("GpsCacheRefresh: Error: ") + svc::errorText(e));
        failure = QStringLiteral("Error refreshing GPS cache: ") + svc::errorText(e);
    }
    // The state is read again because the progress callback has replaced it since the start. After
    // a failure the last reported progress therefore stays, for example 0.4.
    GpsCacheRefreshState s = state();
    s.isRefreshing = false;
    keep.close();
    // This tests whether there is a count, not its value, so a rebuild that cached 0 points is a
    // success.
    if (failure || !cached) {
        s.errorMessage = failure.value_or(QStringLiteral("Failed to refresh GPS cache - no data available"));
        setState(std::move(s));
        readRowPointsAgain(*container, rowId);
        co_return false;
    }
    s.progress = 1.0;
    s.errorMessage.reset();
    s.lastRefreshResult = *cached;
    setState(std::move(s));
    readRowPointsAgain(*container, rowId);
    svc::log(QStringLiteral("GpsCacheRefresh: Successfully cached ") + QString::number(*cached) + QStringLiteral(" points"));
    co_return true;
}

namespace {
// The one cache service of the container, over the signed-in client.
const Provider<std::shared_ptr<GpsCacheService>> gpsCacheServiceOwnerProvider(
    [](Ref& ref) { return std::make_shared<GpsCacheService>(ref.read(graphQLClientProvider)); }, Lifetime::keepAlive);
} // namespace

// Hands out a borrowed pointer; the owner provider above holds the service, and both are kept
// alive so that the pointer does not outlive it.
const Provider<GpsCacheService*> gpsCacheServiceProvider(
    [](Ref& ref) { return ref.read(gpsCacheServiceOwnerProvider).get(); }, Lifetime::keepAlive);
const FutureProviderFamily<std::vector<GpsHeatmapPoint>, QString> gpsHeatmapPointsProvider(&gpsLoadHeatmap);
const FutureProviderFamily<std::vector<GPSDataPoint>, QString> gpsTrackPointsProvider(&gpsLoadTrack);
const NotifierProviderFamily<GpsCacheRefresh, QString> gpsCacheRefreshProvider;

QCoro::Task<std::optional<Json>> loadTimelineCacheRows(ProviderContainer* container, QString sessionDataId) {
    // Builds its own service over the client, so an override of gpsCacheServiceProvider has no
    // effect here.
    GpsCacheService service(container->read(graphQLClientProvider));
    QueryResult result = co_await service.queryTimelineRows(sessionDataId);
    if (result.hasException()) throw *result.exception;
    Json& d = result.data;
    // The rows are moved out: a long session's are thousands of objects.
    if (d.is_object() && d.contains("gps_data_points_cache")) co_return std::optional<Json>(std::move(d["gps_data_points_cache"]));
    // Reached only when the data is no object or lacks the key; a key holding null is returned
    // above as a null JSON value.
    co_return std::nullopt;
}

} // namespace kv
