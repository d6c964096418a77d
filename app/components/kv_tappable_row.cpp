/*
 * Paints a row's hover tint, optional outline and focus ring from its look, leaving input handling
 * to the button base.
 */
#include "app/components/kv_tappable_row.h"

#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_tokens.h"

#include <QPainter>

namespace kv {

KvTappableRow::KvTappableRow(Look look, QWidget* parent) : KvButtonBase(parent), look_(look) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void KvTappableRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QColor tint = withOpacity(t.ink, look_.hoverOpacity * hoverValue());
    // The outlined box is painted even at hover 0, since its border must stay visible; without an
    // outline there is nothing to draw until the hover value rises.
    if (look_.outlined) KvPaint::box(p, rect(), look_.radius, tint, t.line);
    else if (hoverValue() > 0) p.fillRect(rect(), tint);
    if (hasFocus()) {
        const double in = look_.ringInset;
        KvPaint::focusRing(p, QRectF(rect()).adjusted(in, in, -in, -in), look_.radius, t.accent);
    }
}

} // namespace kv
