/*
 * Draws a one-pixel rule: the constructor fixes the thickness and lets the other direction expand.
 */
#include "app/components/kv_divider.h"

#include "app/components/kv_divider.h"

#include <QPainter>

namespace kv {

KvDivider::KvDivider(Qt::Orientation orientation, QWidget* parent) : KvWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

// The colour is read at each paint, so the current token applies.
void KvDivider::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), color()); }

} // namespace kv
