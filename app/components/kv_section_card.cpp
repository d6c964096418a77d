/*
 * Builds a card with a title, a count and an optional action above a body, and paints its own
 * shadow. The outer margin belongs to the widget itself: the layout and paintEvent() both inset by
 * it, which leaves room for the shadow inside the widget's area.
 */
#include "app/components/kv_section_card.h"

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

KvSectionCard::KvSectionCard(const QString& title, int count, QWidget* action, QWidget* body, QMargins margin, QWidget* parent)
    : KvWidget(parent), margin_(margin) {
    auto* column = new QVBoxLayout(this);
    // With a margin of 10 the card edge is at 10 and the content begins at 11, clear of the border
    // line.
    column->setContentsMargins(margin + QMargins(1, 1, 1, 1));
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(19, 13, 15, 14);
    header->setSpacing(0);
    header->addWidget(new KvLabel(title, KvTheme::sans(16, 700, {}, 1.0, -0.16), KvColor::ink, this), 0, Qt::AlignVCenter);
    header->addSpacing(10);
    // Tabular figures give every digit the same width, so the count does not jitter as its digits
    // change.
    auto countStyle = KvTheme::sans(12, 700, {}, 1.0, 0.96).copyWith({.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    count_ = new KvLabel(QString::number(count), countStyle, KvColor::inkSubtle, this);
    header->addWidget(count_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    if (action) header->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new KvDivider(this));
    if (body) column->addWidget(body, 1);
}

void KvSectionCard::setCount(int count) { count_->setText(QString::number(count)); }

QString KvSectionCard::countText() const { return count_->text(); }

void KvSectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF card = QRectF(rect()).marginsRemoved(margin_);
    // Drawn before the box, which then covers the part of the shadow under the card.
    KvPaint::shadows(p, card, 8, KvShape::cardShadow(tokens()));
    KvPaint::box(p, card, 8, tokens().surface, tokens().line);
}

} // namespace kv
