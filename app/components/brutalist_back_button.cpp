/*
 * Paints a 40 px rounded square with a left arrow and is clickable from construction. It keeps no
 * state of its own: each paint reads the pressed and hover state from the base class.
 */
#include "app/components/brutalist_back_button.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

BrutalistBackButton::BrutalistBackButton(QWidget* parent) : KvPressWidget(parent) {
    setAccessibleName(QStringLiteral("Back"));
    trackHover(0);
    setClickable(true);
    setFixedSize(52, 40);
}

void BrutalistBackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    // The square starts 12 px in and ends at the right edge of the 52 px width, so the left strip
    // stays unpainted.
    const QRectF box(12, (height() - 40) / 2.0, 40, 40);
    KvPaint::box(p, box, 8, t.surface, t.line);
    // Pressed wins over hovered: 10 % ink instead of 4 %.
    if (isDown() || hovered()) KvPaint::box(p, box, 8, withOpacity(t.ink, isDown() ? 0.1 : 0.04));
    paintKvIcon(p, box, KvIcon::material(MaterialIcons::arrowBack), 20, t.inkMuted);
}

} // namespace kv
