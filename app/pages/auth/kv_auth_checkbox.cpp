#include "app/pages/auth/kv_auth_checkbox.h"

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/pages/auth/kv_auth_phone.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv {

// The square itself: filled and ticked when on, an outline when off.
class KvAuthCheckboxBox : public KvButtonBase {
public:
    KvAuthCheckboxBox(const KvAuthCheckbox* owner, int side) : owner_(owner), side_(side) {
        setObjectName(QStringLiteral("authCheckboxBox"));
        setFixedSize(side, side);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = owner_->value();
        p.setPen(QPen(on ? t.accent : t.lineStrong, 1));
        p.setBrush(on ? t.accent : QColor(Qt::transparent));
        p.drawRoundedRect(r, 8, 8);
        if (on) paintKvIcon(p, QRectF(rect()), KvIcon::material(MaterialIcons::check), side_ * 0.85, t.onAccent());
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 8, t.accent);
    }

private:
    const KvAuthCheckbox* owner_;
    int side_;
};

KvAuthCheckbox::KvAuthCheckbox(bool value, int boxSize, QWidget* parent) : KvWidget(parent), value_(value), boxSize_(boxSize) {
    setObjectName(QStringLiteral("authCheckbox"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box_ = new KvAuthCheckboxBox(this, boxSize);
    target_ = new PhoneMinTapTarget(box_, QSize(48, 48), this);
    setFocusProxy(box_);
    setAccessibleDescription(value ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(target_);
    connect(box_, &KvButtonBase::tapped, this, &KvAuthCheckbox::toggle);
    connect(target_, &PhoneMinTapTarget::tapped, this, &KvAuthCheckbox::toggle);
}

QWidget* KvAuthCheckbox::box() const { return box_; }

void KvAuthCheckbox::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    setAccessibleDescription(value ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    box_->update();
}

void KvAuthCheckbox::toggle() { emit changed(!value_); }

} // namespace kv
