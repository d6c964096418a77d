#pragma once
// One team's analytics for a period: totals and averages, one aggregate per player, session and
// position, counts by intensity and by data source, and a daily trend, all computed in memory
// from the team's full-session rows.

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <compare>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// The holder's key: the period in days (0: the whole history) and the team.
struct TeamAnalyticsKey {
    int days = 30;
    QString teamId;
    bool operator==(const TeamAnalyticsKey& o) const { return days == o.days && teamId == o.teamId; }
    bool operator<(const TeamAnalyticsKey& o) const { return days != o.days ? days < o.days : teamId < o.teamId; }
};

struct TeamOverview {
    int sessionCount = 0;
    int playerCount = 0;
    int rowCount = 0;
    std::optional<double> avgDistance, totalDistance, avgHmld, totalHmld, avgSprints, totalSprints, avgHie, totalHie, avgLoad,
        avgAccelerations, avgDecelerations, peakSpeed;
};

struct TeamPlayerAggregate {
    QString playerId;
    QString name;
    int sessionCount = 0;
    std::optional<double> totalDistance, avgDistance, avgHmld, avgLoad, topSpeed;
};

struct TeamSessionAggregate {
    QString sessionId;
    std::optional<DateTime> date;
    std::optional<QString> sessionType;
    int playerCount = 0;
    std::optional<double> avgLoad, avgDistance;
};

struct TeamPositionAggregate {
    QString position;
    int rowCount = 0;
    std::optional<double> avgLoad, avgDistance;
};

struct TeamLoadTrendPoint {
    DateTime day; // local midnight
    int playerCount = 0;
    std::optional<double> avgLoad, totalDistance, avgHmld;
};

// Row counts per key, in order of first appearance.
using TeamCounts = std::vector<std::pair<QString, int>>;

struct TeamAnalyticsComplete {
    TeamOverview overview;
    std::vector<TeamPlayerAggregate> players;     // by name
    std::vector<TeamSessionAggregate> sessions;   // newest first, undated last
    std::vector<TeamPositionAggregate> positions; // highest average load first
    TeamCounts intensityCounts;                   // upper-case intensity → rows
    TeamCounts sourceCounts;                      // data source (missing: "pod") → rows
    std::vector<TeamLoadTrendPoint> trend;        // oldest day first
    int skippedRows = 0;                          // elements that were not readable rows

    // The count of a key, 0 when absent.
    static int countOf(const TeamCounts& counts, const QString& key);

    // Pure: the figures of the raw result rows. Elements that are not maps, or whose id, type,
    // intensity, source or position fields are of the wrong kind, are skipped and counted.
    static TeamAnalyticsComplete fromRawRows(const std::vector<Json>& rows);
};

// The period's lower bound as the query sends it, always in UTC with "Z": `days` × 24 h before
// `now`, or 2000-01-01T00:00:00.000Z for 0 or less.
QString teamAnalyticsSince(int days, const DateTime& now);

// Rows per request of the holder.
inline constexpr int kTeamAnalyticsPageSize = 2000;

using TeamAnalyticsValue = std::shared_ptr<const TeamAnalyticsComplete>;
// Queried once per key while watched; dropped with its last watcher.
extern const FutureProviderFamily<TeamAnalyticsValue, TeamAnalyticsKey> teamAnalyticsCompleteProvider;

} // namespace kv
