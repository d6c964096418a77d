#pragma once

// How segments are turned into rows.

#include <QString>
#include <optional>

namespace kv {

struct ProcessSegmentsOptions {
    std::optional<QString> existingSessionDataId = std::nullopt;
    std::optional<double> playerWeight = std::nullopt;
    bool skipFullRecalc = false;
};

} // namespace kv
