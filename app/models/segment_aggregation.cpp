// One full-session row combined from one player's drill rows.

#include "app/models/session_data_model.h"

#include <algorithm>
#include <functional>

namespace kv {

namespace {

using Rows = std::vector<SessionDataModel>;

// Adds up one field over the rows, skipping rows without it: 1200, none and 800 give 2000. The
// result is none only when no row has a value, so a measured 0 stays distinct from missing data. T
// follows the field, which keeps counts as integers.
template <typename T>
std::optional<T> sumOf(const Rows& rows, std::optional<T> SessionDataModel::*field) {
    std::optional<T> total;
    for (const auto& r : rows) {
        if (const auto& v = r.*field) total = total.value_or(T{}) + *v;
    }
    return total;
}

// The first value found becomes the starting point, so pick is not given an invented 0, which
// would win every minimum.
template <typename Pick>
std::optional<double> extremeOf(const Rows& rows, std::optional<double> SessionDataModel::*field, Pick pick) {
    std::optional<double> best;
    for (const auto& r : rows) {
        if (const auto& v = r.*field) best = best ? pick(*best, *v) : *v;
    }
    return best;
}

std::optional<double> maxOf(const Rows& rows, std::optional<double> SessionDataModel::*field) {
    return extremeOf(rows, field, [](double a, double b) { return std::max(a, b); });
}

// A number under the key of the row's detailed metrics; anything else counts as none.
std::optional<double> detailNumber(const SessionDataModel& r, const char* key) {
    if (!r.detailed_metrics || !r.detailed_metrics->is_object()) return std::nullopt;
    auto it = r.detailed_metrics->find(key);
    if (it == r.detailed_metrics->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Both inputs must be present. A zero denominator is not checked here, so callers have to rule it
// out first.
std::optional<double> ratio(const std::optional<double>& num, const std::optional<double>& den, double factor = 1.0) {
    if (!num || !den) return std::nullopt;
    return *num / *den * factor;
}

} // namespace

// Sums and extremes come first, because the percentages, rates and ratios further down read them
// from r. The base row may be null; it supplies identity, a few values that are not combined from
// segments, and some fallbacks.
SessionDataModel SessionDataModel::aggregateFromSegments(const Rows& segments, const SessionDataModel* base) {
    // With nothing to combine, the base is returned as it stands, without the FULL mark or the new
    // detailed metrics set at the end.
    if (segments.empty()) return base ? *base : SessionDataModel{};

    SessionDataModel r;
    r.total_distance_m = sumOf(segments, &SessionDataModel::total_distance_m);
    r.hmld_distance_m = sumOf(segments, &SessionDataModel::hmld_distance_m);
    r.activity_distance_2ms = sumOf(segments, &SessionDataModel::activity_distance_2ms);
    r.hsr_distance_m = sumOf(segments, &SessionDataModel::hsr_distance_m);
    r.sprint_distance_m = sumOf(segments, &SessionDataModel::sprint_distance_m);
    r.explosive_distance_m = sumOf(segments, &SessionDataModel::explosive_distance_m);
    r.energy_kcal = sumOf(segments, &SessionDataModel::energy_kcal);
    r.player_load = sumOf(segments, &SessionDataModel::player_load);
    r.jump_load = sumOf(segments, &SessionDataModel::jump_load);
    r.lateral_movement_distance_m = sumOf(segments, &SessionDataModel::lateral_movement_distance_m);
    r.collision_load = sumOf(segments, &SessionDataModel::collision_load);

    r.hsr_efforts = sumOf(segments, &SessionDataModel::hsr_efforts);
    r.sprint_efforts = sumOf(segments, &SessionDataModel::sprint_efforts);
    r.accelerations_3ms = sumOf(segments, &SessionDataModel::accelerations_3ms);
    r.decelerations_3ms = sumOf(segments, &SessionDataModel::decelerations_3ms);
    r.hie_count = sumOf(segments, &SessionDataModel::hie_count);
    r.power_play_count = sumOf(segments, &SessionDataModel::power_play_count);
    r.impact_count = sumOf(segments, &SessionDataModel::impact_count);
    r.above_90_percent_max = sumOf(segments, &SessionDataModel::above_90_percent_max);
    r.seconds_above_90_percent_max = sumOf(segments, &SessionDataModel::seconds_above_90_percent_max);
    r.jump_count = sumOf(segments, &SessionDataModel::jump_count);
    r.rhie_bout_count = sumOf(segments, &SessionDataModel::rhie_bout_count);
    r.cod_count = sumOf(segments, &SessionDataModel::cod_count);
    r.time_on_pitch_seconds = sumOf(segments, &SessionDataModel::time_on_pitch_seconds);
    r.bowling_delivery_count = sumOf(segments, &SessionDataModel::bowling_delivery_count);

    r.max_speed_ms = maxOf(segments, &SessionDataModel::max_speed_ms);
    r.max_acceleration = maxOf(segments, &SessionDataModel::max_acceleration);
    r.momentum_peak = maxOf(segments, &SessionDataModel::momentum_peak);
    r.distance_to_max_speed_m = maxOf(segments, &SessionDataModel::distance_to_max_speed_m);
    r.movement_area_m2 = maxOf(segments, &SessionDataModel::movement_area_m2);
    r.personal_max_percentage = maxOf(segments, &SessionDataModel::personal_max_percentage);
    // The base value is used only when no segment has one; it does not compete with the segments
    // for the maximum.
    if (!r.personal_max_percentage && base) r.personal_max_percentage = base->personal_max_percentage;
    // The lowest quality wins, so one poorly tracked segment marks the whole row: 95, 90 and 60
    // give 60.
    r.gps_quality_percentage =
        extremeOf(segments, &SessionDataModel::gps_quality_percentage, [](double a, double b) { return std::min(a, b); });

    // Duration and minutes.
    std::optional<double> duration;
    for (const auto& s : segments) {
        if (auto d = detailNumber(s, "duration_seconds")) duration = duration.value_or(0.0) + *d;
    }
    std::optional<double> minutes;
    // Minutes stay empty for a zero or missing duration, which leaves all the per-minute rates
    // empty instead of dividing by zero.
    if (duration && *duration > 0) minutes = *duration / 60.0;

    const auto& total = r.total_distance_m;
    // Guards the division: 900 m out of 6000 m gives 15 percent, while a total of 0 leaves both
    // percentages empty.
    if (total && *total > 0) {
        r.hmld_percentage = ratio(r.hmld_distance_m, total, 100.0);
        r.activity_percentage = ratio(r.activity_distance_2ms, total, 100.0);
    }
    // Counts are integers, but ratio takes doubles; an absent count stays absent.
    auto asReal = [](const std::optional<int64_t>& v) { return v ? std::optional<double>(double(*v)) : std::nullopt; };
    r.distance_per_min = ratio(total, minutes);
    r.hmld_per_min = ratio(r.hmld_distance_m, minutes);
    r.accelerations_per_min = ratio(asReal(r.accelerations_3ms), minutes);
    r.hie_per_min = ratio(asReal(r.hie_count), minutes);
    // Accelerations per 10 metres: 30 over 6000 m gives 0.05.
    if (total && *total > 0) r.acceleration_index = ratio(asReal(r.accelerations_3ms), total, 10.0);

    // Change-of-direction severity weighted by the number of changes.
    double codWeighted = 0, codCount = 0;
    for (const auto& s : segments) {
        // Needs both a severity and a positive count, so that a segment without changes carries no
        // weight. A severity of 2 over 10 changes and 4 over 30 average 140 / 40 = 3.5, not 3.
        if (s.cod_severity_avg && s.cod_count && *s.cod_count > 0) {
            codWeighted += *s.cod_severity_avg * double(*s.cod_count);
            codCount += double(*s.cod_count);
        }
    }
    if (codCount > 0) r.cod_severity_avg = codWeighted / codCount;

    // Mean metabolic power weighted by duration.
    double powerWeighted = 0, powerSeconds = 0;
    for (const auto& s : segments) {
        const auto p = detailNumber(s, "metabolic_power_avg");
        const auto d = detailNumber(s, "duration_seconds");
        // Power and duration must come from the same segment; one lacking either adds to neither
        // the numerator nor the denominator.
        if (p && d && *d > 0) {
            powerWeighted += *p * *d;
            powerSeconds += *d;
        }
    }
    // The base row's own average stands in only when no segment could be weighted.
    std::optional<double> metabolicPower;
    if (powerSeconds > 0) metabolicPower = powerWeighted / powerSeconds;
    else if (base) metabolicPower = detailNumber(*base, "metabolic_power_avg");

    // Load score: duration-weighted when every segment has one, else the plain mean.
    double loadWeighted = 0, loadSeconds = 0, loadSum = 0;
    int loadRows = 0;
    for (const auto& s : segments) {
        // Rows without a score are left out of the count as well, so they do not pull the plain
        // mean down.
        if (!s.load_score) continue;
        ++loadRows;
        loadSum += *s.load_score;
        const auto d = detailNumber(s, "duration_seconds");
        if (d && *d > 0) {
            loadWeighted += *s.load_score * *d;
            loadSeconds += *d;
        }
    }
    // Scores of 60 over 600 s and 90 over 1200 s give 144000 / 1800 = 80, where the plain mean
    // would be 75. If any segment lacks a score, the weights no longer cover the session and the
    // plain mean of the rest is used.
    if (loadSeconds > 0 && loadRows == int(segments.size())) r.load_score = loadWeighted / loadSeconds;
    else if (loadRows > 0) r.load_score = loadSum / loadRows;

    std::optional<double> workRatio;
    // Metres per unit of player load, left empty when the load is 0: 5000 m at a load of 400 gives
    // 12.5.
    if (total && r.player_load && *r.player_load != 0) workRatio = *total / *r.player_load;

    // These fields are copied, not worked out from the segments, and stay at their defaults
    // without a base. The base's own totals are not taken over, so they cannot mix with the sums
    // above.
    if (base) {
        r.id = base->id;
        r.session_id = base->session_id;
        r.player_id = base->player_id;
        r.player = base->player;
        r.pod_id = base->pod_id;
        r.raw_data_url = base->raw_data_url;
        r.session_type = base->session_type;
        r.session_intensity = base->session_intensity;
        r.position = base->position;
        r.fatigue_index = base->fatigue_index;
        r.recovery_score = base->recovery_score;
        r.metabolic_power_zone_distribution = base->metabolic_power_zone_distribution;
        r.ima_events = base->ima_events;
        r.peak_distance_1min_m = base->peak_distance_1min_m;
        r.peak_distance_3min_m = base->peak_distance_3min_m;
        r.peak_distance_5min_m = base->peak_distance_5min_m;
    }
    // Set whether or not there is a base, since the result stands for the whole session.
    r.full_or_drill = QStringLiteral("FULL");

    // Starts from an empty object, so other detailed metrics of the base or the segments are not
    // carried over.
    Json detailed = Json::object();
    detailed["aggregated_from_segments"] = true;
    detailed["segment_count"] = int64_t(segments.size());
    // Tests for presence, not size: a summed duration of 0 is still recorded, although it yields
    // no per-minute rates.
    if (duration) detailed["duration_seconds"] = *duration;
    if (metabolicPower) detailed["metabolic_power_avg"] = *metabolicPower;
    if (workRatio) detailed["work_ratio"] = *workRatio;
    r.detailed_metrics = std::move(detailed);
    return r;
}

} // namespace kv
