/*
 * Builds the two desktop looks from a theme and finds the one that applies to a widget. Both
 * builders start from a default KvLook and choose colours by the theme's brightness, and forFamily
 * picks between them. The colours are fixed when the look is built, so a changed theme needs a
 * newly built look.
 */
#include "app/theme/kv/kv_look.h"

#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"

namespace kv {

namespace {
QColor whiteAt(double a) { return withOpacity(argb(0xFFFFFFFF), a); }
QColor blackAt(double a) { return withOpacity(argb(0xFF000000), a); }
} // namespace

// Sets colours and the caption only. Sizes, timings and breakpoints keep the defaults in the
// header, so changing a default there changes this look.
KvLook KvLook::windows(const KvThemeData& theme) {
    const bool dark = theme.colorScheme.brightness == Brightness::dark;
    KvLook l;
    l.family = Family::windows;
    l.stroke = dark ? argb(0xFF3D3D3D) : argb(0xFFE5E5E5);
    l.hover = dark ? whiteAt(0.08) : blackAt(0.04);
    l.selection = dark ? whiteAt(0.12) : blackAt(0.08);
    l.panelFill = withOpacity(dark ? argb(0xFF202020) : argb(0xFFF3F3F3), 0.8);
    l.error = dark ? argb(0xFFFF99A4) : argb(0xFFC42B1C);
    l.sidebarLine = l.stroke;
    l.caption = {.fontSize = 12, .fontWeight = 600, .color = dark ? whiteAt(0.7) : blackAt(0.6), .letterSpacing = 0.02};
    return l;
}

KvLook KvLook::macOS(const KvThemeData& theme) {
    const bool dark = theme.colorScheme.brightness == Brightness::dark;
    // A theme may carry no tokens, as the fallback of KvTheme::of does; the dark set then stands
    // in.
    const KvTokens& t = theme.tokens ? *theme.tokens : KvTokens::dark();
    KvLook l;
    l.family = Family::macOS;
    l.stroke = dark ? whiteAt(0.1) : blackAt(0.1);
    l.hover = dark ? whiteAt(0.05) : blackAt(0.03);
    l.selection = dark ? whiteAt(0.1) : t.raised2;
    l.panelFill = t.surface;
    l.error = theme.colorScheme.error;
    l.sidebarLine = withOpacity(theme.colorScheme.outlineVariant, 0.5);
    l.strokeWidth = 0.5;
    l.radius = 8;
    l.itemRadius = 6;
    l.rowHeight = 28;
    l.spacing = 20;
    l.hoverMs = 100;
    l.controlText = 13;
    l.controlHeight = 28;
    l.toolbarHeight = 52;
    l.toolbarTitleText = 14;
    l.sidePanelSize = 280;
    l.sidebarMaxWidth = 240;
    l.spinnerSize = 24;
    l.buttonIcons = false;
    l.commandShortcuts = true;
    l.halfBatteryFill = 1.0;
    l.caption = {.fontSize = 11, .fontWeight = 600, .color = t.inkMuted, .letterSpacing = 0.5};
    l.titleBarHeight = 52;
    l.switchSize = QSizeF(28, 16);
    // These widths do not rise in order: a window 950 wide passes medium (900) but not narrow
    // (1024).
    l.breakpoints = {.narrow = 1024, .medium = 900, .wide = 1440, .context = 1024};
    return l;
}

KvLook KvLook::forFamily(Family family, const KvThemeData& theme) {
    return family == Family::macOS ? macOS(theme) : windows(theme);
}

const KvLook& KvLook::of(const QWidget* widget) {
    if (const ThemeManager* m = ThemeManager::of(widget)) return m->look();
    if (const ThemeManager* app = ThemeManager::application()) return app->look();
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const KvLook fallback = windows(KvTheme::of(nullptr));
    return fallback;
}

} // namespace kv
