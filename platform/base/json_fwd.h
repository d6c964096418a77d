#pragma once

// The JSON type for declarations only (parameters, return types, pointers); code that builds or
// reads values includes platform/base/json.h.
#include <nlohmann/json_fwd.hpp>

namespace kv {

// Keeps key insertion order and integer vs real.
using Json = nlohmann::ordered_json;

} // namespace kv
