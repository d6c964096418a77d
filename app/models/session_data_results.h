#pragma once

// What the repairs and syncs of stored session rows report.

#include <QString>
#include <optional>
#include <utility>

namespace kv {

struct PBRecalculationResult {
    int sessionsUpdated = 0;
    int playersUpdated = 0;
    QString message;
    std::optional<double> bestSpeedMs = std::nullopt; // the new best, for screens that write it in their own unit
    bool operator==(const PBRecalculationResult&) const = default;
};

// The outcome of a repair of stored rows, with the message the screens show.
struct AllMetricsRecalculationResult {
    bool success = false;
    QString message;
    static AllMetricsRecalculationResult succeeded(QString m) { return {true, std::move(m)}; }
    static AllMetricsRecalculationResult error(QString m) { return {false, std::move(m)}; }
    bool operator==(const AllMetricsRecalculationResult&) const = default;
};

struct GpsRecacheResult {
    bool success = false;
    QString message;
    static GpsRecacheResult succeeded(QString m) { return {true, std::move(m)}; }
    static GpsRecacheResult error(QString m) { return {false, std::move(m)}; }
    bool operator==(const GpsRecacheResult&) const = default;
};

// Rows written, rows whose recalculation failed, rows without a recording to work from.
struct RecalculationResult {
    int updated = 0;
    int failed = 0;
    int skipped = 0;
    QString message;
    bool operator==(const RecalculationResult&) const = default;
};

// What a pod sync finds of an earlier sync of the same file.
struct ExistingPodSessionDataInfo {
    int count = 0;
    std::optional<QString> playerId;
    static ExistingPodSessionDataInfo empty() { return {}; }
    bool operator==(const ExistingPodSessionDataInfo&) const = default;
};

struct ResyncResult {
    int sessionDataDeleted = 0;
    int gpsCachePointsDeleted = 0;
    bool operator==(const ResyncResult&) const = default;
};

} // namespace kv
