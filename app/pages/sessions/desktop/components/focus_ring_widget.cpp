#include "app/pages/sessions/desktop/components/focus_ring_widget.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace kv {

void FocusRingWidget::focusInEvent(QFocusEvent* e) {
    focusRing_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
    KvWidget::focusInEvent(e);
}

void FocusRingWidget::focusOutEvent(QFocusEvent* e) {
    focusRing_ = false;
    update();
    KvWidget::focusOutEvent(e);
}

void FocusRingTabStrip::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < tabCount(); ++i)
        if (tabRect(i).contains(e->position())) select(i);
}

} // namespace kv
