/*
 * Builds a player's match level from the match rows of a history and rates a single row against
 * it, as the average of up to three ratios in percent.
 */
#include "app/models/load_management/match_relative_intensity.h"

#include "app/models/load_management/analytics_aggregation.h"

namespace kv {

bool MatchBaseline::isMatch(const SessionDataModel& row) {
    return row.session_activity && row.session_activity->toLower() == QLatin1String("match");
}

std::optional<MatchBaseline> MatchBaseline::fromHistory(const std::vector<SessionDataModel>& rows) {
    std::vector<std::optional<double>> perMin, hmld, sprint;
    for (const auto& r : rows) {
        if (!isMatch(r)) continue;
        perMin.push_back(r.distance_per_min);
        hmld.push_back(r.hmld_per_min);
        sprint.push_back(r.sprint_distance_m);
    }
    // Counts match rows, not measured values, since a missing value is pushed as an empty optional
    // too.
    if (perMin.size() < 3) return std::nullopt;
    return MatchBaseline{meanMeasured(perMin), meanMeasured(hmld), meanMeasured(sprint)};
}

std::optional<double> MatchBaseline::percentOfMatch(const SessionDataModel& row) const {
    double sum = 0;
    int n = 0;
    auto pair = [&](const std::optional<double>& value, const std::optional<double>& base) {
        // A missing value or a base of zero drops the pair from both sum and count: ratios 0.8 and
        // 0.6 alone give 70 percent.
        if (value && base && *base > 0) {
            sum += *value / *base;
            ++n;
        }
    };
    pair(row.distance_per_min, distancePerMin);
    pair(row.hmld_per_min, hmldPerMin);
    pair(row.sprint_distance_m, sprintDistanceM);
    if (n == 0) return std::nullopt;
    return sum / n * 100.0;
}

} // namespace kv
