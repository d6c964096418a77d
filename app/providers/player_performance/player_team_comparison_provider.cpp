/*
 * Compares one player's figures with those of the whole team, as rows holding the player's value,
 * the squad mean and a percentile. teamComparisonLoad awaits the player's memberships, takes the
 * team id from the first, awaits that team's 28 day analytics and hands the player aggregates to
 * buildPlayerTeamComparison. That function reads no provider: it gathers one column of values per
 * metric and lets squadCompare append the rows.
 */
#include "app/providers/player_performance/player_team_comparison_provider.h"

#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/models/load_management/analytics_aggregation.h"
#include "platform/base/json.h"
#include "platform/state/watch_value.h"

#include <algorithm>

namespace kv {

namespace {

// Missing values are dropped from `present`, so the percentile ranks the player only among players
// who have this metric.
void squadCompare(std::vector<MetricComparison>& rows, const QString& label, std::optional<double> mine, const QString& unit,
                  const std::vector<std::optional<double>>& squadValues, int decimals = 0) {
    std::vector<double> present;
    for (const auto& v : squadValues)
        if (v) present.push_back(*v);
    const std::optional<double> mean = meanMeasured(squadValues);
    // A metric the player lacks, or one whose mean is missing or 0, gives no row; the other
    // metrics are still compared.
    if (!mine || !mean || *mean == 0) return;
    rows.push_back({label, *mine, *mean, unit, decimals, percentileFor(*mine, present)});
}

QCoro::Task<std::optional<PlayerTeamComparison>> teamComparisonLoad(Ref ref, QString playerId) {
    const FutureProvider<std::vector<Json>> membershipsProvider = playerTeamIdsProvider(playerId);
    const std::vector<Json> memberships = co_await watchValue(ref, membershipsProvider);
    if (memberships.empty()) co_return std::nullopt;
    const Json& first = memberships.front();
    // The type is checked first because value() throws on JSON that is not an object.
    const Json teamId = first.is_object() ? first.value("team_id", Json()) : Json();
    if (!teamId.is_string() || teamId.get_ref<const std::string&>().empty()) co_return std::nullopt;
    TeamAnalyticsKey key;
    key.days = 28;
    key.teamId = QString::fromStdString(teamId.get<std::string>());
    const FutureProvider<TeamAnalyticsValue> analyticsProvider = teamAnalyticsCompleteProvider(key);
    const TeamAnalyticsValue analytics = co_await watchValue(ref, analyticsProvider);
    if (!analytics) co_return std::nullopt;
    co_return buildPlayerTeamComparison(playerId, analytics->players);
}

} // namespace

std::optional<PlayerTeamComparison> buildPlayerTeamComparison(const QString& playerId, const std::vector<TeamPlayerAggregate>& players) {
    // The limit counts aggregates, not measurements: with three players of whom two have a
    // distance, the distance percentile is taken among two.
    if (players.size() < 3) return std::nullopt;
    const auto me = std::find_if(players.begin(), players.end(), [&](const TeamPlayerAggregate& p) { return p.playerId == playerId; });
    if (me == players.end()) return std::nullopt;
    std::vector<std::optional<double>> distance, hmld, speed;
    for (const TeamPlayerAggregate& p : players) {
        // The player's own values go into the columns too, so the player is part of the squad
        // compared against.
        distance.push_back(p.avgDistance);
        hmld.push_back(p.avgHmld);
        speed.push_back(p.topSpeed);
    }
    PlayerTeamComparison out;
    squadCompare(out.rows, QStringLiteral("Distance / session"), me->avgDistance, QStringLiteral("m"), distance);
    squadCompare(out.rows, QStringLiteral("HMLD / session"), me->avgHmld, QStringLiteral("m"), hmld);
    squadCompare(out.rows, QStringLiteral("Top speed"), me->topSpeed, QStringLiteral("m/s"), speed, 1);
    if (out.rows.empty()) return std::nullopt;
    out.playerCount = int(players.size());
    return out;
}

const FutureProviderFamily<std::optional<PlayerTeamComparison>, QString> playerTeamComparisonProvider(
    QStringLiteral("playerTeamComparisonProvider"), &teamComparisonLoad);

} // namespace kv
