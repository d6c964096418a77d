/*
 * Draws a small square check box and reports taps on it without changing its own state. The
 * painted button and the holder around it both lead to toggle(), which emits the negated value;
 * the picture changes once the owner calls setValue(). The painter reads the value back from the
 * owner when it paints, so the button keeps no copy that could drift.
 */
#include "app/pages/auth/kv_auth_checkbox.h"

#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/pages/auth/kv_auth_phone.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv {

namespace {

// The square itself: filled and ticked when on, an outline when off.
KvTileButton* authCheckboxBox(const KvAuthCheckbox* owner, int side) {
    auto* b = new KvTileButton(KvTileLooks::bare());
    b->setObjectName(QStringLiteral("authCheckboxBox"));
    b->setFixedSize(side, side);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setPainter([owner, side](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // Half a pixel in on each side keeps the 1-wide outline inside the widget: at side 14 the
        // square runs from 0.5 to 13.5.
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = owner->value();
        p.setPen(QPen(on ? t.accent : t.lineStrong, 1));
        p.setBrush(on ? t.accent : QColor(Qt::transparent));
        p.drawRoundedRect(r, 8, 8);
        if (on) paintKvIcon(p, QRectF(b.rect()), KvIcon::material(MaterialIcons::check), side * 0.85, t.onAccent());
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 8, t.focus);
    });
    return b;
}

} // namespace

KvAuthCheckbox::KvAuthCheckbox(bool value, int boxSize, QWidget* parent) : KvWidget(parent), value_(value), boxSize_(boxSize) {
    setObjectName(QStringLiteral("authCheckbox"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Made without a parent; the holder's layout adopts it on the next line, so the box has to
    // exist first.
    box_ = authCheckboxBox(this, boxSize);
    target_ = new PhoneMinTapTarget(box_, QSize(48, 48), this);
    setFocusProxy(box_);
    setAccessibleDescription(value ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    KvFormBuilder h(KvFormBuilder::rowLayout(this, {}, -1));
    h.add(target_);
    connect(box_, &KvButtonBase::tapped, this, &KvAuthCheckbox::toggle);
    connect(target_, &PhoneMinTapTarget::tapped, this, &KvAuthCheckbox::toggle);
}

QWidget* KvAuthCheckbox::box() const { return box_; }

void KvAuthCheckbox::setValue(bool value) {
    // Nothing is emitted here, so a page may call this from its changed() handler without a loop.
    if (value == value_) return;
    value_ = value;
    setAccessibleDescription(value ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    box_->update();
}

void KvAuthCheckbox::toggle() { emit changed(!value_); }

} // namespace kv
