/*
 * Implements a 48 by 48 navigation button with a selection box, a hover and press tint, a count
 * badge and a delayed tooltip. A click from the base class is passed on as tapped with the slot's
 * item, and hover changes start or stop the tooltip timer.
 */
#include "app/components/kv_nav_slot.h"

#include "app/components/kv_nav_glyph.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvNavSlot::KvNavSlot(const KvNavItem& item, bool selected, int badge, QWidget* parent)
    : KvTapWidget(parent), item_(item), selected_(selected), badge_(badge), tooltip_(new QTimer(this)) {
    setAccessibleName(item.label);
    connect(this, &KvButtonBase::clicked, this, [this] { emit tapped(item_); });
    setFixedSize(48, 48);
    tooltip_->setSingleShot(true);
    tooltip_->setInterval(350);
    connect(tooltip_, &QTimer::timeout, this, [this] {
        // The hover state is checked again when the timer fires; the text appears 6 pixels right
        // of the slot.
        if (hovered()) QToolTip::showText(mapToGlobal(QPoint(width() + 6, height() / 2 - 10)), item_.label, this);
    });
}

// 0 and negative counts give no badge, 9 gives "9", and 10 or more gives "9+".
QString KvNavSlot::badgeTextFor(int count) {
    if (count <= 0) return {};
    return count < 10 ? QString::number(count) : QStringLiteral("9+");
}

QString KvNavSlot::badgeText() const { return badgeTextFor(badge_); }

void KvNavSlot::hoverChanged() {
    if (hovered()) tooltip_->start();
    else {
        // Stopping the timer cancels a tooltip still waiting; hideText removes one already shown.
        tooltip_->stop();
        QToolTip::hideText();
    }
}

void KvNavSlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QRectF r = rect();
    // Order matters: the translucent tint goes over the selection box, and glyph and badge go on
    // top of both.
    if (selected_) KvPaint::box(p, r, 8, t.background, t.lineStrong);
    if (isDown() || hovered()) KvPaint::box(p, r, 8, withOpacity(t.ink, isDown() ? 0.1 : 0.04));
    KvNavGlyph::paint(p, r, item_, selected_ ? t.readable(t.accent, t.background) : t.inkMuted);
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const TextStyle bs = KvTheme::monoStyle({.fontSize = 9, .fontWeight = 800, .height = 1.0});
        // A text 5 wide keeps the minimum of 14, one 12 wide gives 18. The badge grows leftwards,
        // its right edge staying 8 from the slot's edge.
        const double w = std::max(14.0, KvText::measure(bs, badge).width() + 6);
        const QRectF b(width() - 8 - w, 8, w, 14);
        p.fillRect(b, t.accent);
        KvText::draw(p, b, bs.copyWith({.color = t.onAccent()}), badge, {.alignment = Qt::AlignCenter});
    }
}

} // namespace kv
