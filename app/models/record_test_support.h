#pragma once

// Helpers for the record tests: a pinned time zone and JSON fixtures.

#include "platform/base/json.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kv::test {

// Pins TZ for the lifetime of the object and restores it after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

inline Json fixture(const char* text) { return Json::parse(text); }

// The keys of an object in their order.
inline std::vector<std::string> keysOf(const Json& obj) {
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
    return keys;
}

} // namespace kv::test
