/*
 * Reduces a player's rows to mean values to compare a session with. The build function reads the
 * local time once, lets the filter choose one row per session, and then averages each metric as a
 * separate column. Missing values travel through as nullopt and not as zero.
 */
#include "app/models/load_management/player_season_baseline.h"

#include "app/models/load_management/analytics_aggregation.h"
#include "app/models/load_management/core_load_metrics.h"
#include "platform/base/clock.h"

#include <QHash>

namespace kv {

std::vector<SessionDataModel> filterSeasonBaselineRows(const QString& activityFilter,
                                                       const std::optional<QString>& excludeSessionId,
                                                       const std::vector<SessionDataModel>& rows,
                                                       const DateTime& reference) {
    // A row dated exactly at this moment is still kept.
    const DateTime windowStart = reference.subtract(Duration::fromSeconds(CoreLoadMetrics::kChronicSeconds));
    const QString filter = activityFilter.toLower();
    const bool onlyMatch = filter == QLatin1String("match");
    const bool onlyTraining = filter == QLatin1String("training");

    std::vector<SessionDataModel> kept;
    // Holds positions in kept and not pointers, which push_back could invalidate.
    QHash<QString, size_t> slotOfSession;
    for (const auto& r : rows) {
        // A row without this field counts as a full session.
        if (r.full_or_drill && *r.full_or_drill != QLatin1String("FULL")) continue;
        if (!r.session_id || (excludeSessionId && *r.session_id == *excludeSessionId)) continue;
        // A row without an activity fails either named filter but passes when the filter names
        // neither.
        const QString activity = r.session_activity.value_or(QString()).toLower();
        if (onlyMatch && activity != QLatin1String("match")) continue;
        if (onlyTraining && activity != QLatin1String("training")) continue;
        const auto date = loadRowDate(r);
        if (!date || date->isBefore(windowStart)) continue;
        const auto it = slotOfSession.constFind(*r.session_id);
        if (it == slotOfSession.constEnd()) {
            // The size before push_back is the index the new row will get, so this must come
            // first.
            slotOfSession.insert(*r.session_id, kept.size());
            kept.push_back(r);
        } else if (r.total_distance_m.value_or(0.0) > kept[*it].total_distance_m.value_or(0.0)) {
            // Overwriting in place keeps the session's first-seen position. Only a strictly longer
            // distance replaces: of 4000, 9000 and 9000 the second row stays, and a missing
            // distance counts as 0.
            kept[*it] = r;
        }
    }
    return kept;
}

std::optional<PlayerSeasonBaseline> buildPlayerSeasonBaseline(const QString& activityFilter,
                                                              const std::optional<QString>& excludeSessionId,
                                                              const std::vector<SessionDataModel>& rows) {
    const auto kept = filterSeasonBaselineRows(activityFilter, excludeSessionId, rows, Clock::instance().now().toLocal());
    if (kept.empty()) return std::nullopt;
    std::vector<std::optional<double>> total, speed, load, hsr, sprints;
    for (const auto& r : kept) {
        total.push_back(r.total_distance_m);
        speed.push_back(r.max_speed_ms);
        load.push_back(r.load_score);
        hsr.push_back(r.hsr_distance_m);
        // The count becomes a double for the mean, and a missing one stays missing.
        sprints.push_back(r.sprint_efforts ? std::optional<double>(double(*r.sprint_efforts)) : std::nullopt);
    }
    return PlayerSeasonBaseline{meanMeasured(total), meanMeasured(speed), meanMeasured(load), meanMeasured(hsr),
                                meanMeasured(sprints)};
}

} // namespace kv
