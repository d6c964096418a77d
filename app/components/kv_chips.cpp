/*
 * Holds a static label chip, a selectable filter chip with an optional count, and the row and
 * wrapping layout that arrange such widgets. Each chip derives its colours from its current state
 * while painting and its size from the same text styles it draws with. A tap or key press on a
 * filter chip only runs the callback; the owner answers by calling setSelected() or setCount(),
 * which ask for a new layout and a repaint. The row places its children in a flow layout or a
 * sideways scroll area, chosen once at construction.
 */
#include "app/components/kv_chips.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {
TextStyle chipLabel() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }
// The selected weight is heavier, so selecting a chip can change the width of its label.
TextStyle filterLabel(bool selected) { return KvTheme::sans(10, selected ? 800 : 700, {}, 1.0, 1.4); }
TextStyle countStyle() {
    // Tabular figures give digits equal widths, so a count going from 11 to 48 does not shift the
    // chip's edge.
    return KvTheme::sans(10, 700, {}, 1.0, 0.5).copyWith({.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
} // namespace

// KvChip

KvChip::KvChip(const QString& label, KvChipTone tone, bool filled, QWidget* parent)
    : KvWidget(parent), label_(label), tone_(tone), filled_(filled) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor KvChip::textColor() const {
    const KvTokens& t = tokens();
    QColor tone;
    switch (tone_) {
    case KvChipTone::defaultTone: tone = t.inkMuted; break;
    case KvChipTone::accent: tone = t.accent; break;
    case KvChipTone::red: tone = t.red; break;
    case KvChipTone::amber: tone = t.amber; break;
    case KvChipTone::green: tone = t.green; break;
    }
    // onFill() is asked about the tone because a filled chip uses that tone as its background.
    return filled_ ? t.onFill(tone) : tone;
}

QColor KvChip::fillColor() const {
    const KvTokens& t = tokens();
    switch (tone_) {
    case KvChipTone::defaultTone: return filled_ ? t.inkMuted : QColor(Qt::transparent);
    case KvChipTone::accent: return filled_ ? t.accent : withOpacity(t.accent, 0.1);
    case KvChipTone::red: return filled_ ? t.red : withOpacity(t.red, 0.1);
    case KvChipTone::amber: return filled_ ? t.amber : withOpacity(t.amber, 0.1);
    case KvChipTone::green: return filled_ ? t.green : withOpacity(t.green, 0.1);
    }
    // Reached only if tone_ holds a value outside the cases above; the switch has no default.
    return Qt::transparent;
}

QColor KvChip::borderColor() const {
    const KvTokens& t = tokens();
    switch (tone_) {
    case KvChipTone::defaultTone: return filled_ ? t.inkMuted : t.lineStrong;
    case KvChipTone::accent: return filled_ ? t.accent : withOpacity(t.accent, 0.45);
    case KvChipTone::red: return filled_ ? t.red : withOpacity(t.red, 0.35);
    case KvChipTone::amber: return filled_ ? t.amber : withOpacity(t.amber, 0.35);
    case KvChipTone::green: return filled_ ? t.green : withOpacity(t.green, 0.35);
    }
    return Qt::transparent;
}

QSize KvChip::sizeHint() const {
    const QSizeF s = KvText::measure(chipLabel(), shownLabel(), KvText::kUnbounded, {.textScale = textScale()});
    // Adds 8 on each side and 4 above and below, then rounds up so the centred text has room for
    // its fractions.
    return QSize(int(std::ceil(s.width() + 16)), int(std::ceil(s.height() + 8)));
}

void KvChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 8, fillColor(), borderColor());
    KvText::draw(p, rect(), chipLabel().copyWith({.color = textColor()}), shownLabel(),
                 {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

// KvFilterChip

KvFilterChip::KvFilterChip(const QString& label, std::optional<int> count, bool selected, std::function<void()> onTap, QWidget* parent)
    : KvWidget(parent), label_(label), count_(count), selected_(selected), onTap_(std::move(onTap)),
      fill_(new KvColorAnim(this, 120)), border_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
    trackHover(120);
    setClickable(true);
    // Strong focus lets the chip be reached by Tab as well as by click, which keyPressEvent()
    // depends on.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Does not run onTap_, so an owner may call it from that callback without a loop. The geometry
// update is needed because the label weight, and with it the size hint, depends on the selection.
void KvFilterChip::setSelected(bool selected) {
    selected_ = selected;
    updateGeometry();
    update();
}

void KvFilterChip::setCount(std::optional<int> count) {
    // An empty optional removes the number and its gap, while a count of 0 is still shown.
    count_ = count;
    updateGeometry();
    update();
}

// Selection wins over hover, so a selected chip keeps its accent fill under the pointer.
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

QSize KvFilterChip::sizeHint() const {
    QSizeF s = KvText::measure(filterLabel(selected_), label_, KvText::kUnbounded, {.textScale = textScale()});
    // The count adds its own width and a gap of 6. With a label of 40 and a count of 12 the hint
    // is 40 + 6 + 12 + 20 = 78 wide.
    if (count_) s.rwidth() += 6 + KvText::measure(countStyle(), QString::number(*count_), KvText::kUnbounded, {.textScale = textScale()}).width();
    return QSize(int(std::ceil(s.width() + 20)), int(std::ceil(s.height() + 10)));
}

void KvFilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    // The getters give the target colours for the current state, and the two animations supply the
    // colours actually drawn.
    KvPaint::box(p, rect(), 6, fill_->value(fillColor()), border_->value(borderColor()));
    if (hasFocus()) KvPaint::focusRing(p, rect(), 6, t.accent);
    const TextStyle ls = filterLabel(selected_).copyWith({.color = labelColor()});
    const double lw = KvText::measure(ls, label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    // The text starts after the left padding of 10, half of the 20 in sizeHint(); the extra pixel
    // of width leaves room for rounding.
    KvText::draw(p, QRectF(10, 0, lw + 1, height()), ls, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    if (count_) {
        const QColor c = selected_ ? t.onAccent() : t.inkSubtle;
        // The left edge repeats the sum from sizeHint(), padding, label and gap of 6, so a change
        // to one must be made in both. The text is left-aligned, so the generous width does not
        // move it.
        KvText::draw(p, QRectF(10 + lw + 6, 0, width(), height()), countStyle().copyWith({.color = c}), QString::number(*count_),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }
}

void KvFilterChip::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the chip does nothing, so a press can be called off by dragging away. An
    // empty callback is skipped.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void KvFilterChip::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && onTap_) {
        onTap_();
        return;
    }
    // Other keys go on to the base class, as do Space and Return when there is no callback.
    KvWidget::keyPressEvent(e);
}

// KvFlowLayout

KvFlowLayout::KvFlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), h_(hSpacing), v_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}
// Deletes the layout items; the widgets they wrap stay with their parent.
KvFlowLayout::~KvFlowLayout() { qDeleteAll(items_); }
void KvFlowLayout::addItem(QLayoutItem* item) { items_ << item; }

QSize KvFlowLayout::minimumSize() const {
    QSize s;
    // Takes the widest and the tallest item separately, as these may be different items. Without
    // items the size stays invalid.
    for (QLayoutItem* i : items_) s = s.expandedTo(i->minimumSize());
    return s;
}

void KvFlowLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    doLayout(r, false);
}

// Measures when testOnly is set and otherwise also places the items. In a width of 110 with
// spacing 6, items of 70, 30 and 50 break after the second, since 70 + 6 + 30 = 106 and 106 + 6 +
// 50 = 162. The lines then start at x = 2 and x = 30.
int KvFlowLayout::doLayout(const QRect& r, bool testOnly) const {
    // Break into lines, then place each line centred.
    QList<QList<QLayoutItem*>> lines(1);
    int lineW = 0;
    for (QLayoutItem* item : items_) {
        // Empty items, such as those of hidden widgets, take neither width nor spacing.
        if (item->isEmpty()) continue;
        const int w = item->sizeHint().width();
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
        // A line wider than the space starts at the left edge instead of at a negative offset.
        int x = r.x() + std::max(0, (r.width() - w) / 2);
        if (!testOnly) {
            for (QLayoutItem* i : line) {
                const QSize s = i->sizeHint();
                // Shorter items are centred in the line: 18 high in a line of 24 sits 3 lower.
                i->setGeometry(QRect(QPoint(x, y + (h - s.height()) / 2), s));
                x += s.width() + h_;
            }
        }
        y += h + v_;
    }
    // Each line added a gap below itself, so the last one is taken off; with no lines the result
    // is 0, not negative.
    return std::max(0, y - r.y() - v_);
}

// KvChipRow

KvChipRow::KvChipRow(QList<QWidget*> children, Options options, QWidget* parent) : KvWidget(parent), options_(options) {
    auto* row = new QHBoxLayout(this);
    QMargins m = options.padding;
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
        // The stretch takes spare width, which keeps the chips packed to the left when they do not
        // fill the strip.
        line->addStretch(1);
        auto* area = new KvScrollArea(strip, Qt::Horizontal, this);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
// The box layout includes the label, trailing widget and padding, so the flow layout is measured
// at the width left for it.
int KvChipRow::heightForWidth(int w) const { return layout()->heightForWidth(w); }

void KvChipRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), options_.background.value_or(t.background));
    if (options_.bottomBorder) p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
