/*
 * A button base with preferred sizing and no focus by default.
 */
#include "app/design_system/kv_tap_widget.h"

namespace kv {

KvTapWidget::KvTapWidget(QWidget* parent) : KvButtonBase(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace kv
