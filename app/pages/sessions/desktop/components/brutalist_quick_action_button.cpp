/*
 * Draws a button in one of two layouts, picked by primary_ at construction. Both paths read the
 * hover, enabled and focus state at paint time and pass the wanted colours through the animators,
 * so painting also drives the fades. The primary path returns early; the other goes on to draw the
 * outline, the label from the left and the arrow.
 */
#include "app/pages/sessions/desktop/components/brutalist_quick_action_button.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

constexpr double kQuickActionIcon = 16;

TextStyle quickActionLabelStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.0}); }

} // namespace

BrutalistQuickActionButton::BrutalistQuickActionButton(KvIcon icon, QString label, bool primary, QWidget* parent)
    : KvButtonBase(parent), icon_(icon), label_(std::move(label)), primary_(primary), fill_(new KvColorAnim(this, 120)),
      ink_(new KvColorAnim(this, 120)) {
    setObjectName(QStringLiteral("quickAction:") + label_);
    setAccessibleName(label_);
    trackHover(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Adds up the secondary layout: left margin, icon, gap, label and 30 pixels for the arrow. A label
// 80.4 wide gives ceil(150.4) = 151. The primary layout needs less, so the same hint serves both.
QSize BrutalistQuickActionButton::sizeHint() const {
    const double w = KvText::measure(quickActionLabelStyle(), label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    return QSize(int(std::ceil(14 + kQuickActionIcon + 10 + w + 30)), 40);
}
// Equal to the hint, so a layout that respects minimums doesn't squeeze the label.
QSize BrutalistQuickActionButton::minimumSizeHint() const { return sizeHint(); }

void BrutalistQuickActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const KvTokens& t = tokens();
    // Half a pixel in, a one pixel outline falls on whole pixels and stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double scale = textScale();
    const double labelWidth = std::ceil(KvText::measure(quickActionLabelStyle(), label_, KvText::kUnbounded, {.textScale = scale}).width()) + 1;
    if (primary_) {
        const QColor fill = fill_->value(withOpacity(t.accent, hovered() ? 0.9 : 1.0));
        KvPaint::box(p, r, 4, fill, Qt::transparent, 0);
        const QColor ink = t.onFill(t.accent);
        const double contentWidth = kQuickActionIcon + 8 + labelWidth;
        // Centres icon, gap and label as one group: at width 200 and labelWidth 81 the group is
        // 105 wide and starts at 47.5.
        const double x = (width() - contentWidth) / 2;
        paintKvIcon(p, QRectF(x, (height() - kQuickActionIcon) / 2, kQuickActionIcon, kQuickActionIcon), icon_, kQuickActionIcon, ink);
        KvText::draw(p, QRectF(x + kQuickActionIcon + 8, 0, labelWidth, height()), quickActionLabelStyle().copyWith({.color = ink}), label_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        // The ring takes the ink here, because an accent ring would not show on the accent fill.
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 4, ink);
        return;
    }
    const QColor fill = fill_->value(hovered() ? t.raised : t.background);
    const QColor border = hovered() ? t.accent : t.line;
    KvPaint::box(p, r, 4, fill, border);
    const QColor ink = ink_->value(hovered() ? t.readable(t.accent, t.raised) : t.readable(t.inkMuted, t.background));
    paintKvIcon(p, QRectF(14, (height() - kQuickActionIcon) / 2, kQuickActionIcon, kQuickActionIcon), icon_, kQuickActionIcon, ink);
    const double labelLeft = 14 + kQuickActionIcon + 10;
    // Stops 30 pixels before the right edge. At width 200 the label ends at 170 and the arrow runs
    // from 174 to 184.
    KvText::draw(p, QRectF(labelLeft, 0, width() - labelLeft - 30, height()), quickActionLabelStyle().copyWith({.color = ink}), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    // The arrow is a mark, not a text to read: drawn as a line with its head.
    const QColor arrow = hovered() ? withOpacity(ink, 0.6) : ink;
    p.setPen(QPen(arrow, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double ax = width() - 16, ay = height() / 2.0;
    p.drawLine(QPointF(ax - 10, ay), QPointF(ax, ay));
    p.drawLine(QPointF(ax - 4, ay - 4), QPointF(ax, ay));
    p.drawLine(QPointF(ax - 4, ay + 4), QPointF(ax, ay));
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 4, t.accent);
}

} // namespace kv
