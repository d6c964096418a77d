/*
 * Prepares the data behind comparing sessions: it reduces raw rows to one aggregate per session,
 * defines the metrics to read from them, and works out changes, filters and labels. Rows are first
 * cut down to one full-session row per player, then folded into aggregates that the metric, player
 * and position functions take as input. Metrics come from a fixed base list, extended by the sport
 * profiles without repeating a key. The functions keep no state between calls apart from constant
 * lists built on first use. The change functions expect values ordered oldest first, an order that
 * sorting the aggregates by date provides.
 */
#include "app/utils/session_comparison_helpers.h"
#include "platform/base/date_format.h"

#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"
#include "app/models/load_management/analytics_aggregation.h"
#include "app/utils/date_text.h"
#include "app/utils/session_position.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace kv {

// A row without the marker counts as a full session. The comparison is case-sensitive, so anything
// but exactly "FULL" is left out.
bool isFullSessionRow(const SessionDataModel& row) {
    return !row.full_or_drill || *row.full_or_drill == QStringLiteral("FULL");
}

// Keeps one row per player so that nobody is counted twice in averages and totals. Of several full
// rows the one with the longest distance wins: with 4000 and then 5200 the second replaces the
// first. Rows without a player are dropped.
std::vector<SessionDataModel> fullSessionRowsPerPlayer(const std::vector<SessionDataModel>& rows) {
    std::vector<SessionDataModel> kept;
    std::map<QString, size_t> slotOf;
    for (const auto& row : rows) {
        if (!isFullSessionRow(row) || !row.player_id) continue;
        // Remembers an index and not a pointer, because the vector may move its rows as it grows.
        auto [it, inserted] = slotOf.emplace(*row.player_id, kept.size());
        if (inserted) {
            kept.push_back(row);
        } else if (row.total_distance_m.value_or(0) > kept[it->second].total_distance_m.value_or(0)) {
            kept[it->second] = row;
        }
    }
    return kept;
}

// Gives exactly one aggregate for each requested id, in the order requested, so callers can match
// the results by position. Rows are grouped once up front instead of being searched again for each
// session.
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
        // Without a matching session the metadata stays null, and the aggregate is still made.
        if (s != sessions.end()) meta = std::make_shared<const SessionModel>(*s);
        auto group = bySession.find(id);
        // A session without rows gets an empty aggregate and keeps its place in the result.
        if (group == bySession.end()) out.push_back(SessionMetricsAggregate::empty(id, meta));
        else out.push_back(SessionMetricsAggregate::fromSessionData(id, fullSessionRowsPerPlayer(group->second), meta));
    }
    return out;
}

// Oldest first, with undated aggregates at the end. The sort is stable, so equal dates and undated
// entries keep their incoming order.
std::vector<SessionMetricsAggregate> sortAggregatesChronologically(std::vector<SessionMetricsAggregate> aggregates) {
    std::stable_sort(aggregates.begin(), aggregates.end(), [](const auto& a, const auto& b) {
        // Reached when at least one date is missing; two undated entries compare as equal, which
        // the sort needs for a consistent order.
        if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
        return *a.date < *b.date;
    });
    return aggregates;
}

std::optional<SessionModel> compareSessionMetaById(const std::vector<SessionModel>& sessions, const QString& id) {
    for (const auto& s : sessions)
        if (s.id == id) return s;
    return std::nullopt;
}

// Takes the first team only, even when the session has several.
std::optional<QString> teamIdFromSession(const SessionModel& session) {
    if (!session.session_teams || session.session_teams->empty()) return std::nullopt;
    return session.session_teams->front().team_id;
}

// Finds the latest session that is strictly earlier and has the same activity. The team itself is
// not checked here, so the caller must pass only that team's sessions.
std::optional<SessionModel> findLastSimilarSession(const SessionModel& session, const std::vector<SessionModel>& teamSessions) {
    if (!session.date) return std::nullopt;
    std::optional<SessionModel> best;
    for (const auto& s : teamSessions) {
        // Activities are compared as optionals, so two sessions without an activity count as
        // similar. A session on the very same date is not earlier and is skipped.
        if (s.id == session.id || s.activity != session.activity || !s.date || !(*s.date < *session.date)) continue;
        if (!best || *s.date > *best->date) best = s;
    }
    return best;
}

// The pointer leads into the caller's vector and is valid only until that vector changes or goes
// away. A null list gives null, as does an id that is not found.
const SessionMetricsAggregate* compareAggregateBySessionId(const std::vector<SessionMetricsAggregate>* aggregates, const QString& sessionId) {
    if (!aggregates) return nullptr;
    for (const auto& a : *aggregates)
        if (a.sessionId == sessionId) return &a;
    return nullptr;
}

// ---- Metrics ------------------------------------------------------------------------------

namespace {

bool comparisonHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

// Derives the delta kind from the key, so that base metrics and sport metrics follow the same
// rule.
ComparisonMetricDef comparisonBaseMetric(const char* key, const char* label, double (*value)(const SessionMetricsAggregate&), int decimals) {
    const QString k = QString::fromLatin1(key);
    return ComparisonMetricDef{k, QString::fromUtf8(label), deltaKindForMetricKey(k), value, decimals};
}

// The order is the order of preference: the first five entries are also the candidates for the
// default metric. Repeated keys do no harm, as the function that builds the key list skips those
// it already has.
const QStringList& fixedPlayerComparisonKeys() {
    static const QStringList keys{
        QStringLiteral("total_distance_m"), QStringLiteral("max_speed_ms"),     QStringLiteral("hmld_distance_m"),
        QStringLiteral("sprint_efforts"),   QStringLiteral("hie_count"),        QStringLiteral("distance_per_min"),
        QStringLiteral("impact_count"),     QStringLiteral("sprint_efforts"),   QStringLiteral("hie_count"),
        QStringLiteral("hsr_distance_m"),
    };
    return keys;
}

const QString kComparisonPowerPlays = QStringLiteral("power_play_count");
const QString kComparisonPlayersKey = QStringLiteral("players");

} // namespace

// A change in top speed or in the number of players is neutral; a change in any other key is
// treated as load.
ComparisonDeltaKind deltaKindForMetricKey(const QString& key) {
    return key == QLatin1String("max_speed_ms") || key == kComparisonPlayersKey ? ComparisonDeltaKind::neutral : ComparisonDeltaKind::load;
}

// A key is not unique in this list: the distance key carries both the average and the team total.
// Code that looks up by key gets the first of them, while filtering by key keeps or drops both.
const ComparisonMetricDefs& baseComparisonMetrics() {
    using A = SessionMetricsAggregate;
    static const ComparisonMetricDefs metrics{
        comparisonBaseMetric("players", "Total Players", [](const A& a) { return double(a.playerCount); }, 0),
        comparisonBaseMetric("total_distance_m", "Avg Distance", [](const A& a) { return a.avgTotalDistance; }, 0),
        comparisonBaseMetric("total_distance_m", "Team Total Distance", [](const A& a) { return a.totalDistance; }, 0),
        comparisonBaseMetric("distance_per_min", "Avg Distance/Min", [](const A& a) { return a.avgDistancePerMin; }, 1),
        comparisonBaseMetric("hmld_distance_m", "Avg HMLD", [](const A& a) { return a.avgHMLD; }, 0),
        comparisonBaseMetric("hsr_distance_m", "Avg HSR", [](const A& a) { return a.avgHSR; }, 0),
        comparisonBaseMetric("sprint_distance_m", "Avg Sprint", [](const A& a) { return a.avgSprint; }, 0),
        comparisonBaseMetric("max_speed_ms", "Max Speed", [](const A& a) { return a.maxSpeed; }, 1),
        comparisonBaseMetric("load_score", "Avg Load Score", [](const A& a) { return a.avgLoadScore; }, 1),
        comparisonBaseMetric("hie_count", "Total HIE", [](const A& a) { return double(a.totalHIE); }, 0),
        comparisonBaseMetric("hie_per_min", "Avg HIE/Min", [](const A& a) { return a.avgHiePerMin; }, 2),
        comparisonBaseMetric("accelerations_3ms", "Avg Accelerations", [](const A& a) { return a.avgAccelerations; }, 0),
    };
    return metrics;
}

// Puts the base metrics before the sport metrics and then, if asked, keeps only the visible keys.
// The player count stays whatever the visible keys are.
ComparisonMetricDefs filterComparisonMetrics(bool applyVisibleKeys, const std::vector<MetricProfile>& profiles,
                                             const QSet<QString>& visibleKeys) {
    // Power plays need an explicit choice: without the visible-key filter they are left out even
    // though all other metrics are returned.
    const bool includePowerPlays = applyVisibleKeys && visibleKeys.contains(kComparisonPowerPlays);
    ComparisonMetricDefs all = baseComparisonMetrics();
    ComparisonMetricDefs sport = sportComparisonMetrics(includePowerPlays, profiles);
    all.insert(all.end(), std::make_move_iterator(sport.begin()), std::make_move_iterator(sport.end()));
    if (!applyVisibleKeys) return all;
    ComparisonMetricDefs kept;
    for (auto& m : all)
        if (m.key == kComparisonPlayersKey || visibleKeys.contains(m.key)) kept.push_back(std::move(m));
    return kept;
}

// Tries the column's own formatter on 1.0: "1" means whole numbers, while any other text, such as
// "1.0", means one decimal. A column without a formatter also gets one decimal.
int comparisonDecimalsForColumn(const MetricColumnDef& column) {
    return column.formatValue && column.formatValue(1.0) == QLatin1String("1") ? 0 : 1;
}

// Adds the metrics that the profiles bring beyond the base list. Highlights come first and visible
// columns after them, each in first-seen order, and when profiles repeat a key the first record
// counts.
ComparisonMetricDefs sportComparisonMetrics(bool includePowerPlays, const std::vector<MetricProfile>& profiles) {
    std::set<QString> taken;
    // Starting with the base keys keeps a sport metric from repeating one of them.
    for (const auto& m : baseComparisonMetrics()) taken.insert(m.key);
    // First record of each key, in first-seen order.
    std::vector<const HighlightMetricDef*> highlights;
    // These pointers refer into the caller's profiles and are used only during this call.
    std::map<QString, const HighlightMetricDef*> highlightOf;
    std::vector<MetricColumnPtr> visible;
    std::map<QString, MetricColumnPtr> visibleOf;
    for (const MetricProfile& p : profiles) {
        for (const HighlightMetricDef& h : p.highlightMetrics)
            if (highlightOf.emplace(h.key, &h).second) highlights.push_back(&h);
        for (const MetricColumnPtr& c : p.visibleColumns)
            if (c && visibleOf.emplace(c->key, c).second) visible.push_back(c);
    }
    QStringList candidates;
    for (const auto* h : highlights) candidates.push_back(h->key);
    for (const auto& c : visible) candidates.push_back(c->key);

    ComparisonMetricDefs out;
    for (const QString& key : candidates) {
        // Inserting also marks the key, so one that is both a highlight and a visible column is
        // added once, at its highlight position.
        if (!taken.insert(key).second) continue;
        if (key == kComparisonPowerPlays && !includePowerPlays) continue;
        MetricColumnPtr column;
        // The profile's own column goes before the general one for the key. A key with neither has
        // nothing to read and is skipped.
        if (auto v = visibleOf.find(key); v != visibleOf.end()) column = v->second;
        else column = metricColumnForKey(key);
        if (!column) continue;
        const auto h = highlightOf.find(key);
        const HighlightMetricDef* highlight = h == highlightOf.end() ? nullptr : h->second;
        // A highlight states its own fold. Otherwise the key decides: top speed takes the maximum,
        // names ending in "_count" or "_efforts" are summed, and the rest are averaged.
        MetricAggregation aggregation = MetricAggregation::avg;
        if (highlight) aggregation = highlight->aggregation;
        else if (key == QLatin1String("max_speed_ms")) aggregation = MetricAggregation::max;
        else if (key.endsWith(QLatin1String("_count")) || key.endsWith(QLatin1String("_efforts"))) aggregation = MetricAggregation::sum;
        QString label;
        if (highlight) {
            label = highlight->label;
        } else {
            const QString word = QLatin1String(aggregation == MetricAggregation::max   ? "Max"
                                               : aggregation == MetricAggregation::sum ? "Total"
                                                                                       : "Avg");
            // A column label that already names the fold keeps it once, in front.
            QString name = column->label;
            // With the word "Max", a label "Speed Max" is cut to "Speed" and becomes "Max Speed",
            // and a label "Max Speed" stays as it is. The extra 1 removes the space as well.
            if (name.endsWith(QLatin1Char(' ') + word)) name.chop(word.size() + 1);
            label = name.startsWith(word + QLatin1Char(' ')) ? name : word + QLatin1Char(' ') + name;
        }
        // Column and fold are captured by value because the definition is used after this function
        // has returned.
        auto value = [column, aggregation](const SessionMetricsAggregate& a) { return aggregateMetricColumn(a, *column, aggregation); };
        out.push_back(ComparisonMetricDef{key, label, deltaKindForMetricKey(key), std::move(value), metricDecimals(*column, {})});
    }
    return out;
}

// Base metrics answer with their own decimals, and the first one wins where a key occurs twice;
// other keys take the decimals of the general metric definition.
int comparisonKeyDecimals(const QString& key) {
    for (const ComparisonMetricDef& m : baseComparisonMetrics())
        if (m.key == key) return m.decimals;
    return metricDecimals(metricDef(key), {});
}

QString comparisonMetricUnit(const QString& key, MetricUnits units) { return metricUnit(metricDef(key), units); }

double comparisonMetricValue(const QString& key, double stored, MetricUnits units) { return metricDisplayValue(metricDef(key), stored, units); }

int comparisonMetricDecimals(const QString& key, MetricUnits units, int decimals) { return metricDecimals(metricDef(key), units, decimals); }

QString comparisonMetricFigure(const QString& key, double stored, MetricUnits units, int decimals) {
    return metricFigure(metricDef(key), stored, units, decimals);
}

QString comparisonMetricText(const QString& key, double stored, MetricUnits units, int decimals) {
    return metricText(metricDef(key), stored, units, decimals);
}

// Reads the column from each of the aggregate's rows and folds the results into one number.
// Unmeasured values are handed to the fold as empty, not as 0, so that the two can be told apart.
double aggregateMetricColumn(const SessionMetricsAggregate& aggregate, const MetricColumnDef& column, MetricAggregation aggregation) {
    if (!column.readValue) return 0;
    std::vector<std::optional<double>> values;
    values.reserve(aggregate.rows.size());
    for (const auto& row : aggregate.rows) values.push_back(column.readValue(row));
    std::optional<double> folded;
    switch (aggregation) {
    case MetricAggregation::max:
    // The leader's value is the highest one, so it shares the fold of the maximum.
    case MetricAggregation::leader: folded = maxMeasured(values); break;
    case MetricAggregation::sum: folded = sumMeasured(values); break;
    case MetricAggregation::avg: folded = meanMeasured(values); break;
    }
    // A fold without a result becomes 0, so the caller cannot tell it from a measured zero.
    return folded.value_or(0);
}

// Lists the keys offered for comparing players: the fixed ones first, then those of each profile,
// highlights before columns. The order of the calls below is the order of the result.
QStringList playerComparisonMetricKeys(const std::vector<MetricProfile>& profiles, bool includePowerPlays) {
    QStringList keys;
    auto add = [&](const QString& key) {
        if (keys.contains(key)) return;
        if (key == kComparisonPowerPlays && !includePowerPlays) return;
        // A key without a column could not be read from a row and is left out; the player count is
        // exempt from this test.
        if (key != kComparisonPlayersKey && !metricColumnForKey(key)) return;
        keys.push_back(key);
    };
    for (const QString& k : fixedPlayerComparisonKeys()) add(k);
    for (const MetricProfile& p : profiles) {
        for (const HighlightMetricDef& h : p.highlightMetrics) add(h.key);
        for (const MetricColumnPtr& c : p.visibleColumns)
            if (c) add(c->key);
    }
    return keys;
}

// Prefers the first of the five leading fixed keys that is on offer, then the first other key that
// is not power plays. It gives none when the list is empty or holds only power plays.
std::optional<QString> defaultPlayerComparisonMetricKey(const QStringList& keys) {
    // The fixed list must keep at least five entries for this loop.
    for (qsizetype i = 0; i < 5; ++i)
        if (keys.contains(fixedPlayerComparisonKeys()[i])) return fixedPlayerComparisonKeys()[i];
    for (const QString& k : keys)
        if (k != kComparisonPowerPlays) return k;
    return std::nullopt;
}

// ---- Changes between sessions ---------------------------------------------------------------

std::optional<double> deltaVsImmediatelyOlder(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    const double older = values[values.size() - 2];
    const double newer = values.back();
    // A percentage of zero is undefined, so there is no delta.
    if (older == 0) return std::nullopt;
    return (newer - older) / older * 100.0;
}

// A gap is not bridged: 100, none, 110 gives none and is not compared with the 100.
std::optional<double> deltaVsImmediatelyOlderNullable(const OptionalValues& values) {
    if (values.size() < 2) return std::nullopt;
    const auto& older = values[values.size() - 2];
    const auto& newer = values.back();
    if (!older || !newer) return std::nullopt;
    return deltaVsImmediatelyOlder({*older, *newer});
}

// The limit is in percent, so a change of 0.05 % is flat. A missing delta counts as flat too.
bool isFlatComparisonDelta(std::optional<double> delta) { return !delta || std::abs(*delta) < 0.1; }

MaterialIcon comparisonDeltaIcon(std::optional<double> delta) {
    // This must come first: it also catches the missing delta, which the next line would otherwise
    // dereference.
    if (isFlatComparisonDelta(delta)) return MaterialIcon{QStringLiteral("remove")};
    return MaterialIcon{*delta > 0 ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward")};
}

// ---- Filters, positions and labels ----------------------------------------------------------

namespace {

bool comparisonActivityFiltersNothing(const QString& lowered) { return lowered.isEmpty() || lowered == QLatin1String("all"); }

QString comparisonPositionKey(const std::optional<QString>& position) { return position ? position->trimmed().toLower() : QString(); }

} // namespace

// Case is ignored, and an empty filter or "all" keeps everything. With a real filter, sessions
// without an activity are dropped, as their empty text cannot match it.
std::vector<SessionModel> filterSessionsByActivity(const std::vector<SessionModel>& sessions, const QString& activityFilter) {
    const QString wanted = activityFilter.toLower();
    if (comparisonActivityFiltersNothing(wanted)) return sessions;
    std::vector<SessionModel> out;
    for (const auto& s : sessions)
        if (s.activity.value_or(QString()).toLower() == wanted) out.push_back(s);
    return out;
}

// Works in two passes: it first collects the ids of sessions with the wanted activity, then keeps
// the aggregates carrying those ids. The activity comes from the session metadata, not from the
// rows.
std::vector<SessionMetricsAggregate> filterAggregatesByActivity(const std::vector<SessionMetricsAggregate>& aggregates,
                                                                const QString& activityFilter) {
    const QString wanted = activityFilter.toLower();
    if (comparisonActivityFiltersNothing(wanted)) return aggregates;
    QSet<QString> passing;
    for (const auto& a : aggregates)
        if (a.session && a.session->activity.value_or(QString()).toLower() == wanted) passing.insert(a.session->id.value_or(QString()));
    std::vector<SessionMetricsAggregate> out;
    for (const auto& a : aggregates)
        if (passing.contains(a.sessionId)) out.push_back(a);
    return out;
}

// Keeps the order of the given ids. An id without an aggregate is dropped even when the filter is
// "all", because only ids found among the aggregates pass.
std::vector<QString> filterSessionIdsByActivity(const QString& activityFilter, const std::vector<SessionMetricsAggregate>& aggregates,
                                                const std::vector<QString>& sessionIds) {
    QSet<QString> passing;
    for (const auto& a : filterAggregatesByActivity(aggregates, activityFilter)) passing.insert(a.sessionId);
    std::vector<QString> out;
    for (const auto& id : sessionIds)
        if (passing.contains(id)) out.push_back(id);
    return out;
}

// Returns the lower-case form, so "Match" gives "match"; a missing or different activity widens
// the filter to "all".
QString defaultCompareActivityFilter(const std::optional<QString>& activity) {
    const QString a = activity.value_or(QString()).toLower();
    if (a == QLatin1String("match") || a == QLatin1String("training")) return a;
    return QStringLiteral("all");
}

// Unlike the comparison default there is no "all" here: anything other than a match, a missing
// activity included, falls to training.
QString defaultSeasonActivityFilter(const std::optional<QString>& activity) {
    return activity.value_or(QString()).toLower() == QLatin1String("match") ? QStringLiteral("match") : QStringLiteral("training");
}

// None means no restriction, while a list restricts. The positions scope always gives a list,
// which may be empty; picking no players gives none, so everyone stays visible.
std::optional<std::vector<QString>> resolveCompareVisiblePlayerIds(const std::vector<SessionMetricsAggregate>& aggregates,
                                                                   ComparePlayerScope scope, const std::vector<QString>& pickedPlayerIds,
                                                                   const std::vector<QString>& pickedPositions) {
    if (scope == ComparePlayerScope::positions) return playerIdsForSelectedPositions(aggregates, pickedPositions);
    if (pickedPlayerIds.empty()) return std::nullopt;
    return pickedPlayerIds;
}

// A player is taken once, in order of first appearance, as soon as a row in any of the sessions
// has a wanted position. No usable position gives an empty list.
std::vector<QString> playerIdsForSelectedPositions(const std::vector<SessionMetricsAggregate>& aggregates,
                                                   const std::vector<QString>& positions) {
    QSet<QString> wanted;
    for (const auto& p : positions)
        if (const QString k = p.trimmed().toLower(); !k.isEmpty()) wanted.insert(k);
    std::vector<QString> out;
    if (wanted.isEmpty()) return out;
    QSet<QString> seen;
    for (const auto& a : aggregates) {
        for (const auto& row : a.rows) {
            if (!comparisonHasText(row.player_id) || seen.contains(*row.player_id)) continue;
            // Both sides are trimmed and in lower case. A row without a position has an empty key,
            // which was never put in the wanted set.
            if (!wanted.contains(comparisonPositionKey(compareEffectivePosition(row, a.session.get())))) continue;
            seen.insert(*row.player_id);
            out.push_back(*row.player_id);
        }
    }
    return out;
}

// Searches the session's teams in order, and within each team the memberships before the plain
// player list. An entry with an empty position does not end the search, so a later one can still
// supply it.
std::optional<QString> _rosterPlayerPosition(const SessionModel* session, const std::optional<QString>& playerId) {
    if (!session || !comparisonHasText(playerId) || !session->session_teams) return std::nullopt;
    for (const SessionTeamModel& st : *session->session_teams) {
        if (!st.team) continue;
        if (st.team->teamPlayers)
            for (const TeamPlayerModel& m : *st.team->teamPlayers) {
                // A membership may name the player by its own id field or through the attached
                // player, but the position can only come from the attached player.
                const bool matches = m.player_id == playerId || (m.player && m.player->id == playerId);
                if (matches && m.player && comparisonHasText(m.player->position)) return m.player->position;
            }
        if (st.team->players)
            for (const PlayerModel& p : *st.team->players)
                if (p.id == playerId && comparisonHasText(p.position)) return p.position;
    }
    return std::nullopt;
}

// Gathers three candidates and leaves the choice between them to effectiveSessionPosition: the
// position on the row, the player's roster position, and the one from the enrolment in the
// session.
std::optional<QString> compareEffectivePosition(const SessionDataModel& row, const SessionModel* session) {
    const SessionPlayerModel* enrolment = nullptr;
    if (session && session->session_players && row.player_id)
        for (const SessionPlayerModel& sp : *session->session_players)
            if (sp.player_id == *row.player_id) {
                enrolment = &sp;
                break;
            }
    // The roster position is taken from the nearest source that has text: the row's player, then
    // the enrolled player, then the session's teams.
    std::optional<QString> roster;
    if (row.player && comparisonHasText(row.player->position)) roster = row.player->position;
    else if (enrolment && enrolment->player && comparisonHasText(enrolment->player->position)) roster = enrolment->player->position;
    else roster = _rosterPlayerPosition(session, row.player_id);
    return effectiveSessionPosition(row.position, roster, enrolment ? enrolment->position : std::nullopt);
}

// Applies the result of the player and position choice, keeping the order of the comparisons.
std::vector<PlayerComparison> visiblePlayerComparisons(const std::vector<PlayerComparison>& comparisons,
                                                       const std::optional<std::vector<QString>>& visibleIds, bool positionsScope) {
    if (!visibleIds) return comparisons;
    // An empty list has two meanings: under the positions scope nobody matched and nothing is
    // shown, otherwise nobody was picked and everyone is shown.
    if (visibleIds->empty()) return positionsScope ? std::vector<PlayerComparison>{} : comparisons;
    const QSet<QString> ids(visibleIds->begin(), visibleIds->end());
    std::vector<PlayerComparison> out;
    for (const auto& c : comparisons)
        if (ids.contains(c.playerId)) out.push_back(c);
    return out;
}

// Counts distinct players for each position over all the sessions. Someone who played in two
// positions counts under both, but only once in each.
std::vector<ComparePositionCount> distinctComparePositions(const std::vector<SessionMetricsAggregate>& aggregates) {
    struct Entry {
        QString position;
        QSet<QString> players;
    };
    std::map<QString, Entry> byKey; // ordered by the lower-case position
    for (const auto& a : aggregates) {
        for (const auto& row : a.rows) {
            if (!comparisonHasText(row.player_id)) continue;
            const QString position = compareEffectivePosition(row, a.session.get()).value_or(QString()).trimmed();
            if (position.isEmpty()) continue;
            // Grouping ignores case and the first spelling seen is kept: one player at "Wing" and
            // another at "wing" give "Wing" with 2.
            Entry& e = byKey.try_emplace(position.toLower(), Entry{position, {}}).first->second;
            e.players.insert(*row.player_id);
        }
    }
    std::vector<ComparePositionCount> out;
    out.reserve(byKey.size());
    for (const auto& [key, e] : byKey) out.push_back({e.position, int(e.players.size())});
    return out;
}

// Collects each player of the compared sessions once and sorts them by name, ignoring case. Equal
// names stay in the order in which they were found.
std::vector<ComparePickerPlayer> unionComparePickerPlayers(const std::vector<SessionMetricsAggregate>& aggregates,
                                                           const PlayerNameMap& playerNameMap) {
    std::vector<std::shared_ptr<const SessionModel>> sessions;
    sessions.reserve(aggregates.size());
    // Names are resolved against all the sessions, so a player can be named from a session other
    // than the one where the id turned up.
    for (const auto& a : aggregates) sessions.push_back(a.session);
    std::vector<ComparePickerPlayer> out;
    QSet<QString> seen;
    for (const auto& a : aggregates) {
        for (const QString& id : a.playerIds) {
            if (id.isEmpty() || seen.contains(id)) continue;
            seen.insert(id);
            QString name = resolveComparePlayerName(id, sessions, aggregates, playerNameMap);
            // The text must equal what the resolver returns for a player it cannot name; such
            // players are not offered.
            if (name == QLatin1String("Unknown player")) continue;
            out.push_back({id, std::move(name)});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.name.toLower() < y.name.toLower(); });
    return out;
}

namespace {

// The aggregate's own date goes before that of its session. Both labels use this order, and the
// name follows it too.
std::optional<DateTime> comparisonLabelDate(const SessionMetricsAggregate& a) {
    if (a.date) return a.date;
    if (a.session) return a.session->date;
    return std::nullopt;
}

std::optional<QString> comparisonLabelName(const SessionMetricsAggregate& a) {
    if (a.sessionName) return a.sessionName;
    if (a.session) return a.session->name;
    return std::nullopt;
}

} // namespace

// The number serves only when there is no name, giving "Session 3" for 3. Without a date the label
// ends after the name.
QString comparisonSessionLabel(const SessionMetricsAggregate& aggregate, int number) {
    const QString name = comparisonLabelName(aggregate).value_or(QStringLiteral("Session %1").arg(number));
    const std::optional<DateTime> date = comparisonLabelDate(aggregate);
    if (!date) return name;
    return name + QStringLiteral(" · ") + formatDate(*date, DateForm::shortWithoutYear);
}

// Puts the date on a second line so that the label stays narrow.
QString shortComparisonSessionLabel(const SessionMetricsAggregate& aggregate, int number) {
    QString name = comparisonLabelName(aggregate).value_or(QStringLiteral("S%1").arg(number));
    // A name of 13 or more characters becomes its first 12 and an ellipsis; one of exactly 12 is
    // left whole.
    if (name.size() > 12) name = name.left(12) + QStringLiteral("…");
    const std::optional<DateTime> date = comparisonLabelDate(aggregate);
    if (!date) return name;
    return name + QLatin1Char('\n') + formatDate(*date, DateForm::shortWithoutYear);
}

QString playerCountLabel(int64_t count) {
    return count == 1 ? QStringLiteral("1 player") : QStringLiteral("%1 players").arg(count);
}

} // namespace kv
