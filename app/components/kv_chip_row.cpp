/*
 * Arranges chips in a row that either wraps onto centred or left-aligned lines or scrolls
 * sideways, with an optional label before and a trailing widget after. The constructor builds the
 * whole widget tree from the options, and later only the paint and height queries read them. In
 * wrapping mode a height query passes through the row's box layout to the flow layout, which runs
 * the same line breaking for measuring as for placing.
 */
#include "app/components/kv_chip_row.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

// KvFlowLayout

KvFlowLayout::KvFlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), h_(hSpacing), v_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}
// The layout owns the item wrappers, not the widgets inside them; those belong to their parent
// widget.
KvFlowLayout::~KvFlowLayout() { qDeleteAll(items_); }
void KvFlowLayout::addItem(QLayoutItem* item) { items_ << item; }

// The largest single item sets the minimum, so the layout can shrink until each line holds one
// item. The real height comes from heightForWidth().
QSize KvFlowLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* i : items_) s = s.expandedTo(i->minimumSize());
    return s;
}

void KvFlowLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    doLayout(r, false);
}

// Returns the height used; with testOnly set no item moves. Widths 60, 50 and 40 in 120 with
// spacing 6: 60 + 6 + 50 = 116 fits, another 6 + 40 does not, so the third item starts line two.
// At heights of 20 the result is 20 + 6 + 20 = 46.
int KvFlowLayout::doLayout(const QRect& r, bool testOnly) const {
    // Break into lines, then place each line centred.
    QList<QList<QLayoutItem*>> lines(1);
    int lineW = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int w = item->sizeHint().width();
        // The emptiness test lets an item wider than the row take a line of its own rather than
        // break again before it.
        if (!lines.last().isEmpty() && lineW + h_ + w > r.width()) {
            lines.append(QList<QLayoutItem*>());
            lineW = 0;
        }
        lineW += (lines.last().isEmpty() ? 0 : h_) + w;
        lines.last() << item;
    }
    int y = r.y();
    for (const auto& line : lines) {
        if (line.isEmpty()) continue;
        int w = 0, h = 0;
        for (QLayoutItem* i : line) {
            w += i->sizeHint().width();
            h = std::max(h, i->sizeHint().height());
        }
        w += h_ * (int(line.size()) - 1);
        int x = r.x() + (centred_ ? std::max(0, (r.width() - w) / 2) : 0);
        if (!testOnly) {
            for (QLayoutItem* i : line) {
                const QSize s = i->sizeHint();
                i->setGeometry(QRect(QPoint(x, y + (h - s.height()) / 2), s));
                x += s.width() + h_;
            }
        }
        y += h + v_;
    }
    return std::max(0, y - r.y() - v_);
}

// KvChipRow

KvChipRow::KvChipRow(QList<QWidget*> children, Options options, QWidget* parent) : KvWidget(parent), options_(options) {
    auto* row = new QHBoxLayout(this);
    QMargins m = options.padding;
    // One extra pixel keeps the children off the line that paintEvent() draws along the bottom
    // edge.
    if (options.bottomBorder) m.setBottom(m.bottom() + 1);
    row->setContentsMargins(m);
    row->setSpacing(0);
    if (options.label) {
        auto* label = new KvLabel(options.label->toUpper(), KvTheme::sans(10, 700, {}, 1.0, 1.8), KvColor::inkSubtle, this);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    if (options.scroll) {
        auto* strip = new QWidget;
        auto* line = new QHBoxLayout(strip);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        for (QWidget* c : children) line->addWidget(c);
        line->addStretch(1);
        auto* area = new KvScrollArea(strip, Qt::Horizontal, this);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is read once, so it must come after the chips are added; a chip that grows
        // taller later does not change it.
        area->setFixedHeight(strip->sizeHint().height());
        row->addWidget(area, 1);
    } else {
        auto* holder = new QWidget(this);
        auto* flow = new KvFlowLayout(holder);
        for (QWidget* c : children) flow->addWidget(c);
        QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        holder->setSizePolicy(p);
        row->addWidget(holder, 1);
    }
    if (options.trailing) {
        row->addSpacing(12);
        row->addWidget(options.trailing, 0, Qt::AlignVCenter);
    }
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(!options.scroll);
    setSizePolicy(p);
}

bool KvChipRow::hasHeightForWidth() const { return !options_.scroll; }
int KvChipRow::heightForWidth(int w) const { return layout()->heightForWidth(w); }

void KvChipRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), options_.background.value_or(t.background));
    if (options_.bottomBorder) p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
