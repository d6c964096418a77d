/*
 * Holds a span as one signed 64-bit count of microseconds, usable in constant expressions. The
 * named factories scale their unit up to that count, the readers divide it back down, and the
 * operators work on the bare count. Results must fit in 64 bits, because the arithmetic does not
 * check its range.
 */
#pragma once

#include <compare>
#include <cstdint>

namespace kv {

// A span of time in microseconds, signed.
class Duration {
public:
    constexpr Duration() = default;
    static constexpr Duration fromMicroseconds(int64_t us) { return Duration(us); }
    static constexpr Duration fromMilliseconds(int64_t ms) { return Duration(ms * 1000); }
    static constexpr Duration fromSeconds(int64_t s) { return Duration(s * 1000000); }
    static constexpr Duration fromMinutes(int64_t m) { return fromSeconds(m * 60); }
    static constexpr Duration fromHours(int64_t h) { return fromSeconds(h * 3600); }
    // The factories chain down to seconds: fromDays(1) becomes 24 hours, then 86400 seconds, then
    // 86400000000 microseconds.
    static constexpr Duration fromDays(int64_t d) { return fromHours(d * 24); }

    constexpr int64_t inMicroseconds() const { return us_; }
    // Integer division drops the remainder towards zero, here and in the coarser readers: -1500
    // microseconds give -1 millisecond, not -2.
    constexpr int64_t inMilliseconds() const { return us_ / 1000; }
    constexpr int64_t inSeconds() const { return us_ / 1000000; }
    constexpr int64_t inMinutes() const { return us_ / 60000000; }
    constexpr int64_t inHours() const { return us_ / 3600000000LL; }
    constexpr int64_t inDays() const { return us_ / 86400000000LL; }
    constexpr double inSecondsF() const { return double(us_) / 1e6; }

    constexpr Duration operator+(Duration o) const { return Duration(us_ + o.us_); }
    constexpr Duration operator-(Duration o) const { return Duration(us_ - o.us_); }
    constexpr Duration operator-() const { return Duration(-us_); }
    constexpr Duration operator*(int64_t k) const { return Duration(us_ * k); }
    constexpr Duration& operator+=(Duration o) { us_ += o.us_; return *this; }
    constexpr Duration& operator-=(Duration o) { us_ -= o.us_; return *this; }
    // The defaulted comparison also supplies ==.
    constexpr auto operator<=>(const Duration&) const = default;
    constexpr bool isNegative() const { return us_ < 0; }

private:
    // Private and explicit, so a bare integer cannot become a span without naming its unit.
    constexpr explicit Duration(int64_t us) : us_(us) {}
    int64_t us_ = 0;
};

} // namespace kv
