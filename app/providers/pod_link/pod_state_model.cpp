/*
 * Builds changed copies of the pod link state and a short text of it for logs. Changes go through
 * a patch applied to a copy, so a state already handed out stays as it was.
 */
#include "app/providers/pod_link/pod_state_model.h"

namespace kv {

// Starts from a full copy and overwrites just the fields the patch holds. A field added to both
// structs needs its line here, or patches to it are silently ignored.
PodState PodState::copyWith(const PodStatePatch& p) const {
    PodState s = *this;
    if (p.isScanning) s.isScanning = *p.isScanning;
    if (p.scannedDevices) s.scannedDevices = *p.scannedDevices;
    // An empty optional means "keep", so a patch can replace the id but not clear it.
    if (p.connectedDeviceId) s.connectedDeviceId = *p.connectedDeviceId;
    if (p.statusMessage) s.statusMessage = *p.statusMessage;
    if (p.podFiles) s.podFiles = *p.podFiles;
    if (p.latestTelemetry) s.latestTelemetry = *p.latestTelemetry;
    if (p.telemetryHistory) s.telemetryHistory = *p.telemetryHistory;
    if (p.isLoadingSettings) s.isLoadingSettings = *p.isLoadingSettings;
    if (p.settingsPlayerNumber) s.settingsPlayerNumber = *p.settingsPlayerNumber;
    if (p.settingsLogInterval) s.settingsLogInterval = *p.settingsLogInterval;
    if (p.storageUsedBytes) s.storageUsedBytes = *p.storageUsedBytes;
    if (p.lastRssi) s.lastRssi = *p.lastRssi;
    if (p.clockDriftMs) s.clockDriftMs = *p.clockDriftMs;
    if (p.isProcessing) s.isProcessing = *p.isProcessing;
    if (p.processingProgress) s.processingProgress = *p.processingProgress;
    return s;
}

// Lists appear as counts, and a missing device id as "none".
QString PodState::toString() const {
    return QStringLiteral("PodState(status: %1, scanning: %2, devices: %3, connected: %4, files: %5)")
        .arg(statusMessage)
        .arg(isScanning ? "true" : "false")
        .arg(scannedDevices.size())
        .arg(connectedDeviceId.value_or(QStringLiteral("none")))
        .arg(podFiles.size());
}

} // namespace kv
