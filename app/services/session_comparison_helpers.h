#pragma once

#include "app/models/session_data_model.h"
#include "app/models/session_metrics_aggregate.h"
#include "app/models/session_model.h"

#include <QString>
#include <vector>

namespace kv {

// A full-session row: no `full_or_drill`, or "FULL".
bool isFullSessionRow(const SessionDataModel& row);
// One full-session row per player, in the order the players first appear: the row with the
// larger total distance (absent counts 0); on a tie the earlier row stays. Rows without a player
// id are left out.
std::vector<SessionDataModel> fullSessionRowsPerPlayer(const std::vector<SessionDataModel>& rows);
// One aggregate per requested id, in the order of the ids, over the rows of that session (one
// full-session row per player) with the session's metadata where it was found.
std::vector<SessionMetricsAggregate> compareAggregatesFromBatchedRows(const std::vector<SessionModel>& sessions,
                                                                      const std::vector<SessionDataModel>& rows,
                                                                      const std::vector<QString>& sessionIds);
// Oldest first; aggregates without a date last.
std::vector<SessionMetricsAggregate> sortAggregatesChronologically(std::vector<SessionMetricsAggregate> aggregates);

} // namespace kv
