#include "app/components/kv_button_looks.h"

#include "app/theme/kv/kv_theme.h"

namespace kv {

KvTone::KvTone(KvColor role) : resolve_([role](const QWidget*, const KvTokens& t) { return t.color(role); }) {}

KvTone::KvTone(const QColor& fixed) : resolve_([fixed](const QWidget*, const KvTokens&) { return fixed; }) {}

KvTone KvTone::opacity(double o) const {
    return KvTone([base = *this, o](const QWidget* w, const KvTokens& t) { return withOpacity(base.resolve(w, t), o); });
}

KvTone KvTone::onFill(const KvTone& fill) {
    return KvTone([fill](const QWidget* w, const KvTokens& t) { return t.onFill(fill.resolve(w, t)); });
}

KvTone KvTone::readableOn(const KvTone& tone, const KvTone& bg) {
    return KvTone([tone, bg](const QWidget* w, const KvTokens& t) { return t.readable(tone.resolve(w, t), bg.resolve(w, t)); });
}

KvTone KvTone::mix(const KvTone& a, const KvTone& b, double f) {
    return KvTone([a, b, f](const QWidget* w, const KvTokens& t) { return mixColor(a.resolve(w, t), b.resolve(w, t), f); });
}

KvTone KvTone::pageBorder() {
    return KvTone([](const QWidget* w, const KvTokens&) { return KorvaneTheme::getBorderColor(w); });
}

QColor KvTone::resolve(const QWidget* widget, const KvTokens& tokens) const {
    return resolve_ ? resolve_(widget, tokens) : QColor(Qt::transparent);
}

namespace KvButtonLooks {

KvButtonLook variant(KvButtonVariant v) {
    KvButtonLook look{.radius = 8,
                      .hoverInk = 0.04,
                      .pressedInk = 0.12,
                      .text = KvTheme::sans(12, 700, {}, 1.0, 0.96),
                      .uppercase = true,
                      .iconSize = 14,
                      .iconGap = 8,
                      .placeByMeasure = true,
                      .padX = 14,
                      .padY = 8};
    switch (v) {
    case KvButtonVariant::primary: look.normal = {KvColor::accent, KvColor::accent, KvTone::onFill(KvColor::accent)}; break;
    case KvButtonVariant::ghost: look.normal = {{}, KvColor::lineStrong, KvColor::ink}; break;
    case KvButtonVariant::danger: look.normal = {{}, KvTone(KvColor::red).opacity(0.4), KvColor::red}; break;
    }
    return look;
}

} // namespace KvButtonLooks

} // namespace kv
