#pragma once

#include "app/providers/session_comparison/session_comparison_providers.h"
#include "app/models/load_management/player_season_baseline.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace kv {

enum class AnalyticsDensity { basic, advanced };
// "basic", "advanced": the stored names.
QString rowText(AnalyticsDensity density);

struct AnalyticsUIStatePatch {
    std::optional<std::set<ComparisonType>> comparisonModes = std::nullopt;
    std::optional<AnalyticsDensity> density = std::nullopt;
    std::optional<QString> seasonActivityFilter = std::nullopt;
};

// The view settings of the player analytics page.
class AnalyticsUIState {
public:
    std::set<ComparisonType> comparisonModes = {ComparisonType::teamAverage};
    std::optional<QString> playingCategory; // none: every category
    AnalyticsDensity density = AnalyticsDensity::basic;
    QString seasonActivityFilter = QStringLiteral("match"); // "match", "training" or "all"

    bool showTeamAverage() const { return comparisonModes.count(ComparisonType::teamAverage) != 0; }
    bool showSeasonAverage() const { return comparisonModes.count(ComparisonType::seasonAverage) != 0; }
    bool showPersonalHistory() const { return comparisonModes.count(ComparisonType::personalHistory) != 0; }
    // Always keeps the playing category.
    AnalyticsUIState copyWith(const AnalyticsUIStatePatch& p) const;
    bool operator==(const AnalyticsUIState&) const = default;
};

class PlayerAnalyticsUI : public Notifier<AnalyticsUIState> {
public:
    static constexpr const char* kDensityKey = "player_analytics_density";

    // Starts reading the stored density (not awaited) and gives the initial state.
    AnalyticsUIState build() override;
    // Sets the state first, then stores the density's name; storage failures are ignored.
    QCoro::Task<void> setDensity(AnalyticsDensity density);
    void setPlayingCategory(std::optional<QString> category);
    void setSeasonActivityFilter(QString filter);
    void enableComparison(ComparisonType type);
    void disableComparison(ComparisonType type);

private:
    static QCoro::Task<void> loadDensity(PlayerAnalyticsUI* self, LivenessGuard alive, uint64_t changesAtStart);
    uint64_t densityChanges_ = 0;
};
extern const NotifierProvider<PlayerAnalyticsUI> playerAnalyticsUIProvider;

// The key of the season baseline: the player, the session viewed (left out) and the activity.
struct PlayerSeasonBaselineQuery {
    QString playerId;
    QString sessionId;
    QString activityFilter;
    bool operator==(const PlayerSeasonBaselineQuery&) const = default;
    bool operator<(const PlayerSeasonBaselineQuery& o) const;
    size_t hashCode() const;
};
// The player's means over the last 28 days; none when no row qualifies.
extern const FutureProviderFamily<std::optional<PlayerSeasonBaseline>, PlayerSeasonBaselineQuery> playerSeasonBaselineProvider;

// One entry of a player's history.
struct PlayerHistorySession {
    QString name;
    DateTime date;
    double totalDistanceM = 0;
    std::optional<double> loadScore;
    std::optional<QString> sessionIntensity;

    // Throws for a row without a session date or a distance.
    static PlayerHistorySession fromMap(const Json& row);
    bool operator==(const PlayerHistorySession&) const = default;
};
// The player's last six full-session records, oldest first.
extern const FutureProviderFamily<std::vector<PlayerHistorySession>, QString> playerRecentSessionsProvider;

} // namespace kv
