#include "app/providers/session_data/session_recalculation.h"
#include "app/services/session_data_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/models/player_model.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/services/gps_cache_service.h"
#include "app/services/segment_processing_service.h"
#include "app/utils/file_failure.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <QStringList>

namespace kv {

void invalidateSessionRows(ProviderContainer* container, const QString& sessionId) {
    container->invalidate(sessionDataProvider(sessionId));
    container->invalidate(allSessionDataProvider(sessionId));
}

std::vector<SessionDataModel> keptSessionRows(const std::vector<SessionDataModel>& rows) {
    std::vector<SessionDataModel> out;
    for (const SessionDataModel& row : rows) {
        const bool full = !row.full_or_drill || *row.full_or_drill == QLatin1String("FULL");
        if (full && row.player_id) out.push_back(row);
    }
    return out;
}

QCoro::Task<std::vector<SessionDataModel>> loadKeptSessionRows(ProviderContainer* container, QString sessionId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    auto load = data->getSessionDataBySession(sessionId);
    co_return keptSessionRows(co_await std::move(load));
}

namespace {

QCoro::Task<std::optional<std::vector<GPSDataPoint>>> rawRecordingOf(GpsCacheService* gps, SessionDataModel row) {
    std::optional<std::vector<GPSDataPoint>> points;
    if (row.raw_data_url && !row.raw_data_url->isEmpty()) {
        auto download = gps->downloadAndParseGpsData(*row.raw_data_url);
        points = co_await std::move(download);
    }
    if (points && points->empty()) points.reset();
    co_return points;
}

} // namespace

QCoro::Task<std::optional<std::vector<GPSDataPoint>>> loadRawRecording(ProviderContainer* container, SessionDataModel row) {
    return rawRecordingOf(container->read(gpsCacheServiceProvider), std::move(row));
}

QCoro::Task<std::optional<RowPoints>> loadRowPoints(ProviderContainer* container, SessionDataModel row) {
    GpsCacheService* gps = container->read(gpsCacheServiceProvider);
    auto raw = rawRecordingOf(gps, row);
    std::optional<std::vector<GPSDataPoint>> points = co_await std::move(raw);
    bool fromCache = false;
    if (!points && row.id) {
        auto cached = gps->loadGpsPointsFromCache(*row.id);
        points = co_await std::move(cached);
        fromCache = true;
    }
    if (!points || points->empty()) co_return std::nullopt;
    RowPoints out;
    out.points = std::make_shared<const std::vector<GPSDataPoint>>(std::move(*points));
    out.fromChartCache = fromCache;
    co_return out;
}

QCoro::Task<RecalculationResult> recalculateSessionPowerPlays(ProviderContainer* container, QString sessionId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    auto run = data->recalculatePowerPlaysAndImpacts(sessionId);
    const RecalculationResult result = co_await std::move(run);
    if (result.updated > 0) container->invalidate(sessionDataProvider(sessionId));
    co_return result;
}

QString keptSessionRowsText(int noRecording, int unreadable, int tooShort) {
    const int total = noRecording + unreadable + tooShort;
    if (total == 0) return {};
    const std::pair<int, QString> reasons[] = {
        {noRecording, QStringLiteral("no raw GPS recording is stored")},
        {unreadable, QStringLiteral("the raw GPS recording could not be read")},
        {tooShort, QStringLiteral("the raw GPS recording has too few samples")},
    };
    QStringList parts;
    for (const auto& [count, text] : reasons)
        if (count > 0) parts << (count == total ? text : text + QStringLiteral(" (%1)").arg(count));
    return QStringLiteral("Metrics left unchanged for %1 player%2: ").arg(total).arg(total == 1 ? "" : "s") +
           parts.join(QStringLiteral("; ")) + QStringLiteral(".");
}

QCoro::Task<SessionRowsRecalculation> recalculateSessionRows(ProviderContainer* container, SessionModel session, QString sessionId,
                                                            MetricThresholds thresholds) {
    invalidateSessionRows(container, sessionId);
    std::shared_ptr<SegmentProcessingService> processing = container->read(segmentProcessingServiceProvider);
    SessionRowsRecalculation out;
    auto load = loadKeptSessionRows(container, sessionId);
    const std::vector<SessionDataModel> rows = co_await std::move(load);
    if (rows.empty()) {
        out.noRows = true;
        co_return out;
    }
    const std::vector<SegmentModel> segments = session.session_segments.value_or(std::vector<SegmentModel>{});
    int noRecording = 0, unreadable = 0, tooShort = 0;
    for (const SessionDataModel& row : rows) {
        if (!row.id) continue;
        // The row is recomputed from its raw recording (never the chart cache's one sample in ten)
        // with the player's weight and personal maximum on file, or left as it is.
        std::optional<RowRecording> recording;
        bool readable = true;
        try {
            auto read = processing->loadRowRecording(*row.id);
            recording = co_await std::move(read);
        } catch (const FileFailure& e) {
            qCDebug(kvSync).noquote() << QStringLiteral("Row %1 left unchanged: ").arg(*row.id) + e.message;
            readable = false;
        }
        if (!recording) {
            ++(readable ? noRecording : unreadable);
            out.keptUnchanged.push_back(row);
            continue;
        }
        const QString playerId = recording->playerId;
        auto full = processing->recalculateFullRowOnRecording(std::move(*recording), sessionId, thresholds);
        const std::optional<QString> written = co_await std::move(full);
        if (!written) {
            ++tooShort;
            out.keptUnchanged.push_back(row);
            continue;
        }
        if (!segments.empty()) {
            auto drills = processing->removeDrillRows(sessionId, playerId);
            co_await std::move(drills);
        }
        ++out.recalculated;
    }
    out.keptUnchangedText = keptSessionRowsText(noRecording, unreadable, tooShort);
    invalidateSessionRows(container, sessionId);
    co_return out;
}

QCoro::Task<MetricThresholds> resolveSessionThresholds(ProviderContainer* container, QString sessionId) {
    SessionDataService data(container->read(graphQLClientProvider));
    co_return co_await data.resolveSessionThresholds(sessionId);
}

QCoro::Task<GpsRecacheResult> recacheRowGpsData(ProviderContainer* container, QString sessionDataId, QString playerId,
                                                QString rawDataUrl, QString sessionId) {
    // The service is held until its run ends: the holder may drop it meanwhile.
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    auto run = data->recacheGpsData(sessionDataId, playerId, rawDataUrl, sessionId);
    co_return co_await std::move(run);
}

QCoro::Task<AllMetricsRecalculationResult> recalculatePlayerMetrics(ProviderContainer* container, QString playerId, QString sessionId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    auto run = data->recalculateAllMetrics(playerId, sessionId);
    const AllMetricsRecalculationResult result = co_await std::move(run);
    if (result.success) invalidateSessionRows(container, sessionId);
    co_return result;
}

QCoro::Task<PBRecalculationResult> recalculatePlayerPersonalBest(ProviderContainer* container, QString playerId, QString sessionId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    auto run = data->recalculatePlayerPB(playerId);
    const PBRecalculationResult result = co_await std::move(run);
    if (result.sessionsUpdated > 0 || result.playersUpdated > 0) invalidateSessionRows(container, sessionId);
    co_return result;
}

void invalidateSessionAndRows(ProviderContainer* container, const QString& sessionId) {
    invalidateSessionRows(container, sessionId);
    container->invalidate(sessionContextProvider(sessionId));
}

void reloadSessionData(ProviderContainer& container, const QString& sessionId) { container.invalidate(sessionDataProvider(sessionId)); }

void reloadSessionAnalytics(ProviderContainer& container, const QString& sessionId) {
    container.invalidate(sessionContextProvider(sessionId));
    container.invalidate(sessionDataProvider(sessionId));
    // A failed load leaves the segment's rows failed too.
    container.invalidate(segmentFilteredSessionDataProvider(sessionId));
}

void reloadSessionPage(ProviderContainer* container, const QString& sessionId) {
    container->invalidate(sessionProvider);
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
    container->invalidate(allSessionDataProvider(sessionId));
    container->invalidate(sessionPodDataProvider(sessionId));
}

} // namespace kv
