/*
 * Lays out a card with an upper-case title strip, a divider and a body, then paints the rounded
 * background behind them. The layouts reparent the given widgets to the section, which then owns
 * them.
 */
#include "app/components/kv_section.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvSection::KvSection(const QString& title, QWidget* child, QWidget* trailing, QWidget* parent) : KvWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the painted border, so the title starts at 1 +
    // 19 = 20.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(19, 13, 13, 14);
    auto* t = new KvLabel(title.toUpper(), KvTheme::sans(11, 800, {}, 1.0, 1.98), KvColor::inkSubtle, this);
    t->setEllipsis(true);
    strip->addWidget(t, 1, Qt::AlignVCenter);
    // Both trailing and child may be null, which simply leaves their place empty.
    if (trailing) strip->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(strip);
    column->addWidget(new KvDivider(this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(19, 18, 19, 19);
    if (child) body->addWidget(child);
    column->addLayout(body);
    KvPaint::castCardShadow(this, 8);
}

void KvSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 8, tokens().surface, tokens().line);
}

} // namespace kv
