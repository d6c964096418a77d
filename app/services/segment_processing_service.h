#pragma once

#include "app/config/metric_profile.h"
#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv {

// Object storage as the raw GPS upload needs it; the cloud storage client stands behind it.
class RawObjectStore {
public:
    virtual ~RawObjectStore() = default;
    // Uploads the bytes under `path` (a key beginning "public/") and gives the stored path;
    // throws on failure.
    virtual QCoro::Task<QString> uploadData(QString path, QByteArray data) = 0;
};

// Where chart-cache rows go: the chunked inserter of the GPS import (chunks of 500, retries,
// GpsCacheIncompleteException when rows are missing). Gives the number of rows stored.
class GpsCacheRowSink {
public:
    virtual ~GpsCacheRowSink() = default;
    virtual QCoro::Task<int> insertChunked(std::vector<Json> rows, QString sourceTag) = 0;
};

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
// cache rows. The computations are pure; the upload and the cache insert go through the
// store and the sink given.
class SegmentProcessingService {
public:
    // The fewest samples a stored row is computed from: one sample has no duration, no
    // distance and no rate, so every figure would be a zero.
    static constexpr size_t kMinPointsForRow = 2;
    // Every tenth sample goes to the chart cache.
    static constexpr size_t kCacheStride = 10;

    SegmentProcessingService(std::shared_ptr<RawObjectStore> store, std::shared_ptr<GpsCacheRowSink> cacheSink);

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
    // Builds and stores the rows; throws what the sink throws.
    QCoro::Task<int> cacheGpsPoints(std::span<const GPSDataPoint> points, CacheProgress progress, QString playerId,
                                    std::optional<QString> podId, QString sessionDataId, SpeedBandScheme scheme,
                                    MetricThresholds thresholds);
    QCoro::Task<int> insertGpsCachePoints(std::vector<Json> rows);

private:
    std::shared_ptr<RawObjectStore> store_;
    std::shared_ptr<GpsCacheRowSink> cacheSink_;
};

} // namespace kv
