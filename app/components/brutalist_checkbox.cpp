/*
 * Paints a small check box whose fill, border and check mark are all blended by one tween running
 * from off to on. setValue() turns the tween toward the new state and paintEvent() draws whatever
 * value it has reached.
 */
#include "app/components/brutalist_checkbox.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>

namespace kv {

BrutalistCheckbox::BrutalistCheckbox(bool value, QWidget* parent)
    : KvButtonBase(parent), value_(value), on_(new KvTween(this, BrutalistStyle::kCheckboxMs)) {
    setFixedSize(18, 18);
    setFocusPolicy(Qt::NoFocus); // the row it sits in takes the keyboard
    // The tween is finished at once so that a box created checked appears checked, without fading
    // in.
    on_->setOn(value);
    on_->finish();
}

void BrutalistCheckbox::setValue(bool value) {
    // An unchanged value leaves the tween and the painting alone.
    if (value == value_) return;
    value_ = value;
    on_->setOn(value);
    update();
}

void BrutalistCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double on = on_->value();
    const QColor accent = BrutalistStyle::accent();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, 3, withOpacity(accent, on), mixColor(KorvaneTheme::getBorderColor(this), accent, on), 2);
    if (on > 0) paintKvIcon(p, QRectF(rect()), KvIcon::material(MaterialIcons::check), 14, withOpacity(Qt::white, on));
}

} // namespace kv
