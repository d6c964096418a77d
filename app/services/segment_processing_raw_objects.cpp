#include "app/services/segment_processing_service.h"
#include "app/services/segment_processing_internal.h"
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

} // namespace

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

} // namespace kv
