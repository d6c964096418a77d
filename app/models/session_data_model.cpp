/*
 * Converts a session_data row between its JSON form and SessionDataModel. Two descriptor tables
 * pair a key with a member, a reader and a writer, and both fromMap and toMap walk them, so one
 * entry serves both directions. Reading is strict for most columns and a wrong kind fails the
 * whole row, while the nested pod and player, the session's date and one flag column fall back to
 * absent. Range limits are applied on the way out, so a model in memory can hold figures that its
 * written map does not. The written key order follows the tables, with the player placed between
 * them.
 */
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

// Upper limits used only on write. The text shown in the log is passed separately by large and
// rate, so a changed limit needs its text changed there too.
constexpr double kLargeMax = 99999999.99;
constexpr double kRateMax = 999.99;
// Held as int64_t so that a count above the 32-bit range is compared as it stands, before
// narrowing could change it. The log text in count spells the same number by hand.
constexpr int64_t kCountMax = std::numeric_limits<int32_t>::max();

// Key and tail are joined with nothing between them, so a tail has to bring its own leading space.
// Without noquote Qt would print the assembled string in quotation marks.
void clampLog(const char* key, const QString& tail) {
    qCDebug(kvSync).noquote() << QStringLiteral("SessionDataModel: ") + QLatin1String(key) + tail;
}

// Turns an optional real into the value to be written: absent becomes null, anything else a finite
// number from 0 to the limit. With the limit 99999999.99, 1e12 is written as 99999999.99 and
// logged, -5.0 is written as 0.0 with no log line, and a value equal to the limit passes
// unchanged.
Json clampReal(const char* key, const std::optional<double>& v, double limit, const char* limitText) {
    if (!v) return nullptr;
    const double d = *v;
    // Has to come before the range checks. NaN compares false with everything, so it would pass
    // both of them and reach the JSON, and positive infinity would be written as the limit instead
    // of 0.0.
    if (!std::isfinite(d)) {
        clampLog(key, QStringLiteral(" is NaN/Infinite, clamping to 0.0"));
        return 0.0;
    }
    if (d > limit) {
        clampLog(key, QStringLiteral(" overflow (") + numToString(d) + QStringLiteral(") clamped to ") +
                          QLatin1String(limitText));
        return limit;
    }
    // A negative figure is raised to zero silently; only overflow and non-finite values leave a
    // log line.
    return d < 0.0 ? 0.0 : d;
}

Json large(const char* key, const std::optional<double>& v) { return clampReal(key, v, kLargeMax, "99,999,999.99"); }
Json rate(const char* key, const std::optional<double>& v) { return clampReal(key, v, kRateMax, "999.99"); }

// The whole-number counterpart of clampReal, with the same treatment of absent and negative
// values. For example 3000000000 is written as 2147483647 and logged, while -3 becomes 0 without a
// line.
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
    // A missing key and an explicit null are treated alike, so the caller can't tell them apart.
    if (it == row.end() || it->is_null()) return std::nullopt;
    const Json& v = *it;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Converting a double outside the int64_t range is undefined behaviour in C++. The bound
        // 9.2e18 lies just under the largest int64_t, about 9.223e18, so whatever passes can be
        // converted on the next line.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        // Cuts toward zero, so 12.9 gives 12 and -2.5 gives -2.
        return int64_t(std::trunc(d));
    }
    if (v.is_string()) {
        bool ok = false;
        // Surrounding blanks are dropped, so "  7 " reads as 7. The text must be a whole number
        // from end to end: "seven" or "12.9" clears ok and yields nothing.
        const qlonglong n = toQString(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<int64_t>(n) : std::nullopt;
    }
    // Lists and objects end here and count as absent, without failing the row.
    return std::nullopt;
}

// The nested session's date turned into text and parsed; text that is no time gives nothing.
std::optional<DateTime> lenientDate(const Json& session) {
    auto it = session.find("date");
    if (it == session.end() || it->is_null()) return std::nullopt;
    // A value that isn't text is dumped to its JSON spelling and goes through the same parser, so
    // the number 17 is tried as "17" instead of raising an error.
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    return DateTime::tryParse(std::string_view(text));
}

// Reads a nested object through the given reader and keeps a failure inside that one member. The
// result is a pointer to const, so copies of the row can share the object without one changing it
// for another.
template <typename T, typename Read>
std::shared_ptr<const T> lenientNested(const Json& row, const char* key, Read read) {
    auto it = row.find(key);
    // A value of another kind, such as "KV-1" or [1], gives null without a log line; only an
    // object that its reader rejects is logged below.
    if (it == row.end() || !it->is_object()) return nullptr;
    try {
        // Catching std::exception covers whatever standard error the reader raises, so a broken
        // pod or player costs that member and the rest of the row still loads.
        return std::make_shared<const T>(read(*it));
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("SessionDataModel: ignoring unreadable ") + QLatin1String(key) +
                                  QStringLiteral(": ") + QString::fromUtf8(e.what());
        return nullptr;
    }
}

using rec::asOpt;
using rec::field;

// The row's own columns, in row order; the nested rows and the stamps follow them.
constexpr auto kSessionDataFields = std::tuple{
    field("id", &SessionDataModel::id, row::optString, asOpt),
    field("session_id", &SessionDataModel::session_id, row::optString, asOpt),
    field("drill_id", &SessionDataModel::drill_id, row::optString, asOpt),
    field("player_id", &SessionDataModel::player_id, row::optString, asOpt),
    field("pod_id", &SessionDataModel::pod_id, row::optString, asOpt),
    field("pod_label", &SessionDataModel::pod_label, row::optString, asOpt),
    field("raw_data_url", &SessionDataModel::raw_data_url, row::optString, asOpt),
    field("data_source", &SessionDataModel::data_source, row::optString, asOpt),
    field("source_filename", &SessionDataModel::source_filename, row::optString, asOpt),
    field("processed_at", &SessionDataModel::processed_at, row::optDateTime, asOpt),
    field("total_distance_m", &SessionDataModel::total_distance_m, row::optDouble, large),
    field("distance_per_min", &SessionDataModel::distance_per_min, row::optDouble, large),
    field("hmld_distance_m", &SessionDataModel::hmld_distance_m, row::optDouble, large),
    field("hmld_percentage", &SessionDataModel::hmld_percentage, row::optDouble, rate),
    field("hmld_per_min", &SessionDataModel::hmld_per_min, row::optDouble, large),
    field("activity_distance_2ms", &SessionDataModel::activity_distance_2ms, row::optDouble, large),
    field("activity_percentage", &SessionDataModel::activity_percentage, row::optDouble, rate),
    field("hsr_distance_m", &SessionDataModel::hsr_distance_m, row::optDouble, large),
    field("hsr_efforts", &SessionDataModel::hsr_efforts, row::optInt, count),
    field("sprint_distance_m", &SessionDataModel::sprint_distance_m, row::optDouble, large),
    field("sprint_efforts", &SessionDataModel::sprint_efforts, row::optInt, count),
    field("explosive_distance_m", &SessionDataModel::explosive_distance_m, row::optDouble, large),
    field("max_speed_ms", &SessionDataModel::max_speed_ms, row::optDouble, rate),
    field("personal_max_percentage", &SessionDataModel::personal_max_percentage, row::optDouble, rate),
    // Read leniently as seconds, written as a flag.
    field("above_90_percent_max", &SessionDataModel::above_90_percent_max, lenientSeconds,
          [](const char*, const std::optional<int64_t>& v) -> Json { return v.value_or(0) >= 1; }),
    field("seconds_above_90_percent_max", &SessionDataModel::seconds_above_90_percent_max, rec::optWhole, asOpt),
    field("accelerations_3ms", &SessionDataModel::accelerations_3ms, row::optInt, count),
    field("accelerations_per_min", &SessionDataModel::accelerations_per_min, row::optDouble, rate),
    field("max_acceleration", &SessionDataModel::max_acceleration, row::optDouble, rate),
    field("decelerations_3ms", &SessionDataModel::decelerations_3ms, row::optInt, count),
    field("hie_count", &SessionDataModel::hie_count, row::optInt, count),
    field("hie_per_min", &SessionDataModel::hie_per_min, row::optDouble, rate),
    field("session_type", &SessionDataModel::session_type, row::optString, asOpt),
    field("session_intensity", &SessionDataModel::session_intensity, row::optString, asOpt),
    field("full_or_drill", &SessionDataModel::full_or_drill, row::optString, asOpt),
    field("ball_in_play", &SessionDataModel::ball_in_play, row::optBool, asOpt),
    field("load_score", &SessionDataModel::load_score, row::optDouble, large),
    field("fatigue_index", &SessionDataModel::fatigue_index, row::optDouble, rate),
    field("recovery_score", &SessionDataModel::recovery_score, row::optDouble, rate),
    field("gps_quality_percentage", &SessionDataModel::gps_quality_percentage, row::optDouble, rate),
    field("data_gaps_count", &SessionDataModel::data_gaps_count, row::optInt, count),
    field("detailed_metrics", &SessionDataModel::detailed_metrics, row::optMap, asOpt),
    field("power_play_count", &SessionDataModel::power_play_count, row::optInt, count),
    field("impact_count", &SessionDataModel::impact_count, row::optInt, count),
    field("distance_to_max_speed_m", &SessionDataModel::distance_to_max_speed_m, row::optDouble, large),
    field("momentum_peak", &SessionDataModel::momentum_peak, row::optDouble, large),
    field("energy_kcal", &SessionDataModel::energy_kcal, row::optDouble, large),
    field("player_load", &SessionDataModel::player_load, row::optDouble, large),
    field("acceleration_index", &SessionDataModel::acceleration_index, row::optDouble, large),
    field("jump_count", &SessionDataModel::jump_count, rec::optWhole, count),
    field("jump_load", &SessionDataModel::jump_load, row::optDouble, large),
    field("rhie_bout_count", &SessionDataModel::rhie_bout_count, rec::optWhole, count),
    field("movement_area_m2", &SessionDataModel::movement_area_m2, row::optDouble, large),
    field("metabolic_power_zone_distribution", &SessionDataModel::metabolic_power_zone_distribution, row::optMap, asOpt),
    field("speed_zone_distribution", &SessionDataModel::speed_zone_distribution, row::optMap, asOpt),
    field("impact_zone_distribution", &SessionDataModel::impact_zone_distribution, row::optMap, asOpt),
    field("hr_load", &SessionDataModel::hr_load, row::optDouble, asOpt),
    field("hr_max_bpm", &SessionDataModel::hr_max_bpm, rec::optWhole, asOpt),
    field("time_in_red_zone_min", &SessionDataModel::time_in_red_zone_min, row::optDouble, asOpt),
    field("hr_zone_times", &SessionDataModel::hr_zone_times, row::optMap, asOpt),
    field("work_ratio", &SessionDataModel::work_ratio, row::optDouble, asOpt),
    field("cod_count", &SessionDataModel::cod_count, rec::optWhole, count),
    field("cod_severity_avg", &SessionDataModel::cod_severity_avg, row::optDouble, rate),
    field("ima_events", &SessionDataModel::ima_events, row::optMap, asOpt),
    field("lateral_movement_distance_m", &SessionDataModel::lateral_movement_distance_m, row::optDouble, large),
    field("collision_load", &SessionDataModel::collision_load, row::optDouble, large),
    field("peak_distance_1min_m", &SessionDataModel::peak_distance_1min_m, row::optDouble, large),
    field("peak_distance_3min_m", &SessionDataModel::peak_distance_3min_m, row::optDouble, large),
    field("peak_distance_5min_m", &SessionDataModel::peak_distance_5min_m, row::optDouble, large),
    field("time_on_pitch_seconds", &SessionDataModel::time_on_pitch_seconds, rec::optWhole, count),
    field("bowling_delivery_count", &SessionDataModel::bowling_delivery_count, rec::optWhole, count),
    field("position", &SessionDataModel::position, row::optString, asOpt)
};

// Kept apart from the main table so that toMap can put the player between "position" and
// "created_at".
constexpr auto kSessionDataStamps = std::tuple{
    field("created_at", &SessionDataModel::created_at, row::optDateTime, asOpt),
    field("updated_at", &SessionDataModel::updated_at, row::optDateTime, asOpt)
};

} // namespace

// Fills a local model step by step and returns it only at the end, so an exception from any strict
// read leaves the caller with nothing half built.
SessionDataModel SessionDataModel::fromMap(const Json& row) {
    // The parameter and the namespace share the name row. A name in front of :: is looked up among
    // namespaces and types only, so row::kindName still finds the namespace while its argument is
    // the parameter.
    if (!row.is_object()) throw RowFormatException("session_data", std::string("expected Map, got ") + row::kindName(row));
    using namespace row;
    SessionDataModel r;
    rec::readFields(row, r, kSessionDataFields);
    r.pod = lenientNested<PodModel>(row, "pod", [](const Json& j) { return PodModel::fromMap(j); });
    r.player = lenientNested<PlayerModel>(row, "player", [](const Json& j) { return PlayerModel::fromMap(j); });
    // An absent session leaves its three members empty, but a session that is present and not an
    // object, such as "s-1", fails the row, unlike pod and player.
    if (const Json* session = optObject(row, "session")) {
        try {
            r.session_activity = optString(*session, "activity");
            r.session_name = optString(*session, "name");
        } catch (const RowFormatException& e) {
            // Passes the error on with the outer key, since the inner reader knows only "activity"
            // or "name".
            rec::rethrowNested("session", e);
        }
        // Stands outside the try block because a date that can't be parsed comes back as absent,
        // not as an exception.
        r.session_date = lenientDate(*session);
    }
    // Still strict: a malformed stamp rejects the row even though everything before it was read.
    rec::readFields(row, r, kSessionDataStamps);
    return r;
}

// The pod object and the three session members are not written, so a map read back lacks them even
// if the source row had them.
Json SessionDataModel::toMap() const {
    Json m = Json::object();
    rec::writeFields(m, *this, kSessionDataFields);
    // The one key that is left out when there is no value; the table columns are written as null
    // or, for the flag, as false. Moving this line would change the key order.
    if (player) m["player"] = player->toMap();
    rec::writeFields(m, *this, kSessionDataStamps);
    return m;
}

QString SessionDataModel::toJson() const { return jsonText(toMap()); }

// An empty patch member means "keep", so a patch can replace a value but can't reset it to absent.
// The copy shares the pod and player objects with this row.
SessionDataModel SessionDataModel::copyWith(const SessionDataModelPatch& p) const {
    SessionDataModel r = *this;
    if (p.id) r.id = p.id;
    if (p.pod_id) r.pod_id = p.pod_id;
    if (p.player) r.player = p.player;
    if (p.personal_max_percentage) r.personal_max_percentage = p.personal_max_percentage;
    if (p.detailed_metrics) r.detailed_metrics = p.detailed_metrics;
    return r;
}

// Figures take no part, so rows with different distances can be equal. Two absent values also
// match, which makes any two rows without identifiers equal.
bool SessionDataModel::operator==(const SessionDataModel& o) const {
    return id == o.id && session_id == o.session_id && drill_id == o.drill_id && player_id == o.player_id &&
           pod_id == o.pod_id;
}

// Must cover no field that operator== ignores; otherwise equal rows could hash differently and a
// hash set would keep both.
std::size_t SessionDataModel::hashCode() const { return rec::hashAll(id, session_id, drill_id, player_id, pod_id); }

// Shows a selection of the fields, so rows with the same text may still differ elsewhere.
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
