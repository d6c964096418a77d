#include "app/components/kv_icon_view.h"

#include "app/components/kv_icon_view.h"
#include "app/design_system/kv_icon.h"

#include <QPainter>
#include <cmath>

namespace kv {

KvIconView::KvIconView(KvIcon icon, double size, KvColor color, QWidget* parent)
    : KvWidget(parent), icon_(icon), size_(size), color_(color) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
void KvIconView::setColorRole(KvColor color) {
    color_ = color;
    update();
}
void KvIconView::setIcon(KvIcon icon) {
    icon_ = icon;
    update();
}
QSize KvIconView::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }
void KvIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintKvIcon(p, rect(), icon_, size_, tokens().color(color_));
}

} // namespace kv
