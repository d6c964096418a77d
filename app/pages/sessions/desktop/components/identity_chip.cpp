/*
 * Paints a short text in a small rounded box whose width follows the text. Size and painting use
 * the same text style and text scale, so a change to one has to be made in both.
 */
#include "app/pages/sessions/desktop/components/identity_chip.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle identityChipStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0}); }

} // namespace

IdentityChip::IdentityChip(QString text, KvColor color, bool neutral, QWidget* parent)
    : KvWidget(parent), text_(std::move(text)), color_(color), neutral_(neutral) {
    // Reads the member, because the parameter has already been moved from.
    setObjectName(QStringLiteral("identityChip:") + text_);
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize IdentityChip::sizeHint() const {
    // Adds 8 pixels of room on either side and rounds up, so 41.3 becomes 58 and the text isn't
    // cut.
    const double w = KvText::measure(identityChipStyle(), text_, KvText::kUnbounded, {.textScale = textScale()}).width();
    return QSize(int(std::ceil(w + 16)), 22);
}

void IdentityChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, border, ink;
    if (neutral_) {
        fill = t.background;
        border = t.lineStrong;
        ink = t.readable(t.inkMuted, t.background);
    } else {
        const QColor c = t.color(color_);
        fill = withOpacity(c, 0.12);
        border = withOpacity(c, 0.55);
        // Contrast is judged against the surface mixed with 12 % of the colour, which is how the
        // translucent fill looks on it.
        ink = t.readable(c, mixColor(t.surface, c, 0.12));
    }
    KvPaint::box(p, r, 4, fill, border);
    KvText::draw(p, QRectF(rect()), identityChipStyle().copyWith({.color = ink}), text_,
                 {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

} // namespace kv
