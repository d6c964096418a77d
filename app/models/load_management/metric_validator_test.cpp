/*
 * Runs validateMetrics over a table of rows and compares the whole error and warning lists, so an
 * extra, missing or reordered message fails a case as surely as a wrong text. Apart from the empty
 * row, each case starts from base() and changes only the fields it is about. The clock is pinned
 * before the loop so that validatedAt can be compared exactly.
 */
#include "app/models/load_management/load_test_support.h"
#include "app/models/load_management/metric_validator.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Texts = std::vector<QString>;

// A row with total distance and max speed set, so that only the checks under test speak.
SessionDataModel base() { return SessionDataModel{.total_distance_m = 8000.0, .max_speed_ms = 8.0}; }

// Both lists are complete and in the order the validator reports; an empty list means that no
// message of that kind may appear.
struct Case {
    const char* name;
    SessionDataModel row;
    Texts errors;
    Texts warnings;
};

TEST(MetricValidatorTest, ChecksAndTexts) {
    // The edit takes its row by reference and works on a fresh copy of base(), so no case can leak
    // values into another.
    auto with = [](auto edit) {
        SessionDataModel r = base();
        edit(r);
        return r;
    };
    const Case cases[] = {
        {"empty row", SessionDataModel{}, {}, {"Total distance is missing", "Max speed is missing"}},
        {"negative total", with([](auto& r) { r.total_distance_m = -12.5; }),
         {"Total distance cannot be negative: -12.5m"}, {}},
        {"total at limit", with([](auto& r) { r.total_distance_m = 15000.0; }), {}, {}},
        {"total above", with([](auto& r) { r.total_distance_m = 15000.4; }),
         {}, {"Total distance exceeds typical maximum: 15000m"}},
        {"distances", with([](auto& r) {
             // Halves are rounded away from zero in the texts: 5000.5 reads 5001m and 3000.5 reads
             // 3001m. Explosive distance is exactly 5000.5 - 3000.5 = 2000, which keeps the
             // consistency check quiet.
             r.total_distance_m = 20000.0;
             r.hmld_distance_m = 5000.5;
             r.hsr_distance_m = 3000.5;
             r.sprint_distance_m = 1000.5;
             r.explosive_distance_m = 2000.0;
         }),
         {},
         {"Total distance exceeds typical maximum: 20000m", "HMLD distance exceeds typical maximum: 5001m",
          "HSR distance exceeds typical maximum: 3001m", "Sprint distance exceeds typical maximum: 1001m"}},
        {"negatives", with([](auto& r) {
             // The cross checks still run on negative values: HMLD -5 is below HSR -1, hence the
             // extra warning. Sprint -2 is not above HSR -1, so no sprint error joins the list.
             r.hmld_distance_m = -5.0;
             r.hsr_distance_m = -1.0;
             r.sprint_distance_m = -2.0;
             r.max_speed_ms = -1.0;
             r.accelerations_3ms = -3;
             r.decelerations_3ms = -4;
             r.max_acceleration = -0.5;
             r.hie_count = -1;
             r.hsr_efforts = -2;
             r.sprint_efforts = -3;
         }),
         {"HMLD distance cannot be negative: -5.0m", "HSR distance cannot be negative: -1.0m",
          "Sprint distance cannot be negative: -2.0m", "Max speed cannot be negative: -1.0 m/s",
          "Accelerations count cannot be negative: -3", "Decelerations count cannot be negative: -4",
          "Max acceleration cannot be negative: -0.5 m/s²", "HIE count cannot be negative: -1",
          "HSR efforts cannot be negative: -2", "Sprint efforts cannot be negative: -3"},
         {"HMLD (-5m) should typically be >= HSR (-1m)"}},
        {"speed above", with([](auto& r) { r.max_speed_ms = 12.346; }),
         {}, {"Max speed exceeds human capability: 12.35 m/s"}},
        {"speed at limit", with([](auto& r) { r.max_speed_ms = 12.0; }), {}, {}},
        {"typical maxima", with([](auto& r) {
             // Each metric has its own precision in the text: one decimal for the percentage
             // (120.06 gives 120.1), two for acceleration (10.006 gives 10.01), none for the
             // count.
             r.personal_max_percentage = 120.06;
             r.max_acceleration = 10.006;
             r.hie_count = 151;
         }),
         {},
         {"Personal max percentage out of reasonable range: 120.1%",
          "Max acceleration exceeds typical maximum: 10.01 m/s²", "HIE count exceeds typical maximum: 151"}},
        {"ranges", with([](auto& r) {
             // Percentages are shown with one decimal, while the recovery score keeps both of its
             // decimals, 100.25. No distances are set for HMLD and activity, so their percentages
             // meet the range check but no mismatch check.
             r.hmld_percentage = 100.5;
             r.activity_percentage = -1.0;
             r.load_score = 101.0;
             r.fatigue_index = -0.1;
             r.recovery_score = 100.25;
             r.gps_quality_percentage = 120.0;
         }),
         {"HMLD percentage must be 0-100%: 100.5%", "Activity percentage must be 0-100%: -1.0%",
          "Load score must be 0-100: 101.0", "Fatigue index must be 0-100: -0.1",
          "Recovery score must be 0-100: 100.25", "GPS quality must be 0-100%: 120.0%"},
         {}},
        {"poor gps and gaps", with([](auto& r) {
             // The limit is compared with the raw value and rounding affects the text alone: 59.95
             // counts as poor although it is printed as 60.0%.
             r.gps_quality_percentage = 59.95;
             r.data_gaps_count = 21;
         }),
         {}, {"Poor GPS quality: 60.0% (recommend >80%)", "High number of data gaps: 21 (may affect accuracy)"}},
        {"hmld below hsr", with([](auto& r) {
             // HMLD minus HSR is -100 here, yet an explosive distance of 0 passes, because the
             // expected value is floored at zero.
             r.hmld_distance_m = 400.0;
             r.hsr_distance_m = 500.0;
             r.explosive_distance_m = 0.0;
         }),
         {}, {"HMLD (400m) should typically be >= HSR (500m)"}},
        {"hmld below hsr, explosive negative", with([](auto& r) {
             // The counterpart of the case before: -100 equals the raw difference but not the
             // floored one, so it is an error with 0m as the expected value.
             r.hmld_distance_m = 400.0;
             r.hsr_distance_m = 500.0;
             r.explosive_distance_m = -100.0;
         }),
         {"Explosive distance calculation error: expected 0m, got -100m"},
         {"HMLD (400m) should typically be >= HSR (500m)"}},
        {"explosive off by 1", with([](auto& r) {
             // 400 - 100 = 300, so 301 is off by exactly 1, which is still tolerated.
             r.hmld_distance_m = 400.0;
             r.hsr_distance_m = 100.0;
             r.explosive_distance_m = 301.0;
         }),
         {}, {}},
        {"explosive off by 1.01", with([](auto& r) {
             // Off by 1.01 and therefore reported; the text rounds 298.99 to 299m.
             r.hmld_distance_m = 400.0;
             r.hsr_distance_m = 100.0;
             r.explosive_distance_m = 298.99;
         }),
         {"Explosive distance calculation error: expected 300m, got 299m"}, {}},
        {"exceeding", with([](auto& r) {
             // Each part is compared with what contains it: sprint 960 > HSR 950, HSR 950 > total
             // 900, activity 1000 > total 900. HMLD is left unset, so the HMLD and HSR comparison
             // has nothing to say.
             r.total_distance_m = 900.0;
             r.hsr_distance_m = 950.0;
             r.sprint_distance_m = 960.0;
             r.activity_distance_2ms = 1000.0;
         }),
         {"Sprint distance (960m) cannot exceed HSR distance (950m)",
          "HSR distance (950m) cannot exceed total distance (900m)",
          "Activity distance (1000m) cannot exceed total distance (900m)"},
         {}},
        {"percentage mismatch", with([](auto& r) {
             // 1000 of 8000 is 12.5%, and 13.01 differs by 0.51, which warns. 4000 of 8000 is 50%,
             // and 50.5 differs by exactly 0.5, which passes.
             r.total_distance_m = 8000.0;
             r.hmld_distance_m = 1000.0;
             r.hmld_percentage = 13.01;
             r.activity_distance_2ms = 4000.0;
             r.activity_percentage = 50.5;
         }),
         {}, {"HMLD percentage mismatch: expected 12.5%, got 13.0%"}},
        {"zero total skips mismatch but not range", with([](auto& r) {
             // A share of a zero total cannot be computed, so activity at 40% draws no mismatch
             // warning, while 130% still fails its range. Zero also counts as a present total:
             // there is no "missing" warning.
             r.total_distance_m = 0.0;
             r.hmld_distance_m = 0.0;
             r.hmld_percentage = 130.0;
             r.activity_distance_2ms = 0.0;
             r.activity_percentage = 40.0;
         }),
         {"HMLD percentage must be 0-100%: 130.0%"}, {}},
        {"efforts without distance", with([](auto& r) {
             // Both distances are printed as 10m through rounding. Sprint 9.6 stays below HSR 9.7
             // so that the containment error does not mix in.
             r.sprint_efforts = 2;
             r.sprint_distance_m = 9.6;
             r.hsr_efforts = 3;
             r.hsr_distance_m = 9.7;
         }),
         {},
         {"2 sprint efforts recorded but only 10m sprint distance", "3 HSR efforts recorded but only 10m HSR distance"}},
        {"intensity and type", with([](auto& r) {
             // Intensity is matched with its case, so "red" is refused. An unknown intensity is an
             // error, an unknown type only a warning.
             r.session_intensity = QStringLiteral("red");
             r.session_type = QStringLiteral("Conditioning");
         }),
         {"Invalid session intensity: red (must be RED, GREEN, or AMBER)"}, {"Unusual session type: Conditioning"}},
        {"known intensity and type", with([](auto& r) {
             r.session_intensity = QStringLiteral("AMBER");
             r.session_type = QStringLiteral("Defence");
         }),
         {}, {}},
    };
    // Must live through the whole loop, since every validation takes its timestamp from this
    // clock.
    test::ScopedClock clock(DateTime::local(2024, 5, 1, 9, 30));
    for (const auto& c : cases) {
        // Puts the case name into each failure message of this pass; without it the shared
        // expectations would not tell which row failed.
        SCOPED_TRACE(c.name);
        const ValidationResult r = MetricValidator::validateMetrics(c.row);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.warnings, c.warnings);
        // Validity depends on errors alone; a row with nothing but warnings is still valid.
        EXPECT_EQ(r.isValid, c.errors.empty());
        EXPECT_EQ(r.validatorName, "MetricValidator");
        EXPECT_EQ(r.validatedAt, DateTime::local(2024, 5, 1, 9, 30));
    }
}

} // namespace
} // namespace kv
