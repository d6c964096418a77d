#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A widget that builds its content again in rebuild(). queueRebuild() runs it once on the next
// turn of the event loop however often it is asked meanwhile; rebuilt() follows every build.
class KvRebuildingWidget : public KvWidget {
    Q_OBJECT
public:
    using KvWidget::KvWidget;

signals:
    // After every rebuild.
    void rebuilt();

protected:
    void queueRebuild();
    // Builds now, then says so.
    void rebuildNow();
    virtual void rebuild() = 0;

private:
    bool queued_ = false;
};

} // namespace kv
