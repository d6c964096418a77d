/*
 * Routes mouse, keyboard and shortcut input into one activation path that ends in tapped(), with
 * isActive() as the gate on the way. A press on a part takes a separate path: pressedPart_
 * remembers it until the left button is released, and Qt's button never sees that press. The
 * content helpers measure an icon and label and paint them centred with the same arithmetic.
 */
#include "app/design_system/kv_button_base.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <utility>

namespace kv {

namespace KvButtonContent {

TextStyle labelStyle(double size, double spacing) { return KvTheme::sans(size, 800, {}, 1.0, spacing); }

// Must add up the same parts as paint(), or a button sized by it will not fit its content. A label
// 40 wide with an icon of 16 and a gap of 6 gives 62; without an icon, the gap goes too.
double width(const KvWidgetCore* w, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize, double gap) {
    const double text = KvText::measure(style, label, KvText::kUnbounded, {.textScale = w->textScale()}).width();
    return text + (icon.isNull() ? 0 : iconSize + gap);
}

void paint(QPainter& p, const QRectF& r, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize,
           double gap, const QColor& color, double scale) {
    const double textW = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
    const double total = textW + (icon.isNull() ? 0 : iconSize + gap);
    // In a box 100 wide, content of 62 starts 19 from the left and its label at 41. Content wider
    // than the box sticks out equally on both sides.
    double x = r.left() + (r.width() - total) / 2;
    if (!icon.isNull()) {
        paintKvIcon(p, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize), icon, iconSize, color);
        x += iconSize + gap;
    }
    KvText::draw(p, QRectF(x, r.top(), textW + 1, r.height()), style.copyWith({.color = color}), label,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
}

} // namespace KvButtonContent

KvButtonBase::KvButtonBase(QWidget* parent) : QAbstractButton(parent), KvWidgetCore(this) {
    trackHover(120);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &KvButtonBase::tapped);
}

void KvButtonBase::setActive(bool active) {
    active_ = active;
    syncEnabled();
}

void KvButtonBase::syncEnabled() {
    // isActive() is virtual, so a subclass that adds a condition has to call this whenever that
    // condition changes; Qt's enabled state does not follow by itself.
    setEnabled(isActive());
    setFocusPolicy(isActive() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void KvButtonBase::activate() {
    if (isActive()) click();
}

bool KvButtonBase::hitButton(const QPoint& pos) const { return isActive() && QAbstractButton::hitButton(pos); }

bool KvButtonBase::event(QEvent* e) {
    // Reporting the shortcut as handled stops Qt from clicking the button.
    if (e->type() == QEvent::Shortcut && !isActive()) return true;
    return QAbstractButton::event(e);
}

// Only the left button presses; every press stops here (none reaches the parent).
void KvButtonBase::mousePressEvent(QMouseEvent* e) {
    // The value -1 stands for another mouse button, an inactive button or a spot outside the
    // parts; those presses go on to Qt.
    pressedPart_ = e->button() == Qt::LeftButton && isActive() ? partAt(e->position().toPoint()) : -1;
    if (pressedPart_ < 0) QAbstractButton::mousePressEvent(e);
    e->accept();
}

void KvButtonBase::mouseReleaseEvent(QMouseEvent* e) {
    if (pressedPart_ >= 0 && e->button() == Qt::LeftButton) {
        // The part is cleared before the signal, so a slot finds no press pending. Releasing
        // elsewhere clears it too, which cancels the tap.
        const int part = std::exchange(pressedPart_, -1);
        if (partAt(e->position().toPoint()) == part) emit partTapped(part);
    } else {
        QAbstractButton::mouseReleaseEvent(e);
    }
    e->accept();
}

void KvButtonBase::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
        // Qt presses on key down and clicks on release. When inactive, the key is swallowed.
        if (isActive()) break;
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Lists and bars move focus themselves; Qt's own moving is for button groups.
        if (!group() && !autoExclusive()) {
            // An ignored key event travels on to the parent widget.
            e->ignore();
            return;
        }
        break;
    default: break;
    }
    QAbstractButton::keyPressEvent(e);
}

void KvButtonBase::focusInEvent(QFocusEvent* e) {
    QAbstractButton::focusInEvent(e);
    // Focus gained by a click or by the window becoming active again does not count as keyboard
    // focus.
    keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
}

void KvButtonBase::focusOutEvent(QFocusEvent* e) {
    QAbstractButton::focusOutEvent(e);
    keyboardFocus_ = false;
    update();
}

void KvButtonBase::enterEvent(QEnterEvent* e) {
    // Here and in the handlers below, Qt's own handling runs first, then the shared hover and
    // theme handling.
    QAbstractButton::enterEvent(e);
    enterHandled();
}

void KvButtonBase::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    leaveHandled();
}

void KvButtonBase::showEvent(QShowEvent* e) {
    QAbstractButton::showEvent(e);
    showHandled();
}

void KvButtonBase::changeEvent(QEvent* e) {
    QAbstractButton::changeEvent(e);
    changeHandled(e);
}

} // namespace kv
