/*
 * Draws a dialog's close icon and turns a tap into a request to the surrounding overlay host to
 * pop a route.
 */
#include "app/components/kv_dialog_close_button.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/overlay_host.h"

#include <QPainter>

namespace kv {

KvDialogCloseButton::KvDialogCloseButton(QWidget* parent) : KvButtonBase(parent) {
    setAccessibleName(QStringLiteral("Close"));
    connect(this, &KvButtonBase::tapped, this, [this] {
        // The host is looked up at each tap, and without one the tap does nothing.
        if (OverlayHost* host = OverlayHost::find(this)) host->maybePop();
    });
}

void KvDialogCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 6, t.accent);
    paintKvIcon(p, rect(), KvIcon::material(MaterialIcons::close), 16, hovered() ? t.ink : t.inkMuted);
}

} // namespace kv
