#include "app/pages/sessions/desktop/components/session_page_button.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle sessionPageButtonStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}); }

} // namespace

SessionPageButton::SessionPageButton(const QString& label, bool primary, QColor accent, QWidget* parent)
    : KvButtonBase(parent), label_(label), primary_(primary), accent_(accent), fill_(new KvColorAnim(this, 150)) {
    setObjectName(label);
    setAccessibleName(label);
    trackHover(150);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SessionPageButton::sizeHint() const {
    const QSizeF s = KvText::measure(sessionPageButtonStyle(), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(s.width() + 40)), 40);
}

void SessionPageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) p.setOpacity(0.45); // waiting for its screen
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect());
    QColor fill, border, ink;
    if (primary_) {
        fill = withOpacity(accent_, hovered() ? 0.9 : 1.0);
        border = accent_;
        ink = t.onFill(accent_);
    } else {
        fill = hovered() ? t.raised2 : QColor(Qt::transparent);
        border = KorvaneTheme::getBorderColor(this);
        ink = t.ink;
    }
    KvPaint::box(p, r, 0, fill_->value(fill), border, 2);
    TextStyle s = sessionPageButtonStyle();
    s.color = ink;
    KvText::draw(p, r, s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
    if (keyboardFocused()) KvPaint::focusRing(p, r, 2, t.accent);
}

} // namespace kv
