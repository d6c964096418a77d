/*
 * Lays out one button per option and paints the shared border and dividers around them. The
 * buttons keep no selection of their own: their painters read selected() and isLocked() from the
 * row each time they paint, so the setters store the value and then ask for a repaint. A tap or an
 * arrow key only emits changed(), and the fill moves once setSelected() is called in answer.
 * options_ and segments_ are filled in the same order and matched by index, so neither may change
 * alone.
 */
#include "app/components/brutalist_segmented.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kv {

namespace {

constexpr int kSegmentHeight = 40;
constexpr double kSegmentLockedOpacity = 0.55;

// One segment: the accent fill and white label when selected, else the text colour (the accent
// under the pointer) on no fill.
KvTileButton* brutalistSegmentPiece(const BrutalistOption& option, bool first, bool last, BrutalistSegmented* owner) {
    auto* b = new KvTileButton(KvTileLooks::bare(), owner);
    b->setObjectName(option.value);
    b->setAccessibleName(option.label);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(kSegmentHeight);
    // The lambdas below outlive this call, so they capture copies of the strings and not the
    // option reference.
    const QString label = option.label, value = option.value;
    // The label's width rounded up, plus 32 pixels: a label measuring 50.2 asks for 51 + 32 = 83.
    b->setSizeHint([label](const KvTileButton& b) {
        const double w = KvText::measure(BrutalistStyle::buttonStyle(), label, KvText::kUnbounded, {.textScale = b.textScale()}).width();
        return QSize(int(std::ceil(w)) + 32, kSegmentHeight);
    });
    b->setPainter([label, value, owner, first, last](QPainter& p, const KvTileButton& b) {
        if (owner->isLocked()) p.setOpacity(kSegmentLockedOpacity);
        const KvTokens& t = b.tokens();
        const QColor accent = BrutalistStyle::accent();
        const bool selected = owner->selected() == value;
        // An inactive segment mixes with weight 0, whatever its hover value is at that moment.
        QColor ink = mixColor(t.ink, t.readable(accent, t.surface), b.isActive() ? b.hoverValue() : 0);
        if (selected) {
            // Rounded where the segment meets the row's outer corners.
            QRectF r = QRectF(b.rect());
            // The fill is widened by 6 past each inner edge, so its rounded corners there fall
            // outside the clip and the edge looks straight. The first of three segments grows to
            // the right only, the middle one both ways; a lone segment keeps four round corners.
            if (!first) r.setLeft(r.left() - BrutalistStyle::kRadius);
            if (!last) r.setRight(r.right() + BrutalistStyle::kRadius);
            QPainterPath shape;
            // One less than the row's radius, because the segments lie 1 pixel inside its border.
            shape.addRoundedRect(r, BrutalistStyle::kRadius - 1, BrutalistStyle::kRadius - 1);
            p.save();
            p.setClipRect(b.rect());
            p.fillPath(shape, accent);
            p.restore();
            ink = t.onFill(accent);
        }
        KvText::draw(p, QRectF(b.rect()).adjusted(6, 0, -6, 0), BrutalistStyle::buttonStyle().copyWith({.color = ink}), label,
                     {.alignment = Qt::AlignCenter, .ellipsis = true, .textScale = b.textScale()});
        if (b.hasFocus() && b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(2, 2, -2, -2), 3, selected ? ink : accent);
    });
    return b;
}

} // namespace

BrutalistSegmented::BrutalistSegmented(QList<BrutalistOption> options, QString selected, QWidget* parent)
    : KvWidget(parent), options_(std::move(options)), selected_(std::move(selected)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1); // inside the border
    row->setSpacing(1);                 // the dividers
    for (qsizetype i = 0; i < options_.size(); ++i) {
        const BrutalistOption& option = options_[i];
        auto* piece = brutalistSegmentPiece(option, i == 0, i + 1 == options_.size(), this);
        // The row sees a segment's key presses before the segment does; eventFilter() depends on
        // this for the arrow keys.
        piece->installEventFilter(this);
        const QString value = option.value;
        connect(piece, &KvButtonBase::tapped, this, [this, value] { emit changed(value); });
        row->addWidget(piece, 1);
        segments_ << piece;
    }
}

// Emits nothing, so it can be called from a changed() handler without a loop. A value that no
// option has leaves every segment unfilled.
void BrutalistSegmented::setSelected(const QString& value) {
    selected_ = value;
    for (KvButtonBase* s : segments_) s->update();
    update();
}

// Taps are stopped by making the segments inactive, arrow keys by the test of locked_ in
// eventFilter(); both are needed.
void BrutalistSegmented::setLocked(bool locked) {
    locked_ = locked;
    for (KvButtonBase* s : segments_) s->setActive(!locked);
    update();
}

// If two options share a value, the first one is returned.
KvButtonBase* BrutalistSegmented::segment(const QString& value) const {
    for (qsizetype i = 0; i < options_.size(); ++i)
        if (options_[i].value == value) return segments_[i];
    return nullptr;
}

// Two border pixels, then each segment's width plus one: two segments of 80 give 2 + 81 + 81 =
// 164.
QSize BrutalistSegmented::sizeHint() const {
    int w = 2;
    for (KvButtonBase* s : segments_) w += s->sizeHint().width() + 1;
    return QSize(w, kSegmentHeight + 2);
}

void BrutalistSegmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (locked_) p.setOpacity(kSegmentLockedOpacity);
    const QColor border = KorvaneTheme::getBorderColor(this);
    // The half-pixel inset puts the edge on pixel centres, where a 1-pixel line covers whole
    // pixels.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BrutalistStyle::kRadius, Qt::transparent, border);
    // A divider after every segment but the last.
    for (qsizetype i = 0; i + 1 < segments_.size(); ++i) {
        // QRect::right() is the last pixel inside, so one more is the layout's gap: a segment at x
        // = 1, 80 wide, has right() 80 and its divider at 81.
        const QRect g = segments_[i]->geometry();
        p.fillRect(QRect(g.right() + 1, 1, 1, height() - 2), border);
    }
}

// Left and Up go one segment back, Right and Down one forward, taking the focus along. There is no
// wrapping: at either end the key is swallowed with no signal, so it does not travel on. Other
// keys, and every key while locked, go to the base class.
bool BrutalistSegmented::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !locked_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const qsizetype at = segments_.indexOf(static_cast<KvButtonBase*>(watched));
        const int step = (key == Qt::Key_Left || key == Qt::Key_Up) ? -1 : (key == Qt::Key_Right || key == Qt::Key_Down) ? 1 : 0;
        if (at >= 0 && step != 0) {
            const qsizetype to = at + step;
            if (to >= 0 && to < segments_.size()) {
                segments_[to]->setFocus(Qt::TabFocusReason);
                emit changed(options_[to].value);
            }
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
