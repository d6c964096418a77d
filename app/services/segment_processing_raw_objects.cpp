/*
 * Turns the points of a recording into two stored forms: a gzip-compressed JSON object that is
 * uploaded, and sampled rows for the chart cache. For the object, a worker thread formats each
 * point into a text buffer and compresses that buffer whenever it fills; the upload starts once
 * the finished bytes are back. The cache rows are built in one pass before the first wait and then
 * handed to the chunked insert. A failed upload is logged and ends as an empty result, while a
 * failed cache insert is not caught here.
 */
#include "app/services/segment_processing_service.h"
#include "app/services/segment_processing_internal.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_profiles.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/iso_time_text.h"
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
#include <cstring>
#include <exception>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <stdexcept>

namespace kv {

namespace {

// ---- Raw object text ------------------------------------------------------------------

// "000" to "999", four bytes apart (stored four at a time).
struct RawTriples {
    char text[1000][4];
    RawTriples() {
        // Entry 42 holds the characters 0, 4, 2, taken from 42 / 100, 42 / 10 % 10 and 42 % 10.
        for (int i = 0; i < 1000; ++i) {
            text[i][0] = char('0' + i / 100);
            text[i][1] = char('0' + i / 10 % 10);
            text[i][2] = char('0' + i % 10);
            text[i][3] = 0;
        }
    }
};
const RawTriples kRawTriples;

// The N lowest digits of `v`, zero-padded, at `out`; gives the end.
template <int N> char* rawDigits(char* out, uint64_t v) {
    char* const end = out + N;
    char* p = end;
    // Works from the right, three digits at a time: with N = 7 and v = 1234567 it writes 567, then
    // 234, and leaves 1 for the branch below.
    for (int n = N; n >= 3; n -= 3, v /= 1000) {
        p -= 3;
        std::memcpy(p, kRawTriples.text[v % 1000], 3);
    }
    // The leading digits left over when N is not a multiple of 3. For two of them, the + 1 skips
    // the hundreds digit of the table entry, so 7 comes out as 07.
    if constexpr (N % 3 == 2) std::memcpy(out, kRawTriples.text[v % 100] + 1, 2);
    else if constexpr (N % 3 == 1) *out = char('0' + v % 10);
    return end;
}

// The text of a recording, written a chunk at a time into one buffer and handed to ISA-L's
// deflate as each chunk fills: the text of a long recording (about 270 bytes a point) never
// exists whole, and the buffer stays in the cache.
class RawObjectText {
public:
    // Room for one point's text.
    static constexpr size_t kPointRoom = 1024;

    // reserve() keeps the text itself within kChunk; the kPointRoom bytes behind it take what a
    // writer touches past the end of its text, such as the four-byte copy in fixed().
    RawObjectText(int level, size_t pointCount) : text_(new char[kChunk + kPointRoom]), at_(text_.get()) {
        static constexpr uint32_t kLevelBuf[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                 ISAL_DEF_LVL3_DEFAULT};
        level = std::clamp(level, 0, 3);
        // The compressor's state is 80 KB: kept off the stack of the worker threads.
        stream_ = std::make_unique<isal_zstream>();
        // The init call resets the stream's settings, so format, level and level buffer have to be
        // set after it.
        isal_deflate_init(stream_.get());
        stream_->gzip_flag = IGZIP_GZIP;
        stream_->level = uint32_t(level);
        // Each level needs its own buffer size, and the clamp above keeps the index inside the
        // table. The stream holds a raw pointer into this vector, so it must not be resized again.
        levelBuf_.resize(kLevelBuf[level]);
        stream_->level_buf = levelBuf_.data();
        stream_->level_buf_size = uint32_t(levelBuf_.size());
        // About 50 compressed bytes a point; the pages of the room left over are never touched.
        out_.resize(qsizetype(pointCount * 64 + 64 * 1024));
    }
    // at_ and the stream's level_buf point into buffers owned by this object, so a
    // member-by-member copy would refer to the wrong object.
    RawObjectText(const RawObjectText&) = delete;
    RawObjectText& operator=(const RawObjectText&) = delete;

    // Makes room for `n` bytes of text (at most kPointRoom); the unchecked writers below stay
    // within it.
    void reserve(size_t n) {
        // Either the n bytes still fit in the chunk, or the chunk is compressed and writing starts
        // again at the front of the buffer.
        if (size_t(at_ - text_.get()) + n > kChunk) pump(false);
    }
    void raw(std::string_view s) {
        // Text of any length is cut into pieces that reserve() can grant: 2500 characters go out
        // as 1024, 1024 and 452.
        while (!s.empty()) {
            reserve(std::min(s.size(), kPointRoom));
            const size_t take = std::min(s.size(), kPointRoom);
            at_ = std::copy_n(s.data(), take, at_);
            s.remove_prefix(take);
        }
    }
    // dump() adds the quotes and escapes the content, so the caller writes no quotes around it.
    void text(const QString& s) { raw(Json(s.toStdString()).dump()); }
    // N counts the terminating zero of the literal, which is left out. Like integer(), time() and
    // fixed(), this does not check for room; the caller must have called reserve() first.
    template <size_t N> void key(const char (&k)[N]) { at_ = std::copy_n(k, N - 1, at_); }
    void integer(int64_t v) { at_ = std::to_chars(at_, at_ + 24, v).ptr; }
    void time(const GPSDataPoint& p) { at_ = times_.write(p.timestampUs(), p.timestamp().isUtc(), at_); }
    // `v` at `Decimals` fixed decimals, written from the scaled integer; values whose scaled
    // integer a double does not hold exactly keep their shortest round-trip text.
    template <int Decimals> void fixed(double v) {
        static_assert(Decimals >= 1 && Decimals <= 12);
        static constexpr int64_t kScale = [] {
            int64_t s = 1;
            for (int i = 0; i < Decimals; ++i) s *= 10;
            return s;
        }();
        const double scaled = v * double(kScale);
        // Written as a negated comparison so that NaN, which fails every comparison, takes this
        // branch too. The limit is 2^52, so with 10 decimals values from about 450360 upwards keep
        // their shortest text.
        if (!(std::fabs(scaled) < 4503599627370496.0)) {
            at_ = writeShortestDouble(segmentFiniteOr0(v), at_);
            return;
        }
        // llround's rounding (halves away from zero), exact below 2^52.
        int64_t q = int64_t(scaled);
        // The cast above cuts towards zero, so the rest has the sign of the value. At one decimal,
        // -1.25 scales to -12.5, is cut to -12 with a rest of -0.5, and becomes -13, written as
        // -1.3.
        const double rest = scaled - double(q);
        q += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
        // The sign is tested after rounding, so a tiny negative value that rounds to zero is
        // written without a minus.
        if (q < 0) {
            *at_++ = '-';
            q = -q;
        }
        const uint64_t whole = uint64_t(q) / uint64_t(kScale);
        if (whole < 1000) {
            const int n = whole < 10 ? 1 : whole < 100 ? 2 : 3;
            // Copies four bytes whatever the length and advances by n only; the surplus is
            // overwritten by the point and the decimals. For 12.5 at 7 decimals, whole is 12 and n
            // is 2, so the copy starts at the 1 of 012 and the result is 12.5000000.
            std::memcpy(at_, kRawTriples.text[whole] + 3 - n, 4);
            at_ += n;
        } else {
            at_ = std::to_chars(at_, at_ + 24, whole).ptr;
        }
        *at_++ = '.';
        // The remainder needs its leading zeros: 3.05 at 7 decimals leaves 500000, which must read
        // 0500000.
        at_ = rawDigits<Decimals>(at_, uint64_t(q) % uint64_t(kScale));
    }

    // Ends the stream and cuts the output to the bytes really produced. The buffer is moved out,
    // so the writer cannot be used afterwards.
    QByteArray finish() {
        pump(true);
        out_.resize(qsizetype(stream_->total_out));
        return std::move(out_);
    }

private:
    static constexpr size_t kChunk = 256 * 1024;
    // Compresses all text gathered so far and empties the text buffer. Only the final call sets
    // end_of_stream, which lets the compressor close the gzip stream.
    void pump(bool last) {
        isal_zstream& z = *stream_;
        z.next_in = reinterpret_cast<uint8_t*>(text_.get());
        z.avail_in = uint32_t(at_ - text_.get());
        z.end_of_stream = last ? 1 : 0;
        z.flush = NO_FLUSH;
        // The last call goes on after the input is used up, because the compressor may still hold
        // data and has the gzip trailer to write.
        while (z.avail_in > 0 || (last && z.internal_state.state != ZSTATE_END)) {
            if (qsizetype(z.total_out) + qsizetype(kChunk) > out_.size()) out_.resize(out_.size() + std::max(out_.size() / 2, qsizetype(kChunk)));
            // Set anew on each round, since the resize above may have moved the output; total_out
            // is the offset where the next bytes belong.
            z.next_out = reinterpret_cast<uint8_t*>(out_.data()) + z.total_out;
            z.avail_out = uint32_t(out_.size() - qsizetype(z.total_out));
            if (isal_deflate(&z) != COMP_OK) throw std::runtime_error("gzip: compression failed");
        }
        at_ = text_.get();
    }
    std::unique_ptr<isal_zstream> stream_;
    std::vector<uint8_t> levelBuf_;
    std::unique_ptr<char[]> text_;
    // Must stay declared after text_: members are initialised in declaration order, and the
    // constructor sets at_ from text_.get().
    char* at_;
    IsoTimeText times_;
    QByteArray out_;
};

} // namespace

// ---- Raw GPS object -------------------------------------------------------------------------

QByteArray SegmentProcessingService::rawGpsObject(std::span<const GPSDataPoint> points, const QString& playerId,
                                                  const QString& sessionId, const DateTime& createdAt, int level) {
    RawObjectText w(level, points.size());
    w.raw(R"({"version":"1.0","session_id":)");
    w.text(sessionId);
    w.raw(R"(,"player_id":)");
    w.text(playerId);
    w.raw(R"(,"point_count":)");
    // raw() and text() make their own room, but integer() does not.
    w.reserve(24);
    w.integer(int64_t(points.size()));
    w.raw(R"(,"created_at":)");
    // Local time without a zone mark.
    w.text(createdAt.toLocal().toIso8601String());
    w.raw(R"(,"points":[)");
    // Positions at 7 decimals, the pod's own (about a centimetre); the other reals at 10, so that
    // figures recomputed from the object match those of the points it was written from (a
    // two-hour sum of distances stays within a few micrometres).
    bool first = true;
    for (const GPSDataPoint& p : points) {
        // One reservation covers the whole point, so all the unchecked writes down to the closing
        // brace must together stay below kPointRoom.
        w.reserve(RawObjectText::kPointRoom);
        if (first) w.key(R"({"timestamp":")");
        else w.key(R"(,{"timestamp":")");
        first = false;
        w.time(p);
        w.key(R"(","latitude":)");
        // Absent readings are written as 0 here and below, so each point has the same members; a
        // reader cannot tell a missing value from a real zero.
        w.fixed<7>(p.latitude().value_or(0));
        w.key(R"(,"longitude":)");
        w.fixed<7>(p.longitude().value_or(0));
        w.key(R"(,"velocity":)");
        w.fixed<10>(p.velocity());
        w.key(R"(,"acceleration":)");
        w.fixed<10>(p.acceleration());
        w.key(R"(,"deceleration":)");
        w.fixed<10>(p.deceleration());
        w.key(R"(,"distance":)");
        w.fixed<10>(p.distance());
        w.key(R"(,"heart_rate":)");
        w.integer(p.heartRate().value_or(0));
        w.key(R"(,"metabolic_power":)");
        w.fixed<10>(p.metabolicPower().value_or(0));
        w.key(R"(,"gps_quality":)");
        w.fixed<10>(p.gpsQuality().value_or(0));
        w.key(R"(,"accelX":)");
        w.fixed<10>(p.accelX().value_or(0));
        w.key(R"(,"accelY":)");
        w.fixed<10>(p.accelY().value_or(0));
        w.key(R"(,"accelZ":)");
        w.fixed<10>(p.accelZ().value_or(0));
        w.key("}");
    }
    w.raw("]}");
    return w.finish();
}

// Gives the storage key without its public/ prefix, or nothing when compression or upload failed.
// Exceptions raised in the try block do not reach the caller, who has to check the result.
QCoro::Task<std::optional<QString>> SegmentProcessingService::uploadRawGpsData(std::span<const GPSDataPoint> points,
                                                                               QString playerId, QString sessionId) {
    std::exception_ptr failure;
    std::optional<QString> key;
    try {
        // One instant serves both the created_at member of the object and the file name.
        const DateTime now = Clock::instance().now();
        // The text and its compression (about 0.1 s for two hours at 10 Hz) run on a worker;
        // the caller keeps the points until this task ends.
        QFuture<QByteArray> made = QtConcurrent::run([points, playerId, sessionId, now] {
            return rawGpsObject(points, playerId, sessionId, now);
        });
        const QByteArray bytes = co_await made;
        // The name ends in milliseconds: 1234567890 microseconds since the epoch give 1234567.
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
    // Rounds up, since index 0 is sampled too: with a stride of 10, 25 points give 34 / 10 = 3
    // rows, at 0, 10 and 20.
    const int expected = int((n + kCacheStride - 1) / kCacheStride);
    std::vector<Json> rows;
    rows.reserve(size_t(expected));
    const Json dataId = sessionDataId.toStdString(), player = playerId.toStdString();
    const std::optional<Json> pod = podId ? std::optional(Json(podId->toStdString())) : std::nullopt;
    IsoTimeText times;
    char stamp[IsoTimeText::kMaxChars];
    double cumulative = 0;
    size_t next = 0; // the first point not yet summed
    for (size_t i = 0; i < n; i += kCacheStride) {
        // Adds the distances of the skipped points as well, up to and including point i, so the
        // running total does not depend on the stride.
        for (; next <= i; ++next) cumulative += points[next].distance();
        const GPSDataPoint& p = points[i];
        const double v = p.velocity();
        const int zone = GpsCacheService::speedZone(scheme, v);
        const bool highAccel = p.acceleration() >= t.highAccelMs2;
        // Deceleration is compared as a positive magnitude, in the same way as acceleration.
        const bool highDecel = p.deceleration() >= t.highDecelMs2;
        const bool hie = highAccel || highDecel || v >= t.sprintThresholdMs ||
                         p.metabolicPower().value_or(0) >= t.hmldWkg;
        // The members are appended in order without the lookup of operator[].
        Json row(Json::value_t::object);
        auto& o = row.get_ref<Json::object_t&>();
        // Room for all 21 members, optional ones included. Appending does not look for duplicates,
        // so each name may be added only once.
        o.reserve(21);
        o.emplace_back("session_data_id", dataId);
        if (pod) o.emplace_back("pod_id", *pod);
        o.emplace_back("player_id", player);
        const DateTime at = p.timestamp();
        o.emplace_back("timestamp", std::string(stamp, times.write(p.timestampUs(), at.isUtc(), stamp)));
        // Counted from the first point, so the points must be in time order for this to be
        // non-negative and rising.
        o.emplace_back("elapsed_seconds", double(at.difference(points[0].timestamp()).inMilliseconds()) / 1000.0);
        o.emplace_back("sequence_index", i);
        // Unlike in the raw object, an absent reading leaves its member out of the row instead of
        // becoming 0.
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
        // Stored as a whole number, cut towards zero; a value that is not finite is left out, as
        // it has no integer form.
        if (const auto q = p.gpsQuality(); q && segmentFinite(*q)) o.emplace_back("gps_quality", int64_t(std::trunc(*q)));
        o.emplace_back("sample_rate", 10);
        rows.push_back(std::move(row));
        if (progress) progress(int(rows.size()), expected);
    }
    return rows;
}

// The samples are read only while the rows are built, before the wait; afterwards just the size
// held in the span is used.
QCoro::Task<int> SegmentProcessingService::cacheGpsPoints(std::span<const GPSDataPoint> points, CacheProgress progress,
                                                          QString playerId, std::optional<QString> podId,
                                                          QString sessionDataId, SpeedBandScheme scheme,
                                                          MetricThresholds thresholds) {
    std::vector<Json> rows = buildGpsCacheRows(points, progress, playerId, podId, sessionDataId, scheme, thresholds);
    // Taken now because the rows are moved into the insert before the log line needs their number.
    const size_t built = rows.size();
    const int inserted = co_await insertGpsCachePoints(std::move(rows));
    qCDebug(kvSync).noquote() << QStringLiteral("Cached %1 GPS points (sampled from %2)").arg(built).arg(points.size());
    co_return inserted;
}

QCoro::Task<int> SegmentProcessingService::insertGpsCachePoints(std::vector<Json> rows) {
    co_return co_await insertGpsCachePointsChunked(std::move(rows), QStringLiteral("SegmentProcessing"), data_->client());
}

} // namespace kv
