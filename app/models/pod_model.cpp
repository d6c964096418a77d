#include "app/models/pod_model.h"

#include "app/models/record_support.h"

#include <cmath>

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

QString toString(PodConnectionStatus s) {
    static constexpr const char* names[] = {"connected", "disconnected", "maintenance", "stale"};
    return QStringLiteral("PodConnectionStatus.") + QLatin1String(names[int(s)]);
}

// ---- PodModel ----

PodModel PodModel::fromMap(const Json& r) {
    PodModel p;
    p.id = optString(r, "id");
    p.name = optString(r, "name");
    if (auto text = optString(r, "last_synced")) {
        auto t = DateTime::tryParse(*text);
        p.lastSynced = t ? t->toLocal().toIso8601String() : *text;
    }
    p.linked = row::optBool(r, "linked").value_or(false);
    p.userId = optString(r, "user_id");
    p.coachUserId = optString(r, "coach_user_id");
    p.deviceSerial = optString(r, "device_serial");
    p.firmwareVersion = optString(r, "firmware_version");
    p.batteryPercentage = row::optInt(r, "battery_percentage");
    p.batteryUpdatedAt = row::optDateTime(r, "last_battery_update");
    p.gpsModuleType = optString(r, "gps_module_type");
    p.status = optString(r, "status");
    p.location = optString(r, "location");
    return p;
}

Json PodModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["name"] = opt(name);
    j["last_synced"] = opt(lastSynced);
    j["linked"] = linked;
    j["userId"] = opt(userId);
    j["coachUserId"] = opt(coachUserId);
    j["device_serial"] = opt(deviceSerial);
    j["firmware_version"] = opt(firmwareVersion);
    j["battery_percentage"] = opt(batteryPercentage);
    j["last_battery_update"] = isoOrNull(batteryUpdatedAt);
    j["gps_module_type"] = opt(gpsModuleType);
    j["status"] = opt(status);
    j["location"] = opt(location);
    return j;
}

QString PodModel::toJson() const { return jsonText(toMap()); }

size_t PodModel::hashCode() const {
    return hashAll(id, name, lastSynced, linked, userId, coachUserId, deviceSerial, firmwareVersion,
                   batteryPercentage, batteryUpdatedAt, gpsModuleType, status, location);
}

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

PodConnectionStatus PodModel::connectionStatus(const Clock& clock) const {
    if (!status || *status == QLatin1String("inactive")) return PodConnectionStatus::disconnected;
    if (*status == QLatin1String("maintenance")) return PodConnectionStatus::maintenance;
    if (*status != QLatin1String("active")) return PodConnectionStatus::connected;
    if (!batteryUpdatedAt) return PodConnectionStatus::connected;
    const int64_t hours = clock.now().difference(*batteryUpdatedAt).inHours();
    return hours > 24 ? PodConnectionStatus::stale : PodConnectionStatus::connected;
}

bool PodModel::isHealthy(const Clock& clock) const {
    return connectionStatus(clock) == PodConnectionStatus::connected &&
           (!batteryPercentage || *batteryPercentage >= 30);
}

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
    switch (connectionStatus(clock)) {
    case PodConnectionStatus::connected: return QStringLiteral("Connected");
    case PodConnectionStatus::disconnected: return QStringLiteral("Disconnected");
    case PodConnectionStatus::maintenance: return QStringLiteral("Maintenance");
    case PodConnectionStatus::stale: break;
    }
    return QStringLiteral("Stale");
}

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
    if (!obj) return std::nullopt;
    try {
        return row::lenientDateTime(*obj, key);
    } catch (const RowFormatException& e) {
        rethrowNested(prefix, e);
    }
}
} // namespace

PodRecording PodRecording::fromMap(const Json& r) {
    PodRecording rec;
    const Json* session = row::optObject(r, "session");
    const Json* player = row::optObject(r, "player");
    const Json* drill = row::optObject(r, "drill");
    rec.id = row::reqString(r, "id");
    rec.sessionId = row::reqString(r, "session_id");
    // A drill's row covers the drill's window, not the session's.
    auto start = podNestedTime(drill ? drill : session, drill ? "drill" : "session", drill ? "started_at" : "start_time");
    auto end = podNestedTime(drill ? drill : session, drill ? "drill" : "session", drill ? "completed_at" : "end_time");
    if (drill) {
        try {
            rec.drillName = optString(*drill, "name");
        } catch (const RowFormatException& e) {
            rethrowNested("drill", e);
        }
        if (rec.drillName && rec.drillName->trimmed().isEmpty()) rec.drillName.reset();
        if (!start) start = podNestedTime(session, "session", "start_time");
    }
    const DateTime createdAt = row::reqDateTime(r, "created_at");
    rec.start = (start ? *start : createdAt).toLocal();

    if (player) {
        QStringList parts;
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
    l.id = idText(r, "id");
    l.pod_id = idText(r, "pod_id");
    l.session_id = optString(r, "session_id");
    l.sync_started_at = timeOrNow(r, "sync_started_at", clock);
    l.sync_completed_at = row::optDateTime(r, "sync_completed_at");
    l.data_points_received = row::optInt(r, "data_points_received");
    l.data_points_processed = row::optInt(r, "data_points_processed");
    l.errors_count = row::optInt(r, "errors_count");
    l.avg_gps_quality = row::optDouble(r, "avg_gps_quality");
    l.battery_at_sync = row::optInt(r, "battery_at_sync");
    l.created_at = row::optDateTime(r, "created_at");
    return l;
}

Json PodSyncLogModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["pod_id"] = pod_id;
    j["session_id"] = opt(session_id);
    j["sync_started_at"] = sync_started_at.toIso8601String();
    j["sync_completed_at"] = isoOrNull(sync_completed_at);
    j["data_points_received"] = opt(data_points_received);
    j["data_points_processed"] = opt(data_points_processed);
    j["errors_count"] = opt(errors_count);
    j["avg_gps_quality"] = opt(avg_gps_quality);
    j["battery_at_sync"] = opt(battery_at_sync);
    j["created_at"] = isoOrNull(created_at);
    return j;
}

QString PodSyncLogModel::toJson() const { return jsonText(toMap()); }

std::optional<int64_t> PodSyncLogModel::syncDurationSeconds() const {
    if (!sync_completed_at) return std::nullopt;
    return sync_completed_at->difference(sync_started_at).inSeconds();
}

size_t PodSyncLogModel::hashCode() const {
    return hashAll(id, pod_id, session_id, sync_started_at, sync_completed_at, data_points_received,
                   data_points_processed, errors_count, avg_gps_quality, battery_at_sync, created_at);
}

QString PodSyncLogModel::toString() const {
    return FieldText("PodSyncLogModel")
        .add("id", id)
        .add("pod_id", pod_id)
        .add("session_id", session_id)
        .add("sync_started_at", sync_started_at)
        .add("sync_completed_at", sync_completed_at)
        .add("data_points_received", data_points_received)
        .add("data_points_processed", data_points_processed)
        .add("errors_count", errors_count)
        .add("avg_gps_quality", avg_gps_quality)
        .add("battery_at_sync", battery_at_sync)
        .add("created_at", created_at)
        .str();
}

} // namespace kv
