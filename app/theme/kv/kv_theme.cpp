/*
 * Derives the theme data, text styles, spacing and Qt palette from colour tokens and from the
 * width of a widget's window. KvTheme::build turns a token set into a full KvThemeData, and
 * KvTheme::of returns the one held by the widget's ThemeManager or else a dark fallback. The
 * size-dependent helpers go from displayWidth to a ScreenType and use it to index a table. The
 * Korvane namespaces combine fixed values with the same styles, theme and tokens.
 */
#include "app/theme/kv/kv_theme.h"

#include "app/theme/kv/theme_manager.h"

#include <QWidget>
#include <algorithm>
#include <array>

namespace kv {

namespace {
// Design names, not installed families: KvFonts::resolveFamily compares them letter for letter, so
// a renamed one must be renamed there too.
const QString kBarlow = QStringLiteral("Barlow");
const QString kCondensed = QStringLiteral("BarlowCondensed");
const QString kMono = QStringLiteral("KvMono");
} // namespace

namespace KvTheme {

TextStyle sans(std::optional<double> fontSize, std::optional<int> fontWeight, std::optional<QColor> color,
               std::optional<double> height, std::optional<double> letterSpacing) {
    TextStyle s;
    s.family = kBarlow;
    s.fontSize = fontSize;
    s.fontWeight = fontWeight;
    s.color = color;
    s.height = height;
    s.letterSpacing = letterSpacing;
    return s;
}

// The size given is nominal: label(10) yields font size 11 with letter spacing 0.5, and label(12)
// yields 13 with 0.6.
TextStyle label(double size, std::optional<QColor> color) {
    TextStyle s;
    s.family = kBarlow;
    s.fontSize = size + 1;
    s.fontWeight = 600;
    s.letterSpacing = size * 0.05;
    s.color = color;
    return s;
}

// The condensed face is set 15 % larger than asked, so size 48 becomes 55.2. Tabular figures give
// digits equal widths, which keeps changing numbers from shifting.
TextStyle display(const QColor& color, double size) {
    TextStyle s;
    s.family = kCondensed;
    s.fontSize = size * 1.15;
    s.fontWeight = 600;
    s.color = color;
    s.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()};
    return s;
}

// Picks the face from the request. Tabular figures, or a size of at least 20 with a weight of at
// least 700, select the condensed face; an absent size counts as 0 and an absent weight as 400.
// Size 24 at weight 700 becomes condensed 27.6 at weight 600, while 18 at 700 stays Barlow as
// asked. The condensed branch drops the requested weight and letter spacing.
TextStyle sansStyle(const StyleArgs& a) {
    const bool tabular = a.fontFeatures && a.fontFeatures->contains(FontFeature::tabularFigures());
    const bool condensed = tabular || (a.fontSize.value_or(0) >= 20 && a.fontWeight.value_or(400) >= 700);
    TextStyle s;
    s.fontSize = a.fontSize;
    s.color = a.color;
    s.height = a.height;
    if (condensed) {
        s.family = kCondensed;
        if (s.fontSize) s.fontSize = *s.fontSize * 1.15;
        s.fontWeight = 600;
        // A caller's own feature list is kept as it is; tabular figures are added only when no
        // list was given.
        s.fontFeatures = a.fontFeatures ? a.fontFeatures : QList<FontFeature>{FontFeature::tabularFigures()};
        return s;
    }
    s.family = kBarlow;
    s.fontWeight = a.fontWeight;
    s.letterSpacing = a.letterSpacing;
    s.fontFeatures = a.fontFeatures;
    return s;
}

// Widely spaced requests are served by Barlow instead of the mono face: spacing of 1.0 or more is
// cut to 40 % and the weight fixed at 600, so 1.5 becomes 0.6. Narrower or absent spacing keeps
// the mono family and the caller's values.
TextStyle monoStyle(const StyleArgs& a) {
    TextStyle s;
    s.fontSize = a.fontSize;
    s.color = a.color;
    s.height = a.height;
    s.fontFeatures = a.fontFeatures;
    if (a.letterSpacing.value_or(0) >= 1.0) {
        s.family = kBarlow;
        s.fontWeight = 600;
        s.letterSpacing = *a.letterSpacing * 0.4;
        return s;
    }
    s.family = kMono;
    s.fontWeight = a.fontWeight;
    s.letterSpacing = a.letterSpacing;
    return s;
}

// Fills the colour scheme first, then the text theme, then the component styles. Apart from fixed
// white, black and transparent, colours come from t, so a new token set needs no change here.
KvThemeData build(const KvTokens& t) {
    KvThemeData d;
    const QColor white = argb(0xFFFFFFFF);
    const QColor black = argb(0xFF000000);
    d.brightness = t.brightness;
    auto& c = d.colorScheme;
    c.brightness = t.brightness;
    c.primary = c.secondary = t.accent;
    c.onPrimary = c.onSecondary = white;
    c.error = t.red;
    c.onError = white;
    c.surface = t.surface;
    c.onSurface = t.ink;
    c.secondaryContainer = t.accent;
    c.onSecondaryContainer = white;
    c.tertiary = t.amber;
    c.onTertiary = black;
    c.surfaceContainerLowest = t.background;
    c.surfaceContainerLow = t.surface;
    c.surfaceContainer = c.surfaceContainerHigh = t.raised;
    c.surfaceContainerHighest = t.raised2;
    c.outline = t.lineStrong;
    c.outlineVariant = t.line;
    d.scaffoldBackground = d.canvas = t.background;
    d.divider = t.line;
    d.tokens = t;

    auto& x = d.textTheme;
    x.displayLarge = display(t.ink, 48);
    x.displayMedium = display(t.ink, 36);
    x.displaySmall = display(t.ink, 28);
    // Headlines call sans and not sansStyle, so 24 at weight 800 stays Barlow and is not switched
    // to the enlarged condensed face.
    x.headlineLarge = sans(24, 800, t.ink);
    x.headlineMedium = sans(20, 700, t.ink);
    x.headlineSmall = sans(18, 700, t.ink);
    x.titleLarge = sans(16, 700, t.ink);
    x.titleMedium = sans(14, 600, t.ink);
    x.titleSmall = sans(12, 600, t.ink);
    x.bodyLarge = sans(15, {}, t.ink);
    x.bodyMedium = sans(14, {}, t.ink);
    x.bodySmall = sans(12, {}, t.inkMuted);
    x.labelLarge = label(12, t.ink);
    x.labelMedium = label(10, t.inkMuted);
    x.labelSmall = label(10, t.inkSubtle);

    // The brace lists here fill the component structs by position, so their order must follow the
    // order of the struct fields. The black is stronger on a dark theme, 0.5 against 0.12.
    d.card = {t.surface, withOpacity(black, t.isDark() ? 0.5 : 0.12), t.line, 1, 8};
    d.appBar = {t.surface, t.ink, 0, sans(16, 700, t.ink, {}, 0.5)};
    d.input.label = label(10, t.inkMuted);
    d.input.hint = sans(14, {}, t.inkSubtle);
    d.input.fill = t.surface;
    d.input.border = t.lineStrong;
    d.input.focusedBorder = t.accent;
    d.input.errorBorder = t.red;
    // The colour is left unset because filled, outlined and text buttons each get their own
    // foreground below.
    d.button.text = sans(12, 700, {}, {}, 0.96);
    d.button.filledBackground = t.accent;
    d.button.filledForeground = t.onAccent();
    d.button.filledBorder = t.accent;
    d.button.outlinedForeground = t.ink;
    d.button.outlinedBorder = t.lineStrong;
    d.button.textForeground = t.ink;
    d.chip = {Qt::transparent, t.accent, white, t.lineStrong, label(10, t.inkMuted), label(10, white), 6};
    d.segmented = {t.accent, t.surface, white, t.inkMuted, t.lineStrong, label(11), 6};
    d.dialog = {t.surface, t.line, 8};
    d.bottomSheet = {t.surface, 8};
    d.snackBar = {t.raised2, sans(13, {}, t.ink), 6};
    d.tabBar = {t.accent, t.ink, t.inkSubtle, 2, label(11)};
    d.icon = {18, t.ink};
    return d;
}

KvThemeData dark() { return build(KvTokens::dark()); }
KvThemeData light() { return build(KvTokens::light()); }

const KvThemeData& of(const QWidget* widget) {
    if (const ThemeManager* m = ThemeManager::of(widget)) return m->theme();
    static const KvThemeData fallback = [] {
        KvThemeData d = build(KvTokens::dark());
        // The fallback keeps its colours but has no tokens, so readers of theme.tokens must handle
        // the empty case, as KvLook::macOS does.
        d.tokens.reset();
        return d;
    }();
    return fallback;
}

} // namespace KvTheme

namespace ResponsiveHelper {
// The lower bounds are inclusive: 599 is mobile, 600 to just under 1024 is tablet, and 1024 is
// desktop.
ScreenType screenTypeForWidth(double width) {
    if (width < 600) return ScreenType::mobile;
    if (width >= 1024) return ScreenType::desktop;
    return ScreenType::tablet;
}
ScreenType getScreenType(const QWidget* context) { return screenTypeForWidth(displayWidth(context)); }
bool isDesktop(const QWidget* context) { return getScreenType(context) == ScreenType::desktop; }
} // namespace ResponsiveHelper

namespace AppSpacing {
double forScreen(ScreenType type, AppSpacingSize step) {
    // Rows are indexed by the integer value of ScreenType and columns by that of AppSpacingSize,
    // so the order of both enums is part of this table. Row 1, column 2 gives 16.
    static constexpr double table[3][6] = {
        {4, 8, 12, 16, 24, 32}, {6, 10, 16, 20, 32, 40}, {8, 12, 20, 24, 40, 48}};
    return table[int(type)][int(step)];
}
double responsive(const QWidget* context, AppSpacingSize step) {
    return forScreen(ResponsiveHelper::getScreenType(context), step);
}
} // namespace AppSpacing

// Measures the top-level window and not the widget, so a narrow panel in a wide window still
// counts as desktop. A null context gives a default QSizeF, whose width is -1, and
// screenTypeForWidth therefore reports mobile.
QSizeF displaySize(const QWidget* context) {
    if (!context) return {};
    const QWidget* w = context->window();
    return QSizeF(w->size());
}

double displayWidth(const QWidget* context) { return displaySize(context).width(); }

// Reduces the scaler to one factor, measured at size 14, and keeps it between 1 and max. If 14
// scales to 21 the factor is 1.5, and a max of 1.3 caps it at 1.3; a factor below 1 is raised to
// 1. The inner std::max keeps the upper bound from falling below the lower one, which std::clamp
// does not allow.
TextScaler cappedTextScaler(const TextScaler& scaler, double max) {
    return TextScaler{std::clamp(scaler.scale(14) / 14.0, 1.0, std::max(1.0, max))};
}

namespace AppTypography {

// Styles pass through sansStyle, so its condensed rule applies: row 0 at 48 and weight 700 comes
// out as condensed 55.2 at weight 600, while row 2 at weight 600 stays Barlow even at size 24.
const TextStyle& forScreen(Role role, ScreenType type) {
    struct Row { double sizes[3]; int weight; double height; };
    static constexpr Row rows[6] = {
        {{32, 40, 48}, 700, 1.2}, {{24, 28, 32}, 700, 1.3}, {{18, 20, 24}, 600, 1.4},
        {{14, 15, 16}, 400, 1.5}, {{12, 13, 14}, 400, 1.4}, {{10, 11, 12}, 400, 1.3}};
    // Slots are filled on first use and not replaced, so returned references stay valid. Caching
    // works across theme changes because the styles carry no colour; the caller has to add one.
    static std::array<std::array<std::optional<TextStyle>, 3>, 6> cache;
    auto& slot = cache[int(role)][int(type)];
    if (!slot) {
        const Row& r = rows[int(role)];
        slot = KvTheme::sansStyle({.fontSize = r.sizes[int(type)], .fontWeight = r.weight, .height = r.height});
    }
    return *slot;
}

const TextStyle& display(const QWidget* c) { return forScreen(Role::display, ResponsiveHelper::getScreenType(c)); }
const TextStyle& heading1(const QWidget* c) { return forScreen(Role::heading1, ResponsiveHelper::getScreenType(c)); }
const TextStyle& heading3(const QWidget* c) { return forScreen(Role::heading3, ResponsiveHelper::getScreenType(c)); }
const TextStyle& body(const QWidget* c) { return forScreen(Role::body, ResponsiveHelper::getScreenType(c)); }
const TextStyle& small(const QWidget* c) { return forScreen(Role::small, ResponsiveHelper::getScreenType(c)); }
const TextStyle& extraSmall(const QWidget* c) { return forScreen(Role::extraSmall, ResponsiveHelper::getScreenType(c)); }
TextStyle bodyBold(const QWidget* c) { return body(c).copyWith({.fontWeight = 600}); }

} // namespace AppTypography

namespace KorvaneTypography {
namespace {
// Size and weight are applied after sansStyle or monoStyle has chosen the family from empty
// arguments. The condensed rule therefore does not act here, and headlineLarge at 32 and weight
// 700 stays Barlow.
TextStyle make(const TextStyle& base, double size, int weight, double height, double spacing, const QColor& color) {
    return base.copyWith({.fontSize = size, .fontWeight = weight, .color = color, .letterSpacing = spacing, .height = height});
}
} // namespace
TextStyle labelSmall(const QColor& c) { return make(KvTheme::monoStyle(), 11, 500, 1.35, 0.5, c); }
TextStyle bodySmall(const QColor& c) { return make(KvTheme::sansStyle(), 12, 400, 1.4, 0.4, c); }
TextStyle bodyMedium(const QColor& c) { return make(KvTheme::sansStyle(), 14, 400, 1.45, 0.25, c); }
TextStyle bodyLarge(const QColor& c) { return make(KvTheme::sansStyle(), 16, 400, 1.5, 0.5, c); }
TextStyle titleMedium(const QColor& c) { return make(KvTheme::sansStyle(), 16, 600, 1.5, 0.15, c); }
// Has a fixed colour that does not follow the theme: black with alpha 0xDE, which is 222 of 255 or
// about 87 %.
TextStyle headlineSmall() { return make(KvTheme::sansStyle(), 24, 600, 1.35, 0, argb(0xDE000000)); }
TextStyle headlineLarge(const QColor& c) { return make(KvTheme::sansStyle(), 32, 700, 1.25, 0, c); }
TextStyle displayMedium() { return make(KvTheme::sansStyle(), 45, 900, 1.15, -0.25, argb(0xFFFFFFFF)); }
} // namespace KorvaneTypography

namespace KorvaneColors {
// Asks the theme and not the tokens, so it also works on the fallback theme, where it returns
// true.
bool isDarkMode(const QWidget* c) { return KvTheme::of(c).colorScheme.brightness == Brightness::dark; }
QColor getMacOSBackground(const QWidget* c) { return KvTokens::of(c).background; }
QColor getPrimary(const QWidget* c) { return KvTokens::of(c).accent; }
} // namespace KorvaneColors

namespace KorvaneTheme {
// These three pairs are fixed colours chosen by brightness alone; editing the tokens does not
// change them.
QColor getBorderColor(const QWidget* c) { return KorvaneColors::isDarkMode(c) ? argb(0xFF333333) : argb(0xFFD1D5DB); }
QColor getTextColor(const QWidget* c) { return KorvaneColors::isDarkMode(c) ? argb(0xFFE5E5E5) : argb(0xFF0D0F12); }
QColor getSurface(const QWidget* c) { return KorvaneColors::isDarkMode(c) ? argb(0xFF262626) : argb(0xFFFFFFFF); }
} // namespace KorvaneTheme

QPalette kvPalette(const KvTokens& t) {
    QPalette p;
    // Setting a colour for one group leaves the others alone, so the roles are written for all
    // three. Only WindowText, Text and ButtonText differ when disabled, where they use the subtler
    // ink.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, t.background);
        p.setColor(g, QPalette::Base, t.background);
        p.setColor(g, QPalette::AlternateBase, t.surface);
        p.setColor(g, QPalette::ToolTipBase, t.raised);
        p.setColor(g, QPalette::ToolTipText, t.ink);
        p.setColor(g, QPalette::WindowText, off ? t.inkSubtle : t.ink);
        p.setColor(g, QPalette::Text, off ? t.inkSubtle : t.ink);
        p.setColor(g, QPalette::ButtonText, off ? t.inkSubtle : t.ink);
        p.setColor(g, QPalette::BrightText, t.ink);
        p.setColor(g, QPalette::Button, t.surface);
        p.setColor(g, QPalette::Highlight, t.accent);
        p.setColor(g, QPalette::HighlightedText, t.onFill(t.accent));
        // Worked out against the background token because Base, the fill behind entry text, uses
        // that same token; the two should change together.
        p.setColor(g, QPalette::PlaceholderText, t.hint(t.background));
        p.setColor(g, QPalette::Link, t.accent);
        p.setColor(g, QPalette::LinkVisited, t.accent);
        p.setColor(g, QPalette::Light, t.raised2);
        p.setColor(g, QPalette::Midlight, t.raised);
        p.setColor(g, QPalette::Mid, t.lineStrong);
        p.setColor(g, QPalette::Dark, t.line);
        p.setColor(g, QPalette::Shadow, QColor(0, 0, 0));
    }
    return p;
}

} // namespace kv
