/*
 * Reads pods, their recordings and their sync logs from JSON rows, and derives the status, colours
 * and texts shown for a pod. Pods and sync logs are driven by field tables that pair a row key
 * with a member, a reader and a writer; reading, writing and hashing walk the same table.
 * Recordings are put together by hand, because their values come from nested session, player and
 * drill objects with fallbacks between them. Status questions take a clock, since a pod turns
 * stale as time passes.
 */
#include "app/models/pod_model.h"

#include "app/models/record_support.h"

#include <cmath>

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

// Indexed by the enum's numeric value, so the names must follow its order.
QString toString(PodConnectionStatus s) {
    static constexpr const char* names[] = {"connected", "disconnected", "maintenance", "stale"};
    return QStringLiteral("PodConnectionStatus.") + QLatin1String(names[int(s)]);
}


namespace {
// The last sync as local time, or the row's text when it is not a time.
std::optional<QString> podLastSynced(const Json& r, const char* key) {
    // The result is text in either case, so a reader of lastSynced cannot count on it being a
    // time.
    auto text = optString(r, key);
    if (!text) return std::nullopt;
    auto t = DateTime::tryParse(*text);
    return t ? t->toLocal().toIso8601String() : *text;
}

// Row keys; the owners are written under their member names.
constexpr auto kPodFields = std::tuple{
    field("id", &PodModel::id, optString, asOpt),
    field("name", &PodModel::name, optString, asOpt),
    field("last_synced", &PodModel::lastSynced, podLastSynced, asOpt),
    field("linked", &PodModel::linked, boolOrFalse, asValue),
    field("user_id", "userId", &PodModel::userId, optString, asOpt),
    field("coach_user_id", "coachUserId", &PodModel::coachUserId, optString, asOpt),
    field("device_serial", &PodModel::deviceSerial, optString, asOpt),
    field("firmware_version", &PodModel::firmwareVersion, optString, asOpt),
    field("battery_percentage", &PodModel::batteryPercentage, row::optInt, asOpt),
    field("last_battery_update", &PodModel::batteryUpdatedAt, row::optDateTime, asOpt),
    field("gps_module_type", &PodModel::gpsModuleType, optString, asOpt),
    field("status", &PodModel::status, optString, asOpt),
    field("location", &PodModel::location, optString, asOpt)};

// An entry added here takes part in reading, writing, hashing and the text form at once. The start
// time's reader is the one that needs the clock, which readFields is given by fromMap.
constexpr auto kPodSyncLogFields = std::tuple{
    field("id", &PodSyncLogModel::id, idText, asValue),
    field("pod_id", &PodSyncLogModel::pod_id, idText, asValue),
    field("session_id", &PodSyncLogModel::session_id, optString, asOpt),
    field("sync_started_at", &PodSyncLogModel::sync_started_at,
          [](const Json& r, const char* key, const Clock& clock) { return timeOrNow(r, key, clock); }, asValue),
    field("sync_completed_at", &PodSyncLogModel::sync_completed_at, row::optDateTime, asOpt),
    field("data_points_received", &PodSyncLogModel::data_points_received, row::optInt, asOpt),
    field("data_points_processed", &PodSyncLogModel::data_points_processed, row::optInt, asOpt),
    field("errors_count", &PodSyncLogModel::errors_count, row::optInt, asOpt),
    field("avg_gps_quality", &PodSyncLogModel::avg_gps_quality, row::optDouble, asOpt),
    field("battery_at_sync", &PodSyncLogModel::battery_at_sync, row::optInt, asOpt),
    field("created_at", &PodSyncLogModel::created_at, row::optDateTime, asOpt)};
} // namespace

// ---- PodModel ----

PodModel PodModel::fromMap(const Json& r) {
    PodModel p;
    readFields(r, p, kPodFields);
    return p;
}

Json PodModel::toMap() const {
    Json j = Json::object();
    writeFields(j, *this, kPodFields);
    return j;
}

QString PodModel::toJson() const { return jsonText(toMap()); }

// Walks the same table as toMap, so a field added to the table changes the hash as well.
size_t PodModel::hashCode() const {
    size_t seed = 0;
    hashFields(seed, *this, kPodFields);
    return seed;
}

// Listed by hand under the member names, so a field new to the table has to be added here too.
QString PodModel::toString() const {
    return FieldText("PodModel")
        .add("id", id)
        .add("name", name)
        .add("lastSynced", lastSynced)
        .add("linked", linked)
        .add("userId", userId)
        .add("coachUserId", coachUserId)
        .add("deviceSerial", deviceSerial)
        .add("firmwareVersion", firmwareVersion)
        .add("batteryPercentage", batteryPercentage)
        .add("batteryUpdatedAt", batteryUpdatedAt)
        .add("gpsModuleType", gpsModuleType)
        .add("status", status)
        .add("location", location)
        .str();
}

// Derives the state from the stored status text and the age of the last battery report. A missing
// status counts as disconnected. Only an "active" pod can become stale; a text other than the
// three known ones gives connected without a look at the battery time.
PodConnectionStatus PodModel::connectionStatus(const Clock& clock) const {
    if (!status || *status == QLatin1String("inactive")) return PodConnectionStatus::disconnected;
    if (*status == QLatin1String("maintenance")) return PodConnectionStatus::maintenance;
    if (*status != QLatin1String("active")) return PodConnectionStatus::connected;
    if (!batteryUpdatedAt) return PodConnectionStatus::connected;
    // Whole hours are compared with a strict limit: 24 still counts as connected, 25 is stale.
    const int64_t hours = clock.now().difference(*batteryUpdatedAt).inHours();
    return hours > 24 ? PodConnectionStatus::stale : PodConnectionStatus::connected;
}

// An unknown battery level does not count against the pod. A known one must be at least 30, so 30
// is healthy and 29 is not.
bool PodModel::isHealthy(const Clock& clock) const {
    return connectionStatus(clock) == PodConnectionStatus::connected &&
           (!batteryPercentage || *batteryPercentage >= 30);
}

// The order of the checks decides. A battery at 15 gives red even for a stale pod, because it is
// tested before the connection. A connected pod at 25 gives yellow, and a stale pod at 25 or 50
// gives orange.
PodStatusColor PodModel::healthColor(const Clock& clock) const {
    if (isHealthy(clock)) return PodStatusColor::green;
    if (batteryPercentage && *batteryPercentage < 20) return PodStatusColor::red;
    if (connectionStatus(clock) == PodConnectionStatus::connected) return PodStatusColor::yellow;
    return PodStatusColor::orange;
}

QString PodModel::batteryLevelText() const {
    return batteryPercentage ? QString::number(*batteryPercentage) + QLatin1Char('%') : QStringLiteral("Unknown");
}

QString PodModel::connectionStatusText(const Clock& clock) const {
    // Stale leaves the switch for the return at the end, so that each path yields a text.
    switch (connectionStatus(clock)) {
    case PodConnectionStatus::connected: return QStringLiteral("Connected");
    case PodConnectionStatus::disconnected: return QStringLiteral("Disconnected");
    case PodConnectionStatus::maintenance: return QStringLiteral("Maintenance");
    case PodConnectionStatus::stale: break;
    }
    return QStringLiteral("Stale");
}

// Looks at the connection alone: a connected pod at 10 percent is green here but red in
// healthColor. Stale is grey here, whereas healthColor gives orange or red.
PodStatusColor PodModel::connectionStatusColor(const Clock& clock) const {
    switch (connectionStatus(clock)) {
    case PodConnectionStatus::connected: return PodStatusColor::green;
    case PodConnectionStatus::disconnected: return PodStatusColor::red;
    case PodConnectionStatus::maintenance: return PodStatusColor::orange;
    case PodConnectionStatus::stale: break;
    }
    return PodStatusColor::grey;
}

// ---- PodRecording ----

namespace {
// Lenient time of a nested object: text that is not a time gives none; another kind throws.
std::optional<DateTime> podNestedTime(const Json* obj, const char* prefix, const char* key) {
    // A missing object simply means no time. The prefix is passed on with the error to tell which
    // nested object failed. Nothing is returned after the catch, so rethrowNested must not come
    // back.
    if (!obj) return std::nullopt;
    try {
        return row::lenientDateTime(*obj, key);
    } catch (const RowFormatException& e) {
        rethrowNested(prefix, e);
    }
}
} // namespace

// Builds a recording from its row and the optional nested objects. A positive duration_seconds
// decides the duration, rounded to microseconds: 90.5 becomes 90,500,000. Otherwise the window
// from start to end is used, provided the end lies after the start; failing that, the duration
// stays unset.
PodRecording PodRecording::fromMap(const Json& r) {
    PodRecording rec;
    const Json* session = row::optObject(r, "session");
    const Json* player = row::optObject(r, "player");
    const Json* drill = row::optObject(r, "drill");
    rec.id = row::reqString(r, "id");
    rec.sessionId = row::reqString(r, "session_id");
    // A drill's row covers the drill's window, not the session's.
    auto start = podNestedTime(drill ? drill : session, drill ? "drill" : "session", drill ? "started_at" : "start_time");
    // With a drill present the end comes from the drill alone. Unlike the start, it does not fall
    // back to the session, whose end may lie well after the drill's.
    auto end = podNestedTime(drill ? drill : session, drill ? "drill" : "session", drill ? "completed_at" : "end_time");
    if (drill) {
        try {
            rec.drillName = optString(*drill, "name");
        } catch (const RowFormatException& e) {
            rethrowNested("drill", e);
        }
        // A blank name is dropped, as title() would otherwise begin with a separator and nothing
        // before it.
        if (rec.drillName && rec.drillName->trimmed().isEmpty()) rec.drillName.reset();
        if (!start) start = podNestedTime(session, "session", "start_time");
    }
    // Read even when a start is already known, so created_at is needed on each row.
    const DateTime createdAt = row::reqDateTime(r, "created_at");
    // The creation time fills in rec.start only. The local start stays unset, which keeps a
    // duration from being measured from the moment the row was created.
    rec.start = (start ? *start : createdAt).toLocal();

    if (player) {
        QStringList parts;
        // A name part that is missing, blank or not a string is skipped without an error, so
        // either part alone is enough. With neither, playerName stays unset.
        for (const char* key : {"first_name", "last_name"}) {
            auto it = player->find(key);
            if (it != player->end() && it->is_string()) {
                const QString part = toQString(it->get<std::string>());
                if (!part.trimmed().isEmpty()) parts << part;
            }
        }
        if (!parts.isEmpty()) rec.playerName = parts.join(QLatin1Char(' '));
    }
    // The row's recorded span; the drill's or session's window for a row that has none.
    if (const auto own = row::optDouble(r, "duration_seconds"); own && *own > 0)
        rec.duration = Duration::fromMicroseconds(int64_t(std::llround(*own * 1e6)));
    else if (start && end && end->isAfter(*start)) rec.duration = end->difference(*start);
    std::optional<QString> name;
    if (session) {
        try {
            name = optString(*session, "name");
        } catch (const RowFormatException& e) {
            rethrowNested("session", e);
        }
    }
    // Covers both a row without a session and a session without a name.
    rec.sessionName = name.value_or(QStringLiteral("Untitled session"));
    rec.distanceM = row::optDouble(r, "total_distance_m");
    return rec;
}

QString PodRecording::title() const { return drillName ? *drillName + QStringLiteral(" \u00b7 ") + sessionName : sessionName; }

QString PodRecording::toString() const {
    return FieldText("PodRecording")
        .add("id", id)
        .add("sessionId", sessionId)
        .add("sessionName", sessionName)
        .add("drillName", drillName)
        .add("start", start)
        .add("playerName", playerName)
        .add("durationSeconds", duration ? std::optional<int64_t>(duration->inSeconds()) : std::nullopt)
        .add("distanceM", distanceM)
        .str();
}

// ---- PodSyncLogModel ----

PodSyncLogModel PodSyncLogModel::fromMap(const Json& r, const Clock& clock) {
    PodSyncLogModel l;
    readFields(r, l, kPodSyncLogFields, clock);
    return l;
}

Json PodSyncLogModel::toMap() const {
    Json j = Json::object();
    writeFields(j, *this, kPodSyncLogFields);
    return j;
}

QString PodSyncLogModel::toJson() const { return jsonText(toMap()); }

// There is no duration until the sync has completed. A sync from 10:00:00 to 10:00:30 gives 30.
std::optional<int64_t> PodSyncLogModel::syncDurationSeconds() const {
    if (!sync_completed_at) return std::nullopt;
    return sync_completed_at->difference(sync_started_at).inSeconds();
}

size_t PodSyncLogModel::hashCode() const {
    size_t seed = 0;
    hashFields(seed, *this, kPodSyncLogFields);
    return seed;
}

// Takes its fields from the table, so unlike the pod's text it needs no change when a field is
// added.
QString PodSyncLogModel::toString() const {
    return FieldText("PodSyncLogModel").addAll(*this, kPodSyncLogFields).str();
}

} // namespace kv
