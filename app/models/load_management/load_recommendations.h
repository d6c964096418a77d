#pragma once

#include "app/models/session_data_model.h"
#include "platform/base/json_fwd.h"

#include <optional>
#include <vector>

namespace kv {

// Rule-based training advice from a player's load figures.
class LoadRecommendations {
public:
    // recommendation, rationale, recommended_intensity, priority_color, confidence, scenario,
    // generated_at (local ISO-8601 text), acwr, fatigue_index, recovery_score, risk_level.
    // Without rows only the first seven ("NO_DATA").
    static Json generateRecommendations(const std::vector<SessionDataModel>& rows,
                                        std::optional<DateTime> lastSessionDate);
    // The scenario code of the figures; `lastWeekChange` is the last weekly point's change
    // when there are at least two points.
    static QString _pickScenario(double acwr, double fatigue, double recovery, std::optional<double> lastWeekChange);
    // 0-100, from the number of rows and the age of the first (newest) one.
    static double calculateConfidence(const std::vector<SessionDataModel>& rows);
};

} // namespace kv
