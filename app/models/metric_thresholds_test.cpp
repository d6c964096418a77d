/*
 * Pins the behaviour of threshold sets: built-in values, JSON reading and writing, resolving for a
 * player, the audit map, and equality with hashing. Most cases start from the defaults and change
 * a few fields through copyWith. Since equality ignores the id, label, preset and times, tests
 * that care about those fields check them separately.
 */
#include "app/models/metric_thresholds.h"
#include "platform/base/json.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace kv;

TEST(MetricThresholds, DefaultsHoldTheBuiltInValues) {
    const auto d = MetricThresholds::defaults();
    EXPECT_EQ(d.sprintMode, ThresholdMode::fixed);
    EXPECT_EQ(d.hsrMode, ThresholdMode::fixed);
    const Json expected = parseJson(std::string_view(
        R"({"team_id":null,"session_id":null,"sprint_mode":"fixed","hsr_mode":"fixed",)"
        R"("sprint_threshold_ms":4.4,"hsr_threshold_ms":2.5,"activity_threshold_ms":1.5,"jog_run_boundary_ms":2.0,)"
        R"("sprint_percent_of_max":70.0,"hsr_percent_of_max":55.0,"high_accel_ms2":3.0,"high_decel_ms2":3.0,)"
        R"("accel_zone2_ms2":3.0,"accel_zone3_ms2":4.0,"hmld_wkg":25.5,"power_play_velocity_ms":3.5,)"
        R"("power_play_accel_ms2":1.0,"impact_decel_ms2":2.75,"impact_threshold_g":5.7,)"
        R"("impact_min_speed_drop_ms":0.83,"ecms":0.9,"age_group_preset":null,"label":null})"));
    // Comparing the text is stricter than comparing parsed values: 3 and 3.0 would be equal as
    // numbers but differ here.
    EXPECT_EQ(d.toJson().dump(), expected.dump()); // keys in order, reals as reals, no "id"
    EXPECT_FALSE(d.id || d.teamId || d.sessionId || d.ageGroupPreset || d.label || d.createdAt || d.updatedAt);
    // An empty object sets nothing, so every number keeps its default.
    EXPECT_EQ(MetricThresholds::fromJson(Json::object()), d);
    EXPECT_EQ(toString(ThresholdMode::percentOfMax), "ThresholdMode.percentOfMax");
}

// Mixes present, null and absent keys in one row: the null hmld_wkg and the null hsr_mode fall
// back just as missing ones do.
TEST(MetricThresholds, ReadsRowsWithDefaultsForMissingNumbers) {
    const auto t = MetricThresholds::fromJson(parseJson(std::string_view(
        R"({"id":"t1","team_id":"team","sprint_mode":"percent_of_max","hsr_mode":null,"sprint_threshold_ms":7,)"
        R"("hmld_wkg":null,"label":"Senior / Adult","created_at":"2024-03-05T10:00:00Z","updated_at":12})")));
    EXPECT_EQ(t.id, QString("t1"));
    EXPECT_EQ(t.sprintMode, ThresholdMode::percentOfMax);
    EXPECT_EQ(t.hsrMode, ThresholdMode::fixed);
    EXPECT_DOUBLE_EQ(t.sprintThresholdMs, 7.0);
    EXPECT_DOUBLE_EQ(t.hmldWkg, 25.5);
    ASSERT_TRUE(t.createdAt);
    EXPECT_TRUE(t.createdAt->isUtc());
    EXPECT_FALSE(t.updatedAt); // a number is not a time
    EXPECT_EQ(t.toJson()["id"], "t1");
    // The input held the integer 7, but the member is a double, so it is written back as a real.
    EXPECT_EQ(t.toJson()["sprint_threshold_ms"].type(), Json::value_t::number_float);
}

// Separates two kinds of bad input: text that is not recognised is tolerated and falls back, while
// a value of the wrong JSON kind throws.
TEST(MetricThresholds, ReadingEdges) {
    // The last two members matter only for cases that do not fail.
    struct Case { const char* json; bool fails; ThresholdMode sprint; bool hasCreated; };
    const Case cases[] = {
        {R"({"sprint_mode":"percentOfMax"})", false, ThresholdMode::fixed, false}, // value name is not the row text
        {R"({"sprint_mode":"PERCENT_OF_MAX"})", false, ThresholdMode::fixed, false},
        {R"({"created_at":"not a time"})", false, ThresholdMode::fixed, false},
        {R"({"created_at":"2024-01-01T00:00:00"})", false, ThresholdMode::fixed, true},
        {R"({"sprint_mode":1})", true, ThresholdMode::fixed, false},
        {R"({"hsr_threshold_ms":"2.5"})", true, ThresholdMode::fixed, false},
        {R"({"team_id":5})", true, ThresholdMode::fixed, false},
        {R"({"label":true})", true, ThresholdMode::fixed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json j = parseJson(std::string_view(c.json));
        if (c.fails) {
            EXPECT_THROW(MetricThresholds::fromJson(j), RowFormatException);
            // Nothing was read, so there are no values to check for this case.
            continue;
        }
        const auto t = MetricThresholds::fromJson(j);
        EXPECT_EQ(t.sprintMode, c.sprint);
        EXPECT_EQ(t.createdAt.has_value(), c.hasCreated);
    }
}

// Uses fields of different kinds, so that text, a mode and a number all have to survive the trip.
TEST(MetricThresholds, JsonStringRoundTripAndErrors) {
    const auto t = MetricThresholds::defaults().copyWith({.teamId = "team", .hsrMode = ThresholdMode::percentOfMax,
                                                          .hmldWkg = 20.0, .label = "U16"});
    const auto back = MetricThresholds::fromJsonString(t.toJsonString());
    EXPECT_EQ(back, t);
    // Equality above does not look at the label, so its survival needs a check of its own.
    EXPECT_EQ(back.label, QString("U16"));
    // Text that cannot be parsed and valid JSON that is not an object give different exceptions.
    EXPECT_THROW(MetricThresholds::fromJsonString("{not json"), FormatException);
    EXPECT_THROW(MetricThresholds::fromJsonString("[1,2]"), RowFormatException);
}

// With a maximum of 9.0 the defaults of 70 and 55 percent give 6.3 and 4.95. Missing, zero and
// negative maximums leave 4.4 and 2.5.
TEST(MetricThresholds, ResolvesForPlayer) {
    const auto pct = MetricThresholds::defaults().copyWith(
        {.sprintMode = ThresholdMode::percentOfMax, .hsrMode = ThresholdMode::percentOfMax});
    // Only one mode is a percentage here, which shows that the two thresholds are resolved
    // independently.
    const auto sprintOnly = MetricThresholds::defaults().copyWith({.sprintMode = ThresholdMode::percentOfMax});
    struct Case { const char* name; MetricThresholds set; std::optional<double> max; double sprint; double hsr; };
    const Case cases[] = {
        {"percent, 9.0 m/s", pct, 9.0, 6.3, 4.95},
        {"percent, no max", pct, std::nullopt, 4.4, 2.5},
        {"percent, zero max", pct, 0.0, 4.4, 2.5},
        {"percent, negative max", pct, -3.0, 4.4, 2.5},
        {"sprint percent only", sprintOnly, 9.0, 6.3, 2.5},
        {"fixed", MetricThresholds::defaults(), 9.0, 4.4, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = c.set.resolvedForPlayer(c.max);
        // The expected values come from floating-point products, hence the small tolerance.
        EXPECT_NEAR(r.sprintThresholdMs, c.sprint, 1e-12);
        EXPECT_NEAR(r.hsrThresholdMs, c.hsr, 1e-12);
        // The mode must be fixed for every case, including those where no maximum could be used.
        EXPECT_EQ(r.sprintMode, ThresholdMode::fixed);
        EXPECT_EQ(r.hsrMode, ThresholdMode::fixed);
        // Resolving keeps the percentages and the other limits, so the source of the speed can
        // still be seen.
        EXPECT_DOUBLE_EQ(r.sprintPercentOfMax, 70.0);
        EXPECT_DOUBLE_EQ(r.hmldWkg, 25.5);
    }
}

// Follows a set from the team's settings through resolving and the audit map back to a set, then
// tries metrics that hold no usable map.
TEST(MetricThresholds, AuditMapOrderAndUsedBy) {
    auto t = MetricThresholds::defaults().copyWith({.teamId = "team", .sprintMode = ThresholdMode::percentOfMax,
                                                   .ageGroupPreset = "Senior", .label = "Senior / Adult"});
    const Json audit = t.toAuditMap();
    std::vector<std::string> keys;
    // Iterates instead of comparing objects, so that the order of the keys is tested as well as
    // their presence.
    for (auto it = audit.begin(); it != audit.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected{
        "sprint_threshold_ms", "hsr_threshold_ms", "activity_threshold_ms", "jog_run_boundary_ms", "high_accel_ms2",
        "high_decel_ms2", "accel_zone2_ms2", "accel_zone3_ms2", "hmld_wkg", "power_play_velocity_ms",
        "power_play_accel_ms2", "impact_decel_ms2", "impact_threshold_g", "impact_min_speed_drop_ms", "ecms",
        "age_group_preset", "sprint_mode", "hsr_mode", "sprint_percent_of_max", "hsr_percent_of_max"};
    EXPECT_EQ(keys, expected);
    // The set has not been resolved yet, so the percentage mode is still visible, in its
    // value-name spelling.
    EXPECT_EQ(audit["sprint_mode"], "percentOfMax");
    EXPECT_EQ(audit["hsr_mode"], "fixed");

    // Resolving comes before the audit map, which therefore holds the speed that was applied, 6.3,
    // and the mode fixed.
    const auto resolved = t.resolvedForPlayer(9.0);
    Json detailed = {{"provider", "korvane"}, {"thresholds_used", resolved.toAuditMap()}};
    const auto used = MetricThresholds::usedBy(&detailed);
    // The set had a team and a label, but the audit map does not carry them; the preset checked
    // next it does.
    EXPECT_FALSE(used.id || used.teamId || used.label);
    EXPECT_EQ(used.ageGroupPreset, QString("Senior"));
    EXPECT_EQ(used.sprintMode, ThresholdMode::fixed);
    EXPECT_NEAR(used.sprintThresholdMs, 6.3, 1e-12);

    const Json noKey = {{"provider", "korvane"}};
    const Json notObject = {{"thresholds_used", "x"}};
    // The entry is an object but holds text where a number belongs, so reading it throws inside
    // usedBy.
    const Json damaged = {{"thresholds_used", {{"hmld_wkg", "high"}}}};
    // The cast gives the list one element type, as a bare nullptr would not match the Json
    // pointers beside it.
    for (const Json* dm : {static_cast<const Json*>(nullptr), &noKey, &notObject, &damaged}) {
        EXPECT_EQ(MetricThresholds::usedBy(dm), MetricThresholds::defaults());
    }
    EXPECT_EQ(MetricThresholds::usedBy(std::optional<Json>{}), MetricThresholds::defaults());
}

// Sets that differ in label, id and creation time must be equal and hash alike; a change of
// session or of any single limit must break equality.
TEST(MetricThresholds, EqualityHashAndCopy) {
    const auto a = MetricThresholds::defaults().copyWith({.teamId = "t", .label = "A"});
    auto b = a.copyWith({.label = "B"});
    b.id = "other";
    b.createdAt = DateTime::utc(2024);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_NE(a, a.copyWith({.sessionId = "s"}));
    EXPECT_NE(a, a.copyWith({.impactThresholdG = 6.0}));
    auto c = a;
    // Set directly because the patch has no field for it.
    c.ecms = 1.0;
    EXPECT_NE(a, c);
    // Uses the std::hash specialisation together with operator==; both must agree for the two sets
    // to collapse into one.
    std::unordered_set<MetricThresholds> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(a.toString().contains("4.4"));
}
