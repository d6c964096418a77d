#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// Card and strip texts of optional metric values; "—" for an unmeasured one.
QString formatMetricInt(std::optional<int64_t> value);
// Fixed decimals, exact ties away from zero.
QString formatMetricDouble(std::optional<double> value, int decimals = 1);
// Rounded to a whole number, halves away from zero.
QString formatMetricCount(std::optional<double> value);

} // namespace kv
