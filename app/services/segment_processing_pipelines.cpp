/*
 * Turns a full GPS recording into one stored metrics row, together with its raw upload and chart
 * cache. The progress pipeline computes, uploads, saves and then caches, reporting each stage; the
 * other entry points share writeFullRow, which inserts a new row or updates a given one. Saving
 * the row divides the work: in the progress pipeline an earlier failure ends the run, while later
 * ones are only logged or returned as a warning. Cached points are keyed by the row id, so the row
 * must exist before they are written. Points are held in shared immutable vectors, so the
 * background computation can read them without a copy.
 */
#include "app/services/segment_processing_service.h"
#include "app/services/segment_processing_internal.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_profiles.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/pod_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"

#include <QCoroFuture>
#include <QDebug>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <isa-l/igzip_lib.h>
#include <memory>

namespace kv {

// ---- Full-session pipelines ------------------------------------------------------------------

namespace {

// The point counts stay unset unless given, so a listener can tell a stage without counts from one
// at zero points.
SyncProgress segmentProgress(SyncStage stage, double fraction, std::optional<int64_t> processed = std::nullopt,
                             std::optional<int64_t> total = std::nullopt) {
    SyncProgress p;
    p.stage = stage;
    p.progress = fraction;
    p.processedPoints = processed;
    p.totalPoints = total;
    return p;
}

// A run stopped by its caller before anything was stored.
struct SegmentRunCancelled : std::exception {
    // A type of its own lets the pipeline tell a requested stop from a real failure once both have
    // been caught as exception pointers.
    const char* what() const noexcept override { return "cancelled"; }
};

// Rethrowing is the way to learn the type behind an exception pointer. The pointer must not be
// null, so callers test it first.
bool segmentWasCancel(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const SegmentRunCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives one log line such as "a=1, b=text". Strings are written without their JSON quotes; other
// values, null included, appear as JSON.
QString segmentMapText(const Json& map) {
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts << QString::fromStdString(it.key()) + QLatin1Char('=') +
                     (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()));
    return parts.join(QStringLiteral(", "));
}

} // namespace

void SegmentProcessingService::writeSyncLog(const QString& message) {
    SessionDataService::appendSyncLogLine(QStringLiteral("SegmentProc"), message);
}

// A supplied speedBands_ provider takes precedence; without one the bands come from the metric
// profile resolved for the session.
QCoro::Task<SpeedBandScheme> SegmentProcessingService::bandsFor(QString sessionId) {
    if (speedBands_) {
        auto task = speedBands_(sessionId);
        co_return co_await std::move(task);
    }
    auto profile = data_->resolveProfileForSession(sessionId);
    const MetricProfile p = co_await std::move(profile);
    co_return p.speedBands;
}

// Removes every cached point of one row. The pipelines run it before caching again, because points
// from an earlier run would otherwise stay beside the new ones.
QCoro::Task<void> SegmentProcessingService::deleteGpsCacheForRow(QString rowId) {
    QueryOptions o;
    o.document = QStringLiteral("mutation DeleteGpsCacheForSession($session_data_id: uuid!) {\n"
                                "  delete_gps_data_points_cache(where: {session_data_id: {_eq: $session_data_id}}) "
                                "{ affected_rows }\n}");
    o.variables = Json{{"session_data_id", rowId.toStdString()}};
    o.fetchPolicy = FetchPolicy::networkOnly;
    auto client = data_->client();
    const QueryResult r = co_await client->mutate(std::move(o));
    // The mutation returns its failure inside the result. Throwing it here lets callers treat it
    // like any other exception.
    if (r.hasException()) throw *r.exception;
}

// Writes the intensity to the session itself, not to the metrics row, and moves updated_at along
// with it.
QCoro::Task<void> SegmentProcessingService::updateSessionIntensity(QString sessionId, QString intensity) {
    QueryOptions o;
    o.document = QStringLiteral("mutation UpdateSessionIntensity($id: uuid!, $session_intensity: String) {\n"
                                "  update_sessions_by_pk(pk_columns: {id: $id}, _set: {session_intensity: "
                                "$session_intensity, updated_at: \"now()\"}) { id session_intensity }\n}");
    o.variables = Json{{"id", sessionId.toStdString()}, {"session_intensity", intensity.toStdString()}};
    auto client = data_->client();
    const QueryResult r = co_await client->mutate(std::move(o));
    if (r.hasException()) throw *r.exception;
}

// Offers a top speed as the player's personal best. Neither a rejected offer nor a failed one
// reaches the caller, so a row already saved is not reported as failed because of it.
QCoro::Task<void> SegmentProcessingService::recordPersonalBest(QString playerId, double maxSpeed) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // speeds.
    if (!(maxSpeed > 0)) co_return;
    std::exception_ptr failure;
    try {
        auto offer = data_->assessAndUpdatePlayerPB(playerId, maxSpeed, Clock::instance().now());
        const PersonalBestVerdict verdict = co_await std::move(offer);
        // A rejection is a normal outcome, not an error: the stored best stays and the reason is
        // logged.
        if (!verdict.accepted)
            qCDebug(kvSync).noquote() << QStringLiteral("Flagged implausible top speed for player %1: %2 m/s (%3); personal "
                                                 "best unchanged")
                                      .arg(playerId, QString::number(maxSpeed, 'f', 2),
                                           verdict.rejection == PersonalBestRejection::implausibleJump
                                               ? QStringLiteral("implausible_jump")
                                               : QStringLiteral("implausible_speed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(kvSync).noquote() << QStringLiteral("Failed to update personal best for player %1: %2")
                                  .arg(playerId, segmentErrorText(failure));
}

// Returns the new row's id, or no id when there are too few points or the run is cancelled before
// saving. Other failures while computing, uploading or saving are reported as an error stage and
// then rethrown. Once the row is saved, trouble with the intensity, cache or pod no longer changes
// the returned id.
QCoro::Task<std::optional<QString>> SegmentProcessingService::processFullSessionWithProgress(
    std::vector<GPSDataPoint> points, ProgressCallback progress, QString playerId, std::optional<double> bodyMassKg,
    std::optional<QString> podId, std::optional<QString> podLabel, QString sessionId,
    std::optional<QString> sessionType, std::optional<QString> sourceFilename,
    std::optional<MetricThresholds> thresholds, std::shared_ptr<const std::atomic<bool>> cancel,
    std::optional<ResyncScope> replace) {
    const auto report = [&progress](const SyncProgress& p) {
        if (progress) progress(p);
    };
    // With too few points computeRow is called just for its explanation, which goes both to the
    // log and to the error shown to the user. An empty list gets its own text without that call.
    if (points.size() < kMinPointsForRow) {
        // One sample has no duration or distance: no row rather than a row of zeros.
        const QString reason =
            points.empty() ? QStringLiteral("No GPS data points")
                           : computeRow(points, playerId, std::nullopt, bodyMassKg, {}, sessionId, thresholds).noRowReason;
        qCDebug(kvSync).noquote() << (points.empty() ? QStringLiteral("No GPS data points to process") : reason);
        SyncProgress p = segmentProgress(SyncStage::error, 0.0);
        p.error = reason;
        report(p);
        co_return std::nullopt;
    }
    // Thresholds passed by the caller win; the session's own are looked up only when none are
    // given.
    if (!thresholds) {
        auto resolve = data_->resolveSessionThresholds(sessionId);
        thresholds = co_await std::move(resolve);
    }
    // Counted now because the vector is moved away below, while the log texts still need the
    // number later.
    const auto total = int64_t(points.size());
    std::exception_ptr failure;
    // These outlive the try block because the steps after saving read them.
    std::shared_ptr<const std::vector<GPSDataPoint>> shared;
    QString rowId;
    std::optional<QString> intensity;
    try {
        // The points are already in memory, so loading is reported as finished at once.
        report(segmentProgress(SyncStage::loading, 1.0, total, total));
        report(segmentProgress(SyncStage::processing, 0.0));
        qCDebug(kvSync).noquote() << QStringLiteral("Processing %1 GPS points for session %2").arg(total).arg(sessionId);
        // Recordings already in time order skip the sort. Equal timestamps count as ordered.
        if (!segmentSortedByTime(points)) points = sortedByTimestamp(points);
        // The computation runs on a worker; the points are shared with it, not copied.
        shared = std::make_shared<const std::vector<GPSDataPoint>>(std::move(points));
        SegmentMetricsOptions options;
        options.sessionType = sessionType;
        options.podId = podId;
        auto compute = computeRowInBackground(shared, playerId, std::nullopt, bodyMassKg,
                                              QStringLiteral("Full Session"), sessionId, thresholds, options);
        const SegmentRowResult computed = co_await std::move(compute);
        const SessionDataModel& record = *computed.row;
        intensity = record.session_intensity;
        report(segmentProgress(SyncStage::processing, 1.0));
        // A null flag means the run cannot be cancelled. The flag is read after the computation
        // and again after the upload, but not once saving begins, so a late cancel does not
        // interrupt the save.
        if (cancel && cancel->load()) throw SegmentRunCancelled();
        report(segmentProgress(SyncStage::uploading, 0.0));
        auto upload = uploadRawGpsData(*shared, playerId, sessionId);
        const std::optional<QString> key = co_await std::move(upload);
        report(segmentProgress(SyncStage::uploading, 1.0));
        if (cancel && cancel->load()) throw SegmentRunCancelled();

        Json map = rowMapOf(record);
        // A missing key does not stop the run: the row is saved without raw_data_url, and its
        // metrics are still stored.
        if (key) {
            map["raw_data_url"] = key->toStdString();
            qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] S3 raw_data_url set: ") + *key;
        } else {
            qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] WARNING: S3 upload returned null — raw_data_url NOT set. "
                                                 "Segment screen will use decimated cache.");
        }
        // A missing file name is written as an explicit null, whereas a missing or empty pod label
        // leaves its key out of the row altogether.
        map["source_filename"] = sourceFilename ? Json(sourceFilename->toStdString()) : Json();
        map["data_source"] = "pod";
        if (podLabel && !podLabel->isEmpty()) map["pod_label"] = podLabel->toStdString();
        // Logged before the save because either branch below moves the map away.
        writeSyncLog(QStringLiteral("Saving session_data: ") + segmentMapText(map));

        std::exception_ptr saveFailure;
        std::optional<QString> id;
        try {
            // With a replace scope the row goes through replaceSessionData, which takes a list;
            // one row is sent, so the first returned id is the one wanted. Without a scope it is a
            // plain save.
            if (replace) {
                std::vector<Json> rows;
                rows.push_back(std::move(map));
                auto save = data_->replaceSessionData(replace, std::move(rows));
                const std::vector<QString> ids = co_await std::move(save);
                if (!ids.empty()) id = ids.front();
                SessionDataService::syncLog(QStringLiteral("replace succeeded with id=") + id.value_or(QStringLiteral("null")));
            } else {
                auto save = data_->saveSessionData(std::move(map));
                id = co_await std::move(save);
            }
        } catch (...) {
            saveFailure = std::current_exception();
        }
        if (saveFailure) {
            const QString text = segmentErrorText(saveFailure);
            qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] ERROR saving session data: ") + text;
            writeSyncLog(QStringLiteral("ERROR saving session data: ") + text);
            // Passes the failure to the outer handler, which reports the error stage, so this
            // block only adds the log entries specific to saving.
            std::rethrow_exception(saveFailure);
        }
        // A save that returns no id counts as a failure, since the cache below could not be tied
        // to a row.
        if (!id) {
            qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] ERROR: saveSessionData returned null");
            writeSyncLog(QStringLiteral("ERROR: saveSessionData returned null (no ID)"));
            throw std::runtime_error("Failed to save session data");
        }
        rowId = *id;
        writeSyncLog(QStringLiteral("Saved session data with ID: ") + rowId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the general failure branch. A cancel is shown as an error stage with its
    // own text but ends in an empty result, so the caller has no exception to handle.
    if (failure && segmentWasCancel(failure)) {
        qCDebug(kvSync).noquote() << QStringLiteral("processFullSessionWithProgress cancelled before saving for player ") + playerId;
        SyncProgress p = segmentProgress(SyncStage::error, 0.0);
        p.error = kCancelledText;
        report(p);
        co_return std::nullopt;
    }
    if (failure) {
        const QString text = segmentErrorText(failure);
        qCDebug(kvSync).noquote() << QStringLiteral("Error in processFullSessionWithProgress: ") + text;
        SyncProgress p = segmentProgress(SyncStage::error, 0.0);
        p.error = text;
        report(p);
        // The listener is told first and the caller second; both receive the same failure.
        std::rethrow_exception(failure);
    }

    // Best effort from here on: the row is saved.
    if (intensity) {
        // Caught separately so that a failed intensity update does not keep the cache and the pod
        // from being handled.
        std::exception_ptr intensityFailure;
        try {
            auto update = updateSessionIntensity(sessionId, *intensity);
            co_await std::move(update);
            qCDebug(kvSync).noquote() << QStringLiteral("Updated session intensity to: ") + *intensity;
        } catch (...) {
            intensityFailure = std::current_exception();
        }
        if (intensityFailure)
            qCDebug(kvSync).noquote() << QStringLiteral("Warning: Failed to update session intensity: ") +
                                      segmentErrorText(intensityFailure);
    }

    std::optional<QString> warning;
    std::exception_ptr cacheFailure;
    try {
        report(segmentProgress(SyncStage::caching, 0.0));
        auto removal = deleteGpsCacheForRow(rowId);
        co_await std::move(removal);
        // Resolved without a personal top speed, as this pipeline is given none.
        const MetricThresholds t =
            (thresholds ? *thresholds : MetricThresholds::defaults()).resolvedForPlayer(std::nullopt);
        auto bandsTask = bandsFor(sessionId);
        const SpeedBandScheme bands = co_await std::move(bandsTask);
        // Turns counts into a fraction: 250 of 1000 points gives 0.25. When nothing is expected it
        // reports 1.0 instead of dividing by zero.
        auto cache = cacheGpsPoints(*shared, [&report](int done, int expected) {
            report(segmentProgress(SyncStage::caching, expected > 0 ? double(done) / expected : 1.0, done, expected));
        }, playerId, podId, rowId, bands, t);
        co_await std::move(cache);
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    if (cacheFailure) {
        const QString ids = QStringLiteral("\n  sessionDataId=%1, playerId=%2, podId=%3")
                                .arg(rowId, playerId, podId.value_or(QStringLiteral("null")));
        // Rethrown to separate a partly filled cache, whose counts go into the warning, from a
        // failure without counts. The specific handler has to stand before the catch-all.
        try {
            std::rethrow_exception(cacheFailure);
        } catch (const GpsCacheIncompleteException& e) {
            warning = QStringLiteral("GPS chart data is incomplete (%1/%2 points saved). Session metrics saved "
                                     "correctly — charts may be partial until the cache is rebuilt.")
                          .arg(e.inserted)
                          .arg(e.expected);
            qCDebug(kvSync).noquote() << QStringLiteral("Warning: ") + *warning + ids;
        } catch (...) {
            warning = QStringLiteral("GPS chart data could not be cached. Session metrics saved correctly — charts "
                                     "may be unavailable until the cache is rebuilt.");
            qCDebug(kvSync).noquote() << QStringLiteral("Warning: GPS cache insertion failed (non-fatal, can rebuild later).") +
                                      ids + QStringLiteral("\n  dataPoints=%1\n  error=%2\n  stack=%3")
                                                .arg(total)
                                                .arg(segmentErrorText(cacheFailure), segmentStackText(cacheFailure));
        }
    }

    // Depends on the saved row, not on the cache: the pod is marked as synced even when caching
    // failed.
    if (podId && !podId->isEmpty()) {
        std::exception_ptr podFailure;
        try {
            auto mark = pods_->markPodSynced(*podId);
            co_await std::move(mark);
        } catch (...) {
            podFailure = std::current_exception();
        }
        if (podFailure)
            qCDebug(kvSync).noquote() << QStringLiteral("Warning: could not record last_synced for pod %1: %2")
                                      .arg(*podId, segmentErrorText(podFailure));
    }

    // The run ends as complete even with a cache problem; the warning travels with this last
    // report so the user still learns of it.
    SyncProgress done = segmentProgress(SyncStage::complete, 1.0);
    done.warning = warning;
    report(done);
    co_return rowId;
}

// Computes and stores the row without progress reports, raw upload or chart cache. With
// existingRecordId the stored row is updated; without it a new one is inserted.
QCoro::Task<std::optional<QString>> SegmentProcessingService::processFullSession(
    std::vector<GPSDataPoint> points, QString playerId, std::optional<double> personalMaxSpeed, QString sessionId,
    std::optional<MetricThresholds> thresholds, std::optional<QString> existingRecordId,
    std::optional<double> playerWeight) {
    if (!thresholds) {
        auto resolve = data_->resolveSessionThresholds(sessionId);
        thresholds = co_await std::move(resolve);
    }
    if (!segmentSortedByTime(points)) points = sortedByTimestamp(points);
    // The caller's vector was taken by value, so moving it into shared ownership copies no points.
    auto shared = std::make_shared<const std::vector<GPSDataPoint>>(std::move(points));
    auto write = writeFullRow(std::move(shared), playerId, personalMaxSpeed, playerWeight, sessionId, thresholds,
                              existingRecordId);
    co_return co_await std::move(write);
}

// Does the same work on a recording that already shares its points, so they are not copied. Unlike
// processFullSession it does not sort: the computation sees the points in the order the recording
// holds them.
QCoro::Task<std::optional<QString>> SegmentProcessingService::processFullSessionOnRecording(
    RowRecording recording, QString sessionId, std::optional<MetricThresholds> thresholds) {
    if (!thresholds) {
        auto resolve = data_->resolveSessionThresholds(sessionId);
        thresholds = co_await std::move(resolve);
    }
    std::shared_ptr<const std::vector<GPSDataPoint>> points = std::move(recording.points);
    // writeFullRow dereferences the pointer, so a recording without points becomes an empty vector
    // and ends there as "no row".
    if (!points) points = std::make_shared<const std::vector<GPSDataPoint>>();
    auto write = writeFullRow(std::move(points), recording.playerId, recording.personalMaxSpeed, recording.bodyMassKg,
                              sessionId, thresholds, recording.rowId);
    co_return co_await std::move(write);
}

// The common end of both entry points. Thresholds should be resolved by now, as this method does
// not look them up. It returns no id when there are too few points or when an insert yields none.
QCoro::Task<std::optional<QString>> SegmentProcessingService::writeFullRow(
    std::shared_ptr<const std::vector<GPSDataPoint>> points, QString playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, QString sessionId, std::optional<MetricThresholds> thresholds,
    std::optional<QString> existingRecordId) {
    if (points->size() < kMinPointsForRow) {
        qCDebug(kvSync).noquote() << (points->empty() ? QStringLiteral("No GPS data points to process")
                                                      : computeRow(*points, playerId, std::nullopt, std::nullopt, {}, sessionId,
                                                                   thresholds)
                                                            .noRowReason);
        co_return std::nullopt;
    }
    qCDebug(kvSync).noquote() << QStringLiteral("Processing full session %1: %2 points").arg(sessionId).arg(points->size());
    auto compute = computeRowInBackground(points, playerId, personalMaxSpeed, bodyMassKg,
                                          QStringLiteral("Full Session"), sessionId, thresholds, {});
    const SegmentRowResult computed = co_await std::move(compute);
    const SessionDataModel& record = *computed.row;
    Json map = rowMapOf(record);
    // Only a new row offers its top speed as a personal best; recomputing a stored row leaves the
    // best alone. A row without a top speed offers 0, which recordPersonalBest ignores.
    if (!existingRecordId) {
        auto save = data_->saveSessionData(std::move(map));
        const std::optional<QString> id = co_await std::move(save);
        if (id) qCDebug(kvSync).noquote() << QStringLiteral("Saved full session data with ID: ") + *id;
        auto best = recordPersonalBest(playerId, record.max_speed_ms.value_or(0));
        co_await std::move(best);
        co_return id;
    }
    // Drops the keys an update must not overwrite. A body mass of 0, for example, also drops
    // momentum_peak, so the stored value survives.
    segmentInPlaceRowMap(map, bodyMassKg);
    auto update = data_->updateSessionData(*existingRecordId, std::move(map));
    co_await std::move(update);
    qCDebug(kvSync).noquote() << QStringLiteral("Updated existing full session record ") + *existingRecordId;
    co_return existingRecordId;
}

// Recomputes a stored row, then refreshes its raw upload and its chart cache. Failures in the
// first two steps reach the caller; a cache failure is only logged.
QCoro::Task<std::optional<QString>> SegmentProcessingService::reprocessFullSession(
    std::vector<GPSDataPoint> points, QString existingRowId, QString playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, QString sessionId, std::optional<MetricThresholds> thresholds) {
    if (!thresholds) {
        auto resolve = data_->resolveSessionThresholds(sessionId);
        thresholds = co_await std::move(resolve);
    }
    // Sorted here although processFullSession checks again, because the upload and the cache below
    // use this same vector and need the same order.
    if (!segmentSortedByTime(points)) points = sortedByTimestamp(points);
    // The points are passed as a copy, since they are still needed afterwards.
    auto process = processFullSession(points, playerId, personalMaxSpeed, sessionId, thresholds, existingRowId,
                                      bodyMassKg);
    const std::optional<QString> id = co_await std::move(process);
    // Too few points: the stored row, its raw key and its cache are all left as they were.
    if (!id) co_return std::nullopt;
    auto upload = uploadRawGpsData(points, playerId, sessionId);
    const std::optional<QString> key = co_await std::move(upload);
    // The in-place update strips raw_data_url, so the new key needs an update of its own. When the
    // upload gives no key, the stored one stays.
    if (key) {
        Json data = Json{{"raw_data_url", key->toStdString()}};
        auto update = data_->updateSessionData(*id, std::move(data));
        co_await std::move(update);
        qCDebug(kvSync).noquote() << QStringLiteral("Updated raw_data_url for reprocessed session: ") + *key;
    }
    std::exception_ptr cacheFailure;
    try {
        auto removal = deleteGpsCacheForRow(*id);
        co_await std::move(removal);
        // Here the player's top speed is known and shapes the thresholds used for the cached
        // points.
        const MetricThresholds t =
            (thresholds ? *thresholds : MetricThresholds::defaults()).resolvedForPlayer(personalMaxSpeed);
        auto bandsTask = bandsFor(sessionId);
        const SpeedBandScheme bands = co_await std::move(bandsTask);
        // A null callback means no progress is reported, and no pod is named for these points.
        auto cache = cacheGpsPoints(points, nullptr, playerId, std::nullopt, *id, bands, t);
        co_await std::move(cache);
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    if (cacheFailure)
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: GPS cache update failed during reprocess: ") +
                                  segmentErrorText(cacheFailure);
    // The row is already updated, so its id is returned even when the cache could not be rebuilt.
    co_return id;
}

} // namespace kv
