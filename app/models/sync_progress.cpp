/*
 * Turns a sync's stage and progress values into text, one form for display and one that prints the
 * fields.
 */
#include "app/models/sync_progress.h"

#include "app/models/record_support.h"

namespace kv {

QString toString(SyncStage s) {
    // Indexed by the enum's integer value, so the entries must stay in the order of SyncStage and
    // a new stage needs its name at the same position.
    static constexpr const char* names[] = {"loading", "processing", "uploading", "caching", "complete", "error"};
    return QStringLiteral("SyncStage.") + QLatin1String(names[int(s)]);
}

QString SyncProgress::stageLabel() const {
    switch (stage) {
    case SyncStage::loading: return QStringLiteral("Loading GPS data...");
    case SyncStage::processing: return QStringLiteral("Processing metrics...");
    case SyncStage::uploading: return QStringLiteral("Uploading to cloud...");
    case SyncStage::caching: return QStringLiteral("Caching for charts...");
    case SyncStage::complete: return QStringLiteral("Complete");
    case SyncStage::error: break;
    }
    // Reached by the error stage, which breaks out of the switch; without an error text the label
    // is "Error: Unknown".
    return QStringLiteral("Error: ") + error.value_or(QStringLiteral("Unknown"));
}

QString SyncProgress::toString() const {
    return rec::FieldText("SyncProgress")
        .add("stage", kv::toString(stage))
        .add("progress", progress)
        .add("processedPoints", processedPoints)
        .add("totalPoints", totalPoints)
        .add("error", error)
        .add("warning", warning)
        .str();
}

} // namespace kv
