/*
 * Holds one table of threshold values per age group and derives everything else from it. A name is
 * resolved to a table row, which is either turned into a full threshold set or compared with the
 * senior row to get scaling ratios. Scaling works on whatever set the caller passes in, so its
 * result is generally not the same as the group's own preset.
 */
#include "app/models/load_management/metric_threshold_presets.h"

#include <array>

namespace kv {

namespace {

// The table fills these fields by position, so a changed order here silently shifts the numbers
// unless every row is changed with it.
struct PresetRow {
    const char* name;
    const char* label;
    double sprint, hsr, activity, jogRun, highAccel, highDecel, zone2, zone3, hmld, ppVelocity, ppAccel,
        impactDecel, impactG;
};

// The order is visible to callers through getPresets and getAgeGroupNames. Senior must remain
// last, because seniorRow takes the final entry as the reference for all ratios.
constexpr std::array<PresetRow, 17> kRows{{
    {"U6", "Under 6", 2.5, 1.4, 0.8, 1.1, 2.0, 2.0, 1.5, 2.5, 17.0, 2.0, 0.6, 1.5, 3.0},
    {"U7", "Under 7", 2.6, 1.45, 0.8, 1.15, 2.1, 2.1, 1.6, 2.6, 17.5, 2.1, 0.62, 1.6, 3.15},
    {"U8", "Under 8", 2.7, 1.5, 0.8, 1.2, 2.2, 2.2, 1.7, 2.7, 18.0, 2.2, 0.65, 1.7, 3.3},
    {"U9", "Under 9", 2.85, 1.6, 0.85, 1.25, 2.25, 2.25, 1.75, 2.75, 18.5, 2.25, 0.67, 1.75, 3.45},
    {"U10", "Under 10", 3.0, 1.7, 0.9, 1.3, 2.3, 2.3, 1.8, 2.8, 19.0, 2.3, 0.7, 1.8, 3.6},
    {"U11", "Under 11", 3.1, 1.75, 0.95, 1.35, 2.4, 2.4, 1.9, 2.9, 19.5, 2.4, 0.75, 1.9, 3.8},
    {"U12", "Under 12", 3.2, 1.8, 1.0, 1.4, 2.5, 2.5, 2.0, 3.0, 20.0, 2.5, 0.8, 2.0, 4.0},
    {"U13", "Under 13", 3.35, 1.9, 1.1, 1.5, 2.5, 2.5, 2.0, 3.0, 21.0, 2.65, 0.82, 2.1, 4.2},
    {"U14", "Under 14", 3.5, 2.0, 1.2, 1.6, 2.5, 2.5, 2.0, 3.0, 22.0, 2.8, 0.85, 2.25, 4.5},
    {"U15", "Under 15", 3.65, 2.1, 1.25, 1.7, 2.65, 2.65, 2.25, 3.25, 22.75, 2.9, 0.87, 2.37, 4.75},
    {"U16", "Under 16", 3.8, 2.2, 1.3, 1.8, 2.8, 2.8, 2.5, 3.5, 23.5, 3.0, 0.9, 2.5, 5.0},
    {"U17", "Under 17", 3.95, 2.3, 1.35, 1.85, 2.9, 2.9, 2.5, 3.5, 24.25, 3.12, 0.92, 2.57, 5.2},
    {"U18", "Under 18", 4.1, 2.4, 1.4, 1.9, 3.0, 3.0, 2.5, 3.5, 25.0, 3.25, 0.95, 2.65, 5.4},
    {"U19", "Under 19", 4.2, 2.45, 1.45, 1.95, 3.0, 3.0, 2.75, 3.75, 25.2, 3.37, 0.97, 2.7, 5.55},
    {"U20", "Under 20", 4.25, 2.46, 1.46, 1.96, 3.0, 3.0, 2.81, 3.81, 25.27, 3.4, 0.97, 2.71, 5.57},
    {"U21", "Under 21", 4.3, 2.47, 1.47, 1.97, 3.0, 3.0, 2.87, 3.87, 25.35, 3.43, 0.98, 2.72, 5.6},
    {"Senior", "Senior / Adult", 4.4, 2.5, 1.5, 2.0, 3.0, 3.0, 3.0, 4.0, 25.5, 3.5, 1.0, 2.75, 5.7},
}};

const PresetRow& seniorRow() { return kRows.back(); }

// Matching is exact and case-sensitive, so "u12" finds nothing. The three aliases lead to the
// senior row itself, and a preset fetched through them is therefore named "Senior". Null means
// unknown, and callers have to check for it.
const PresetRow* rowOf(const QString& name) {
    if (name == QLatin1String("Amateur") || name == QLatin1String("Professional") || name == QLatin1String("Masters"))
        return &seniorRow();
    for (const auto& r : kRows) {
        if (name == QLatin1String(r.name)) return &r;
    }
    return nullptr;
}

MetricThresholds presetOf(const PresetRow& r) {
    MetricThresholds t;
    // Both modes are fixed, yet the percentages of maximum speed are filled in as well. These and
    // the two constants further down are the same for each group; the rest comes from the row.
    t.sprintMode = ThresholdMode::fixed;
    t.hsrMode = ThresholdMode::fixed;
    t.sprintThresholdMs = r.sprint;
    t.hsrThresholdMs = r.hsr;
    t.activityThresholdMs = r.activity;
    t.jogRunBoundaryMs = r.jogRun;
    t.sprintPercentOfMax = 70;
    t.hsrPercentOfMax = 55;
    t.highAccelMs2 = r.highAccel;
    t.highDecelMs2 = r.highDecel;
    t.accelZone2Ms2 = r.zone2;
    t.accelZone3Ms2 = r.zone3;
    t.hmldWkg = r.hmld;
    t.powerPlayVelocityMs = r.ppVelocity;
    t.powerPlayAccelMs2 = r.ppAccel;
    t.impactDecelMs2 = r.impactDecel;
    t.impactThresholdG = r.impactG;
    t.impactMinSpeedDropMs = 0.83;
    t.ecms = 0.9;
    t.ageGroupPreset = QString::fromLatin1(r.name);
    t.label = QString::fromLatin1(r.label);
    return t;
}

// A senior value of zero gives a ratio of 1.0, which leaves the threshold as it is instead of
// dividing by zero.
double shareOfSenior(double group, double senior) { return senior == 0 ? 1.0 : group / senior; }

} // namespace

KeyedList<MetricThresholds> MetricThresholdPresets::getPresets() {
    KeyedList<MetricThresholds> out;
    for (const auto& r : kRows) out.insert(QString::fromLatin1(r.name), presetOf(r));
    return out;
}

std::optional<MetricThresholds> MetricThresholdPresets::getPresetByAgeGroup(const QString& name) {
    const PresetRow* r = rowOf(name);
    if (!r) return std::nullopt;
    return presetOf(*r);
}

QStringList MetricThresholdPresets::getAgeGroupNames() {
    QStringList names;
    for (const auto& r : kRows) names << QString::fromLatin1(r.name);
    return names;
}

double MetricThresholdPresets::speedScaleFactor(const QString& name) {
    if (name.isEmpty()) return 1.0;
    const PresetRow* r = rowOf(name);
    if (!r) return 1.0;
    // For U12 this is 3.2 / 4.4, about 0.727. For the senior row and its aliases a number is
    // divided by itself, which gives exactly 1.0.
    return r->sprint / seniorRow().sprint;
}

MetricThresholds MetricThresholdPresets::scaleThresholdsForAge(const MetricThresholds& t, const QString& name) {
    const double factor = speedScaleFactor(name);
    // The exact comparison also catches empty and unknown names. Past this line the name is known
    // to have a row, which is what allows rowOf to be dereferenced without a check.
    if (factor == 1.0) return t;
    const PresetRow& g = *rowOf(name);
    const PresetRow& s = seniorRow();
    // Speeds share the sprint factor instead of using their own columns: an HSR threshold of 2.5
    // becomes about 1.82 for U12, where the preset says 1.8. Fields not named here, such as
    // hmldWkg, the label and the id, keep the given set's values. Designated initialisers must
    // follow the declaration order of the fields.
    return t.copyWith({
        .sprintThresholdMs = t.sprintThresholdMs * factor,
        .hsrThresholdMs = t.hsrThresholdMs * factor,
        .activityThresholdMs = t.activityThresholdMs * factor,
        .jogRunBoundaryMs = t.jogRunBoundaryMs * factor,
        .highAccelMs2 = t.highAccelMs2 * shareOfSenior(g.highAccel, s.highAccel),
        .highDecelMs2 = t.highDecelMs2 * shareOfSenior(g.highDecel, s.highDecel),
        .accelZone2Ms2 = t.accelZone2Ms2 * shareOfSenior(g.zone2, s.zone2),
        .accelZone3Ms2 = t.accelZone3Ms2 * shareOfSenior(g.zone3, s.zone3),
        .powerPlayVelocityMs = t.powerPlayVelocityMs * factor,
        .powerPlayAccelMs2 = t.powerPlayAccelMs2 * shareOfSenior(g.ppAccel, s.ppAccel),
        .impactDecelMs2 = t.impactDecelMs2 * shareOfSenior(g.impactDecel, s.impactDecel),
        .ageGroupPreset = name,
    });
}

} // namespace kv
