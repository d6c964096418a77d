#pragma once

#include "app/models/coach_player_list_item.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

enum class RiskLevel { highRisk, elevated, optimal, lowLoad, noData };

// One player's load risk as the home page lists it.
struct PlayerRiskData {
    QString playerId;
    QString name;
    QStringList teamNames;
    std::optional<double> acwr;
    RiskLevel riskRating = RiskLevel::noData;
    std::optional<DateTime> lastSessionDate;

    // Whole days since the last session on the local clock; -1 without one.
    int daysSinceLastSession() const;
    bool isInactive() const { return daysSinceLastSession() > 6; }
    bool needsAttention() const;
    bool operator==(const PlayerRiskData&) const = default;
};

struct PlayerRiskCounts {
    int highRisk = 0;
    int elevated = 0;
    int optimal = 0;
    int lowLoad = 0;
    int noData = 0;
    int inactive = 0;
    int total = 0; // roster entries, those without a player id included
    bool operator==(const PlayerRiskCounts&) const = default;
};

// The stored level text when present, else the ratio's band.
RiskLevel _parseRiskLevel(const std::optional<QString>& level, std::optional<double> acwr);
PlayerRiskData _toPlayerRiskData(const CoachPlayerListItem& item);
int _getRiskScore(const PlayerRiskData& player);

// At most seven players that need attention, most at risk first; empty until the roster loads
// and when it fails.
extern const Provider<std::vector<PlayerRiskData>> topAtRiskPlayersProvider;
// The roster's players per risk level; all zero until the roster loads and when it fails.
extern const Provider<PlayerRiskCounts> playerRiskCountsProvider;

} // namespace kv
