#pragma once

#include "app/providers/pod_link/live_data_model.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The fields a copy replaces; a field left empty keeps its value.
struct PodStatePatch {
    std::optional<bool> isScanning = std::nullopt;
    std::optional<std::vector<QVariantMap>> scannedDevices = std::nullopt;
    std::optional<QString> connectedDeviceId = std::nullopt;
    std::optional<QString> statusMessage = std::nullopt;
    std::optional<QStringList> podFiles = std::nullopt;
    std::optional<LiveTelemetry> latestTelemetry = std::nullopt;
    std::optional<std::vector<LiveTelemetry>> telemetryHistory = std::nullopt;
    std::optional<bool> isLoadingSettings = std::nullopt;
    std::optional<int> settingsPlayerNumber = std::nullopt;
    std::optional<int> settingsLogInterval = std::nullopt;
    std::optional<int64_t> storageUsedBytes = std::nullopt;
    std::optional<int> lastRssi = std::nullopt;
    std::optional<int64_t> clockDriftMs = std::nullopt;
    std::optional<bool> isProcessing = std::nullopt;
    std::optional<double> processingProgress = std::nullopt;
};

// The link to a pod as the application sees it. Immutable: every change builds a new one.
struct PodState {
    static constexpr int64_t storageCapacityBytes = 33554432; // the pod's 32 MiB

    bool isScanning = false;
    std::vector<QVariantMap> scannedDevices; // "id", "name", "rssi"; one per id, first sighting first
    std::optional<QString> connectedDeviceId;
    QString statusMessage = QStringLiteral("Ready");
    QStringList podFiles; // display texts of the pod's files
    std::optional<LiveTelemetry> latestTelemetry;
    std::vector<LiveTelemetry> telemetryHistory; // the last 200, oldest first
    bool isLoadingSettings = false;
    int settingsPlayerNumber = 0;
    int settingsLogInterval = 100;
    int64_t storageUsedBytes = 0;
    std::optional<int> lastRssi;
    std::optional<int64_t> clockDriftMs;
    // A downloaded file is being processed (filter and GPS points, off the UI thread), and how
    // far it got, 0 to 1.
    bool isProcessing = false;
    double processingProgress = 0.0;

    PodState copyWith(const PodStatePatch& patch) const;
    bool operator==(const PodState&) const = default;
    QString toString() const;
};

} // namespace kv
