#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A surface card with a hairline border in the line colour and 8-pixel corners, behind its
// children.
class KvCardFrame : public KvWidget {
    Q_OBJECT
public:
    using KvWidget::KvWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
