/*
 * Paints a row of tabs and makes them clickable: partAt() turns a point into a tab index, and the
 * tap signal carries that index to the subclass's select(), which also supplies the tab rectangles
 * and their painting.
 */
#include "app/pages/sessions/desktop/components/focus_ring_widget.h"

#include "app/design_system/kv_paint.h"

#include <QPainter>

namespace kv {

FocusRingTabStrip::FocusRingTabStrip(QWidget* parent) : KvTapWidget(parent) {
    connect(this, &KvButtonBase::partTapped, this, [this](int tab) { select(tab); });
}

// -1 means no tab; where rectangles overlap, the lower index wins.
int FocusRingTabStrip::partAt(const QPoint& pos) const {
    for (int i = 0; i < tabCount(); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

void FocusRingTabStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    paintBaseLine(p, t);
    for (int i = 0; i < tabCount(); ++i) {
        const QRectF r = tabRect(i);
        paintTab(p, t, i, r);
        if (i == current_ && focusRing()) KvPaint::focusRing(p, r.adjusted(2, 4, -2, -4), 2, t.accent);
    }
}

} // namespace kv
