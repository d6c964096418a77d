#pragma once

// Helpers for the record tests: a pinned time zone and JSON fixtures.

#include "platform/base/json.h"
#include "platform/testing/scoped_time_zone.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kv::test {

inline Json fixture(const char* text) { return Json::parse(text); }

// The keys of an object in their order.
inline std::vector<std::string> keysOf(const Json& obj) {
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
    return keys;
}

} // namespace kv::test
