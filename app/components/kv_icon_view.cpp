/*
 * Paints a single icon in a token colour that is looked up at each paint, so the setters only need
 * to ask for a repaint.
 */
#include "app/components/kv_icon_view.h"
#include "app/design_system/kv_icon.h"

#include <QPainter>

namespace kv {

KvIconView::KvIconView(KvIcon icon, double size, KvColor color, QWidget* parent)
    : KvWidget(parent), icon_{icon, size}, color_(color) {
    setFixedSize(sizeHint());
    // Clicks and hover go on to the widget behind the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
void KvIconView::setColorRole(KvColor color) {
    color_ = color;
    update();
}
void KvIconView::setIcon(KvIcon icon) {
    icon_.icon = icon;
    update();
}
QSize KvIconView::sizeHint() const { return icon_.side(); }
void KvIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    icon_.paint(p, rect(), tokens().color(color_));
}

} // namespace kv
