/*
 * Reads and writes sets of metric limits as JSON, and derives, compares and hashes them. One table
 * of member pointers drives row reading, row writing, equality and hashing, so those four cover
 * the same numbers. The audit map and the patch copy list their fields by hand and must be
 * extended separately when a number is added. For a computed row the path is resolvedForPlayer,
 * then toAuditMap, and later usedBy to recover the set.
 */
#include "app/models/metric_thresholds.h"

#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <QHash>

#include <array>

namespace kv {

namespace {

// Ties a JSON key to the member that holds its value, so a loop can read or write any of the
// numbers through f.member.
struct RealField {
    const char* key;
    double MetricThresholds::*member;
};

// Table order: the order of the JSON form.
const std::array<RealField, 17> kRealFields{{
    {"sprint_threshold_ms", &MetricThresholds::sprintThresholdMs},
    {"hsr_threshold_ms", &MetricThresholds::hsrThresholdMs},
    {"activity_threshold_ms", &MetricThresholds::activityThresholdMs},
    {"jog_run_boundary_ms", &MetricThresholds::jogRunBoundaryMs},
    {"sprint_percent_of_max", &MetricThresholds::sprintPercentOfMax},
    {"hsr_percent_of_max", &MetricThresholds::hsrPercentOfMax},
    {"high_accel_ms2", &MetricThresholds::highAccelMs2},
    {"high_decel_ms2", &MetricThresholds::highDecelMs2},
    {"accel_zone2_ms2", &MetricThresholds::accelZone2Ms2},
    {"accel_zone3_ms2", &MetricThresholds::accelZone3Ms2},
    {"hmld_wkg", &MetricThresholds::hmldWkg},
    {"power_play_velocity_ms", &MetricThresholds::powerPlayVelocityMs},
    {"power_play_accel_ms2", &MetricThresholds::powerPlayAccelMs2},
    {"impact_decel_ms2", &MetricThresholds::impactDecelMs2},
    {"impact_threshold_g", &MetricThresholds::impactThresholdG},
    {"impact_min_speed_drop_ms", &MetricThresholds::impactMinSpeedDropMs},
    {"ecms", &MetricThresholds::ecms},
}};

// Absent, null or unknown text gives fixed, and the match is case-sensitive. Only the row spelling
// is recognised: "percentOfMax", the value name, also reads as fixed. A value that is not text
// throws.
ThresholdMode readMode(const Json& map, const char* key) {
    const auto text = row::optString(map, key);
    return text && *text == QLatin1String("percent_of_max") ? ThresholdMode::percentOfMax : ThresholdMode::fixed;
}

} // namespace

// The spelling that readMode understands, used for rows that will be read back.
QString thresholdModeRowText(ThresholdMode mode) {
    return mode == ThresholdMode::percentOfMax ? QStringLiteral("percent_of_max") : QStringLiteral("fixed");
}

// The spelling used in audit maps and in toString; it differs from the row text for percentOfMax
// only.
QString thresholdModeName(ThresholdMode mode) {
    return mode == ThresholdMode::percentOfMax ? QStringLiteral("percentOfMax") : QStringLiteral("fixed");
}

QString toString(ThresholdMode mode) { return QStringLiteral("ThresholdMode.") + thresholdModeName(mode); }

MetricThresholds MetricThresholds::fromJson(const Json& map) {
    if (!map.is_object()) throw RowFormatException("thresholds", std::string("expected Map, got ") + row::kindName(map));
    MetricThresholds t;
    t.id = row::optString(map, "id");
    t.teamId = row::optString(map, "team_id");
    t.sessionId = row::optString(map, "session_id");
    t.sprintMode = readMode(map, "sprint_mode");
    t.hsrMode = readMode(map, "hsr_mode");
    for (const auto& f : kRealFields) {
        // The member is overwritten only when a number is present, so a missing or null key keeps
        // the built-in default. A value of another kind, such as the text "2.5", throws.
        if (auto v = row::optDouble(map, f.key)) t.*f.member = *v;
    }
    t.ageGroupPreset = row::optString(map, "age_group_preset");
    t.label = row::optString(map, "label");
    // Unlike the other fields, an unreadable time does not fail the whole row; the field just
    // stays empty.
    t.createdAt = row::tryDateTime(map, "created_at");
    t.updatedAt = row::tryDateTime(map, "updated_at");
    return t;
}

// Key order follows the order of assignment here, and the tests compare the dumped text. The
// creation and update times are not written, so a round trip through JSON loses them.
Json MetricThresholds::toJson() const {
    Json j = Json::object();
    // The id key is left out when unset, while the other empty fields are written as null.
    if (id) j["id"] = *id;
    j["team_id"] = row::opt(teamId);
    j["session_id"] = row::opt(sessionId);
    j["sprint_mode"] = thresholdModeRowText(sprintMode);
    j["hsr_mode"] = thresholdModeRowText(hsrMode);
    for (const auto& f : kRealFields) j[f.key] = this->*f.member;
    j["age_group_preset"] = row::opt(ageGroupPreset);
    j["label"] = row::opt(label);
    return j;
}

MetricThresholds MetricThresholds::fromJsonString(const QString& text) {
    const Json j = parseJson(text);
    if (!j.is_object()) throw RowFormatException("thresholds", std::string("expected Map, got ") + row::kindName(j));
    return fromJson(j);
}

QString MetricThresholds::toJsonString() const { return jsonText(toJson()); }

// The key order is its own, not that of the table, and a test pins it. The id, team, session and
// label are left out, so usedBy cannot give them back.
Json MetricThresholds::toAuditMap() const {
    Json j = Json::object();
    j["sprint_threshold_ms"] = sprintThresholdMs;
    j["hsr_threshold_ms"] = hsrThresholdMs;
    j["activity_threshold_ms"] = activityThresholdMs;
    j["jog_run_boundary_ms"] = jogRunBoundaryMs;
    j["high_accel_ms2"] = highAccelMs2;
    j["high_decel_ms2"] = highDecelMs2;
    j["accel_zone2_ms2"] = accelZone2Ms2;
    j["accel_zone3_ms2"] = accelZone3Ms2;
    j["hmld_wkg"] = hmldWkg;
    j["power_play_velocity_ms"] = powerPlayVelocityMs;
    j["power_play_accel_ms2"] = powerPlayAccelMs2;
    j["impact_decel_ms2"] = impactDecelMs2;
    j["impact_threshold_g"] = impactThresholdG;
    j["impact_min_speed_drop_ms"] = impactMinSpeedDropMs;
    j["ecms"] = ecms;
    j["age_group_preset"] = row::opt(ageGroupPreset);
    j["sprint_mode"] = thresholdModeName(sprintMode);
    j["hsr_mode"] = thresholdModeName(hsrMode);
    j["sprint_percent_of_max"] = sprintPercentOfMax;
    j["hsr_percent_of_max"] = hsrPercentOfMax;
    return j;
}

MetricThresholds MetricThresholds::usedBy(const Json* detailedMetrics) {
    // A null pointer, metrics that are not an object, and a missing or non-object entry all mean
    // that no set was recorded.
    if (!detailedMetrics || !detailedMetrics->is_object()) return defaults();
    auto it = detailedMetrics->find("thresholds_used");
    if (it == detailedMetrics->end() || !it->is_object()) return defaults();
    try {
        // A wrong kind throws partway through, so values already read are dropped too and no
        // half-read set gets out.
        return fromJson(*it);
    } catch (const std::exception&) {
        // A damaged audit map says nothing reliable about the set used.
        return defaults();
    }
}

MetricThresholds MetricThresholds::usedBy(const std::optional<Json>& detailedMetrics) {
    // The pointer refers into the caller's optional for the length of the call; the result is a
    // separate value.
    return usedBy(detailedMetrics ? &*detailedMetrics : nullptr);
}

// Turns percentages into speeds: a maximum of 9.0 m/s at 70 percent gives 9.0 * 70 / 100 = 6.3.
// Without a maximum above zero the stored absolute thresholds stay as they are.
MetricThresholds MetricThresholds::resolvedForPlayer(std::optional<double> personalMaxSpeed) const {
    const bool usable = personalMaxSpeed && *personalMaxSpeed > 0;
    MetricThresholds r = *this;
    if (sprintMode == ThresholdMode::percentOfMax && usable) r.sprintThresholdMs = *personalMaxSpeed * sprintPercentOfMax / 100.0;
    if (hsrMode == ThresholdMode::percentOfMax && usable) r.hsrThresholdMs = *personalMaxSpeed * hsrPercentOfMax / 100.0;
    // Both modes become fixed even when no maximum was usable, so resolving the result again
    // changes nothing.
    r.sprintMode = ThresholdMode::fixed;
    r.hsrMode = ThresholdMode::fixed;
    return r;
}

// An unset patch field keeps the current value, so a patch can replace an optional field but not
// clear it. The id, the times, impactMinSpeedDropMs and ecms have no patch field and carry over
// unchanged.
MetricThresholds MetricThresholds::copyWith(const MetricThresholdsPatch& p) const {
    MetricThresholds r = *this;
    if (p.teamId) r.teamId = p.teamId;
    if (p.sessionId) r.sessionId = p.sessionId;
    if (p.sprintMode) r.sprintMode = *p.sprintMode;
    if (p.hsrMode) r.hsrMode = *p.hsrMode;
    if (p.sprintThresholdMs) r.sprintThresholdMs = *p.sprintThresholdMs;
    if (p.hsrThresholdMs) r.hsrThresholdMs = *p.hsrThresholdMs;
    if (p.activityThresholdMs) r.activityThresholdMs = *p.activityThresholdMs;
    if (p.jogRunBoundaryMs) r.jogRunBoundaryMs = *p.jogRunBoundaryMs;
    if (p.sprintPercentOfMax) r.sprintPercentOfMax = *p.sprintPercentOfMax;
    if (p.hsrPercentOfMax) r.hsrPercentOfMax = *p.hsrPercentOfMax;
    if (p.highAccelMs2) r.highAccelMs2 = *p.highAccelMs2;
    if (p.highDecelMs2) r.highDecelMs2 = *p.highDecelMs2;
    if (p.accelZone2Ms2) r.accelZone2Ms2 = *p.accelZone2Ms2;
    if (p.accelZone3Ms2) r.accelZone3Ms2 = *p.accelZone3Ms2;
    if (p.hmldWkg) r.hmldWkg = *p.hmldWkg;
    if (p.powerPlayVelocityMs) r.powerPlayVelocityMs = *p.powerPlayVelocityMs;
    if (p.powerPlayAccelMs2) r.powerPlayAccelMs2 = *p.powerPlayAccelMs2;
    if (p.impactDecelMs2) r.impactDecelMs2 = *p.impactDecelMs2;
    if (p.impactThresholdG) r.impactThresholdG = *p.impactThresholdG;
    if (p.ageGroupPreset) r.ageGroupPreset = p.ageGroupPreset;
    if (p.label) r.label = p.label;
    return r;
}

// Compares what affects the limits and where they apply. The id, preset, label and times are
// ignored, so two differently named sets can be equal.
bool MetricThresholds::operator==(const MetricThresholds& o) const {
    if (teamId != o.teamId || sessionId != o.sessionId || sprintMode != o.sprintMode || hsrMode != o.hsrMode) return false;
    for (const auto& f : kRealFields) {
        // The comparison is exact, without tolerance; a NaN makes a set unequal even to itself.
        if (this->*f.member != o.*f.member) return false;
    }
    return true;
}

// Must cover no field that equality ignores, or equal sets could land in different hash buckets.
std::size_t MetricThresholds::hashCode() const {
    std::size_t h = 0;
    // Each step depends on the hash so far, so the same values in another order normally give
    // another result.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // An unset field still mixes in a constant, a different one for team and session.
    mix(teamId ? qHash(*teamId) : 0x51);
    mix(sessionId ? qHash(*sessionId) : 0x52);
    mix(std::size_t(sprintMode));
    mix(std::size_t(hsrMode));
    for (const auto& f : kRealFields) {
        const double v = this->*f.member;
        mix(std::hash<double>{}(v == 0.0 ? 0.0 : v)); // -0.0 == 0.0
    }
    return h;
}

// The multi-argument arg() fills all places in one pass, so a percent sign inside the preset text
// is not taken for a placeholder.
QString MetricThresholds::toString() const {
    return QStringLiteral("MetricThresholds(sprint: %1 m/s, hsr: %2 m/s, activity: %3 m/s, accel: %4 m/s², decel: %5 m/s², "
                          "hmld: %6 W/kg, impact: %7 g, preset: %8)")
        .arg(numToString(sprintThresholdMs), numToString(hsrThresholdMs), numToString(activityThresholdMs),
             numToString(highAccelMs2), numToString(highDecelMs2), numToString(hmldWkg), numToString(impactThresholdG),
             ageGroupPreset.value_or(QStringLiteral("none")));
}

} // namespace kv
