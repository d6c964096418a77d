#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// The stages of one session-data sync, in run order.
enum class SyncStage { loading, processing, uploading, caching, complete, error };

QString toString(SyncStage s); // "SyncStage.loading"

// Progress of one session-data sync.
class SyncProgress {
public:
    SyncStage stage = SyncStage::loading;
    double progress = 0.0; // fraction of the stage, 0 to 1
    std::optional<int64_t> totalPoints = std::nullopt;
    std::optional<int64_t> processedPoints = std::nullopt;
    std::optional<QString> error = std::nullopt;   // in the stage `error`
    std::optional<QString> warning = std::nullopt; // with `complete` when the chart cache is incomplete

    QString stageLabel() const;
    QString toString() const;
};

} // namespace kv
