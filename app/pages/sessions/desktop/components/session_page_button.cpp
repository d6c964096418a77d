/*
 * Builds the look of a session page button from the accent colour and the primary flag, then makes
 * a button with it. Both kinds share size, type and border width and differ in their colours
 * alone.
 */
#include "app/pages/sessions/desktop/components/session_page_button.h"

#include "app/theme/kv/kv_theme.h"

namespace kv {

KvButtonLook sessionPageButtonLook(bool primary, QColor accent) {
    KvButtonLook look{.radius = 0,
                      .borderWidth = 2,
                      .focusRadius = 2,
                      .text = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}),
                      .padX = 20,
                      .height = 40,
                      .disabledOpacity = 0.45, // waiting for its screen
                      .colorMs = 150};
    if (primary) {
        // The text colour is worked out from the fill, so it follows whatever accent the page
        // passes.
        look.normal = {accent, accent, KvTone::onFill(accent)};
        // Under the pointer only the fill changes, to 90% opacity.
        look.hover = KvButtonColors{withOpacity(accent, 0.9), accent, KvTone::onFill(accent)};
    } else {
        look.normal = {{}, KvTone::pageBorder(), KvColor::ink};
        look.hover = KvButtonColors{KvColor::raised2, KvTone::pageBorder(), KvColor::ink};
    }
    return look;
}

KvButton* sessionPageButton(const QString& label, bool primary, QColor accent, QWidget* parent) {
    auto* b = new KvButton(sessionPageButtonLook(primary, accent), label, {}, parent);
    b->setObjectName(label);
    return b;
}

} // namespace kv
