#pragma once

#include "app/design_system/kv_tap_widget.h"

namespace kv {

// The leading back control of AdaptiveAppBar: a rounded square with a left arrow.
class BrutalistBackButton : public KvPressWidget {
    Q_OBJECT
public:
    explicit BrutalistBackButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(12 + 42, 42); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
