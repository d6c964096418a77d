#include "app/components/kv_icon_button.h"

#include "app/design_system/kv_paint.h"

#include <QPainter>
#include <cmath>

namespace kv {

KvIconButton::KvIconButton(KvIcon icon, const QString& tooltip, double iconSize, KvColor color, QWidget* parent)
    : KvButtonBase(parent), icon_(icon), size_(iconSize), color_(color) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(sizeHint());
}

QSize KvIconButton::sizeHint() const {
    const int side = int(std::ceil(size_ + 16));
    return {side, side};
}

void KvIconButton::paintBody(QPainter& p, const KvTokens& t) {
    if (hoverValue() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.ink, 0.08 * hoverValue()));
        p.drawEllipse(QRectF(rect()));
    }
    QColor c = t.color(color_);
    if (!isActive()) c = withOpacity(c, 0.4);
    paintKvIcon(p, rect(), icon_, size_, c);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), width() / 2.0, t.accent);
}

} // namespace kv
