/*
 * Paints a filled button whose label gives way to a centred spinner while loading. Colours are
 * derived from isActive() and hovered() at each paint and the fill passes through a 120 ms colour
 * animation, so state changes need no stored colour. sizeHint() and paintEvent() repeat the same
 * style, icon size and padding and must be changed together.
 */
#include "app/components/kv_primary_button.h"

#include "app/components/kv_primary_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

KvPrimaryButton::KvPrimaryButton(const QString& label, KvIcon icon, bool loading, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(icon), loading_(loading), spinner_(new KvSpinner(14, 2, this)),
      fill_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
    spinner_->setVisible(loading);
}

void KvPrimaryButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void KvPrimaryButton::setLoading(bool loading) {
    loading_ = loading;
    spinner_->setVisible(loading);
    // Runs after loading_ is stored, because isActive() reads that flag.
    syncEnabled();
    updateGeometry();
}

QColor KvPrimaryButton::fillColor() const {
    const KvTokens& t = tokens();
    if (!isActive()) return t.lineStrong;
    return hovered() ? withOpacity(t.accent, 0.9) : t.accent;
}

QColor KvPrimaryButton::contentColor() const { return isActive() ? argb(0xFFFFFFFF) : tokens().inkSubtle; }

QSize KvPrimaryButton::sizeHint() const {
    const TextStyle style = KvButtonContent::labelStyle(11, 1.32);
    // While loading, only the 14 pixel spinner counts, so the hint shrinks to 14 + 28 = 42 by 14 +
    // 18 = 32 whatever the label.
    const double w = loading_ ? 14 : KvButtonContent::width(this, style, label_, icon_, 13, 6);
    const double h = loading_ ? 14 : std::max(KvText::lineHeight(style, textScale()), icon_.isNull() ? 0.0 : 13.0);
    return QSize(int(std::ceil(w + 28)), int(std::ceil(h + 18)));
}

void KvPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 6, fill_->value(fillColor()));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
    if (loading_) {
        spinner_->setColor(contentColor());
        // Placed at paint time, so it follows any resize; at a width of 42 it sits at x = 14.
        spinner_->move(int((width() - 14) / 2), int((height() - 14) / 2));
        return;
    }
    KvButtonContent::paint(p, r.adjusted(14, 9, -14, -9), KvButtonContent::labelStyle(11, 1.32), label_, icon_, 13, 6, contentColor(), textScale());
}

} // namespace kv
