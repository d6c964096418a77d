/*
 * Carries out the segment editor's writes through the segment processing service and then
 * invalidates the session's providers, so readers load what was stored. The order is the same in
 * each write: take the service, await the write, invalidate. An exception from the main write
 * leaves before the invalidation. The container is used again after the waits, so it must outlive
 * the whole task. Replacing a recording takes two writes, the row first and its segments second,
 * and only the first decides the result.
 */
#include "app/providers/sessions/session_segment_edits.h"
#include "app/services/segment_processing_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/session_data/session_recalculation.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/services/metric_threshold_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/log_categories.h"

#include <QDebug>

namespace kv {

// Only resolves and writes nothing, so nothing is invalidated. The service is a local of the
// coroutine, which is why its task is awaited here and not returned.
QCoro::Task<MetricThresholds> resolveEditedSessionThresholds(ProviderContainer* container, QString sessionId,
                                                             std::optional<QString> teamId) {
    MetricThresholdService service(container->read(graphQLClientProvider));
    co_return co_await service.resolveThresholds(sessionId, teamId);
}

QCoro::Task<std::optional<SessionDataModel>> saveSegmentMetrics(ProviderContainer* container, std::vector<GPSDataPoint> points,
                                                                QString playerId, std::optional<double> personalMaxSpeed,
                                                                std::vector<SegmentModel> segments, QString sessionId,
                                                                std::optional<MetricThresholds> thresholds,
                                                                ProcessSegmentsOptions options) {
    // The shared pointer keeps the service alive across the suspensions below, even if the
    // provider lets go of it meanwhile.
    std::shared_ptr<SegmentProcessingService> service = container->read(segmentProcessingServiceProvider);
    // Stays empty on the path that computes from `points`; the caller can tell from this that
    // there is no stored row to show.
    std::optional<SessionDataModel> stored;
    std::optional<RowRecording> recording;
    // The raw recording is tried only for a row with a non-empty id and with skipFullRecalc off.
    // In the other cases `recording` stays empty and the points are used. A throw while loading
    // ends the function before anything has been written.
    if (options.existingSessionDataId && !options.existingSessionDataId->isEmpty() && !options.skipFullRecalc) {
        auto load = service->loadRowRecording(*options.existingSessionDataId);
        recording = co_await std::move(load);
    }
    if (recording) {
        // The stored recording and the player on file; what the editor knows only where they say nothing.
        if (!recording->bodyMassKg) recording->bodyMassKg = options.playerWeight;
        // The value on file wins: a recording with 8.9 keeps it when 8.4 is given, while one
        // without a maximum takes the 8.4.
        if (!recording->personalMaxSpeed) recording->personalMaxSpeed = personalMaxSpeed;
        // On this path the samples come from the recording, so the editor's points are no longer
        // needed and are dropped before the processing starts.
        points.clear();
        auto process = service->processSegmentsOnRecording(std::move(*recording), std::move(segments), sessionId,
                                                           std::move(thresholds));
        stored = co_await std::move(process);
    } else {
        // sessionId is passed without a move because the invalidation below still needs it;
        // `options` can be moved, as its last reads are above.
        auto process = service->processSegments(std::move(points), playerId, personalMaxSpeed, std::move(segments), sessionId,
                                                std::move(thresholds), std::move(options));
        co_await std::move(process);
    }
    // Reached from both branches, but only once the write has finished; invalidating earlier could
    // let readers load the old row again.
    invalidateSessionAndRows(container, sessionId);
    co_return stored;
}

QCoro::Task<std::optional<QString>> saveFullSessionMetrics(ProviderContainer* container, std::vector<GPSDataPoint> points,
                                                           QString playerId, std::optional<double> personalMaxSpeed,
                                                           QString sessionId, std::optional<MetricThresholds> thresholds,
                                                           std::optional<QString> existingRecordId, std::optional<double> bodyMassKg) {
    std::shared_ptr<SegmentProcessingService> service = container->read(segmentProcessingServiceProvider);
    auto process = service->processFullSession(std::move(points), playerId, personalMaxSpeed, sessionId, std::move(thresholds),
                                               std::move(existingRecordId), bodyMassKg);
    const std::optional<QString> id = co_await std::move(process);
    // Without an id nothing was saved, so the loaded data still holds and a reload would be
    // wasted.
    if (id) invalidateSessionAndRows(container, sessionId);
    co_return id;
}

QCoro::Task<std::optional<QString>> replaceSessionRecording(ProviderContainer* container, std::vector<GPSDataPoint> kept,
                                                            std::vector<GPSDataPoint> previous, QString existingRowId,
                                                            QString playerId, std::optional<double> personalMaxSpeed,
                                                            std::optional<double> bodyMassKg, QString sessionId,
                                                            std::optional<MetricThresholds> thresholds,
                                                            std::vector<SegmentModel> existingSegments) {
    std::shared_ptr<SegmentProcessingService> service = container->read(segmentProcessingServiceProvider);
    // `kept` is passed without a move because the segments are re-anchored to the same points
    // afterwards.
    auto reprocess = service->reprocessFullSession(kept, existingRowId, playerId, personalMaxSpeed, bodyMassKg, sessionId,
                                                   std::move(thresholds));
    const std::optional<QString> id = co_await std::move(reprocess);
    // The row was not replaced, so the segments must stay as they are too: moving them would tie
    // them to points that were never stored.
    if (!id) co_return id;
    if (!existingSegments.empty()) {
        // The new recording is already stored by now. Letting this exception out would skip the
        // invalidation and the returned id, and readers would go on showing the old row.
        try {
            auto persist = service->persistReanchoredSegments(std::move(existingSegments), std::move(kept), std::move(previous));
            co_await std::move(persist);
        } catch (const std::exception& e) {
            qCWarning(kvSync).noquote() << QStringLiteral("Warning: could not re-anchor segments after reprocess: ") +
                                               friendlyGraphQLError(e);
        }
    }
    // Runs after a failed re-anchoring as well, since the row has changed either way.
    invalidateSessionAndRows(container, sessionId);
    co_return id;
}

} // namespace kv
