/*
 * Creates, reads, writes and compares one coach's alert settings. Reading starts from the defaults
 * and overwrites only what the map supplies, so a sparse map still gives a full set of settings.
 * The text functions wrap the map functions, adding the parsing and the check for an object.
 * Equality and hash cover the same settings and must be changed together.
 */
#include "app/models/coach_preferences.h"

#include "app/models/record_support.h"
#include "platform/base/number_format.h"

namespace kv {

QString CoachPreferences::preferenceKey(const QString& coachId) {
    return QStringLiteral("coach_preferences_") + coachId;
}

CoachPreferences CoachPreferences::defaults(const QString& coachId, const Clock& clock) {
    CoachPreferences p{.coachId = coachId};
    // Replaces the member default, which reads the global clock, so that the clock passed in
    // decides the time.
    p.createdAt = clock.now().toLocal();
    return p;
}

CoachPreferences CoachPreferences::fromJson(const Json& map, const Clock& clock) {
    // The coach id is the one key that must be present; whatever else is missing keeps the value
    // set here.
    CoachPreferences p = defaults(row::reqString(map, "coach_id"), clock);
    p.defaultTeamId = row::optString(map, "default_team_id");
    // Assigns only when a value came back: a map with "acwr_high_threshold": 2 sets 2.0, while one
    // without the key, or with null, keeps 1.5.
    auto num = [&map](const char* key, double& field) {
        if (auto v = row::optDouble(map, key)) field = *v;
    };
    auto flag = [&map](const char* key, bool& field) {
        if (auto v = row::optBool(map, key)) field = *v;
    };
    num("acwr_low_threshold", p.acwrLowThreshold);
    num("acwr_optimal_min", p.acwrOptimalMin);
    num("acwr_optimal_max", p.acwrOptimalMax);
    num("acwr_high_threshold", p.acwrHighThreshold);
    num("fatigue_moderate", p.fatigueModerate);
    num("fatigue_high", p.fatigueHigh);
    num("recovery_low", p.recoveryLow);
    num("recovery_moderate", p.recoveryModerate);
    flag("enable_acwr_alerts", p.enableACWRAlerts);
    flag("enable_fatigue_alerts", p.enableFatigueAlerts);
    flag("enable_recovery_alerts", p.enableRecoveryAlerts);
    flag("enable_load_spike_alerts", p.enableLoadSpikeAlerts);
    num("load_spike_threshold", p.loadSpikeThreshold);
    // Falls back to the clock when no creation time is stored, whereas a missing update time stays
    // empty.
    p.createdAt = rec::timeOrNow(map, "created_at", clock);
    p.updatedAt = row::optDateTime(map, "updated_at");
    return p;
}

CoachPreferences CoachPreferences::fromJsonString(const QString& text, const Clock& clock) {
    const Json map = parseJson(text);
    // An array such as [1] parses without error but has no keys to look up, so it is refused
    // before fromJson runs.
    if (!map.is_object()) throw FormatException("Coach preferences: expected a JSON object");
    return fromJson(map, clock);
}

Json CoachPreferences::toJson() const {
    Json j = Json::object();
    j["coach_id"] = coachId;
    // An absent team is written as null, which fromJson reads back as absent, so the map has the
    // same seventeen keys either way.
    j["default_team_id"] = row::opt(defaultTeamId);
    j["acwr_low_threshold"] = acwrLowThreshold;
    j["acwr_optimal_min"] = acwrOptimalMin;
    j["acwr_optimal_max"] = acwrOptimalMax;
    j["acwr_high_threshold"] = acwrHighThreshold;
    j["fatigue_moderate"] = fatigueModerate;
    j["fatigue_high"] = fatigueHigh;
    j["recovery_low"] = recoveryLow;
    j["recovery_moderate"] = recoveryModerate;
    j["enable_acwr_alerts"] = enableACWRAlerts;
    j["enable_fatigue_alerts"] = enableFatigueAlerts;
    j["enable_recovery_alerts"] = enableRecoveryAlerts;
    j["enable_load_spike_alerts"] = enableLoadSpikeAlerts;
    j["load_spike_threshold"] = loadSpikeThreshold;
    j["created_at"] = createdAt.toIso8601String();
    j["updated_at"] = row::opt(updatedAt);
    return j;
}

QString CoachPreferences::toJsonString() const { return jsonText(toJson()); }

bool CoachPreferences::operator==(const CoachPreferences& o) const {
    // The doubles are compared exactly, so a NaN in one of them makes a value unequal even to
    // itself. A new setting has to be added here and in hashCode, fromJson and toJson.
    return coachId == o.coachId && defaultTeamId == o.defaultTeamId && acwrLowThreshold == o.acwrLowThreshold &&
           acwrOptimalMin == o.acwrOptimalMin && acwrOptimalMax == o.acwrOptimalMax &&
           acwrHighThreshold == o.acwrHighThreshold && fatigueModerate == o.fatigueModerate &&
           fatigueHigh == o.fatigueHigh && recoveryLow == o.recoveryLow && recoveryModerate == o.recoveryModerate &&
           enableACWRAlerts == o.enableACWRAlerts && enableFatigueAlerts == o.enableFatigueAlerts &&
           enableRecoveryAlerts == o.enableRecoveryAlerts && enableLoadSpikeAlerts == o.enableLoadSpikeAlerts &&
           loadSpikeThreshold == o.loadSpikeThreshold;
}

size_t CoachPreferences::hashCode() const {
    // Keep this list matched to operator==, otherwise two equal values could hash differently.
    return rec::hashAll(coachId, defaultTeamId, acwrLowThreshold, acwrOptimalMin, acwrOptimalMax, acwrHighThreshold,
                        fatigueModerate, fatigueHigh, recoveryLow, recoveryModerate, enableACWRAlerts,
                        enableFatigueAlerts, enableRecoveryAlerts, enableLoadSpikeAlerts, loadSpikeThreshold);
}

QString CoachPreferences::toString() const {
    // Shows a selection of the settings; numToString keeps a decimal on whole numbers, so 75
    // appears as 75.0.
    return QStringLiteral("CoachPreferences(coachId: ") + coachId + QStringLiteral(", acwrOptimal: ") +
           numToString(acwrOptimalMin) + QLatin1Char('-') + numToString(acwrOptimalMax) +
           QStringLiteral(", acwrHigh: ") + numToString(acwrHighThreshold) + QStringLiteral(", fatigueHigh: ") +
           numToString(fatigueHigh) + QStringLiteral(", recoveryLow: ") + numToString(recoveryLow) +
           QLatin1Char(')');
}

} // namespace kv
