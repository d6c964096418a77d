/*
 * Checks how SessionDataModel::aggregateFromSegments folds drill rows into a single full-session
 * row. The details helper builds the JSON that carries a segment's duration and metabolic power,
 * and kBase is the optional second argument, a filled-in session row. The tests vary which of
 * these inputs are present, so a missing duration, divisor or base shows up as an absent value, a
 * fallback or a changed weighting. They share no mutable state and can run in any order.
 */
#include "app/models/record_test_support.h"
#include "app/models/session_data_model.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
using kv::test::keysOf;

// The duration is a Json value rather than a number so that a case can pass an integer, a double
// or text. An absent argument leaves its key out, while provider and segment_title are set on each
// call, which lets tests check that they do not reach the result.
Json details(std::optional<Json> duration, std::optional<Json> power = std::nullopt) {
    Json d = {{"provider", "korvane"}, {"segment_title", "Drill"}};
    if (duration) d["duration_seconds"] = *duration;
    if (power) d["metabolic_power_avg"] = *power;
    return d;
}

// The distance of 9999 matches no segment sum below, so taking it from the base by mistake would
// fail a test.
const SessionDataModel kBase{
    .id = "full-1", .session_id = "s-1", .player_id = "p-1", .pod_id = "pod-1", .raw_data_url = "raw/key",
    .total_distance_m = 9999.0, .personal_max_percentage = 91.0, .session_type = "training",
    .session_intensity = "RED", .full_or_drill = "FULL", .fatigue_index = 3.5, .recovery_score = 70.0,
    .data_gaps_count = 2, .detailed_metrics = Json{{"provider", "korvane"}, {"metabolic_power_avg", 9.5}},
    .metabolic_power_zone_distribution = Json{{"z1", 1}}, .ima_events = Json{{"left", 2}},
    .peak_distance_1min_m = 180.0, .peak_distance_3min_m = 450.0, .peak_distance_5min_m = 700.0,
    .position = "Wing", .created_at = DateTime::utc(2024, 3, 5)};

} // namespace

TEST(SegmentAggregation, EmptyInputGivesTheBaseOrTheEmptyRow) {
    const auto fromBase = SessionDataModel::aggregateFromSegments({}, &kBase);
    // Compares the dumped maps because row equality does not look at every field: the next test
    // finds rows with different distances equal.
    EXPECT_EQ(fromBase.toMap().dump(), kBase.toMap().dump());
    EXPECT_EQ(SessionDataModel::aggregateFromSegments({}).toMap().dump(), SessionDataModel{}.toMap().dump());
}

TEST(SegmentAggregation, SumsAndRecomputesRatesFromDurations) {
    // The durations, 600 as an integer and 1200.0 as a double, add up to 1800 seconds, so the
    // per-minute figures below divide by 30.
    const std::vector<SessionDataModel> segments{
        {.id = "d1", .drill_id = "seg-1", .total_distance_m = 1000.0, .hmld_distance_m = 100.0,
         .activity_distance_2ms = 400.0, .hsr_efforts = 3, .max_speed_ms = 7.5, .above_90_percent_max = 0,
         .accelerations_3ms = 4, .hie_count = 6, .full_or_drill = "DRILL", .load_score = 40.0,
         .gps_quality_percentage = 98.0,
         .detailed_metrics = details(600, 8.0), .player_load = 100.0, .cod_count = 4, .cod_severity_avg = 10.0},
        {.id = "d2", .drill_id = "seg-2", .total_distance_m = 3000.0, .hmld_distance_m = 300.0, .hsr_efforts = 5,
         .max_speed_ms = 8.25, .above_90_percent_max = 7, .accelerations_3ms = 8, .hie_count = 12,
         .full_or_drill = "DRILL", .load_score = 70.0, .gps_quality_percentage = 71.0,
         .detailed_metrics = details(1200.0, 11.0), .player_load = 300.0, .hr_load = 5.0, .cod_count = 0,
         .cod_severity_avg = 50.0},
    };
    const auto r = SessionDataModel::aggregateFromSegments(segments, &kBase);
    EXPECT_DOUBLE_EQ(r.total_distance_m.value(), 4000.0);
    EXPECT_DOUBLE_EQ(r.distance_per_min.value(), 4000.0 / 30.0);
    EXPECT_DOUBLE_EQ(r.hmld_percentage.value(), 10.0);
    EXPECT_DOUBLE_EQ(r.hmld_per_min.value(), 400.0 / 30.0);
    EXPECT_DOUBLE_EQ(r.activity_distance_2ms.value(), 400.0); // one segment holds it
    // 400 / 4000 * 100: the divisor is the distance of both segments, although just one has an
    // activity distance.
    EXPECT_DOUBLE_EQ(r.activity_percentage.value(), 10.0);
    EXPECT_EQ(r.hsr_efforts, 8);
    EXPECT_EQ(r.accelerations_3ms, 12);
    EXPECT_DOUBLE_EQ(r.accelerations_per_min.value(), 12.0 / 30.0);
    EXPECT_DOUBLE_EQ(r.hie_per_min.value(), 18.0 / 30.0);
    EXPECT_DOUBLE_EQ(r.acceleration_index.value(), 12.0 / 4000.0 * 10.0);
    EXPECT_EQ(r.above_90_percent_max, 7);
    // The model holds a count, but the map writes it as a boolean.
    EXPECT_EQ(r.toMap()["above_90_percent_max"], true);
    EXPECT_DOUBLE_EQ(r.max_speed_ms.value(), 8.25);
    // The lower of 98 and 71 is expected, not their mean of 84.5.
    EXPECT_DOUBLE_EQ(r.gps_quality_percentage.value(), 71.0);
    // Weighted by duration: (40 * 600 + 70 * 1200) / 1800 = 60, where a plain mean would give 55.
    EXPECT_DOUBLE_EQ(r.load_score.value(), 60.0);
    EXPECT_DOUBLE_EQ(r.cod_severity_avg.value(), 10.0); // the count-0 segment is left out
    EXPECT_DOUBLE_EQ(r.personal_max_percentage.value(), 91.0); // from the base, no segment has it
    EXPECT_FALSE(r.sprint_efforts);                            // no segment holds it
    EXPECT_FALSE(r.hr_load);                                   // never aggregated

    // Identity and the figures segments cannot give come from the base.
    EXPECT_EQ(r.id, QString("full-1"));
    // Holds although the distances are 4000 and 9999, so this equality says nothing about the
    // metrics.
    EXPECT_EQ(r, kBase);
    EXPECT_EQ(r.position, QString("Wing"));
    EXPECT_EQ(r.fatigue_index, 3.5);
    EXPECT_EQ(r.session_intensity, QString("RED"));
    EXPECT_EQ(r.peak_distance_3min_m, 450.0);
    EXPECT_EQ(*r.ima_events, (Json{{"left", 2}}));
    EXPECT_EQ(r.full_or_drill, QString("FULL"));
    // The base has a gap count and a creation date and the segments have drill ids, yet none is
    // carried over. The work ratio goes into detailed_metrics, not into its own field.
    EXPECT_FALSE(r.drill_id || r.data_gaps_count || r.created_at || r.work_ratio);

    const Json& dm = *r.detailed_metrics;
    // Comparing with a vector fixes the order of the keys as well as the set, and shows that
    // provider is not copied.
    EXPECT_EQ(keysOf(dm), (std::vector<std::string>{"aggregated_from_segments", "segment_count", "duration_seconds",
                                                    "metabolic_power_avg", "work_ratio"}));
    EXPECT_EQ(dm["aggregated_from_segments"], true);
    EXPECT_EQ(dm["segment_count"], 2);
    // The sum must be a float even though one duration came in as an integer, since the dumped
    // JSON tells 1800 from 1800.0.
    EXPECT_EQ(dm["duration_seconds"].type(), Json::value_t::number_float);
    EXPECT_DOUBLE_EQ(dm["duration_seconds"].get<double>(), 1800.0);
    EXPECT_DOUBLE_EQ(dm["metabolic_power_avg"].get<double>(), (8.0 * 600 + 11.0 * 1200) / 1800.0);
    // Distance over player load: 4000 / (100 + 300) = 10.
    EXPECT_DOUBLE_EQ(dm["work_ratio"].get<double>(), 10.0);
}

TEST(SegmentAggregation, LoadScoreWeighting) {
    struct Case { const char* name; std::optional<double> load1; std::optional<Json> dur1; std::optional<double> load2;
                  std::optional<Json> dur2; std::optional<double> expected; };
    // A segment takes part in the weighted mean if it has both a load score and a numeric
    // duration. The plain mean, (40 + 70) / 2 = 55, applies when no duration is usable.
    const Case cases[] = {
        {"both weighted", 40.0, Json(600), 70.0, Json(1200), 60.0},
        {"first without duration", 40.0, std::nullopt, 70.0, Json(1200), 70.0},
        {"second without load score", 40.0, Json(600), std::nullopt, Json(1200), 40.0},
        {"duration as text ignored", 40.0, Json("600"), 70.0, Json(1200), 70.0},
        {"no durations: plain mean", 40.0, std::nullopt, 70.0, std::nullopt, 55.0},
        {"no load scores", std::nullopt, Json(600), std::nullopt, Json(1200), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SessionDataModel> segments{{.load_score = c.load1, .detailed_metrics = details(c.dur1)},
                                                     {.load_score = c.load2, .detailed_metrics = details(c.dur2)}};
        const auto r = SessionDataModel::aggregateFromSegments(segments);
        // The branch is needed because value() throws on an empty optional.
        if (c.expected) {
            EXPECT_DOUBLE_EQ(r.load_score.value(), *c.expected);
        } else {
            EXPECT_FALSE(r.load_score);
        }
    }
}

TEST(SegmentAggregation, WithoutDurationsThereAreNoRates) {
    const std::vector<SessionDataModel> segments{
        {.total_distance_m = 500.0, .hie_count = 2, .detailed_metrics = details(std::nullopt, 9.0)},
        {.total_distance_m = 700.0, .player_load = 0.0},
    };
    const auto r = SessionDataModel::aggregateFromSegments(segments, &kBase);
    EXPECT_DOUBLE_EQ(r.total_distance_m.value(), 1200.0);
    EXPECT_FALSE(r.distance_per_min || r.hie_per_min || r.hmld_per_min || r.accelerations_per_min);
    EXPECT_FALSE(r.hmld_percentage); // no HMLD sum
    const Json& dm = *r.detailed_metrics;
    EXPECT_FALSE(dm.contains("duration_seconds"));
    EXPECT_FALSE(dm.contains("work_ratio")); // player-load sum of 0
    // The segment's own 9.0 has no duration to weight it, so it does not replace the base's
    // figure.
    EXPECT_DOUBLE_EQ(dm["metabolic_power_avg"].get<double>(), 9.5); // the base's
    // The second segment counts even though it has no detailed_metrics.
    EXPECT_EQ(dm["segment_count"], 2);
}

TEST(SegmentAggregation, OneSegmentWithoutBase) {
    const SessionDataModel seg{.id = "d1", .session_id = "s-1", .drill_id = "seg-1", .player_id = "p-1",
                               .data_source = "pod", .total_distance_m = 0.0, .hmld_distance_m = 0.0,
                               .full_or_drill = "DRILL", .detailed_metrics = details(Json(600.0)), .player_load = 12.0,
                               .position = "Wing"};
    const auto r = SessionDataModel::aggregateFromSegments({seg});
    // Identity comes from a base alone; a single segment's ids and position are not promoted to
    // the session.
    EXPECT_FALSE(r.id || r.session_id || r.player_id || r.position || r.data_source || r.drill_id);
    EXPECT_EQ(r.full_or_drill, QString("FULL"));
    EXPECT_FALSE(r.hmld_percentage); // the distance sum is 0
    EXPECT_FALSE(r.acceleration_index);
    // Zero distance over 10 minutes is a real rate of 0, unlike the percentage above, where the
    // distance is the divisor.
    EXPECT_DOUBLE_EQ(r.distance_per_min.value(), 0.0);
    const Json& dm = *r.detailed_metrics;
    EXPECT_FALSE(dm.contains("metabolic_power_avg"));
    // 0 / 12: the player load is the divisor, so a zero distance still gives a ratio.
    EXPECT_DOUBLE_EQ(dm["work_ratio"].get<double>(), 0.0);
    EXPECT_FALSE(dm.contains("segment_title"));
}
