/*
 * A close button with two looks that differ in behaviour as well as paint. The dialog look closes
 * the top route by itself, while the brutalist look only reports the tap, so its owner must
 * connect to tapped.
 */
#include "app/components/kv_close_button.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>

namespace kv {

KvCloseButton::KvCloseButton(Look look, QWidget* parent) : KvButtonBase(parent), look_(look) {
    setAccessibleName(QStringLiteral("Close"));
    if (look == Look::brutalist) {
        setObjectName(QStringLiteral("close"));
        setFixedSize(28, 28);
        trackHover(BrutalistStyle::kButtonMs);
        // Returning here skips the connection below, which belongs to the dialog look.
        return;
    }
    connect(this, &KvButtonBase::tapped, this, [this] {
        // The host is looked up at the tap, not at construction, when the button may not yet be
        // under one. Without a host nothing happens.
        if (OverlayHost* host = OverlayHost::find(this)) host->maybePop();
    });
}

void KvCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    if (look_ == Look::dialog) {
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 6, t.accent);
        paintKvIcon(p, rect(), KvIcon::material(MaterialIcons::close), 16, hovered() ? t.ink : t.inkMuted);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = BrutalistStyle::accent();
    // An inactive button is drawn at rest whatever the hover value. Halfway through the hover, 0.5
    // gives a fill opacity of 0.05.
    const double hover = isActive() ? hoverValue() : 0.0;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, BrutalistStyle::kRadius, withOpacity(accent, 0.10 * hover), mixColor(KorvaneTheme::getBorderColor(this), accent, hover));
    paintKvIcon(p, QRectF(rect()), DesktopIcons::close(), 16, mixColor(t.inkMuted, accent, hover));
    if (keyboardFocused() && hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, accent);
}

} // namespace kv
