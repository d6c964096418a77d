#include "app/services/kv_raw_data_parser.h"
#include "app/services/kv_raw_data_parser_internal.h"
#include "platform/base/log_categories.h"

#include "app/services/gps_data_processing/metrics_calculator.h"

#include <QDebug>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reading of the pod's raw sample lines (KVRawParserState).

namespace kv {

void rawLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

QString rawText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string_view rawTrim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\f' || s[b] == '\v')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\f' || s[e - 1] == '\v')) --e;
    return s.substr(b, e - b);
}

std::string_view rawLineBody(std::string_view line) {
    std::string_view s = rawTrim(line);
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    if (!s.empty() && s.back() == '*') s.remove_suffix(1);
    return s;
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

namespace {

constexpr double kRawPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kRawPow10u[] = {1,         10,         100,         1000,         10000,         100000,
                                   1000000,   10000000,   100000000,   1000000000,   10000000000,   100000000000,
                                   1000000000000, 10000000000000, 100000000000000, 1000000000000000,
                                   10000000000000000, 100000000000000000, 1000000000000000000};
constexpr uint64_t kRawOnes = 0x0101010101010101ULL;

// The value of the first n (1 to 8) bytes of `v`, all digits, in text order: moved to the top
// bytes (first digit most significant), then combined in pairs, fours and eights.
inline uint64_t rawDigitsValue(uint64_t v, int n) {
    uint64_t w = (v << (8 * (8 - n))) & (0x0F * kRawOnes);
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFULL;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFULL;
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFULL;
}

// Reads the run of digits at `p` (eight at a time where the text allows): `value` becomes
// value * 10^count + the run, `p` moves past it, and the count is returned. Past 19 digits
// the value wraps; callers refuse such runs.
inline int rawDigits(const char*& p, const char* end, uint64_t& value) {
    int count = 0;
    while (end - p >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        // A byte is a digit when its high nibble is 3 and its low nibble below 10.
        const uint64_t other = ((v & (0xF0 * kRawOnes)) ^ (0x30 * kRawOnes)) |
                               (((v & (0x0F * kRawOnes)) + 0x06 * kRawOnes) & (0xF0 * kRawOnes));
        const uint64_t stops = (((other & (0x7F * kRawOnes)) + 0x7F * kRawOnes) | other) & (0x80 * kRawOnes);
        const int n = stops ? std::countr_zero(stops) >> 3 : 8;
        if (n == 0) return count;
        value = value * kRawPow10u[n] + rawDigitsValue(v, n);
        count += n;
        p += n;
        if (n < 8) return count;
    }
    for (; p < end && unsigned(*p) - unsigned('0') < 10; ++p, ++count) value = value * 10 + unsigned(*p - '0');
    return count;
}

// The common form of a sample value ("-26.0921", "0.09", "+5"): digits with an optional sign and
// point, read from `p` up to the first other character (returned; nullptr when the form does not
// hold). The digits make an exact integer below 2^53 and the power of ten is exact, so one
// division gives the correctly rounded value, the same as std::from_chars. Anything else
// (blanks, exponents, long digit runs) is left to the full reader.
inline const char* rawPlainNumber(const char* p, const char* end, double& out) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint64_t mantissa = 0;
    int digits = rawDigits(p, end, mantissa);
    int fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        fraction = rawDigits(p, end, mantissa);
        digits += fraction;
    }
    if (digits == 0 || digits > 18 || mantissa > (uint64_t(1) << 53)) return nullptr;
    const double v = double(mantissa) / kRawPow10[fraction];
    out = negative ? -v : v;
    return p;
}

double rawNumber(std::string_view field) {
    const char* const fieldEnd = field.data() + field.size();
    if (double fast = 0; const char* read = rawPlainNumber(field.data(), fieldEnd, fast))
        if (read == fieldEnd) return fast;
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

// "H:M:S[.fff]" in plain digits (one to six each) from `p`, which moves past it; false when the
// form does not hold. Digits after the third of the fraction are ignored.
inline bool rawPlainTime(const char*& p, const char* end, int64_t& timeOfDayUs) {
    uint64_t time[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (p == end || *p != ':') return false;
            ++p;
        }
        const int n = rawDigits(p, end, time[part]);
        if (n == 0 || n > 6) return false;
    }
    uint64_t ms = 0;
    if (p < end && *p == '.') {
        ++p;
        uint64_t fraction = 0;
        const int n = rawDigits(p, end, fraction);
        if (n > 18) return false;
        ms = n <= 3 ? fraction * kRawPow10u[3 - n] : fraction / kRawPow10u[n - 3];
    }
    timeOfDayUs = int64_t((time[0] * 60 + time[1]) * 60 + time[2]) * kRawUsPerSecond + int64_t(ms) * 1000;
    return true;
}

// The six or nine sample values in field order.
inline void rawPlainFields(const double* v, int count, double& raw, GPSDataPoint::Fields& f) {
    f.accelX = v[0];
    f.accelY = v[1];
    f.accelZ = v[2];
    f.latitude = v[3];
    f.longitude = v[4];
    raw = v[5];
    if (count == 9) {
        f.gyroX = v[6];
        f.gyroY = v[7];
        f.gyroZ = v[8];
    }
}

// A sample line in the plain form the pod writes: optional "$", the time, six or nine plain
// numbers, optional "*", then the line's end (CR, LF or the end of the text), which is returned;
// `f`, `timeOfDayUs` and `raw` are set only then. nullptr for any other line (blanks, other
// field counts, numbers for the full reader): parseLine's general path decides those, with the
// same result for every line read here.
[[gnu::noinline]] const char* rawPlainSample(const char* p, const char* end, int64_t& timeOfDayUs, double& raw, GPSDataPoint::Fields& f) {
    if (p < end && *p == '$') ++p;
    int64_t us = 0;
    if (!rawPlainTime(p, end, us)) return nullptr;
    double v[9];
    int count = 0;
    while (p < end && *p == ',' && count < 9) {
        p = rawPlainNumber(p + 1, end, v[count++]);
        if (!p) return nullptr;
    }
    if (count != 6 && count != 9) return nullptr;
    if (p < end && *p == '*') ++p;
    if (p < end && *p != '\n' && *p != '\r') return nullptr;
    timeOfDayUs = us;
    rawPlainFields(v, count, raw, f);
    return p;
}

#if defined(__SSE2__)
// The same plain form read with 16-byte compares where the text has room: the line's end and
// all its commas are found first, so the fields are then read independently of each other
// instead of each waiting for the previous one's end.
constexpr ptrdiff_t kRawWideLine = 128;                // longest line read this way
constexpr ptrdiff_t kRawWideRoom = kRawWideLine + 32;  // text needed from the line start

inline unsigned rawWideMask(__m128i bytes) { return unsigned(_mm_movemask_epi8(bytes)); }

// The number field [b, e) in the form rawPlainNumber reads, with the same value; 16 bytes from
// b are readable. Fields with long digit runs go to rawPlainNumber.
inline bool rawWideNumber(const char* b, const char* e, double& out) {
    if (e <= b) return false;
    const bool negative = *b == '-';
    const char* d = b + (negative || *b == '+' ? 1 : 0);
    const int length = int(e - d);
    if (length <= 0) return false;
    if (length > 16) return rawPlainNumber(b, e, out) == e;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i nine = _mm_set1_epi8(9);
    const unsigned digitBits = rawWideMask(_mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(x, _mm_set1_epi8('0')), nine), nine));
    const unsigned field = (1u << length) - 1;
    const unsigned dots = rawWideMask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.'))) & field;
    if (((digitBits | dots) & field) != field || (dots & (dots - 1)) != 0) return false;
    const int dot = dots ? std::countr_zero(dots) : length;
    const int fraction = dots ? length - dot - 1 : 0;
    if (dot + fraction == 0) return false;
    if (dot > 8 || fraction > 8) return rawPlainNumber(b, e, out) == e;
    uint64_t whole = 0, part = 0;
    if (dot > 0) {
        std::memcpy(&whole, d, 8);
        whole = rawDigitsValue(whole, dot);
    }
    if (fraction > 0) {
        std::memcpy(&part, d + dot + 1, 8);
        part = rawDigitsValue(part, fraction);
    }
    const uint64_t mantissa = whole * kRawPow10u[fraction] + part;
    if (mantissa > (uint64_t(1) << 53)) return false;
    const double v = double(mantissa) / kRawPow10[fraction];
    out = negative ? -v : v;
    return true;
}

// The pod's own time form "HH:MM:SS.mmm" as [b, e), checked and read from one 16-byte load
// (readable from b); rawPlainTime reads every other form.
inline bool rawWideTime(const char* b, const char* e, int64_t& timeOfDayUs) {
    if (e - b != 12) return false;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i nine = _mm_set1_epi8(9);
    const unsigned digitBits = rawWideMask(_mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(x, _mm_set1_epi8('0')), nine), nine));
    const unsigned colonBits = rawWideMask(_mm_cmpeq_epi8(x, _mm_set1_epi8(':')));
    const unsigned dotBits = rawWideMask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
    constexpr unsigned kDigits = 0xEDB, kColons = 0x24, kDot = 0x100; // 11011011 011, "::" and "."
    if ((digitBits & kDigits) != kDigits || (colonBits & kColons) != kColons || (dotBits & kDot) == 0) return false;
    auto two = [b](int at) { return int64_t(b[at] - '0') * 10 + int64_t(b[at + 1] - '0'); };
    const int64_t ms = two(9) * 10 + int64_t(b[11] - '0');
    timeOfDayUs = ((two(0) * 60 + two(3)) * 60 + two(6)) * kRawUsPerSecond + ms * 1000;
    return true;
}

// rawPlainSample for a line at `p` with at least kRawWideRoom bytes of text from it.
const char* rawWideSample(const char* p, int64_t& timeOfDayUs, double& raw, GPSDataPoint::Fields& f) {
    const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    uint64_t commas[2] = {0, 0};
    int length = -1;
    for (int at = 0; at < kRawWideLine; at += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        commas[at >> 6] |= uint64_t(rawWideMask(_mm_cmpeq_epi8(x, comma))) << (at & 63);
        if (const unsigned ends = rawWideMask(_mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)))) {
            length = at + std::countr_zero(ends);
            break;
        }
    }
    if (length < 0) return nullptr;
    // Only the commas before the line's end count.
    if (length < 64) {
        commas[0] &= (uint64_t(1) << length) - 1;
        commas[1] = 0;
    } else {
        commas[1] &= (uint64_t(1) << (length - 64)) - 1;
    }
    int ends[10];
    int count = 0;
    for (int w = 0; w < 2; ++w)
        for (uint64_t m = commas[w]; m; m &= m - 1) {
            if (count == 9) return nullptr;
            ends[count++] = w * 64 + std::countr_zero(m);
        }
    if (count != 6 && count != 9) return nullptr;
    ends[count] = length > 0 && p[length - 1] == '*' ? length - 1 : length;

    const char* time = p + (*p == '$' ? 1 : 0);
    const char* const timeEnd = p + ends[0];
    int64_t us = 0;
    if (!rawWideTime(time, timeEnd, us) && (!rawPlainTime(time, timeEnd, us) || time != timeEnd)) return nullptr;
    double v[9];
    for (int i = 0; i < count; ++i)
        if (!rawWideNumber(p + ends[i] + 1, p + ends[i + 1], v[i])) return nullptr;
    timeOfDayUs = us;
    rawPlainFields(v, count, raw, f);
    return p + length;
}
#endif

} // namespace

KVRawParserState::KVRawParserState(DateTime startTime) {
    const auto f = startTime.fields();
    startDay_ = daysFromCivil(f.year, f.month, f.day);
}

namespace {

// Times are added up wide, then checked against the range samples may have.
using RawWideUs = __int128;

bool rawTimeInRange(RawWideUs us) { return us >= -KVRawParserState::kMaxTimeUs && us <= KVRawParserState::kMaxTimeUs; }

// The time of day of a time field, in microseconds; throws FormatException.
int64_t rawTimeOfDay(std::string_view field) {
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
    // Each part is at most a million: no overflow here.
    return ((hours * 60 + minutes) * 60 + seconds) * kRawUsPerSecond + ms * 1000;
}

} // namespace

int64_t KVRawParserState::_parseTimestamp(std::string_view field) const {
    const RawWideUs us = RawWideUs(startDay_) * kRawUsPerDay + rawTimeOfDay(field);
    if (!rawTimeInRange(us)) throw FormatException("Timestamp out of range: " + std::string(field));
    return int64_t(us);
}

std::optional<GPSDataPoint> KVRawParserState::parseLine(std::string_view line, std::string* error) {
    GPSDataPoint::Fields f;
    double raw = 0;
    int64_t us = 0;
    const char* const lineEnd = line.data() + line.size();
    if (const char* read = rawPlainSample(line.data(), lineEnd, us, raw, f); read && read == lineEnd && accept(us, raw, f))
        return GPSDataPoint(f);

    if (error) error->clear();
    const std::string_view s = rawLineBody(line);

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
    if (count < 7) return std::nullopt; // no sample, and nothing to report
    const std::string_view timeField = rawTrim(fields[0]);
    try {
        us = rawTimeOfDay(timeField);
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
    if (!accept(us, raw, f)) {
        if (error) *error = "Timestamp out of range: " + std::string(timeField);
        return std::nullopt;
    }
    return GPSDataPoint(f);
}

const char* KVRawParserState::appendPlainLine(const char* p, const char* end, std::vector<GPSDataPoint>& out) {
    GPSDataPoint::Fields f;
    const char* read = readPlainLine(p, end, f);
    if (read) out.emplace_back(f);
    return read;
}

const char* KVRawParserState::readPlainLine(const char* p, const char* end, GPSDataPoint::Fields& f) {
    double raw = 0;
    int64_t us = 0;
    const char* read = nullptr;
#if defined(__SSE2__)
    if (end - p >= kRawWideRoom) read = rawWideSample(p, us, raw, f);
#endif
    if (!read) read = rawPlainSample(p, end, us, raw, f);
    // A line whose time is out of range is left to parseLine, which reports it.
    if (!read || !accept(us, raw, f)) return nullptr;
    return read;
}

bool KVRawParserState::accept(int64_t timeOfDayUs, double raw, GPSDataPoint::Fields& f) {
    // A recording that runs past midnight goes on into the next day: a time of day more than
    // half a day before the previous sample's belongs to the following date (as many days as it
    // takes to come within half a day).
    RawWideUs us = RawWideUs(startDay_) * kRawUsPerDay + timeOfDayUs + dayCarryUs_;
    RawWideUs carry = dayCarryUs_;
    if (hasPrevious_) {
        const RawWideUs earliest = RawWideUs(previousUs_) - kRawUsPerDay / 2;
        if (us < earliest) {
            const RawWideUs days = (earliest - us + kRawUsPerDay - 1) / kRawUsPerDay;
            us += days * kRawUsPerDay;
            carry += days * kRawUsPerDay;
        }
    }
    if (!rawTimeInRange(us) || !rawTimeInRange(carry)) return false;
    dayCarryUs_ = int64_t(carry);
    f.timestamp = DateTime::fromMicrosecondsSinceEpoch(int64_t(us), true);

    history_[historyNext_] = raw;
    historyNext_ = (historyNext_ + 1) % 5;
    historyCount_ = std::min(historyCount_ + 1, 5);
    double sum = 0;
    for (int i = 0; i < historyCount_; ++i) sum += history_[i];
    const double smoothed = sum / historyCount_;
    // Samples are 0.1 s apart: the speed change over that step, split into its two parts.
    const double signedAccel = hasPrevious_ ? (smoothed - previousVelocity_) / kRawSampleSeconds : 0.0;
    hasPrevious_ = true;
    previousUs_ = int64_t(us);
    previousVelocity_ = smoothed;

    f.velocity = smoothed;
    f.acceleration = signedAccel >= 0 ? signedAccel : 0.0;
    f.deceleration = signedAccel < 0 ? -signedAccel : 0.0;
    f.distance = kRawSampleSeconds * smoothed;
    f.metabolicPower = MetricsCalculator::calculateMetabolicPower(smoothed, signedAccel);
    return true;
}

} // namespace kv
