#pragma once
// The figures of one player's analytics page worked out from its rows: the team means, the
// headline texts, the comparison of each headline figure and the history trend.

#include "app/models/session_data_model.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/models/load_management/player_season_baseline.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace kv {

class PlayerModel;
class SessionModel;
class SessionPlayerModel;

// The team's means over the rows with an id: each metric over the rows that have it (none when
// no row has it); counts rounded to whole numbers, halves away from zero.
SessionDataModel playerAnalyticsTeamAverages(const std::vector<SessionDataModel>& rows);

// "Match" when the session's activity reads as a match, else "Training".
QString playerAnalyticsSessionTypeLabel(const SessionModel& session);
// The position the player played: the row's, the enrolment's, else the player's own.
std::optional<QString> playerAnalyticsPositionLabel(const PlayerModel* player, const SessionDataModel& row,
                                                    const SessionPlayerModel* sessionPlayer);
// Whole minutes on the pitch and "'", else the session's expected minutes, else "".
QString playerAnalyticsMinutesLabel(const SessionModel& session, const SessionDataModel& row);
// "Tue 3 Mar · 2 segments · POD 7": each part only when there is one; the segments are those of
// the row's player (segmentsOfPlayer).
QString playerAnalyticsContextLine(const SessionModel& session, const SessionDataModel& row);
// "New top-speed PB" when the row's top speed is within 0.01 m/s of the stored best.
std::optional<QString> playerAnalyticsPbAlert(const PlayerModel* player, const SessionDataModel& row);

// What the player's figures are set against, as the toolbar offers it.
enum class AnalyticsComparisonMode { player, vsTeam, vsPb, vsSeason };
// One comparison alone gives its mode; none, two or three give PLAYER.
AnalyticsComparisonMode analyticsComparisonModeOf(const std::set<ComparisonType>& modes);
// "match" for a match session's label, else "training".
QString defaultSeasonActivityFilter(const QString& sessionTypeLabel);

// The references the headline figures are compared with.
struct HeroReferences {
    std::optional<double> teamDistance, teamSpeed, teamLoad, teamHsr, teamSprints;
    std::optional<PlayerSeasonBaseline> season;
    std::optional<double> personalBestSpeedMs; // the player's best top speed, from the personal bests
};
// The comparison the headline figures show: the personal best when chosen, else the season alone,
// else the team.
enum class HeroComparison { none, team, personalBest, season };
HeroComparison heroComparisonShown(const std::set<ComparisonType>& modes);
// A headline figure's difference in per cent and the label under it.
struct HeroDelta {
    std::optional<double> percent;
    std::optional<QString> label;
    bool operator==(const HeroDelta&) const = default;
};
// The figure of `key` ("distance", "speed", "hsr", "sprints", "load") against the comparison
// shown; against the personal best only the top speed, as the speed card's share of the best.
HeroDelta heroFigureDelta(const QString& key, const SessionDataModel& row, const std::set<ComparisonType>& modes,
                          const HeroReferences& refs);
// "COMPARISONS: " and the comparison shown: "PB", "SEASON AVG", "TEAM AVG" or "NONE".
QString heroComparisonSummary(const std::set<ComparisonType>& modes);
// "+4.2%", "-3.0%": a sign for zero and above, one decimal.
QString signedPercentText(double percent);

// The latest distance against the mean of the earlier ones (at least three sessions, oldest
// first); none when that mean is not above 0.
std::optional<double> historyTrendPct(const std::vector<PlayerHistorySession>& sessions);

} // namespace kv
