#include "app/pages/sessions/desktop/components/focus_ring_widget.h"

namespace kv {

FocusRingTabStrip::FocusRingTabStrip(QWidget* parent) : KvTapWidget(parent) {
    connect(this, &KvButtonBase::partTapped, this, [this](int tab) { select(tab); });
}

int FocusRingTabStrip::partAt(const QPoint& pos) const {
    for (int i = 0; i < tabCount(); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

} // namespace kv
