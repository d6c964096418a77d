#include "app/models/session_data_model.h"
#include "platform/base/log_categories.h"

#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/record_support.h"
#include "platform/base/number_format.h"

#include <QDebug>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr double kLargeMax = 99999999.99;
constexpr double kRateMax = 999.99;
constexpr int64_t kCountMax = std::numeric_limits<int32_t>::max();

void clampLog(const char* key, const QString& tail) {
    qCDebug(kvSync).noquote() << QStringLiteral("SessionDataModel: ") + QLatin1String(key) + tail;
}

Json clampReal(const char* key, const std::optional<double>& v, double limit, const char* limitText) {
    if (!v) return nullptr;
    const double d = *v;
    if (!std::isfinite(d)) {
        clampLog(key, QStringLiteral(" is NaN/Infinite, clamping to 0.0"));
        return 0.0;
    }
    if (d > limit) {
        clampLog(key, QStringLiteral(" overflow (") + numToString(d) + QStringLiteral(") clamped to ") +
                          QLatin1String(limitText));
        return limit;
    }
    return d < 0.0 ? 0.0 : d;
}

Json large(const char* key, const std::optional<double>& v) { return clampReal(key, v, kLargeMax, "99,999,999.99"); }
Json rate(const char* key, const std::optional<double>& v) { return clampReal(key, v, kRateMax, "999.99"); }

Json count(const char* key, const std::optional<int64_t>& v) {
    if (!v) return nullptr;
    if (*v > kCountMax) {
        clampLog(key, QStringLiteral(" overflow (") + numToString((long long)*v) +
                          QStringLiteral(") clamped to 2,147,483,647"));
        return kCountMax;
    }
    return *v < 0 ? int64_t(0) : *v;
}

// true → 1, false → 0, a number → its whole part, text → the integer it spells; else nothing.
std::optional<int64_t> lenientSeconds(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || it->is_null()) return std::nullopt;
    const Json& v = *it;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return int64_t(std::trunc(d));
    }
    if (v.is_string()) {
        bool ok = false;
        const qlonglong n = toQString(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<int64_t>(n) : std::nullopt;
    }
    return std::nullopt;
}

// The nested session's date turned into text and parsed; text that is no time gives nothing.
std::optional<DateTime> lenientDate(const Json& session) {
    auto it = session.find("date");
    if (it == session.end() || it->is_null()) return std::nullopt;
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    return DateTime::tryParse(std::string_view(text));
}

template <typename T, typename Read>
std::shared_ptr<const T> lenientNested(const Json& row, const char* key, Read read) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_object()) return nullptr;
    try {
        return std::make_shared<const T>(read(*it));
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("SessionDataModel: ignoring unreadable ") + QLatin1String(key) +
                                  QStringLiteral(": ") + QString::fromUtf8(e.what());
        return nullptr;
    }
}

} // namespace

SessionDataModel SessionDataModel::fromMap(const Json& row) {
    if (!row.is_object()) throw RowFormatException("session_data", std::string("expected Map, got ") + row::kindName(row));
    using namespace row;
    SessionDataModel r;
    r.id = optString(row, "id");
    r.session_id = optString(row, "session_id");
    r.drill_id = optString(row, "drill_id");
    r.player_id = optString(row, "player_id");
    r.pod_id = optString(row, "pod_id");
    r.pod_label = optString(row, "pod_label");
    r.raw_data_url = optString(row, "raw_data_url");
    r.data_source = optString(row, "data_source");
    r.source_filename = optString(row, "source_filename");
    r.processed_at = optDateTime(row, "processed_at");
    r.total_distance_m = optDouble(row, "total_distance_m");
    r.distance_per_min = optDouble(row, "distance_per_min");
    r.hmld_distance_m = optDouble(row, "hmld_distance_m");
    r.hmld_percentage = optDouble(row, "hmld_percentage");
    r.hmld_per_min = optDouble(row, "hmld_per_min");
    r.activity_distance_2ms = optDouble(row, "activity_distance_2ms");
    r.activity_percentage = optDouble(row, "activity_percentage");
    r.hsr_distance_m = optDouble(row, "hsr_distance_m");
    r.hsr_efforts = optInt(row, "hsr_efforts");
    r.sprint_distance_m = optDouble(row, "sprint_distance_m");
    r.sprint_efforts = optInt(row, "sprint_efforts");
    r.explosive_distance_m = optDouble(row, "explosive_distance_m");
    r.max_speed_ms = optDouble(row, "max_speed_ms");
    r.personal_max_percentage = optDouble(row, "personal_max_percentage");
    r.above_90_percent_max = lenientSeconds(row, "above_90_percent_max");
    r.seconds_above_90_percent_max = rec::optWhole(row, "seconds_above_90_percent_max");
    r.accelerations_3ms = optInt(row, "accelerations_3ms");
    r.accelerations_per_min = optDouble(row, "accelerations_per_min");
    r.max_acceleration = optDouble(row, "max_acceleration");
    r.decelerations_3ms = optInt(row, "decelerations_3ms");
    r.hie_count = optInt(row, "hie_count");
    r.hie_per_min = optDouble(row, "hie_per_min");
    r.session_type = optString(row, "session_type");
    r.session_intensity = optString(row, "session_intensity");
    r.full_or_drill = optString(row, "full_or_drill");
    r.ball_in_play = optBool(row, "ball_in_play");
    r.load_score = optDouble(row, "load_score");
    r.fatigue_index = optDouble(row, "fatigue_index");
    r.recovery_score = optDouble(row, "recovery_score");
    r.gps_quality_percentage = optDouble(row, "gps_quality_percentage");
    r.data_gaps_count = optInt(row, "data_gaps_count");
    r.detailed_metrics = row::optMap(row, "detailed_metrics");
    r.power_play_count = optInt(row, "power_play_count");
    r.impact_count = optInt(row, "impact_count");
    r.distance_to_max_speed_m = optDouble(row, "distance_to_max_speed_m");
    r.momentum_peak = optDouble(row, "momentum_peak");
    r.energy_kcal = optDouble(row, "energy_kcal");
    r.player_load = optDouble(row, "player_load");
    r.acceleration_index = optDouble(row, "acceleration_index");
    r.jump_count = rec::optWhole(row, "jump_count");
    r.jump_load = optDouble(row, "jump_load");
    r.rhie_bout_count = rec::optWhole(row, "rhie_bout_count");
    r.movement_area_m2 = optDouble(row, "movement_area_m2");
    r.metabolic_power_zone_distribution = row::optMap(row, "metabolic_power_zone_distribution");
    r.speed_zone_distribution = row::optMap(row, "speed_zone_distribution");
    r.impact_zone_distribution = row::optMap(row, "impact_zone_distribution");
    r.hr_load = optDouble(row, "hr_load");
    r.hr_max_bpm = rec::optWhole(row, "hr_max_bpm");
    r.time_in_red_zone_min = optDouble(row, "time_in_red_zone_min");
    r.hr_zone_times = row::optMap(row, "hr_zone_times");
    r.work_ratio = optDouble(row, "work_ratio");
    r.cod_count = rec::optWhole(row, "cod_count");
    r.cod_severity_avg = optDouble(row, "cod_severity_avg");
    r.ima_events = row::optMap(row, "ima_events");
    r.lateral_movement_distance_m = optDouble(row, "lateral_movement_distance_m");
    r.collision_load = optDouble(row, "collision_load");
    r.peak_distance_1min_m = optDouble(row, "peak_distance_1min_m");
    r.peak_distance_3min_m = optDouble(row, "peak_distance_3min_m");
    r.peak_distance_5min_m = optDouble(row, "peak_distance_5min_m");
    r.time_on_pitch_seconds = rec::optWhole(row, "time_on_pitch_seconds");
    r.bowling_delivery_count = rec::optWhole(row, "bowling_delivery_count");
    r.position = optString(row, "position");
    r.pod = lenientNested<PodModel>(row, "pod", [](const Json& j) { return PodModel::fromMap(j); });
    r.player = lenientNested<PlayerModel>(row, "player", [](const Json& j) { return PlayerModel::fromMap(j); });
    if (const Json* session = optObject(row, "session")) {
        try {
            r.session_activity = optString(*session, "activity");
            r.session_name = optString(*session, "name");
        } catch (const RowFormatException& e) {
            rec::rethrowNested("session", e);
        }
        r.session_date = lenientDate(*session);
    }
    r.created_at = optDateTime(row, "created_at");
    r.updated_at = optDateTime(row, "updated_at");
    return r;
}

Json SessionDataModel::toMap() const {
    using row::opt;
    Json m = Json::object();
    m["id"] = opt(id);
    m["session_id"] = opt(session_id);
    m["drill_id"] = opt(drill_id);
    m["player_id"] = opt(player_id);
    m["pod_id"] = opt(pod_id);
    m["pod_label"] = opt(pod_label);
    m["raw_data_url"] = opt(raw_data_url);
    m["data_source"] = opt(data_source);
    m["source_filename"] = opt(source_filename);
    m["processed_at"] = opt(processed_at);
    m["total_distance_m"] = large("total_distance_m", total_distance_m);
    m["distance_per_min"] = large("distance_per_min", distance_per_min);
    m["hmld_distance_m"] = large("hmld_distance_m", hmld_distance_m);
    m["hmld_percentage"] = rate("hmld_percentage", hmld_percentage);
    m["hmld_per_min"] = large("hmld_per_min", hmld_per_min);
    m["activity_distance_2ms"] = large("activity_distance_2ms", activity_distance_2ms);
    m["activity_percentage"] = rate("activity_percentage", activity_percentage);
    m["hsr_distance_m"] = large("hsr_distance_m", hsr_distance_m);
    m["hsr_efforts"] = count("hsr_efforts", hsr_efforts);
    m["sprint_distance_m"] = large("sprint_distance_m", sprint_distance_m);
    m["sprint_efforts"] = count("sprint_efforts", sprint_efforts);
    m["explosive_distance_m"] = large("explosive_distance_m", explosive_distance_m);
    m["max_speed_ms"] = rate("max_speed_ms", max_speed_ms);
    m["personal_max_percentage"] = rate("personal_max_percentage", personal_max_percentage);
    m["above_90_percent_max"] = above_90_percent_max.value_or(0) >= 1;
    m["seconds_above_90_percent_max"] = opt(seconds_above_90_percent_max);
    m["accelerations_3ms"] = count("accelerations_3ms", accelerations_3ms);
    m["accelerations_per_min"] = rate("accelerations_per_min", accelerations_per_min);
    m["max_acceleration"] = rate("max_acceleration", max_acceleration);
    m["decelerations_3ms"] = count("decelerations_3ms", decelerations_3ms);
    m["hie_count"] = count("hie_count", hie_count);
    m["hie_per_min"] = rate("hie_per_min", hie_per_min);
    m["session_type"] = opt(session_type);
    m["session_intensity"] = opt(session_intensity);
    m["full_or_drill"] = opt(full_or_drill);
    m["ball_in_play"] = opt(ball_in_play);
    m["load_score"] = large("load_score", load_score);
    m["fatigue_index"] = rate("fatigue_index", fatigue_index);
    m["recovery_score"] = rate("recovery_score", recovery_score);
    m["gps_quality_percentage"] = rate("gps_quality_percentage", gps_quality_percentage);
    m["data_gaps_count"] = count("data_gaps_count", data_gaps_count);
    m["detailed_metrics"] = opt(detailed_metrics);
    m["power_play_count"] = count("power_play_count", power_play_count);
    m["impact_count"] = count("impact_count", impact_count);
    m["distance_to_max_speed_m"] = large("distance_to_max_speed_m", distance_to_max_speed_m);
    m["momentum_peak"] = large("momentum_peak", momentum_peak);
    m["energy_kcal"] = large("energy_kcal", energy_kcal);
    m["player_load"] = large("player_load", player_load);
    m["acceleration_index"] = large("acceleration_index", acceleration_index);
    m["jump_count"] = count("jump_count", jump_count);
    m["jump_load"] = large("jump_load", jump_load);
    m["rhie_bout_count"] = count("rhie_bout_count", rhie_bout_count);
    m["movement_area_m2"] = large("movement_area_m2", movement_area_m2);
    m["metabolic_power_zone_distribution"] = opt(metabolic_power_zone_distribution);
    m["speed_zone_distribution"] = opt(speed_zone_distribution);
    m["impact_zone_distribution"] = opt(impact_zone_distribution);
    m["hr_load"] = opt(hr_load);
    m["hr_max_bpm"] = opt(hr_max_bpm);
    m["time_in_red_zone_min"] = opt(time_in_red_zone_min);
    m["hr_zone_times"] = opt(hr_zone_times);
    m["work_ratio"] = opt(work_ratio);
    m["cod_count"] = count("cod_count", cod_count);
    m["cod_severity_avg"] = rate("cod_severity_avg", cod_severity_avg);
    m["ima_events"] = opt(ima_events);
    m["lateral_movement_distance_m"] = large("lateral_movement_distance_m", lateral_movement_distance_m);
    m["collision_load"] = large("collision_load", collision_load);
    m["peak_distance_1min_m"] = large("peak_distance_1min_m", peak_distance_1min_m);
    m["peak_distance_3min_m"] = large("peak_distance_3min_m", peak_distance_3min_m);
    m["peak_distance_5min_m"] = large("peak_distance_5min_m", peak_distance_5min_m);
    m["time_on_pitch_seconds"] = count("time_on_pitch_seconds", time_on_pitch_seconds);
    m["bowling_delivery_count"] = count("bowling_delivery_count", bowling_delivery_count);
    m["position"] = opt(position);
    if (player) m["player"] = player->toMap();
    m["created_at"] = opt(created_at);
    m["updated_at"] = opt(updated_at);
    return m;
}

QString SessionDataModel::toJson() const { return jsonText(toMap()); }

SessionDataModel SessionDataModel::copyWith(const SessionDataModelPatch& p) const {
    SessionDataModel r = *this;
    if (p.id) r.id = p.id;
    if (p.pod_id) r.pod_id = p.pod_id;
    if (p.player) r.player = p.player;
    if (p.personal_max_percentage) r.personal_max_percentage = p.personal_max_percentage;
    if (p.detailed_metrics) r.detailed_metrics = p.detailed_metrics;
    return r;
}

bool SessionDataModel::operator==(const SessionDataModel& o) const {
    return id == o.id && session_id == o.session_id && drill_id == o.drill_id && player_id == o.player_id &&
           pod_id == o.pod_id;
}

std::size_t SessionDataModel::hashCode() const { return rec::hashAll(id, session_id, drill_id, player_id, pod_id); }

QString SessionDataModel::toString() const {
    return rec::FieldText("SessionDataModel")
        .add("id", id)
        .add("session_id", session_id)
        .add("player_id", player_id)
        .add("total_distance_m", total_distance_m)
        .add("hmld_distance_m", hmld_distance_m)
        .add("hie_count", hie_count)
        .add("max_speed_ms", max_speed_ms)
        .add("session_intensity", session_intensity)
        .str();
}

} // namespace kv
