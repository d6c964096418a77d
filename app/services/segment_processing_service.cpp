#include "app/services/segment_processing_service.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_profiles.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/json_number_writer.h"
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

int64_t segmentFloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Point times as DateTime::toIso8601String writes them. Recordings go forward in time, so the
// text up to the minute is made once a minute and the seconds and fraction are written here.
class SegmentIsoTimes {
public:
    static constexpr size_t kMaxChars = 48;
    // Writes the time of `us` (microseconds since the epoch) at `out`; gives the end.
    char* write(int64_t us, bool utc, char* out) {
        const int64_t second = segmentFloorDiv(us, 1000000);
        const int64_t secondOfMinute = second - segmentFloorDiv(second, 60) * 60;
        if (utc != utc_ || head_.empty() ||
            (second != second_ && !(perMinute_ && segmentFloorDiv(second, 60) == segmentFloorDiv(second_, 60))))
            remake(second, secondOfMinute, utc);
        out = std::copy(head_.begin(), head_.end(), out);
        const int64_t fraction = us - second * 1000000;
        out = put(out, perMinute_ ? secondOfMinute : seconds_, 2);
        *out++ = '.';
        out = put(out, fraction / 1000, 3);
        if (fraction % 1000 != 0) out = put(out, fraction % 1000, 3);
        if (utc) *out++ = 'Z';
        return out;
    }

private:
    static char* put(char* out, int64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10) out[i] = char('0' + v % 10);
        return out + digits;
    }
    void remake(int64_t second, int64_t secondOfMinute, bool utc) {
        const std::string whole =
            DateTime::fromMicrosecondsSinceEpoch(second * 1000000, utc).toIso8601String().toStdString();
        const size_t dot = whole.find('.');
        head_ = whole.substr(0, dot - 2);
        seconds_ = (whole[dot - 2] - '0') * 10 + (whole[dot - 1] - '0');
        // A zone offset with seconds in it (old local mean times) moves the seconds field:
        // such times get their text made once a second.
        perMinute_ = seconds_ == secondOfMinute;
        second_ = second;
        utc_ = utc;
    }
    std::string head_; // "YYYY-MM-DDTHH:MM:"
    int64_t second_ = 0;
    int64_t seconds_ = 0;
    bool perMinute_ = false;
    bool utc_ = false;
};

// Writes JSON text straight into a gzip stream (ISA-L's deflate, several times faster than
// zlib's fastest level at a slightly better ratio: bench/session_data). The text of a long
// recording (about 300 bytes a point) never exists whole: it goes through one buffer.
class RawJsonWriter {
public:
    // Room for one point's text.
    static constexpr size_t kPointRoom = 1024;

    RawJsonWriter(int level, size_t pointCount) : level_(std::clamp(level, 0, 3)) {
        static constexpr uint32_t kLevelBuf[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                 ISAL_DEF_LVL3_DEFAULT};
        isal_deflate_init(&z_);
        z_.gzip_flag = IGZIP_GZIP;
        z_.level = uint32_t(level_);
        levelBuf_.resize(kLevelBuf[level_]);
        z_.level_buf = levelBuf_.data();
        z_.level_buf_size = uint32_t(levelBuf_.size());
        text_.reset(new char[kChunk]);
        at_ = text_.get();
        // A point of full-precision numbers is about 390 bytes of text and 110 compressed; the
        // pages of the room left over are never touched. Growing would copy and touch it all.
        out_.resize(qsizetype(pointCount * 160 + 64 * 1024));
    }
    RawJsonWriter(const RawJsonWriter&) = delete;
    RawJsonWriter& operator=(const RawJsonWriter&) = delete;

    // Makes room for `n` bytes of text; the unchecked writers below stay within it.
    void reserve(size_t n) {
        if (size_t(at_ - text_.get()) + n > kChunk) pump(false);
    }
    void raw(std::string_view s) {
        while (!s.empty()) {
            reserve(std::min(s.size(), kChunk));
            const size_t take = std::min(s.size(), kChunk - size_t(at_ - text_.get()));
            at_ = std::copy_n(s.data(), take, at_);
            s.remove_prefix(take);
        }
    }
    void text(const QString& s) { raw(Json(s.toStdString()).dump()); }
    template <size_t N> void key(const char (&k)[N]) { at_ = std::copy_n(k, N - 1, at_); }
    void number(double v) { at_ = writeShortestDouble(segmentFiniteOr0(v), at_); }
    void integer(int64_t v) { at_ = std::to_chars(at_, at_ + 24, v).ptr; }
    void time(const GPSDataPoint& p) { at_ = times_.write(p.timestampUs(), p.timestamp().isUtc(), at_); }

    QByteArray finish() {
        pump(true);
        out_.resize(qsizetype(z_.total_out));
        return std::move(out_);
    }

private:
    static constexpr size_t kChunk = 256 * 1024;
    void pump(bool last) {
        z_.next_in = reinterpret_cast<uint8_t*>(text_.get());
        z_.avail_in = uint32_t(at_ - text_.get());
        z_.end_of_stream = last ? 1 : 0;
        z_.flush = NO_FLUSH;
        while (z_.avail_in > 0 || (last && z_.internal_state.state != ZSTATE_END)) {
            if (qsizetype(z_.total_out) + qsizetype(kChunk) > out_.size()) out_.resize(out_.size() + std::max(out_.size() / 2, qsizetype(kChunk)));
            z_.next_out = reinterpret_cast<uint8_t*>(out_.data()) + z_.total_out;
            z_.avail_out = uint32_t(out_.size() - qsizetype(z_.total_out));
            if (isal_deflate(&z_) != COMP_OK) throw std::runtime_error("gzip: compression failed");
        }
        at_ = text_.get();
    }
    int level_;
    // The compressor's state is 80 KB: kept off the stack of the worker threads.
    std::unique_ptr<isal_zstream> stream_ = std::make_unique<isal_zstream>();
    isal_zstream& z_ = *stream_;
    std::vector<uint8_t> levelBuf_;
    std::unique_ptr<char[]> text_;
    char* at_ = nullptr;
    SegmentIsoTimes times_;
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
                                                   std::shared_ptr<SessionDataService> sessionDataService,
                                                   SpeedBandsForSession speedBands, std::shared_ptr<PodService> pods)
    : store_(store ? std::move(store) : RawObjectStore::cloud()),
      data_(sessionDataService ? std::move(sessionDataService) : std::make_shared<SessionDataService>()),
      speedBands_(std::move(speedBands)), pods_(pods ? std::move(pods) : std::make_shared<PodService>()) {}

Json SegmentProcessingService::rowMapOf(const SessionDataModel& row) {
    Json map = row.toMap();
    map.erase("id");
    for (auto it = map.begin(); it != map.end();) it = it->is_null() ? map.erase(it) : std::next(it);
    return map;
}

// ---- Helpers of the computation --------------------------------------------------------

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
        qCDebug(kvSync).noquote() << QStringLiteral("[segment-processing] Player load is null for session %1, player %2: %3/%4 "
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
                                                  const QString& sessionId, const DateTime& createdAt, int level) {
    RawJsonWriter w(level, points.size());
    w.raw(R"({"version":"1.0","session_id":)");
    w.text(sessionId);
    w.raw(R"(,"player_id":)");
    w.text(playerId);
    w.raw(R"(,"point_count":)");
    w.reserve(24);
    w.integer(int64_t(points.size()));
    w.raw(R"(,"created_at":)");
    // Local time without a zone mark.
    w.text(createdAt.toLocal().toIso8601String());
    w.raw(R"(,"points":[)");
    bool first = true;
    for (const GPSDataPoint& p : points) {
        w.reserve(RawJsonWriter::kPointRoom);
        if (first) w.key(R"({"timestamp":")");
        else w.key(R"(,{"timestamp":")");
        first = false;
        w.time(p);
        w.key(R"(","latitude":)");
        w.number(p.latitude().value_or(0));
        w.key(R"(,"longitude":)");
        w.number(p.longitude().value_or(0));
        w.key(R"(,"velocity":)");
        w.number(p.velocity());
        w.key(R"(,"acceleration":)");
        w.number(p.acceleration());
        w.key(R"(,"deceleration":)");
        w.number(p.deceleration());
        w.key(R"(,"distance":)");
        w.number(p.distance());
        w.key(R"(,"heart_rate":)");
        w.integer(p.heartRate().value_or(0));
        w.key(R"(,"metabolic_power":)");
        w.number(p.metabolicPower().value_or(0));
        w.key(R"(,"gps_quality":)");
        w.number(p.gpsQuality().value_or(0));
        w.key(R"(,"accelX":)");
        w.number(p.accelX().value_or(0));
        w.key(R"(,"accelY":)");
        w.number(p.accelY().value_or(0));
        w.key(R"(,"accelZ":)");
        w.number(p.accelZ().value_or(0));
        w.key("}");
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
        // The text and its compression (about 0.1 s for two hours at 10 Hz) run on a worker;
        // the caller keeps the points until this task ends.
        QFuture<QByteArray> made = QtConcurrent::run([points, playerId, sessionId, now] {
            return rawGpsObject(points, playerId, sessionId, now);
        });
        const QByteArray bytes = co_await made;
        const QString tail = QStringLiteral("gps_data/%1/%2_%3.json.gz")
                                 .arg(sessionId, playerId)
                                 .arg(now.microsecondsSinceEpoch() / 1000);
        const QString path = QStringLiteral("public/") + tail;
        qCDebug(kvSync).noquote() << QStringLiteral("Uploading GPS data to S3: %1 (%2 bytes)").arg(path).arg(bytes.size());
        const QString resolved = co_await store_->uploadData(path, bytes);
        qCDebug(kvSync).noquote() << QStringLiteral("S3 upload complete: ") + resolved;
        key = tail;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] S3 UPLOAD FAILED: ") + segmentErrorText(failure);
        qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] S3 stack: ") + segmentStackText(failure);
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
    const Json dataId = sessionDataId.toStdString(), player = playerId.toStdString();
    const std::optional<Json> pod = podId ? std::optional(Json(podId->toStdString())) : std::nullopt;
    SegmentIsoTimes times;
    char stamp[SegmentIsoTimes::kMaxChars];
    double cumulative = 0;
    size_t next = 0; // the first point not yet summed
    for (size_t i = 0; i < n; i += kCacheStride) {
        for (; next <= i; ++next) cumulative += points[next].distance();
        const GPSDataPoint& p = points[i];
        const double v = p.velocity();
        const int zone = GpsCacheService::speedZone(scheme, v);
        const bool highAccel = p.acceleration() >= t.highAccelMs2;
        const bool highDecel = p.deceleration() >= t.highDecelMs2;
        const bool hie = highAccel || highDecel || v >= t.sprintThresholdMs ||
                         p.metabolicPower().value_or(0) >= t.hmldWkg;
        // The members are appended in order without the lookup of operator[].
        Json row(Json::value_t::object);
        auto& o = row.get_ref<Json::object_t&>();
        o.reserve(21);
        o.emplace_back("session_data_id", dataId);
        if (pod) o.emplace_back("pod_id", *pod);
        o.emplace_back("player_id", player);
        const DateTime at = p.timestamp();
        o.emplace_back("timestamp", std::string(stamp, times.write(p.timestampUs(), at.isUtc(), stamp)));
        o.emplace_back("elapsed_seconds", double(at.difference(points[0].timestamp()).inMilliseconds()) / 1000.0);
        o.emplace_back("sequence_index", i);
        if (const auto lat = p.latitude()) o.emplace_back("latitude", *lat);
        if (const auto lon = p.longitude()) o.emplace_back("longitude", *lon);
        o.emplace_back("velocity", v);
        o.emplace_back("acceleration", p.acceleration());
        o.emplace_back("deceleration", p.deceleration());
        o.emplace_back("distance_cumulative", cumulative);
        o.emplace_back("distance_delta", p.distance());
        if (const auto hr = p.heartRate()) o.emplace_back("heart_rate", *hr);
        if (const auto mp = p.metabolicPower()) o.emplace_back("metabolic_power", *mp);
        o.emplace_back("speed_zone", zone);
        o.emplace_back("is_high_acceleration", highAccel);
        o.emplace_back("is_high_deceleration", highDecel);
        o.emplace_back("is_hie", hie);
        if (const auto q = p.gpsQuality(); q && segmentFinite(*q)) o.emplace_back("gps_quality", int64_t(std::trunc(*q)));
        o.emplace_back("sample_rate", 10);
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
    qCDebug(kvSync).noquote() << QStringLiteral("Cached %1 GPS points (sampled from %2)").arg(built).arg(points.size());
    co_return inserted;
}

QCoro::Task<int> SegmentProcessingService::insertGpsCachePoints(std::vector<Json> rows) {
    co_return co_await insertGpsCachePointsChunked(std::move(rows), QStringLiteral("SegmentProcessing"), data_->client());
}

// ---- Full-session pipelines ------------------------------------------------------------------

namespace {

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
    const char* what() const noexcept override { return "cancelled"; }
};

bool segmentWasCancel(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const SegmentRunCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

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

QCoro::Task<SpeedBandScheme> SegmentProcessingService::bandsFor(QString sessionId) {
    if (speedBands_) {
        auto task = speedBands_(sessionId);
        co_return co_await std::move(task);
    }
    auto profile = data_->resolveProfileForSession(sessionId);
    const MetricProfile p = co_await std::move(profile);
    co_return p.speedBands;
}

QCoro::Task<void> SegmentProcessingService::deleteGpsCacheForRow(QString rowId) {
    QueryOptions o;
    o.document = QStringLiteral("mutation DeleteGpsCacheForSession($session_data_id: uuid!) {\n"
                                "  delete_gps_data_points_cache(where: {session_data_id: {_eq: $session_data_id}}) "
                                "{ affected_rows }\n}");
    o.variables = Json{{"session_data_id", rowId.toStdString()}};
    o.fetchPolicy = FetchPolicy::networkOnly;
    auto client = data_->client();
    const QueryResult r = co_await client->mutate(std::move(o));
    if (r.hasException()) throw *r.exception;
}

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

QCoro::Task<void> SegmentProcessingService::recordPersonalBest(QString playerId, double maxSpeed) {
    if (!(maxSpeed > 0)) co_return;
    std::exception_ptr failure;
    try {
        auto offer = data_->assessAndUpdatePlayerPB(playerId, maxSpeed, Clock::instance().now());
        const PersonalBestVerdict verdict = co_await std::move(offer);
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

QCoro::Task<std::optional<QString>> SegmentProcessingService::processFullSessionWithProgress(
    std::vector<GPSDataPoint> points, ProgressCallback progress, QString playerId, std::optional<double> bodyMassKg,
    std::optional<QString> podId, std::optional<QString> podLabel, QString sessionId,
    std::optional<QString> sessionType, std::optional<QString> sourceFilename,
    std::optional<MetricThresholds> thresholds, std::shared_ptr<const std::atomic<bool>> cancel,
    std::optional<ResyncScope> replace) {
    const auto report = [&progress](const SyncProgress& p) {
        if (progress) progress(p);
    };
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
    const auto total = int64_t(points.size());
    std::exception_ptr failure;
    std::shared_ptr<const std::vector<GPSDataPoint>> shared;
    QString rowId;
    std::optional<QString> intensity;
    try {
        report(segmentProgress(SyncStage::loading, 1.0, total, total));
        report(segmentProgress(SyncStage::processing, 0.0));
        qCDebug(kvSync).noquote() << QStringLiteral("Processing %1 GPS points for session %2").arg(total).arg(sessionId);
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
        if (cancel && cancel->load()) throw SegmentRunCancelled();
        report(segmentProgress(SyncStage::uploading, 0.0));
        auto upload = uploadRawGpsData(*shared, playerId, sessionId);
        const std::optional<QString> key = co_await std::move(upload);
        report(segmentProgress(SyncStage::uploading, 1.0));
        if (cancel && cancel->load()) throw SegmentRunCancelled();

        Json map = rowMapOf(record);
        if (key) {
            map["raw_data_url"] = key->toStdString();
            qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] S3 raw_data_url set: ") + *key;
        } else {
            qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] WARNING: S3 upload returned null — raw_data_url NOT set. "
                                                 "Segment screen will use decimated cache.");
        }
        map["source_filename"] = sourceFilename ? Json(sourceFilename->toStdString()) : Json();
        map["data_source"] = "pod";
        if (podLabel && !podLabel->isEmpty()) map["pod_label"] = podLabel->toStdString();
        writeSyncLog(QStringLiteral("Saving session_data: ") + segmentMapText(map));

        std::exception_ptr saveFailure;
        std::optional<QString> id;
        try {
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
            std::rethrow_exception(saveFailure);
        }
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
        std::rethrow_exception(failure);
    }

    // Best effort from here on: the row is saved.
    if (intensity) {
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
        const MetricThresholds t =
            (thresholds ? *thresholds : MetricThresholds::defaults()).resolvedForPlayer(std::nullopt);
        auto bandsTask = bandsFor(sessionId);
        const SpeedBandScheme bands = co_await std::move(bandsTask);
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

    SyncProgress done = segmentProgress(SyncStage::complete, 1.0);
    done.warning = warning;
    report(done);
    co_return rowId;
}

QCoro::Task<std::optional<QString>> SegmentProcessingService::processFullSession(
    std::vector<GPSDataPoint> points, QString playerId, std::optional<double> personalMaxSpeed, QString sessionId,
    std::optional<MetricThresholds> thresholds, std::optional<QString> existingRecordId,
    std::optional<double> playerWeight) {
    if (points.size() < kMinPointsForRow) {
        qCDebug(kvSync).noquote() << (points.empty() ? QStringLiteral("No GPS data points to process")
                                              : computeRow(points, playerId, std::nullopt, std::nullopt, {}, sessionId,
                                                           thresholds)
                                                    .noRowReason);
        co_return std::nullopt;
    }
    if (!segmentSortedByTime(points)) points = sortedByTimestamp(points);
    qCDebug(kvSync).noquote() << QStringLiteral("Processing full session %1: %2 points").arg(sessionId).arg(points.size());
    auto shared = std::make_shared<const std::vector<GPSDataPoint>>(std::move(points));
    auto compute = computeRowInBackground(shared, playerId, personalMaxSpeed, playerWeight,
                                          QStringLiteral("Full Session"), sessionId, thresholds, {});
    const SegmentRowResult computed = co_await std::move(compute);
    const SessionDataModel& record = *computed.row;
    Json map = rowMapOf(record);
    if (!existingRecordId) {
        auto save = data_->saveSessionData(std::move(map));
        const std::optional<QString> id = co_await std::move(save);
        if (id) qCDebug(kvSync).noquote() << QStringLiteral("Saved full session data with ID: ") + *id;
        auto best = recordPersonalBest(playerId, record.max_speed_ms.value_or(0));
        co_await std::move(best);
        co_return id;
    }
    // In place: never moved to another session, player or pod, never losing its raw key.
    for (const char* key : {"session_id", "player_id", "pod_id", "raw_data_url"}) map.erase(key);
    auto update = data_->updateSessionData(*existingRecordId, std::move(map));
    co_await std::move(update);
    qCDebug(kvSync).noquote() << QStringLiteral("Updated existing full session record ") + *existingRecordId;
    co_return existingRecordId;
}

QCoro::Task<std::optional<QString>> SegmentProcessingService::reprocessFullSession(
    std::vector<GPSDataPoint> points, QString existingRowId, QString playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, QString sessionId, std::optional<MetricThresholds> thresholds) {
    if (!segmentSortedByTime(points)) points = sortedByTimestamp(points);
    auto process = processFullSession(points, playerId, personalMaxSpeed, sessionId, thresholds, existingRowId,
                                      bodyMassKg);
    const std::optional<QString> id = co_await std::move(process);
    if (!id) co_return std::nullopt;
    auto upload = uploadRawGpsData(points, playerId, sessionId);
    const std::optional<QString> key = co_await std::move(upload);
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
        const MetricThresholds t =
            (thresholds ? *thresholds : MetricThresholds::defaults()).resolvedForPlayer(personalMaxSpeed);
        auto bandsTask = bandsFor(sessionId);
        const SpeedBandScheme bands = co_await std::move(bandsTask);
        auto cache = cacheGpsPoints(points, nullptr, playerId, std::nullopt, *id, bands, t);
        co_await std::move(cache);
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    if (cacheFailure)
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: GPS cache update failed during reprocess: ") +
                                  segmentErrorText(cacheFailure);
    co_return id;
}

} // namespace kv
