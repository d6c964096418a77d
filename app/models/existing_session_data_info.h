#pragma once

#include "platform/base/date_time.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// What a session already holds before an import.
class ExistingSessionDataInfo {
public:
    int64_t count = 0;              // session-data rows
    std::vector<QString> playerIds{}; // distinct player ids of those rows
    std::optional<DateTime> createdAt = std::nullopt; // the earliest creation time among them

    static ExistingSessionDataInfo empty() { return {}; }
    bool operator==(const ExistingSessionDataInfo&) const = default;
};

} // namespace kv
