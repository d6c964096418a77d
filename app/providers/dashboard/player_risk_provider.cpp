#include "app/providers/dashboard/player_risk_provider.h"

#include "app/providers/players_provider.h"
#include "platform/base/clock.h"

#include <algorithm>

namespace kv {

int PlayerRiskData::daysSinceLastSession() const {
    if (!lastSessionDate) return -1;
    return static_cast<int>(Clock::instance().now().difference(*lastSessionDate).inDays());
}

bool PlayerRiskData::needsAttention() const {
    return riskRating == RiskLevel::highRisk || riskRating == RiskLevel::elevated || isInactive();
}

RiskLevel _parseRiskLevel(const std::optional<QString>& level, std::optional<double> acwr) {
    if (level && !level->isEmpty()) {
        const QString upper = level->toUpper();
        if (upper == QLatin1String("HIGH_RISK")) return RiskLevel::highRisk;
        if (upper == QLatin1String("ELEVATED_RISK") || upper == QLatin1String("ELEVATED")) return RiskLevel::elevated;
        if (upper == QLatin1String("OPTIMAL")) return RiskLevel::optimal;
        if (upper == QLatin1String("LOW_LOAD")) return RiskLevel::lowLoad;
        return RiskLevel::noData;
    }
    if (!acwr) return RiskLevel::noData;
    if (*acwr > 1.5) return RiskLevel::highRisk;
    if (*acwr > 1.3) return RiskLevel::elevated;
    if (*acwr >= 0.8) return RiskLevel::optimal;
    if (*acwr > 0) return RiskLevel::lowLoad;
    return RiskLevel::noData;
}

PlayerRiskData _toPlayerRiskData(const CoachPlayerListItem& item) {
    const PlayerModel& p = item.player;
    PlayerRiskData d;
    d.playerId = p.id.value_or(QString());
    d.name = p.displayName();
    for (const PlayerTeamMembershipSummary& m : item.memberships)
        if (!m.teamName.isEmpty()) d.teamNames << m.teamName;
    d.acwr = p.acwr_current;
    d.riskRating = _parseRiskLevel(p.load_risk_level, p.acwr_current);
    d.lastSessionDate = item.lastSessionDate ? item.lastSessionDate : p.last_session_date;
    return d;
}

int _getRiskScore(const PlayerRiskData& player) {
    switch (player.riskRating) {
    case RiskLevel::highRisk: return 100;
    case RiskLevel::elevated: return 80;
    case RiskLevel::optimal: return player.isInactive() ? 60 : 20;
    case RiskLevel::lowLoad: return 40;
    case RiskLevel::noData: return 0;
    }
    return 0;
}

namespace {

// The roster's entries with a player id, or none while the roster has no data.
const std::vector<CoachPlayerListItem>* rosterData(const AsyncValue<std::vector<CoachPlayerListItem>>& roster) {
    return roster.kind() == AsyncValue<std::vector<CoachPlayerListItem>>::Kind::data ? roster.valueOrNull() : nullptr;
}

std::vector<PlayerRiskData> atRiskOf(Ref& ref) {
    const auto roster = ref.watch(coachPlayersProvider);
    const auto* items = rosterData(roster);
    if (!items) return {};
    std::vector<std::pair<int, PlayerRiskData>> scored;
    for (const CoachPlayerListItem& item : *items) {
        if (!item.player.id) continue;
        PlayerRiskData d = _toPlayerRiskData(item);
        const int score = _getRiskScore(d);
        scored.emplace_back(score, std::move(d));
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second.acwr.value_or(0) > b.second.acwr.value_or(0);
    });
    std::vector<PlayerRiskData> out;
    for (auto& [score, d] : scored) {
        if (out.size() == 7) break;
        if (d.needsAttention()) out.push_back(std::move(d));
    }
    return out;
}

PlayerRiskCounts countsOf(Ref& ref) {
    const auto roster = ref.watch(coachPlayersProvider);
    const auto* items = rosterData(roster);
    PlayerRiskCounts counts;
    if (!items) return counts;
    for (const CoachPlayerListItem& item : *items) {
        if (!item.player.id) continue;
        const PlayerRiskData d = _toPlayerRiskData(item);
        switch (d.riskRating) {
        case RiskLevel::highRisk: ++counts.highRisk; break;
        case RiskLevel::elevated: ++counts.elevated; break;
        case RiskLevel::optimal: ++counts.optimal; break;
        case RiskLevel::lowLoad: ++counts.lowLoad; break;
        case RiskLevel::noData: ++counts.noData; break;
        }
        if (d.isInactive()) ++counts.inactive;
    }
    counts.total = static_cast<int>(items->size());
    return counts;
}

} // namespace

const Provider<std::vector<PlayerRiskData>> topAtRiskPlayersProvider(&atRiskOf);
const Provider<PlayerRiskCounts> playerRiskCountsProvider(&countsOf);

} // namespace kv
