#pragma once

#include "platform/base/date_time.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kv {

// Times as DateTime::toIso8601String writes them, into a caller's buffer. Recordings go forward
// in time, so the text up to the minute is made once a minute and the seconds and fraction are
// written here.
class IsoTimeText {
public:
    static constexpr size_t kMaxChars = 48;
    // Writes the time of `us` (microseconds since the epoch) at `out`; gives the end.
    char* write(int64_t us, bool utc, char* out) {
        const int64_t second = floorDiv(us, 1000000);
        const int64_t secondOfMinute = second - floorDiv(second, 60) * 60;
        if (utc != utc_ || head_.empty() ||
            (second != second_ && !(perMinute_ && floorDiv(second, 60) == floorDiv(second_, 60))))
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
    static int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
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

} // namespace kv
