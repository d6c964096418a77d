/*
 * Paints an outlined button with a centred label and no fill. borderColor() and labelColor() name
 * the colours for the present state, and paintEvent() hands them to two animations, so hover and
 * active changes fade in both. Neither getter reports a colour in mid-fade.
 */
#include "app/components/brutalist_secondary_button.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

BrutalistSecondaryButton::BrutalistSecondaryButton(const QString& label, QWidget* parent)
    : KvButtonBase(parent), label_(label), border_(new KvColorAnim(this, BrutalistStyle::kButtonMs)),
      ink_(new KvColorAnim(this, BrutalistStyle::kButtonMs)) {
    setObjectName(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trackHover(BrutalistStyle::kButtonMs);
}

QColor BrutalistSecondaryButton::borderColor() const {
    // Inactive comes first, so hovering has no effect on a disabled look; the border fades to 40 %
    // and the label to 50 %.
    if (!isActive()) return withOpacity(KorvaneTheme::getBorderColor(this), 0.4);
    return hovered() ? BrutalistStyle::accent() : KorvaneTheme::getBorderColor(this);
}

QColor BrutalistSecondaryButton::labelColor() const {
    const KvTokens& t = tokens();
    if (!isActive()) return withOpacity(t.inkMuted, 0.5);
    // The border takes the accent as it is, but text needs contrast, so here it is adjusted to
    // read on the surface.
    return hovered() ? t.readable(BrutalistStyle::accent(), t.surface) : t.ink;
}

QSize BrutalistSecondaryButton::sizeHint() const {
    const QSizeF text = KvText::measure(BrutalistStyle::buttonStyle(), label_, KvText::kUnbounded, {.textScale = textScale()});
    // The label is drawn 12 px in from each side, so 8 of these 32 px are spare.
    return QSize(int(std::ceil(text.width() + 32)), 44);
}

QSize BrutalistSecondaryButton::minimumSizeHint() const { return QSize(56, 44); }

void BrutalistSecondaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // The inside stays transparent, so whatever lies behind the button shows through.
    KvPaint::box(p, r, BrutalistStyle::kRadius, Qt::transparent, border_->value(borderColor()), 1.5);
    TextStyle s = BrutalistStyle::buttonStyle();
    s.color = ink_->value(labelColor());
    KvText::draw(p, r.adjusted(12, 0, -12, 0), s, label_, {.alignment = Qt::AlignCenter, .ellipsis = true, .textScale = textScale()});
    if (keyboardFocused() && hasFocus()) KvPaint::focusRing(p, r.adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, BrutalistStyle::accent());
}

} // namespace kv
