/*
 * Prepares session rows for the comparison: it groups a mixed batch by session, reduces each group
 * to one full-session row per player and builds an aggregate from the result. Sessions and rows
 * are matched by id, so the batch need not be grouped; row order decides only ties and the order
 * of the players.
 */
#include "app/services/session_comparison_helpers.h"

#include <algorithm>
#include <map>
#include <memory>

namespace kv {

bool isFullSessionRow(const SessionDataModel& row) {
    return !row.full_or_drill || *row.full_or_drill == QStringLiteral("FULL");
}

std::vector<SessionDataModel> fullSessionRowsPerPlayer(const std::vector<SessionDataModel>& rows) {
    std::vector<SessionDataModel> kept;
    std::map<QString, size_t> slotOf;
    for (const auto& row : rows) {
        if (!isFullSessionRow(row) || !row.player_id) continue;
        // emplace records the slot a new player will take and changes nothing for a known one, so
        // a better row replaces the kept one in place. Of rows with 900, 1200 and 1200 m, the
        // second stays.
        auto [it, inserted] = slotOf.emplace(*row.player_id, kept.size());
        if (inserted) {
            kept.push_back(row);
        } else if (row.total_distance_m.value_or(0) > kept[it->second].total_distance_m.value_or(0)) {
            kept[it->second] = row;
        }
    }
    return kept;
}

std::vector<SessionMetricsAggregate> compareAggregatesFromBatchedRows(const std::vector<SessionModel>& sessions,
                                                                      const std::vector<SessionDataModel>& rows,
                                                                      const std::vector<QString>& sessionIds) {
    std::map<QString, std::vector<SessionDataModel>> bySession;
    for (const auto& row : rows)
        if (row.session_id) bySession[*row.session_id].push_back(row);
    std::vector<SessionMetricsAggregate> out;
    out.reserve(sessionIds.size());
    for (const auto& id : sessionIds) {
        std::shared_ptr<const SessionModel> meta;
        auto s = std::find_if(sessions.begin(), sessions.end(), [&](const SessionModel& m) { return m.id == id; });
        if (s != sessions.end()) meta = std::make_shared<const SessionModel>(*s);
        auto group = bySession.find(id);
        // A requested session without rows keeps its place as an empty aggregate.
        if (group == bySession.end()) out.push_back(SessionMetricsAggregate::empty(id, meta));
        else out.push_back(SessionMetricsAggregate::fromSessionData(id, fullSessionRowsPerPlayer(group->second), meta));
    }
    return out;
}

std::vector<SessionMetricsAggregate> sortAggregatesChronologically(std::vector<SessionMetricsAggregate> aggregates) {
    std::stable_sort(aggregates.begin(), aggregates.end(), [](const auto& a, const auto& b) {
        // Two undated aggregates compare as equal both ways, as the sort requires, and keep their
        // order.
        if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
        return *a.date < *b.date;
    });
    return aggregates;
}

} // namespace kv
