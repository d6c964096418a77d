/*
 * Paints and sizes a clickable section header whose chevron turns with a collapsed flag. The flag
 * and the tween are set together, in the constructor and in setCollapsed, while painting reads
 * only the tween, so the picture trails isCollapsed until a turn ends. A tap does not change the
 * flag here: the owner has to call setCollapsed.
 */
#include "app/pages/sessions/desktop/components/metrics_grid_section_header.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle metricsHeaderTitleStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.4}); }

} // namespace

MetricsGridSectionHeader::MetricsGridSectionHeader(QString title, bool collapsed, QWidget* parent)
    : KvButtonBase(parent), title_(std::move(title)), collapsed_(collapsed), turn_(new KvTween(this, 150)) {
    setObjectName(QStringLiteral("metricsSectionHeader"));
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    turn_->setOn(collapsed);
    // Ends the turn at once, so a header built collapsed starts with its chevron already turned.
    turn_->finish();
}

void MetricsGridSectionHeader::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    turn_->setOn(collapsed);
}

// Qt turns clockwise for positive angles, so the minus sign swings the chevron from down to right;
// a tween value of 0.5 gives -45.
double MetricsGridSectionHeader::chevronAngle() const { return -90.0 * turn_->value(); }

QSize MetricsGridSectionHeader::sizeHint() const {
    // 28 is where paintEvent starts the title and 8 is spare room at the right; rounding up keeps
    // a fractional width from being cut, so 100.2 gives 137.
    const double w = KvText::measure(metricsHeaderTitleStyle(), title_, KvText::kUnbounded, {.textScale = textScale()}).width();
    return QSize(int(std::ceil(28 + w + 8)), 36);
}
QSize MetricsGridSectionHeader::minimumSizeHint() const { return sizeHint(); }

void MetricsGridSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    p.save();
    // Moves the origin to the chevron's centre so it spins in place; at height 36 that is (9,
    // 17.5), which leaves the bottom pixel for the rule.
    p.translate(9, (height() - 1) / 2.0);
    p.rotate(chevronAngle());
    paintKvIcon(p, QRectF(-9, -9, 18, 18), KvIcon::material(MaterialIcons::expandMore), 18, argb(0xFFFF4A3D));
    p.restore();
    KvText::draw(p, QRectF(28, 0, width() - 28, height() - 1), metricsHeaderTitleStyle().copyWith({.color = t.readable(t.inkMuted, t.surface)}),
                 title_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    KvPaint::hline(p, 0, width(), height() - 1, t.line);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4, t.accent);
}

} // namespace kv
