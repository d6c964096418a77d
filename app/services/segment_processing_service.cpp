#include "app/services/segment_processing_service.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "platform/base/clock.h"

#include <QCoroFuture>
#include <QDebug>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <zlib.h>

namespace kv {

namespace {

using MC = MetricsCalculator;

bool segmentFinite(double x) { return std::isfinite(x); }

std::optional<double> segmentFiniteOrNull(std::optional<double> x) {
    if (x && !segmentFinite(*x)) return std::nullopt;
    return x;
}

double segmentFiniteOr0(double x) { return segmentFinite(x) ? x : 0.0; }

bool segmentSortedByTime(std::span<const GPSDataPoint> points) {
    return std::is_sorted(points.begin(), points.end(), [](const GPSDataPoint& a, const GPSDataPoint& b) {
        return a.timestampUs() < b.timestampUs();
    });
}

// ---- Raw object text ------------------------------------------------------------------

// Writes JSON text straight into a gzip stream: the text of a long recording (about 300
// bytes a point) never exists whole, only the compressed bytes do.
class RawJsonWriter {
public:
    RawJsonWriter() {
        if (deflateInit2(&z_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("gzip: cannot start the compressor");
        buf_.reserve(kChunk + 4096);
    }
    ~RawJsonWriter() { deflateEnd(&z_); }
    RawJsonWriter(const RawJsonWriter&) = delete;
    RawJsonWriter& operator=(const RawJsonWriter&) = delete;

    void raw(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= kChunk) pump(Z_NO_FLUSH);
    }
    void number(double v) {
        char b[32];
        const auto r = std::to_chars(b, b + sizeof b, segmentFiniteOr0(v));
        raw(std::string_view(b, size_t(r.ptr - b)));
    }
    void integer(int64_t v) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        raw(std::string_view(b, size_t(r.ptr - b)));
    }
    void text(const QString& s) { raw(Json(s.toStdString()).dump()); }
    QByteArray finish() {
        pump(Z_FINISH);
        out_.resize(qsizetype(z_.total_out));
        return std::move(out_);
    }

private:
    static constexpr size_t kChunk = 256 * 1024;
    void pump(int flush) {
        z_.next_in = reinterpret_cast<Bytef*>(buf_.data());
        z_.avail_in = uInt(buf_.size());
        int rc;
        do {
            if (qsizetype(z_.total_out) + qsizetype(kChunk) > out_.size()) out_.resize(out_.size() * 2 + qsizetype(kChunk));
            z_.next_out = reinterpret_cast<Bytef*>(out_.data()) + z_.total_out;
            z_.avail_out = uInt(out_.size() - qsizetype(z_.total_out));
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("gzip: compression failed");
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        buf_.clear();
    }
    z_stream z_{};
    std::string buf_;
    QByteArray out_;
};

QString segmentStackText(const std::exception_ptr&) {
    // No stack traces are kept for C++ exceptions; the log says so in its place.
    return QStringLiteral("(no stack trace)");
}

QString segmentErrorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

SegmentProcessingService::SegmentProcessingService(std::shared_ptr<RawObjectStore> store,
                                                   std::shared_ptr<GpsCacheRowSink> cacheSink)
    : store_(std::move(store)), cacheSink_(std::move(cacheSink)) {}

// ---- Helpers of the computation --------------------------------------------------------

std::vector<GPSDataPoint> SegmentProcessingService::sortedByTimestamp(std::span<const GPSDataPoint> points) {
    std::vector<GPSDataPoint> out(points.begin(), points.end());
    if (out.size() < 2) return out;
    std::stable_sort(out.begin(), out.end(), [](const GPSDataPoint& a, const GPSDataPoint& b) {
        return a.timestampUs() < b.timestampUs();
    });
    return out;
}

std::vector<GPSDataPoint> SegmentProcessingService::extractSegmentPoints(std::span<const GPSDataPoint> points,
                                                                         int64_t count, double a, double b) {
    if (count < 1) return {};
    count = std::min<int64_t>(count, int64_t(points.size()));
    if (count < 1) return {};
    const double lo = std::clamp(std::min(a, b), 0.0, 100.0), hi = std::clamp(std::max(a, b), 0.0, 100.0);
    const int64_t first = std::clamp<int64_t>(int64_t(std::floor(lo / 100 * double(count))), 0, count - 1);
    const int64_t end = std::clamp<int64_t>(int64_t(std::ceil(hi / 100 * double(count))), first + 1, count);
    return std::vector<GPSDataPoint>(points.begin() + first, points.begin() + end);
}

double SegmentProcessingService::estimateSamplingRateHz(std::span<const GPSDataPoint> points) {
    if (points.size() < 2) return 0;
    const int64_t ms = points.back().timestamp().difference(points.front().timestamp()).inMilliseconds();
    const double seconds = double(ms) / 1000.0;
    return seconds > 0 ? double(points.size() - 1) / seconds : 0;
}

// ---- The row ----------------------------------------------------------------------------

SessionDataModel SegmentProcessingService::calculateSegmentMetrics(
    std::span<const GPSDataPoint> input, const QString& playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, const QString& segmentTitle, const QString& sessionId,
    const std::optional<MetricThresholds>& thresholds, const SegmentMetricsOptions& options) {
    const MetricThresholds t = (thresholds ? *thresholds : MetricThresholds::defaults()).resolvedForPlayer(personalMaxSpeed);
    // Sorted input is used as it is: a 2-hour recording is not copied for nothing.
    std::vector<GPSDataPoint> sortedCopy;
    std::span<const GPSDataPoint> points = input;
    if (!segmentSortedByTime(input)) {
        sortedCopy = sortedByTimestamp(input);
        points = sortedCopy;
    }
    const bool hasPersonalMax = personalMaxSpeed && *personalMaxSpeed > 0;
    const bool hasMass = bodyMassKg && *bodyMassKg > 0;
    const SessionSampleMetrics m =
        MC::calculateSessionMetrics(points, t, hasPersonalMax ? personalMaxSpeed : std::nullopt, bodyMassKg);

    const Duration duration = points.back().timestamp().difference(points.front().timestamp());
    const int64_t ms = duration.inMilliseconds();
    const double minutes = ms >= 1 ? double(ms) / 60000.0 : 0;
    const double total = m.distances.totalDistance;
    const auto perMin = [&](double x) { return minutes > 0 ? x / minutes : 0.0; };
    const auto share = [&](double x) { return total > 0 ? x / total * 100 : 0.0; };

    SessionDataModel r;
    r.session_id = sessionId;
    r.player_id = playerId;
    r.pod_id = options.podId;
    r.total_distance_m = total;
    r.distance_per_min = perMin(total);
    r.hmld_distance_m = m.hmldDistanceM;
    r.hmld_percentage = share(m.hmldDistanceM);
    r.hmld_per_min = m.hmldPerMin;
    r.activity_distance_2ms = m.distances.activityDistance;
    r.activity_percentage = share(m.distances.activityDistance);
    r.hsr_distance_m = m.distances.hsrDistance;
    r.hsr_efforts = m.hsrEfforts;
    r.sprint_distance_m = m.distances.sprintDistance;
    r.sprint_efforts = m.sprintEfforts;
    r.explosive_distance_m = std::max(m.hmldDistanceM - m.distances.hsrDistance, 0.0);
    r.max_speed_ms = m.maxSpeedMs;
    if (hasPersonalMax) {
        r.personal_max_percentage = m.maxSpeedMs / *personalMaxSpeed * 100;
        r.seconds_above_90_percent_max = m.timeAbove90PercentMax.inSeconds();
        r.above_90_percent_max = r.seconds_above_90_percent_max;
    }
    r.accelerations_3ms = m.accelerations3ms;
    r.accelerations_per_min = perMin(m.accelerations3ms);
    r.max_acceleration = m.maxAcceleration;
    r.decelerations_3ms = m.decelerations3ms;
    r.hie_count = m.hieCount;
    r.hie_per_min = m.hiePerMin;
    r.session_type = options.sessionType;
    r.session_intensity = MC::classifySessionIntensityOrNull(m.hmldPerMin, minutes, total);
    r.full_or_drill = options.fullOrDrill.isEmpty() ? QStringLiteral("FULL") : options.fullOrDrill;
    r.load_score = m.loadScore;
    r.gps_quality_percentage = m.gpsQualityPercentage;
    r.data_gaps_count = m.dataGapsCount;
    r.power_play_count = m.powerPlayCount;
    r.impact_count = m.impactCount;
    r.energy_kcal = m.energyKcal;
    r.player_load = segmentFiniteOrNull(m.playerLoad);
    r.momentum_peak = hasMass ? segmentFiniteOr0(*bodyMassKg * m.maxSpeedMs) : 0.0;
    if (total > 0) r.acceleration_index = segmentFiniteOrNull(double(m.accelerations3ms) / total * 10);
    if (m.jumps) {
        r.jump_count = m.jumps->jumpCount;
        r.jump_load = segmentFiniteOrNull(m.jumps->jumpLoad);
    }
    r.rhie_bout_count = m.rhieBoutCount;
    r.movement_area_m2 = segmentFiniteOrNull(m.movementAreaM2);
    r.metabolic_power_zone_distribution = m.metabolicPowerZoneDistribution;
    if (m.changeOfDirection) {
        r.cod_count = m.changeOfDirection->codCount;
        r.cod_severity_avg = segmentFiniteOrNull(m.changeOfDirection->codSeverityAvg);
        r.ima_events = m.changeOfDirection->imaEvents;
        r.lateral_movement_distance_m = segmentFiniteOrNull(m.changeOfDirection->lateralDistanceM);
    }
    r.collision_load = segmentFiniteOrNull(m.collisionLoad);
    r.peak_distance_1min_m = segmentFiniteOrNull(m.peakDistance1minM);
    r.peak_distance_3min_m = segmentFiniteOrNull(m.peakDistance3minM);
    r.peak_distance_5min_m = segmentFiniteOrNull(m.peakDistance5minM);
    r.time_on_pitch_seconds = m.timeOnPitchSeconds;
    r.bowling_delivery_count = m.bowlingDeliveryCount;

    Json d = Json::object();
    d["provider"] = "korvane";
    d["segment_title"] = segmentTitle.toStdString();
    d["total_data_points"] = points.size();
    d["sampling_rate_hz"] = estimateSamplingRateHz(points);
    d["duration_seconds"] = duration.inSeconds();
    d["start_time"] = points.front().timestamp().toIso8601String().toStdString();
    d["end_time"] = points.back().timestamp().toIso8601String().toStdString();
    d["thresholds_used"] = t.toAuditMap();
    const auto powerAvg = segmentFiniteOrNull(m.metabolicPowerAvg);
    d["metabolic_power_avg"] = powerAvg ? Json(*powerAvg) : Json();
    std::optional<double> workRatio;
    if (r.player_load && *r.player_load != 0) workRatio = segmentFiniteOrNull(total / *r.player_load);
    d["work_ratio"] = workRatio ? Json(*workRatio) : Json();
    d["distance_to_max_speed_m"] = segmentFiniteOr0(m.distanceToMaxSpeedM);
    if (m.impacts && !m.impacts->empty()) {
        Json events = Json::array();
        double post = 0;
        for (const auto& e : *m.impacts) {
            events.push_back(e.toJson());
            post += e.postContactMeters;
        }
        d["impact_events"] = std::move(events);
        d["total_post_contact_meters"] = segmentFiniteOr0(post);
        d["avg_post_contact_meters"] = segmentFiniteOr0(post / double(m.impacts->size()));
    }
    r.detailed_metrics = std::move(d);
    r.processed_at = Clock::instance().now();

    if (!r.player_load) {
        const auto withX = std::count_if(points.begin(), points.end(), [](const GPSDataPoint& p) { return p.hasAccelX(); });
        qDebug().noquote() << QStringLiteral("[segment-processing] Player load is null for session %1, player %2: %3/%4 "
                                             "points have triaxial accel data")
                                  .arg(sessionId, playerId)
                                  .arg(withX)
                                  .arg(points.size());
    }
    return r;
}

SegmentRowResult SegmentProcessingService::computeRow(std::span<const GPSDataPoint> points, const QString& playerId,
                                                      std::optional<double> personalMaxSpeed,
                                                      std::optional<double> bodyMassKg, const QString& segmentTitle,
                                                      const QString& sessionId,
                                                      const std::optional<MetricThresholds>& thresholds,
                                                      const SegmentMetricsOptions& options) {
    if (points.size() < kMinPointsForRow)
        return {std::nullopt, QStringLiteral("The recording has %1 GPS point(s); at least %2 are needed to compute "
                                             "session metrics.")
                                  .arg(points.size())
                                  .arg(kMinPointsForRow)};
    return {calculateSegmentMetrics(points, playerId, personalMaxSpeed, bodyMassKg, segmentTitle, sessionId,
                                    thresholds, options),
            QString()};
}

QCoro::Task<SegmentRowResult> SegmentProcessingService::computeRowInBackground(
    std::shared_ptr<const std::vector<GPSDataPoint>> points, QString playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, QString segmentTitle, QString sessionId,
    std::optional<MetricThresholds> thresholds, SegmentMetricsOptions options) {
    QFuture<SegmentRowResult> future = QtConcurrent::run([=] {
        return computeRow(*points, playerId, personalMaxSpeed, bodyMassKg, segmentTitle, sessionId, thresholds,
                          options);
    });
    co_return co_await future;
}

SessionDataModel SegmentProcessingService::previewSegmentMetrics(
    std::span<const GPSDataPoint> points, const QString& playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, const QString& segmentTitle, double endPercent, double startPercent,
    const QString& sessionId, const std::optional<MetricThresholds>& thresholds) {
    const auto segment = extractSegmentPoints(points, int64_t(points.size()), startPercent, endPercent);
    return calculateSegmentMetrics(sortedByTimestamp(segment), playerId, personalMaxSpeed, bodyMassKg, segmentTitle,
                                   sessionId, thresholds);
}

// ---- Raw GPS object -------------------------------------------------------------------------

QByteArray SegmentProcessingService::rawGpsObject(std::span<const GPSDataPoint> points, const QString& playerId,
                                                  const QString& sessionId, const DateTime& createdAt) {
    RawJsonWriter w;
    w.raw(R"({"version":"1.0","session_id":)");
    w.text(sessionId);
    w.raw(R"(,"player_id":)");
    w.text(playerId);
    w.raw(R"(,"point_count":)");
    w.integer(int64_t(points.size()));
    w.raw(R"(,"created_at":)");
    // Local time without a zone mark.
    w.text(createdAt.toLocal().toIso8601String());
    w.raw(R"(,"points":[)");
    bool first = true;
    for (const GPSDataPoint& p : points) {
        w.raw(first ? "{" : ",{");
        first = false;
        w.raw(R"("timestamp":")");
        w.raw(p.timestamp().toIso8601String().toStdString());
        w.raw(R"(","latitude":)");
        w.number(p.latitude().value_or(0));
        w.raw(R"(,"longitude":)");
        w.number(p.longitude().value_or(0));
        w.raw(R"(,"velocity":)");
        w.number(p.velocity());
        w.raw(R"(,"acceleration":)");
        w.number(p.acceleration());
        w.raw(R"(,"deceleration":)");
        w.number(p.deceleration());
        w.raw(R"(,"distance":)");
        w.number(p.distance());
        w.raw(R"(,"heart_rate":)");
        w.integer(p.heartRate().value_or(0));
        w.raw(R"(,"metabolic_power":)");
        w.number(p.metabolicPower().value_or(0));
        w.raw(R"(,"gps_quality":)");
        w.number(p.gpsQuality().value_or(0));
        w.raw(R"(,"accelX":)");
        w.number(p.accelX().value_or(0));
        w.raw(R"(,"accelY":)");
        w.number(p.accelY().value_or(0));
        w.raw(R"(,"accelZ":)");
        w.number(p.accelZ().value_or(0));
        w.raw("}");
    }
    w.raw("]}");
    return w.finish();
}

QCoro::Task<std::optional<QString>> SegmentProcessingService::uploadRawGpsData(std::span<const GPSDataPoint> points,
                                                                               QString playerId, QString sessionId) {
    std::exception_ptr failure;
    std::optional<QString> key;
    try {
        const DateTime now = Clock::instance().now();
        const QByteArray bytes = rawGpsObject(points, playerId, sessionId, now);
        const QString tail = QStringLiteral("gps_data/%1/%2_%3.json.gz")
                                 .arg(sessionId, playerId)
                                 .arg(now.microsecondsSinceEpoch() / 1000);
        const QString path = QStringLiteral("public/") + tail;
        qDebug().noquote() << QStringLiteral("Uploading GPS data to S3: %1 (%2 bytes)").arg(path).arg(bytes.size());
        if (!store_) throw std::runtime_error("no object storage");
        const QString resolved = co_await store_->uploadData(path, bytes);
        qDebug().noquote() << QStringLiteral("S3 upload complete: ") + resolved;
        key = tail;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << QStringLiteral("[SyncDebug] S3 UPLOAD FAILED: ") + segmentErrorText(failure);
        qDebug().noquote() << QStringLiteral("[SyncDebug] S3 stack: ") + segmentStackText(failure);
        co_return std::nullopt;
    }
    co_return key;
}

// ---- Chart cache --------------------------------------------------------------------------

std::vector<Json> SegmentProcessingService::buildGpsCacheRows(std::span<const GPSDataPoint> points,
                                                              const CacheProgress& progress, const QString& playerId,
                                                              const std::optional<QString>& podId,
                                                              const QString& sessionDataId,
                                                              const SpeedBandScheme& scheme,
                                                              const MetricThresholds& t) {
    const size_t n = points.size();
    const int expected = int((n + kCacheStride - 1) / kCacheStride);
    std::vector<Json> rows;
    rows.reserve(size_t(expected));
    const std::string dataId = sessionDataId.toStdString(), player = playerId.toStdString();
    const std::optional<std::string> pod = podId ? std::optional(podId->toStdString()) : std::nullopt;
    double cumulative = 0;
    size_t next = 0; // the first point not yet summed
    for (size_t i = 0; i < n; i += kCacheStride) {
        for (; next <= i; ++next) cumulative += points[next].distance();
        const GPSDataPoint& p = points[i];
        const double v = p.velocity();
        int zone = 1;
        for (size_t b = scheme.bands.size(); b-- > 0;)
            if (scheme.bands[b].minMs <= v) {
                zone = int(b) + 1;
                break;
            }
        const bool highAccel = p.acceleration() >= t.highAccelMs2;
        const bool highDecel = p.deceleration() >= t.highDecelMs2;
        const bool hie = highAccel || highDecel || v >= t.sprintThresholdMs ||
                         p.metabolicPower().value_or(0) >= t.hmldWkg;
        Json row = Json::object();
        row["session_data_id"] = dataId;
        if (pod) row["pod_id"] = *pod;
        row["player_id"] = player;
        row["timestamp"] = p.timestamp().toIso8601String().toStdString();
        row["elapsed_seconds"] = double(p.timestamp().difference(points[0].timestamp()).inMilliseconds()) / 1000.0;
        row["sequence_index"] = i;
        if (const auto lat = p.latitude()) row["latitude"] = *lat;
        if (const auto lon = p.longitude()) row["longitude"] = *lon;
        row["velocity"] = v;
        row["acceleration"] = p.acceleration();
        row["deceleration"] = p.deceleration();
        row["distance_cumulative"] = cumulative;
        row["distance_delta"] = p.distance();
        if (const auto hr = p.heartRate()) row["heart_rate"] = *hr;
        if (const auto mp = p.metabolicPower()) row["metabolic_power"] = *mp;
        row["speed_zone"] = zone;
        row["is_high_acceleration"] = highAccel;
        row["is_high_deceleration"] = highDecel;
        row["is_hie"] = hie;
        if (const auto q = p.gpsQuality(); q && segmentFinite(*q)) row["gps_quality"] = int64_t(std::trunc(*q));
        row["sample_rate"] = 10;
        rows.push_back(std::move(row));
        if (progress) progress(int(rows.size()), expected);
    }
    return rows;
}

QCoro::Task<int> SegmentProcessingService::cacheGpsPoints(std::span<const GPSDataPoint> points, CacheProgress progress,
                                                          QString playerId, std::optional<QString> podId,
                                                          QString sessionDataId, SpeedBandScheme scheme,
                                                          MetricThresholds thresholds) {
    std::vector<Json> rows = buildGpsCacheRows(points, progress, playerId, podId, sessionDataId, scheme, thresholds);
    const size_t built = rows.size();
    const int inserted = co_await insertGpsCachePoints(std::move(rows));
    qDebug().noquote() << QStringLiteral("Cached %1 GPS points (sampled from %2)").arg(built).arg(points.size());
    co_return inserted;
}

QCoro::Task<int> SegmentProcessingService::insertGpsCachePoints(std::vector<Json> rows) {
    if (!cacheSink_) throw std::runtime_error("no chart-cache inserter");
    co_return co_await cacheSink_->insertChunked(std::move(rows), QStringLiteral("SegmentProcessing"));
}

} // namespace kv
