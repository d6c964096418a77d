#pragma once

#include "app/models/session_data_model.h"
#include "app/models/load_management/core_load_metrics.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// Player ids with their rows (newest first), in the order players are assessed.
using PlayerRowsList = std::vector<std::pair<QString, std::vector<SessionDataModel>>>;
// Player ids with their last session date; a missing id counts as none.
using PlayerLastSessionDates = QHash<QString, std::optional<DateTime>>;

// One player's readiness as the module uses it; toMap gives the map of assessReadiness.
struct ReadinessResult {
    QString readiness, recommendation, color;
    double fatigueIndex = 0, recoveryScore = 0, acwr = 0;
    QString riskLevel;
    double acuteLoad = 0, chronicLoad = 0;
    Json toMap() const;
};

class ReadinessAssessment {
public:
    // The same assessment typed.
    static ReadinessResult assess(LoadRowRefs rows, std::optional<DateTime> lastSessionDate);
    static ReadinessResult assess(const std::vector<SessionDataModel>& rows, std::optional<DateTime> lastSessionDate);
    // readiness, recommendation, color, fatigue_index, recovery_score, acwr, risk_level,
    // acute_load, chronic_load. A player without rows is "UNKNOWN" ("GRAY",
    // "No session data available"), never one of the four classes.
    static Json assessReadiness(const std::vector<SessionDataModel>& rows, std::optional<DateTime> lastSessionDate);
    static Json assessReadiness(LoadRowRefs rows, std::optional<DateTime> lastSessionDate);

    // team_readiness_score, ready_count, moderate_count, fatigued_count, at_risk_count,
    // insufficient_data_count, total_players, ready_percentage, at_risk_players.
    // The class of a player with rows: "READY", "MODERATE", "FATIGUED" or "AT_RISK".
    static QString _classify(double recovery, double fatigue, const QString& riskLevel);

    static Json getTeamReadiness(const PlayerRowsList& rowsByPlayer, const PlayerLastSessionDates& lastSessionDates);
};

} // namespace kv
