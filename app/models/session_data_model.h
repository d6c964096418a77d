/*
 * Declares the in-memory form of a session_data row, together with the patch type that copyWith
 * takes and a std::hash specialisation. A row normally enters through fromMap and leaves through
 * toMap or toJson, and in between it is a plain value whose members can be set freely. No range
 * check happens on assignment; limits apply when the map is written. Equality and hashing look at
 * the same identifiers and ignore the figures.
 */
#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// Forward declarations are enough here because std::shared_ptr can hold a pointer to an incomplete
// type. Code that looks inside a pod or player has to include that model's own header.
class PodModel;
class PlayerModel;

// The replacements for copyWith. A member left at its default keeps the row's value, so a caller
// names only what should change.
struct SessionDataModelPatch {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> pod_id = std::nullopt;
    // Null means "keep the player", so a patch can't remove one.
    std::shared_ptr<const PlayerModel> player = nullptr;
    std::optional<double> personal_max_percentage = std::nullopt;
    // Replaces the whole object; its keys are not merged with the old ones.
    std::optional<Json> detailed_metrics = std::nullopt;
};

// One player's metric row of a session (table session_data), for the whole session or one
// drill. Every field is optional; members carry the row keys. Build with designated
// initializers; the default value is the empty row.
struct SessionDataModel {
    // Designated initializers must follow declaration order, so moving a member can break code
    // that builds rows. A new column also needs an entry in the field table of the source file, or
    // it is neither read nor written.
    std::optional<QString> id = std::nullopt;
    std::optional<QString> session_id = std::nullopt;
    std::optional<QString> drill_id = std::nullopt;
    std::optional<QString> player_id = std::nullopt;
    std::optional<QString> pod_id = std::nullopt;
    std::optional<QString> pod_label = std::nullopt;
    std::optional<QString> raw_data_url = std::nullopt;
    std::optional<QString> data_source = std::nullopt;
    std::optional<QString> source_filename = std::nullopt;
    // Keeps whether the text was UTC: a stamp without a zone reads as local and is written back
    // without "Z".
    std::optional<DateTime> processed_at = std::nullopt;
    std::optional<double> total_distance_m = std::nullopt;
    std::optional<double> distance_per_min = std::nullopt;
    std::optional<double> hmld_distance_m = std::nullopt;
    std::optional<double> hmld_percentage = std::nullopt;
    std::optional<double> hmld_per_min = std::nullopt;
    std::optional<double> activity_distance_2ms = std::nullopt;
    std::optional<double> activity_percentage = std::nullopt;
    std::optional<double> hsr_distance_m = std::nullopt;
    // Read strictly as an integer: 12.9 under this key rejects the row. Some other counts, such as
    // jump_count, accept a real and cut it.
    std::optional<int64_t> hsr_efforts = std::nullopt;
    std::optional<double> sprint_distance_m = std::nullopt;
    std::optional<int64_t> sprint_efforts = std::nullopt;
    std::optional<double> explosive_distance_m = std::nullopt;
    std::optional<double> max_speed_ms = std::nullopt;
    std::optional<double> personal_max_percentage = std::nullopt;
    // Seconds above 90 % of the personal maximum (1/0 when the row held a flag); stored as a flag.
    std::optional<int64_t> above_90_percent_max = std::nullopt;
    // Unlike the flag above, this is written as the number it holds and is not clamped, so -4
    // stays -4.
    std::optional<int64_t> seconds_above_90_percent_max = std::nullopt;
    std::optional<int64_t> accelerations_3ms = std::nullopt;
    std::optional<double> accelerations_per_min = std::nullopt;
    std::optional<double> max_acceleration = std::nullopt;
    std::optional<int64_t> decelerations_3ms = std::nullopt;
    std::optional<int64_t> hie_count = std::nullopt;
    std::optional<double> hie_per_min = std::nullopt;
    std::optional<QString> session_type = std::nullopt;
    std::optional<QString> session_intensity = std::nullopt; // "GREEN", "AMBER", "RED"
    std::optional<QString> full_or_drill = std::nullopt;     // "FULL", "DRILL"
    // Only a JSON boolean is accepted; the number 1 rejects the row.
    std::optional<bool> ball_in_play = std::nullopt;
    std::optional<double> load_score = std::nullopt;
    std::optional<double> fatigue_index = std::nullopt;
    std::optional<double> recovery_score = std::nullopt;
    std::optional<double> gps_quality_percentage = std::nullopt;
    std::optional<int64_t> data_gaps_count = std::nullopt;
    std::optional<Json> detailed_metrics = std::nullopt; // a JSON object
    std::optional<int64_t> power_play_count = std::nullopt;
    std::optional<int64_t> impact_count = std::nullopt;
    std::optional<double> distance_to_max_speed_m = std::nullopt;
    std::optional<double> momentum_peak = std::nullopt;
    std::optional<double> energy_kcal = std::nullopt;
    std::optional<double> player_load = std::nullopt;
    std::optional<double> acceleration_index = std::nullopt;
    // A real is accepted and cut toward zero, so -2.5 reads as -2. The negative value stays in
    // memory and becomes 0 only on write.
    std::optional<int64_t> jump_count = std::nullopt;
    std::optional<double> jump_load = std::nullopt;
    std::optional<int64_t> rhie_bout_count = std::nullopt;
    std::optional<double> movement_area_m2 = std::nullopt;
    std::optional<Json> metabolic_power_zone_distribution = std::nullopt;
    std::optional<Json> speed_zone_distribution = std::nullopt;
    std::optional<Json> impact_zone_distribution = std::nullopt;
    // Written as it stands, without the upper limit that load_score and similar figures get.
    std::optional<double> hr_load = std::nullopt;
    std::optional<int64_t> hr_max_bpm = std::nullopt;
    std::optional<double> time_in_red_zone_min = std::nullopt;
    std::optional<Json> hr_zone_times = std::nullopt;
    std::optional<double> work_ratio = std::nullopt;
    std::optional<int64_t> cod_count = std::nullopt;
    std::optional<double> cod_severity_avg = std::nullopt;
    std::optional<Json> ima_events = std::nullopt;
    std::optional<double> lateral_movement_distance_m = std::nullopt;
    std::optional<double> collision_load = std::nullopt;
    std::optional<double> peak_distance_1min_m = std::nullopt;
    std::optional<double> peak_distance_3min_m = std::nullopt;
    std::optional<double> peak_distance_5min_m = std::nullopt;
    std::optional<int64_t> time_on_pitch_seconds = std::nullopt;
    std::optional<int64_t> bowling_delivery_count = std::nullopt;
    std::optional<QString> position = std::nullopt;
    // Filled from the nested "pod" object and never written; pod_id is the column that survives a
    // round trip.
    std::shared_ptr<const PodModel> pod = nullptr;
    // Shared and read-only. Null when the row had no readable player, in which case the written
    // map has no "player" key.
    std::shared_ptr<const PlayerModel> player = nullptr;
    // This and the next two members come from the nested "session" object. They are for reading
    // only and don't appear in the written map.
    std::optional<QString> session_activity = std::nullopt;
    std::optional<QString> session_name = std::nullopt;
    std::optional<DateTime> session_date = std::nullopt;
    std::optional<DateTime> created_at = std::nullopt;
    std::optional<DateTime> updated_at = std::nullopt;

    // Throws RowFormatException for a value of the wrong kind; builds nothing then.
    static SessionDataModel fromMap(const Json& row);
    // The row map with every written key (absent as null), values clamped to their columns.
    Json toMap() const;
    // The text of the map that toMap builds, so clamping and its log lines happen here too.
    QString toJson() const;

    SessionDataModel copyWith(const SessionDataModelPatch& patch) const;

    // One full-session row from one player's drill rows; identity from the base row.
    static SessionDataModel aggregateFromSegments(const std::vector<SessionDataModel>& segments,
                                                  const SessionDataModel* base = nullptr);


    // Identity only: id, session, drill, player and pod.
    bool operator==(const SessionDataModel& other) const;
    // Has to change together with operator==, because equal rows must give equal hashes.
    std::size_t hashCode() const;
    QString toString() const;
};

} // namespace kv

// Lets rows be used directly in std::unordered_set or as keys of std::unordered_map. Such a
// container treats two rows with the same identifiers as one, whatever their figures.
template <>
struct std::hash<kv::SessionDataModel> {
    std::size_t operator()(const kv::SessionDataModel& r) const noexcept { return r.hashCode(); }
};
