#pragma once

#include "platform/base/duration.h"

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kv {

// A text that is not the format it should be.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A point in time with microsecond resolution and a UTC/local kind.
// Local calendar fields come from the C library (TZ), so tests pin TZ.
// Any 64-bit microsecond count is held and has its fields; what is read from calendar fields or
// text must lie a week inside that count's range (some 290,000 years either side of 1970), and
// anything past it is refused rather than wrapped.
class DateTime {
public:
    DateTime() = default; // the epoch, UTC

    static DateTime fromMicrosecondsSinceEpoch(int64_t us, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(int64_t ms, bool isUtc = false);
    // Calendar fields; values out of range carry over by arithmetic (hour 24, 31 April, month 13).
    // A moment past the range above: none from the try forms, std::out_of_range from the others.
    static std::optional<DateTime> tryUtc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                          int second = 0, int millisecond = 0, int microsecond = 0);
    static std::optional<DateTime> tryLocal(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                            int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);
    // The wall clock; code that needs "now" takes a Clock instead.
    static DateTime nowFromSystem();

    // ISO-8601: "2024-03-05", "2024-03-05T10:20:30", "2024-03-05 10:20:30.123456",
    // with "Z" or "+hh:mm"/"+hhmm"/"+hh" a UTC time, without a zone a local time.
    static std::optional<DateTime> tryParse(std::string_view text);
    static std::optional<DateTime> tryParse(const QString& text);
    static DateTime parse(const QString& text); // throws FormatException

    int64_t microsecondsSinceEpoch() const { return us_; }
    int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return DateTime(us_, true); }
    DateTime toLocal() const { return DateTime(us_, false); }

    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int millisecond() const { return fields().millisecond; }
    int microsecond() const { return fields().microsecond; }
    int weekday() const { return fields().weekday; } // 1 = Monday … 7 = Sunday
    Duration timeZoneOffset() const;                 // zero for UTC
    QString timeZoneName() const;

    DateTime add(Duration d) const { return DateTime(us_ + d.inMicroseconds(), utc_); }
    DateTime subtract(Duration d) const { return DateTime(us_ - d.inMicroseconds(), utc_); }
    Duration difference(const DateTime& other) const { return Duration::fromMicroseconds(us_ - other.us_); }
    bool isBefore(const DateTime& o) const { return us_ < o.us_; }
    bool isAfter(const DateTime& o) const { return us_ > o.us_; }
    bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }
    int compareTo(const DateTime& o) const { return us_ < o.us_ ? -1 : (us_ > o.us_ ? 1 : 0); }

    // "2024-03-05T10:20:30.123Z" (UTC) or without "Z" (local); six fraction digits when the
    // microseconds are not zero.
    QString toIso8601String() const;
    // "2024-03-05 10:20:30.123Z" / "2024-03-05 10:20:30.123".
    QString toString() const;

    // Same moment and same kind.
    bool operator==(const DateTime& o) const { return us_ == o.us_ && utc_ == o.utc_; }
    // Orders by moment only.
    std::strong_ordering operator<=>(const DateTime& o) const { return us_ <=> o.us_; }

    struct Fields {
        int year, month, day, hour, minute, second, millisecond, microsecond, weekday;
        int64_t offsetSeconds;
    };
    Fields fields() const;

private:
    DateTime(int64_t us, bool utc) : us_(us), utc_(utc) {}
    int64_t us_ = 0;
    bool utc_ = true;
};

// Days since 1970-01-01 of a proleptic Gregorian date; fields may be out of range.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);

} // namespace kv
