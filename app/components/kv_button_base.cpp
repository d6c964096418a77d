/*
 * Turns mouse, keyboard and programmatic presses into one tapped() signal, and measures and paints
 * centred icon and label content. Each route ends in activate(), which checks isActive() again.
 * Subclasses may override isActive(), and must call syncEnabled() when its inputs change.
 */
#include "app/components/kv_button_base.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace KvButtonContent {

TextStyle labelStyle(double size, double spacing) { return KvTheme::sans(size, 800, {}, 1.0, spacing); }

double width(const KvWidget* w, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize, double gap) {
    const double text = KvText::measure(style, label, KvText::kUnbounded, {.textScale = w->textScale()}).width();
    return text + (icon.isNull() ? 0 : iconSize + gap);
}

void paint(QPainter& p, const QRectF& r, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize,
           double gap, const QColor& color, double scale) {
    const double textW = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
    const double total = textW + (icon.isNull() ? 0 : iconSize + gap);
    // In a box 120 wide, 60 px of text, a 16 px icon and a gap of 6 total 82, so the icon starts
    // 19 px in and the label 41.
    double x = r.left() + (r.width() - total) / 2;
    if (!icon.isNull()) {
        paintKvIcon(p, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize), icon, iconSize, color);
        x += iconSize + gap;
    }
    KvText::draw(p, QRectF(x, r.top(), textW + 1, r.height()), style.copyWith({.color = color}), label,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
}

} // namespace KvButtonContent

KvButtonBase::KvButtonBase(QWidget* parent) : KvWidget(parent) {
    trackHover(120);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KvButtonBase::setActive(bool active) {
    active_ = active;
    syncEnabled();
}

void KvButtonBase::syncEnabled() {
    // Brings Qt's enabled flag and the focus policy in line with isActive(), so an inactive button
    // is skipped by Tab.
    setEnabled(isActive());
    setFocusPolicy(isActive() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void KvButtonBase::activate() {
    if (!isActive()) return;
    emit tapped();
}

void KvButtonBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && isActive()) {
        down_ = true;
        update();
    }
}

void KvButtonBase::mouseReleaseEvent(QMouseEvent* e) {
    if (!down_) return;
    // Cleared before activate(), so a slot on tapped() already sees the button up. Releasing
    // outside cancels the press.
    down_ = false;
    update();
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
}

void KvButtonBase::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    KvWidget::keyPressEvent(e);
}

void KvButtonBase::focusInEvent(QFocusEvent* e) {
    KvWidget::focusInEvent(e);
    // Focus gained by a click or by the window becoming active shows no ring.
    keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
}

void KvButtonBase::focusOutEvent(QFocusEvent* e) {
    KvWidget::focusOutEvent(e);
    keyboardFocus_ = false;
    update();
}

} // namespace kv
