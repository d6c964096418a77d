#include "app/components/kv_button.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

KvButton::KvButton(const QString& label, KvButtonVariant variant, KvIcon icon, QWidget* parent)
    : KvButtonBase(parent), label_(label), variant_(variant), icon_(icon) {
    setAccessibleName(label);
}

QColor KvButton::fillColor() const {
    return variant_ == KvButtonVariant::primary ? tokens().accent : QColor(Qt::transparent);
}

QColor KvButton::contentColor() const {
    const KvTokens& t = tokens();
    switch (variant_) {
    case KvButtonVariant::primary: return t.onFill(t.accent);
    case KvButtonVariant::ghost: return t.ink;
    case KvButtonVariant::danger: break;
    }
    return t.red;
}

QColor KvButton::borderColor() const {
    const KvTokens& t = tokens();
    switch (variant_) {
    case KvButtonVariant::primary: return t.accent;
    case KvButtonVariant::ghost: return t.lineStrong;
    case KvButtonVariant::danger: break;
    }
    return withOpacity(t.red, 0.4);
}

QSize KvButton::sizeHint() const {
    const TextStyle style = KvTheme::sans(12, 700, {}, 1.0, 0.96);
    const double w = KvButtonContent::width(this, style, shownLabel(), icon_, 14, 8);
    const double h = std::max(KvText::lineHeight(style, textScale()), icon_.isNull() ? 0.0 : 14.0);
    return QSize(int(std::ceil(w + 28)), int(std::ceil(h + 16)));
}

void KvButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 8, fillColor(), borderColor());
    // The ink response (no disabled look of its own: an inactive one keeps its colours): a highlight of the content colour on hover and press.
    const double ink = isDown() ? 0.12 : 0.04 * hoverValue();
    if (ink > 0 && isActive()) KvPaint::box(p, r, 8, withOpacity(contentColor(), ink));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 8, tokens().accent);
    KvButtonContent::paint(p, r.adjusted(14, 8, -14, -8), KvTheme::sans(12, 700, {}, 1.0, 0.96), shownLabel(), icon_, 14, 8, contentColor(),
                 textScale());
}

} // namespace kv
