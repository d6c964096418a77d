/*
 * Draws a row of equal-width tabs and reports a tap on one through the selected signal. slotRect
 * is the single source of geometry: painting uses it directly and hit testing goes through slotAt,
 * so what is seen and what is tapped agree. The highlighted entry is fixed at construction.
 */
#include "app/components/kv_mobile_tab.h"

#include "app/components/kv_nav_glyph.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvMobileTab::KvMobileTab(KvNavId selected, QList<KvNavItem> items, QWidget* parent)
    : KvTapWidget(parent), selected_(selected), items_(std::move(items)) {
    // The constructor parameter named selected hides the signal inside this lambda, hence the
    // this->. The index must be a valid one, as items_ is read unchecked.
    connect(this, &KvButtonBase::partTapped, this, [this](int i) { emit this->selected(items_[i]); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(57);
    setCursor(Qt::PointingHandCursor);
}

QSize KvMobileTab::sizeHint() const { return QSize(360, 57); }

QRect KvMobileTab::slotRect(int index) const {
    if (items_.isEmpty()) return {};
    // Five items in 360 pixels get 72 each. Slots start at y = 1 because row 0 holds the divider;
    // the early return avoids dividing by zero.
    const double w = double(width()) / items_.size();
    return QRectF(index * w, 1, w, 56).toRect();
}

int KvMobileTab::slotAt(QPoint pos) const {
    for (int i = 0; i < items_.size(); ++i)
        if (slotRect(i).contains(pos)) return i;
    return -1;
}

void KvMobileTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
    const TextStyle label = KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0.72, .height = 1.0});
    for (int i = 0; i < items_.size(); ++i) {
        const QRectF r = slotRect(i);
        const bool sel = items_[i].id == selected_;
        const QColor c = sel ? t.accent : t.inkSubtle;
        const double labelH = KvText::lineHeight(label);
        // Centres icon (18), gap (4) and label as one block; the label then starts at top + 22.
        const double top = r.top() + (r.height() - (18 + 4 + labelH)) / 2;
        KvNavGlyph::paint(p, QRectF(r.left(), top, r.width(), 18), items_[i], c);
        KvText::draw(p, QRectF(r.left(), top + 22, r.width(), labelH), label.copyWith({.color = c}), items_[i].label.toUpper(),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true});
        if (sel) p.fillRect(QRectF(r.left() + r.width() * 0.3, r.top(), r.width() * 0.4, 2), t.accent);
    }
}

} // namespace kv
