/*
 * Turns a player's load rows into a readiness class with its colour and advice, and sums the
 * classes up for a team. All public entry points end in the assess overload that takes row
 * references: it computes fatigue, recovery and ACWR for one moment, has _classify name the class
 * and looks the name up in the constants below. The team summary counts those names, so the
 * strings link all the steps.
 */
#include "app/models/load_management/readiness_assessment.h"

#include "platform/base/clock.h"

namespace kv {

namespace {

// The readiness text is both output and lookup key: _classify returns it and assess finds the
// entry by it.
struct ReadinessClass {
    const char* readiness;
    const char* color;
    const char* recommendation;
};

constexpr ReadinessClass kReady{"READY", "GREEN", "Player is well-recovered and ready for full training/match"};
constexpr ReadinessClass kModerate{"MODERATE", "AMBER", "Player can train but monitor load carefully"};
constexpr ReadinessClass kFatigued{"FATIGUED", "AMBER", "Light training only. Allow additional recovery time"};
constexpr ReadinessClass kAtRisk{"AT_RISK", "RED", "Reduce load or rest. High injury risk detected"};
constexpr ReadinessClass kUnknown{"UNKNOWN", "GRAY", "No session data available"};

} // namespace

Json ReadinessResult::toMap() const {
    // Insertion order matters: the test compares the sequence of keys.
    Json m = Json::object();
    m["readiness"] = readiness;
    m["recommendation"] = recommendation;
    m["color"] = color;
    m["fatigue_index"] = fatigueIndex;
    m["recovery_score"] = recoveryScore;
    m["acwr"] = acwr;
    m["risk_level"] = riskLevel;
    m["acute_load"] = acuteLoad;
    m["chronic_load"] = chronicLoad;
    return m;
}

Json ReadinessAssessment::assessReadiness(const std::vector<SessionDataModel>& rows,
                                          std::optional<DateTime> lastSessionDate) {
    return assess(rows, lastSessionDate).toMap();
}

Json ReadinessAssessment::assessReadiness(LoadRowRefs rows, std::optional<DateTime> lastSessionDate) {
    return assess(rows, lastSessionDate).toMap();
}

ReadinessResult ReadinessAssessment::assess(const std::vector<SessionDataModel>& rows,
                                            std::optional<DateTime> lastSessionDate) {
    const auto refs = loadRowRefs(rows);
    // The explicit LoadRowRefs selects the other overload; the names are the same but this is no
    // recursion.
    return assess(LoadRowRefs(refs), lastSessionDate);
}

ReadinessResult ReadinessAssessment::assess(LoadRowRefs rows, std::optional<DateTime> lastSessionDate) {
    // Read once, so that all three figures refer to the same instant.
    const DateTime now = Clock::instance().now().toLocal();
    const double fatigue = CoreLoadMetrics::calculateFatigueIndexAt(rows, lastSessionDate, now);
    const double recovery = CoreLoadMetrics::calculateRecoveryScoreAt(rows, lastSessionDate, now);
    const EnhancedAcwr acwr = CoreLoadMetrics::enhancedACWR(rows, now);

    // Stays in place when there are no rows. The figures alone would mislead: recovery 100 and
    // fatigue 0 with INSUFFICIENT_DATA would classify as MODERATE.
    const ReadinessClass* cls = &kUnknown;
    if (!rows.empty()) {
        const QString name = _classify(recovery, fatigue, acwr.riskLevel);
        for (const ReadinessClass* c : {&kReady, &kModerate, &kFatigued, &kAtRisk}) {
            if (name == QLatin1String(c->readiness)) cls = c;
        }
    }
    // The values follow the field order of ReadinessResult. Both loads are HMLD figures.
    return {QString::fromLatin1(cls->readiness), QString::fromLatin1(cls->recommendation), QString::fromLatin1(cls->color),
            fatigue, recovery, acwr.combinedAcwr, acwr.riskLevel, acwr.acuteHmld, acwr.chronicHmld};
}

// The tests run from best to worst and the first match wins. The limits are strict: recovery 76
// with fatigue 24 and OPTIMAL is READY, while recovery 75 drops to MODERATE.
QString ReadinessAssessment::_classify(double recovery, double fatigue, const QString& risk) {
    if (recovery > 75 && fatigue < 25 && risk == QLatin1String("OPTIMAL")) return QString::fromLatin1(kReady.readiness);
    if (recovery > 50 && fatigue < 50 && risk != QLatin1String("HIGH_RISK")) return QString::fromLatin1(kModerate.readiness);
    // HIGH_RISK fails both tests above, so it ends here however rested the player is. Fatigue of
    // exactly 75 without high risk goes on to FATIGUED.
    if (risk == QLatin1String("HIGH_RISK") || fatigue > 75) return QString::fromLatin1(kAtRisk.readiness);
    return QString::fromLatin1(kFatigued.readiness);
}

Json ReadinessAssessment::getTeamReadiness(const PlayerRowsList& rowsByPlayer,
                                           const PlayerLastSessionDates& lastSessionDates) {
    int64_t ready = 0, moderate = 0, fatigued = 0, atRisk = 0;
    Json atRiskPlayers = Json::array();
    for (const auto& [playerId, rows] : rowsByPlayer) {
        // A player without an entry in the dates is assessed as having no last session.
        const ReadinessResult r = assess(rows, lastSessionDates.value(playerId, std::nullopt));
        const QString& cls = r.readiness;
        if (cls == QLatin1String("READY")) ++ready;
        else if (cls == QLatin1String("MODERATE")) ++moderate;
        else if (cls == QLatin1String("FATIGUED")) ++fatigued;
        else if (cls == QLatin1String("AT_RISK")) {
            ++atRisk;
            Json p = Json::object();
            p["player_id"] = playerId;
            p["acwr"] = r.acwr;
            p["risk_level"] = r.riskLevel;
            atRiskPlayers.push_back(std::move(p));
        }
    }
    const int64_t total = int64_t(rowsByPlayer.size());
    Json m = Json::object();
    // READY weighs 1, MODERATE 0.6, FATIGUED 0.3 and the rest nothing. One, two and one of them
    // give (1 + 1.2 + 0.3) / 4 * 100 = 62.5. Players without rows stay in the divisor and lower
    // the score; an empty team gives 0 instead of a division by zero.
    m["team_readiness_score"] = total > 0 ? (ready + 0.6 * moderate + 0.3 * fatigued) / double(total) * 100.0 : 0.0;
    m["ready_count"] = ready;
    m["moderate_count"] = moderate;
    m["fatigued_count"] = fatigued;
    m["at_risk_count"] = atRisk;
    // UNKNOWN raises none of the counters, so the remainder is the players without rows. A new
    // class would need its own counter and a term here.
    m["insufficient_data_count"] = total - ready - moderate - fatigued - atRisk;
    m["total_players"] = total;
    m["ready_percentage"] = total > 0 ? double(ready) / double(total) * 100.0 : 0.0;
    m["at_risk_players"] = std::move(atRiskPlayers);
    return m;
}

} // namespace kv
