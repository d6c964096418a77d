/*
 * Checks one session row for impossible or unlikely values and gathers readable messages in two
 * lists. Errors make the row invalid, while warnings leave it valid. The checks go from single
 * values to relations between values, then to missing fields and allowed words. None of them ends
 * the run early, so one call reports all it finds, and the messages keep the order of the checks.
 * An absent value skips the checks that need it.
 */
#include "app/models/load_management/metric_validator.h"

#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString asIs(double v) { return numToString(v); }
// The cast selects one overload on every platform, since int64_t is long on some and long long on
// others.
QString count(int64_t v) { return numToString(static_cast<long long>(v)); }
// Rounding happens only in the text. The comparisons use the full value, so a total of 15000.4 is
// over the limit although its warning reads 15000m.
QString fixed(double v, int n) { return toStringAsFixed(v, n); }

// A distance that may not be negative and has a typical maximum.
void checkDistance(const std::optional<double>& v, const char* name, double max, std::vector<QString>& errors,
                   std::vector<QString>& warnings) {
    // A value gets at most one message: negative is an error, above the maximum a warning. The
    // maximum itself still passes.
    if (!v) return;
    if (*v < 0) errors.push_back(QString::fromUtf8(name) + " distance cannot be negative: " + asIs(*v) + "m");
    else if (*v > max)
        warnings.push_back(QString::fromUtf8(name) + " distance exceeds typical maximum: " + fixed(*v, 0) + "m");
}

// Both ends belong to the allowed range, so 0 and 100 are accepted for a percentage.
bool outside(double v, double lo, double hi) { return v < lo || v > hi; }

} // namespace

ValidationResult MetricValidator::validateMetrics(const SessionDataModel& r) {
    std::vector<QString> errors, warnings;
    const auto& total = r.total_distance_m;
    const auto& hmld = r.hmld_distance_m;
    const auto& hsr = r.hsr_distance_m;
    const auto& sprint = r.sprint_distance_m;

    // The maxima are in metres and shrink with the intensity of the distance, from 15000 for the
    // total to 1000 for sprinting.
    checkDistance(total, "Total", 15000, errors, warnings);
    checkDistance(hmld, "HMLD", 5000, errors, warnings);
    checkDistance(hsr, "HSR", 3000, errors, warnings);
    checkDistance(sprint, "Sprint", 1000, errors, warnings);

    if (const auto& v = r.max_speed_ms) {
        if (*v < 0) errors.push_back("Max speed cannot be negative: " + asIs(*v) + " m/s");
        else if (*v > 12) warnings.push_back("Max speed exceeds human capability: " + fixed(*v, 2) + " m/s");
    }
    // May go above 100, since a session can beat the player's earlier maximum. Beyond 120 it is
    // merely a warning, unlike the percentages of a whole further down.
    if (const auto& v = r.personal_max_percentage; v && outside(*v, 0, 120))
        warnings.push_back("Personal max percentage out of reasonable range: " + fixed(*v, 1) + "%");
    if (const auto& v = r.accelerations_3ms; v && *v < 0)
        errors.push_back("Accelerations count cannot be negative: " + count(*v));
    if (const auto& v = r.decelerations_3ms; v && *v < 0)
        errors.push_back("Decelerations count cannot be negative: " + count(*v));
    if (const auto& v = r.max_acceleration) {
        if (*v < 0) errors.push_back("Max acceleration cannot be negative: " + asIs(*v) + " m/s²");
        else if (*v > 10) warnings.push_back("Max acceleration exceeds typical maximum: " + fixed(*v, 2) + " m/s²");
    }
    if (const auto& v = r.hie_count) {
        if (*v < 0) errors.push_back("HIE count cannot be negative: " + count(*v));
        else if (*v > 150) warnings.push_back("HIE count exceeds typical maximum: " + count(*v));
    }
    if (const auto& v = r.hsr_efforts; v && *v < 0) errors.push_back("HSR efforts cannot be negative: " + count(*v));
    if (const auto& v = r.sprint_efforts; v && *v < 0)
        errors.push_back("Sprint efforts cannot be negative: " + count(*v));
    // A share of a whole cannot leave 0 to 100, so this is an error. Whether the share fits the
    // distances is checked separately below.
    if (const auto& v = r.hmld_percentage; v && outside(*v, 0, 100))
        errors.push_back("HMLD percentage must be 0-100%: " + asIs(*v) + "%");
    if (const auto& v = r.activity_percentage; v && outside(*v, 0, 100))
        errors.push_back("Activity percentage must be 0-100%: " + asIs(*v) + "%");
    if (const auto& v = r.load_score; v && outside(*v, 0, 100))
        errors.push_back("Load score must be 0-100: " + asIs(*v));
    if (const auto& v = r.fatigue_index; v && outside(*v, 0, 100))
        errors.push_back("Fatigue index must be 0-100: " + asIs(*v));
    if (const auto& v = r.recovery_score; v && outside(*v, 0, 100))
        errors.push_back("Recovery score must be 0-100: " + asIs(*v));
    if (const auto& v = r.gps_quality_percentage) {
        // An impossible value is an error and gets no second message about poor quality. Exactly
        // 60 passes without a warning.
        if (outside(*v, 0, 100)) errors.push_back("GPS quality must be 0-100%: " + asIs(*v) + "%");
        else if (*v < 60) warnings.push_back("Poor GPS quality: " + fixed(*v, 1) + "% (recommend >80%)");
    }
    if (const auto& v = r.data_gaps_count; v && *v > 20)
        warnings.push_back("High number of data gaps: " + count(*v) + " (may affect accuracy)");

    // Just a warning, because the row may still be consistent: the next check expects an explosive
    // distance of 0 in this case.
    if (hmld && hsr && *hmld < *hsr)
        warnings.push_back("HMLD (" + fixed(*hmld, 0) + "m) should typically be >= HSR (" + fixed(*hsr, 0) + "m)");
    // With HMLD 800 and HSR 500 the expected value is 300, and one metre of difference is
    // tolerated: 301 passes, 302 is an error. With HMLD 400 and HSR 450 the expected value is 0,
    // not -50.
    if (hmld && hsr && r.explosive_distance_m) {
        // Every producer keeps the explosive distance at 0 where HMLD is below HSR.
        const double expected = std::max(0.0, *hmld - *hsr);
        if (std::fabs(*r.explosive_distance_m - expected) > 1)
            errors.push_back("Explosive distance calculation error: expected " + fixed(expected, 0) + "m, got " +
                             fixed(*r.explosive_distance_m, 0) + "m");
    }
    // Sprinting is treated as a part of HSR, and HSR as a part of the total, so a part larger than
    // its whole is an error. Equal values pass.
    if (sprint && hsr && *sprint > *hsr)
        errors.push_back("Sprint distance (" + fixed(*sprint, 0) + "m) cannot exceed HSR distance (" +
                         fixed(*hsr, 0) + "m)");
    if (hsr && total && *hsr > *total)
        errors.push_back("HSR distance (" + fixed(*hsr, 0) + "m) cannot exceed total distance (" + fixed(*total, 0) +
                         "m)");
    if (const auto& a = r.activity_distance_2ms; a && total && *a > *total)
        errors.push_back("Activity distance (" + fixed(*a, 0) + "m) cannot exceed total distance (" +
                         fixed(*total, 0) + "m)");
    // A total of zero is left out to avoid dividing by it. HMLD 750 of 5000 gives 15 percent; a
    // stored 15.4 is within the half point allowed for rounding, 15.6 gives a warning.
    if (r.hmld_percentage && hmld && total && *total > 0) {
        const double expected = *hmld / *total * 100;
        if (std::fabs(*r.hmld_percentage - expected) > 0.5)
            warnings.push_back("HMLD percentage mismatch: expected " + fixed(expected, 1) + "%, got " +
                               fixed(*r.hmld_percentage, 1) + "%");
    }
    // The same comparison for the activity share: 3000 of 5000 is 60 percent, and 59 would be
    // reported.
    if (r.activity_percentage && r.activity_distance_2ms && total && *total > 0) {
        const double expected = *r.activity_distance_2ms / *total * 100;
        if (std::fabs(*r.activity_percentage - expected) > 0.5)
            warnings.push_back("Activity percentage mismatch: expected " + fixed(expected, 1) + "%, got " +
                               fixed(*r.activity_percentage, 1) + "%");
    }
    // Efforts need some distance behind them. Three efforts with 4 m are reported, but with no
    // sprint distance recorded at all there is nothing to compare.
    if (r.sprint_efforts && *r.sprint_efforts > 0 && sprint && *sprint < 10)
        warnings.push_back(count(*r.sprint_efforts) + " sprint efforts recorded but only " + fixed(*sprint, 0) +
                           "m sprint distance");
    if (r.hsr_efforts && *r.hsr_efforts > 0 && hsr && *hsr < 10)
        warnings.push_back(count(*r.hsr_efforts) + " HSR efforts recorded but only " + fixed(*hsr, 0) +
                           "m HSR distance");
    // These two are the only fields whose absence is reported, and a row without them stays valid.
    if (!total) warnings.push_back(QStringLiteral("Total distance is missing"));
    if (!r.max_speed_ms) warnings.push_back(QStringLiteral("Max speed is missing"));
    // Exact upper case is required, so "red" is an error. A row without an intensity passes.
    if (const auto& v = r.session_intensity;
        v && *v != QLatin1String("RED") && *v != QLatin1String("GREEN") && *v != QLatin1String("AMBER"))
        errors.push_back("Invalid session intensity: " + *v + " (must be RED, GREEN, or AMBER)");
    if (const auto& v = r.session_type) {
        // The list is built once, on the first row that has a session type. The comparison is
        // case-sensitive, and an unlisted type only causes a warning.
        static const QStringList kTypes{"Attack", "Defence", "Kicking", "Rugby", "Match", "Skills"};
        if (!kTypes.contains(*v)) warnings.push_back("Unusual session type: " + *v);
    }

    ValidationResult result;
    // Has to be read before the move in the next line, after which the content of errors is no
    // longer defined.
    result.isValid = errors.empty();
    result.errors = std::move(errors);
    result.warnings = std::move(warnings);
    // Taken from the shared clock, so a replaced clock also sets this time, and stored as local
    // time.
    result.validatedAt = Clock::instance().now().toLocal();
    result.validatorName = QStringLiteral("MetricValidator");
    return result;
}

} // namespace kv
