/*
 * Draws a dialog's footer button and derives its look from the action, the primary flag and the
 * busy flag. The colour getters work these out on each call, and painting passes the fill and
 * border through the two colour animations. Being busy makes the button inactive and, on a primary
 * one, puts a spinner in the label's place.
 */
#include "app/components/kv_dialog_footer_button.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

const TextStyle kDialogFooterLabel = KvTheme::sans(11, 800, {}, 1.0, 1.32);

} // namespace

KvDialogFooterButton::KvDialogFooterButton(const KvDialogAction& action, bool primary, QWidget* parent)
    : KvButtonBase(parent), action_(action), primary_(primary), spinner_(new KvSpinner(14, 2, this)),
      fill_(new KvColorAnim(this, 120)), border_(new KvColorAnim(this, 120)) {
    setAccessibleName(action.label);
    spinner_->hide();
    setActive(action.enabled);
}

void KvDialogFooterButton::setLabel(const QString& label) {
    action_.label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void KvDialogFooterButton::setBusy(bool busy) {
    // Set first, because isActive() depends on it. A secondary button goes inactive too but shows
    // no spinner.
    busy_ = busy;
    spinner_->setVisible(busy && primary_);
    syncEnabled();
    updateGeometry();
}

QColor KvDialogFooterButton::fillColor() const {
    const KvTokens& t = tokens();
    if (primary_) {
        if (!isActive()) return t.lineStrong;
        const QColor base = action_.destructive ? t.red : t.accent;
        return hovered() ? withOpacity(base, 0.9) : base;
    }
    return isActive() && hovered() ? t.surface : t.background;
}

QColor KvDialogFooterButton::borderColor() const {
    const KvTokens& t = tokens();
    if (primary_) return Qt::transparent;
    if (!isActive()) return t.line;
    return hovered() ? t.accent : t.lineStrong;
}

QColor KvDialogFooterButton::contentColor() const {
    const KvTokens& t = tokens();
    // White where it reads on the fill, else the dark candidate (white on red is under 4.5:1).
    if (primary_) return isActive() ? t.onFill(action_.destructive ? t.red : t.accent) : t.inkSubtle;
    return isActive() ? t.ink : t.inkSubtle;
}

QSize KvDialogFooterButton::sizeHint() const {
    // The label keeps counting while the spinner shows, so the button doesn't shrink when it turns
    // busy. A label of 50.3 by 15 gives 83 by 33: 32 added across and 18 down, rounded up.
    const QSizeF s = KvText::measure(kDialogFooterLabel, action_.label, KvText::kUnbounded, {.textScale = textScale()});
    const double w = busy_ && primary_ ? std::max(14.0, s.width()) : s.width();
    return QSize(int(std::ceil(w + 32)), int(std::ceil(std::max(s.height(), busy_ && primary_ ? 14.0 : 0.0) + 18)));
}

void KvDialogFooterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 6, fill_->value(fillColor()), border_->value(borderColor()));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
    if (busy_ && primary_) {
        // The spinner is a child widget, so only its colour and centred place are set here: at 84
        // wide it starts at x 35.
        spinner_->setColor(contentColor());
        spinner_->move((width() - 14) / 2, (height() - 14) / 2);
        return;
    }
    KvText::draw(p, r, kDialogFooterLabel.copyWith({.color = contentColor()}), action_.label,
                 {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

} // namespace kv
