#pragma once
// The chart cache of a session-data row (every tenth sample, in gps_data_points_cache) and the
// raw GPS recording it comes from (a gzip JSON object in object storage).

#include "app/config/metric_profile.h"
#include "app/models/gps_data_point.h"
#include "app/services/raw_object_reader.h"
#include "app/services/client_source.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv {

class GraphQLClient;
struct QueryResult;
class RawObjectStore;

class GpsCacheService {
public:
    // The largest inflated raw object accepted (a 2-hour 10 Hz recording is about 25 MB).
    static constexpr int64_t kDefaultMaxInflatedBytes = int64_t(256) << 20;
    static constexpr int kCacheStride = 10;
    static constexpr int kSampleRate = 10;

    // No store: the cloud client's object storage.
    explicit GpsCacheService(ClientSource client, std::shared_ptr<RawObjectStore> store = nullptr);

    // The size limit of an inflated raw object; larger ones are refused.
    void setMaxInflatedBytes(int64_t bytes) { maxInflatedBytes_ = bytes; }
    int64_t maxInflatedBytes() const { return maxInflatedBytes_; }

    // The cached points in time order; none when there are none or on failure.
    QCoro::Task<std::optional<std::vector<GPSDataPoint>>> loadGpsPointsFromCache(QString sessionDataId);
    // The cached points of the row that have a position, in time order, as the backend replied
    // (never from the client's cache).
    QCoro::Task<QueryResult> queryHeatmapPoints(QString sessionDataId);
    // Every cached row of the row for the session timeline, in time order, from the backend.
    QCoro::Task<QueryResult> queryTimelineRows(QString sessionDataId);
    // The points of the raw object under the row's key; none when nothing usable was found.
    QCoro::Task<std::optional<std::vector<GPSDataPoint>>> downloadAndParseGpsData(QString rawDataUrl);
    // Rebuilds the row's cache from the raw object; the number of rows built, or none when the
    // rebuild did not complete (the old cache stays when the raw object gives nothing).
    QCoro::Task<std::optional<int>> refreshCacheForSession(std::function<void(double)> onProgress,
                                                           std::optional<QString> playerId,
                                                           std::optional<QString> podId,
                                                           std::optional<MetricProfile> profile, QString rawDataUrl,
                                                           QString sessionDataId);

    // The keys a stored raw key is looked for under, in order.
    static std::vector<QString> candidateKeys(const QString& rawDataUrl);
    // Inflates a gzip stream; throws std::runtime_error on a damaged stream or past maxBytes.
    static QByteArray gunzip(const QByteArray& data, int64_t maxBytes);
    // The samples of a raw object's JSON tree; invalid ones are left out. The download path
    // reads the text straight into points instead (raw_object_reader.h), with the same result.
    static std::vector<GPSDataPoint> parseGpsData(const Json& object);
    // A time with a zone as it is; one without, as that wall-clock time in UTC.
    static DateTime parseTimestampAsUtc(const QString& text);
    // The speed zone (from 1) of a velocity: the last band whose minimum it reaches.
    static int speedZone(const SpeedBandScheme& scheme, double velocityMs);
    // The cache rows of every tenth point; `progress` gets (built, expected) after each.
    static std::vector<Json> buildCacheRows(std::span<const GPSDataPoint> points, const QString& sessionDataId,
                                            const std::optional<QString>& podId,
                                            const std::optional<QString>& playerId, const SpeedBandScheme& scheme,
                                            const std::function<void(int, int)>& progress);

private:
    QCoro::Task<std::optional<RawGpsObject>> downloadFromS3(QString key);
    QCoro::Task<void> clearExistingCache(QString sessionDataId);
    std::shared_ptr<GraphQLClient> client() const;

    ClientSource client_;
    std::shared_ptr<RawObjectStore> store_;
    int64_t maxInflatedBytes_ = kDefaultMaxInflatedBytes;
};

} // namespace kv
