#pragma once

// Row readers shared by the administration and account access records.

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <optional>

namespace kv::rec {

// "name" and "surname" of a nested person, the non-empty ones joined with one space; none when
// neither is left.
std::optional<QString> joinedName(const Json& person);

} // namespace kv::rec
