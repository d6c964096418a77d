#pragma once

#include "app/config/metric_profile.h"
#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/sync_progress.h"
#include "app/services/raw_object_store.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <stdexcept>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv {

class SessionDataService;
class PodService;

struct SegmentMetricsOptions {
    QString fullOrDrill = QStringLiteral("FULL");
    std::optional<QString> podId = std::nullopt;
    std::optional<QString> sessionType = std::nullopt;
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

    // The speed bands of a session's metric profile (the general profile's when none is given).
    using SpeedBandsForSession = std::function<QCoro::Task<SpeedBandScheme>(QString sessionId)>;
    using ProgressCallback = std::function<void(const SyncProgress&)>;

    // No data service: a new one with an empty position cache.
    explicit SegmentProcessingService(std::shared_ptr<RawObjectStore> store = nullptr,
                             std::shared_ptr<SessionDataService> sessionDataService = nullptr,
                             SpeedBandsForSession speedBands = nullptr, std::shared_ptr<PodService> pods = nullptr);

    // The pod-sync pipeline: row, raw upload, save, session intensity, chart cache, pod mark,
    // with progress. The row id; none (after an error progress) when the recording has too
    // few points; failures up to the save are thrown after the error progress.
    QCoro::Task<std::optional<QString>> processFullSessionWithProgress(
        std::vector<GPSDataPoint> points, ProgressCallback progress, QString playerId,
        std::optional<double> bodyMassKg, std::optional<QString> podId, std::optional<QString> podLabel,
        QString sessionId, std::optional<QString> sessionType, std::optional<QString> sourceFilename,
        std::optional<MetricThresholds> thresholds);
    // Computes and saves (or, with an existing id, updates in place) the full-session row.
    QCoro::Task<std::optional<QString>> processFullSession(std::vector<GPSDataPoint> points, QString playerId,
                                                           std::optional<double> personalMaxSpeed, QString sessionId,
                                                           std::optional<MetricThresholds> thresholds,
                                                           std::optional<QString> existingRecordId = std::nullopt,
                                                           std::optional<double> playerWeight = std::nullopt);
    // After a trim or split: the row recomputed in place, the raw object and the cache anew.
    QCoro::Task<std::optional<QString>> reprocessFullSession(std::vector<GPSDataPoint> points, QString existingRowId,
                                                             QString playerId, std::optional<double> personalMaxSpeed,
                                                             std::optional<double> bodyMassKg, QString sessionId,
                                                             std::optional<MetricThresholds> thresholds);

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

    static std::vector<GPSDataPoint> sortedByTimestamp(std::span<const GPSDataPoint> points);
    static std::vector<GPSDataPoint> extractSegmentPoints(std::span<const GPSDataPoint> points, int64_t count,
                                                          double a, double b);
    static double estimateSamplingRateHz(std::span<const GPSDataPoint> points);

    // The raw GPS object: the recording as gzip-compressed JSON.
    static QByteArray rawGpsObject(std::span<const GPSDataPoint> points, const QString& playerId,
                                   const QString& sessionId, const DateTime& createdAt);
    // Uploads the raw object; the key for raw_data_url ("gps_data/…", without "public/"), or
    // none when anything failed (logged; never throws).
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
