#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

// A painted button that lays out and takes the focus like a plain widget (preferred size policy,
// no focus unless given a focus policy): a left click on it, Space or Return/Enter with focus emits
// tapped() (and clicked()). isDown() holds from the press to the release, repainting at both.
class KvTapWidget : public KvButtonBase {
    Q_OBJECT
public:
    explicit KvTapWidget(QWidget* parent = nullptr);
};

// The same button; the name of those that paint their pressed look from isDown().
class KvPressWidget : public KvTapWidget {
    Q_OBJECT
public:
    using KvTapWidget::KvTapWidget;
};

} // namespace kv
