/*
 * Sizes a small toggle chip from its measured text and paints it. The setters only store state and
 * request a repaint. The colour methods turn selection and hover into target colours, and
 * paintEvent() hands those targets to the animators, so no setter has to start an animation.
 * sizeHint() and paintEvent() use the same padding and gap numbers, so they must change together.
 */
#include "app/components/kv_filter_chip.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {
TextStyle filterChipLabelStyle(bool selected) { return KvTheme::sans(10, selected ? 800 : 700, {}, 1.0, 1.4); }
TextStyle filterChipCountStyle() {
    return KvTheme::sans(10, 700, {}, 1.0, 0.5).copyWith({.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
} // namespace


KvFilterChip::KvFilterChip(const QString& label, std::optional<int> count, bool selected, QWidget* parent)
    : KvTapWidget(parent), label_(label), count_(count), selected_(selected),
      fill_(new KvColorAnim(this, 120)), border_(new KvColorAnim(this, 120)),
      labelAnim_(new KvColorAnim(this, 120)), countAnim_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
    trackHover(120);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The label weighs 800 when selected and 700 otherwise, so its width can change and the layout
// must ask for sizeHint() again.
void KvFilterChip::setSelected(bool selected) {
    selected_ = selected;
    updateGeometry();
    update();
}

void KvFilterChip::setCount(std::optional<int> count) {
    count_ = count;
    updateGeometry();
    update();
}

// Gives the colour the chip is heading for, not the one on screen halfway through an animation.
// Selection wins over hover.
QColor KvFilterChip::fillColor() const {
    const KvTokens& t = tokens();
    if (selected_) return t.accent;
    return hovered() ? t.surface : QColor(Qt::transparent);
}

QColor KvFilterChip::borderColor() const {
    const KvTokens& t = tokens();
    if (selected_) return t.accent;
    return hovered() ? t.lineStrong : t.line;
}

QColor KvFilterChip::labelColor() const { return selected_ ? tokens().onAccent() : tokens().ink; }

// A label 40.2 wide with a count 12.5 wide gives 40.2 + 6 + 12.5 + 20 = 78.7, rounded up to 79 so
// the text is not cut. A count of 0 still takes its space; only an absent count is left out.
QSize KvFilterChip::sizeHint() const {
    QSizeF s = KvText::measure(filterChipLabelStyle(selected_), label_, KvText::kUnbounded, {.textScale = textScale()});
    if (count_) s.rwidth() += 6 + KvText::measure(filterChipCountStyle(), QString::number(*count_), KvText::kUnbounded, {.textScale = textScale()}).width();
    return QSize(int(std::ceil(s.width() + 20)), int(std::ceil(s.height() + 10)));
}

void KvFilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, rect(), 6, fill_->value(fillColor()), border_->value(borderColor()));
    if (hasFocus()) KvPaint::focusRing(p, rect(), 6, t.accent);
    const TextStyle ls = filterChipLabelStyle(selected_).copyWith({.color = labelAnim_->value(labelColor())});
    const double lw = KvText::measure(ls, label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    KvText::draw(p, QRectF(10, 0, lw + 1, height()), ls, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    if (count_) {
        const QColor c = countAnim_->value(selected_ ? t.onAccent() : t.inkSubtle);
        KvText::draw(p, QRectF(10 + lw + 6, 0, width(), height()), filterChipCountStyle().copyWith({.color = c}), QString::number(*count_),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }
}

} // namespace kv
