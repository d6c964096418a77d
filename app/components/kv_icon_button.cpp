/*
 * Paints an icon-only button in layers: a hover disc, the icon, then a ring for keyboard focus.
 * Colours are read from the tokens at each paint.
 */
#include "app/components/kv_icon_button.h"

#include "app/design_system/kv_paint.h"

#include <QPainter>

namespace kv {

KvIconButton::KvIconButton(KvIcon icon, const QString& tooltip, double iconSize, KvColor color, QWidget* parent)
    : KvButtonBase(parent), icon_{icon, iconSize}, color_(color) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(sizeHint());
}

QSize KvIconButton::sizeHint() const { return icon_.side(8); }

void KvIconButton::paintBody(QPainter& p, const KvTokens& t) {
    if (hoverValue() > 0) {
        p.setPen(Qt::NoPen);
        // The tint grows with the hover value: at 0.5 its opacity is 0.08 * 0.5 = 0.04.
        p.setBrush(withOpacity(t.ink, 0.08 * hoverValue()));
        p.drawEllipse(QRectF(rect()));
    }
    QColor c = t.color(color_);
    if (!isActive()) c = withOpacity(c, 0.4);
    icon_.paint(p, rect(), c);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), width() / 2.0, t.accent);
}

} // namespace kv
