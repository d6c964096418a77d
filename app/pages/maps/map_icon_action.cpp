/*
 * Paints a round icon button in layers: a highlight for hover or focus, an optional filled disc,
 * then the icon. The setters store a value and ask for a repaint; paintEvent works out the colours
 * from that state and the theme's tokens.
 */
#include "app/pages/maps/map_icon_action.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"

#include <QPainter>

namespace kv {

MapIconAction::MapIconAction(char32_t icon, const QString& tooltip, QWidget* parent, double iconSize, int box)
    : KvTapWidget(parent), icon_(icon), iconSize_(iconSize), box_(box) {
    setFixedSize(box, box);
    setFocusPolicy(Qt::StrongFocus);
    trackHover(120);
    setClickable(true);
    setIcon(icon, tooltip);
}

void MapIconAction::setIcon(char32_t icon, const QString& tooltip) {
    icon_ = icon;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

void MapIconAction::setIconColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

void MapIconAction::setFill(std::optional<QColor> fill) {
    fill_ = fill;
    update();
}

void MapIconAction::paintEvent(QPaintEvent*) {
    const KvTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus counts as full hover; a disabled button shows neither.
    const double h = isEnabled() ? std::max(hoverValue(), hasFocus() ? 1.0 : 0.0) : 0.0;
    if (h > 0) KvPaint::box(p, QRectF(rect()).adjusted(2, 2, -2, -2), box_ / 2.0 - 2, withOpacity(t.ink, 0.08 * h));
    QColor ink = color_.value_or(t.ink);
    if (fill_) {
        const QColor fill = isEnabled() ? *fill_ : withOpacity(*fill_, 0.38);
        KvPaint::box(p, QRectF(rect()), box_ / 2.0, h > 0 ? mixColor(fill, t.ink, 0.12 * h) : fill);
        // The fill's text colour replaces one given to setIconColor, and is chosen from the
        // undimmed fill even when disabled.
        ink = t.onFill(*fill_);
    }
    paintKvIcon(p, QRectF(rect()), KvIcon::material(icon_), iconSize_, isEnabled() ? ink : withOpacity(ink, 0.38));
}

} // namespace kv
