#pragma once

#include "app/config/metric_profile.h"
#include "app/models/process_segments_options.h"
#include "app/models/gps_data_point.h"
#include "app/models/gps_point_order.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_segment_model.h"
#include "app/models/session_data_model.h"
#include "app/models/sync_progress.h"
#include "app/services/raw_object_store.h"
#include "app/services/session_data_service.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv {

class SessionDataService;
class PodService;

// Segments moved onto a trimmed or split recording, and the ids of those that no longer overlap it.
struct SegmentReanchorResult {
    std::vector<SegmentModel> keptSegments;
    std::vector<QString> deletedSegmentIds;
    bool operator==(const SegmentReanchorResult&) const = default;
};


// A write of segments or of the rows they give that did not happen; what was stored before stays.
class SegmentWriteException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SegmentMetricsOptions {
    QString fullOrDrill = QStringLiteral("FULL");
    std::optional<QString> podId = std::nullopt;
    std::optional<QString> sessionType = std::nullopt;
};

// A row's raw recording with what recomputing the row takes, as loadRowRecording reads it.
struct RowRecording {
    QString rowId;
    QString playerId;
    std::optional<double> personalMaxSpeed;
    std::optional<double> bodyMassKg; // the player's weight on file
    std::shared_ptr<const std::vector<GPSDataPoint>> points; // the whole recording, in time order
};

// A computed row, or why a recording gives none.
struct SegmentRowResult {
    std::optional<SessionDataModel> row;
    QString noRowReason; // set when row is empty
};

// Turns one player's GPS samples into a session-data row, the raw GPS object and the chart
// cache rows. The computations are pure; the upload goes through the store given (the cloud
// client's object storage when none), the cache rows through the chunked inserter.
class SegmentProcessingService {
public:
    // The fewest samples a stored row is computed from: one sample has no duration, no
    // distance and no rate, so every figure would be a zero.
    static constexpr size_t kMinPointsForRow = 2;
    // Every tenth sample goes to the chart cache.
    static constexpr size_t kCacheStride = 10;

    // The speed bands of a session (none given: those of the session's resolved metric profile).
    using SpeedBandsForSession = std::function<QCoro::Task<SpeedBandScheme>(QString sessionId)>;
    using ProgressCallback = std::function<void(const SyncProgress&)>;

    // No store: the cloud's; no pod service: one over the data service's client.
    SegmentProcessingService(std::shared_ptr<RawObjectStore> store, std::shared_ptr<SessionDataService> sessionDataService,
                             SpeedBandsForSession speedBands = nullptr, std::shared_ptr<PodService> pods = nullptr);

    // The pod-sync pipeline: row, raw upload, save, session intensity, chart cache, pod mark,
    // with progress. The row id; none (after an error progress) when the recording has too
    // few points or `cancel` was set before the save; failures up to the save are thrown after
    // the error progress. No thresholds given: the session's (SessionDataService::resolveSessionThresholds). With `replace` (a forced resync) the scope's earlier rows are deleted
    // in the request that saves the new row, so a failure keeps them.
    QCoro::Task<std::optional<QString>> processFullSessionWithProgress(
        std::vector<GPSDataPoint> points, ProgressCallback progress, QString playerId,
        std::optional<double> bodyMassKg, std::optional<QString> podId, std::optional<QString> podLabel,
        QString sessionId, std::optional<QString> sessionType, std::optional<QString> sourceFilename,
        std::optional<MetricThresholds> thresholds, std::shared_ptr<const std::atomic<bool>> cancel = nullptr,
        std::optional<ResyncScope> replace = std::nullopt);
    // The error text of a run cancelled before its row was saved (nothing is stored then; a
    // cancel after the save is not taken: the row and its cache are completed).
    static inline const QString kCancelledText = QStringLiteral("The sync was cancelled; nothing was saved.");
    // Computes and saves (or, with an existing id, updates in place) the full-session row with the
    // thresholds (none given: the session's); in place without a weight the stored momentum stays.
    QCoro::Task<std::optional<QString>> processFullSession(std::vector<GPSDataPoint> points, QString playerId,
                                                           std::optional<double> personalMaxSpeed, QString sessionId,
                                                           std::optional<MetricThresholds> thresholds,
                                                           std::optional<QString> existingRecordId = std::nullopt,
                                                           std::optional<double> playerWeight = std::nullopt);
    // Every recalculation of a stored full-session row: from the samples the player's segments
    // cover (segmentsOfPlayerInSession) exactly as processSegmentsOnRecording stores it, the
    // player's drill rows replaced; without segments from the whole recording
    // (processFullSessionOnRecording). The row id; none when those samples are too few (nothing
    // is written then). Throws SegmentWriteException when the write failed.
    QCoro::Task<std::optional<QString>> recalculateFullRowOnRecording(RowRecording recording, QString sessionId,
                                                                      std::optional<MetricThresholds> thresholds);
    // processFullSession on a row's raw recording (as loadRowRecording reads it): the row recomputed
    // in place from the whole recording with the recording's weight and personal maximum and the
    // thresholds (none given: the session's). The row id; none when the recording has too few
    // samples (nothing is written then).
    QCoro::Task<std::optional<QString>> processFullSessionOnRecording(RowRecording recording, QString sessionId,
                                                                      std::optional<MetricThresholds> thresholds);
    // After a trim or split: the row recomputed in place, the raw object and the cache anew.
    QCoro::Task<std::optional<QString>> reprocessFullSession(std::vector<GPSDataPoint> points, QString existingRowId,
                                                             QString playerId, std::optional<double> personalMaxSpeed,
                                                             std::optional<double> bodyMassKg, QString sessionId,
                                                             std::optional<MetricThresholds> thresholds);

    // After segments were saved or applied: the player's full-session row recomputed from the
    // points inside at least one segment, replacing the player's drill rows of the session in
    // the same request. The ids written; throws SegmentWriteException when that request failed
    // (nothing was changed then).
    QCoro::Task<std::vector<QString>> processSegments(std::vector<GPSDataPoint> points, QString playerId,
                                                      std::optional<double> personalMaxSpeed,
                                                      std::vector<SegmentModel> segments, QString sessionId,
                                                      std::optional<MetricThresholds> thresholds,
                                                      ProcessSegmentsOptions options = {});
    // The row's raw recording from object storage (never the chart cache: one sample in ten has
    // neither the impacts nor the peaks) with the player's personal maximum and weight; none when
    // the row has no raw recording stored. Throws FileFailure, whose sentence says that the
    // metrics were left unchanged, when the recording is there but cannot be read, and the
    // backend's error when the row cannot be read.
    QCoro::Task<std::optional<RowRecording>> loadRowRecording(QString rowId);
    static inline const QString kRawRecordingUnreadableText =
        QStringLiteral("The raw GPS recording could not be read, so the metrics were left unchanged. Please try again.");
    // processSegments on a row's raw recording: the row recomputed in place from the samples
    // inside at least one segment, with the recording's weight and personal maximum and the
    // thresholds (none given: the session's). The row as stored (with its id; without a momentum
    // when no weight is known, the stored one being kept); throws SegmentWriteException when
    // nothing was written.
    QCoro::Task<SessionDataModel> processSegmentsOnRecording(RowRecording recording, std::vector<SegmentModel> segments,
                                                             QString sessionId, std::optional<MetricThresholds> thresholds);
    // The player's drill rows of the session deleted (a failure is only logged): what segments
    // assigned without recombining the full-session row leave behind.
    QCoro::Task<void> removeDrillRows(QString sessionId, QString playerId);
    // The indexes (ascending, each once) of the points inside at least one segment.
    static std::vector<size_t> segmentPointIndexes(size_t pointCount, const std::vector<SegmentModel>& segments);
    // The samples a full-session row is computed from, in the order given: those inside at least
    // one segment; all of them without segments.
    static std::vector<GPSDataPoint> fullRowSamples(std::span<const GPSDataPoint> points,
                                                    const std::vector<SegmentModel>& segments);
    // Moves segments given in percent of the previous points onto the new points by time.
    static SegmentReanchorResult reanchorSegments(std::span<const GPSDataPoint> newPoints,
                                                  std::span<const GPSDataPoint> previousPoints,
                                                  const std::vector<SegmentModel>& segments);
    // Re-anchors and stores the result; the kept segments. Throws SegmentWriteException when
    // the store refused (no segment was changed then).
    QCoro::Task<std::vector<SegmentModel>> persistReanchoredSegments(std::vector<SegmentModel> segments,
                                                                     std::vector<GPSDataPoint> newPoints,
                                                                     std::vector<GPSDataPoint> previousPoints);
    // Soft-deletes the dropped segments and upserts the kept ones, in one request.
    QCoro::Task<void> writeSegmentReanchor(SegmentReanchorResult result);

    // One row from the points (at least one; sorted by time here). Reads the clock for
    // processed_at.
    static SessionDataModel calculateSegmentMetrics(std::span<const GPSDataPoint> points, const QString& playerId,
                                                    std::optional<double> personalMaxSpeed,
                                                    std::optional<double> bodyMassKg, const QString& segmentTitle,
                                                    const QString& sessionId,
                                                    const std::optional<MetricThresholds>& thresholds,
                                                    const SegmentMetricsOptions& options = {});

    // The row of a recording that is to be stored: none, with the reason, below
    // kMinPointsForRow samples.
    static SegmentRowResult computeRow(std::span<const GPSDataPoint> points, const QString& playerId,
                                       std::optional<double> personalMaxSpeed, std::optional<double> bodyMassKg,
                                       const QString& segmentTitle, const QString& sessionId,
                                       const std::optional<MetricThresholds>& thresholds,
                                       const SegmentMetricsOptions& options = {});
    // The same on a worker thread; the points are shared, not copied.
    static QCoro::Task<SegmentRowResult> computeRowInBackground(
        std::shared_ptr<const std::vector<GPSDataPoint>> points, QString playerId,
        std::optional<double> personalMaxSpeed, std::optional<double> bodyMassKg, QString segmentTitle,
        QString sessionId, std::optional<MetricThresholds> thresholds, SegmentMetricsOptions options);

    static SessionDataModel previewSegmentMetrics(std::span<const GPSDataPoint> points, const QString& playerId,
                                                  std::optional<double> personalMaxSpeed,
                                                  std::optional<double> bodyMassKg, const QString& segmentTitle,
                                                  double endPercent, double startPercent, const QString& sessionId,
                                                  const std::optional<MetricThresholds>& thresholds);

    static std::vector<GPSDataPoint> extractSegmentPoints(std::span<const GPSDataPoint> points, int64_t count,
                                                          double a, double b);
    static double estimateSamplingRateHz(std::span<const GPSDataPoint> points);

    // The raw object's ISA-L deflate level (0-3; bench/session_data measures them against
    // libdeflate's).
    static constexpr int kRawGpsLevel = 1;
    // The raw GPS object: the recording as gzip-compressed JSON.
    static QByteArray rawGpsObject(std::span<const GPSDataPoint> points, const QString& playerId,
                                   const QString& sessionId, const DateTime& createdAt, int level = kRawGpsLevel);
    // Uploads the raw object (made on a worker; `points` must live until the task ends); the key
    // for raw_data_url ("gps_data/…", without "public/"), or none when anything failed (logged;
    // never throws).
    QCoro::Task<std::optional<QString>> uploadRawGpsData(std::span<const GPSDataPoint> points, QString playerId,
                                                         QString sessionId);

    using CacheProgress = std::function<void(int built, int expected)>;
    // The chart-cache rows of every tenth point.
    static std::vector<Json> buildGpsCacheRows(std::span<const GPSDataPoint> points, const CacheProgress& progress,
                                               const QString& playerId, const std::optional<QString>& podId,
                                               const QString& sessionDataId, const SpeedBandScheme& scheme,
                                               const MetricThresholds& thresholds);
    // Builds and stores the rows; throws GpsCacheIncompleteException when they did not all go in.
    QCoro::Task<int> cacheGpsPoints(std::span<const GPSDataPoint> points, CacheProgress progress, QString playerId,
                                    std::optional<QString> podId, QString sessionDataId, SpeedBandScheme scheme,
                                    MetricThresholds thresholds);
    QCoro::Task<int> insertGpsCachePoints(std::vector<Json> rows);

    // A computed row as it is stored: toMap without "id" and without null entries.
    static Json rowMapOf(const SessionDataModel& row);

    SessionDataService& sessionData() { return *data_; }

private:
    // Computes the full-session row from the points (in time order) and saves it, or updates the
    // stored row in place; none when the points are too few or the save gave no id.
    QCoro::Task<std::optional<QString>> writeFullRow(std::shared_ptr<const std::vector<GPSDataPoint>> points,
                                                     QString playerId, std::optional<double> personalMaxSpeed,
                                                     std::optional<double> bodyMassKg, QString sessionId,
                                                     std::optional<MetricThresholds> thresholds,
                                                     std::optional<QString> existingRecordId);
    // Computes the row from the chosen points and writes it with the drill rows' removal; the row
    // as stored, none when the write gave no id. Throws SegmentWriteException.
    QCoro::Task<std::optional<SessionDataModel>> saveRowFromSegmentPoints(
        std::shared_ptr<const std::vector<GPSDataPoint>> chosen, QString playerId, std::optional<double> personalMaxSpeed,
        std::optional<double> bodyMassKg, QString sessionId, std::optional<MetricThresholds> thresholds,
        std::optional<QString> existingSessionDataId);
    QCoro::Task<void> recordPersonalBest(QString playerId, double maxSpeed);
    QCoro::Task<void> deleteGpsCacheForRow(QString rowId);
    QCoro::Task<void> updateSessionIntensity(QString sessionId, QString intensity);
    QCoro::Task<SpeedBandScheme> bandsFor(QString sessionId);
    static void writeSyncLog(const QString& message);

    std::shared_ptr<RawObjectStore> store_;
    std::shared_ptr<SessionDataService> data_;
    SpeedBandsForSession speedBands_;
    std::shared_ptr<PodService> pods_;
};

} // namespace kv
