/*
 * Reads a session's GPS points from the gps_data_points_cache table or from the raw object in
 * storage, and rebuilds the table from that object. A rebuild in refreshCacheForSession goes
 * through downloadFromS3, cacheServiceTakePoints, clearExistingCache, buildCacheRows and
 * insertGpsCachePointsChunked in that order, so old rows are cleared only once new points are in
 * hand. Decoding runs on a worker while the coroutine waits. Loading, downloading and rebuilding
 * log the standard exceptions they catch and give an empty optional; the two plain queries hand
 * over their result as it comes.
 */
#include "app/services/gps_cache_service.h"

#include "platform/base/future_result.h"

#include "app/config/metric_profiles.h"
#include "app/graphql/client.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/raw_object_reader.h"
#include "app/services/raw_object_store.h"
#include "app/services/service_support.h"
#include "app/services/client_source.h"
#include "platform/base/exception_text.h"
#include "platform/base/future_result.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <zlib.h>

namespace kv {

namespace {

// Rows without a latitude are filtered out by the server here, while the timeline query below
// keeps them.
const char* const kGpsHeatmapQuery =
    "query GetHeatmapPoints($session_data_id: uuid!) { gps_data_points_cache(where: {session_data_id: {_eq:"
    " $session_data_id}, latitude: {_is_null: false}}, order_by: {elapsed_seconds: asc}) { latitude longitude"
    " velocity acceleration deceleration elapsed_seconds } }";

const char* const kGpsTimelineQuery = R"(query GetGpsCacheForSession($session_data_id: uuid!) {
  gps_data_points_cache(where: {session_data_id: {_eq: $session_data_id}}, order_by: {elapsed_seconds: asc}) {
    id timestamp elapsed_seconds sequence_index latitude longitude velocity acceleration deceleration distance_cumulative heart_rate metabolic_power
  }
})";

// The ascending order matters: loadGpsPointsFromCache subtracts the previous row's running total
// from each row's, which only gives the distance between them when the rows come in recording
// order.
const char* const kCacheServiceLoadDoc = R"(query GetGpsCacheExtended($session_data_id: uuid!) {
  gps_data_points_cache(where: {session_data_id: {_eq: $session_data_id}}, order_by: {elapsed_seconds: asc}) {
    id timestamp elapsed_seconds sequence_index latitude longitude velocity acceleration deceleration direction
    distance_delta distance_cumulative speed_zone is_high_acceleration is_high_deceleration is_hie
    metabolic_power metabolic_load heart_rate gps_quality
  }
})";
const char* const kCacheServiceClearDoc = R"(mutation DeleteGpsCacheForSession($session_data_id: uuid!) {
  delete_gps_data_points_cache(where: {session_data_id: {_eq: $session_data_id}}) { affected_rows }
})";

void cacheServiceLog(const QString& line) { svc::log(QStringLiteral("GpsCacheService: ") + line); }

// A decoded raw object, or why there is none.
struct CacheServiceDecoded {
    std::optional<RawGpsObject> object;
    QString error;
};

// Inflated and read straight into points (no JSON tree), on a worker.
CacheServiceDecoded cacheServiceDecode(const QByteArray& bytes, int64_t maxBytes) {
    // A failure is returned as text and not thrown through the future, so downloadFromS3 can log
    // it and go on to its next candidate key.
    CacheServiceDecoded out;
    try {
        out.object = decodeRawGpsObject(bytes, maxBytes);
    } catch (const std::exception& e) {
        out.error = exceptionText(e);
    }
    return out;
}

// The points of a read object, with the log lines of what was left out.
std::vector<GPSDataPoint> cacheServiceTakePoints(RawGpsObject& object) {
    for (const QString& why : object.skipped) cacheServiceLog(QStringLiteral("Skipping invalid point: ") + why);
    // A list error discards the whole object, even points that were read before it; a single bad
    // point above only costs a log line.
    if (!object.listError.isEmpty()) {
        cacheServiceLog(QStringLiteral("Error parsing GPS data: ") + object.listError);
        return {};
    }
    // The explicit move is needed because the points belong to a referenced object and would
    // otherwise be copied. Afterwards the object's list must not be read again.
    return std::move(object.points);
}

// A cache column as a real; `absent` when missing or not a number.
double cacheServiceColumn(const Json& row, const char* key, double absent) {
    const auto it = row.find(key);
    // A number sent as text is not converted; it gives `absent` like a missing column.
    return it != row.end() && it->is_number() ? it->get<double>() : absent;
}

// An absent value becomes an explicit JSON null, so every row sent carries the same set of
// columns.
Json cacheServiceOrNull(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(); }
Json cacheServiceOrNull(const std::optional<double>& v) { return v ? Json(*v) : Json(); }

} // namespace

// A null store is replaced by the cloud one, so a caller that passes nothing still gets working
// downloads.
GpsCacheService::GpsCacheService(ClientSource client, std::shared_ptr<RawObjectStore> store)
    : client_(std::move(client)), store_(store ? std::move(store) : RawObjectStore::cloud()) {}

// The source is asked on each call and the client is not kept, so each operation uses what the
// source gives at that moment.
std::shared_ptr<GraphQLClient> GpsCacheService::client() const { return client_(); }

// ---- Pure steps ----------------------------------------------------------------------------

std::vector<QString> GpsCacheService::candidateKeys(const QString& rawDataUrl) {
    const QString publicPrefix = QStringLiteral("public/");
    // A key that already has the prefix is tried as it is. Otherwise "a/b.gz" gives
    // "public/a/b.gz" first and "a/b.gz" second, and downloadFromS3 keeps that order.
    if (rawDataUrl.startsWith(publicPrefix)) return {rawDataUrl};
    return {publicPrefix + rawDataUrl, rawDataUrl};
}

// Inflates a complete gzip stream into a buffer that grows on demand, and throws when the stream
// is damaged, cut short or larger than maxBytes. zlib's state is released by hand, so every way
// out after a successful start has to pass inflateEnd.
QByteArray GpsCacheService::gunzip(const QByteArray& data, int64_t maxBytes) {
    z_stream z{};
    // In zlib, 15 is the largest window and adding 16 makes it accept only a gzip header and
    // trailer.
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("gunzip: cannot start the decompressor");
    // zlib declares the input pointer non-const, but inflate only reads from it, so the shared
    // bytes are not changed.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray out;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (int64_t(z.total_out) >= int64_t(out.size())) {
            // The buffer starts at 256 KiB and then doubles: 256, 512, 1024 KiB and so on, which
            // keeps the number of reallocations low.
            const int64_t grow = std::max<int64_t>(int64_t(out.size()), 256 * 1024);
            // One byte beyond the limit is allowed, so that an object of exactly maxBytes can
            // finish while a larger one is caught by the check after inflate.
            const int64_t size = std::min(int64_t(out.size()) + grow, maxBytes + 1);
            if (size <= int64_t(z.total_out)) break;
            out.resize(qsizetype(size));
        }
        // Worked out again on each turn, because a resize may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
        z.avail_out = uInt(int64_t(out.size()) - int64_t(z.total_out));
        rc = inflate(&z, Z_NO_FLUSH);
        // With output room left and no input, zlib cannot go on, so the stream was cut off.
        // Without this the loop would repeat the same call for ever.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out > 0) rc = Z_DATA_ERROR; // input ended early
        // Z_BUF_ERROR is let through because it can simply mean a full buffer, which the next turn
        // enlarges.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            inflateEnd(&z);
            throw std::runtime_error(rc == Z_DATA_ERROR ? "gunzip: the data is not a complete gzip stream"
                                                        : "gunzip: decompression failed");
        }
        if (int64_t(z.total_out) > maxBytes) {
            inflateEnd(&z);
            throw std::runtime_error(
                QStringLiteral("gunzip: the object inflates to more than %1 bytes").arg(maxBytes).toStdString());
        }
    }
    const int64_t total = int64_t(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gunzip: the data is not a complete gzip stream");
    // Cuts off the unused tail of the last growth step.
    out.resize(qsizetype(total));
    return out;
}

// A time that does not parse as UTC keeps its clock reading and is only relabelled: 10:15 local
// becomes 10:15 UTC, with no shift by the machine's zone.
DateTime GpsCacheService::parseTimestampAsUtc(const QString& text) {
    const DateTime t = DateTime::parse(text);
    if (t.isUtc()) return t;
    const DateTime::Fields f = t.fields();
    return DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.microsecond);
}

// Reads an already parsed JSON tree under the same skipping rules as a downloaded object. An empty
// result can mean no points, a list error or a caught exception; the log tells them apart.
std::vector<GPSDataPoint> GpsCacheService::parseGpsData(const Json& object) {
    try {
        RawGpsObject read = rawGpsObjectFromTree(object);
        return cacheServiceTakePoints(read);
    } catch (const std::exception& e) {
        cacheServiceLog(QStringLiteral("Error parsing GPS data: ") + exceptionText(e));
        return {};
    }
}

// Searches from the last band down, so it relies on bands sorted by rising minMs. With minimums 0,
// 2 and 4, a velocity of 3 gives zone 2 and exactly 4 gives zone 3. A velocity below every
// minimum, or an empty scheme, gives zone 1.
int GpsCacheService::speedZone(const SpeedBandScheme& scheme, double velocityMs) {
    for (size_t b = scheme.bands.size(); b-- > 0;)
        if (scheme.bands[b].minMs <= velocityMs) return int(b) + 1;
    return 1;
}

// Keeps one point in every kCacheStride as a row, while the running distance also takes in the
// points between them. The points must be in time order, since elapsed time is measured from the
// first one given.
std::vector<Json> GpsCacheService::buildCacheRows(std::span<const GPSDataPoint> points, const QString& sessionDataId,
                                                  const std::optional<QString>& podId,
                                                  const std::optional<QString>& playerId,
                                                  const SpeedBandScheme& scheme,
                                                  const std::function<void(int, int)>& progress) {
    const size_t n = points.size();
    // Rounds up, as the first point of a started stride gets a row too: with a stride of 10, 25
    // points give (25 + 9) / 10 = 3 rows, at indexes 0, 10 and 20.
    const int expected = int((n + kCacheStride - 1) / kCacheStride);
    std::vector<Json> rows;
    rows.reserve(size_t(expected));
    if (n == 0) return rows;
    const Json dataId = sessionDataId.toStdString(), pod = cacheServiceOrNull(podId),
               player = cacheServiceOrNull(playerId);
    const DateTime first = points[0].timestamp();
    double cumulative = 0;
    size_t next = 0; // the first point not yet summed
    for (size_t i = 0; i < n; i += kCacheStride) {
        // Adds each point once, up to and including the sampled one. With a stride of 10, the row
        // at index 10 adds points 1 to 10 to the total that already held point 0.
        for (; next <= i; ++next) cumulative += points[next].distance();
        const GPSDataPoint& p = points[i];
        Json row = Json::object();
        row["session_data_id"] = dataId;
        row["pod_id"] = pod;
        row["player_id"] = player;
        row["timestamp"] = p.timestamp().toIso8601String().toStdString();
        row["elapsed_seconds"] = double(p.timestamp().difference(first).inMilliseconds()) / 1000.0;
        // This is the index in the full recording and not the row number, so it advances by the
        // stride.
        row["sequence_index"] = i;
        row["latitude"] = cacheServiceOrNull(p.latitude());
        row["longitude"] = cacheServiceOrNull(p.longitude());
        row["velocity"] = p.velocity();
        row["acceleration"] = p.acceleration();
        row["deceleration"] = p.deceleration();
        row["distance_cumulative"] = cumulative;
        // The sampled point's own distance, not the distance since the previous row; the running
        // total above carries that.
        row["distance_delta"] = p.distance();
        row["heart_rate"] = p.heartRate() ? Json(*p.heartRate()) : Json();
        row["metabolic_power"] = cacheServiceOrNull(p.metabolicPower());
        row["speed_zone"] = speedZone(scheme, p.velocity());
        // The limits here and in the two lines below are strict: an acceleration of exactly 3.0 is
        // not flagged. A missing metabolic power counts as 0 and so is not flagged either.
        row["is_high_acceleration"] = p.acceleration() > 3.0;
        row["is_high_deceleration"] = p.deceleration() > 2.75;
        row["is_hie"] = p.metabolicPower().value_or(0) > 25.5;
        const auto q = p.gpsQuality();
        // The finite check has to come first, because converting NaN or infinity to an integer is
        // undefined in C++. The fraction is dropped, so 7.9 is stored as 7.
        row["gps_quality"] = q && std::isfinite(*q) ? Json(int64_t(std::trunc(*q))) : Json();
        row["gyro_x"] = cacheServiceOrNull(p.gyroX());
        row["gyro_y"] = cacheServiceOrNull(p.gyroY());
        row["gyro_z"] = cacheServiceOrNull(p.gyroZ());
        row["sample_rate"] = kSampleRate;
        rows.push_back(std::move(row));
        // `expected` cannot be 0 here, as an empty input has returned earlier, so a callback may
        // divide by it.
        if (progress) progress(int(rows.size()), expected);
    }
    return rows;
}

// ---- Reading the cache -----------------------------------------------------------------------

QCoro::Task<std::optional<std::vector<GPSDataPoint>>> GpsCacheService::loadGpsPointsFromCache(QString sessionDataId) {
    QueryOptions o;
    o.document = QString::fromUtf8(kCacheServiceLoadDoc);
    o.variables = Json{{"session_data_id", sessionDataId.toStdString()}};
    o.fetchPolicy = FetchPolicy::noCache;
    std::optional<std::vector<GPSDataPoint>> points;
    try {
        auto c = client();
        const QueryResult r = co_await c->query(std::move(o));
        if (r.hasException()) {
            cacheServiceLog(QStringLiteral("Error loading cache: ") + r.exception->toString());
            co_return std::nullopt;
        }
        const std::vector<Json> rows = svc::rowsOf(r.data, "gps_data_points_cache");
        // No rows and a failed query both give nullopt, so a caller that gets a list always has at
        // least one point.
        if (rows.empty()) {
            cacheServiceLog(QStringLiteral("No cached GPS points for: ") + sessionDataId);
            co_return std::nullopt;
        }
        std::vector<GPSDataPoint> out;
        out.reserve(rows.size());
        // A cached point stands for the samples since the one before it: its distance is the
        // running total's step, not its own sample's (a tenth of it), so sums over cached points
        // come out as the recording's.
        std::optional<double> lastCumulative;
        for (const Json& row : rows) {
            const auto ts = row.find("timestamp");
            // One row without a timestamp gives up the whole load: the catch below turns the
            // exception into nullopt, and no partial list is returned.
            if (ts == row.end() || !ts->is_string()) throw std::runtime_error("a cache row has no timestamp text");
            GPSDataPoint::Fields f;
            f.timestamp = DateTime::parse(QString::fromStdString(ts->get<std::string>()));
            // A null position comes back as 0, so after loading it can no longer be told from a
            // real coordinate of 0.
            f.latitude = cacheServiceColumn(row, "latitude", 0);
            f.longitude = cacheServiceColumn(row, "longitude", 0);
            f.velocity = cacheServiceColumn(row, "velocity", 0);
            f.acceleration = cacheServiceColumn(row, "acceleration", 0);
            f.deceleration = cacheServiceColumn(row, "deceleration", 0);
            f.metabolicPower = cacheServiceColumn(row, "metabolic_power", 0);
            const auto cumulative = row.find("distance_cumulative");
            if (cumulative != row.end() && cumulative->is_number()) {
                const double total = cumulative->get<double>();
                // Running totals of 5, 12 and 20 give distances of 5, 7 and 8, which add up to 20
                // again. The first row takes its whole total, and a total that falls gives 0 and
                // not a negative distance.
                f.distance = lastCumulative ? std::max(0.0, total - *lastCumulative) : total;
                lastCumulative = total;
            } else {
                // Used for rows without a numeric running total, where no step can be worked out.
                f.distance = cacheServiceColumn(row, "distance_delta", 0);
            }
            f.gpsQuality = cacheServiceColumn(row, "gps_quality", 100);
            out.emplace_back(f);
        }
        cacheServiceLog(QStringLiteral("Loaded %1 cached GPS points for: ").arg(out.size()) + sessionDataId);
        points = std::move(out);
    } catch (const std::exception& e) {
        cacheServiceLog(QStringLiteral("Error loading GPS cache: ") + exceptionText(e));
        points.reset();
    }
    co_return points;
}

// ---- The raw object ------------------------------------------------------------------------

QCoro::Task<std::optional<RawGpsObject>> GpsCacheService::downloadFromS3(QString key) {
    // Takes the first candidate that both downloads and decodes. A key that downloads but cannot
    // be decoded counts as failed as well, and the next one is tried.
    for (const QString& candidate : candidateKeys(key)) {
        cacheServiceLog(QStringLiteral("Trying S3 path: ") + candidate);
        QString failure;
        QByteArray bytes;
        try {
            bytes = co_await store_->downloadData(candidate);
        } catch (const std::exception& e) {
            failure = exceptionText(e);
        }
        if (failure.isEmpty()) {
            const int64_t cap = maxInflatedBytes_;
            // The bytes and the inflated text are let go on the worker as well.
            QFuture<CacheServiceDecoded> decoding =
                QtConcurrent::run([b = std::move(bytes), cap]() mutable {
                    // The size limit was copied into a local before the start, so the worker does
                    // not touch this service object.
                    CacheServiceDecoded decoded = cacheServiceDecode(b, cap);
                    b = QByteArray();
                    return decoded;
                });
            CacheServiceDecoded decoded = co_await takeFutureResult(std::move(decoding));
            if (decoded.object) {
                cacheServiceLog(QStringLiteral("Downloaded and parsed %1 points from ").arg(decoded.object->pointCount) +
                                candidate);
                // A member of a local is not moved implicitly on return, so without std::move the
                // whole point list would be copied.
                co_return std::move(decoded.object);
            }
            failure = decoded.error;
        }
        cacheServiceLog(QStringLiteral("Failed to download from ") + candidate + QStringLiteral(": ") + failure);
    }
    cacheServiceLog(QStringLiteral("All S3 paths failed for: ") + key);
    co_return std::nullopt;
}

// Gives nullopt when the download fails, when the object is empty and when no valid point remains,
// so a returned list is never empty.
QCoro::Task<std::optional<std::vector<GPSDataPoint>>> GpsCacheService::downloadAndParseGpsData(QString rawDataUrl) {
    std::optional<RawGpsObject> object = co_await downloadFromS3(rawDataUrl);
    if (!object || object->empty) {
        cacheServiceLog(QStringLiteral("No GPS data found in S3 for: ") + rawDataUrl);
        co_return std::nullopt;
    }
    std::vector<GPSDataPoint> points = cacheServiceTakePoints(*object);
    if (points.empty()) {
        cacheServiceLog(QStringLiteral("No valid GPS points parsed for: ") + rawDataUrl);
        co_return std::nullopt;
    }
    cacheServiceLog(QStringLiteral("Downloaded %1 GPS points for: ").arg(points.size()) + rawDataUrl);
    co_return points;
}

// ---- Rebuilding the cache ------------------------------------------------------------------

QCoro::Task<void> GpsCacheService::clearExistingCache(QString sessionDataId) {
    // Removes all cached rows of one session. Reported and thrown errors end in the same log line,
    // and nothing is returned to the caller.
    QueryOptions o;
    o.document = QString::fromUtf8(kCacheServiceClearDoc);
    o.variables = Json{{"session_data_id", sessionDataId.toStdString()}};
    o.fetchPolicy = FetchPolicy::networkOnly;
    QString failure;
    try {
        auto c = client();
        const QueryResult r = co_await c->mutate(std::move(o));
        if (r.hasException()) {
            failure = r.exception->toString();
        } else {
            const Json* f = svc::field(r.data, "delete_gps_data_points_cache");
            // The count only feeds the log, so an answer without an integer affected_rows is
            // logged as 0.
            const int64_t n = f && f->is_object() && f->contains("affected_rows") && (*f)["affected_rows"].is_number_integer()
                                  ? (*f)["affected_rows"].get<int64_t>()
                                  : 0;
            cacheServiceLog(QStringLiteral("Cleared %1 existing cache points").arg(n));
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!failure.isEmpty()) cacheServiceLog(QStringLiteral("Error clearing cache: ") + failure);
}

QCoro::Task<std::optional<int>> GpsCacheService::refreshCacheForSession(std::function<void(double)> onProgress,
                                                                         std::optional<QString> playerId,
                                                                         std::optional<QString> podId,
                                                                         std::optional<MetricProfile> profile,
                                                                         QString rawDataUrl, QString sessionDataId) {
    // Lets the steps below report without checking for an unset callback each time. Capturing by
    // reference works because onProgress lives in this coroutine's frame as long as the lambda
    // does.
    const auto report = [&onProgress](double v) {
        if (onProgress) onProgress(v);
    };
    std::optional<int> built;
    try {
        report(0.0);
        cacheServiceLog(QStringLiteral("Refreshing cache for session_data: ") + sessionDataId);
        report(0.1);
        std::optional<RawGpsObject> object = co_await downloadFromS3(rawDataUrl);
        if (!object || object->empty) {
            cacheServiceLog(QStringLiteral("No GPS data found in S3"));
            co_return std::nullopt;
        }
        report(0.3);
        const std::vector<GPSDataPoint> points = cacheServiceTakePoints(*object);
        // The points have been moved out by now, so the rest of the raw object is released before
        // the rows are built.
        object.reset();
        if (points.empty()) {
            cacheServiceLog(QStringLiteral("No valid GPS points parsed"));
            co_return std::nullopt;
        }
        cacheServiceLog(QStringLiteral("Parsed %1 GPS points").arg(points.size()));
        report(0.5);
        // This comes after parsing, so a failed download leaves the old rows in place, and before
        // the insert, because the delete matches by session and would remove the new rows too.
        co_await clearExistingCache(sessionDataId);
        report(0.6);
        const SpeedBandScheme scheme = profile ? profile->speedBands : generalMetricProfile().speedBands;
        // Here podId comes before playerId, the reverse of this method's own parameters. Both have
        // the same type, so the compiler would not notice a swap.
        std::vector<Json> rows = buildCacheRows(points, sessionDataId, podId, playerId, scheme,
                                                [&report](int done, int expected) {
                                                    // Building the rows fills the range from 0.6 to 1.0:
                                                    // 1 row of 4 reports 0.7, and 2 of 4 report 0.8.
                                                    report(0.6 + 0.4 * double(done) / double(expected));
                                                });
        const int count = int(rows.size());
        // The insert either stores all rows or throws, so the returned number is not needed and
        // `count` holds for the log and the result.
        if (count > 0) co_await insertGpsCachePointsChunked(std::move(rows), QStringLiteral("GpsCacheService"), client());
        report(1.0);
        cacheServiceLog(QStringLiteral("Cached %1 points for session_data: ").arg(count) + sessionDataId);
        built = count;
    } catch (const std::exception& e) {
        // An incomplete insert ends here as well, since GpsCacheIncompleteException is a
        // std::runtime_error; the caller then gets nullopt and not a partial count.
        cacheServiceLog(QStringLiteral("Error refreshing cache: ") + exceptionText(e));
        built.reset();
    }
    co_return built;
}

// No error check happens here: the caller has to look at the result's exception before using its
// data. The same holds for queryTimelineRows.
QCoro::Task<QueryResult> GpsCacheService::queryHeatmapPoints(QString sessionDataId) {
    Json vars = {{"session_data_id", sessionDataId.toStdString()}};
    co_return co_await svc::query(client_(), QString::fromLatin1(kGpsHeatmapQuery), std::move(vars), FetchPolicy::noCache);
}

QCoro::Task<QueryResult> GpsCacheService::queryTimelineRows(QString sessionDataId) {
    Json vars = {{"session_data_id", sessionDataId.toStdString()}};
    co_return co_await svc::query(client_(), QString::fromLatin1(kGpsTimelineQuery), std::move(vars), FetchPolicy::networkOnly);
}

} // namespace kv
