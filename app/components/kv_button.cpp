#include "app/components/kv_button.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

KvButton::KvButton(const QString& label, KvButtonVariant variant, KvIcon icon, QWidget* parent)
    : KvButton(KvButtonLooks::variant(variant), label, icon, parent) {
    variant_ = variant;
}

KvButton::KvButton(KvButtonLook look, const QString& label, KvIcon icon, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(icon) {
    setAccessibleName(label);
    setLook(std::move(look));
}

void KvButton::setLook(KvButtonLook look) {
    look_ = std::move(look);
    if (look_.colorMs > 0 && !fill_) {
        fill_ = new KvColorAnim(this, look_.colorMs);
        border_ = new KvColorAnim(this, look_.colorMs);
        ink_ = new KvColorAnim(this, look_.colorMs);
    }
    updateGeometry();
    update();
}

void KvButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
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
    if (busy && !spinner_) spinner_ = new KvSpinner(look_.spinnerSize, 2, this);
    if (spinner_) spinner_->setVisible(busy);
    placeSpinner();
    syncEnabled();
}

void KvButton::placeSpinner() {
    if (!spinner_) return;
    spinner_->resize(spinner_->sizeHint());
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void KvButton::resizeEvent(QResizeEvent* e) {
    KvButtonBase::resizeEvent(e);
    placeSpinner();
}

const KvButtonColors& KvButton::stateColors() const {
    const KvButtonLook& l = look_;
    if (!isActive()) return l.disabled ? *l.disabled : l.normal;
    if (isSelected() && l.selected) {
        const KvButtonColors& hover = l.selectedHover ? *l.selectedHover : *l.selected;
        if (isDown() || hovered()) return hover;
        return *l.selected;
    }
    const KvButtonColors& hover = l.hover ? *l.hover : l.normal;
    if (isDown()) return l.pressed ? *l.pressed : hover;
    return hovered() ? hover : l.normal;
}

QColor KvButton::fillColor() const { return stateColors().fill.resolve(this, tokens()); }
QColor KvButton::contentColor() const { return stateColors().ink.resolve(this, tokens()); }
QColor KvButton::borderColor() const { return stateColors().border.resolve(this, tokens()); }

int KvButton::fullWidth() const {
    const double w = KvButtonContent::width(this, look_.text, shownLabel(), icon_, look_.iconSize, look_.iconGap);
    return std::max(int(std::ceil(w + 2 * look_.padX)), int(std::ceil(look_.minWidth)));
}

QSize KvButton::sizeHint() const {
    double h = look_.height;
    if (h <= 0) {
        const double content = std::max(KvText::lineHeight(look_.text, textScale()), icon_.isNull() ? 0.0 : look_.iconSize);
        h = std::ceil(content + 2 * look_.padY);
    }
    if (iconOnly_) {
        const int side = int(std::ceil(look_.iconOnlySide > 0 ? look_.iconOnlySide : h));
        return {side, side};
    }
    return {fullWidth(), int(h)};
}

void KvButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const KvButtonLook& l = look_;
    if (!isEnabled() && l.disabledOpacity < 1) p.setOpacity(l.disabledOpacity);
    const KvButtonColors& c = stateColors();
    QColor fill = c.fill.resolve(this, t), border = c.border.resolve(this, t), ink = c.ink.resolve(this, t);
    if (fill_) {
        fill = fill_->value(fill);
        border = border_->value(border);
        ink = ink_->value(ink);
    }
    const QRectF r(rect());
    const QRectF box = r.adjusted(l.inset, l.inset, -l.inset, -l.inset);
    KvPaint::box(p, box, l.radius, fill, border, l.borderWidth);
    const double response = isDown() ? l.pressedInk : l.hoverInk * hoverValue();
    if (response > 0 && isActive()) KvPaint::box(p, box, l.radius, withOpacity(ink, response));
    if (busy_) {
        if (spinner_) spinner_->setColor(l.spinnerColor ? l.spinnerColor->resolve(this, t) : ink);
    } else if (iconOnly_ || label_.isEmpty()) {
        paintKvIcon(p, r, icon_, l.iconSize, ink);
    } else if (l.centred) {
        if (icon_.isNull() && !l.placeByMeasure) {
            KvText::draw(p, r, l.text.copyWith({.color = ink}), shownLabel(), {.alignment = Qt::AlignCenter, .textScale = textScale()});
        } else {
            KvButtonContent::paint(p, r, l.text, shownLabel(), icon_, l.iconSize, l.iconGap, ink, textScale());
        }
    } else {
        double x = l.padX;
        if (!icon_.isNull()) {
            paintKvIcon(p, QRectF(x, (height() - l.iconSize) / 2.0, l.iconSize, l.iconSize), icon_, l.iconSize, ink);
            x += l.iconSize + l.iconGap;
        }
        KvText::draw(p, QRectF(x, 0, width() - x - l.padX, height()), l.text.copyWith({.color = ink}), shownLabel(),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }
    const std::optional<KvTone>& focus = isSelected() && l.selectedFocusColor ? l.selectedFocusColor : l.focusColor;
    if (keyboardFocused() && focus) {
        const QRectF fr = r.adjusted(l.focusInset, l.focusInset, -l.focusInset, -l.focusInset);
        KvPaint::focusRing(p, fr, l.focusRadius < 0 ? l.radius : l.focusRadius, focus->resolve(this, t));
    }
}

} // namespace kv
