#pragma once

#include "app/models/return_to_play.h"
#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The look-back of a player's session list: `days` below 1 means all time.
struct PlayerStatsFilterState {
    int days = 30;
    std::optional<QString> sessionType = std::nullopt;
    bool operator==(const PlayerStatsFilterState&) const = default;
};

// The start of the filter's window: `days` whole days before `now`; none for all time.
std::optional<DateTime> playerStatsSince(const PlayerStatsFilterState& filter, const DateTime& now);

class PlayerStatsFilter : public Notifier<PlayerStatsFilterState>, public FamilyMember<QString> {
public:
    PlayerStatsFilterState build() override { return {}; }
};
extern const NotifierProviderFamily<PlayerStatsFilter, QString> playerStatsFilterProvider;

// The player's rows in the filter's window (at most 2000), newest session first; an error is
// logged and gives an empty list.
extern const FutureProviderFamily<std::vector<SessionDataModel>, QString> playerFilteredSessionsProvider;
// The distinct non-empty session types of the player's rows, in code-unit order; empty on error.
extern const FutureProviderFamily<std::vector<QString>, QString> playerSessionTypesProvider;

// A player's fatigue, recovery and readiness over the 28 newest rows.
struct PlayerLoadMetrics {
    double fatigueValue = 0.0;
    double recoveryValue = 100.0;
    QString readiness = QStringLiteral("UNKNOWN");
    std::optional<QString> recommendation = QStringLiteral("No session data available");

    bool operator==(const PlayerLoadMetrics&) const = default;
    QString toString() const;
};
// The value above for a player without rows; failures become the holder's error.
extern const FutureProviderFamily<PlayerLoadMetrics, QString> playerLoadMetricsProvider;

// The player's most recently created return-to-play plan, active or not; none without one.
extern const FutureProviderFamily<std::optional<ReturnToPlayProgression>, QString> playerRTPProgressionProvider;
// The player's plan read again (after the tracker changed it).
void reloadPlayerRTPProgression(ProviderContainer& container, const QString& playerId);

} // namespace kv
