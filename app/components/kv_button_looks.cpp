/*
 * Builds the button looks and the colour tones they are made of. A tone wraps a function from
 * widget and tokens to a colour. A derived tone holds copies of its source tones and resolves
 * those first, so theme colours are looked up when resolve() runs, and a tone can outlive the ones
 * it was made from. The look builders then fill plain value structs with such tones: one varies
 * the normal colours of a single base look, the other sets shared defaults that each case
 * overrides, so later assignments win.
 */
#include "app/components/kv_button_looks.h"

#include "app/components/brutalist_style.h"
#include "app/theme/kv/kv_theme.h"

namespace kv {

// Captures the role, not a colour, so the same tone follows whichever tokens are passed to
// resolve().
KvTone::KvTone(KvColor role) : resolve_([role](const QWidget*, const KvTokens& t) { return t.color(role); }) {}

KvTone::KvTone(const QColor& fixed) : resolve_([fixed](const QWidget*, const KvTokens&) { return fixed; }) {}

KvTone KvTone::opacity(double o) const {
    // The init capture copies this tone; capturing the pointer instead would dangle when called on
    // a temporary, as in KvTone(KvColor::red).opacity(0.4).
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
    // Ignores the tokens and asks the theme through the widget, which is why resolvers receive
    // both.
    return KvTone([](const QWidget* w, const KvTokens&) { return KorvaneTheme::getBorderColor(w); });
}

QColor KvTone::resolve(const QWidget* widget, const KvTokens& tokens) const {
    // An unset tone, written {} in the looks below, has no resolver; calling an empty
    // std::function would throw, so it gives transparent here. Derived tones may therefore wrap an
    // unset one without a check.
    return resolve_ ? resolve_(widget, tokens) : QColor(Qt::transparent);
}

namespace KvButtonLooks {

KvButtonLook variant(KvButtonVariant v) {
    // Designated initialisers must keep the order in which KvButtonLook declares its fields. No
    // state but normal gets colours, so the others fall back to it, and hover and press show
    // through the ink opacities alone.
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

KvButtonLook style(KvButtonStyle s) {
    const auto label = [](double size, double spacing) { return KvTheme::sans(size, 800, {}, 1.0, spacing); };
    // Shared defaults for the filled and outlined styles; the text and brutalist cases below undo
    // several of them, so a change here has to be checked against each case.
    KvButtonLook look;
    look.radius = 6;
    look.placeByMeasure = true;
    look.minimumIsHint = false;
    look.colorMs = 120;
    // With colorMs at 120 the fill and border ease to their new colours while the label and icon
    // switch at once.
    look.animateInk = false;
    look.antialias = false;
    look.iconGap = 6;
    look.spinnerSize = 14;
    const KvButtonColors outlinedDisabled{KvColor::background, KvColor::line, KvColor::inkSubtle};
    // The helpers write into the local look by reference and replace only its state colours, so
    // sizes and flags set before or after the call are kept.
    const auto filled = [&look](KvColor base) {
        look.normal = {base, {}, KvTone::onFill(base)};
        look.hover = KvButtonColors{KvTone(base).opacity(0.9), {}, KvTone::onFill(base)};
        look.disabled = KvButtonColors{KvColor::lineStrong, {}, KvColor::inkSubtle};
    };
    const auto outlined = [&look, &outlinedDisabled] {
        look.normal = {KvColor::background, KvColor::lineStrong, KvColor::ink};
        look.hover = KvButtonColors{KvColor::surface, KvColor::accent, KvColor::ink};
        look.disabled = outlinedDisabled;
    };
    switch (s) {
    case KvButtonStyle::primary:
        filled(KvColor::accent);
        look.text = label(11, 1.32);
        look.iconSize = 13;
        look.padX = 14;
        look.padY = 9;
        // Reads the padding just set, so it must follow padX and padY; a later change to either
        // would not reach the inset.
        look.contentInset = QSizeF(look.padX, look.padY);
        look.busySize = KvBusySize::spinner;
        break;
    case KvButtonStyle::secondary:
    case KvButtonStyle::secondaryCompact: {
        const bool compact = s == KvButtonStyle::secondaryCompact;
        const double size = compact ? 10 : 11;
        outlined();
        // Spacing is 12% of the font size: 10 gives 1.2 when compact, 11 gives 1.32, the same as
        // the primary label.
        look.text = label(size, size * 0.12);
        look.iconSize = compact ? 12 : 13;
        look.padX = compact ? 10 : 14;
        look.padY = compact ? 5 : 8;
        look.contentInset = QSizeF(look.padX, look.padY);
        break;
    }
    case KvButtonStyle::text:
    case KvButtonStyle::textBold: {
        // Placed on the page background or on a section's surface: readable on both.
        const auto readable = [](KvColor tone) {
            // The tone is adjusted for the background first, and that result is then adjusted for
            // the surface.
            return KvTone::readableOn(KvTone::readableOn(tone, KvColor::background), KvColor::surface);
        };
        look.normal = {{}, {}, readable(KvColor::accent)};
        look.hover = KvButtonColors{kvTone(KvColor::accent, 0.08), {}, readable(KvColor::accent)};
        look.focused = KvButtonColors{kvTone(KvColor::accent, 0.16), {}, readable(KvColor::accent)};
        look.disabled = KvButtonColors{{}, {}, readable(KvColor::inkSubtle)};
        look.radius = 4;
        look.text = KvTheme::sansStyle({.fontSize = 13, .fontWeight = s == KvButtonStyle::textBold ? 700 : 600});
        look.placeByMeasure = false;
        look.padX = 8;
        look.padY = 5;
        look.minHeight = 28;
        // The look's default focus colour is the accent; clearing it turns the ring off, leaving
        // the 0.16 accent fill to show keyboard focus.
        look.focusColor.reset();
        look.colorMs = 0;
        look.antialias = true;
        look.spinnerSize = 16;
        look.spinnerColor = KvTone(KvColor::accent);
        break;
    }
    case KvButtonStyle::dialogPrimary:
    case KvButtonStyle::dialogDestructive:
    case KvButtonStyle::dialogSecondary:
        if (s == KvButtonStyle::dialogSecondary) {
            outlined();
            // A busy secondary button keeps its label and just takes no press.
            look.busySpinner = false;
        } else {
            filled(s == KvButtonStyle::dialogDestructive ? KvColor::red : KvColor::accent);
            // Busy, the button takes the larger of its content and the spinner, so a short label
            // cannot make it smaller than the spinner needs.
            look.busySize = KvBusySize::atLeastSpinner;
        }
        look.text = label(11, 1.32);
        look.placeByMeasure = false;
        look.padX = 16;
        look.padY = 9;
        break;
    case KvButtonStyle::brutalistPrimary:
    case KvButtonStyle::brutalistSecondary: {
        const KvTone accent(BrutalistStyle::accent());
        look.radius = BrutalistStyle::kRadius;
        look.text = BrutalistStyle::buttonStyle();
        look.height = 44;
        look.padX = 16;
        look.colorMs = BrutalistStyle::kButtonMs;
        look.antialias = true;
        look.focusInset = 1;
        look.placeByMeasure = false;
        if (s == KvButtonStyle::brutalistPrimary) {
            // The label reads on the fill as painted over the surface (white where it contrasts enough).
            look.normal = {accent, {}, {}};
            look.hover = KvButtonColors{accent.opacity(0.9), {}, {}};
            look.disabled = KvButtonColors{accent.opacity(0.4), {}, {}};
            // The ink entries above are left unset because this flag derives the content colour
            // from the fill as shown, including the 0.9 and 0.4 opacities.
            look.inkOnShownFill = true;
            look.focusInInk = true;
            look.leadSlot = true;
            look.iconSize = 14;
            look.iconGap = 8;
            look.spinnerSize = 14;
            // Room for both paddings, the lead slot, its gap and 24 of label: 2 * 16 + 14 + 8 + 24
            // = 78 wide. It uses the icon values, so it must stay after them.
            look.minimum = QSize(int(2 * look.padX + look.iconSize + look.iconGap + 24), 44);
        } else {
            look.normal = {{}, KvTone::pageBorder(), KvColor::ink};
            look.hover = KvButtonColors{{}, accent, KvTone::readableOn(accent, KvColor::surface)};
            look.disabled = KvButtonColors{{}, KvTone::pageBorder().opacity(0.4), kvTone(KvColor::inkMuted, 0.5)};
            look.borderWidth = 1.5;
            look.focusColor = accent;
            look.animateInk = true;
            // Leaves 12 free at each side; with ellipsis on, a lone label in a button 100 wide is
            // cut to fit 76.
            look.contentInset = QSizeF(12, 0);
            look.ellipsis = true;
            look.minimum = QSize(56, 44);
        }
        break;
    }
    }
    return look;
}

} // namespace KvButtonLooks

} // namespace kv
