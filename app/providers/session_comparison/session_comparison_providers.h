#pragma once

#include "app/models/session_comparison.h"
#include "app/models/session_metrics_aggregate.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

namespace kv {

// The reference overlays of the player analytics view.
enum class ComparisonType { teamAverage, seasonAverage, personalHistory };

// One metrics aggregate per requested session, in the order of the ids; a failed metadata
// read gives aggregates without session metadata.
extern const FutureProviderFamily<std::vector<SessionMetricsAggregate>, std::vector<QString>> multipleSessionDataProvider;
// The sessions compared player by player (oldest first); the empty summary for fewer than two
// sessions with data and on any failure.
extern const FutureProviderFamily<SessionComparisonSummary, std::vector<QString>> sessionComparisonSummaryProvider;

} // namespace kv
