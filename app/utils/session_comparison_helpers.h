#pragma once

#include "app/config/metric_catalog.h"
#include "app/config/metric_profile.h"
#include "app/config/sport_metric_config.h"
#include "app/models/material_icon.h"
#include "app/models/session_comparison.h"
#include "app/models/session_data_model.h"
#include "app/models/session_metrics_aggregate.h"
#include "app/models/session_model.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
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
// The first session of the list with the id, or none.
std::optional<SessionModel> compareSessionMetaById(const std::vector<SessionModel>& sessions, const QString& id);
// The team of the session's first session team, or none.
std::optional<QString> teamIdFromSession(const SessionModel& session);
// The latest of the other sessions with the same activity dated strictly before the session;
// none when the session has no date or none qualifies.
std::optional<SessionModel> findLastSimilarSession(const SessionModel& session, const std::vector<SessionModel>& teamSessions);

// The aggregate of the session id, or nullptr; valid while the list lives.
const SessionMetricsAggregate* compareAggregateBySessionId(const std::vector<SessionMetricsAggregate>* aggregates, const QString& sessionId);

// ---- Metrics ------------------------------------------------------------------------------

// One row of the team comparison. Two rows may share a key.
struct ComparisonMetricDef {
    QString key; // the session-data column, or "players"
    QString label;
    ComparisonDeltaKind deltaKind = ComparisonDeltaKind::load;
    std::function<double(const SessionMetricsAggregate&)> value;
    int decimals = 1; // the fraction digits of the value in its stored unit
};
using ComparisonMetricDefs = std::vector<ComparisonMetricDef>;

// The twelve rows every comparison shows, in order.
const ComparisonMetricDefs& baseComparisonMetrics();
// neutral for "max_speed_ms" and "players", load otherwise.
ComparisonDeltaKind deltaKindForMetricKey(const QString& key);
// The base rows, then the sport rows of the profiles ("power_play_count" only when chosen);
// with applyVisibleKeys, only "players" and the visible keys.
ComparisonMetricDefs filterComparisonMetrics(bool applyVisibleKeys, const std::vector<MetricProfile>& profiles,
                                             const QSet<QString>& visibleKeys);
// One row per highlight or visible column of the profiles whose key is not a base key.
ComparisonMetricDefs sportComparisonMetrics(bool includePowerPlays, const std::vector<MetricProfile>& profiles);
// The column folded over the aggregate's rows; 0 when nothing is measured.
double aggregateMetricColumn(const SessionMetricsAggregate& aggregate, const MetricColumnDef& column, MetricAggregation aggregation);
// 0 when the column's formatter writes 1.0 as "1", else 1.
int comparisonDecimalsForColumn(const MetricColumnDef& column);

// Every figure the comparison shows or exports goes through these: the catalogue's unit and
// rounding in the display units, the comparison's own decimals for a stored unit.
// The fraction digits of a key's values in their stored unit: the first base row of the key,
// else the catalogue column's.
int comparisonKeyDecimals(const QString& key);
// The key's unit in the display units ("" for a count, a score or "players").
QString comparisonMetricUnit(const QString& key, MetricUnits units);
// The stored value converted to the display units (unrounded).
double comparisonMetricValue(const QString& key, double stored, MetricUnits units);
// The fraction digits of the figure in the display units.
int comparisonMetricDecimals(const QString& key, MetricUnits units, int decimals);
// The converted value rounded to those digits, without the unit.
QString comparisonMetricFigure(const QString& key, double stored, MetricUnits units, int decimals);
// The figure and its unit, as the comparison's tables show it.
QString comparisonMetricText(const QString& key, double stored, MetricUnits units, int decimals);

// The metric keys the player comparison offers.
QStringList playerComparisonMetricKeys(const std::vector<MetricProfile>& profiles, bool includePowerPlays = false);
// The key preselected in the player comparison, or none.
std::optional<QString> defaultPlayerComparisonMetricKey(const QStringList& keys);

// ---- Changes between sessions ---------------------------------------------------------------

// The last value against the one before it, in percent; none with fewer than two values or a
// zero (or absent) older value.
std::optional<double> deltaVsImmediatelyOlder(const std::vector<double>& values);
std::optional<double> deltaVsImmediatelyOlderNullable(const OptionalValues& values);
// A change too small to show: none, or below 0.1 in magnitude.
bool isFlatComparisonDelta(std::optional<double> delta);
// A dash for a flat change, else an arrow up or down.
MaterialIcon comparisonDeltaIcon(std::optional<double> delta);

// ---- Filters, positions and labels ----------------------------------------------------------

// One position of the compared sessions and the distinct players seen there.
struct ComparePositionCount {
    QString position; // as first spelt, trimmed
    int playerCount = 0;
    bool operator==(const ComparePositionCount&) const = default;
};

// A player the comparison's selector offers.
struct ComparePickerPlayer {
    QString id;
    QString name;
    bool operator==(const ComparePickerPlayer&) const = default;
};

// Activity filters: compared in lower case; empty or "all" filters nothing.
std::vector<SessionModel> filterSessionsByActivity(const std::vector<SessionModel>& sessions, const QString& activityFilter);
std::vector<SessionMetricsAggregate> filterAggregatesByActivity(const std::vector<SessionMetricsAggregate>& aggregates,
                                                                const QString& activityFilter);
// The ids, in their order, of aggregates that pass the filter; ids without an aggregate drop.
std::vector<QString> filterSessionIdsByActivity(const QString& activityFilter, const std::vector<SessionMetricsAggregate>& aggregates,
                                                const std::vector<QString>& sessionIds);
// "match", "training" or "all".
QString defaultCompareActivityFilter(const std::optional<QString>& activity);
// "match" or "training".
QString defaultSeasonActivityFilter(const std::optional<QString>& activity);

// The players shown: by position, or the picked ones; none means every player.
std::optional<std::vector<QString>> resolveCompareVisiblePlayerIds(const std::vector<SessionMetricsAggregate>& aggregates,
                                                                   ComparePlayerScope scope, const std::vector<QString>& pickedPlayerIds,
                                                                   const std::vector<QString>& pickedPositions);
// The players whose effective position is one of the positions (trimmed, any case), first met first.
std::vector<QString> playerIdsForSelectedPositions(const std::vector<SessionMetricsAggregate>& aggregates,
                                                   const std::vector<QString>& positions);
// The row's position, else the enrolment's, else the player's roster position.
std::optional<QString> compareEffectivePosition(const SessionDataModel& row, const SessionModel* session);
// The player's position in the session's teams (memberships first, then player lists), or none.
std::optional<QString> _rosterPlayerPosition(const SessionModel* session, const std::optional<QString>& playerId);
// None: all; empty: none in the positions scope, all otherwise; else those listed.
std::vector<PlayerComparison> visiblePlayerComparisons(const std::vector<PlayerComparison>& comparisons,
                                                       const std::optional<std::vector<QString>>& visibleIds, bool positionsScope);
// One entry per position (any case, trimmed), sorted by position in lower case.
std::vector<ComparePositionCount> distinctComparePositions(const std::vector<SessionMetricsAggregate>& aggregates);
// Every player of the aggregates with a resolvable name, once, sorted by name in lower case.
std::vector<ComparePickerPlayer> unionComparePickerPlayers(const std::vector<SessionMetricsAggregate>& aggregates,
                                                           const PlayerNameMap& playerNameMap);

// "<name> · <MMM d>", or the name alone without a date; "Session <number>" without a name.
QString comparisonSessionLabel(const SessionMetricsAggregate& aggregate, int number);
// The chart label: "S<number>" without a name, a name over 12 characters cut with "…", the
// date on a second line.
QString shortComparisonSessionLabel(const SessionMetricsAggregate& aggregate, int number);
// "1 player", else "<n> players".
QString playerCountLabel(int64_t count);

} // namespace kv
