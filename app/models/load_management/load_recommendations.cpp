/*
 * Turns a player's session rows into one piece of training advice. generateRecommendations
 * computes the ACWR, fatigue, recovery and, given enough rows, the weekly change; scenarioOf picks
 * the first rule that fits them, and rationaleOf words the reason with the same numbers. Rows are
 * expected newest first, since the confidence takes the first row's date as the newest. The
 * results go into a Json object together with the figures behind them.
 */
#include "app/models/load_management/load_recommendations.h"

#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/load_trends.h"
#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The fixed part of each advice. Scenarios are told apart by address, so pass pointers to the
// constants below and not copies.
struct Scenario {
    const char* code;
    const char* title;
    const char* intensity;
    const char* color;
};

constexpr Scenario kHighRiskOverload{"HIGH_RISK_OVERLOAD", "Rest Day Recommended", "REST", "RED"};
constexpr Scenario kElevatedModerate{"ELEVATED_RISK_MODERATE_FATIGUE", "Reduce Load This Session", "LOW", "ORANGE"};
constexpr Scenario kElevatedLow{"ELEVATED_RISK_LOW_FATIGUE", "Moderate Load, Monitor Closely", "MODERATE", "ORANGE"};
constexpr Scenario kUnderload{"UNDERLOAD_GOOD_RECOVERY", "Increase Training Load", "HIGH", "BLUE"};
constexpr Scenario kSpike{"RAPID_LOAD_SPIKE", "Reduce Load This Week", "LOW", "ORANGE"};
constexpr Scenario kDrop{"RAPID_LOAD_DROP", "Gradual Load Increase", "MODERATE", "BLUE"};
constexpr Scenario kPoorRecovery{"POOR_RECOVERY", "Light Training or Active Recovery", "LOW", "ORANGE"};
constexpr Scenario kHighFatigue{"HIGH_FATIGUE", "Manage Fatigue Load", "MODERATE", "YELLOW"};
constexpr Scenario kOptimal{"OPTIMAL", "Continue Current Training Plan", "MODERATE", "GREEN"};

QString fixed0(double v) { return toStringAsFixed(v, 0); }

// Compares `s` with the addresses of the constants; a scenario without its own branch gets the
// closing "optimal" text, so a new one needs a branch here too.
QString rationaleOf(const Scenario* s, double acwr, double fatigue, double recovery, double change) {
    const QString a = toStringAsFixed(acwr, 2);
    if (s == &kHighRiskOverload)
        return "ACWR (" + a + ") and fatigue (" + fixed0(fatigue) +
               "%) are both elevated. Risk of injury is high. Complete rest is advised.";
    if (s == &kElevatedModerate)
        return "ACWR (" + a + ") is approaching high-risk zone and fatigue (" + fixed0(fatigue) +
               "%) is elevated. Reduce session intensity by 20-30%.";
    if (s == &kElevatedLow)
        return "ACWR (" + a +
               ") is approaching high-risk zone but fatigue is manageable. Maintain current intensity but watch "
               "for fatigue signs.";
    if (s == &kUnderload)
        return "ACWR (" + a + ") is low and recovery is strong (" + fixed0(recovery) +
               "%). Player can handle higher intensity to build fitness.";
    if (s == &kSpike)
        return "Load increased by " + fixed0(change) +
               "% last week. Sudden spikes increase injury risk. Aim for gradual load progression (<10% weekly).";
    if (s == &kDrop)
        return "Load decreased by " + fixed0(std::fabs(change)) +
               "% last week. Gradually increase to prevent detraining.";
    if (s == &kPoorRecovery)
        return "Recovery score (" + fixed0(recovery) +
               "%) is low. Focus on recovery activities before high-intensity training. Consider stretching, "
               "mobility, or light aerobic work.";
    if (s == &kHighFatigue)
        return "Fatigue index (" + fixed0(fatigue) +
               "%) is elevated. Consider shorter session duration or reduced intensity to allow recovery.";
    return "All metrics are within optimal ranges. ACWR: " + a + ", Fatigue: " + fixed0(fatigue) +
           "%, Recovery: " + fixed0(recovery) + "%. Training load is well-balanced.";
}

// The first match wins, so the order is the priority: ACWR bands, then the weekly change, then
// recovery, then fatigue. At ACWR 1.0, fatigue 60 and recovery 40 the answer is POOR_RECOVERY,
// because recovery is tested before fatigue.
const Scenario* scenarioOf(double acwr, double fatigue, double recovery, std::optional<double> change) {
    // The high band always takes the high-risk rule, whatever the fatigue.
    if (acwr > 1.5) return &kHighRiskOverload;
    // Limits are strict: exactly 1.5 lands in this band, and exactly 1.3 falls through to the
    // rules below.
    if (acwr > 1.3) return fatigue > 50 ? &kElevatedModerate : &kElevatedLow;
    if (acwr < 0.8 && recovery > 75) return &kUnderload;
    // Without a known change both weekly rules are skipped, which is different from a change of 0
    // only in meaning, not in outcome.
    if (change && *change > 20) return &kSpike;
    if (change && *change < -20) return &kDrop;
    if (recovery < 50) return &kPoorRecovery;
    if (fatigue > 50) return &kHighFatigue;
    return &kOptimal;
}

} // namespace

// Runs the same rules as generateRecommendations but on given figures, so the priorities can be
// checked without building rows.
QString LoadRecommendations::_pickScenario(double acwr, double fatigue, double recovery,
                                           std::optional<double> lastWeekChange) {
    return QString::fromLatin1(scenarioOf(acwr, fatigue, recovery, lastWeekChange)->code);
}

Json LoadRecommendations::generateRecommendations(const std::vector<SessionDataModel>& rows,
                                                  std::optional<DateTime> lastSessionDate) {
    // Read once and passed to the ACWR, fatigue and recovery calls, so these describe the same
    // instant as `generated_at`.
    const DateTime now = Clock::instance().now().toLocal();
    Json m = Json::object();
    // Returns before any figure is computed, so the four figure keys are absent here rather than
    // 0.
    if (rows.empty()) {
        m["recommendation"] = "Insufficient Data";
        m["rationale"] = "No session data available. Import GPS data to receive recommendations.";
        m["recommended_intensity"] = "UNKNOWN";
        m["priority_color"] = "GRAY";
        m["confidence"] = 0.0;
        m["scenario"] = "NO_DATA";
        m["generated_at"] = now.toIso8601String();
        return m;
    }
    const auto refs = loadRowRefs(rows);
    const EnhancedAcwr acwrFigures = CoreLoadMetrics::enhancedACWR(LoadRowRefs(refs), now);
    const double acwr = acwrFigures.combinedAcwr;
    const double fatigue = CoreLoadMetrics::calculateFatigueIndexAt(refs, lastSessionDate, now);
    const double recovery = CoreLoadMetrics::calculateRecoveryScoreAt(refs, lastSessionDate, now);
    std::optional<std::vector<LoadTrendData>> trends;
    // With fewer than 14 rows the weekly change stays unknown and cannot trigger a spike or drop.
    if (rows.size() >= 14) trends = LoadTrends::calculateWeeklyTrends(rows, 4);
    const double confidence = calculateConfidence(rows);

    std::optional<double> change;
    // Points run from the oldest week to the newest, so the last one holds the change of the
    // newest week with rows against the point before it. The first point has no change, hence the
    // need for two.
    if (trends && trends->size() >= 2) change = trends->back().changePercent;
    const Scenario* s = scenarioOf(acwr, fatigue, recovery, change);

    m["recommendation"] = s->title;
    // The 0 never reaches the text: only the spike and drop sentences print the change, and those
    // rules need a known one.
    m["rationale"] = rationaleOf(s, acwr, fatigue, recovery, change.value_or(0));
    m["recommended_intensity"] = s->intensity;
    m["priority_color"] = s->color;
    m["confidence"] = confidence;
    m["scenario"] = s->code;
    m["generated_at"] = now.toIso8601String();
    m["acwr"] = acwr;
    m["fatigue_index"] = fatigue;
    m["recovery_score"] = recovery;
    m["risk_level"] = acwrFigures.riskLevel;
    return m;
}

double LoadRecommendations::calculateConfidence(const std::vector<SessionDataModel>& rows) {
    if (rows.empty()) return 0.0;
    const size_t n = rows.size();
    // The row count sets the base and the age of the newest row adjusts it: 30 rows, the newest 2
    // days old, give 95 + 5 = 100; 5 rows, the newest 20 days old, give 50 - 15 = 35.
    double c = n >= 28 ? 95 : n >= 14 ? 80 : n >= 7 ? 65 : 50;
    // A first row without a date leaves the base as it is, as does an age of 4 to 14 days.
    if (const auto d = loadRowDate(rows.front())) {
        const int64_t days = Clock::instance().now().difference(*d).inDays();
        if (days <= 3) c += 5;
        else if (days > 14) c -= 15;
    }
    return std::clamp(c, 0.0, 100.0);
}

} // namespace kv
