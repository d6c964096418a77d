#pragma once
// The peer cohort of a player: one playing category's memberships and full-session figures of
// a competition year, run through the benchmark funnel; and the playing category the player
// belongs to now.

#include "app/providers/player_performance/player_benchmark_funnel.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <tuple>
#include <vector>

namespace kv {

struct PlayerCohortKey {
    QString category{};
    QString playerId{};
    std::optional<QString> positionFilter{};
    int year = 0;

    bool operator==(const PlayerCohortKey&) const = default;
    friend bool operator<(const PlayerCohortKey& a, const PlayerCohortKey& b) {
        return std::tie(a.category, a.playerId, a.positionFilter, a.year) < std::tie(b.category, b.playerId, b.positionFilter, b.year);
    }
    // "category, playerId, positionFilter, year"
    QString toString() const;
};

// Rows of the replies; a row that lacks what it needs is dropped.
// session_players rows: session_id, player_id and a parseable session date are required.
std::vector<CohortMembershipRow> cohortMembershipRowsFromJson(const Json& rows);
// session_data rows: session_id and player_id are required.
std::vector<CohortMetricRow> cohortMetricRowsFromJson(const Json& rows);
// position_age_benchmarks rows: metric_key and sample_size are required.
std::vector<AgeBenchmarkOverlay> benchmarkOverlaysFromJson(const Json& rows);

// The sessions whose figures are fetched, at most `cap`: the player's own sessions first, then
// the others, each part newest first (reply order among equal dates); the list is ordered newest
// first. *distinct receives the number of distinct sessions.
std::vector<QString> cohortSessionsToFetch(const std::vector<CohortMembershipRow>& memberships, const QString& playerId, int cap,
                                           int* distinct = nullptr);

// The funnel's result for the key. The queries are sent one after another; a failure of the
// membership or figure reads is logged and becomes the holder's error, a failure of the position
// or benchmark reads only leaves their data out.
extern const FutureProviderFamily<PlayerPeerBenchmark, PlayerCohortKey> playerCohortComparisonProvider;

// The player's current playing-category code: the team's age group (the team holder's, else the
// team list's), else the player's own, normalised against the playing categories; none when
// neither is known.
extern const ProviderFamily<std::optional<QString>, QString> playerCurrentPeerGroupProvider;

} // namespace kv
