/*
 * Draws a vertical grip and turns pointer movement into width changes for its listener. Pointer
 * events feed setFlags, which stores the hover and drag state and decides whether the animation
 * restarts; painting then reads opacity and width back from that state. A press merely arms the
 * handle: the drag begins in a later move, and each emitted distance counts from the last stored
 * pointer position.
 */
#include "app/pages/players/record/sidebar_resize_handle.h"

#include "app/theme/kv/kv_theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace kv {

_SidebarResizeHandle::_SidebarResizeHandle(QWidget* parent) : KvWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("SidebarResizeHandle"));
    setAccessibleName(QStringLiteral("Resize sidebar"));
    setFixedWidth(8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
    setMouseTracking(true);
    // Pointer events land anywhere in the strip, drawn or not.
    setAttribute(Qt::WA_NoSystemBackground);
    animation_->setDuration(120);
    animation_->setStartValue(0.0);
    animation_->setEndValue(0.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

double _SidebarResizeHandle::lineOpacity() const {
    if (animation_->state() == QAbstractAnimation::Running) return animation_->currentValue().toDouble();
    return isActive() ? 1.0 : 0.0;
}

// Half opacity gives 1 + 2 * 0.5 = 2 wide, which paintEvent centres at x = (8 - 2) / 2 = 3.
double _SidebarResizeHandle::lineWidth() const { return 1.0 + 2.0 * lineOpacity(); }

void _SidebarResizeHandle::setFlags(bool hovered, bool dragging) {
    const bool wasActive = isActive();
    hovered_ = hovered;
    dragging_ = dragging;
    if (wasActive != isActive()) {
        const double from = lineOpacity();
        animation_->stop();
        animation_->setStartValue(from);
        animation_->setEndValue(isActive() ? 1.0 : 0.0);
        animation_->start();
    }
    update();
}

void _SidebarResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = lineWidth();
    QColor c = tokens().accent;
    c.setAlphaF(float(lineOpacity()));
    p.fillRect(QRectF((width() - w) / 2, 0, w, height()), c);
}

void _SidebarResizeHandle::enterEvent(QEnterEvent* e) {
    KvWidget::enterEvent(e);
    setFlags(true, dragging_);
}

void _SidebarResizeHandle::leaveEvent(QEvent* e) {
    KvWidget::leaveEvent(e);
    setFlags(false, dragging_);
}

void _SidebarResizeHandle::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    // Global coordinates stay valid while the handle itself moves along with the resized sidebar;
    // local ones would shift under the pointer.
    last_ = e->globalPosition();
}

void _SidebarResizeHandle::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const QPointF at = e->globalPosition();
    const double dx = at.x() - last_.x();
    // A drag starts once the pointer has moved far enough, and only sideways.
    if (!dragging_) {
        const QPointF moved = at - last_;
        if (std::abs(moved.x()) < QApplication::startDragDistance() || std::abs(moved.x()) < std::abs(moved.y())) {
            // A mostly vertical move disarms the press, so later sideways movement does nothing
            // until the next press.
            if (std::abs(moved.y()) >= QApplication::startDragDistance()) pressed_ = false;
            return;
        }
        setFlags(hovered_, true);
    }
    // Until the drag starts, last_ stays at the press point, so the first signal carries the whole
    // distance moved since the press.
    last_ = at;
    if (dx != 0) emit dragged(dx);
}

void _SidebarResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = false;
    const bool inside = rect().contains(e->position().toPoint());
    setFlags(inside, false);
}

void _SidebarResizeHandle::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit doubleClicked();
}

} // namespace kv
