/*
 * Paints a filled button whose icon and label are centred as one block, with a child spinner
 * taking the icon's place while loading. fillColor() names the colour for the present state, and
 * paintEvent() animates toward it and picks the ink from the colour actually shown. The spinner is
 * a widget and not painted here, so placeSpinner() repeats the centring of paintEvent(); the two
 * must change together.
 */
#include "app/components/brutalist_primary_button.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr double kPrimaryIconSize = 14, kPrimaryGap = 8, kPrimaryPad = 16;
}

BrutalistPrimaryButton::BrutalistPrimaryButton(const QString& label, KvIcon icon, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(std::move(icon)), spinner_(new KvSpinner(kPrimaryIconSize, 2, this)),
      fill_(new KvColorAnim(this, BrutalistStyle::kButtonMs)) {
    // The object name keeps the first label; setLabel() later updates just the accessible name.
    setObjectName(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trackHover(BrutalistStyle::kButtonMs);
    spinner_->setColor(QColor(Qt::white));
    spinner_->hide();
}

void BrutalistPrimaryButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    // The size hint and the centred block both depend on the label width, so the layout is told
    // and the spinner is moved.
    updateGeometry();
    placeSpinner();
    update();
}

void BrutalistPrimaryButton::setLoading(bool loading) {
    // The active state is left alone: a caller that wants no taps while loading has to deactivate
    // the button as well.
    loading_ = loading;
    spinner_->setVisible(loading);
    placeSpinner();
    update();
}

QColor BrutalistPrimaryButton::fillColor() const {
    const QColor a = BrutalistStyle::accent();
    // Inactive is tested first, so hovering does not change an inactive button.
    if (!isActive()) return withOpacity(a, 0.4);
    return withOpacity(a, hovered() ? 0.9 : 1.0);
}

QSize BrutalistPrimaryButton::sizeHint() const {
    const QSizeF text = KvText::measure(BrutalistStyle::buttonStyle(), label_, KvText::kUnbounded, {.textScale = textScale()});
    const double lead = (loading_ || !icon_.isNull()) ? kPrimaryIconSize + kPrimaryGap : 0;
    // With an icon and a label 90.2 px wide this is 90.2 + 22 + 32 = 144.2, rounded up to 145.
    return QSize(int(std::ceil(text.width() + lead + 2 * kPrimaryPad)), 44);
}

// 32 for the padding, 22 for the icon and gap and 24 for the label make 78; a longer label is
// ellipsised.
QSize BrutalistPrimaryButton::minimumSizeHint() const { return QSize(int(2 * kPrimaryPad + kPrimaryIconSize + kPrimaryGap + 24), 44); }

void BrutalistPrimaryButton::resizeEvent(QResizeEvent* e) {
    KvButtonBase::resizeEvent(e);
    placeSpinner();
}

// Where the label starts: the lead and the label centred together, within the padding.
void BrutalistPrimaryButton::placeSpinner() {
    const double textW = KvText::measure(BrutalistStyle::buttonStyle(), label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    // The lead is counted even without an icon, since the spinner shows while loading and
    // paintEvent() then reserves it too. At width 300 with a 90 px label the block is 112, so the
    // spinner sits at 94 and the label starts at 116.
    const double content = std::min(width() - 2 * kPrimaryPad, kPrimaryIconSize + kPrimaryGap + textW);
    const double x = (width() - content) / 2;
    spinner_->setGeometry(int(std::round(x)), int(std::round((height() - kPrimaryIconSize) / 2)), int(kPrimaryIconSize),
                          int(kPrimaryIconSize));
}

void BrutalistPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    KvPaint::box(p, r, BrutalistStyle::kRadius, fill_->value(fillColor()));
    // The label reads on the fill as painted over the surface (white where it contrasts enough).
    const QColor shown = fill_->current().isValid() ? fill_->current() : fillColor();
    const QColor ink = tokens().onFill(mixColor(tokens().surface, withOpacity(shown, 1.0), shown.alphaF()));
    // The spinner is told about the ink when it differs from the last one, not on every paint.
    if (spinnerInk_ != ink) {
        spinnerInk_ = ink;
        spinner_->setColor(ink);
    }
    TextStyle s = BrutalistStyle::buttonStyle();
    s.color = ink;
    const bool lead = loading_ || !icon_.isNull();
    const double textW = KvText::measure(s, label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    const double leadW = lead ? kPrimaryIconSize + kPrimaryGap : 0;
    const double content = std::min(r.width() - 2 * kPrimaryPad, leadW + textW);
    double x = (r.width() - content) / 2;
    // While loading, the slot stays empty here because the spinner covers it.
    if (lead && !loading_)
        paintKvIcon(p, QRectF(x, (r.height() - kPrimaryIconSize) / 2, kPrimaryIconSize, kPrimaryIconSize), icon_, kPrimaryIconSize,
                    ink);
    x += leadW;
    // In a very narrow button the block can be smaller than the lead: at width 40 it is 8, and 8 -
    // 22 would be negative, so the label box is held at 0.
    const QRectF textBox(x, 0, std::max(0.0, content - leadW), r.height());
    KvText::draw(p, textBox, s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    if (keyboardFocused() && hasFocus()) KvPaint::focusRing(p, r.adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, ink);
}

} // namespace kv
