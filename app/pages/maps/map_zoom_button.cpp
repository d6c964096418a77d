/*
 * Draws a small rounded icon button whose fill, border and icon colours all blend from rest to
 * highlight by one hover value.
 */
#include "app/pages/maps/map_zoom_button.h"

#include "app/design_system/kv_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kv {

MapZoomButton::MapZoomButton(const QString& label, char32_t icon, QWidget* parent) : KvTapWidget(parent), label_(label), icon_(icon) {
    setFixedSize(28, 28);
    setToolTip(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    trackHover(100);
}

void MapZoomButton::paintEvent(QPaintEvent*) {
    const KvTokens& t = tokens();
    // Keyboard focus counts as full hover, so the focused button shows the highlight without a
    // pointer.
    const double h = hasFocus() ? 1.0 : hoverValue();
    const QColor hot = argb(0xFFEF4444);
    const QColor fill = mixColor(withOpacity(t.surface, 0.9), hot, h);
    const QColor border = mixColor(withOpacity(t.lineStrong, 0.4), hot, h);
    const QColor icon = mixColor(t.inkMuted, QColor(Qt::white), h);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset lets the 1-wide border cover whole pixels: the path runs from 0.5 to
    // 27.5, the stroke from 0 to 28.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(box, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(box);
    paintKvIcon(p, QRectF(rect()), KvIcon::material(icon_), 16, icon);
}

} // namespace kv
