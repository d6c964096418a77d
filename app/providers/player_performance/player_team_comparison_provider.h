#pragma once
// A player against the squad of the player's first active team over the last 28 days.

#include "app/providers/player_performance/player_benchmark_funnel.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct TeamPlayerAggregate;

// Up to three rows (distance, HMLD, top speed) against the squad; none with fewer than 3
// players, without the player's aggregate or without any row.
std::optional<PlayerTeamComparison> buildPlayerTeamComparison(const QString& playerId, const std::vector<TeamPlayerAggregate>& players);

// None without an active team; failures of the memberships or the team analytics become the
// holder's error.
extern const FutureProviderFamily<std::optional<PlayerTeamComparison>, QString> playerTeamComparisonProvider;

} // namespace kv
