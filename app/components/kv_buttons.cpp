/*
 * Implements a shared press-handling base and three buttons that paint themselves on top of it.
 * Mouse and key events end in activate(), which checks isActive(), emits the signal and runs the
 * stored action. Whatever changes the result of isActive() must be followed by syncEnabled(),
 * which carries it over to the widget's enabled state and focus policy. Each button works out its
 * colours from its state when asked, and its size hint and painting use the same fonts, icon sizes
 * and paddings, so those numbers must change in pairs.
 */
#include "app/components/kv_buttons.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle buttonLabel(double size, double spacing) { return KvTheme::sans(size, 800, {}, 1.0, spacing); }

// Width of icon + gap + label.
double contentWidth(const KvWidget* w, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize, double gap) {
    // Measured without a width limit and at the widget's text scale, so the hint grows with the
    // user's text size. An icon of 13 with a gap of 6 adds 19; without an icon the gap is dropped
    // too.
    const double text = KvText::measure(style, label, KvText::kUnbounded, {.textScale = w->textScale()}).width();
    return text + (icon.isNull() ? 0 : iconSize + gap);
}

void paintContent(QPainter& p, const QRectF& r, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize,
                  double gap, const QColor& color, double scale) {
    const double textW = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
    const double total = textW + (icon.isNull() ? 0 : iconSize + gap);
    // Centres icon and label as one group. In a width of 100, a label of 41 with icon 13 and gap 6
    // totals 60, so the icon starts at 20 and the label at 39. Content wider than the box gives a
    // negative offset and sticks out equally on both sides.
    double x = r.left() + (r.width() - total) / 2;
    if (!icon.isNull()) {
        paintKvIcon(p, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize), icon, iconSize, color);
        x += iconSize + gap;
    }
    KvText::draw(p, QRectF(x, r.top(), textW + 1, r.height()), style.copyWith({.color = color}), label,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
}

} // namespace

KvButtonBase::KvButtonBase(QWidget* parent) : KvWidget(parent) {
    trackHover(120);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    // A fixed policy makes layouts use the size hint as it is, so a change of content has to call
    // updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An empty function removes the action, which also disables the button through syncEnabled().
void KvButtonBase::setOnPressed(std::function<void()> action) {
    action_ = std::move(action);
    syncEnabled();
}

void KvButtonBase::syncEnabled() {
    setEnabled(isActive());
    // An inactive button drops out of the Tab order, and gets its strong focus back once it is
    // active again.
    setFocusPolicy(isActive() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void KvButtonBase::activate() {
    // Checked here as well as in the mouse handler, since key presses and direct calls arrive
    // without any check.
    if (!isActive()) return;
    // Directly connected listeners run before the action. The action is read only afterwards, so a
    // listener that replaces it decides what runs.
    emit tapped();
    if (action_) {
        auto action = action_; // the handler may replace the button's action
        action();
    }
}

void KvButtonBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && isActive()) {
        down_ = true;
        update();
    }
}

void KvButtonBase::mouseReleaseEvent(QMouseEvent* e) {
    // Ignores a release whose press did not start here as an active left click.
    if (!down_) return;
    down_ = false;
    update();
    // Dragging off the button before releasing cancels the tap. The pressed state is cleared
    // first, so the action already finds the button up.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
}

void KvButtonBase::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        activate();
        // Returns without the base handler, so these keys go no further even when the button is
        // inactive; other keys pass on to it.
        return;
    }
    KvWidget::keyPressEvent(e);
}

void KvButtonBase::focusInEvent(QFocusEvent* e) {
    KvWidget::focusInEvent(e);
    // Only Tab and Shift+Tab count as keyboard focus, so focus gained by a click draws no ring.
    keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
}

void KvButtonBase::focusOutEvent(QFocusEvent* e) {
    KvWidget::focusOutEvent(e);
    keyboardFocus_ = false;
    update();
}

// KvPrimaryButton

KvPrimaryButton::KvPrimaryButton(const QString& label, std::function<void()> onPressed, KvIcon icon, bool loading, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(icon), loading_(loading), spinner_(new KvSpinner(14, 2, this)),
      fill_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
    // The spinner is a child widget that draws itself over the button. Hiding it explicitly keeps
    // it hidden when the button is later shown.
    spinner_->setVisible(loading);
    // Comes after loading_ is initialised, because this ends in isActive(), which reads it: a
    // button created loading starts disabled even with an action.
    setOnPressed(std::move(onPressed));
}

void KvPrimaryButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void KvPrimaryButton::setLoading(bool loading) {
    loading_ = loading;
    spinner_->setVisible(loading);
    // Loading is part of isActive(), so the enabled state has to be brought up to date before the
    // new size is asked for.
    syncEnabled();
    updateGeometry();
}

QColor KvPrimaryButton::fillColor() const {
    const KvTokens& t = tokens();
    if (!isActive()) return t.lineStrong;
    return hovered() ? withOpacity(t.accent, 0.9) : t.accent;
}

QColor KvPrimaryButton::contentColor() const { return isActive() ? argb(0xFFFFFFFF) : tokens().inkSubtle; }

QSize KvPrimaryButton::sizeHint() const {
    const TextStyle style = buttonLabel(11, 1.32);
    // While loading, the 14-pixel spinner replaces the content in both directions, so the button
    // shrinks to 14 + 28 = 42 by 14 + 18 = 32.
    const double w = loading_ ? 14 : contentWidth(this, style, label_, icon_, 13, 6);
    const double h = loading_ ? 14 : std::max(KvText::lineHeight(style, textScale()), icon_.isNull() ? 0.0 : 13.0);
    return QSize(int(std::ceil(w + 28)), int(std::ceil(h + 18)));
}

void KvPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    // The animation is handed the current target colour on each paint, so state changes need no
    // separate call to start it.
    KvPaint::box(p, r, 6, fill_->value(fillColor()));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
    if (loading_) {
        spinner_->setColor(contentColor());
        // Centred on each paint, so it follows a resize; the label is skipped because the spinner
        // takes its place.
        spinner_->move(int((width() - 14) / 2), int((height() - 14) / 2));
        return;
    }
    paintContent(p, r.adjusted(14, 9, -14, -9), buttonLabel(11, 1.32), label_, icon_, 13, 6, contentColor(), textScale());
}

// KvSecondaryButton

KvSecondaryButton::KvSecondaryButton(const QString& label, std::function<void()> onPressed, KvIcon icon, bool compact, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(icon), compact_(compact), fill_(new KvColorAnim(this, 120)),
      border_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
    setOnPressed(std::move(onPressed));
}

void KvSecondaryButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

QColor KvSecondaryButton::fillColor() const {
    const KvTokens& t = tokens();
    // Hover counts only while active, so a disabled button under the cursor keeps the plain
    // background.
    return isActive() && hovered() ? t.surface : t.background;
}

QColor KvSecondaryButton::borderColor() const {
    const KvTokens& t = tokens();
    if (!isActive()) return t.line;
    return hovered() ? t.accent : t.lineStrong;
}

QColor KvSecondaryButton::contentColor() const { return isActive() ? tokens().ink : tokens().inkSubtle; }

QSize KvSecondaryButton::sizeHint() const {
    const double size = compact_ ? 10 : 11;
    // Spacing scales with the font: 11 * 0.12 = 1.32, and 1.2 for the compact size of 10.
    // paintEvent repeats this calculation and must match it.
    const TextStyle style = buttonLabel(size, size * 0.12);
    const double iconSize = compact_ ? 12 : 13;
    const double w = contentWidth(this, style, label_, icon_, iconSize, 6);
    const double h = std::max(KvText::lineHeight(style, textScale()), icon_.isNull() ? 0.0 : iconSize);
    const QSizeF pad = compact_ ? QSizeF(10, 5) : QSizeF(14, 8);
    return QSize(int(std::ceil(w + 2 * pad.width())), int(std::ceil(h + 2 * pad.height())));
}

void KvSecondaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 6, fill_->value(fillColor()), border_->value(borderColor()));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
    const double size = compact_ ? 10 : 11;
    const QSizeF pad = compact_ ? QSizeF(10, 5) : QSizeF(14, 8);
    paintContent(p, r.adjusted(pad.width(), pad.height(), -pad.width(), -pad.height()), buttonLabel(size, size * 0.12), label_,
                 icon_, compact_ ? 12 : 13, 6, contentColor(), textScale());
}

// KvButton

KvButton::KvButton(const QString& label, KvButtonVariant variant, KvIcon icon, std::function<void()> onTap, QWidget* parent)
    : KvButtonBase(parent), label_(label), variant_(variant), icon_(icon) {
    setAccessibleName(label);
    // Without onTap this disables the widget through syncEnabled(), so the setEnabled below has to
    // come after it. The focus policy stays at NoFocus in that case.
    setOnPressed(std::move(onTap));
    // No disabled look of its own: it keeps its colours without an action.
    setEnabled(true);
}

QColor KvButton::fillColor() const {
    return variant_ == KvButtonVariant::primary ? tokens().accent : QColor(Qt::transparent);
}

QColor KvButton::contentColor() const {
    const KvTokens& t = tokens();
    // The danger case leaves the switch for the return at the end, so the function has a result on
    // every path.
    switch (variant_) {
    case KvButtonVariant::primary: return t.onFill(t.accent);
    case KvButtonVariant::ghost: return t.ink;
    case KvButtonVariant::danger: break;
    }
    return t.red;
}

QColor KvButton::borderColor() const {
    const KvTokens& t = tokens();
    switch (variant_) {
    case KvButtonVariant::primary: return t.accent;
    case KvButtonVariant::ghost: return t.lineStrong;
    case KvButtonVariant::danger: break;
    }
    return withOpacity(t.red, 0.4);
}

QSize KvButton::sizeHint() const {
    const TextStyle style = KvTheme::sans(12, 700, {}, 1.0, 0.96);
    // Measures the upper-cased label, as painted; the original spelling would give a different
    // width. A label of 40.3 with icon 14 and gap 8 makes 62.3, and 28 of padding brings it to
    // 90.3, rounded up to 91.
    const double w = contentWidth(this, style, shownLabel(), icon_, 14, 8);
    const double h = std::max(KvText::lineHeight(style, textScale()), icon_.isNull() ? 0.0 : 14.0);
    return QSize(int(std::ceil(w + 28)), int(std::ceil(h + 16)));
}

void KvButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 8, fillColor(), borderColor());
    // The ink response: a highlight of the content colour on hover and press.
    const double ink = isDown() ? 0.12 : 0.04 * hoverValue();
    // A press replaces the hover strength instead of adding to it; halfway through the hover fade
    // the opacity is 0.02. Without an action there is no highlight, though the widget is enabled.
    if (ink > 0 && hasAction()) KvPaint::box(p, r, 8, withOpacity(contentColor(), ink));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 8, tokens().accent);
    paintContent(p, r.adjusted(14, 8, -14, -8), KvTheme::sans(12, 700, {}, 1.0, 0.96), shownLabel(), icon_, 14, 8, contentColor(),
                 textScale());
}

} // namespace kv
