#pragma once

#include "app/models/session_metrics_aggregate.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

class PlayerModel;
class SessionModel;
class TeamModel;

// Whether the compared players are picked one by one or by position.
enum class ComparePlayerScope { players, positions };

// How a change between sessions is judged: without judgement, or as added work.
enum class ComparisonDeltaKind { neutral, load };

// Player id to the label a comparison shows.
using PlayerNameMap = QHash<QString, QString>;
using OptionalValues = std::vector<std::optional<double>>;

// One metric column as the comparison reads it: its key and its reader (which may be empty).
struct ComparisonMetric {
    QString key;
    std::function<std::optional<double>(const SessionDataModel&)> readValue;
};
using ComparisonMetrics = std::vector<ComparisonMetric>;

// The readers of a column list whose elements point to something with `key` and `readValue`
// (the metric catalogue: comparisonMetricsOf(allMetricColumns())).
template <typename Columns>
ComparisonMetrics comparisonMetricsOf(const Columns& columns) {
    ComparisonMetrics out;
    out.reserve(columns.size());
    for (const auto& c : columns) out.push_back({c->key, c->readValue});
    return out;
}

// One player's values across the compared sessions; every list has one entry per session.
class PlayerComparison {
public:
    QString playerId;
    QString playerName;
    OptionalValues totalDistance;
    OptionalValues hmldDistance;
    OptionalValues hsrDistance;
    OptionalValues loadScore;
    OptionalValues topSpeed;
    std::vector<std::pair<QString, OptionalValues>> valuesByKey; // in column order

    static PlayerComparison fromAggregates(const QString& playerId, const std::vector<SessionMetricsAggregate>& aggregates,
                                           const ComparisonMetrics& columns, const PlayerNameMap& playerNameMap = {});

    // The column's list, else the named list of the key, else a list of absent values.
    OptionalValues valuesFor(const QString& key) const;
};

// Two or more sessions side by side.
class SessionComparisonSummary {
public:
    std::vector<SessionMetricsAggregate> aggregates; // column order
    std::vector<PlayerComparison> playerComparisons; // players in first-seen order

    // Fewer than two aggregates give the empty summary.
    static SessionComparisonSummary fromAggregates(std::vector<SessionMetricsAggregate> aggregates,
                                                   const ComparisonMetrics& columns,
                                                   const PlayerNameMap& playerNameMap = {});
};

// The label of a player in a comparison; "Unknown player" when nothing names the player.
QString resolveComparePlayerName(const QString& playerId, const std::vector<std::shared_ptr<const SessionModel>>& sessions,
                                 const std::vector<SessionMetricsAggregate>& aggregates = {},
                                 const PlayerNameMap& playerNameMap = {},
                                 const std::shared_ptr<const PlayerModel>& sessionDataPlayer = nullptr);
// The trimmed display name, or the given names when the display name is empty or unknown.
std::optional<QString> resolvedPlayerDisplayLabel(const PlayerModel* player);
// The first resolved label of each player of the teams' memberships and player lists.
PlayerNameMap comparePlayerNameMapFromTeams(const std::vector<TeamModel>& teams);

} // namespace kv
