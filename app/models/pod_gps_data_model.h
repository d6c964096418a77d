#pragma once

#include "app/models/session_data_model.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// The state of one pod's data in a session. How it is derived from the rows belongs to
// the session-data side; this is the value it yields.
enum class PodSyncStatus { noData, pending, stale, error, synced };

// "PodSyncStatus.synced" …
QString toString(PodSyncStatus status);

// The GPS data state of one pod currently assigned in a session.
struct PodGPSDataModel {
    QString podId;
    std::optional<QString> podName = std::nullopt;
    std::optional<QString> playerId = std::nullopt;
    std::optional<QString> playerName = std::nullopt;
    SessionDataModel data = {}; // the pod's rows combined; the empty row without rows
    PodSyncStatus syncStatus = PodSyncStatus::noData;
    std::optional<int64_t> batteryPercentage = std::nullopt;

    // At least one stored row stands behind `data`.
    bool hasData() const { return data.id.has_value(); }
    QString toString() const;
};

} // namespace kv
