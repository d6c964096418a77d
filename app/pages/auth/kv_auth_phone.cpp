/*
 * Sizes a tap holder by the window it sits in. The size hint is worked out afresh at each call, so
 * showing the holder or resizing its window only has to invalidate the geometry for the layout to
 * ask again.
 */
#include "app/pages/auth/kv_auth_phone.h"

#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <algorithm>

namespace kv {

bool isPhoneWindow(const QWidget* context) {
    if (!context) return false;
    const QWidget* w = context->window();
    // Either orientation counts: 900 by 599 is a phone, 600 by 600 is not.
    return std::min(w->width(), w->height()) < 600;
}

PhoneMinTapTarget::PhoneMinTapTarget(QWidget* child, QSize minimum, QWidget* parent)
    : KvTapWidget(parent), child_(child), minimum_(minimum) {
    setObjectName(QStringLiteral("phoneMinTapTarget"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(child_, 0, 0, Qt::AlignCenter);
}

bool PhoneMinTapTarget::isEnlarged() const { return isPhoneWindow(this); }

QSize PhoneMinTapTarget::sizeHint() const {
    // A fixed size shows up in minimumSize(), so a box fixed at 14 counts as at least 14 whatever
    // its hint; a 48 minimum then lifts it to 48 on a phone.
    const QSize own = child_->sizeHint().expandedTo(child_->minimumSize());
    return isEnlarged() ? own.expandedTo(minimum_) : own;
}

void PhoneMinTapTarget::showEvent(QShowEvent* event) {
    KvTapWidget::showEvent(event);
    // The size follows the window's: watch the window this holder is shown in.
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
    }
    updateGeometry();
}

bool PhoneMinTapTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) updateGeometry();
    return KvTapWidget::eventFilter(watched, event);
}

} // namespace kv
