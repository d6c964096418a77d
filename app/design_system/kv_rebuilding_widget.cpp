/*
 * Runs rebuilds at once, or later with repeated requests merged by a flag.
 */
#include "app/design_system/kv_rebuilding_widget.h"

#include <QTimer>

namespace kv {

void KvRebuildingWidget::queueRebuild() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first so that rebuild() can queue another round.
        queued_ = false;
        rebuildNow();
    });
}

void KvRebuildingWidget::rebuildNow() {
    rebuild();
    emit rebuilt();
}

} // namespace kv
