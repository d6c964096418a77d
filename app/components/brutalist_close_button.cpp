/*
 * Paints a square close button that blends from muted to accent as the pointer enters. One hover
 * value drives the fill, the border and the icon together, so they stay in step; taps come from
 * the base class.
 */
#include "app/components/brutalist_close_button.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>

namespace kv {

BrutalistCloseButton::BrutalistCloseButton(QWidget* parent) : KvButtonBase(parent) {
    setObjectName(QStringLiteral("close"));
    setAccessibleName(QStringLiteral("Close"));
    setFixedSize(28, 28);
    trackHover(BrutalistStyle::kButtonMs);
}

void BrutalistCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = BrutalistStyle::accent();
    // An inactive button is painted as not hovered. Otherwise the value scales the fill: halfway
    // through the fade, 0.5 gives 5 % accent.
    const double hover = isActive() ? hoverValue() : 0.0;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, BrutalistStyle::kRadius, withOpacity(accent, 0.10 * hover), mixColor(KorvaneTheme::getBorderColor(this), accent, hover));
    paintKvIcon(p, QRectF(rect()), DesktopIcons::close(), 16, mixColor(tokens().inkMuted, accent, hover));
    // The ring needs both focus and keyboard use, so focus gained by a click does not show it.
    if (keyboardFocused() && hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, accent);
}

} // namespace kv
