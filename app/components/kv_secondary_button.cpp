/*
 * Paints an outlined button in a regular or compact size, with fill and border each passing
 * through its own 120 ms colour animation. The target colours are worked out afresh at each paint
 * from isActive() and hovered(). sizeHint() and paintEvent() each derive font size, icon size and
 * padding from compact_, and the two sets must agree or the content will not fit its box.
 */
#include "app/components/kv_secondary_button.h"

#include "app/components/kv_secondary_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

KvSecondaryButton::KvSecondaryButton(const QString& label, KvIcon icon, bool compact, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(icon), compact_(compact), fill_(new KvColorAnim(this, 120)),
      border_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
}

void KvSecondaryButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

QColor KvSecondaryButton::fillColor() const {
    const KvTokens& t = tokens();
    // Hover changes the fill only while the button is active; borderColor() applies the same rule
    // by testing isActive() first.
    return isActive() && hovered() ? t.surface : t.background;
}

QColor KvSecondaryButton::borderColor() const {
    const KvTokens& t = tokens();
    if (!isActive()) return t.line;
    return hovered() ? t.accent : t.lineStrong;
}

QColor KvSecondaryButton::contentColor() const { return isActive() ? tokens().ink : tokens().inkSubtle; }

QSize KvSecondaryButton::sizeHint() const {
    const double size = compact_ ? 10 : 11;
    // Letter spacing scales with the font: 1.2 at size 10 and 1.32 at size 11.
    const TextStyle style = KvButtonContent::labelStyle(size, size * 0.12);
    const double iconSize = compact_ ? 12 : 13;
    const double w = KvButtonContent::width(this, style, label_, icon_, iconSize, 6);
    const double h = std::max(KvText::lineHeight(style, textScale()), icon_.isNull() ? 0.0 : iconSize);
    const QSizeF pad = compact_ ? QSizeF(10, 5) : QSizeF(14, 8);
    // Padding counts on both sides, so compact adds 20 by 10 to the content and regular adds 28 by
    // 16; rounding up avoids clipping a fraction of a pixel.
    return QSize(int(std::ceil(w + 2 * pad.width())), int(std::ceil(h + 2 * pad.height())));
}

void KvSecondaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 6, fill_->value(fillColor()), border_->value(borderColor()));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
    const double size = compact_ ? 10 : 11;
    const QSizeF pad = compact_ ? QSizeF(10, 5) : QSizeF(14, 8);
    KvButtonContent::paint(p, r.adjusted(pad.width(), pad.height(), -pad.width(), -pad.height()), KvButtonContent::labelStyle(size, size * 0.12), label_,
                 icon_, compact_ ? 12 : 13, 6, contentColor(), textScale());
}

} // namespace kv
