#include "app/services/kv_raw_data_parser.h"
#include "app/services/kv_raw_data_parser_internal.h"
#include "platform/base/log_categories.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

// Past the end of the line that ends at `at` (LF, CR LF or CR).
const char* pastLineEnd(const char* at, const char* end) {
    return at == end ? end : at + (*at == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1);
}

// The line at `p` without its end; `p` moves past the end.
std::string_view takeLine(const char*& p, const char* end) {
    const size_t rest = size_t(end - p);
    const void* lf = std::memchr(p, '\n', rest);
    const size_t lfAt = lf ? size_t(static_cast<const char*>(lf) - p) : rest;
    const void* cr = std::memchr(p, '\r', lfAt);
    size_t length = lfAt, next = lf ? lfAt + 1 : rest;
    if (cr) {
        length = size_t(static_cast<const char*>(cr) - p);
        next = length + 1 < rest && p[length + 1] == '\n' ? length + 2 : length + 1;
    }
    const std::string_view line(p, length);
    p += next;
    return line;
}

// Whether a file's speeds are km/h, decided in the file's own numbers on the speeds that spike
// rejection keeps (a speed replaced by the held one is passed over): km/h when ten kept speeds in
// a row (one second; every sample of a shorter file) are above 15. A bad line moves the smoothed
// speed of five samples at most, and its jump is rejected as a spike, so one line cannot rescale
// a recording; a player above 15 km/h for a second makes a km/h file.
bool rawSpeedsAreKmh(const std::vector<GPSDataPoint>& points) {
    const size_t need = std::min(kRawUnitHoldSamples, points.size());
    size_t run = 0;
    double held = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double v = points[i].velocity();
        if (i > 0 && std::abs(v - held) > kRawSpikeDelta) continue; // a spike: held, passed over
        held = v;
        run = v > kRawKmhAbove ? run + 1 : 0;
        if (run >= need) return true;
    }
    return false;
}

} // namespace

bool KVRawDataParser::_isHeaderLine(std::string_view line) {
    if (line.starts_with("#") || line.starts_with("//")) return true;
    return rawContainsLower(line, "timestamp") || rawContainsLower(line, "ax,ay,az") || rawContainsLower(line, "latitude");
}

KVRawDataParser::TextResult KVRawDataParser::parseText(std::string_view text, DateTime startTime) {
    return parseTextInto(text, startTime, {});
}

KVRawDataParser::TextResult KVRawDataParser::parseTextInto(std::string_view text, DateTime startTime,
                                                           std::vector<GPSDataPoint> buffer) {
    TextResult out;
    out.points = std::move(buffer);
    out.points.clear();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // byte-order mark
    // About 80 bytes a line: reserve once instead of growing.
    out.points.reserve(text.size() / 70 + 16);
    KVRawParserState state(startTime);
    std::string error;
    const char* p = text.data();
    const char* const end = p + text.size();
    // What _postProcessVelocity looks at, followed while reading: it changes nothing unless the
    // speeds look like km/h or jump.
    double maxSpeed = 0, previousSpeed = 0;
    auto noteSpeed = [&] {
        const double v = out.points.back().velocity();
        if (out.points.size() > 1 && std::abs(v - previousSpeed) > kRawSpikeDelta) out.speedsNeedRepair = true;
        maxSpeed = std::max(maxSpeed, v);
        previousSpeed = v;
    };
    while (p < end) {
        // LF, CR LF or CR ends a line. Plain samples are read in place up to their line end.
        if (const char* read = state.appendPlainLine(p, end, out.points)) {
            noteSpeed();
            p = pastLineEnd(read, end);
            continue;
        }
        const std::string_view line = takeLine(p, end);
        if (auto sample = state.parseLine(line, &error)) {
            out.points.push_back(*sample);
            noteSpeed();
            continue;
        }
        // Blank lines and lines of fewer than seven fields leave no error; header and comment
        // lines are skipped. Every other line that gives no sample is logged.
        if (error.empty() || _isHeaderLine(line)) continue;
        ++out.invalidLines;
        rawLog(QStringLiteral("Error parsing line: ") + rawText(rawLineBody(line)) + QStringLiteral(" - ") +
               QString::fromStdString(error));
    }
    if (maxSpeed > kRawKmhAbove) out.speedsNeedRepair = true;
    return out;
}

namespace {

// A speed the columns' read replaced: its sample, the speed read and the one kept before it.
struct RawReplacedSpeed {
    size_t at;
    double read, before;
};

void rawLogSpike(size_t at, double speed, double previous) {
    rawLog(QStringLiteral("GPS spike rejected at index %1: ").arg(at) + toStringAsFixed(speed, 2) +
           QStringLiteral(" m/s (delta=") + toStringAsFixed(std::abs(speed - previous), 2) + QStringLiteral(" from ") +
           toStringAsFixed(previous, 2) + QStringLiteral(")"));
}

// The speed, the acceleration split in two, the distance and the power of a sample at `speed`
// after one at `previous` (none before the first), as _postProcessVelocity sets them.
void rawDerived(SessionColumns& c, size_t i, double speed, double previous) {
    const double signedAccel = i > 0 ? (speed - previous) / kRawSampleSeconds : 0.0;
    c.velocity[i] = speed;
    c.acceleration[i] = signedAccel >= 0 ? signedAccel : 0.0;
    c.deceleration[i] = signedAccel < 0 ? -signedAccel : 0.0;
    c.distance[i] = kRawSampleSeconds * speed;
    c.metabolicPower[i] = MetricsCalculator::calculateMetabolicPower(speed, signedAccel);
}

// The km/h file's pass over its columns: the speeds as read (those replaced put back), turned
// into m/s, spikes replaced, the derived values again.
void rawColumnsFromKmh(SessionColumns& c, const std::vector<RawReplacedSpeed>& replaced) {
    size_t next = 0;
    double previous = 0, maxNew = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        double read = c.velocity[i];
        if (next < replaced.size() && replaced[next].at == i) read = replaced[next++].read;
        double speed = read / 3.6;
        if (i > 0 && std::abs(speed - previous) > kRawSpikeDelta) {
            rawLogSpike(i, speed, previous);
            speed = previous;
        }
        rawDerived(c, i, speed, previous);
        previous = speed;
        maxNew = std::max(maxNew, speed);
    }
    rawLog(QStringLiteral("Post-processing complete: %1 points, max velocity=").arg(c.size()) +
           toStringAsFixed(maxNew, 2) + QStringLiteral(" m/s (") + toStringAsFixed(maxNew * 3.6, 1) +
           QStringLiteral(" km/h)"));
}

} // namespace

int KVRawDataParser::parseTextColumns(std::string_view text, DateTime startTime, SessionColumns& out) {
    out.clear();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // byte-order mark
    out.reserve(text.size() / 70 + 16);
    KVRawParserState state(startTime);
    std::string error;
    int invalidLines = 0;
    double probe = 0;
    bool present = true;
    // The spike repair as the samples come: a speed too far from the last one kept is replaced
    // by it, and a sample's derived values come from the kept speeds (the reader's own values
    // are those when neither this speed nor the one before was replaced). km/h is decided as
    // rawSpeedsAreKmh decides it, on the same kept speeds.
    double kept = 0, maxRead = 0;
    bool replacedBefore = false, kmhHeld = false;
    size_t kmhRun = 0;
    std::vector<RawReplacedSpeed> replaced;
    const auto take = [&](int64_t us, double v, double a, double d, double dist, std::optional<double> power,
                          std::optional<double> x, std::optional<double> y, std::optional<double> z) {
        const size_t i = out.size();
        const uint8_t f = uint8_t((power ? SessionColumns::kHasMetabolicPower : 0) |
                                  (x && y && z ? SessionColumns::kHasAccelXYZ : 0));
        present &= f == (SessionColumns::kHasMetabolicPower | SessionColumns::kHasAccelXYZ);
        out.push(us, v, a, d, dist, power.value_or(0), x.value_or(0), y.value_or(0), z.value_or(0), f, probe);
        maxRead = std::max(maxRead, v);
        const bool spike = i > 0 && std::abs(v - kept) > kRawSpikeDelta;
        if (spike) {
            replaced.push_back({i, v, kept});
        } else {
            kmhRun = v > kRawKmhAbove ? kmhRun + 1 : 0;
            kmhHeld |= kmhRun >= kRawUnitHoldSamples;
        }
        const double speed = spike ? kept : v;
        if (spike || replacedBefore) rawDerived(out, i, speed, kept);
        kept = speed;
        replacedBefore = spike;
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        GPSDataPoint::Fields f;
        if (const char* read = state.readPlainLine(p, end, f)) {
            take(f.timestamp.microsecondsSinceEpoch(), f.velocity, f.acceleration, f.deceleration, f.distance,
                 f.metabolicPower, f.accelX, f.accelY, f.accelZ);
            p = pastLineEnd(read, end);
            continue;
        }
        const std::string_view line = takeLine(p, end);
        if (auto q = state.parseLine(line, &error)) {
            take(q->timestampUs(), q->velocity(), q->acceleration(), q->deceleration(), q->distance(),
                 q->metabolicPower(), q->accelX(), q->accelY(), q->accelZ());
            continue;
        }
        if (error.empty() || _isHeaderLine(line)) continue;
        ++invalidLines;
        rawLog(QStringLiteral("Error parsing line: ") + rawText(rawLineBody(line)) + QStringLiteral(" - ") +
               QString::fromStdString(error));
    }
    const size_t n = out.size();
    const bool kmh = maxRead > kRawKmhAbove && (kmhHeld || (n < kRawUnitHoldSamples && kmhRun >= n));
    if (kmh) {
        rawLog(QStringLiteral("Auto-detected km/h velocity (max=") + toStringAsFixed(maxRead, 2) +
               QStringLiteral("), converting to m/s"));
        rawColumnsFromKmh(out, replaced);
    } else {
        if (maxRead > kRawKmhAbove)
            rawLog(QStringLiteral("Velocity kept in m/s (max=") + toStringAsFixed(maxRead, 2) +
                   QStringLiteral("): no speed above 15 is held for a second once spikes are rejected"));
        for (const RawReplacedSpeed& r : replaced) rawLogSpike(r.at, r.read, r.before);
    }
    // The probe saw the values as read; where some were replaced, the columns are looked at again.
    if (kmh || !replaced.empty()) {
        probe = 0;
        for (size_t i = 0; i < n; ++i)
            probe += (out.velocity[i] + out.acceleration[i]) * 0 + (out.deceleration[i] + out.distance[i]) * 0 +
                     (out.metabolicPower[i] + out.accelX[i]) * 0 + (out.accelY[i] + out.accelZ[i]) * 0;
    }
    out.clean = present && probe == 0;
    return invalidLines;
}

std::vector<GPSDataPoint> KVRawDataParser::repairedPoints(TextResult result) {
    if (!result.speedsNeedRepair) return std::move(result.points);
    return _postProcessVelocity(std::move(result.points));
}

std::vector<GPSDataPoint> KVRawDataParser::_postProcessVelocity(std::vector<GPSDataPoint> points) {
    if (points.empty()) return points;
    double maxRaw = 0;
    for (const auto& p : points) maxRaw = std::max(maxRaw, p.velocity());
    const bool kmh = maxRaw > kRawKmhAbove && rawSpeedsAreKmh(points);
    if (kmh)
        rawLog(QStringLiteral("Auto-detected km/h velocity (max=") + toStringAsFixed(maxRaw, 2) +
               QStringLiteral("), converting to m/s"));
    else if (maxRaw > kRawKmhAbove)
        rawLog(QStringLiteral("Velocity kept in m/s (max=") + toStringAsFixed(maxRaw, 2) +
               QStringLiteral("): no speed above 15 is held for a second once spikes are rejected"));
    double previous = 0;
    double maxNew = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        double speed = kmh ? points[i].velocity() / 3.6 : points[i].velocity();
        if (i > 0 && std::abs(speed - previous) > kRawSpikeDelta) {
            rawLog(QStringLiteral("GPS spike rejected at index %1: ").arg(i) + toStringAsFixed(speed, 2) +
                   QStringLiteral(" m/s (delta=") + toStringAsFixed(std::abs(speed - previous), 2) + QStringLiteral(" from ") +
                   toStringAsFixed(previous, 2) + QStringLiteral(")"));
            speed = previous;
        }
        const double signedAccel = i > 0 ? (speed - previous) / kRawSampleSeconds : 0.0;
        points[i] = points[i].copyWith({.velocity = speed,
                                        .acceleration = signedAccel >= 0 ? signedAccel : 0.0,
                                        .deceleration = signedAccel < 0 ? -signedAccel : 0.0,
                                        .distance = kRawSampleSeconds * speed,
                                        .metabolicPower = MetricsCalculator::calculateMetabolicPower(speed, signedAccel)});
        previous = speed;
        maxNew = std::max(maxNew, speed);
    }
    if (kmh)
        rawLog(QStringLiteral("Post-processing complete: %1 points, max velocity=").arg(points.size()) +
               toStringAsFixed(maxNew, 2) + QStringLiteral(" m/s (") + toStringAsFixed(maxNew * 3.6, 1) +
               QStringLiteral(" km/h)"));
    return points;
}

namespace {

// The samples of one file's read (about 9 MB for a two-hour recording). A worker that reads
// several files reuses their memory instead of touching fresh pages for every file.
struct RawFileScratch {
    std::vector<GPSDataPoint> points;
};

// parseFile's work on the calling thread; the samples go into `points` (its memory reused).
// The file is read once, mapped where the file system allows it (the system then reads it in
// large pieces), else in one read.
void rawParseFileInto(const QString& path, std::optional<DateTime> startTime, std::vector<GPSDataPoint>& points) {
    rawLog(QStringLiteral("Parsing Korvane raw file: ") + path);
    try {
        QFile file(path);
        if (!file.exists()) throw FormatException("File not found: " + path.toStdString());
        if (!file.open(QIODevice::ReadOnly)) throw FormatException(file.errorString().toStdString() + ": " + path.toStdString());
        const qint64 size = file.size();
        const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        QByteArray bytes;
        std::string_view text;
        if (mapped) {
            text = std::string_view(reinterpret_cast<const char*>(mapped), size_t(size));
        } else {
            bytes = file.readAll();
            text = std::string_view(bytes.constData(), size_t(bytes.size()));
        }
        KVRawDataParser::TextResult r = KVRawDataParser::parseTextInto(
            text, startTime ? *startTime : Clock::instance().now().toLocal(), std::move(points));
        rawLog(QStringLiteral("Parsed %1 valid data points (%2 invalid)").arg(r.points.size()).arg(r.invalidLines));
        points = KVRawDataParser::repairedPoints(std::move(r));
    } catch (const std::exception& e) {
        rawLog(QStringLiteral("Error parsing KV raw file: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

// processFile's work on the calling thread.
SessionDataModel rawProcessFile(const QString& path, const QString& sessionId, const QString& playerId,
                                RawFileScratch& scratch) {
    rawParseFileInto(path, std::nullopt, scratch.points);
    const std::vector<GPSDataPoint>& points = scratch.points;
    if (points.empty()) throw FormatException("No valid data points found in file");
    SessionDataModel row = KVRawDataParser::sessionRowFromPoints(points, sessionId, playerId);
    if (!row.player_load) {
        int64_t withAccel = 0;
        for (const auto& p : points) withAccel += p.accelX() ? 1 : 0;
        qCDebug(kvSync).noquote() << QStringLiteral("[kv-raw-data-parser] Player load is null for session ") + sessionId +
                                  QStringLiteral(", player ") + playerId + QStringLiteral(": %1/%2 points have triaxial accel data")
                                                                              .arg(withAccel)
                                                                              .arg(points.size());
    }
    return row;
}

} // namespace

std::vector<GPSDataPoint> KVRawDataParser::parseFileNow(const QString& path, std::optional<DateTime> startTime) {
    std::vector<GPSDataPoint> points;
    rawParseFileInto(path, startTime, points);
    return points;
}

QCoro::Task<std::vector<GPSDataPoint>> KVRawDataParser::parseFile(QString path, std::optional<DateTime> startTime) {
    std::vector<GPSDataPoint> points;
    rawParseFileInto(path, startTime, points);
    co_return points;
}

Json KVRawDataParser::getSummaryStats(std::span<const GPSDataPoint> points) {
    if (points.empty())
        return Json{{"count", 0}, {"duration_seconds", 0}, {"total_distance_m", 0.0}, {"max_speed_ms", 0.0},
                    {"avg_speed_ms", 0.0}, {"max_acceleration", 0.0}};
    double total = 0;
    for (const auto& p : points) total += p.distance();
    const int64_t seconds = getSessionDuration(points).inSeconds();
    return Json{{"count", int64_t(points.size())},
                {"duration_seconds", seconds},
                {"total_distance_m", total},
                {"max_speed_ms", MetricsCalculator::findMaxSpeed(points)},
                {"avg_speed_ms", total / double(seconds < 1 ? 1 : seconds)},
                {"max_acceleration", MetricsCalculator::findMaxAcceleration(points)}};
}

Duration KVRawDataParser::getSessionDuration(std::span<const GPSDataPoint> points) {
    if (points.empty()) return Duration();
    return Duration::fromMicroseconds(points.back().timestampUs() - points.front().timestampUs());
}

SessionDataModel KVRawDataParser::sessionRowFromPoints(std::span<const GPSDataPoint> points, const QString& sessionId,
                                                       const QString& playerId,
                                                       const std::optional<MetricThresholds>& thresholds) {
    const SessionSampleMetrics m = MetricsCalculator::calculateSessionMetrics(points, thresholds);
    const Duration duration = getSessionDuration(points);
    const int64_t seconds = duration.inSeconds();
    const double minutes = seconds < 1 ? 1.0 : double(seconds) / 60.0;
    const double total = m.distances.totalDistance;
    const double hmld = m.hmldDistanceM;

    SessionDataModel row;
    row.session_id = sessionId;
    row.player_id = playerId;
    row.processed_at = Clock::instance().now().toLocal();
    row.total_distance_m = total;
    row.sprint_distance_m = m.distances.sprintDistance;
    row.hsr_distance_m = m.distances.hsrDistance;
    row.activity_distance_2ms = m.distances.activityDistance;
    row.distance_per_min = total / minutes;
    row.hmld_distance_m = hmld;
    row.hmld_percentage = total > 0 ? hmld / total * 100.0 : 0.0;
    row.hmld_per_min = MetricsCalculator::calculateHMLDPerMin(duration, hmld);
    row.activity_percentage = total > 0 ? m.distances.activityDistance / total * 100.0 : 0.0;
    row.hsr_efforts = m.hsrEfforts;
    row.sprint_efforts = m.sprintEfforts;
    row.explosive_distance_m = std::max(0.0, hmld - m.distances.hsrDistance);
    row.max_speed_ms = m.maxSpeedMs;
    row.max_acceleration = m.maxAcceleration;
    row.above_90_percent_max = 0;
    row.seconds_above_90_percent_max = 0;
    row.accelerations_3ms = m.accelerations3ms;
    row.decelerations_3ms = m.decelerations3ms;
    row.accelerations_per_min = double(m.accelerations3ms) / minutes;
    row.hie_count = m.hieCount;
    row.hie_per_min = MetricsCalculator::calculateHIEPerMin(m.hieCount, duration);
    row.session_intensity = MetricsCalculator::classifySessionIntensityOrNull(*row.hmld_per_min, minutes, total);
    row.load_score = MetricsCalculator::calculateLoadScore(m.accelerations3ms, duration, m.hieCount, m.sprintEfforts, hmld);
    // The session metrics carry these figures already (each equal to its own function's result),
    // so the samples are walked once.
    row.gps_quality_percentage = m.gpsQualityPercentage;
    row.data_gaps_count = m.dataGapsCount;
    row.power_play_count = m.powerPlayCount;
    row.impact_count = m.impactCount;
    row.energy_kcal = m.energyKcal;
    // The tri-axial load; the metrics fall back to the load from acceleration when no sample has
    // accelX, where the row has none.
    row.player_load = m.playerLoadTriaxial ? m.playerLoad : std::nullopt;

    const std::optional<double> power = m.metabolicPowerAvg;
    Json detailed = Json::object();
    detailed["provider"] = "korvane";
    detailed["data_format"] = "kv_raw";
    detailed["total_data_points"] = int64_t(points.size());
    detailed["sampling_rate_hz"] = 10;
    detailed["duration_seconds"] = seconds;
    detailed["start_time"] = points.empty() ? Json(nullptr) : Json(points.front().timestamp().toUtc().toIso8601String().toStdString());
    detailed["end_time"] = points.empty() ? Json(nullptr) : Json(points.back().timestamp().toUtc().toIso8601String().toStdString());
    detailed["power_score_wkg"] = power ? Json(*power) : Json(nullptr);
    detailed["work_ratio"] = row.player_load && *row.player_load != 0 ? Json(total / *row.player_load) : Json(nullptr);
    row.detailed_metrics = detailed;
    return row;
}

QCoro::Task<SessionDataModel> KVRawDataParser::processFile(QString path, QString sessionId, QString playerId) {
    // Files read one after another on a thread share one scratch, kept between them.
    thread_local RawFileScratch scratch;
    co_return rawProcessFile(path, sessionId, playerId, scratch);
}

QCoro::Task<std::vector<SessionDataModel>> KVRawDataParser::processFiles(QStringList paths, QString sessionId,
                                                                         QStringList playerIds) {
    // A file's result: the row, or what it threw (QtConcurrent passes on only QExceptions).
    struct Outcome {
        std::optional<SessionDataModel> row;
        std::exception_ptr failure;
    };
    // Each worker takes the next file not yet taken (a busy core holds back only the file it is
    // on), reading its files one after another with one scratch memory, freed when it is done.
    const qsizetype workers =
        std::clamp<qsizetype>(QThreadPool::globalInstance()->maxThreadCount(), 1, std::max<qsizetype>(paths.size(), 1));
    auto outcomes = std::make_shared<std::vector<Outcome>>(size_t(paths.size()));
    auto next = std::make_shared<std::atomic<qsizetype>>(0);
    std::vector<QFuture<void>> runs;
    for (qsizetype w = 0; w < workers; ++w)
        runs.push_back(QtConcurrent::run([paths, playerIds, sessionId, outcomes, next] {
            RawFileScratch scratch;
            for (qsizetype i; (i = next->fetch_add(1)) < paths.size();) {
                Outcome& out = (*outcomes)[size_t(i)];
                try {
                    out.row = rawProcessFile(paths[i], sessionId, i < playerIds.size() ? playerIds[i] : QString(), scratch);
                } catch (...) {
                    out.failure = std::current_exception();
                }
            }
        }));
    for (auto& run : runs) co_await run;
    std::vector<SessionDataModel> rows;
    rows.reserve(size_t(paths.size()));
    std::exception_ptr failure;
    for (Outcome& o : *outcomes) {
        if (o.failure && !failure) failure = o.failure;
        if (o.row) rows.push_back(std::move(*o.row));
    }
    if (failure) std::rethrow_exception(failure);
    co_return rows;
}

} // namespace kv
