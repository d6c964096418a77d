/*
 * Converts between a count of microseconds since 1970 and calendar fields, and reads and writes
 * dates as text. A value is that count plus a flag that says whether its fields are shown in UTC
 * or in local time. Building a date turns the fields into a count as if they were UTC, and for
 * local dates the C library then finds the zone. Reading the fields goes the other way, adding the
 * offset before splitting into days. The parser and the constructors share the same range check,
 * and the text output is built from the fields.
 */
#include "platform/base/date_time.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace kv {

namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kUsPerDay = 86400 * kUsPerSecond;

// Rounds down, where plain division rounds towards zero. Moments before 1970 need this: -1
// microsecond lies in second -1, not in second 0, and floorMod gives its remainder as 999999.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t floorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

struct Civil { int64_t y; int m; int d; };

// The inverse of daysFromCivil. Years are counted from 1 March, so that a leap day falls at the
// end, in eras of 400 years or 146097 days. Day 0 becomes 719468, which is era 4 and day 135080
// within it; that gives year 369 of the era, day 306 and month index 10, so 1 January, and the
// last line moves 1969 on to 1970.
Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {y + (m <= 2), m, d};
}

// Microseconds of a naive calendar reading, as if it were UTC; out-of-range fields carry over by
// arithmetic. None when the count does not fit in 64 bits with a margin of a week left for zone
// offsets: DateTime holds no moment past that (some 290,000 years either side of 1970).
std::optional<int64_t> dateTimeNaiveMicros(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                           int64_t second, int64_t fracUs) {
    constexpr int64_t kMargin = 8 * kUsPerDay;
    // Fields of int range: the day count and the time of day (below 2^63 even for hours of
    // 2^31) cannot overflow on their own, only their sum in microseconds.
    const int64_t days = daysFromCivil(year, month, day);
    int64_t dayUs = 0, us = 0;
    if (__builtin_mul_overflow(days, kUsPerDay, &dayUs)) return std::nullopt;
    const int64_t timeUs = ((hour * 60 + minute) * 60 + second) * kUsPerSecond + fracUs;
    if (__builtin_add_overflow(dayUs, timeUs, &us)) return std::nullopt;
    if (us > INT64_MAX - kMargin || us < INT64_MIN + kMargin) return std::nullopt;
    return us;
}

// The offset is the one in force at that moment, so it can differ between summer and winter. It is
// positive east of UTC.
int64_t localOffsetSeconds(int64_t utcSeconds) {
    std::time_t t = std::time_t(utcSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

QString pad(int64_t v, int width) {
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

// Years outside 0 to 9999 get a sign and at least six digits, the form tryParse expects after a
// sign: 12024 gives +012024 and -5 gives -000005.
QString yearText(int64_t y) {
    if (y >= 0 && y <= 9999) return pad(y, 4);
    return (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(y < 0 ? -y : y, 6);
}

// A reading position over the text for tryParse. Looking past the end yields a zero character and
// never reads out of bounds. When digits fails it may already have moved on, so the caller must
// give up and not try another form.
struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool done() const { return i >= s.size(); }
    char peek() const { return done() ? '\0' : s[i]; }
    bool digit() const { return !done() && s[i] >= '0' && s[i] <= '9'; }
    // Reads exactly n digits.
    bool digits(int n, int& out) {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            if (!digit()) return false;
            v = v * 10 + (s[i++] - '0');
        }
        out = v;
        return true;
    }
    bool eat(char c) {
        if (peek() == c) { ++i; return true; }
        return false;
    }
};

} // namespace

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Brings the month into 1 to 12 and carries the rest into the year: month 14 of 2025 becomes
    // February 2026, and month 0 becomes December 2024.
    const int64_t m0 = m - 1;
    y += floorDiv(m0, 12);
    m = floorMod(m0, 12) + 1;
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Days before the month in a year that starts in March: 0 for March, (153 + 2) / 5 = 31 for
    // April.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The day is added last and unchecked, so day 0 or day 32 runs into the neighbouring month.
    return era * 146097 + doe - 719468 + (d - 1);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t us, bool isUtc) { return DateTime(us, isUtc); }

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t ms, bool isUtc) { return DateTime(ms * 1000, isUtc); }

std::optional<DateTime> DateTime::tryUtc(int year, int month, int day, int hour, int minute, int second, int ms,
                                         int us) {
    const std::optional<int64_t> naive =
        dateTimeNaiveMicros(year, month, day, hour, minute, second, int64_t(ms) * 1000 + us);
    if (!naive) return std::nullopt;
    return DateTime(*naive, true);
}

std::optional<DateTime> DateTime::tryLocal(int year, int month, int day, int hour, int minute, int second, int ms,
                                           int us) {
    // Normalise by arithmetic first, then let the C library resolve the zone of that wall time.
    const std::optional<int64_t> naive =
        dateTimeNaiveMicros(year, month, day, hour, minute, second, int64_t(ms) * 1000 + us);
    if (!naive) return std::nullopt;
    // Rounding down keeps frac between 0 and 999999 before 1970 too, so it can simply be added
    // back to the resolved second.
    const int64_t secs = floorDiv(*naive, kUsPerSecond);
    const int64_t frac = *naive - secs * kUsPerSecond;
    const Civil c = civilFromDays(floorDiv(secs, 86400));
    const int64_t sod = floorMod(secs, 86400);
    std::tm tm{};
    tm.tm_year = int(c.y - 1900);
    tm.tm_mon = c.m - 1;
    tm.tm_mday = c.d;
    tm.tm_hour = int(sod / 3600);
    tm.tm_min = int(sod / 60 % 60);
    tm.tm_sec = int(sod % 60);
    // A negative value leaves it to mktime to work out whether summer time applies to this wall
    // time.
    tm.tm_isdst = -1;
    const std::time_t t = mktime(&tm);
    // The same value also stands for the real moment one second before 1970, which takes this path
    // too.
    if (t == std::time_t(-1)) {
        // Outside what the C library can represent: fall back to the current offset.
        const int64_t off = localOffsetSeconds(secs);
        return DateTime((secs - off) * kUsPerSecond + frac, false);
    }
    return DateTime(int64_t(t) * kUsPerSecond + frac, false);
}

// The throwing form of tryUtc, for callers that have no use for an empty result.
DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    if (const std::optional<DateTime> t = tryUtc(year, month, day, hour, minute, second, ms, us)) return *t;
    throw std::out_of_range("the year " + std::to_string(year) + " is outside the dates that can be held");
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    if (const std::optional<DateTime> t = tryLocal(year, month, day, hour, minute, second, ms, us)) return *t;
    throw std::out_of_range("the year " + std::to_string(year) + " is outside the dates that can be held");
}

DateTime DateTime::nowFromSystem() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The false flag makes the result a local date: the count is the same as for UTC, only the
    // fields differ.
    return DateTime(std::chrono::duration_cast<std::chrono::microseconds>(now).count(), false);
}

int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }

DateTime::Fields DateTime::fields() const {
    // The remainder is taken directly: the whole seconds of a moment in the last second above the
    // lowest count, turned back into microseconds, would not fit.
    const int64_t secs = floorDiv(us_, kUsPerSecond);
    const int64_t frac = floorMod(us_, kUsPerSecond);
    // A local date looks up its offset from the moment itself; the day is split off only after
    // adding it, since the offset can move the date to the day before or after.
    const int64_t off = utc_ ? 0 : localOffsetSeconds(secs);
    const int64_t wall = secs + off;
    const int64_t days = floorDiv(wall, 86400);
    const int64_t sod = wall - days * 86400;
    const Civil c = civilFromDays(days);
    Fields f{};
    f.year = int(c.y);
    f.month = c.m;
    f.day = c.d;
    f.hour = int(sod / 3600);
    f.minute = int(sod / 60 % 60);
    f.second = int(sod % 60);
    f.millisecond = int(frac / 1000);
    f.microsecond = int(frac % 1000);
    // Day 0 gives (0 + 3) mod 7 + 1 = 4, with Monday as 1.
    f.weekday = int(floorMod(days + 3, 7)) + 1; // 1970-01-01 was a Thursday
    f.offsetSeconds = off;
    return f;
}

Duration DateTime::timeZoneOffset() const { return Duration::fromSeconds(fields().offsetSeconds); }

QString DateTime::timeZoneName() const {
    if (utc_) return QStringLiteral("UTC");
    std::time_t t = std::time_t(floorDiv(us_, kUsPerSecond));
    std::tm tm{};
    localtime_r(&t, &tm);
    return QString::fromLatin1(tm.tm_zone ? tm.tm_zone : "");
}

std::optional<DateTime> DateTime::tryParse(const QString& text) {
    // The bytes need a name of their own, because the view passed on must not outlive them.
    const QByteArray utf8 = text.toUtf8();
    return tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Reads from left to right and returns nothing at the first mismatch. A text with Z or an offset
// gives a UTC date, one without gives a local date, and a date alone means midnight local time.
std::optional<DateTime> DateTime::tryParse(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    Cursor c{text};
    int sign = 1;
    if (c.peek() == '+' || c.peek() == '-') {
        sign = c.peek() == '-' ? -1 : 1;
        ++c.i;
    }
    int year = 0, month = 1, day = 1;
    // Four year digits, or six after a sign ("+012024").
    if (!c.digits(c.i > 0 ? 6 : 4, year)) return std::nullopt;
    if (c.digit()) {
        // The compact form "20240305".
        if (!c.digits(2, month) || !c.digits(2, day)) return std::nullopt;
    } else {
        if (!c.eat('-') || !c.digits(2, month) || !c.eat('-') || !c.digits(2, day)) return std::nullopt;
    }
    year *= sign;
    int hour = 0, minute = 0, second = 0;
    int64_t fracUs = 0;
    std::optional<int> offsetMinutes;
    if (!c.done()) {
        if (!c.eat('T') && !c.eat('t') && !c.eat(' ')) return std::nullopt;
        if (!c.digits(2, hour)) return std::nullopt;
        // The first separator sets the style for the rest: 09:07:05 and 090705 are read, but
        // 09:0705 leaves digits over and is refused below.
        const bool colon = c.eat(':');
        if (colon || c.digit()) {
            if (!c.digits(2, minute)) return std::nullopt;
            if ((colon && c.eat(':')) || (!colon && c.digit())) {
                if (!c.digits(2, second)) return std::nullopt;
                if (c.eat('.') || c.eat(',')) {
                    if (!c.digit()) return std::nullopt;
                    int n = 0;
                    int64_t v = 0;
                    bool roundUp = false;
                    while (c.digit()) {
                        const int d = c.peek() - '0';
                        // Six digits are kept and the seventh rounds: .1234567 gives 123457
                        // microseconds. Shorter fractions are filled up with zeros, so .5 gives
                        // 500000.
                        if (n < 6) v = v * 10 + d;
                        else if (n == 6) roundUp = d >= 5;
                        ++n;
                        ++c.i;
                    }
                    for (int k = n; k < 6; ++k) v *= 10;
                    fracUs = v + (roundUp ? 1 : 0);
                }
            }
        }
        if (c.eat('Z') || c.eat('z')) {
            offsetMinutes = 0;
        } else if (c.peek() == '+' || c.peek() == '-') {
            const int s = c.peek() == '-' ? -1 : 1;
            ++c.i;
            int oh = 0, om = 0;
            if (!c.digits(2, oh)) return std::nullopt;
            c.eat(':');
            if (c.digit() && !c.digits(2, om)) return std::nullopt;
            // The sign covers the minutes as well: -03:30 is -210 minutes.
            offsetMinutes = s * (oh * 60 + om);
        }
        if (!c.done()) return std::nullopt;
    }
    // Hour 24 passes and carries into the next day, and day 31 passes for every month, so
    // 2025-02-31 becomes 3 March.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    // A year whose microsecond count does not fit is refused rather than wrapped.
    const std::optional<int64_t> naive = dateTimeNaiveMicros(year, month, day, hour, minute, second, fracUs);
    if (!naive) return std::nullopt;
    // The offset is taken off to reach UTC: 12:00+05:30 is 06:30 UTC.
    if (offsetMinutes) return DateTime(*naive - int64_t(*offsetMinutes) * 60 * kUsPerSecond, true);
    // Added as a duration because rounding can make the fraction a full 1000000, which then moves
    // on to the next second.
    return local(year, month, day, hour, minute, second).add(Duration::fromMicroseconds(fracUs));
}

DateTime DateTime::parse(const QString& text) {
    if (auto v = tryParse(text)) return *v;
    throw FormatException("Invalid date format: " + text.toStdString());
}

QString DateTime::toIso8601String() const {
    const Fields f = fields();
    QString s = yearText(f.year) + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) +
                QLatin1Char('T') + pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') +
                pad(f.second, 2) + QLatin1Char('.') + pad(f.millisecond, 3);
    // The last three digits appear only when they are not zero: .123 or .123456.
    if (f.microsecond != 0) s += pad(f.microsecond, 3);
    // Local dates carry no offset, so tryParse reads them back as local.
    if (utc_) s += QLatin1Char('Z');
    return s;
}

QString DateTime::toString() const {
    QString s = toIso8601String();
    // The rest is digits, signs and punctuation, so the first T is the separator; tryParse accepts
    // a space there too.
    s[s.indexOf(QLatin1Char('T'))] = QLatin1Char(' ');
    return s;
}

} // namespace kv
