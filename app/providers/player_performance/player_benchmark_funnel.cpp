/*
 * Works out how a player ranks among peers, and which reference figures belong beside that
 * ranking. buildPlayerPeerBenchmark runs the steps in order: choose a scope from the position
 * filter, narrow the memberships to it, fold their metric rows into one aggregate per player, then
 * compare and pick overlays. The chosen scope steers all that follows: which sessions count, how
 * many metrics are compared and which overlays fit. If the player has no membership before or
 * after narrowing, the run ends early without comparison or overlays. Missing measurements travel
 * as empty optionals, and no state is kept between calls.
 */
#include "app/providers/player_performance/player_benchmark_funnel.h"

#include "app/config/metric_catalog.h"
#include "app/models/load_management/analytics_aggregation.h"
#include "platform/base/number_format.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

bool funnelBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

// These are plain functions because PeerMetricSpec::value is a plain function pointer; each reads
// one field of the aggregate for its row in peerMetricSpecs().
std::optional<double> specMaxSpeed(const PeerPlayerAggregate& a) { return a.maxSpeed; }
std::optional<double> specDistancePerMin(const PeerPlayerAggregate& a) { return a.avgDistancePerMin; }
std::optional<double> specDistance(const PeerPlayerAggregate& a) { return a.avgDistance; }
std::optional<double> specLoad(const PeerPlayerAggregate& a) { return a.avgLoad; }
std::optional<double> specHmld(const PeerPlayerAggregate& a) { return a.avgHmld; }
std::optional<double> specHsr(const PeerPlayerAggregate& a) { return a.avgHsr; }
std::optional<double> specSprint(const PeerPlayerAggregate& a) { return a.avgSprint; }
std::optional<double> specAccelerations(const PeerPlayerAggregate& a) { return a.avgAccelerations; }

// The separator keeps pairs apart that would otherwise join to the same text: "a" with "bc" gives
// "a|bc", "ab" with "c" gives "ab|c". This relies on ids that do not contain '|'.
QString funnelMembershipKey(const QString& sessionId, const QString& playerId) { return sessionId + QLatin1Char('|') + playerId; }

// The member pointer picks the column to read. Results keep the order of first appearance, so GK,
// blank, CB, GK gives GK, CB. Texts are neither trimmed nor folded, so "GK" and "gk" are two
// entries.
std::vector<QString> funnelDistinctPlayed(const QString& playerId, const std::vector<CohortMembershipRow>& rows,
                                    const std::optional<QString> CohortMembershipRow::*field) {
    std::vector<QString> out;
    QSet<QString> seen;
    for (const CohortMembershipRow& r : rows) {
        if (r.playerId != playerId) continue;
        const std::optional<QString>& v = r.*field;
        if (funnelBlank(v) || seen.contains(*v)) continue;
        seen.insert(*v);
        out.push_back(*v);
    }
    return out;
}

} // namespace

QString PeerBenchmarkScope::titleSuffix() const {
    switch (layer) {
    case PeerBenchmarkLayer::global: return {};
    case PeerBenchmarkLayer::exactPosition: return QStringLiteral(" · ") + position.value_or(QString()).toUpper();
    case PeerBenchmarkLayer::positionFamily: break;
    }
    // Only the family layer gets here. Leaving the switch for it gives the function a return on
    // every path; a family without a group would show the separator alone.
    return QStringLiteral(" · ") + positionGroup.value_or(QString()).toUpper();
}

bool CohortMembershipRow::hasPosition() const { return !funnelBlank(position); }

QString AgeBenchmarkOverlay::subtitle(int decimals, const QString& unit) const {
    if (!p50) return {};
    QString text = QStringLiteral("bench p50 ") + toStringAsFixed(*p50, decimals);
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    // With p50 7.2, one decimal, unit m/s, source "observed" and 24 samples the text is "bench p50
    // 7.2 m/s  ·  n=24". Everything not caught by the first two branches reads "default": "seed",
    // an empty source, and "observed" without samples.
    if (source == QLatin1String("admin")) text += QStringLiteral("  ·  admin");
    else if (source == QLatin1String("observed") && sampleCount > 0) text += QStringLiteral("  ·  n=") + QString::number(sampleCount);
    else text += QStringLiteral("  ·  default");
    return text;
}

const std::vector<PeerMetricSpec>& peerMetricSpecs() {
    // Built once, on the first call, and shared by reference afterwards. The order carries
    // meaning: buildPlayerPeerBenchmark cuts the table after the fourth row for the global layer,
    // so a row inserted above that point changes which metrics it shows.
    static const std::vector<PeerMetricSpec> specs = {
        {QStringLiteral("Top speed"), QStringLiteral("m/s"), 1, &specMaxSpeed, QStringLiteral("max_speed_ms")},
        {QStringLiteral("Distance / min"), QStringLiteral("m/min"), 0, &specDistancePerMin, QStringLiteral("distance_per_min")},
        {QStringLiteral("Distance / session"), QStringLiteral("m"), 0, &specDistance, QStringLiteral("total_distance_m")},
        // Named and rounded as the catalogue's load score, with its unit.
        {QStringLiteral("Load score"), metricDef(QStringLiteral("load_score")).unit, 1, &specLoad, QStringLiteral("load_score")},
        {QStringLiteral("HMLD / session"), QStringLiteral("m"), 0, &specHmld, QStringLiteral("hmld_distance_m")},
        {QStringLiteral("HSR / session"), QStringLiteral("m"), 0, &specHsr, QStringLiteral("hsr_distance_m")},
        {QStringLiteral("Sprint / session"), QStringLiteral("m"), 0, &specSprint, QStringLiteral("sprint_distance_m")},
        {QStringLiteral("Accelerations"), QString(), 0, &specAccelerations, QStringLiteral("accelerations_3ms")},
    };
    return specs;
}

// Start and end form a half-open range: for 2025 it runs from 1 January 2025 up to, but not
// including, 1 January 2026. Neighbouring years therefore share no instant and leave no gap.
DateTime competitionYearStart(int year) { return DateTime::utc(year, 1, 1); }
DateTime competitionYearEndExclusive(int year) { return DateTime::utc(year + 1, 1, 1); }

std::vector<QString> positionsPlayedBy(const QString& playerId, const std::vector<CohortMembershipRow>& rows) {
    return funnelDistinctPlayed(playerId, rows, &CohortMembershipRow::position);
}

std::vector<QString> categoriesPlayedBy(const QString& playerId, const std::vector<CohortMembershipRow>& rows) {
    return funnelDistinctPlayed(playerId, rows, &CohortMembershipRow::sessionCategory);
}

bool playerHasMembership(const std::vector<CohortMembershipRow>& memberships, const QString& playerId) {
    return std::any_of(memberships.begin(), memberships.end(), [&](const CohortMembershipRow& r) { return r.playerId == playerId; });
}

// Widens a thinly played position to its family. If two players played the filtered position and
// groupFor names a group, the scope is the family. Without a group it stays exact, and
// buildPeerMetricComparisons then gives nothing, as it needs three players too.
PeerBenchmarkScope resolvePositionScope(const std::vector<CohortMembershipRow>& memberships, const PositionGroupFn& groupFor,
                                        const std::optional<QString>& position) {
    if (funnelBlank(position)) return PeerBenchmarkScope::global();
    const QString filter = position->trimmed();
    // A set, because players are counted and not sessions: five sessions by one player in the
    // position still count as one.
    QSet<QString> players;
    for (const CohortMembershipRow& r : memberships)
        if (r.hasPosition() && *r.position == filter) players.insert(r.playerId);
    if (players.size() < 3) {
        // Calling an empty std::function throws, so a missing look-up is treated as a position
        // without a group.
        const QString group = groupFor ? groupFor(filter) : QString();
        if (!group.trimmed().isEmpty()) return PeerBenchmarkScope::family(filter, group);
    }
    return PeerBenchmarkScope::exact(filter);
}

// Narrows by session row, not by player. Someone who played CB in one session and GK in another
// keeps just the CB row under a CB scope, so only that session's metrics reach their aggregate.
std::vector<CohortMembershipRow> applyPositionScope(const std::vector<CohortMembershipRow>& memberships, const PositionGroupFn& groupFor,
                                                    const PeerBenchmarkScope& scope) {
    // The global scope also keeps rows without a position; both narrower scopes drop them.
    if (scope.layer == PeerBenchmarkLayer::global) return memberships;
    std::vector<CohortMembershipRow> out;
    // One group look-up per distinct position text.
    QHash<QString, QString> groups;
    for (const CohortMembershipRow& r : memberships) {
        if (!r.hasPosition()) continue;
        if (scope.layer == PeerBenchmarkLayer::exactPosition) {
            if (scope.position && *r.position == *scope.position) out.push_back(r);
            continue;
        }
        auto it = groups.find(*r.position);
        if (it == groups.end()) it = groups.insert(*r.position, groupFor ? groupFor(*r.position) : QString());
        // An exact comparison is enough here because resolvePositionScope took the scope's group,
        // unchanged, from groupFor as well.
        if (scope.positionGroup && *it == *scope.positionGroup) out.push_back(r);
    }
    return out;
}

// Joins metric rows to memberships by session and player, and gives one aggregate per player in
// the order their first matching metric row appears. A player with memberships but no metric row
// gets no aggregate and so does not count as a peer.
std::vector<PeerPlayerAggregate> aggregatePeerMetrics(const std::vector<CohortMembershipRow>& memberships,
                                                      const std::vector<CohortMetricRow>& metricRows) {
    // As a set, repeated memberships collapse into one key and cannot count a metric row twice.
    // Repeated metric rows, however, are each taken in.
    QSet<QString> keys;
    keys.reserve(qsizetype(memberships.size()));
    for (const CohortMembershipRow& m : memberships) keys.insert(funnelMembershipKey(m.sessionId, m.playerId));

    struct Values {
        QString playerId;
        std::vector<std::optional<double>> v[8];
    };
    std::vector<Values> players;
    // Holds positions in players and not pointers, since push_back may move the elements.
    QHash<QString, size_t> index;
    for (const CohortMetricRow& r : metricRows) {
        if (!keys.contains(funnelMembershipKey(r.sessionId, r.playerId))) continue;
        auto it = index.find(r.playerId);
        if (it == index.end()) {
            // The size is read before push_back, when it equals the position the new entry is
            // about to take; swapping these two steps would point one past it.
            it = index.insert(r.playerId, players.size());
            players.push_back({r.playerId, {}});
        }
        Values& p = players[*it];
        // The column order is a contract with the code below: v[0] must be top speed, the one
        // taken as a maximum, and the rest must follow the field order of PeerPlayerAggregate,
        // which is filled by position.
        const std::optional<double> row[8] = {r.maxSpeedMs,    r.distancePerMin, r.totalDistanceM, r.loadScore,
                                              r.hmldDistanceM, r.hsrDistanceM,   r.sprintDistanceM, r.accelerations3ms};
        for (int i = 0; i < 8; ++i) p.v[i].push_back(row[i]);
    }
    std::vector<PeerPlayerAggregate> out;
    out.reserve(players.size());
    for (const Values& p : players)
        out.push_back({p.playerId, maxMeasured(p.v[0]), meanMeasured(p.v[1]), meanMeasured(p.v[2]), meanMeasured(p.v[3]),
                       meanMeasured(p.v[4]), meanMeasured(p.v[5]), meanMeasured(p.v[6]), meanMeasured(p.v[7])});
    return out;
}

// Divides by one less than the count because the value is expected to be among the values: the
// lowest gets 0 and a sole highest gets 100. For 7 among 5, 6, 7, 8 two are below, and 2/3 rounds
// to 67. Ties do not count as below, so two players sharing the top of four also get 67.
std::optional<int> percentileFor(double value, const std::vector<double>& values) {
    if (values.size() < 3) return std::nullopt;
    const auto below = std::count_if(values.begin(), values.end(), [&](double v) { return v < value; });
    const double p = std::round(double(below) / double(values.size() - 1) * 100.0);
    // The clamp matters for a value that is not in the list: one above all four would give 4/3, or
    // 133, and becomes 100.
    return std::clamp(int(p), 0, 100);
}

std::optional<PlayerTeamComparison> buildPeerMetricComparisons(const std::vector<PeerPlayerAggregate>& aggregates, const QString& playerId,
                                                               const std::vector<PeerMetricSpec>& specs) {
    if (aggregates.size() < 3) return std::nullopt;
    // A player can have memberships in scope and still be missing here, when none of their
    // sessions has a metric row.
    const auto me = std::find_if(aggregates.begin(), aggregates.end(), [&](const PeerPlayerAggregate& a) { return a.playerId == playerId; });
    if (me == aggregates.end()) return std::nullopt;
    PlayerTeamComparison out;
    for (const PeerMetricSpec& spec : specs) {
        const std::optional<double> mine = spec.value(*me);
        std::vector<std::optional<double>> measured;
        measured.reserve(aggregates.size());
        std::vector<double> values;
        values.reserve(aggregates.size());
        // The player's own aggregate is not left out, so their figure is part of both the mean and
        // the percentile.
        for (const PeerPlayerAggregate& a : aggregates) {
            measured.push_back(spec.value(a));
            if (measured.back()) values.push_back(*measured.back());
        }
        const std::optional<double> mean = meanMeasured(measured);
        // A metric is dropped when the player has no figure for it or the mean is 0. One measured
        // for only one or two players keeps its row, but without a percentile.
        if (!mine || values.empty() || !mean || *mean == 0) continue;
        out.rows.push_back({spec.label, *mine, *mean, spec.unit, spec.decimals, percentileFor(*mine, values)});
    }
    // Keeps the promise that a comparison has at least one row.
    if (out.rows.empty()) return std::nullopt;
    // Counts all aggregates, so it can exceed the number of players behind a single row.
    out.playerCount = int(aggregates.size());
    return out;
}

// Selects the overlays made for this scope, then reduces them to at most one per metric. The
// global layer takes only overlays tied to neither position nor group; a family matches its group
// without regard to case, while a position must match exactly.
std::vector<AgeBenchmarkOverlay> overlaysForScope(const std::vector<AgeBenchmarkOverlay>& overlayRows, const PeerBenchmarkScope& scope) {
    std::vector<AgeBenchmarkOverlay> matching;
    for (const AgeBenchmarkOverlay& o : overlayRows) {
        bool keep = false;
        switch (scope.layer) {
        case PeerBenchmarkLayer::global: keep = funnelBlank(o.position) && funnelBlank(o.positionGroup); break;
        case PeerBenchmarkLayer::exactPosition: keep = o.position && scope.position && *o.position == *scope.position; break;
        case PeerBenchmarkLayer::positionFamily:
            keep = o.positionGroup && scope.positionGroup && o.positionGroup->compare(*scope.positionGroup, Qt::CaseInsensitive) == 0;
            break;
        }
        if (keep) matching.push_back(o);
    }
    std::vector<AgeBenchmarkOverlay> out;
    std::vector<QString> keys;
    for (const AgeBenchmarkOverlay& o : matching)
        if (std::find(keys.begin(), keys.end(), o.metricKey) == keys.end()) keys.push_back(o.metricKey);
    // Metrics keep the order of their first matching overlay. One can still drop out here, for
    // example if its only candidate is "observed" with fewer than 20 samples.
    for (const QString& key : keys)
        if (std::optional<AgeBenchmarkOverlay> o = pickOverlayForMetric(key, matching)) out.push_back(std::move(*o));
    return out;
}

std::optional<AgeBenchmarkOverlay> pickOverlayForMetric(const QString& metricKey, const std::vector<AgeBenchmarkOverlay>& overlays) {
    using Test = bool (*)(const AgeBenchmarkOverlay&);
    // Listed from most to least preferred. With an "observed" row of 12 samples and an "admin" row
    // without a year, the first two searches fail and the third returns the admin row. The year is
    // tested only for being present, not for its value.
    static const Test searches[] = {
        [](const AgeBenchmarkOverlay& o) { return o.source == QLatin1String("observed") && o.competitionYear && o.sampleCount >= 20; },
        [](const AgeBenchmarkOverlay& o) { return o.source == QLatin1String("admin") && o.competitionYear.has_value(); },
        [](const AgeBenchmarkOverlay& o) { return o.source == QLatin1String("admin") && !o.competitionYear; },
        [](const AgeBenchmarkOverlay& o) { return o.source == QLatin1String("seed") && !o.competitionYear; },
    };
    // Searches form the outer loop so that preference outranks list order; within one search the
    // earliest overlay wins.
    for (Test fits : searches)
        for (const AgeBenchmarkOverlay& o : overlays)
            if (o.metricKey == metricKey && fits(o)) return o;
    return std::nullopt;
}

PlayerPeerBenchmark buildPlayerPeerBenchmark(const std::vector<CohortMembershipRow>& memberships, const PositionGroupFn& groupFor,
                                             const std::vector<CohortMetricRow>& metricRows, const QString& playerId,
                                             const std::optional<QString>& positionFilter, int year,
                                             const std::vector<CohortMembershipRow>& yearMemberships,
                                             const std::vector<AgeBenchmarkOverlay>& overlayRows) {
    (void)year; // the rows are already of that year
    PlayerPeerBenchmark out;
    // Both lists are filled before the early returns, so they are given even when no benchmark can
    // be made. Categories come from yearMemberships, positions from memberships.
    out.categoriesPlayed = categoriesPlayedBy(playerId, yearMemberships);
    out.positionsPlayed = positionsPlayedBy(playerId, memberships);
    if (!playerHasMembership(memberships, playerId)) return out;
    out.scope = resolvePositionScope(memberships, groupFor, positionFilter);
    const std::vector<CohortMembershipRow> scoped = applyPositionScope(memberships, groupFor, out.scope);
    // Reached when the player never played the filtered position or its family. The scope is
    // already set in the result, whereas the return above leaves it global.
    if (!playerHasMembership(scoped, playerId)) return out;
    const std::vector<PeerPlayerAggregate> aggregates = aggregatePeerMetrics(scoped, metricRows);
    const std::vector<PeerMetricSpec>& all = peerMetricSpecs();
    const std::vector<PeerMetricSpec> specs =
        out.scope.layer == PeerBenchmarkLayer::global ? std::vector<PeerMetricSpec>(all.begin(), all.begin() + 4) : all;
    // The comparison may be absent, with too few peers for instance, while overlays are still
    // given; they do not depend on it.
    out.comparison = buildPeerMetricComparisons(aggregates, playerId, specs);
    out.overlays = overlaysForScope(overlayRows, out.scope);
    return out;
}

} // namespace kv
