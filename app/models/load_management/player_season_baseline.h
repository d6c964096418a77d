#pragma once

#include "app/models/session_data_model.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Means over a player's recent full-session rows of one activity.
struct PlayerSeasonBaseline {
    std::optional<double> totalDistanceM;
    std::optional<double> maxSpeedMs;
    std::optional<double> loadScore;
    std::optional<double> hsrDistanceM;
    std::optional<double> sprintEfforts;

    bool operator==(const PlayerSeasonBaseline&) const = default;
};

// Full-session rows of the last 28 days before `reference`, other than the left-out session,
// of the filtered activity ("match" or "training"; anything else keeps all), one per session
// (the longest distance), in first-seen order.
std::vector<SessionDataModel> filterSeasonBaselineRows(const QString& activityFilter,
                                                       const std::optional<QString>& excludeSessionId,
                                                       const std::vector<SessionDataModel>& rows,
                                                       const DateTime& reference);
// The means of the rows kept as of now; none when no row is kept.
std::optional<PlayerSeasonBaseline> buildPlayerSeasonBaseline(const QString& activityFilter,
                                                              const std::optional<QString>& excludeSessionId,
                                                              const std::vector<SessionDataModel>& rows);

} // namespace kv
