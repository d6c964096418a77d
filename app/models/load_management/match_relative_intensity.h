#pragma once

#include "app/models/session_data_model.h"

#include <optional>
#include <vector>

namespace kv {

// A player's match level: means over the match rows of the player's history.
class MatchBaseline {
public:
    std::optional<double> distancePerMin;
    std::optional<double> hmldPerMin;
    std::optional<double> sprintDistanceM;

    // None with fewer than three match rows.
    static std::optional<MatchBaseline> fromHistory(const std::vector<SessionDataModel>& rows);
    // The row's session activity is "match" in any case.
    static bool isMatch(const SessionDataModel& row);
    // The mean ratio of the row's values to the baseline's, in percent; none without a pair.
    std::optional<double> percentOfMatch(const SessionDataModel& row) const;

    bool operator==(const MatchBaseline&) const = default;
};

} // namespace kv
