#include "app/services/kv_raw_data_parser.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <QDebug>
#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr int64_t kRawUsPerSecond = 1000000;
constexpr int64_t kRawUsPerDay = 86400 * kRawUsPerSecond;
constexpr double kRawSampleSeconds = 0.1;
constexpr int kRawMaxInvalidLogged = 5;

void rawLog(const QString& line) { qDebug().noquote() << line; }

QString rawText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string_view rawTrim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\f' || s[b] == '\v')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\f' || s[e - 1] == '\v')) --e;
    return s.substr(b, e - b);
}

constexpr double kRawPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common form of a sample value ("-26.0921", "0.09", "+5"): digits with an optional sign and
// point. The digits make an exact integer below 2^53 and the power of ten is exact up to 10^22,
// so one division gives the correctly rounded value, the same as std::from_chars. Anything else
// (blanks, exponents, long digit runs) is left to the full reader.
bool rawFastNumber(std::string_view s, double& out) {
    const char* p = s.data();
    const char* const e = p + s.size();
    bool negative = false;
    if (p < e && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; p < e; ++p) {
        const unsigned d = unsigned(*p) - unsigned('0');
        if (d < 10) {
            if (++digits > 18) return false;
            mantissa = mantissa * 10 + d;
            fraction += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || mantissa > (uint64_t(1) << 53) || fraction > 22) return false;
    const double v = double(mantissa) / kRawPow10[fraction];
    out = negative ? -v : v;
    return true;
}

double rawNumber(std::string_view field) {
    if (double fast = 0; rawFastNumber(field, fast)) return fast;
    std::string_view s = rawTrim(field);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw FormatException("Invalid number: " + std::string(field));
    return v;
}

// Whole numbers of a time field; values beyond a million would overflow the time and are refused.
int64_t rawInteger(std::string_view field, std::string_view whole) {
    // The usual field: one to six plain digits.
    if (!field.empty() && field.size() <= 6) {
        int64_t v = 0;
        bool digits = true;
        for (const char c : field) {
            const unsigned d = unsigned(c) - unsigned('0');
            if (d >= 10) {
                digits = false;
                break;
            }
            v = v * 10 + d;
        }
        if (digits && v <= 1000000) return v;
    }
    std::string_view s = rawTrim(field);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v > 1000000 || v < -1000000)
        throw FormatException("Invalid timestamp format: " + std::string(whole));
    return v;
}

bool rawContainsLower(std::string_view line, std::string_view needle) {
    if (line.size() < needle.size()) return false;
    for (size_t i = 0; i + needle.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < needle.size()) {
            char c = line[i + k];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != needle[k]) break;
            ++k;
        }
        if (k == needle.size()) return true;
    }
    return false;
}

// Samples are 0.1 s apart: the speed change over that step, split into its two parts.
GPSDataPoint rawPoint(const GPSDataPoint::Fields& base, double velocity, double signedAccel) {
    GPSDataPoint::Fields f = base;
    f.velocity = velocity;
    f.acceleration = signedAccel >= 0 ? signedAccel : 0.0;
    f.deceleration = signedAccel < 0 ? -signedAccel : 0.0;
    f.distance = kRawSampleSeconds * velocity;
    f.metabolicPower = MetricsCalculator::calculateMetabolicPower(velocity, signedAccel);
    return GPSDataPoint(f);
}

} // namespace

KVRawParserState::KVRawParserState(DateTime startTime) {
    const auto f = startTime.fields();
    dayStartUs_ = daysFromCivil(f.year, f.month, f.day) * kRawUsPerDay;
}

int64_t KVRawParserState::_parseTimestamp(std::string_view field) const {
    std::string_view parts[3];
    int n = 0;
    size_t from = 0;
    for (size_t i = 0; i <= field.size(); ++i) {
        if (i == field.size() || field[i] == ':') {
            if (n == 3) throw FormatException("Invalid timestamp format: " + std::string(field));
            parts[n++] = field.substr(from, i - from);
            from = i + 1;
        }
    }
    if (n != 3) throw FormatException("Invalid timestamp format: " + std::string(field));
    const int64_t hours = rawInteger(parts[0], field);
    const int64_t minutes = rawInteger(parts[1], field);
    std::string_view secondsText = parts[2];
    int64_t ms = 0;
    if (const size_t dot = secondsText.find('.'); dot != std::string_view::npos) {
        std::string_view frac = secondsText.substr(dot + 1);
        if (const size_t next = frac.find('.'); next != std::string_view::npos) frac = frac.substr(0, next);
        secondsText = secondsText.substr(0, dot);
        char digits[3] = {'0', '0', '0'};
        for (size_t i = 0; i < 3 && i < frac.size(); ++i) digits[i] = frac[i];
        ms = rawInteger(std::string_view(digits, 3), field); // digits after the third are ignored
    }
    const int64_t seconds = rawInteger(secondsText, field);
    return dayStartUs_ + ((hours * 60 + minutes) * 60 + seconds) * kRawUsPerSecond + ms * 1000;
}

std::optional<GPSDataPoint> KVRawParserState::parseLine(std::string_view line, std::string* error) {
    std::string_view s = rawTrim(line);
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    if (!s.empty() && s.back() == '*') s.remove_suffix(1);

    std::string_view fields[10];
    int count = 0;
    size_t from = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ',') {
            if (count < 10) fields[count] = s.substr(from, i - from);
            ++count;
            from = i + 1;
        }
    }
    if (count < 7) {
        if (error) *error = "Expected at least 7 fields, found " + std::to_string(count);
        return std::nullopt;
    }
    GPSDataPoint::Fields f;
    double raw = 0;
    int64_t us = 0;
    try {
        us = _parseTimestamp(rawTrim(fields[0]));
        f.accelX = rawNumber(fields[1]);
        f.accelY = rawNumber(fields[2]);
        f.accelZ = rawNumber(fields[3]);
        f.latitude = rawNumber(fields[4]);
        f.longitude = rawNumber(fields[5]);
        raw = rawNumber(fields[6]);
        if (count >= 10) {
            f.gyroX = rawNumber(fields[7]);
            f.gyroY = rawNumber(fields[8]);
            f.gyroZ = rawNumber(fields[9]);
        }
    } catch (const FormatException& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    // A recording that runs past midnight goes on into the next day: a time of day more than
    // half a day before the previous sample's belongs to the following date.
    us += dayCarryUs_;
    while (hasPrevious_ && us < previousUs_ - kRawUsPerDay / 2) {
        us += kRawUsPerDay;
        dayCarryUs_ += kRawUsPerDay;
    }
    f.timestamp = DateTime::fromMicrosecondsSinceEpoch(us, true);

    history_[historyNext_] = raw;
    historyNext_ = (historyNext_ + 1) % 5;
    historyCount_ = std::min(historyCount_ + 1, 5);
    double sum = 0;
    for (int i = 0; i < historyCount_; ++i) sum += history_[i];
    const double smoothed = sum / historyCount_;
    const double signedAccel = hasPrevious_ ? (smoothed - previousVelocity_) / kRawSampleSeconds : 0.0;

    hasPrevious_ = true;
    previousUs_ = us;
    previousVelocity_ = smoothed;
    return rawPoint(f, smoothed, signedAccel);
}

bool KVRawDataParser::_isHeaderLine(std::string_view line) {
    if (line.starts_with("#") || line.starts_with("//")) return true;
    return rawContainsLower(line, "timestamp") || rawContainsLower(line, "ax,ay,az") || rawContainsLower(line, "latitude");
}

KVRawDataParser::TextResult KVRawDataParser::parseText(std::string_view text, DateTime startTime) {
    TextResult out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // byte-order mark
    // About 80 bytes a line: reserve once instead of growing.
    out.points.reserve(text.size() / 70 + 16);
    KVRawParserState state(startTime);
    std::string error;
    int lineNumber = 0;
    const char* const base = text.data();
    const size_t size = text.size();
    size_t at = 0;
    while (at < size) {
        // LF, CR LF or CR ends a line.
        const char* p = base + at;
        const size_t rest = size - at;
        const void* lf = std::memchr(p, '\n', rest);
        const size_t lfAt = lf ? size_t(static_cast<const char*>(lf) - p) : rest;
        const void* cr = std::memchr(p, '\r', lfAt);
        size_t length = lfAt, next = lf ? lfAt + 1 : rest;
        if (cr) {
            length = size_t(static_cast<const char*>(cr) - p);
            next = length + 1 < rest && p[length + 1] == '\n' ? length + 2 : length + 1;
        }
        const std::string_view line(p, length);
        at += next;
        ++lineNumber;
        // Samples first; only a line that is not one is looked at again.
        if (auto sample = state.parseLine(line, &error)) {
            out.points.push_back(*sample);
            continue;
        }
        if (rawTrim(line).empty() || _isHeaderLine(line)) continue;
        if (++out.invalidLines <= kRawMaxInvalidLogged)
            rawLog(QStringLiteral("Error parsing line %1: ").arg(lineNumber) + rawText(rawTrim(line)) +
                   QStringLiteral(" - ") + QString::fromStdString(error));
    }
    return out;
}

std::vector<GPSDataPoint> KVRawDataParser::_postProcessVelocity(std::vector<GPSDataPoint> points) {
    if (points.empty()) return points;
    double maxRaw = 0;
    for (const auto& p : points) maxRaw = std::max(maxRaw, p.velocity());
    const bool kmh = maxRaw > 15;
    if (kmh)
        rawLog(QStringLiteral("Auto-detected km/h velocity (max=") + toStringAsFixed(maxRaw, 2) +
               QStringLiteral("), converting to m/s"));
    double previous = 0;
    double maxNew = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        double speed = kmh ? points[i].velocity() / 3.6 : points[i].velocity();
        if (i > 0 && std::abs(speed - previous) > 5) {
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

QCoro::Task<std::vector<GPSDataPoint>> KVRawDataParser::parseFile(QString path, std::optional<DateTime> startTime) {
    rawLog(QStringLiteral("Parsing Korvane raw file: ") + path);
    try {
        QFile file(path);
        if (!file.exists()) throw FormatException("File not found: " + path.toStdString());
        if (!file.open(QIODevice::ReadOnly)) throw FormatException(file.errorString().toStdString() + ": " + path.toStdString());
        // One read; a mapping where the file system allows it.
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
        TextResult r = parseText(text, startTime ? *startTime : Clock::instance().now().toLocal());
        rawLog(QStringLiteral("Parsed %1 valid data points (%2 invalid)").arg(r.points.size()).arg(r.invalidLines));
        co_return _postProcessVelocity(std::move(r.points));
    } catch (const std::exception& e) {
        rawLog(QStringLiteral("Error parsing KV raw file: ") + QString::fromUtf8(e.what()));
        throw;
    }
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
                                                       const QString& playerId) {
    const SessionSampleMetrics m = MetricsCalculator::calculateSessionMetrics(points);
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
    row.gps_quality_percentage = MetricsCalculator::calculateGPSQuality(points);
    row.data_gaps_count = MetricsCalculator::countDataGaps(points);
    row.power_play_count = m.powerPlayCount;
    const std::optional<int> gImpacts = MetricsCalculator::countImpactsGForce(points);
    row.impact_count = gImpacts ? *gImpacts : MetricsCalculator::countImpacts(points);
    row.energy_kcal = MetricsCalculator::calculateEnergy(points);
    row.player_load = MetricsCalculator::calculatePlayerLoad(points);

    const std::optional<double> power = MetricsCalculator::calculatePowerScore(points);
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
    const std::vector<GPSDataPoint> points = co_await parseFile(path);
    if (points.empty()) throw FormatException("No valid data points found in file");
    SessionDataModel row = sessionRowFromPoints(points, sessionId, playerId);
    if (!row.player_load) {
        int64_t withAccel = 0;
        for (const auto& p : points) withAccel += p.accelX() ? 1 : 0;
        qDebug().noquote() << QStringLiteral("[kv-raw-data-parser] Player load is null for session ") + sessionId +
                                  QStringLiteral(", player ") + playerId + QStringLiteral(": %1/%2 points have triaxial accel data")
                                                                              .arg(withAccel)
                                                                              .arg(points.size());
    }
    co_return row;
}

} // namespace kv
