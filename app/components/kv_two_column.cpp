/*
 * Places two widgets side by side or one above the other, depending on the width the layout is
 * given. sideBySide makes that choice for both heightForWidth and setGeometry, and itemHeight
 * supplies the heights to both, so the height promised to the parent matches the one used.
 * KvTwoColumn wraps the layout in a widget and passes its height for width on to the parent
 * layout.
 */
#include "app/components/kv_two_column.h"


#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvTwoColumnLayout::KvTwoColumnLayout(QWidget* parent, double breakpoint, double gap) : QLayout(parent), breakpoint_(breakpoint), gap_(gap) {
    // setGeometry uses the full rectangle and subtracts no margins, so they are kept at zero.
    setContentsMargins(0, 0, 0, 0);
}
// A QLayout owns its items, not the widgets in them; those belong to their parent widget.
KvTwoColumnLayout::~KvTwoColumnLayout() { qDeleteAll(items_); }
void KvTwoColumnLayout::addItem(QLayoutItem* item) { items_ << item; }

QSize KvTwoColumnLayout::sizeHint() const {
    QSize s;
    for (QLayoutItem* i : items_) s = QSize(std::max(s.width(), i->sizeHint().width()), s.height() + i->sizeHint().height());
    return s + QSize(0, items_.size() > 1 ? int(gap_) : 0);
}

QSize KvTwoColumnLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* i : items_) s = s.expandedTo(i->minimumSize());
    return s;
}

int KvTwoColumnLayout::itemHeight(QLayoutItem* item, int w) const {
    return item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
}

int KvTwoColumnLayout::heightForWidth(int w) const {
    if (items_.size() < 2) return items_.isEmpty() ? 0 : itemHeight(items_[0], w);
    if (sideBySide(w)) {
        // With width 1000 and gap 16, each column gets (1000 - 16) / 2 = 492.
        const int half = int((w - gap_) / 2);
        return std::max(itemHeight(items_[0], half), itemHeight(items_[1], half));
    }
    return itemHeight(items_[0], w) + int(gap_) + itemHeight(items_[1], w);
}

void KvTwoColumnLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    if (items_.isEmpty()) return;
    if (items_.size() == 1) {
        items_[0]->setGeometry(r);
        return;
    }
    if (sideBySide(r.width())) {
        const double half = (r.width() - gap_) / 2;
        items_[0]->setGeometry(QRect(r.x(), r.y(), int(half), itemHeight(items_[0], int(half))));
        // half stays fractional until here: width 801 and gap 16 give 392.5, so the columns are
        // 392 wide and the second starts at 408.
        items_[1]->setGeometry(QRect(int(r.x() + half + gap_), r.y(), int(half), itemHeight(items_[1], int(half))));
    } else {
        const int h0 = itemHeight(items_[0], r.width());
        items_[0]->setGeometry(QRect(r.x(), r.y(), r.width(), h0));
        items_[1]->setGeometry(QRect(r.x(), r.y() + h0 + int(gap_), r.width(), itemHeight(items_[1], r.width())));
    }
}

KvTwoColumn::KvTwoColumn(QWidget* first, QWidget* second, double breakpoint, double gap, QWidget* parent)
    : QWidget(parent), layout_(new KvTwoColumnLayout(this, breakpoint, gap)) {
    layout_->addWidget(first);
    layout_->addWidget(second);
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for the height that goes with a width.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

bool KvTwoColumn::isSideBySide() const { return layout_->sideBySide(width()); }

} // namespace kv
