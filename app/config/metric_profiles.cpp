/*
 * Builds the built-in metric profiles and answers which columns to show and how to group them for
 * choosing. Each sport profile is a copy of the general one with its own id, highlight metrics,
 * columns, thresholds and speed bands laid over it, so whatever the copy does not name comes from
 * the general profile. Presets, column lists and profiles are function-local statics: they are
 * built on first use, later calls share the same constant object, and a profile pulls in the
 * presets it needs. The selection and grouping functions at the end read these profiles and return
 * new lists without changing anything.
 */
#include "app/config/metric_profiles.h"

#include <stdexcept>

namespace kv {

namespace {

// Starts from the default thresholds and replaces only the four speeds (in m/s) and the label.
// Other settings, such as the metabolic power limit hmldWkg, keep their default, so a change to
// the defaults reaches every sport. The four doubles sit next to each other in the order sprint,
// HSR, activity, jog/run boundary; the compiler cannot notice two of them swapped.
MetricThresholds sportThresholds(double sprint, double hsr, double activity, double jogRun, const char* label) {
    return MetricThresholds::defaults().copyWith({.sprintThresholdMs = sprint,
                                                  .hsrThresholdMs = hsr,
                                                  .activityThresholdMs = activity,
                                                  .jogRunBoundaryMs = jogRun,
                                                  .label = QString::fromUtf8(label)});
}

// Takes the bands in the order given and does not sort or check them. The callers list them from
// slow to fast, with each band's upper bound equal to the next one's lower bound, so that no speed
// falls between two bands.
SpeedBandScheme bands(std::initializer_list<SpeedBand> list) { return SpeedBandScheme{std::vector<SpeedBand>(list)}; }

// Leaving out the upper bound stores nullopt, which makes the band open-ended. The schemes here
// use this for their fastest band, so 9 m/s in soccer still falls into "Sprint", which starts at
// 7.
SpeedBand band(const char* name, double min, std::optional<double> max = std::nullopt) {
    return SpeedBand{QString::fromUtf8(name), min, max};
}

// The columns and thresholds are copied into the profile, while the band scheme is taken by value
// and moved in. The full column catalogue and the intensity bands are not named in the copy, so
// they stay those of the general profile.
MetricProfile sportProfile(const char* sport, const MetricThresholds& thresholds, const MetricColumns& columns,
                           SpeedBandScheme speedBands) {
    // One string serves as profile id, sport value and lookup key. It must match the key under
    // which sportMetricProfiles stores the result, because that key is written separately there.
    const QString key = QString::fromUtf8(sport);
    // The lookup gives null for a sport without a configuration; the profile then gets an empty
    // highlight list instead of failing.
    const auto* config = sportConfigs().find(key);
    return generalMetricProfile().copyWith({.id = key,
                                            .sport = key,
                                            .highlightMetrics = config ? config->highlightMetrics : std::vector<HighlightMetricDef>{},
                                            .visibleColumns = columns,
                                            .thresholds = thresholds,
                                            .speedBands = std::move(speedBands)});
}

// Every column key of the catalogue belongs to exactly one group, 46 keys in eight groups; the
// tests compare the two sets, so a new catalogue column also needs a place here. The order of
// groups and keys is the order callers receive.
const KeyedList<QStringList>& catalogGroups() {
    // The title "SPORT-SPECIFIC" is also the marker that catalogGroupsForPreferredSports compares
    // with. Renaming it here alone would turn the filtering off without any error.
    static const KeyedList<QStringList> groups{
        {QStringLiteral("DISTANCE"),
         {"total_distance_m", "distance_per_min", "hmld_distance_m", "hmld_percentage", "hmld_per_min",
          "activity_distance_2ms", "activity_percentage", "hsr_distance_m", "hsr_efforts", "sprint_distance_m",
          "sprint_efforts", "explosive_distance_m"}},
        {QStringLiteral("SPEED"), {"max_speed_ms", "personal_max_percentage", "above_90_percent_max"}},
        {QStringLiteral("ACCELERATION"),
         {"accelerations_3ms", "accelerations_per_min", "max_acceleration", "decelerations_3ms"}},
        {QStringLiteral("INTENSITY"), {"hie_count", "hie_per_min"}},
        {QStringLiteral("SCORES"), {"load_score", "fatigue_index", "recovery_score"}},
        {QStringLiteral("POWER & IMPACT"),
         {"power_play_count", "impact_count", "distance_to_max_speed_m", "momentum_peak", "energy_kcal",
          "player_load"}},
        {QStringLiteral("METABOLIC"), {"metabolic_power_avg", "work_ratio"}},
        {QStringLiteral("SPORT-SPECIFIC"),
         {"acceleration_index", "jump_count", "jump_load", "rhie_bout_count", "movement_area_m2", "cod_count",
          "cod_severity_avg", "lateral_movement_distance_m", "collision_load", "peak_distance_1min_m",
          "peak_distance_3min_m", "peak_distance_5min_m", "time_on_pitch_seconds", "bowling_delivery_count"}},
    };
    return groups;
}

} // namespace

// Both the sprint and the HSR value return as band edges in the rugby profile (5 and 7 m/s). The
// edges are separate literals there, and the same holds for the other sports, so a changed preset
// needs its bands changed too.
const MetricThresholds& rugbySeniorThresholds() {
    static const auto t = sportThresholds(7.0, 5.0, 2.0, 4.0, "Rugby Union (Senior, Men)");
    return t;
}
// Activity and HSR start at the same speed here, 1.67 m/s, so the three netball bands have edges
// only at 1.67 and 4.17. The jog/run boundary of 2.92 is not a band edge.
const MetricThresholds& netballSeniorThresholds() {
    static const auto t = sportThresholds(4.17, 1.67, 1.67, 2.92, "Netball (Senior)");
    return t;
}
const MetricThresholds& soccerSeniorThresholds() {
    static const auto t = sportThresholds(7.0, 5.5, 2.0, 4.0, "Soccer (Senior)");
    return t;
}
// The jog/run boundary and the HSR threshold are both 5.28 m/s, which is also where the first
// hockey band ends. The further edge at 6.67 exists only in the bands and has no threshold.
const MetricThresholds& hockeySeniorThresholds() {
    static const auto t = sportThresholds(8.33, 5.28, 2.0, 5.28, "Field Hockey (Senior)");
    return t;
}
const MetricThresholds& cricketSeniorThresholds() {
    static const auto t = sportThresholds(6.5, 5.0, 2.0, 3.5, "Cricket (Senior)");
    return t;
}

// Looks the keys up one by one, so the result has the order of the list, and a key given twice
// gives its column twice.
MetricColumns _columns(const QStringList& keys) {
    MetricColumns out;
    out.reserve(keys.size());
    for (const auto& key : keys) {
        auto c = metricColumnForKey(key);
        // A misspelt key in one of the lists below stops with the key's name instead of quietly
        // losing a column. When this happens while a static list is being built, that static stays
        // uninitialised and the next call tries again and throws again.
        if (!c) throw std::logic_error("Unknown metric column: " + key.toStdString());
        out.push_back(std::move(c));
    }
    return out;
}

// The list is resolved against the column catalogue once, on the first call. Its order is the
// display order, and it also decides which sports sportsForMetricKey reports for a key, so adding
// or removing a key here changes the SPORT-SPECIFIC group as well.
const MetricColumns& rugbyColumns() {
    static const auto c = _columns({"total_distance_m", "hsr_distance_m", "sprint_distance_m", "impact_count",
                                    "collision_load", "rhie_bout_count", "distance_to_max_speed_m", "accelerations_3ms",
                                    "decelerations_3ms", "cod_count", "peak_distance_3min_m", "max_speed_ms",
                                    "momentum_peak", "player_load"});
    return c;
}
const MetricColumns& netballColumns() {
    static const auto c = _columns({"total_distance_m", "player_load", "acceleration_index", "accelerations_3ms",
                                    "decelerations_3ms", "cod_count", "lateral_movement_distance_m", "jump_count",
                                    "jump_load", "movement_area_m2", "hie_count", "distance_per_min", "impact_count",
                                    "energy_kcal"});
    return c;
}
const MetricColumns& soccerColumns() {
    static const auto c = _columns({"total_distance_m", "distance_per_min", "hsr_distance_m", "sprint_distance_m",
                                    "sprint_efforts", "accelerations_3ms", "decelerations_3ms", "cod_count",
                                    "metabolic_power_avg", "movement_area_m2", "peak_distance_3min_m", "max_speed_ms",
                                    "player_load"});
    return c;
}
const MetricColumns& hockeyColumns() {
    static const auto c = _columns({"total_distance_m", "distance_per_min", "time_on_pitch_seconds", "hsr_distance_m",
                                    "sprint_distance_m", "accelerations_per_min", "accelerations_3ms",
                                    "decelerations_3ms", "cod_count", "movement_area_m2", "peak_distance_3min_m",
                                    "hie_count", "max_speed_ms", "player_load"});
    return c;
}
const MetricColumns& cricketColumns() {
    static const auto c = _columns({"total_distance_m", "distance_per_min", "sprint_distance_m", "sprint_efforts",
                                    "bowling_delivery_count", "accelerations_3ms", "max_speed_ms", "recovery_score",
                                    "energy_kcal", "player_load"});
    return c;
}

const MetricProfile& generalMetricProfile() {
    // The visible columns come from a list of their own, not from the catalogue in allColumns, and
    // the two can describe the same key differently: total distance is "Distance" in km here but
    // "Total Distance" in the catalogue. This initialiser must not call sportMetricProfiles, which
    // needs this object while it is being built; re-entering a static that is still initialising
    // is undefined behaviour.
    static const MetricProfile profile{
        .id = QStringLiteral("general"),
        .sport = std::nullopt,
        .highlightMetrics = {},
        .visibleColumns = playertekColumns(),
        .allColumns = allMetricColumns(),
        .thresholds = MetricThresholds::defaults(),
        .speedBands = bands({band("Walking", 0, 2), band("Jogging", 2, 4), band("Running", 4, 5.5),
                             band("HSR", 5.5, 7), band("Sprint", 7)}),
        .intensity = IntensityBands{},
    };
    return profile;
}

const KeyedList<MetricProfile>& sportMetricProfiles() {
    // The entry order is visible outside, since sportsForMetricKey reports sports in it. Each
    // entry names its sport twice, as list key and as argument of sportProfile, and the two must
    // be equal.
    static const KeyedList<MetricProfile> profiles{
        {QStringLiteral("rugby"),
         sportProfile("rugby", rugbySeniorThresholds(), rugbyColumns(),
                      bands({band("Walking", 0, 2), band("Jogging", 2, 4), band("Running", 4, 5), band("HSR", 5, 7),
                             band("Sprint", 7)}))},
        {QStringLiteral("netball"),
         sportProfile("netball", netballSeniorThresholds(), netballColumns(),
                      bands({band("Band 1", 0, 1.67), band("Band 2", 1.67, 4.17), band("Band 3", 4.17)}))},
        {QStringLiteral("soccer"),
         sportProfile("soccer", soccerSeniorThresholds(), soccerColumns(),
                      bands({band("Walking", 0, 2), band("Jogging", 2, 4), band("Running", 4, 5.5),
                             band("HSR", 5.5, 7), band("Sprint", 7)}))},
        {QStringLiteral("hockey"),
         sportProfile("hockey", hockeySeniorThresholds(), hockeyColumns(),
                      bands({band("Low-speed", 0, 5.28), band("HSR", 5.28, 6.67), band("VHSR", 6.67, 8.33),
                             band("Sprint", 8.33)}))},
        {QStringLiteral("cricket"),
         sportProfile("cricket", cricketSeniorThresholds(), cricketColumns(),
                      bands({band("Walking", 0, 2), band("Jogging", 2, 3.5), band("Running", 3.5, 5),
                             band("HSR", 5, 6.5), band("Sprint", 6.5)}))},
    };
    return profiles;
}

MetricColumns effectiveMetricColumns(const MetricProfile& profile, const QSet<QString>& selectedKeys,
                                     bool hasSessionSelection, bool hasUserPreferences) {
    // Without a saved selection the key set is ignored, even when it is not empty. The flags are
    // needed because an empty set alone could mean either "nothing saved" or "everything switched
    // off"; with a flag set, an empty set gives no columns.
    if (!hasSessionSelection && !hasUserPreferences) return profile.visibleColumns;
    MetricColumns out;
    // Walking the catalogue instead of the set gives a stable order, as a QSet has none, and drops
    // keys the catalogue does not know. For soccer, {max_speed_ms, total_distance_m, not_a_metric}
    // becomes total distance, then maximum speed.
    for (const auto& c : profile.allColumns) {
        if (selectedKeys.contains(c->key)) out.push_back(c);
    }
    return out;
}

QStringList sportsForMetricKey(const QString& key) {
    QStringList sports;
    // Only the default visible columns count, not the full catalogue, which every profile shares.
    // For cod_count the result is rugby, netball, soccer and hockey, because the cricket list
    // leaves it out.
    for (const auto& [sport, profile] : sportMetricProfiles()) {
        for (const auto& c : profile.visibleColumns) {
            if (c->key == key) {
                sports << sport;
                // One match is enough; stopping here also keeps a sport from being listed twice.
                break;
            }
        }
    }
    return sports;
}

// Works through the groups in their fixed order and filters just one of them. With cricket as the
// only preferred sport that group shrinks from 14 keys to four: bowling_delivery_count, which
// cricket shows, and cod_severity_avg, peak_distance_1min_m and peak_distance_5min_m, which no
// sport shows.
KeyedList<QStringList> catalogGroupsForPreferredSports(const QSet<QString>& preferredSports) {
    KeyedList<QStringList> out;
    for (const auto& [title, keys] : catalogGroups()) {
        // An empty set means that no preference was given, so nothing is hidden.
        if (title != QLatin1String("SPORT-SPECIFIC") || preferredSports.isEmpty()) {
            out.insert(title, keys);
            continue;
        }
        QStringList kept;
        for (const auto& key : keys) {
            const QStringList sports = sportsForMetricKey(key);
            // Starts as true for a metric that no sport shows. Otherwise such a metric could not
            // be reached once a sport is preferred.
            bool keep = sports.isEmpty();
            // One preferred sport among those that show the metric is enough. The names are
            // compared exactly, including upper and lower case.
            for (const auto& s : sports) keep = keep || preferredSports.contains(s);
            if (keep) kept << key;
        }
        // The group goes in under its title whatever was kept, so callers can look up all eight
        // titles for any set of sports.
        out.insert(title, kept);
    }
    return out;
}

} // namespace kv
