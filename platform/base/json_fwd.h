#pragma once

// kv::Json for headers that only declare functions taking or returning it; code that builds or
// reads values includes platform/base/json.h.

#include <nlohmann/json_fwd.hpp>

namespace kv {

// Keeps key insertion order and integer vs real.
using Json = nlohmann::ordered_json;

} // namespace kv
