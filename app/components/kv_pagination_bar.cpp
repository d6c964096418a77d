/*
 * Lays out PREV, a page label and NEXT in one row and turns button taps into the previousPressed
 * and nextPressed signals. The page numbers are used once, in the constructor, and not stored, so
 * the owner answers a signal by building a bar for the new page.
 */
#include "app/components/kv_pagination_bar.h"

#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/plural_text.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

QString KvPaginationBar::labelText(int page, int pageCount, int total, const QString& noun) {
    return QStringLiteral("PAGE %1 OF %2 \u00B7 %3").arg(page + 1).arg(pageCount).arg(countOf(total, noun));
}

KvPaginationBar::KvPaginationBar(int page, int pageCount, int total, const QString& noun, QWidget* parent)
    : KvWidget(parent), prev_(KvButton::secondary(QStringLiteral("PREV"), {}, true, this)),
      next_(KvButton::secondary(QStringLiteral("NEXT"), {}, true, this)) {
    // page counts from zero: with 3 pages, page 0 turns PREV off and page 2 turns NEXT off, since
    // 2 + 1 < 3 fails. A pageCount of 0 turns both off at page 0.
    prev_->setActive(page > 0);
    next_->setActive(page + 1 < pageCount);
    connect(prev_, &KvButtonBase::tapped, this, &KvPaginationBar::previousPressed);
    connect(next_, &KvButtonBase::tapped, this, &KvPaginationBar::nextPressed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 11, 16, 10);
    row->addWidget(prev_);
    row->addStretch(1);
    row->addWidget(new KvLabel(labelText(page, pageCount, total, noun), KvTheme::sans(10, {}, {}, {}, 0.48), KvColor::inkMuted, this));
    row->addStretch(1);
    row->addWidget(next_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KvPaginationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(0, 0, width(), 1), tokens().line);
}

} // namespace kv
