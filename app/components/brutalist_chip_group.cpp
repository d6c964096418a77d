/*
 * Builds one tile button per option in a wrapping layout and turns taps and arrow keys into
 * changed(). The selection and the lock live in the group, and each chip's painter asks the group
 * for them on every paint, so the setters store the value and have the chips refresh. Taps and
 * keys do not touch selected_: the owner answers changed() by calling setSelected(). options_ and
 * chips_ are filled in the same order, and an index into one is used for the other.
 */
#include "app/components/brutalist_chip_group.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {

constexpr int kChipHeight = 34;
constexpr double kChipLockedOpacity = 0.55;

// One chip: selected, a 2-pixel accent border on a 12 % accent fill with an accent label; else a
// 1-pixel border in the border colour (the accent under the pointer).
KvTileButton* brutalistChipPiece(const BrutalistOption& option, BrutalistChipGroup* owner) {
    auto* b = new KvTileButton(KvTileLooks::bare(), owner);
    b->setObjectName(option.value);
    b->setAccessibleName(option.label);
    b->setFixedHeight(kChipHeight);
    // The callbacks below outlive this call, so they hold copies of the label and value instead of
    // the option reference. The owner pointer can be held because the chip is its child.
    const QString label = option.label, value = option.value;
    b->setSizeHint([label](const KvTileButton& b) {
        const double w = KvText::measure(BrutalistStyle::buttonStyle(), label, KvText::kUnbounded, {.textScale = b.textScale()}).width();
        // The width is rounded up so that the label is not cut: a text of 41.3 px gives 42 + 28 =
        // 70. The painter insets the label by 8 px on each side, which leaves 12 px of the 28
        // spare.
        return QSize(int(std::ceil(w)) + 28, kChipHeight);
    });
    b->setPainter([label, value, owner](QPainter& p, const KvTileButton& b) {
        if (owner->isLocked()) p.setOpacity(kChipLockedOpacity);
        const KvTokens& t = b.tokens();
        const QColor accent = BrutalistStyle::accent();
        const bool selected = owner->selected() == value;
        // An inactive chip counts as not hovered, so a locked group shows no accent under the
        // pointer.
        const double hover = b.isActive() ? b.hoverValue() : 0;
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        QColor ink;
        if (selected) {
            KvPaint::box(p, r, BrutalistStyle::kRadius, withOpacity(accent, 0.12), accent, 2);
            // The fill is translucent, so the label is made readable against the colour it gives
            // over the surface, not against the pure accent.
            ink = t.readable(accent, mixColor(t.surface, accent, 0.12));
        } else {
            KvPaint::box(p, r, BrutalistStyle::kRadius, Qt::transparent, mixColor(KorvaneTheme::getBorderColor(&b), accent, hover), 1);
            ink = mixColor(t.ink, t.readable(accent, t.surface), hover);
        }
        KvText::draw(p, QRectF(b.rect()).adjusted(8, 0, -8, 0), BrutalistStyle::buttonStyle().copyWith({.color = ink}), label,
                     {.alignment = Qt::AlignCenter, .ellipsis = true, .textScale = b.textScale()});
        if (b.hasFocus() && b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), BrutalistStyle::kRadius, accent);
    });
    return b;
}

} // namespace

BrutalistChipGroup::BrutalistChipGroup(QList<BrutalistOption> options, QString selected, QWidget* parent)
    : KvWidget(parent), options_(std::move(options)), selected_(std::move(selected)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on how many rows the chips wrap into at a given width; heightForWidth()
    // passes that question to the flow layout.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* flow = new KvFlowLayout(this, 8, 8);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const BrutalistOption& option : options_) {
        auto* piece = brutalistChipPiece(option, this);
        // The group sees a chip's key presses before the chip does, which lets it take the arrow
        // keys.
        piece->installEventFilter(this);
        const QString value = option.value;
        connect(piece, &KvButtonBase::tapped, this, [this, value] { emit changed(value); });
        flow->addWidget(piece);
        chips_ << piece;
    }
}

void BrutalistChipGroup::setSelected(const QString& value) {
    // No signal is emitted here, so an owner can call this from its changed() handler without a
    // loop.
    selected_ = value;
    for (KvButtonBase* c : chips_) c->update();
}

void BrutalistChipGroup::setLocked(bool locked) {
    locked_ = locked;
    for (KvButtonBase* c : chips_) c->setActive(!locked);
}

KvButtonBase* BrutalistChipGroup::chip(const QString& value) const {
    // With duplicate values the first chip is returned.
    for (qsizetype i = 0; i < options_.size(); ++i)
        if (options_[i].value == value) return chips_[i];
    return nullptr;
}

int BrutalistChipGroup::heightForWidth(int w) const { return layout()->heightForWidth(w); }

bool BrutalistChipGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !locked_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The cast pointer is just compared, not used; an object that is no chip gives -1 and
        // falls through to the base class.
        const qsizetype at = chips_.indexOf(static_cast<KvButtonBase*>(watched));
        const int step = (key == Qt::Key_Left || key == Qt::Key_Up) ? -1 : (key == Qt::Key_Right || key == Qt::Key_Down) ? 1 : 0;
        if (at >= 0 && step != 0) {
            const qsizetype to = at + step;
            if (to >= 0 && to < chips_.size()) {
                // Focus moves before the signal goes out, so a handler already finds the new chip
                // focused.
                chips_[to]->setFocus(Qt::TabFocusReason);
                emit changed(options_[to].value);
            }
            // Arrows are consumed at the ends too. With three chips, Right on index 2 gives 3,
            // which moves nothing and emits nothing, yet the key goes no further.
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
