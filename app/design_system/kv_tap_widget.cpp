#include "app/design_system/kv_tap_widget.h"

#include <QMouseEvent>

namespace kv {

void KvTapWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
}

void KvPressWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    down_ = true;
    update();
}

void KvPressWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!down_) return;
    down_ = false;
    update();
    if (rect().contains(e->position().toPoint())) emit tapped();
}

} // namespace kv
