/*
 * Supplies the explanatory texts for every metric: name, unit, meaning, typical values, related
 * metrics and a sentence on the calculation. The entries are plain data in seven group functions,
 * and buildMetricsGlossary joins their results in a fixed order into one list of 53. Nothing is
 * cached or shared, so each call builds all the entries anew. The entries refer to each other by
 * key through relatedMetrics, and each key used there belongs to an entry in one of the groups, so
 * renaming a key means changing those lists as well. The formulas are text: editing a number in
 * one changes no result.
 */
#include "app/config/metrics_glossary_service.h"

namespace kv {

namespace {

using GlossaryCat = MetricCategory;
using GlossaryLevel = MetricComplexity;

// Group 1: distance.
std::vector<MetricDefinition> glossaryDistanceGroup() {
    // Designated initialisers must follow the order in which the members are declared; a member
    // left out, such as an abbreviation, keeps its default. MetricRange is filled by position: an
    // outer pair of limits, an inner pair for the usual values, two labels and sometimes a note,
    // as in 0 to 15000 around 3000 to 10000. The derived metrics here depend on each other: 900 m
    // of HMLD in 6000 m is 15 percent, in 60 minutes it is 15 m/min, and with 600 m of HSR it
    // leaves 300 m of explosive distance, which is never less than 0.
    return {
        {.key = "total_distance_m", .name = "Total Distance", .category = GlossaryCat::distance, .complexity = GlossaryLevel::basic,
         .unit = "m", .shortDescription = "Total distance covered during the session.",
         .description = "The cumulative distance traveled by the player throughout the entire session or drill, measured in meters. "
                        "This is calculated from GPS coordinates captured at 10Hz (10 times per second) and summed to provide total coverage.",
         .whyItMatters = "Total distance is the foundational metric for understanding workload. It helps coaches assess whether players are "
                         "covering appropriate ground for their position and the type of session. Monitoring this over time can reveal "
                         "fitness trends and potential overtraining.",
         .howToInterpret = "Compare against session type expectations. Training sessions typically range from 4,000-8,000m, while matches "
                           "can exceed 10,000m for field players. Back-to-back high distance sessions may indicate insufficient recovery time.",
         .typicalRange = MetricRange{0, 15000, 3000, 10000, "Light session", "High volume", "Training: 4-8km, Match: 8-12km for field players"},
         .relatedMetrics = {"distance_per_min", "hmld_distance_m", "activity_distance_2ms"},
         .keywords = {"distance", "total", "covered", "travel", "meters", "km"},
         .calculation = "Calculated using the Haversine formula between consecutive GPS positions captured at 10Hz. Each pair of "
                        "latitude/longitude coordinates is converted to a distance in meters, then summed across the entire session."},
        {.key = "distance_per_min", .name = "Distance Per Minute", .abbreviation = "D/min", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::basic, .unit = "m/min", .shortDescription = "Average distance covered each minute.",
         .description = "Total distance divided by the session's duration in minutes. It shows how hard the player worked on average, "
                        "independent of how long the session lasted.",
         .whyItMatters = "Distance per minute makes sessions of different lengths comparable. A short, intense drill and a long, easy "
                         "session can cover the same distance; the rate tells them apart.",
         .howToInterpret = "Higher values mean a higher running intensity. Compare drills of the same type, or a player against their "
                           "own history; a drop at the same drill can point to fatigue.",
         .typicalRange = MetricRange{0, 200, 60, 120, "Low tempo", "High tempo", "Training: 60-100 m/min, Match: 90-120 m/min"},
         .relatedMetrics = {"total_distance_m", "hmld_per_min", "time_on_pitch_seconds"},
         .keywords = {"rate", "intensity", "tempo", "per minute", "work rate"},
         .calculation = "Total distance / session duration in minutes (first to last sample); 0 when the duration is 0."},
        {.key = "hmld_distance_m", .name = "High Metabolic Load Distance", .abbreviation = "HMLD", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "m",
         .shortDescription = "Distance covered while working at a high metabolic power.",
         .description = "The distance covered while the player's estimated metabolic power is above 25.5 W/kg. It includes fast "
                        "running as well as hard accelerations at lower speeds, which cost a lot of energy without reaching sprint speed.",
         .whyItMatters = "HMLD captures the expensive work that speed thresholds alone miss, such as repeated short accelerations. It "
                         "is the main volume measure of demanding work and drives the acute:chronic workload ratio.",
         .howToInterpret = "Compare with the player's usual HMLD for the same kind of session. Sharp week-to-week rises raise the "
                           "injury risk; steady, gradual increases build capacity.",
         .typicalRange = MetricRange{0, 3000, 400, 1500, "Low load", "High load", "Training: 400-1000m, Match: 1000-2000m"},
         .relatedMetrics = {"hmld_percentage", "hmld_per_min", "metabolic_power_avg", "load_score"},
         .keywords = {"hmld", "metabolic", "high load", "power", "energy"},
         .calculation = "For every sample after the first, the metabolic power is estimated from speed and acceleration (di Prampero "
                        "energy cost model); the sample's distance is added when the power is above 25.5 W/kg."},
        {.key = "hmld_percentage", .name = "HMLD Percentage", .abbreviation = "HMLD%", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "%", .shortDescription = "Share of the total distance covered at high metabolic load.",
         .description = "HMLD distance as a percentage of the total distance. It describes how much of the player's movement was "
                        "demanding rather than easy.",
         .whyItMatters = "Two sessions of equal distance can differ greatly in quality. The percentage shows whether the distance "
                         "came from intense work or from jogging and walking.",
         .howToInterpret = "Higher percentages mean denser, more intense sessions. Match play and small-sided games usually give "
                           "higher values than technical or recovery sessions.",
         .typicalRange = MetricRange{0, 50, 8, 25, "Mostly easy movement", "Very intense", "Recovery: <10%, Match: 15-25%"},
         .relatedMetrics = {"hmld_distance_m", "total_distance_m", "activity_percentage"},
         .keywords = {"hmld", "percentage", "share", "ratio", "intensity"},
         .calculation = "HMLD distance / total distance x 100; 0 when the total distance is 0."},
        {.key = "hmld_per_min", .name = "HMLD Per Minute", .abbreviation = "HMLD/min", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "m/min", .shortDescription = "High metabolic load distance per minute of session.",
         .description = "HMLD distance divided by the session's duration in minutes: the rate at which the player did demanding work.",
         .whyItMatters = "HMLD per minute sets the session's intensity classification (green, amber, red) and feeds the load score, so "
                         "it is the quickest way to see how hard a session was.",
         .howToInterpret = "Below 10 m/min is a green (light) session, 10-15 amber and above 15 red. Compare drills by their rate "
                           "rather than their totals.",
         .typicalRange = MetricRange{0, 40, 5, 20, "Light", "Very intense", "GREEN < 10, AMBER 10-15, RED > 15"},
         .relatedMetrics = {"hmld_distance_m", "session_intensity", "load_score"},
         .keywords = {"hmld", "per minute", "rate", "intensity", "density"},
         .calculation = "HMLD distance / session duration in minutes; 0 when the duration is 0."},
        {.key = "activity_distance_2ms", .name = "Activity Distance", .abbreviation = "AD", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::basic, .unit = "m", .shortDescription = "Distance covered above walking pace.",
         .description = "The distance covered while the player moves faster than the activity threshold (1.5 m/s by default, "
                        "adjustable in the team's thresholds): jogging, running and sprinting, but not walking or standing.",
         .whyItMatters = "It separates purposeful movement from walking between drills, so it reflects the work done better than the "
                         "total distance does.",
         .howToInterpret = "Read it next to the total distance: a large gap between the two means much of the session was spent walking "
                           "or standing.",
         .typicalRange = MetricRange{0, 12000, 2000, 7000, "Mostly walking", "Very active", "Training: 2-5km, Match: 5-8km"},
         .relatedMetrics = {"total_distance_m", "activity_percentage", "hsr_distance_m"},
         .keywords = {"activity", "active", "jogging", "running", "moving"},
         .calculation = "Sums the distance of every sample whose velocity is above the activity threshold (default 1.5 m/s). Samples "
                        "faster than 12.5 m/s are treated as GPS errors and left out."},
        {.key = "activity_percentage", .name = "Activity Percentage", .abbreviation = "Act%", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::basic, .unit = "%", .shortDescription = "Share of the total distance covered above walking pace.",
         .description = "Activity distance as a percentage of the total distance.",
         .whyItMatters = "It shows how much of a session was active movement, which helps judge how well a session was run and "
                         "how much players rested between drills.",
         .howToInterpret = "High values mean continuous movement; low values point to long pauses, walking or standing drills.",
         .typicalRange = MetricRange{0, 100, 40, 80, "Mostly walking", "Continuous movement", "Technical: 30-50%, Conditioning: 60-80%"},
         .relatedMetrics = {"activity_distance_2ms", "total_distance_m", "hmld_percentage"},
         .keywords = {"activity", "percentage", "share", "active time"},
         .calculation = "Activity distance / total distance x 100; 0 when the total distance is 0."},
        {.key = "hsr_distance_m", .name = "High Speed Running Distance", .abbreviation = "HSR", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::basic, .unit = "m", .shortDescription = "Distance covered at high running speed.",
         .description = "The distance covered above the team's high speed running threshold. It includes sprinting, since every "
                        "sprint passes through high speed running.",
         .whyItMatters = "High speed running prepares the muscles for the speeds of a match. Too little leaves players unprepared; "
                         "sudden spikes are linked to hamstring injuries.",
         .howToInterpret = "Compare with match demands for the player's position and keep weekly exposure steady. Look at it together "
                           "with sprint distance to see how much of it was maximal.",
         .typicalRange = MetricRange{0, 2500, 300, 1200, "Little fast running", "High exposure", "Training: 200-600m, Match: 500-1200m"},
         .relatedMetrics = {"hsr_efforts", "sprint_distance_m", "max_speed_ms"},
         .sportNorms = KeyedList<QString>{{"Soccer", "Midfielders: 800-1200m, Defenders: 400-700m, Forwards: 600-900m"},
                                          {"Rugby", "Backs: 500-900m, Forwards: 300-600m"}},
         .keywords = {"hsr", "high speed", "running", "fast", "speed zone"},
         .calculation = "Sums the distance of every GPS data point where instantaneous velocity exceeds the HSR threshold (default: "
                        "5.0 m/s). HSR distance is cumulative and includes sprint distance."},
        {.key = "hsr_efforts", .name = "High Speed Running Efforts", .abbreviation = "HSR Efforts", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::basic, .unit = "count", .shortDescription = "Number of separate runs above the high speed threshold.",
         .description = "How many times the player went above the high speed running threshold. Each time the speed rises above "
                        "the threshold counts as one effort until it drops below again.",
         .whyItMatters = "The number of efforts shows how often a player had to run fast, which distance alone cannot: many short "
                         "efforts tax the body differently from a few long ones.",
         .howToInterpret = "Divide HSR distance by the efforts for the average length of an effort. More efforts at the same distance "
                           "means shorter, more repeated runs.",
         .typicalRange = MetricRange{0, 150, 15, 60, "Few efforts", "Many efforts", "Training: 15-40, Match: 30-70"},
         .relatedMetrics = {"hsr_distance_m", "sprint_efforts", "rhie_bout_count"},
         .keywords = {"hsr", "efforts", "runs", "repeats", "count"},
         .calculation = "Counts each change from a sample at or below the HSR threshold to one above it (an effort already under way at "
                        "the first sample counts too); there is no minimum duration."},
        {.key = "sprint_distance_m", .name = "Sprint Distance", .abbreviation = "Sprint", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::basic, .unit = "m", .shortDescription = "Distance covered at sprint speed.",
         .description = "The distance covered above the team's sprint threshold (4.4 m/s by default, adjustable, or a share of the "
                        "player's maximum speed).",
         .whyItMatters = "Sprinting is the most demanding running a player does. Regular exposure keeps players ready for match "
                         "speeds; sudden increases are a known injury risk.",
         .howToInterpret = "Keep weekly sprint exposure steady and close to match demands. Very low values across a block of training "
                           "can leave players under-prepared.",
         .typicalRange = MetricRange{0, 1200, 50, 400, "Little sprinting", "High exposure", "Training: 50-250m, Match: 150-500m"},
         .relatedMetrics = {"sprint_efforts", "hsr_distance_m", "max_speed_ms"},
         .keywords = {"sprint", "speed", "fast", "maximal", "top speed"},
         .calculation = "Sums the distance of every sample whose velocity is above the sprint threshold (default 4.4 m/s); samples "
                        "faster than 12.5 m/s are left out as GPS errors."},
        {.key = "sprint_efforts", .name = "Sprint Efforts", .category = GlossaryCat::distance, .complexity = GlossaryLevel::basic,
         .unit = "count", .shortDescription = "Number of separate sprints.",
         .description = "How many times the player went above the sprint threshold. Each rise above the threshold counts as one "
                        "sprint until the speed drops below it again.",
         .whyItMatters = "Repeated sprints are among the most decisive and most tiring actions in field sports. The count shows how "
                         "often a player had to produce them.",
         .howToInterpret = "Compare with match demands and with the player's own history. Divide sprint distance by the efforts for the "
                           "average sprint length.",
         .typicalRange = MetricRange{0, 60, 5, 25, "Few sprints", "Many sprints", "Training: 5-15, Match: 15-35"},
         .relatedMetrics = {"sprint_distance_m", "hsr_efforts", "max_speed_ms"},
         .keywords = {"sprint", "efforts", "count", "repeats"},
         .calculation = "Counts each change from a sample at or below the sprint threshold to one above it; there is no minimum "
                        "duration, so a single fast sample is an effort."},
        {.key = "explosive_distance_m", .name = "Explosive Distance", .abbreviation = "Exp", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::advanced, .unit = "m", .shortDescription = "High-load distance covered below high running speed.",
         .description = "The part of the HMLD distance that was not high speed running: demanding work done through acceleration "
                        "rather than speed, such as starts, bursts and changes of pace.",
         .whyItMatters = "Explosive work loads the muscles heavily without showing up in speed-based metrics. Together with HMLD it "
                         "drives the acute:chronic workload ratio.",
         .howToInterpret = "High values mean many short, sharp efforts, typical of small-sided games and court sports. Compare with the "
                           "player's usual values for the same drills.",
         .typicalRange = MetricRange{0, 1500, 100, 600, "Few bursts", "Very explosive", "Training: 100-400m, Match: 300-800m"},
         .relatedMetrics = {"hmld_distance_m", "hsr_distance_m", "accelerations_3ms"},
         .keywords = {"explosive", "bursts", "acceleration", "power", "hmld"},
         .calculation = "HMLD distance minus HSR distance, never below 0."},
    };
}

// Group 2: speed.
std::vector<MetricDefinition> glossarySpeedGroup() {
    // Two of these metrics need a personal maximum speed above 0. With a maximum of 9.0 m/s and a
    // session top speed of 8.1, the percentage is 90, and 8.1 is also the limit for the time above
    // 90 percent, as 0.9 x 9.0 = 8.1. For that time the earlier sample of an interval decides, and
    // an interval longer than 2 s adds nothing, so a break in the recording is not taken for
    // sprinting. The percentage may pass 100 when a new best is set, which is why its range ends
    // at 110.
    return {
        {.key = "max_speed_ms", .name = "Maximum Speed", .abbreviation = "Max Speed", .category = GlossaryCat::speed,
         .complexity = GlossaryLevel::basic, .unit = "m/s", .shortDescription = "The highest speed reached in the session.",
         .description = "The fastest speed recorded for the player during the session or drill.",
         .whyItMatters = "Reaching close to top speed regularly protects against injury when a match asks for it, and a falling top "
                         "speed can be an early sign of fatigue.",
         .howToInterpret = "Compare with the player's personal best. Speeds above 12.5 m/s are not humanly plausible and point to GPS "
                           "errors; such values are flagged rather than stored as bests.",
         .typicalRange = MetricRange{0, 12, 6, 9.5, "Below usual", "Near elite", "Adult field players: 7-9.5 m/s"},
         .relatedMetrics = {"personal_max_percentage", "above_90_percent_max", "sprint_distance_m"},
         .keywords = {"speed", "max", "top speed", "velocity", "fastest"},
         .calculation = "The largest velocity of any sample in the session."},
        {.key = "personal_max_percentage", .name = "Personal Max Percentage", .abbreviation = "Max%", .category = GlossaryCat::speed,
         .complexity = GlossaryLevel::intermediate, .unit = "%", .shortDescription = "Session top speed as a share of the player's best.",
         .description = "The session's maximum speed as a percentage of the player's personal maximum speed.",
         .whyItMatters = "Exposure to near-maximal speed (above about 90%) each week prepares the hamstrings for match demands; "
                         "players who never get there are at higher risk when they do.",
         .howToInterpret = "Values of 90% or more mean the player was near top speed. Values above 100% set a new personal best (once "
                           "the speed passes the plausibility check).",
         .typicalRange = MetricRange{0, 110, 75, 95, "Submaximal", "Near maximal", "Aim for >90% at least once a week"},
         .relatedMetrics = {"max_speed_ms", "above_90_percent_max"},
         .keywords = {"percentage", "personal best", "max", "speed", "exposure"},
         .calculation = "Maximum speed / personal maximum speed x 100; empty when no personal maximum above 0 is known."},
        {.key = "above_90_percent_max", .name = "Time Above 90% Max Speed", .abbreviation = ">90% Time", .category = GlossaryCat::speed,
         .complexity = GlossaryLevel::advanced, .unit = "s", .shortDescription = "Time spent at more than 90% of personal top speed.",
         .description = "The time, in whole seconds, the player ran at 90% or more of their personal maximum speed.",
         .whyItMatters = "Brief but regular time near top speed is what conditions players for maximal sprints; it is a precise "
                         "measure of near-maximal exposure.",
         .howToInterpret = "A few seconds per session is typical and enough. Zero over several sessions means no near-maximal "
                           "exposure.",
         .typicalRange = MetricRange{0, 60, 2, 15, "No exposure", "High exposure", "Typical: 2-10 s per session"},
         .relatedMetrics = {"personal_max_percentage", "max_speed_ms", "sprint_efforts"},
         .keywords = {"90%", "near maximal", "exposure", "top speed", "time"},
         .calculation = "Adds the length of every interval of at most 2 s whose earlier sample is at or above 0.9 x the personal "
                        "maximum speed; needs a personal maximum above 0."},
    };
}

// Group 3: acceleration.
std::vector<MetricDefinition> glossaryAccelerationGroup() {
    // Counts are described as runs of samples, not single samples: staying above 3 m/s² for 0.4 s
    // is one acceleration, while a peak of 0.2 s is none. max_acceleration has no minimum
    // duration, so one noisy sample can set it, and its text advises reading it together with the
    // count. The rate divides the count by the session's minutes, so 45 accelerations in 60
    // minutes give 0.75, and a duration of 0 gives 0. The superscript in units such as m/s² is not
    // ASCII, so the file's encoding must be kept when it is edited.
    return {
        {.key = "accelerations_3ms", .name = "Accelerations", .abbreviation = "Acc", .category = GlossaryCat::acceleration,
         .complexity = GlossaryLevel::basic, .unit = "count", .shortDescription = "Number of hard accelerations.",
         .description = "How many times the player accelerated harder than the high acceleration threshold (3 m/s² by default) for "
                        "at least 0.3 seconds.",
         .whyItMatters = "Hard accelerations are very costly for the muscles even at low speed and are frequent in every field and "
                         "court sport; they are a key part of the load that distance misses.",
         .howToInterpret = "Compare with match demands and the player's history. Many accelerations in a short drill make it very "
                           "intense even when the distance is small.",
         .typicalRange = MetricRange{0, 200, 20, 80, "Few", "Many", "Training: 20-60, Match: 40-100"},
         .relatedMetrics = {"accelerations_per_min", "decelerations_3ms", "max_acceleration"},
         .keywords = {"acceleration", "accel", "burst", "start", "count"},
         .calculation = "Runs of consecutive samples with acceleration above the threshold (and deceleration below it) lasting at "
                        "least 0.3 s each count as one acceleration."},
        {.key = "accelerations_per_min", .name = "Accelerations Per Minute", .abbreviation = "Acc/min", .category = GlossaryCat::acceleration,
         .complexity = GlossaryLevel::intermediate, .unit = "/min", .shortDescription = "Hard accelerations per minute of session.",
         .description = "The number of hard accelerations divided by the session's duration in minutes.",
         .whyItMatters = "The rate makes drills of different lengths comparable and shows how stop-start a session was.",
         .howToInterpret = "Small-sided games give high rates; long runs and technical work give low ones.",
         .typicalRange = MetricRange{0, 5, 0.3, 1.5, "Steady", "Stop-start", "Training: 0.3-1.0, Small-sided games: >1.0"},
         .relatedMetrics = {"accelerations_3ms", "load_score"},
         .keywords = {"acceleration", "per minute", "rate", "density"},
         .calculation = "High accelerations / session duration in minutes; 0 when the duration is 0."},
        {.key = "max_acceleration", .name = "Maximum Acceleration", .abbreviation = "Max Acc", .category = GlossaryCat::acceleration,
         .complexity = GlossaryLevel::intermediate, .unit = "m/s²", .shortDescription = "The hardest acceleration of the session.",
         .description = "The largest forward acceleration recorded for the player.",
         .whyItMatters = "It reflects the player's explosive ability; a lower peak than usual can signal fatigue or a niggle.",
         .howToInterpret = "Compare with the player's usual peak. Very high single values can come from GPS noise; look at the count "
                           "of accelerations too.",
         .typicalRange = MetricRange{0, 10, 3, 6, "Gentle", "Explosive", "Adult field players: 3.5-6 m/s²"},
         .relatedMetrics = {"accelerations_3ms", "max_speed_ms"},
         .keywords = {"acceleration", "max", "peak", "explosive"},
         .calculation = "The largest acceleration value of any sample."},
        {.key = "decelerations_3ms", .name = "Decelerations", .abbreviation = "Dec", .category = GlossaryCat::acceleration,
         .complexity = GlossaryLevel::basic, .unit = "count", .shortDescription = "Number of hard decelerations.",
         .description = "How many times the player slowed down harder than the high deceleration threshold (3 m/s² by default) for "
                        "at least 0.3 seconds.",
         .whyItMatters = "Braking hard puts large eccentric loads on the legs and causes much of the muscle damage and soreness "
                         "after a session.",
         .howToInterpret = "High counts call for more recovery time. Compare with accelerations: court and small-sided play give many "
                           "of both.",
         .typicalRange = MetricRange{0, 200, 20, 80, "Few", "Many", "Training: 20-60, Match: 40-100"},
         .relatedMetrics = {"accelerations_3ms", "ima_events", "cod_count"},
         .keywords = {"deceleration", "decel", "braking", "stopping", "count"},
         .calculation = "Runs of consecutive samples with deceleration above the threshold lasting at least 0.3 s each count as one "
                        "deceleration."},
    };
}

// Group 4: intensity.
std::vector<MetricDefinition> glossaryIntensityGroup() {
    // Both limits of the session rating belong to AMBER: exactly 10 and exactly 15 m/min are
    // AMBER, and 15.1 is RED. The limits equal the default IntensityBands of the metric profiles
    // (10 and 15) and also appear in the hmld_per_min entry, so a new default has to be carried
    // into these texts by hand. session_intensity has no typicalRange because its result is a
    // word, not a number. An HIE needs three of the four signs in one window, so hard braking at
    // sprint speed alone is not enough. 150 events in 60 minutes give 2.5 per minute.
    return {
        {.key = "hie_count", .name = "High Intensity Events", .abbreviation = "HIE", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::basic, .unit = "count", .shortDescription = "Number of moments of combined high-intensity work.",
         .description = "A high intensity event is a short window in which the player combined several demanding actions: hard "
                        "acceleration, hard braking, sprint speed and high metabolic power.",
         .whyItMatters = "HIEs count the moments that decide matches and tire players most, which a single threshold cannot see.",
         .howToInterpret = "More events mean a more demanding session. Compare with the match average for the player's position.",
         .typicalRange = MetricRange{0, 400, 80, 250, "Low intensity session", "Very demanding", "Training: 100-200, Match: 200-350"},
         .relatedMetrics = {"hie_per_min", "hmld_distance_m", "load_score"},
         .keywords = {"hie", "high intensity", "events", "actions", "efforts"},
         .calculation = "Uses non-overlapping 5-second sliding windows. Within each window, checks for the presence of high "
                        "acceleration (>3 m/s²), high deceleration (>3 m/s²), sprint speed (>4.0 m/s), and HMLD (metabolic power "
                        ">25.5 W/kg). If 3 or more of these are present in a single window, one HIE is counted and the window advances."},
        {.key = "hie_per_min", .name = "HIE Per Minute", .abbreviation = "HIE/min", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::intermediate, .unit = "/min", .shortDescription = "High intensity events per minute.",
         .description = "The number of high intensity events divided by the session's duration in minutes.",
         .whyItMatters = "The rate shows how densely demanding actions came, and it is one part of the load score.",
         .howToInterpret = "Compare drills by rate: a short game with a high rate can be harder than a long session with more events.",
         .typicalRange = MetricRange{0, 6, 1, 3, "Sparse", "Dense", "Training: 1-2.5, Match: 2-4"},
         .relatedMetrics = {"hie_count", "load_score"},
         .keywords = {"hie", "per minute", "rate", "intensity"},
         .calculation = "HIE count / session duration in minutes; 0 when the duration is 0."},
        {.key = "session_intensity", .name = "Session Intensity Classification", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::basic, .unit = "", .shortDescription = "Traffic-light rating of how hard the session was.",
         .description = "A simple GREEN, AMBER or RED rating of the session from the player's HMLD per minute.",
         .whyItMatters = "It gives an at-a-glance read of intensity across a squad and feeds the fatigue index, which counts recent "
                         "RED sessions.",
         .howToInterpret = "GREEN is light, AMBER moderate, RED hard. Several RED sessions within 72 hours call for recovery. Sessions "
                           "shorter than a minute or under 50 m get no rating.",
         .relatedMetrics = {"hmld_per_min", "fatigue_index", "load_score"},
         .keywords = {"intensity", "classification", "green", "amber", "red", "traffic light"},
         .calculation = "Based on HMLD per minute: GREEN if HMLD/min < 10, AMBER if 10-15, RED if > 15."},
    };
}

// Group 5: load.
std::vector<MetricDefinition> glossaryLoadGroup() {
    // The fatigue formula has three parts worth up to 50, 30 and 20 for a workload ratio up to
    // 2.0, which together make the full 100. A ratio of 1.65 gives 0.35 / 0.7 x 50 = 25, two RED
    // sessions give 2 / 3 x 30 = 20, and 24 hours of rest give 24 / 48 x 20 = 10, so the index is
    // 55. For energy, an average of 10 W/kg over 3600 s is 36000 J/kg; divided by 4184 and
    // multiplied by the assumed 75 kg this is about 645 kcal, inside the usual range given.
    return {
        {.key = "load_score", .name = "Load Score", .category = GlossaryCat::load, .complexity = GlossaryLevel::intermediate,
         .unit = "AU", .shortDescription = "Session intensity score per minute (arbitrary units), not total volume.",
         .description = "A single score that combines the per-minute rates of HMLD, high intensity events, sprints and hard "
                        "accelerations into one measure of how intense the session was.",
         .whyItMatters = "One number makes sessions and players easy to compare, and because it uses rates it is not inflated by a "
                         "long but easy session.",
         .howToInterpret = "Higher scores mean more intense sessions. Compare with the player's usual score for the same kind of "
                           "session rather than across sports.",
         .typicalRange = MetricRange{0, 1000, 200, 600, "Light load", "Heavy load", "Light: <200, Moderate: 200-400, High: 400-600, Very High: >600"},
         .relatedMetrics = {"hmld_distance_m", "hie_count", "fatigue_index"},
         .keywords = {"load", "score", "training load", "workload", "AU"},
         .calculation = "Weighted composite of per-minute rates: Load Score = (HMLD/min x 0.4) + (HIE/min x 3.0 x 0.3) + "
                        "(Sprints/min x 5.0 x 0.2) + (Accel/min x 0.5 x 0.1). Capped at 100."},
        {.key = "fatigue_index", .name = "Fatigue Index", .category = GlossaryCat::load, .complexity = GlossaryLevel::advanced,
         .unit = "%", .shortDescription = "Estimated accumulated fatigue from recent load.",
         .description = "A 0-100 estimate of how fatigued the player is likely to be, from the acute:chronic workload ratio, recent "
                        "RED sessions and the time since the last session.",
         .whyItMatters = "It flags players who may need a lighter session or extra recovery before fatigue turns into injury.",
         .howToInterpret = "Higher is more fatigued. Above about 60, consider reducing the load; it rises with a high workload "
                           "ratio, several hard sessions in 72 hours and little rest.",
         .typicalRange = MetricRange{0, 100, 10, 50, "Fresh", "Fatigued", "Low: <30, Moderate: 30-60, High: >60"},
         .relatedMetrics = {"recovery_score", "load_score", "session_intensity"},
         .keywords = {"fatigue", "tired", "acwr", "workload", "readiness"},
         .calculation = "ACWR part: (ACWR - 1.3) / 0.7 x 50 when the ACWR is above 1.3; plus min(RED sessions in the last 72 hours / "
                        "3, 1) x 30; plus (48 - hours since the last session) / 48 x 20 within 48 hours; clamped to 0-100."},
        {.key = "recovery_score", .name = "Recovery Score", .category = GlossaryCat::load, .complexity = GlossaryLevel::advanced,
         .unit = "%", .shortDescription = "Estimated readiness after recent load.",
         .description = "A 0-100 estimate of how recovered the player is, from the hours since the last session, the recent load "
                        "trend and the acute:chronic workload ratio.",
         .whyItMatters = "It helps decide who is ready for a hard session and who needs more time.",
         .howToInterpret = "Higher is better recovered. Scores below about 50 suggest the player has not yet absorbed recent load.",
         .typicalRange = MetricRange{0, 100, 50, 90, "Under-recovered", "Fully recovered", "Ready: >70, Caution: 50-70, Low: <50"},
         .relatedMetrics = {"fatigue_index", "load_score"},
         .keywords = {"recovery", "readiness", "rest", "acwr"},
         .calculation = "Time part: hours since the last session / 72 (capped at 1) x 40; trend part: 30, less 10 x a rising trend; "
                        "ACWR part: 30 between 0.8 and 1.3, less above and scaled down below; clamped to 0-100."},
        {.key = "energy_kcal", .name = "Energy Expenditure", .abbreviation = "Energy", .category = GlossaryCat::load,
         .complexity = GlossaryLevel::intermediate, .unit = "kcal", .shortDescription = "Estimated energy used during the session.",
         .description = "The estimated energy the player spent moving, from the metabolic power of each sample and the player's body "
                        "mass.",
         .whyItMatters = "It helps plan nutrition and refuelling after demanding sessions.",
         .howToInterpret = "Treat it as an estimate of the running cost only; it leaves out resting metabolism and non-running work. "
                           "Without a body mass 75 kg is assumed.",
         .typicalRange = MetricRange{0, 2000, 300, 1000, "Light", "High", "Training: 300-700 kcal, Match: 700-1200 kcal"},
         .relatedMetrics = {"metabolic_power_avg", "hmld_distance_m", "total_distance_m"},
         .keywords = {"energy", "calories", "kcal", "expenditure", "nutrition"},
         .calculation = "Sums metabolic power (W/kg) x interval length over the session, divides the joules per kilogram by 4184 and "
                        "multiplies by the body mass (75 kg when unknown)."},
        {.key = "player_load", .name = "Player Load", .abbreviation = "PL", .category = GlossaryCat::load,
         .complexity = GlossaryLevel::intermediate, .unit = "AU", .shortDescription = "Accelerometer-based measure of total movement load.",
         .description = "A measure of all the movement the player's body went through, from the rate of change of the accelerometer "
                        "readings in all three directions, including jumps, contacts and changes of direction that GPS cannot see.",
         .whyItMatters = "It captures load from non-running work, which makes it useful for court sports, contact sports and indoor "
                         "sessions.",
         .howToInterpret = "Compare with the player's usual values for the same session type; values depend on the device.",
         .typicalRange = MetricRange{0, 1500, 200, 800, "Light", "Heavy", "Training: 200-600, Match: 500-1000"},
         .relatedMetrics = {"work_ratio", "collision_load", "jump_load"},
         .keywords = {"player load", "accelerometer", "load", "movement", "AU"},
         .calculation = "Sum over consecutive samples of the square root of the squared changes in the three accelerometer axes, / "
                        "100; without accelerometer data, the sum of changes in acceleration / 100."},
    };
}

// Group 6: data quality and session labels.
std::vector<MetricDefinition> glossaryQualityGroup() {
    // These entries describe the recording or label the row, and none of the four has a column in
    // the metric catalogue. session_type and full_or_drill hold words, so they have no unit and no
    // typicalRange. Samples without a quality score are left out of both sides of the GPS
    // percentage: 540 good ones among 600 scored samples give 90, however many others there are.
    // Group and category are separate things: session_type stands in this group but has the
    // category intensity, so a view sorted by category shows it elsewhere.
    return {
        {.key = "gps_quality_percentage", .name = "GPS Quality", .abbreviation = "GPS%", .category = GlossaryCat::quality,
         .complexity = GlossaryLevel::basic, .unit = "%", .shortDescription = "Share of samples with a good position fix.",
         .description = "The percentage of samples whose position fix scored above 80 out of 100.",
         .whyItMatters = "Every other metric depends on the positions; poor signal (indoors, near stands or trees) makes distances "
                         "and speeds unreliable.",
         .howToInterpret = "Above 90% is reliable. Below about 70%, treat the session's metrics with caution.",
         .typicalRange = MetricRange{0, 100, 80, 100, "Poor signal", "Excellent", "Reliable: >90%"},
         .relatedMetrics = {"data_gaps_count"},
         .keywords = {"gps", "quality", "signal", "satellites", "accuracy"},
         .calculation = "Samples with a quality score above 80 / samples that carry a quality score x 100."},
        {.key = "data_gaps_count", .name = "Data Gaps", .category = GlossaryCat::quality, .complexity = GlossaryLevel::basic,
         .unit = "count", .shortDescription = "Number of breaks in the recording.",
         .description = "The number of times consecutive samples were more than 2 seconds apart, meaning the recording had a break.",
         .whyItMatters = "Gaps mean missing movement: distances and counts for the session will be too low.",
         .howToInterpret = "Zero is ideal. A few gaps are usually harmless; many suggest signal loss or a device problem.",
         .typicalRange = MetricRange{0, 50, 0, 3, "Clean recording", "Many breaks", "Expected: 0-3"},
         .relatedMetrics = {"gps_quality_percentage"},
         .keywords = {"gaps", "missing", "breaks", "dropouts", "data quality"},
         .calculation = "Counts the intervals between consecutive samples whose length in whole seconds is above 2."},
        {.key = "session_type", .name = "Session Type", .category = GlossaryCat::intensity, .complexity = GlossaryLevel::basic,
         .unit = "", .shortDescription = "The kind of session: training or match.",
         .description = "The type the coach gave the session, such as training or match.",
         .whyItMatters = "Metrics mean different things in training and in matches; comparing like with like needs the type.",
         .howToInterpret = "Use it to filter and compare sessions of the same kind.",
         .relatedMetrics = {"full_or_drill", "session_intensity"},
         .keywords = {"session", "type", "training", "match", "game"},
         .calculation = "Set from the session's own type when its data is processed."},
        {.key = "full_or_drill", .name = "Full Session or Drill", .category = GlossaryCat::quality, .complexity = GlossaryLevel::basic,
         .unit = "", .shortDescription = "Whether the figures cover the whole session or one drill.",
         .description = "FULL when the row covers the player's whole session, DRILL when it covers a single drill within it.",
         .whyItMatters = "Drill rows are parts of a session; adding them to the full-session row would count the same work twice.",
         .howToInterpret = "Compare full sessions with full sessions and drills with the same drill.",
         .relatedMetrics = {"session_type"},
         .keywords = {"full", "drill", "segment", "part"},
         .calculation = "FULL unless the row was written for a drill."},
    };
}

// Group 7: sport-specific and detailed metrics.
std::vector<MetricDefinition> glossarySportGroup() {
    // Each entry sets its own category, so this group is spread over distance, acceleration,
    // intensity and load. The zone distribution and ima_events give several numbers instead of
    // one; they have no typicalRange and no catalogue column. Some examples: 60 accelerations in
    // 2000 m give an index of 0.3; two impacts of 5-10 G and one of 3-5 G give a collision load of
    // 7.5 + 7.5 + 4.0 = 19; 80 kg at 8 m/s is a momentum of 640. The three peak distances differ
    // only in window length, 60, 180 and 300 s, so their texts should change together.
    return {
        {.key = "acceleration_index", .name = "Acceleration Index", .abbreviation = "Accel/10m", .category = GlossaryCat::acceleration,
         .complexity = GlossaryLevel::basic, .unit = "/10m", .shortDescription = "Hard accelerations per 10 metres covered.",
         .description = "The number of hard accelerations for every 10 metres the player covered: how stop-start their movement was.",
         .whyItMatters = "In court sports such as netball players cover little distance but accelerate constantly; this index shows "
                         "that density.",
         .howToInterpret = "Higher values mean more accelerating per metre. Compare players in the same position.",
         .typicalRange = MetricRange{0, 2.0, 0.2, 1.0, "Low density", "High density"},
         .relatedMetrics = {"accelerations_3ms", "total_distance_m"},
         .keywords = {"acceleration", "index", "density", "netball", "per 10m"},
         .calculation = "acceleration_index = accelerations_3ms / total_distance_m × 10. Returns null when total_distance_m is null or zero."},
        {.key = "jump_count", .name = "Jumps", .category = GlossaryCat::intensity, .complexity = GlossaryLevel::basic, .unit = "",
         .shortDescription = "Number of jumps detected.",
         .description = "Jumps detected from the vertical accelerometer: a moment of free fall followed shortly by a hard landing.",
         .whyItMatters = "Jumping and landing load the knees, ankles and tendons; in court sports it is a large part of the work.",
         .howToInterpret = "Compare with the player's usual count for the same drills. Needs accelerometer data.",
         .typicalRange = MetricRange{0, 300, 10, 120, "Few jumps", "Many jumps", "Netball and basketball: 50-150 per match"},
         .relatedMetrics = {"jump_load", "ima_events"},
         .keywords = {"jump", "jumps", "landing", "vertical", "netball"},
         .calculation = "A landing of at least 2.5 g within seven samples after two samples below 0.5 g, at most 4.0 m/s, at least nine "
                        "samples after the previous jump."},
        {.key = "jump_load", .name = "Jump Load", .category = GlossaryCat::load, .complexity = GlossaryLevel::intermediate, .unit = "",
         .shortDescription = "Total landing force of all jumps.",
         .description = "The sum of the landing forces (in g) of all detected jumps.",
         .whyItMatters = "Many hard landings add up on joints and tendons; the load weighs each jump by how hard it landed.",
         .howToInterpret = "Rises with both the number and the hardness of landings. Compare with the player's usual values.",
         .typicalRange = MetricRange{0, 1000, 30, 400, "Light", "Heavy"},
         .relatedMetrics = {"jump_count", "player_load"},
         .keywords = {"jump", "load", "landing", "impact"},
         .calculation = "The sum of the peak vertical g of every detected landing."},
        {.key = "rhie_bout_count", .name = "RHIE Bouts", .abbreviation = "RHIE", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::advanced, .unit = "", .shortDescription = "Bouts of repeated high-intensity efforts.",
         .description = "A bout of repeated high-intensity effort (RHIE) is three or more sprints, high speed runs or hard "
                        "accelerations or decelerations with little recovery between them.",
         .whyItMatters = "Repeated efforts without rest are among the most demanding passages of play, especially in rugby and "
                         "field hockey.",
         .howToInterpret = "More bouts mean more passages of sustained intensity. Train players for the number their position meets in "
                           "matches.",
         .typicalRange = MetricRange{0, 30, 1, 10, "Few", "Many"},
         .relatedMetrics = {"hie_count", "sprint_efforts", "hsr_efforts"},
         .keywords = {"rhie", "repeated", "efforts", "bouts", "rugby"},
         .calculation = "Efforts closer than 3 s are merged; a run of at least three efforts starting less than 21 s apart counts as "
                        "one bout."},
        {.key = "movement_area_m2", .name = "Movement Area", .category = GlossaryCat::distance, .complexity = GlossaryLevel::intermediate,
         .unit = "m²", .shortDescription = "Size of the area the player covered.",
         .description = "The area of the smallest convex shape that contains all of the player's positions in the session.",
         .whyItMatters = "It shows how much of the playing area a player used, which reflects the role and the drill's dimensions.",
         .howToInterpret = "Large areas mean roaming roles or big drills; small areas mean fixed positions or small-sided games.",
         .typicalRange = MetricRange{0, 10000, 500, 5000, "Small area", "Whole pitch"},
         .relatedMetrics = {"total_distance_m", "lateral_movement_distance_m"},
         .keywords = {"area", "space", "coverage", "convex hull", "position"},
         .calculation = "Positions are projected to metres around their mean and the area of their convex hull is computed with the "
                        "shoelace formula."},
        {.key = "metabolic_power_zone_distribution", .name = "Metabolic Power Zones", .abbreviation = "MP zones",
         .category = GlossaryCat::intensity, .complexity = GlossaryLevel::advanced, .unit = "s",
         .shortDescription = "Time spent in each metabolic power zone.",
         .description = "The time the player spent in each of five zones of estimated metabolic power, from easy to maximal.",
         .whyItMatters = "It shows the shape of a session's intensity: how much was easy, moderate or very hard.",
         .howToInterpret = "More time in the upper zones means a harder session. Compare the spread across drills.",
         .relatedMetrics = {"metabolic_power_avg", "hmld_distance_m"},
         .keywords = {"metabolic", "power", "zones", "distribution", "intensity"},
         .calculation = "Each interval's metabolic power (stored, or estimated from speed and acceleration) falls into the highest zone "
                        "whose lower bound it reaches; the interval's length is added to that zone."},
        {.key = "cod_count", .name = "Direction Changes", .abbreviation = "CoD", .category = GlossaryCat::acceleration,
         .complexity = GlossaryLevel::intermediate, .unit = "", .shortDescription = "Number of sharp changes of direction.",
         .description = "Turns of at least 45 degrees detected from the gyroscope.",
         .whyItMatters = "Cutting and turning load the knees and ankles and are frequent in court and field sports.",
         .howToInterpret = "Compare with the player's usual count. Needs gyroscope data.",
         .typicalRange = MetricRange{0, 300, 20, 150, "Few turns", "Many turns"},
         .relatedMetrics = {"cod_severity_avg", "lateral_movement_distance_m", "ima_events"},
         .keywords = {"cod", "change of direction", "turns", "cutting", "agility"},
         .calculation = "While the rotation rate is at least 2.0 rad/s the turn angle is accumulated; a turn of 45 degrees or more counts."},
        {.key = "cod_severity_avg", .name = "Avg CoD Severity", .category = GlossaryCat::acceleration, .complexity = GlossaryLevel::advanced,
         .unit = "°", .shortDescription = "Average angle of the changes of direction.",
         .description = "The mean angle, in degrees, of the detected changes of direction.",
         .whyItMatters = "Sharper turns load the joints more than gentle ones; the average tells the two apart.",
         .howToInterpret = "Values near 45° mean gentle cuts; above 90° mean sharp turns and reversals.",
         .typicalRange = MetricRange{0, 180, 60, 110, "Gentle", "Sharp"},
         .relatedMetrics = {"cod_count", "ima_events"},
         .keywords = {"cod", "severity", "angle", "turn", "degrees"},
         .calculation = "The mean of the recorded turn angles (0 when there are none)."},
        {.key = "ima_events", .name = "IMA Events", .abbreviation = "IMA", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::advanced, .unit = "", .shortDescription = "Inertial movement actions by kind and strength.",
         .description = "Inertial movement analysis counts accelerations, decelerations, changes of direction and jumps, each as low, "
                        "medium or high, from the device's motion sensors.",
         .whyItMatters = "It shows the non-running work of a session in detail, which matters most in court and contact sports.",
         .howToInterpret = "Look at the high counts first; compare the mix with the player's usual sessions.",
         .relatedMetrics = {"cod_count", "jump_count", "accelerations_3ms", "decelerations_3ms"},
         .keywords = {"ima", "inertial", "movement", "actions", "agility"},
         .calculation = "Accelerations and decelerations above 2 m/s² (bands at 3 and 4), turns of 45° or more (bands at 90° and 135°) "
                        "and jump landings (bands at 3.5 g and 5 g) are counted per band."},
        {.key = "lateral_movement_distance_m", .name = "Lateral Movement", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::advanced, .unit = "m", .shortDescription = "Distance covered while turning or moving sideways.",
         .description = "The distance covered while the player was rotating noticeably, a measure of sideways and turning movement.",
         .whyItMatters = "Side-stepping and shuffling are typical of defence in court sports and load the hips differently from "
                         "straight running.",
         .howToInterpret = "Compare with the total distance to see how much movement was not straight ahead. Needs gyroscope data.",
         .typicalRange = MetricRange{0, 2000, 100, 800, "Mostly straight", "Much lateral"},
         .relatedMetrics = {"cod_count", "movement_area_m2"},
         .keywords = {"lateral", "sideways", "shuffle", "movement"},
         .calculation = "Sums the distance of every sample whose rotation rate is at least 0.8 rad/s."},
        {.key = "collision_load", .name = "Collision Load", .category = GlossaryCat::load, .complexity = GlossaryLevel::advanced,
         .unit = "", .shortDescription = "Weighted total of the player's impacts.",
         .description = "The sum of all detected impacts, each weighted by its severity band from 3-5 G up to more than 20 G.",
         .whyItMatters = "Contact load adds to running load and needs its own recovery, especially in rugby.",
         .howToInterpret = "Higher values mean more or harder contacts. Compare with the player's usual match values.",
         .typicalRange = MetricRange{0, 1000, 50, 400, "Little contact", "Heavy contact"},
         .relatedMetrics = {"impact_count", "player_load"},
         .keywords = {"collision", "contact", "impact", "tackle", "rugby"},
         .calculation = "Each impact adds the weight of its band: 3-5 G 4.0, 5-10 G 7.5, 10-15 G 12.5, 15-20 G 17.5, above 20 G 25.0."},
        {.key = "peak_distance_1min_m", .name = "Peak Distance (1 min)", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "m", .shortDescription = "Most distance covered in any 1-minute window.",
         .description = "The largest distance the player covered within any rolling 1-minute window of the session.",
         .whyItMatters = "Peak windows show the most intense passages, which averages hide; training can then target those demands.",
         .howToInterpret = "Compare training peaks with match peaks for the position.",
         .typicalRange = MetricRange{0, 300, 120, 220, "Low peak", "High peak"},
         .relatedMetrics = {"peak_distance_3min_m", "peak_distance_5min_m", "distance_per_min"},
         .keywords = {"peak", "window", "1 minute", "worst case", "most intense"},
         .calculation = "A 60-second window slides over the samples and the largest summed distance is kept."},
        {.key = "peak_distance_3min_m", .name = "Peak Distance (3 min)", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "m", .shortDescription = "Most distance covered in any 3-minute window.",
         .description = "The largest distance the player covered within any rolling 3-minute window of the session.",
         .whyItMatters = "It describes sustained intense passages, longer than a single burst.",
         .howToInterpret = "Compare with match values for the position; use it to set the intensity of conditioning drills.",
         .typicalRange = MetricRange{0, 800, 300, 550, "Low peak", "High peak"},
         .relatedMetrics = {"peak_distance_1min_m", "peak_distance_5min_m"},
         .keywords = {"peak", "window", "3 minutes", "sustained"},
         .calculation = "A 180-second window slides over the samples and the largest summed distance is kept."},
        {.key = "peak_distance_5min_m", .name = "Peak Distance (5 min)", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "m", .shortDescription = "Most distance covered in any 5-minute window.",
         .description = "The largest distance the player covered within any rolling 5-minute window of the session.",
         .whyItMatters = "It shows the longest intense passages of a session and how well the player sustains effort.",
         .howToInterpret = "Compare with match values; a falling 5-minute peak can point to reduced fitness.",
         .typicalRange = MetricRange{0, 1300, 500, 900, "Low peak", "High peak"},
         .relatedMetrics = {"peak_distance_1min_m", "peak_distance_3min_m"},
         .keywords = {"peak", "window", "5 minutes", "sustained", "endurance"},
         .calculation = "A 300-second window slides over the samples and the largest summed distance is kept."},
        {.key = "time_on_pitch_seconds", .name = "Time on Pitch", .abbreviation = "TOP", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::intermediate, .unit = "min", .shortDescription = "Time the player was actively on the pitch.",
         .description = "The time the player was moving or in play, leaving out long pauses and breaks in the recording.",
         .whyItMatters = "Rates such as distance per minute are fairer when the player's own playing time is known, especially for "
                         "substitutes.",
         .howToInterpret = "Compare with the session's length: a large difference means the player sat out part of it.",
         .typicalRange = MetricRange{0, 120, 30, 90, "Short", "Full match"},
         .relatedMetrics = {"total_distance_m", "distance_per_min"},
         .keywords = {"time", "pitch", "minutes", "playing time", "duration"},
         .calculation = "Adds intervals of at most 3 s in which either sample moves at 0.5 m/s or more; slow stretches count only when "
                        "shorter than 60 s."},
        {.key = "bowling_delivery_count", .name = "Deliveries", .abbreviation = "Balls", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::advanced, .unit = "", .shortDescription = "Number of bowling deliveries detected (cricket).",
         .description = "Deliveries detected from a hard movement after a run-up, for cricket bowlers.",
         .whyItMatters = "Bowling workload is a leading cause of injury in fast bowlers; counting deliveries keeps it in check.",
         .howToInterpret = "Compare with the bowler's planned workload for the week.",
         .typicalRange = MetricRange{0, 200, 18, 60, "Light", "Heavy"},
         .relatedMetrics = {"player_load", "sprint_efforts"},
         .keywords = {"bowling", "deliveries", "balls", "cricket", "overs"},
         .calculation = "An accelerometer peak above 4.0 g preceded within 4 s by a speed of at least 3.0 m/s counts, at least 8 s "
                        "after the previous delivery."},
        {.key = "power_play_count", .name = "Power Plays", .category = GlossaryCat::intensity, .complexity = GlossaryLevel::intermediate,
         .unit = "", .shortDescription = "Accelerations that reach a high speed.",
         .description = "Accelerations in which the player also reached a high speed: explosive actions such as breaks and chases.",
         .whyItMatters = "They count the decisive explosive plays, which combine speed and acceleration.",
         .howToInterpret = "Compare with the player's usual count and with match demands.",
         .typicalRange = MetricRange{0, 60, 3, 20, "Few", "Many"},
         .relatedMetrics = {"accelerations_3ms", "sprint_efforts", "max_acceleration"},
         .keywords = {"power play", "explosive", "acceleration", "break", "speed"}},
        {.key = "impact_count", .name = "Impacts", .category = GlossaryCat::intensity, .complexity = GlossaryLevel::basic, .unit = "",
         .shortDescription = "Number of contacts and collisions detected.",
         .description = "Hard impacts detected from the accelerometer that were followed by a clear drop in speed, such as tackles "
                        "and collisions.",
         .whyItMatters = "Contacts add load that running metrics do not show and need recovery of their own.",
         .howToInterpret = "Compare with the player's usual match values; read it with the collision load for their severity.",
         .typicalRange = MetricRange{0, 100, 5, 40, "Little contact", "Much contact"},
         .relatedMetrics = {"collision_load", "player_load"},
         .keywords = {"impacts", "contacts", "collisions", "tackles"},
         .calculation = "An accelerometer peak above 5.7 g while the player was moving, followed by a speed drop of at least 0.83 m/s, "
                        "at least 30 samples after the previous impact."},
        {.key = "distance_to_max_speed_m", .name = "Distance to Max Speed", .category = GlossaryCat::distance,
         .complexity = GlossaryLevel::intermediate, .unit = "m", .shortDescription = "Run-up distance before the session's top speed.",
         .description = "The distance the player covered from standing (or their slowest point) up to the moment of their top speed.",
         .whyItMatters = "It describes how the player reaches top speed: short distances mean a quick, powerful acceleration.",
         .howToInterpret = "Shorter is more explosive for the same top speed. Empty when the top speed is below 3 m/s.",
         .typicalRange = MetricRange{0, 80, 15, 45, "Quick", "Long build-up"},
         .relatedMetrics = {"max_speed_ms", "max_acceleration"},
         .keywords = {"distance", "max speed", "run-up", "acceleration"},
         .calculation = "Walks back from the top-speed sample to the first sample slower than 0.5 m/s and sums the distance from there "
                        "to the top speed."},
        {.key = "momentum_peak", .name = "Momentum Potential", .category = GlossaryCat::load, .complexity = GlossaryLevel::intermediate,
         .unit = "kg·m/s", .shortDescription = "Body mass times top speed.",
         .description = "The player's body mass multiplied by their maximum speed: the momentum they can carry into contact.",
         .whyItMatters = "In contact sports momentum decides collisions; it combines size and speed in one figure.",
         .howToInterpret = "Higher values mean more momentum. It is 0 when no body mass is recorded.",
         .typicalRange = MetricRange{0, 1000, 400, 800, "Low", "High"},
         .relatedMetrics = {"max_speed_ms", "collision_load"},
         .keywords = {"momentum", "mass", "speed", "contact", "rugby"},
         .calculation = "Body mass (kg) x maximum speed (m/s); 0 without a body mass."},
        {.key = "metabolic_power_avg", .name = "Metabolic Power Avg", .abbreviation = "MP", .category = GlossaryCat::intensity,
         .complexity = GlossaryLevel::advanced, .unit = "W/kg", .shortDescription = "Average metabolic power while moving.",
         .description = "The mean estimated metabolic power of the samples in which the player moved faster than 1 m/s.",
         .whyItMatters = "Metabolic power combines speed and acceleration into the energy cost of movement, a fuller picture of "
                         "intensity than speed alone.",
         .howToInterpret = "Higher averages mean more intense movement. Compare sessions of the same type.",
         .typicalRange = MetricRange{0, 30, 8, 14, "Easy", "Intense"},
         .relatedMetrics = {"hmld_distance_m", "metabolic_power_zone_distribution", "energy_kcal"},
         .keywords = {"metabolic", "power", "average", "w/kg", "energy cost"},
         .calculation = "The mean of the stored metabolic power over the samples faster than 1.0 m/s."},
        {.key = "work_ratio", .name = "Work Ratio", .category = GlossaryCat::intensity, .complexity = GlossaryLevel::intermediate,
         .unit = "", .shortDescription = "Distance covered per unit of player load.",
         .description = "The total distance divided by the player load: how much of the player's movement load came from running.",
         .whyItMatters = "A low ratio means much load from non-running work such as contacts, jumps and turns; a high ratio means "
                         "mostly running.",
         .howToInterpret = "Compare within a sport and position; the values depend on the device's player load.",
         .typicalRange = MetricRange{0, 50, 5, 20, "Non-running work", "Mostly running"},
         .relatedMetrics = {"total_distance_m", "player_load"},
         .keywords = {"work", "ratio", "efficiency", "player load"},
         .calculation = "Total distance / player load, when there is a player load other than 0."},
    };
}

} // namespace

// Hands the caller a list of its own, built anew on each call, so a caller that needs it often
// should keep the result. The 53 entries cover all 46 column keys of the metric catalogue and
// seven more: session_intensity, gps_quality_percentage, data_gaps_count, session_type,
// full_or_drill, metabolic_power_zone_distribution and ima_events. A new catalogue column
// therefore needs an entry in one of the groups to keep the coverage complete.
std::vector<MetricDefinition> buildMetricsGlossary() {
    // Entries are only appended. Nothing checks for repeated keys, so a key defined in two groups
    // would appear twice; each key has to be unique across all group functions.
    std::vector<MetricDefinition> all;
    // The order of the calls decides the order of the glossary, from total_distance_m to
    // work_ratio. The elements of a braced list are constant, so each group is copied into the
    // loop variable on purpose: its entries can then be moved into the result, which a const
    // reference would turn into copies. A new group function takes effect only once it is added to
    // this list.
    for (auto group : {glossaryDistanceGroup(), glossarySpeedGroup(), glossaryAccelerationGroup(), glossaryIntensityGroup(),
                       glossaryLoadGroup(), glossaryQualityGroup(), glossarySportGroup()})
        for (auto& m : group) all.push_back(std::move(m));
    // Returning the local by name lets the list leave without its entries being copied.
    return all;
}

} // namespace kv
