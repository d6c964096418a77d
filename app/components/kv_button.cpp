/*
 * Sizes, colours and paints a button from its look, and fits a bar of such buttons to the bar's
 * width. Setters change state and then ask for a new layout, a repaint or both; stateColors()
 * turns that state into one colour set, which paintEvent() passes through the optional animators.
 * The busy spinner is a child widget outside any layout, so it is placed by hand whenever the
 * geometry may change. KvButtonFit measures buttons through their size hints and switches them
 * between label and icon alone.
 */
#include "app/components/kv_button.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

KvButton::KvButton(const QString& label, KvButtonVariant variant, KvIcon icon, QWidget* parent)
    : KvButton(KvButtonLooks::variant(variant), label, icon, parent) {
    // Set in the body because a delegating constructor cannot initialise members; buttons made
    // from a look or a style keep the default variant.
    variant_ = variant;
}

KvButton::KvButton(KvButtonLook look, const QString& label, KvIcon icon, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(icon) {
    setAccessibleName(label);
    setLook(std::move(look));
}

KvButton::KvButton(KvButtonStyle style, const QString& label, KvIcon icon, QWidget* parent)
    : KvButton(KvButtonLooks::style(style), label, icon, parent) {
    style_ = style;
}

KvButton* KvButton::primary(const QString& label, KvIcon icon, bool busy, QWidget* parent) {
    auto* b = new KvButton(KvButtonStyle::primary, label, icon, parent);
    if (busy) b->setBusy(true);
    return b;
}

KvButton* KvButton::secondary(const QString& label, KvIcon icon, bool compact, QWidget* parent) {
    return new KvButton(compact ? KvButtonStyle::secondaryCompact : KvButtonStyle::secondary, label, icon, parent);
}

KvButton* KvButton::textButton(const QString& label, bool bold, QWidget* parent) {
    return new KvButton(bold ? KvButtonStyle::textBold : KvButtonStyle::text, label, {}, parent);
}

KvButton* KvButton::dialogFooter(const KvDialogAction& action, bool primary, QWidget* parent) {
    // The secondary check comes first, so a destructive action alters only the primary button.
    const KvButtonStyle style = !primary ? KvButtonStyle::dialogSecondary
                                : action.destructive ? KvButtonStyle::dialogDestructive
                                                     : KvButtonStyle::dialogPrimary;
    auto* b = new KvButton(style, action.label, {}, parent);
    b->setActive(action.enabled);
    return b;
}

KvButton* KvButton::brutalistPrimary(const QString& label, KvIcon icon, QWidget* parent) {
    auto* b = new KvButton(KvButtonStyle::brutalistPrimary, label, icon, parent);
    b->setObjectName(label);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->trackHover(BrutalistStyle::kButtonMs);
    // Keeps isActive() true while busy, so presses still emit tapped() and the enabled colours
    // stay.
    b->setBusyDisables(false);
    return b;
}

KvButton* KvButton::brutalistSecondary(const QString& label, QWidget* parent) {
    auto* b = new KvButton(KvButtonStyle::brutalistSecondary, label, {}, parent);
    b->setObjectName(label);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->trackHover(BrutalistStyle::kButtonMs);
    return b;
}

void KvButton::setLook(KvButtonLook look) {
    look_ = std::move(look);
    // The animators are made at most once, and fill_ and border_ as a pair, which lets
    // paintEvent() test fill_ alone before using both. ink_ may stay null.
    if (look_.colorMs > 0 && !fill_) {
        fill_ = new KvColorAnim(this, look_.colorMs);
        border_ = new KvColorAnim(this, look_.colorMs);
        if (look_.animateInk) ink_ = new KvColorAnim(this, look_.colorMs);
    }
    updateGeometry();
    update();
}

void KvButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    placeSpinner();
    update();
}

void KvButton::setIcon(KvIcon icon) {
    icon_ = icon;
    updateGeometry();
    update();
}

void KvButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void KvButton::setIconOnly(bool iconOnly) {
    if (iconOnly == iconOnly_) return;
    iconOnly_ = iconOnly;
    updateGeometry();
    update();
}

void KvButton::setBusy(bool busy) {
    busy_ = busy;
    // Made on the first busy call of a look that shows one, then hidden and reused.
    if (busy && look_.busySpinner && !spinner_) spinner_ = new KvSpinner(look_.spinnerSize, 2, this);
    if (spinner_) spinner_->setVisible(busy);
    placeSpinner();
    // Must follow the change of busy_, which isActive() reads.
    syncEnabled();
    // With the other sizes the spinner's size enters the size hint while busy, so the layout has
    // to ask again.
    if (look_.busySize != KvBusySize::content) updateGeometry();
}

void KvButton::placeSpinner() {
    if (!spinner_) return;
    // The spinner takes the icon's place ahead of the label, at the x that paintEvent() uses for
    // the icon; otherwise it is centred at its own preferred size.
    if (look_.leadSlot) {
        const double side = look_.iconSize;
        spinner_->setGeometry(int(std::round(leadPlacement().x)), int(std::round((height() - side) / 2)), int(side), int(side));
        return;
    }
    spinner_->resize(spinner_->sizeHint());
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void KvButton::resizeEvent(QResizeEvent* e) {
    KvButtonBase::resizeEvent(e);
    placeSpinner();
}

// The order decides which state wins: inactive, selected, keyboard focus, pressed, hovered,
// normal. A look with focused colours therefore shows them even during a press, and a selected
// button never reaches them if the look has selected colours. Missing sets fall back, pressed to
// hover and hover to normal. The result refers into look_, so it must not be kept across
// setLook().
const KvButtonColors& KvButton::stateColors() const {
    const KvButtonLook& l = look_;
    if (!isActive()) return l.disabled ? *l.disabled : l.normal;
    if (isSelected() && l.selected) {
        const KvButtonColors& hover = l.selectedHover ? *l.selectedHover : *l.selected;
        if (isDown() || hovered()) return hover;
        return *l.selected;
    }
    if (l.focused && keyboardFocused()) return *l.focused;
    const KvButtonColors& hover = l.hover ? *l.hover : l.normal;
    if (isDown()) return l.pressed ? *l.pressed : hover;
    return hovered() ? hover : l.normal;
}

QColor KvButton::fillColor() const { return stateColors().fill.resolve(this, tokens()); }
QColor KvButton::contentColor() const {
    if (look_.inkOnShownFill) return inkOnShownFill(fillColor());
    return stateColors().ink.resolve(this, tokens());
}

QColor KvButton::inkOnShownFill(QColor fill) const {
    // A translucent fill is first blended over the surface by its alpha, then made the basis of
    // the choice: at alpha 0.4 the surface still counts for more than the fill.
    return tokens().onFill(mixColor(tokens().surface, withOpacity(fill, 1.0), fill.alphaF()));
}

KvButton::LeadPlacement KvButton::leadPlacement() const {
    const bool lead = !icon_.isNull() || (busy_ && look_.busySpinner);
    const double leadW = lead ? look_.iconSize + look_.iconGap : 0;
    const double textW = KvText::measure(look_.text, shownLabel(), KvText::kUnbounded, {.textScale = textScale()}).width();
    // The content is centred but never starts left of the padding. With width 200, padX 16, a 24
    // px slot and 80 px of text, the content is 104 and x is 48; with 200 px of text it is capped
    // at 168 and x is 16.
    return {leadW, textW, (width() - std::min(width() - 2 * look_.padX, leadW + textW)) / 2};
}
QColor KvButton::borderColor() const { return stateColors().border.resolve(this, tokens()); }

int KvButton::fullWidth() const {
    double w = KvButtonContent::width(this, look_.text, shownLabel(), icon_, look_.iconSize, look_.iconGap);
    // Without an icon the measured width holds no slot, so the one the spinner takes is added
    // here.
    if (look_.leadSlot && busy_ && look_.busySpinner && icon_.isNull()) w += look_.iconSize + look_.iconGap;
    if (busy_ && look_.busySpinner) {
        if (look_.busySize == KvBusySize::spinner) w = look_.spinnerSize;
        else if (look_.busySize == KvBusySize::atLeastSpinner) w = std::max(w, look_.spinnerSize);
    }
    // Padding is added before the floor is applied: 94 px of content with padX 12 gives 118, which
    // a minWidth of 140 raises to 140.
    return std::max(int(std::ceil(w + 2 * look_.padX)), int(std::ceil(look_.minWidth)));
}

QSize KvButton::sizeHint() const {
    double h = look_.height;
    // A look without a fixed height gets one from its taller content. A 17.2 px line with padY 8
    // gives 33.2, rounded up to 34, and a minHeight of 36 then wins.
    if (h <= 0) {
        double content = std::max(KvText::lineHeight(look_.text, textScale()), icon_.isNull() ? 0.0 : look_.iconSize);
        if (busy_ && look_.busySpinner) {
            if (look_.busySize == KvBusySize::spinner) content = look_.spinnerSize;
            else if (look_.busySize == KvBusySize::atLeastSpinner) content = std::max(content, look_.spinnerSize);
        }
        h = std::max(std::ceil(content + 2 * look_.padY), look_.minHeight);
    }
    if (iconOnly_) {
        const int side = int(std::ceil(look_.iconOnlySide > 0 ? look_.iconOnlySide : h));
        return {side, side};
    }
    return {fullWidth(), int(h)};
}

QSize KvButton::minimumSizeHint() const {
    // KvButtonFit takes this as the width a button occupies now, so it has to follow the icon-only
    // setting for the fit to add up.
    if (look_.minimum) return *look_.minimum;
    return look_.minimumIsHint ? sizeHint() : KvButtonBase::minimumSizeHint();
}

void KvButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (look_.antialias) p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const KvButtonLook& l = look_;
    // Tests Qt's enabled state rather than isActive(), so a disabled parent fades the button too.
    // The opacity applies to everything painted after it.
    if (!isEnabled() && l.disabledOpacity < 1) p.setOpacity(l.disabledOpacity);
    const KvButtonColors& c = stateColors();
    QColor fill = c.fill.resolve(this, t), border = c.border.resolve(this, t), ink = c.ink.resolve(this, t);
    if (fill_) {
        fill = fill_->value(fill);
        border = border_->value(border);
        if (ink_) ink = ink_->value(ink);
    }
    const QRectF r(rect());
    const QRectF box = r.adjusted(l.inset, l.inset, -l.inset, -l.inset);
    KvPaint::box(p, box, l.radius, fill, border, l.borderWidth);
    // A press applies its full strength at once, while hover fades in: hoverInk 0.08 at hover
    // value 0.5 gives 0.04.
    const double response = isDown() ? l.pressedInk : l.hoverInk * hoverValue();
    if (response > 0 && isActive()) KvPaint::box(p, box, l.radius, withOpacity(ink, response));
    // Comes after the overlay, which uses the state's own ink, and takes the animated fill, so the
    // label stays readable in the middle of a colour change.
    if (l.inkOnShownFill) ink = inkOnShownFill(fill);
    const bool spinning = busy_ && l.busySpinner;
    if (spinning && spinner_) spinner_->setColor(l.spinnerColor ? l.spinnerColor->resolve(this, t) : ink);
    if (spinning && !l.leadSlot) {
        // The spinner stands in for the content.
    } else if (iconOnly_ || label_.isEmpty()) {
        paintKvIcon(p, r, icon_, l.iconSize, ink);
    } else if (l.centred) {
        const QRectF content = l.contentInset ? r.adjusted(l.contentInset->width(), l.contentInset->height(), -l.contentInset->width(),
                                                           -l.contentInset->height())
                                              : r;
        if (l.leadSlot) {
            const auto [leadW, textW, x] = leadPlacement();
            // While busy the slot is left to the spinner widget.
            if (!busy_ && !icon_.isNull()) paintKvIcon(p, QRectF(x, (r.height() - l.iconSize) / 2, l.iconSize, l.iconSize), icon_, l.iconSize, ink);
            // The same cap as in leadPlacement(), so the label ends at the right padding: 168 px
            // of content less a 24 px slot leaves 144 before the ellipsis. The lower bound of 0
            // covers a button narrower than its slot.
            const double contentW = std::min(r.width() - 2 * l.padX, leadW + textW);
            KvText::draw(p, QRectF(x + leadW, 0, std::max(0.0, contentW - leadW), r.height()), l.text.copyWith({.color = ink}), shownLabel(),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        } else if (icon_.isNull() && !l.placeByMeasure) {
            KvText::draw(p, content, l.text.copyWith({.color = ink}), shownLabel(),
                         {.alignment = Qt::AlignCenter, .ellipsis = l.ellipsis, .textScale = textScale()});
        } else {
            KvButtonContent::paint(p, content, l.text, shownLabel(), icon_, l.iconSize, l.iconGap, ink, textScale());
        }
    } else {
        // Left-aligned content: with width 160, padX 12, icon 16 and gap 8 the label starts at 36
        // and has 112 px.
        double x = l.padX;
        if (!icon_.isNull()) {
            paintKvIcon(p, QRectF(x, (height() - l.iconSize) / 2.0, l.iconSize, l.iconSize), icon_, l.iconSize, ink);
            x += l.iconSize + l.iconGap;
        }
        KvText::draw(p, QRectF(x, 0, width() - x - l.padX, height()), l.text.copyWith({.color = ink}), shownLabel(),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }
    // No ring is drawn when the look names no focus colour. A negative focusRadius means the
    // radius of the box.
    const std::optional<KvTone>& focus = isSelected() && l.selectedFocusColor ? l.selectedFocusColor : l.focusColor;
    if (keyboardFocused() && focus) {
        const QRectF fr = r.adjusted(l.focusInset, l.focusInset, -l.focusInset, -l.focusInset);
        KvPaint::focusRing(p, fr, l.focusRadius < 0 ? l.radius : l.focusRadius, l.focusInInk ? ink : focus->resolve(this, t));
    }
}

KvButtonFit::KvButtonFit(QWidget* bar, QList<KvButton*> buttons) : QObject(bar), bar_(bar) {
    // Icons are checked only here, so a button given one later is not fitted. The guarded pointers
    // turn null when a button is deleted.
    for (KvButton* b : buttons)
        if (b && !b->icon().isNull()) buttons_ << b;
    bar_->installEventFilter(this);
    fit();
}

bool KvButtonFit::eventFilter(QObject* watched, QEvent* event) {
    // Only observes: the event goes on to the bar. By the time a Resize arrives the bar already
    // has its new width.
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)) fit();
    return QObject::eventFilter(watched, event);
}

void KvButtonFit::fit() {
    QLayout* layout = bar_->layout();
    if (fitting_ || !layout) return;
    // Setting the bar's minimum width below can resize it at once and re-enter through the event
    // filter; the flag stops that.
    fitting_ = true;
    // The layout's minimum as it stands, then with every button labelled and with every one an icon.
    const int now = layout->minimumSize().width();
    int labelled = now, icons = now;
    for (const QPointer<KvButton>& b : buttons_) {
        if (!b || b->isHidden()) continue;
        // Each total swaps the width a button takes now for the one it would take. With a minimum
        // of 300 and buttons of 100 and 80 whose icon side is 36, labelled is 300 and icons 192.
        // Once compact, the minimum is 192 and labelled is again 192 + 64 + 44 = 300, so the
        // choice does not flip back and forth.
        const int shown = b->minimumSizeHint().width();
        const int side = b->look().iconOnlySide > 0 ? int(std::ceil(b->look().iconOnlySide)) : b->sizeHint().height();
        labelled += b->fullWidth() - shown;
        icons += side - shown;
    }
    compact_ = bar_->width() < labelled;
    for (const QPointer<KvButton>& b : buttons_) {
        if (!b) continue;
        b->setIconOnly(compact_);
        // The property marks tooltips set by this method, so a button's own is never cleared. Even
        // a marked one is removed only while it still equals the label.
        const bool ownTip = b->property("kvFitTip").toBool();
        if (compact_ && b->toolTip().isEmpty()) {
            b->setToolTip(b->shownLabel());
            b->setProperty("kvFitTip", true);
        } else if (!compact_ && ownTip) {
            if (b->toolTip() == b->shownLabel()) b->setToolTip(QString());
            b->setProperty("kvFitTip", false);
        }
    }
    // An explicit minimum overrides the layout's, which lets the bar shrink below its labelled
    // width and so reach the compact state.
    bar_->setMinimumWidth(std::max(0, icons));
    fitting_ = false;
}

} // namespace kv

