/*
 * Gives the text forms of a pod's sync state and of its GPS data.
 */
#include "app/models/pod_gps_data_model.h"

#include "app/models/record_support.h"

namespace kv {

QString toString(PodSyncStatus status) {
    // Indexed by the enum's numeric value, so the names must keep the order in which PodSyncStatus
    // declares its states.
    static const char* const names[] = {"noData", "pending", "stale", "error", "synced"};
    return QStringLiteral("PodSyncStatus.") + QLatin1String(names[int(status)]);
}

QString PodGPSDataModel::toString() const {
    return rec::FieldText("PodGPSDataModel")
        .add("podId", podId)
        .add("podName", podName)
        .add("playerId", playerId)
        .add("playerName", playerName)
        .add("syncStatus", kv::toString(syncStatus))
        .add("hasData", hasData())
        .add("batteryPercentage", batteryPercentage)
        .str();
}

} // namespace kv
