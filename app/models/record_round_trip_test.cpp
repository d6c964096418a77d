/*
 * Feeds a filled-in JSON row through the reader and then the writer of several record types, and
 * expects the same row back. A table pairs each record's name with a conversion function and its
 * row text, and one test walks that table. Two templates supply the functions, because some
 * records read and write through fromMap and toMap and others through fromJson and toJson. To
 * cover another record, add a table entry; the test body does not change.
 */
#include "app/models/pod_model.h"
#include "app/models/record_test_support.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/models/session_template_model.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Each instantiation is an ordinary function with the same signature, whatever R is. That lets
// unrelated record types sit in one table without a common base class.
template <typename R>
Json roundTrip(const Json& row) {
    return R::fromMap(row).toMap();
}

// The same trip for records whose pair is fromJson and toJson; here toJson has to return a JSON
// object, not text.
template <typename R>
Json jsonRoundTrip(const Json& row) {
    return R::fromJson(row).toJson();
}

// One table entry. The name serves only to label failures, so a wrong name would mislead the
// reader without changing the result.
struct RoundTripCase {
    const char* record;
    // A plain function pointer, so an entry can take a template instantiation directly but not a
    // lambda that captures.
    Json (*readAndWrite)(const Json&);
    const char* row; // every written key with a value that reads back unchanged
};

// A row must hold exactly the keys its record writes, including those written as null, such as
// "team" and "player". In the SessionDataModel row the numbers all differ, so two swapped numeric
// columns would show up; fractions end in .25, which a double holds exactly, and whole numbers
// stand for counts. The template row also carries child rows, which are compared as complete
// values: a child writer that added a null for a key missing here would fail the test.
const RoundTripCase kRoundTripCases[] = {
    {"SessionDataModel", roundTrip<SessionDataModel>, R"({
"id": "id-1", "session_id": "session-id-1", "drill_id": "drill-id-1", "player_id": "player-id-1",
"pod_id": "pod-id-1", "pod_label": "pod-label-1", "raw_data_url": "raw-data-url-1",
"data_source": "data-source-1", "source_filename": "source-filename-1",
"processed_at": "2024-03-05T10:10:30.123456", "total_distance_m": 11.25, "distance_per_min": 12.25,
"hmld_distance_m": 13.25, "hmld_percentage": 14.25, "hmld_per_min": 15.25, "activity_distance_2ms": 16.25,
"activity_percentage": 17.25, "hsr_distance_m": 18.25, "hsr_efforts": 19, "sprint_distance_m": 20.25,
"sprint_efforts": 21, "explosive_distance_m": 22.25, "max_speed_ms": 23.25, "personal_max_percentage": 24.25,
"above_90_percent_max": true, "seconds_above_90_percent_max": 26, "accelerations_3ms": 27,
"accelerations_per_min": 28.25, "max_acceleration": 29.25, "decelerations_3ms": 30, "hie_count": 31,
"hie_per_min": 32.25, "session_type": "session-type-1", "session_intensity": "session-intensity-1",
"full_or_drill": "full-or-drill-1", "ball_in_play": false, "load_score": 37.25, "fatigue_index": 38.25,
"recovery_score": 39.25, "gps_quality_percentage": 40.25, "data_gaps_count": 41,
"detailed_metrics": {"deta": 42}, "power_play_count": 43, "impact_count": 44, "distance_to_max_speed_m": 45.25,
"momentum_peak": 46.25, "energy_kcal": 47.25, "player_load": 48.25, "acceleration_index": 49.25,
"jump_count": 50, "jump_load": 51.25, "rhie_bout_count": 52, "movement_area_m2": 53.25,
"metabolic_power_zone_distribution": {"meta": 54}, "speed_zone_distribution": {"spee": 55},
"impact_zone_distribution": {"impa": 56}, "hr_load": 57.25, "hr_max_bpm": 58, "time_in_red_zone_min": 59.25,
"hr_zone_times": {"hr_z": 60}, "work_ratio": 61.25, "cod_count": 62, "cod_severity_avg": 63.25,
"ima_events": {"ima_": 64}, "lateral_movement_distance_m": 65.25, "collision_load": 66.25,
"peak_distance_1min_m": 67.25, "peak_distance_3min_m": 68.25, "peak_distance_5min_m": 69.25,
"time_on_pitch_seconds": 70, "bowling_delivery_count": 71, "position": "position-1",
"created_at": "2024-03-05T10:25:00.000Z", "updated_at": "2024-03-05T10:26:00.250Z"})"},
    {"SessionTeamModel", roundTrip<SessionTeamModel>, R"({
"id": "st-1", "session_id": "s-1", "team_id": "t-1", "added_at": "2024-03-05T10:25:00.000Z",
"added_by_user_id": "u-1", "created_at": "2024-03-05T10:26:00.250Z", "team": null})"},
    {"SessionPlayerModel", roundTrip<SessionPlayerModel>, R"({
"id": "sp-1", "session_id": "s-1", "player_id": "p-1", "status": "attended",
"invited_at": "2024-03-05T10:25:00.000Z", "responded_at": "2024-03-05T10:26:00.000Z",
"attended_at": "2024-03-05T10:27:00.000Z", "notes": "late", "created_at": "2024-03-05T10:28:00.000Z",
"updated_at": "2024-03-05T10:29:00.000Z", "position": "Wing", "is_starter": true, "category_at_session": "U18",
"age_at_session": 17, "player": null})"},
    {"PlayerPodAssignmentModel", roundTrip<PlayerPodAssignmentModel>, R"({
"id": "a-1", "session_id": "s-1", "player_id": "p-1", "pod_id": "pod-1", "assigned_at": "2024-03-05T10:25:00.000Z",
"assigned_by_user_id": "u-1", "unassigned_at": "2024-03-05T11:25:00.000Z", "notes": "spare",
"source_filename": "KV_0042.bin", "created_at": "2024-03-05T10:26:00.000Z", "updated_at": "2024-03-05T10:27:00.000Z",
"pod": null, "player": null})"},
    {"PodSyncLogModel", roundTrip<PodSyncLogModel>, R"({
"id": "l-1", "pod_id": "pod-1", "session_id": "s-1", "sync_started_at": "2024-05-01T08:00:00.000Z",
"sync_completed_at": "2024-05-01T08:01:30.700Z", "data_points_received": 1000, "data_points_processed": 990,
"errors_count": 2, "avg_gps_quality": 87.5, "battery_at_sync": 64, "created_at": "2024-05-01T08:00:00.000Z"})"},
    {"SessionDrillModel", jsonRoundTrip<SessionDrillModel>, R"({
"id": "d-1", "session_id": "s-1", "template_drill_id": "td-1", "name": "Rondo", "description": "4v2",
"objectives": "press", "equipment": "cones", "planned_duration_minutes": 15, "actual_duration_minutes": 14,
"order_index": 2, "drill_category": "technical", "intensity_level": "high", "drill_status": "completed",
"started_at": "2024-03-05T10:00:00.000Z", "completed_at": "2024-03-05T10:14:00.000Z",
"created_at": "2024-03-05T09:00:00.000Z", "updated_at": "2024-03-05T10:15:00.000Z",
"deleted_at": "2024-03-06T10:15:00.000Z"})"},
    {"SessionMatchPeriodModel", jsonRoundTrip<SessionMatchPeriodModel>, R"({
"id": "mp-1", "session_id": "s-1", "template_period_id": "tp-1", "period_name": "First half", "period_number": 1,
"planned_duration_minutes": 45, "actual_duration_minutes": 47, "is_break": true, "period_status": "completed",
"started_at": "2024-03-05T10:00:00.000Z", "completed_at": "2024-03-05T10:47:00.000Z",
"created_at": "2024-03-05T09:00:00.000Z", "updated_at": "2024-03-05T10:48:00.000Z",
"deleted_at": "2024-03-06T10:15:00.000Z"})"},
    {"SessionTemplateModel", jsonRoundTrip<SessionTemplateModel>, R"({
"id": "t-1", "name": "Match day -1", "description": "light", "sport": "rugby", "activity": "training",
"created_by_user_id": "u-1", "is_public": true, "is_system_template": true, "expected_duration_minutes": 60,
"session_classification": "recovery", "session_intensity": "GREEN", "created_at": "2024-03-05T09:00:00.000Z",
"updated_at": "2024-03-05T10:00:00.000Z", "deleted_at": "2024-03-06T10:00:00.000Z",
"template_drills": [{"id": "td-1", "template_id": "t-1", "name": "Rondo", "planned_duration_minutes": 15,
  "order_index": 0, "created_at": "2024-03-05T09:00:00.000Z", "updated_at": "2024-03-05T09:30:00.000Z",
  "deleted_at": "2024-03-05T09:40:00.000Z"}],
"match_template_periods": [{"id": "tp-1", "template_id": "t-1", "period_name": "Half", "period_number": 1,
  "planned_duration_minutes": 40, "is_break": true}]})"},
};

} // namespace

// Every column a record writes reads back from its own row: same keys, same order, same values.
TEST(RecordRoundTrip, AFullRowReadsAndWritesBackUnchanged) {
    // The checks inside are EXPECT, not ASSERT, so a mismatch in one record is reported and the
    // later records are still tested.
    for (const auto& c : kRoundTripCases) {
        // Adds the record name to every failure raised in this pass of the loop; without it the
        // messages would not say which row was being checked.
        SCOPED_TRACE(c.record);
        const Json row = test::fixture(c.row);
        const Json written = c.readAndWrite(row);
        // Compares the keys in both directions. The loop below visits only the keys of the input
        // row, so an extra key in the output would be noticed here alone.
        EXPECT_EQ(test::keysOf(written), test::keysOf(row));
        for (auto it = row.begin(); it != row.end(); ++it) {
            // A key missing from the output reads as null here. For a column such as "pod": null
            // this comparison would then pass, and the key comparison above is what catches the
            // loss.
            EXPECT_EQ(written.value(it.key(), Json()), it.value()) << it.key();
        }
    }
}
