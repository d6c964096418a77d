#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

enum class PodConnectionStatus { connected, disconnected, maintenance, stale };

// The colours the pod getters name; screens map them to theme colours.
enum class PodStatusColor { green, red, yellow, orange, grey };

QString toString(PodConnectionStatus s);

// A pod row of the backend.
class PodModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> lastSynced; // local ISO-8601 text, or the row's text when it is not a time
    bool linked = false;
    std::optional<QString> userId;
    std::optional<QString> coachUserId;
    std::optional<QString> deviceSerial;
    std::optional<QString> firmwareVersion;
    std::optional<int64_t> batteryPercentage;
    std::optional<DateTime> batteryUpdatedAt; // row key "last_battery_update"
    std::optional<QString> gpsModuleType;
    std::optional<QString> status; // "active", "inactive" or "maintenance"
    std::optional<QString> location;

    static PodModel fromMap(const Json& row);
    // The owner fields are written under "userId" and "coachUserId".
    Json toMap() const;
    QString toJson() const;
    bool operator==(const PodModel&) const = default;
    size_t hashCode() const;
    QString toString() const;

    // An "active" pod whose battery report is 25 hours old or more is stale.
    PodConnectionStatus connectionStatus(const Clock& clock = Clock::instance()) const;
    bool isHealthy(const Clock& clock = Clock::instance()) const;
    PodStatusColor healthColor(const Clock& clock = Clock::instance()) const;
    QString batteryLevelText() const; // "85%" or "Unknown"
    QString connectionStatusText(const Clock& clock = Clock::instance()) const;
    PodStatusColor connectionStatusColor(const Clock& clock = Clock::instance()) const;
};

// One line of a pod's recording list: a session-data row with its session and player. A drill's
// row has the drill's name and start, a full-session row the session's start; the length is the
// row's recorded span, else the drill's or the session's window.
class PodRecording {
public:
    QString id;
    QString sessionId;
    QString sessionName;
    std::optional<QString> drillName = std::nullopt;
    DateTime start; // local time
    std::optional<QString> playerName;
    std::optional<Duration> duration;
    std::optional<double> distanceM;

    // "Warm-up · U16 Pressing Patterns" for a drill's row, else the session's name.
    QString title() const;
    static PodRecording fromMap(const Json& row);
    QString toString() const;
};

// One row of pod_sync_log: one transfer of a pod's data into a session.
class PodSyncLogModel {
public:
    QString id;
    QString pod_id;
    std::optional<QString> session_id;
    DateTime sync_started_at;
    std::optional<DateTime> sync_completed_at;
    std::optional<int64_t> data_points_received;
    std::optional<int64_t> data_points_processed;
    std::optional<int64_t> errors_count;
    std::optional<double> avg_gps_quality;
    std::optional<int64_t> battery_at_sync;
    std::optional<DateTime> created_at;

    // A missing "sync_started_at" takes the clock's current local time.
    static PodSyncLogModel fromMap(const Json& row, const Clock& clock = Clock::instance());
    Json toMap() const;
    QString toJson() const;
    // Whole seconds from start to completion, cut toward zero.
    std::optional<int64_t> syncDurationSeconds() const;
    bool operator==(const PodSyncLogModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

// What the backend tells of a serial: taken or not, and whether by one of the caller's pods
// (then its id and whether it is linked); nothing of anybody else's pod.
struct DeviceSerialStatus {
    bool registered = false;
    bool own = false;
    bool linked = false;
    std::optional<QString> podId{};
};

// The columns an update writes: a field left unset keeps its column; set to none it clears it.
struct PodFieldsUpdate {
    std::optional<std::optional<QString>> name{};
    std::optional<std::optional<QString>> deviceSerial{};
    std::optional<std::optional<QString>> firmwareVersion{};
    std::optional<std::optional<QString>> gpsModuleType{};
    std::optional<std::optional<QString>> status{};
    std::optional<std::optional<QString>> location{};
};

} // namespace kv
