#pragma once

#include "app/models/coach_insight.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <vector>

namespace kv {

class InsightsEngine;

// The number of insights per priority.
struct InsightCounts {
    int critical = 0;
    int high = 0;
    int medium = 0;
    int low = 0;

    int total() const { return critical + high + medium + low; }
    static InsightCounts fromInsights(const std::vector<CoachInsight>& insights);
    static const InsightCounts empty;
    // "InsightCounts(critical: 1, high: 2, medium: 0, low: 3, total: 6)"
    QString toString() const;
    bool operator==(const InsightCounts&) const = default;
};

// A new engine over the session-data service.
extern const Provider<std::shared_ptr<InsightsEngine>> insightsEngineProvider;
// Today's insights about the coach's players; none without a team or without players.
extern const FutureProvider<std::vector<CoachInsight>> coachInsightsTodayProvider;
// The counts of today's insights; zero while loading and on error.
extern const Provider<InsightCounts> insightCountsProvider;

} // namespace kv
