/*
 * Implements a tile whose appearance comes from a replaceable look and whose content is either
 * painted here or supplied by a hosted layout. Setters store state and request a repaint or a new
 * layout pass. At paint time the current state is turned into one fill and one border tone,
 * optionally animated, and then box, accent bar, content, custom painter and focus ring are drawn
 * in that order. A strip at the right edge can carry a separate action, which is reported through
 * the button base as part 0.
 */
#include "app/components/kv_tile_button.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

namespace kv {

namespace KvTileLooks {

KvTileLook card() {
    return {.fill = kvTone(KvColor::raised),
            .hoverFill = kvTone(KvColor::raised2),
            .selectedFill = kvTone(KvColor::accent, 0.08),
            .border = kvTone(KvColor::line),
            .selectedBorder = kvTone(KvColor::accent),
            .radius = 8};
}

// Sets no selected tones, so selecting such a row leaves its fill and border as they were.
KvTileLook listRow() {
    return {.fill = kvTone(KvColor::surface), .hoverFill = kvTone(KvColor::raised), .border = kvTone(KvColor::line), .radius = 6};
}

// The nonzero colorMs makes setLook() create the colour animators.
KvTileLook optionTile() {
    return {.fill = {},
            .hoverFill = kvTone(KvColor::background),
            .selectedFill = kvTone(KvColor::accent, 0.1),
            .border = kvTone(KvColor::lineStrong),
            .hoverBorder = kvTone(KvColor::accent),
            .selectedBorder = kvTone(KvColor::accent),
            .colorMs = 120,
            .radius = 6};
}

KvTileLook choice() {
    return {.fill = kvTone(KvColor::raised),
            .hoverFill = kvTone(KvColor::raised2),
            .selectedFill = kvTone(KvColor::accent),
            .border = kvTone(KvColor::line),
            .selectedBorder = kvTone(KvColor::accent),
            .radius = 6,
            .title = {.style = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 500}),
                      .selectedColor = kvOnFill(KvColor::accent),
                      .selectedStyle = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}),
                      .alignment = Qt::AlignCenter,
                      .ellipsis = false}};
}

KvTileLook bare() { return {.fill = {}, .border = {}, .borderWidth = 0, .focus = KvTileFocus::none, .paintsContent = false}; }

} // namespace KvTileLooks

KvTileButton::KvTileButton(KvTileLook look, QWidget* parent) : KvButtonBase(parent) {
    setLook(std::move(look));
    // Reads action_ at the moment of the tap, so a later setTrailingAction() takes effect without
    // reconnecting. The part number is ignored because partAt() knows just one part.
    connect(this, &KvButtonBase::partTapped, this, [this] {
        if (action_) action_();
    });
}

void KvTileButton::setLook(KvTileLook look) {
    look_ = std::move(look);
    // Both animators are made together, the first time a look asks for animation. Until then they
    // stay null and paintBody() uses the plain colours.
    if (look_.colorMs > 0 && !fillAnim_) {
        fillAnim_ = new KvColorAnim(this, look_.colorMs);
        borderAnim_ = new KvColorAnim(this, look_.colorMs);
    }
    // A layout already in place needs the new look's padding; one made later gets it in
    // hostLayout().
    if (layout()) applyPadding(layout());
    update();
}

void KvTileButton::applyPadding(QLayout* layout) { layout->setContentsMargins(look_.padding); }

void KvTileButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void KvTileButton::setTitle(const QString& title) {
    title_ = title;
    update();
}

void KvTileButton::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    update();
}

void KvTileButton::setIcon(std::optional<KvIcon> icon) {
    icon_ = std::move(icon);
    update();
}

void KvTileButton::setTrailingIcon(std::optional<KvIcon> icon) {
    trailingIcon_ = std::move(icon);
    update();
}

void KvTileButton::setPainter(Painter painter) {
    painter_ = std::move(painter);
    update();
}

void KvTileButton::setTrailingAction(int width, std::function<void()> action, bool keys) {
    actionWidth_ = width;
    action_ = std::move(action);
    actionKeys_ = keys;
}

void KvTileButton::setTrailingActionWidth(int width) { actionWidth_ = width; }

// Empty unless there is both a width and an action, and an empty rectangle contains no point, so
// partAt() then finds no part. With a tile 200 wide and an action width of 32 the strip starts at
// x 168.
QRect KvTileButton::trailingActionRect() const {
    if (actionWidth_ <= 0 || !action_) return {};
    return QRect(width() - actionWidth_, 0, actionWidth_, height());
}

void KvTileButton::setSizeHint(QSize hint) {
    setSizeHint([hint](const KvTileButton&) { return hint; });
}

// An empty function restores the base class's hint. updateGeometry() makes the parent layout ask
// again.
void KvTileButton::setSizeHint(std::function<QSize(const KvTileButton&)> hint) {
    hint_ = std::move(hint);
    updateGeometry();
}

QSize KvTileButton::sizeHint() const { return hint_ ? hint_(*this) : KvButtonBase::sizeHint(); }

void KvTileButton::setMinimumSizeHint(std::function<QSize(const KvTileButton&)> hint) {
    minimumHint_ = std::move(hint);
    updateGeometry();
}

QSize KvTileButton::minimumSizeHint() const { return minimumHint_ ? minimumHint_(*this) : KvButtonBase::minimumSizeHint(); }

void KvTileButton::setHeightForWidth(std::function<int(const KvTileButton&, int)> height) {
    heightForWidth_ = std::move(height);
    updateGeometry();
}

int KvTileButton::heightForWidth(int width) const { return heightForWidth_ ? heightForWidth_(*this, width) : KvButtonBase::heightForWidth(width); }

// Ranges over the animated hover value when the look blends, otherwise it is 0 or 1. An inactive
// tile counts as not hovered, so tone() gives it no hover colour.
double KvTileButton::hoverAmount() const {
    if (!isActive()) return 0;
    return look_.blendHover ? hoverValue() : (hovered() ? 1.0 : 0.0);
}

// The first state that applies and has a tone wins: disabled, selected, focus, pressed, then hover
// over normal. A selected tile with a selected tone therefore shows neither focus nor pressed
// tones. The selectedHover tone counts only if a selected tone is set as well. Only the last step
// blends: with blendHover and a hover value of 0.25, mixColor() gets 0.25, while the other states
// switch at once.
QColor KvTileButton::tone(const KvTone& normal, const std::optional<KvTone>& hover, const std::optional<KvTone>& pressed,
                          const std::optional<KvTone>& selected, const std::optional<KvTone>& selectedHover,
                          const std::optional<KvTone>& focus, const std::optional<KvTone>& disabled) const {
    const KvTokens& t = tokens();
    if (!isActive() && disabled) return disabled->resolve(this, t);
    if (selected_ && selected) return selectedHover && hoverAmount() > 0 ? selectedHover->resolve(this, t) : selected->resolve(this, t);
    if (focus && (keyboardFocused() || (look_.focusTonesOnAnyFocus && hasFocus()))) return focus->resolve(this, t);
    if (pressed && isDown()) return pressed->resolve(this, t);
    const QColor base = normal.resolve(this, t);
    if (!hover) return base;
    const double h = hoverAmount();
    if (look_.blendHover) return mixColor(base, hover->resolve(this, t), h);
    return h > 0 ? hover->resolve(this, t) : base;
}

QColor KvTileButton::fillColor() const {
    return tone(look_.fill, look_.hoverFill, look_.pressedFill, look_.selectedFill, look_.selectedHoverFill, std::nullopt, look_.disabledFill);
}

QColor KvTileButton::borderColor() const {
    // The condition groups as (border focus or any-focus) ? focusBorder : none, so a look with a
    // plain focus ring never uses its focusBorder.
    const std::optional<KvTone> focus = look_.focus == KvTileFocus::border || look_.focusTonesOnAnyFocus ? look_.focusBorder : std::nullopt;
    return tone(look_.border, look_.hoverBorder, std::nullopt, look_.selectedBorder, look_.selectedHoverBorder, focus, look_.disabledBorder);
}

QColor KvTileButton::textColor(const KvTileText& text) const {
    if (selected_ && text.selectedColor) return text.selectedColor->resolve(this, tokens());
    return text.color.resolve(this, tokens());
}

QColor KvTileButton::titleColor() const { return textColor(look_.title); }
QColor KvTileButton::subtitleColor() const { return textColor(look_.subtitle); }

QRectF KvTileButton::boxRect() const {
    const double bw = selected_ && look_.selectedBorderWidth ? *look_.selectedBorderWidth : look_.borderWidth;
    // Half the border width keeps the stroke, centred on the box's edge, inside the widget: a
    // width of 2 insets the box by 1. A wider selected border thus also shrinks the box, unless
    // the look sets its own inset.
    const double inset = look_.inset.value_or(bw / 2);
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

void KvTileButton::paintText(QPainter& p, const KvTileText& text, const QString& value, double top) const {
    TextStyle s = selected_ && text.selectedStyle ? *text.selectedStyle : text.style;
    // Overwrites any colour in the style, so text colours have to be set through KvTileText.
    s.color = textColor(text);
    const QRectF box = top < 0 ? QRectF(look_.textX, 0, width() - look_.textX - look_.textRight, height())
                               : QRectF(look_.textX, top, width() - look_.textX - look_.textRight, text.height);
    KvText::draw(p, box, s, value,
                 {.alignment = text.alignment, .maxLines = text.maxLines, .ellipsis = text.ellipsis, .textScale = textScale()});
}

void KvTileButton::paintBody(QPainter& p, const KvTokens& t) {
    const double bw = selected_ && look_.selectedBorderWidth ? *look_.selectedBorderWidth : look_.borderWidth;
    const QRectF r = boxRect();
    // The animators are handed the current target colour at each paint, so a state change needs no
    // separate call to start them, just a repaint.
    const QColor fill = fillAnim_ ? fillAnim_->value(fillColor()) : fillColor();
    const QColor border = borderAnim_ ? borderAnim_->value(borderColor()) : borderColor();
    if (fill.alpha() > 0 || (border.alpha() > 0 && bw > 0)) KvPaint::box(p, r, look_.radius, fill, border, bw);
    if (selected_ && look_.accentBar > 0) p.fillRect(QRectF(r.left(), r.top(), look_.accentBar, r.height()), look_.accentBarColor.resolve(this, t));

    auto iconBox = [this](const KvTileIconSlot& slot, double x) {
        // The trailing slot's x is measured from the right edge to the left side of its box: with
        // the default 32 and a box of 20, a tile 200 wide has it from 168 to 188.
        return slot.top < 0 ? QRectF(x, 0, slot.box, height()) : QRectF(x, slot.top, slot.box, slot.box);
    };
    auto iconColor = [this, &t](const KvTileIconSlot& slot) {
        return (selected_ && slot.selectedColor ? *slot.selectedColor : slot.color).resolve(this, t);
    };
    // A hosted layout shows the content itself; the texts then only name the tile.
    if (look_.paintsContent && !layout()) {
        if (icon_) paintKvIcon(p, iconBox(look_.icon, look_.icon.x), *icon_, look_.icon.size, iconColor(look_.icon));
        if (!title_.isEmpty()) paintText(p, look_.title, title_, look_.title.top);
        if (!subtitle_.isEmpty()) paintText(p, look_.subtitle, subtitle_, look_.subtitle.top);
        if (trailingIcon_)
            paintKvIcon(p, iconBox(look_.trailing, width() - look_.trailing.x), *trailingIcon_, look_.trailing.size, iconColor(look_.trailing));
    }
    // Runs for hosted layouts too, and when paintsContent is off.
    if (painter_) painter_(p, *this);

    // Drawn last so that a custom painter can't cover it. A mouse click alone doesn't bring it up.
    if (look_.focus == KvTileFocus::ring && keyboardFocused()) {
        const KvTone& ring = selected_ && look_.selectedRingColor ? *look_.selectedRingColor : look_.ringColor;
        const double in = look_.ringInset;
        KvPaint::focusRing(p, QRectF(rect()).adjusted(in, in, -in, -in), look_.ringRadius.value_or(look_.radius), ring.resolve(this, t));
    }
}

void KvTileButton::hoverChanged() { emit hoverToggled(hovered()); }
void KvTileButton::themeChanged() { emit themeSwitched(); }

int KvTileButton::partAt(const QPoint& pos) const { return trailingActionRect().contains(pos) ? 0 : -1; }

// The custom handler comes first and can take any key, including Delete. The action keys come next
// and need the same width and action as the clickable strip. What is left goes to the button base.
void KvTileButton::keyPressEvent(QKeyEvent* e) {
    if (keyHandler_ && keyHandler_(e)) return;
    if (action_ && actionKeys_ && actionWidth_ > 0 && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
        action_();
        return;
    }
    KvButtonBase::keyPressEvent(e);
}

} // namespace kv
