/*
 * Paints a rounded card in theme colours, inset half a pixel to keep its hairline inside the
 * widget.
 */
#include "app/components/kv_card_frame.h"

#include "app/design_system/kv_paint.h"

#include <QPainter>

namespace kv {

void KvCardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().surface, tokens().line);
}

} // namespace kv
