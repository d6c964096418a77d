#pragma once
// The peer benchmark: one player against the other players of a playing category over one
// competition year, optionally narrowed to a position or its family. Pure functions, no I/O.
// Texts are compared exactly unless a function says otherwise; "blank" is absent or empty
// after trimming.

#include "platform/base/date_time.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

enum class PeerBenchmarkLayer { global, exactPosition, positionFamily };

struct PeerBenchmarkScope {
    PeerBenchmarkLayer layer = PeerBenchmarkLayer::global;
    std::optional<QString> position{};
    std::optional<QString> positionGroup{};

    static PeerBenchmarkScope global() { return {}; }
    static PeerBenchmarkScope exact(QString position) { return {PeerBenchmarkLayer::exactPosition, std::move(position), std::nullopt}; }
    static PeerBenchmarkScope family(QString position, QString group) {
        return {PeerBenchmarkLayer::positionFamily, std::move(position), std::move(group)};
    }
    // "" for the global scope, " · POSITION" for an exact position, " · GROUP" for a family.
    QString titleSuffix() const;
    bool operator==(const PeerBenchmarkScope&) const = default;
};

// One player's presence in one session.
struct CohortMembershipRow {
    QString sessionId{};
    QString playerId{};
    std::optional<QString> playerName{};
    std::optional<QString> position{};        // as played in that session
    std::optional<QString> sessionCategory{}; // category_at_session
    std::optional<DateTime> sessionDate{};    // the session's date (rows without one are dropped when parsed)

    bool hasPosition() const;
    bool operator==(const CohortMembershipRow&) const = default;
};

// One full-session metric row.
struct CohortMetricRow {
    QString sessionId{};
    QString playerId{};
    std::optional<double> maxSpeedMs{};
    std::optional<double> distancePerMin{};
    std::optional<double> totalDistanceM{};
    std::optional<double> loadScore{};
    std::optional<double> hmldDistanceM{};
    std::optional<double> hsrDistanceM{};
    std::optional<double> sprintDistanceM{};
    std::optional<double> accelerations3ms{};
    bool operator==(const CohortMetricRow&) const = default;
};

// One peer's figures: the best top speed and the means of the other seven.
struct PeerPlayerAggregate {
    QString playerId{};
    std::optional<double> maxSpeed{};
    std::optional<double> avgDistancePerMin{};
    std::optional<double> avgDistance{};
    std::optional<double> avgLoad{};
    std::optional<double> avgHmld{};
    std::optional<double> avgHsr{};
    std::optional<double> avgSprint{};
    std::optional<double> avgAccelerations{};
    bool operator==(const PeerPlayerAggregate&) const = default;
};

struct PeerMetricSpec {
    QString label{};
    QString unit{};
    int decimals = 0;
    std::optional<double> (*value)(const PeerPlayerAggregate&) = nullptr;
    QString metricKey{};
};

// One comparison row (also the squad comparison's).
struct MetricComparison {
    QString label{};
    double mine = 0;
    double peerMean = 0;
    QString unit{};
    int decimals = 0;
    std::optional<int> percentile{};
    bool operator==(const MetricComparison&) const = default;
};

struct PlayerTeamComparison {
    int playerCount = 0;               // the peers compared, the player included
    std::vector<MetricComparison> rows{}; // never empty
    bool operator==(const PlayerTeamComparison&) const = default;
};

// A reference benchmark of one metric.
struct AgeBenchmarkOverlay {
    QString metricKey{};
    int sampleCount = 0;
    std::optional<double> p50{};
    std::optional<QString> positionGroup{};
    std::optional<QString> position{};
    QString source{}; // "observed", "admin", "seed"; empty when absent
    std::optional<int> competitionYear{};

    // "" without a p50; else "bench p50 <value>[ <unit>]" and the source note.
    QString subtitle(int decimals, const QString& unit) const;
    bool operator==(const AgeBenchmarkOverlay&) const = default;
};

struct PlayerPeerBenchmark {
    PeerBenchmarkScope scope{};
    std::vector<QString> positionsPlayed{};
    std::vector<QString> categoriesPlayed{};
    std::optional<PlayerTeamComparison> comparison{};
    std::vector<AgeBenchmarkOverlay> overlays{};
    bool operator==(const PlayerPeerBenchmark&) const = default;
};

using PositionGroupFn = std::function<QString(const QString& position)>;

// The eight metrics in table order; the global layer uses the first four.
const std::vector<PeerMetricSpec>& peerMetricSpecs();

// 1 January of the year and of the next year, 00:00 UTC.
DateTime competitionYearStart(int year);
DateTime competitionYearEndExclusive(int year);

std::vector<QString> positionsPlayedBy(const QString& playerId, const std::vector<CohortMembershipRow>& rows);
std::vector<QString> categoriesPlayedBy(const QString& playerId, const std::vector<CohortMembershipRow>& rows);
bool playerHasMembership(const std::vector<CohortMembershipRow>& memberships, const QString& playerId);

PeerBenchmarkScope resolvePositionScope(const std::vector<CohortMembershipRow>& memberships, const PositionGroupFn& groupFor,
                                        const std::optional<QString>& position);
std::vector<CohortMembershipRow> applyPositionScope(const std::vector<CohortMembershipRow>& memberships, const PositionGroupFn& groupFor,
                                                    const PeerBenchmarkScope& scope);
std::vector<PeerPlayerAggregate> aggregatePeerMetrics(const std::vector<CohortMembershipRow>& memberships,
                                                      const std::vector<CohortMetricRow>& metricRows);
// None with fewer than 3 values; else the share of values strictly below, 0 to 100.
std::optional<int> percentileFor(double value, const std::vector<double>& values);
std::optional<PlayerTeamComparison> buildPeerMetricComparisons(const std::vector<PeerPlayerAggregate>& aggregates, const QString& playerId,
                                                               const std::vector<PeerMetricSpec>& specs);
std::vector<AgeBenchmarkOverlay> overlaysForScope(const std::vector<AgeBenchmarkOverlay>& overlayRows, const PeerBenchmarkScope& scope);
std::optional<AgeBenchmarkOverlay> pickOverlayForMetric(const QString& metricKey, const std::vector<AgeBenchmarkOverlay>& overlays);

PlayerPeerBenchmark buildPlayerPeerBenchmark(const std::vector<CohortMembershipRow>& memberships, const PositionGroupFn& groupFor,
                                             const std::vector<CohortMetricRow>& metricRows, const QString& playerId,
                                             const std::optional<QString>& positionFilter, int year,
                                             const std::vector<CohortMembershipRow>& yearMemberships,
                                             const std::vector<AgeBenchmarkOverlay>& overlayRows = {});

} // namespace kv
