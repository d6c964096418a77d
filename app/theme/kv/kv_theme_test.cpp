/*
 * Pins the theme layer to expected numbers: token colours, contrast choices, blends, shadows, risk
 * bands, text styles, breakpoints and the theme each widget resolves to. Expectations are literals
 * or the token sets themselves, so a changed colour or size has to be changed here too. Tests that
 * need a theme put a ThemeManager on a root widget and read it back through the of() lookups on
 * that root or its children. A mode change starts a blend, so those tests set the animation's time
 * by hand, with no event loop, before they read the final colours.
 */
#include "app/models/acwr_risk.h"
#include "app/theme/kv/kv_design_enums.h"
#include "app/theme/kv/kv_fonts.h"
#include "app/theme/kv/kv_look.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/kv_tokens.h"
#include "app/theme/kv/theme_manager.h"

#include <cmath>
#include <QFileDialog>
#include <QFontInfo>
#include <QMenu>
#include <QVariantAnimation>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Expected ARGB values of one role in both sets, alpha first. The numbers are written out again
// instead of being read from KvTokens, so an accidental edit of a set shows up as a mismatch.
struct TokenRow { KvColor role; quint32 dark; quint32 light; };
const TokenRow kTokenRows[] = {
    {KvColor::background, 0xFF0D0F12, 0xFFF3F4F6}, {KvColor::surface, 0xFF15181C, 0xFFFFFFFF},
    {KvColor::raised, 0xFF1C2025, 0xFFF7F8FA},     {KvColor::raised2, 0xFF23282E, 0xFFEEF0F3},
    {KvColor::line, 0xFF262B32, 0xFFE1E4E9},       {KvColor::lineStrong, 0xFF323840, 0xFFD3D7DD},
    {KvColor::ink, 0xFFF2F3F5, 0xFF111317},        {KvColor::inkMuted, 0xFFA6ABB3, 0xFF575D66},
    {KvColor::inkSubtle, 0xFF8A9099, 0xFF636A73},  {KvColor::accent, 0xFFFF4A3D, 0xFFD6342B},
    {KvColor::accentDim, 0xFFC7362C, 0xFFA91F18},  {KvColor::teal, 0xFF00FFD9, 0xFF0891B2},
    {KvColor::red, 0xFFEE4A78, 0xFFCF2E61},        {KvColor::amber, 0xFFF9B43C, 0xFFB87400},
    {KvColor::green, 0xFF3CD39E, 0xFF059669},      {KvColor::blue, 0xFF60A5FA, 0xFF2563EB},
    {KvColor::violet, 0xFFA78BFA, 0xFF7C3AED},     {KvColor::focus, 0xFF60A5FA, 0xFF2563EB},
};

} // namespace

// Reads each colour through color(role), which covers the role-to-field switch as well as the
// stored values: two swapped cases in the switch would fail here. The number printed on failure is
// the role's enum value.
TEST(KvTokens, BothSetsHoldTheTableValues) {
    for (const auto& row : kTokenRows) {
        EXPECT_EQ(KvTokens::dark().color(row.role).rgba(), row.dark) << int(row.role);
        EXPECT_EQ(KvTokens::light().color(row.role).rgba(), row.light) << int(row.role);
    }
    EXPECT_EQ(KvTokens::dark().brightness, Brightness::dark);
    EXPECT_EQ(KvTokens::light().brightness, Brightness::light);
}

// The dark set chooses between white and pure black, the light set between white and its own ink,
// 0xFF111317. That is why the light green, amber and teal fills expect lightInk and not black.
TEST(KvTokens, OnFillPicksTheContrastingText) {
    const KvTokens& d = KvTokens::dark();
    const KvTokens& l = KvTokens::light();
    struct Case { const KvTokens* set; KvColor fill; quint32 expected; };
    const quint32 white = 0xFFFFFFFF, black = 0xFF000000, lightInk = 0xFF111317;
    const Case cases[] = {
        {&d, KvColor::accent, black},     {&d, KvColor::red, black},       {&d, KvColor::amber, black},
        {&d, KvColor::green, black},      {&d, KvColor::blue, black},      {&d, KvColor::teal, black},
        {&d, KvColor::violet, black},     {&d, KvColor::background, white}, {&d, KvColor::surface, white},
        {&d, KvColor::accentDim, white},  {&l, KvColor::accent, white},    {&l, KvColor::red, white},
        {&l, KvColor::blue, white},       {&l, KvColor::violet, white},    {&l, KvColor::green, lightInk},
        {&l, KvColor::amber, lightInk},   {&l, KvColor::teal, lightInk},   {&l, KvColor::surface, lightInk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.set->onFill(c.set->color(c.fill)).rgba(), c.expected)
            << (c.set->isDark() ? "dark " : "light ") << int(c.fill);
    // onAccent() has to agree with onFill() on the accent, which the first case of the table
    // expects to be black.
    EXPECT_EQ(d.onAccent().rgba(), black);
}

TEST(KvTokens, OnFillTieGoesToWhite) {
    // The fill whose contrast against white equals its contrast against black: L = sqrt(1.05*0.05) - 0.05.
    // Search the grey whose two contrasts are closest and check the rule at an exact tie.
    const QColor white(0xFF, 0xFF, 0xFF), black(0, 0, 0);
    // Runs over all 256 greys and applies the rule with >=, so equal contrasts count for white.
    // The dark set is used because its other candidate is pure black; the light set would compare
    // against its ink and switch at a different grey.
    for (int v = 0; v < 256; ++v) {
        const QColor grey(v, v, v);
        const double cw = KvTokens::contrast(white, grey), cb = KvTokens::contrast(black, grey);
        const quint32 expected = cw >= cb ? 0xFFFFFFFF : 0xFF000000;
        EXPECT_EQ(KvTokens::dark().onFill(grey).rgba(), expected) << v;
    }
    // The two ends of the ratio: a colour against itself gives 1, and white on black gives (1 +
    // 0.05) / (0 + 0.05) = 21.
    EXPECT_DOUBLE_EQ(KvTokens::contrast(white, white), 1.0);
    EXPECT_NEAR(KvTokens::contrast(white, black), 21.0, 1e-9);
}

// Colours blend gradually but brightness is one of two values, so it has to flip at a fixed point.
// 0.5 already belongs to the target and 0.49 still to the start.
TEST(KvTokens, LerpBlendsChannelsAndSwitchesBrightnessAtHalf) {
    const KvTokens& d = KvTokens::dark();
    const KvTokens& l = KvTokens::light();
    EXPECT_EQ(d.lerp(l, 0.5).brightness, Brightness::light);
    EXPECT_EQ(d.lerp(l, 0.49).brightness, Brightness::dark);
    // At 0 the whole set compares equal, brightness included, because the blend hands back the
    // start colours untouched instead of recomputing them.
    EXPECT_EQ(d.lerp(l, 0.0), d);
    EXPECT_EQ(d.lerp(l, 1.0).background.rgba(), l.background.rgba());
    const QColor mid = d.lerp(l, 0.5).background;
    // Compared as fractions with a small tolerance, since the blended channel is rounded when
    // QColor stores it.
    EXPECT_NEAR(mid.redF(), (d.background.redF() + l.background.redF()) / 2, 1e-3);
    EXPECT_NEAR(mid.blueF(), (d.background.blueF() + l.background.blueF()) / 2, 1e-3);
    // With no target set there is nothing to blend towards, so the start set comes back even at
    // 0.7.
    EXPECT_EQ(d.lerp(nullptr, 0.7), d);
}

TEST(KvTokens, MixColorClampsTheBlendFactor) {
    // The widgets' hover blends and the theme cross-fade share this one blend; an overshooting
    // curve (t past 1 or below 0) stays at the end colour instead of running past it.
    const QColor a = argb(0x80204060), b = argb(0xFFA0C0E0);
    // The start colour is half transparent, so the end cases also show that alpha is kept along
    // with the channels. NaN has to give the start colour.
    struct Case { double t; quint32 expected; };
    const Case cases[] = {
        {-0.5, 0x80204060}, {0.0, 0x80204060}, {1.0, 0xFFA0C0E0}, {1.5, 0xFFA0C0E0}, {std::nan(""), 0x80204060},
    };
    for (const Case& c : cases) EXPECT_EQ(mixColor(a, b, c.t).rgba(), c.expected) << c.t;
    const QColor mid = mixColor(a, b, 0.5);
    // Halfway between 0x20 and 0xA0 is 0x60. Alpha blends by the same factor: 0x80 is about 0.50,
    // so the middle is about 0.75.
    EXPECT_EQ(mid.red(), 0x60);
    EXPECT_NEAR(mid.alphaF(), (a.alphaF() + 1.0) / 2, 1e-3);
    // The token cross-fade at an overshoot gives the target set exactly.
    EXPECT_EQ(KvTokens::dark().lerp(KvTokens::light(), 1.2).accent.rgba(), KvTokens::light().accent.rgba());
}

// Offsets and blur are the same for both sets; the base colour and the opacities depend on
// brightness. The order counts, as the tests read the tight layer at index 0 and the wide one at
// index 1.
TEST(KvTokens, CardShadowByBrightness) {
    const auto dark = KvShape::cardShadow(KvTokens::dark());
    ASSERT_EQ(dark.size(), 2);
    EXPECT_EQ(dark[0].offset, QPointF(0, 1));
    EXPECT_EQ(dark[0].blurRadius, 2);
    EXPECT_EQ(dark[0].color.rgb(), QColor(0, 0, 0).rgb());
    // The tolerance of 0.003 is less than one 8-bit alpha step (1/255, about 0.0039), so it allows
    // for rounding but not for a visibly different opacity.
    EXPECT_NEAR(dark[0].color.alphaF(), 0.35, 0.003);
    EXPECT_EQ(dark[1].offset, QPointF(0, 4));
    EXPECT_EQ(dark[1].blurRadius, 14);
    EXPECT_NEAR(dark[1].color.alphaF(), 0.22, 0.003);
    const auto light = KvShape::cardShadow(KvTokens::light());
    // The light shadow is tinted with the dark ink colour instead of black, and is much fainter:
    // 0.05 and 0.06 against 0.35 and 0.22.
    EXPECT_EQ(light[0].color.rgb(), argb(0xFF111317).rgb());
    EXPECT_NEAR(light[0].color.alphaF(), 0.05, 0.003);
    EXPECT_NEAR(light[1].color.alphaF(), 0.06, 0.003);
}

// Covers the path from ratio to level to label or colour, and the entry points that take a level
// text directly.
TEST(KvRisk, LabelsAndColours) {
    struct Case { double acwr; const char* label; };
    // Upper edges belong to the lower band: 1.3 is still Ready and 1.5 still Elevated, while 1.31
    // and 1.51 move on. 0.8 is the first Ready value. Exactly 0 means no data, yet a negative
    // ratio counts as low load.
    const Case cases[] = {{0, "No data"}, {0.8, "Ready"}, {1.3, "Ready"}, {1.5, "Elevated"},
                          {1.51, "High risk"}, {-0.2, "Low load"}, {0.79, "Low load"}, {1.31, "Elevated"}};
    for (const auto& c : cases) EXPECT_EQ(KvRisk::labelFor(c.acwr), QLatin1String(c.label)) << c.acwr;
    const KvTokens& d = KvTokens::dark();
    // Level texts match in any letter case, so the lower-case form must give the same colour as
    // the upper-case one.
    EXPECT_EQ(KvRisk::colorForLevel(d, QStringLiteral("optimal")), d.green);
    EXPECT_EQ(KvRisk::colorForLevel(d, QStringLiteral("LOW_LOAD")), d.blue);
    EXPECT_EQ(KvRisk::colorForLevel(d, QStringLiteral("ELEVATED_RISK")), d.amber);
    EXPECT_EQ(KvRisk::colorForLevel(d, QStringLiteral("HIGH_RISK")), d.red);
    EXPECT_EQ(KvRisk::colorForLevel(d, QStringLiteral("INSUFFICIENT_DATA")), d.inkSubtle);
    EXPECT_EQ(KvRisk::colorForLevel(d, std::nullopt), d.inkSubtle);
    // A null widget resolves to the dark set, which is why these results are compared with d.
    EXPECT_EQ(KvRisk::colorFor(nullptr, std::nullopt), d.inkSubtle);
    EXPECT_EQ(KvRisk::colorFor(nullptr, 1.0), d.green);
    // An unrecognised or absent level reads Unknown. That differs from INSUFFICIENT_DATA, which is
    // a known level with its own label, No data.
    EXPECT_EQ(KvRisk::labelForLevel(QStringLiteral("whatever")), QStringLiteral("Unknown"));
    EXPECT_EQ(KvRisk::labelForLevel(std::nullopt), QStringLiteral("Unknown"));
    EXPECT_EQ(KvRisk::labelForLevel(QStringLiteral("high_risk")), QStringLiteral("High risk"));
}

// The foreground is the token colour unchanged and the background is the same colour at 14 %
// opacity, so both follow the token set that is passed in.
TEST(KvIntensityTone, TintsTheTone) {
    const KvTokens& l = KvTokens::light();
    const auto amber = kvIntensityTone(l, KvIntensity::amber);
    EXPECT_EQ(amber.fg, l.amber);
    EXPECT_EQ(amber.bg.rgb(), l.amber.rgb());
    EXPECT_NEAR(amber.bg.alphaF(), 0.14, 0.003);
    EXPECT_EQ(amber.label, QStringLiteral("AMBER"));
    EXPECT_EQ(kvIntensityTone(l, KvIntensity::red).label, QStringLiteral("RED"));
    EXPECT_EQ(kvIntensityTone(l, KvIntensity::green).fg, l.green);
}

// A widget without a manager and a null widget both get the dark set. Once a manager sits on an
// ancestor, its theme wins for the children.
TEST(KvTokens, OfFallsBackToTheDarkSet) {
    QWidget w;
    EXPECT_EQ(KvTokens::of(&w), KvTokens::dark());
    EXPECT_EQ(KvTokens::of(nullptr), KvTokens::dark());
    // The fallback theme carries no tokens, so KvTokens::of() has to supply the dark set itself
    // instead of reading it from the theme.
    EXPECT_FALSE(KvTheme::of(&w).tokens.has_value());
    QWidget root;
    ThemeManager manager(&root, ThemeMode::light);
    // Declared after root so that it is destroyed first. A parent destroyed earlier would try to
    // delete this stack object.
    QWidget child(&root);
    EXPECT_EQ(KvTokens::of(&child), KvTokens::light());
    EXPECT_EQ(KvTheme::of(&child).brightness, Brightness::light);
}

// Follows one mode change from start through middle to end, then the system mode.
TEST(ThemeManager, BlendsOverTwoHundredMilliseconds) {
    QWidget root;
    auto* manager = new ThemeManager(&root, ThemeMode::dark);
    EXPECT_EQ(manager->tokens(), KvTokens::dark());
    manager->setMode(ThemeMode::light);
    EXPECT_TRUE(manager->isAnimating());
    EXPECT_EQ(manager->animation()->duration(), 200);
    // Moves the animation straight to its middle. 100 of 200 ms must give exactly a 0.5 blend, so
    // this also requires the progress to be linear; an easing curve that is off 0.5 at half time
    // would fail.
    manager->animation()->setCurrentTime(100);
    EXPECT_EQ(manager->tokens(), KvTokens::dark().lerp(KvTokens::light(), 0.5));
    // At 0.5 the blended set already counts as light, and the theme built from it has to report
    // the same brightness.
    EXPECT_EQ(manager->theme().colorScheme.brightness, Brightness::light);
    manager->animation()->setCurrentTime(200);
    EXPECT_EQ(manager->tokens(), KvTokens::light());
    // System mode follows the desktop preference.
    manager->setMode(ThemeMode::system);
    // The preference is set after the switch to system mode, so the manager has to react to a
    // later change of it. The time is then moved to the end again, because this change is blended
    // too.
    manager->setSystemBrightness(Brightness::dark);
    manager->animation()->setCurrentTime(200);
    EXPECT_EQ(manager->tokens(), KvTokens::dark());
}

// The desktop look is one block chosen on the manager: the tree, loose widgets and the windows
// made later read it, and its colours follow the theme in effect.
TEST(ThemeManager, TheLookIsChosenOnceForTheTree) {
    // The first checks expect the Windows family before anything is chosen. The dark stroke is a
    // fixed colour here, not the line token of the dark set.
    QWidget root;
    auto* manager = new ThemeManager(&root, ThemeMode::dark);
    QWidget child(&root);
    QWidget loose;
    EXPECT_EQ(KvLook::of(&child).family, KvLook::Family::windows);
    EXPECT_EQ(KvLook::of(&child).stroke.rgba(), 0xFF3D3D3D);
    // Counts the change signals. Choosing the same family twice must notify once, so widgets are
    // not refreshed for nothing.
    int changes = 0;
    QObject::connect(manager, &ThemeManager::themeChanged, [&changes] { ++changes; });
    manager->setLookFamily(KvLook::Family::macOS);
    manager->setLookFamily(KvLook::Family::macOS);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(KvLook::of(&child).family, KvLook::Family::macOS);
    EXPECT_EQ(KvLook::of(&child).strokeWidth, 0.5);
    EXPECT_EQ(KvLook::of(&child).stroke, withOpacity(argb(0xFFFFFFFF), 0.1));
    EXPECT_EQ(KvLook::of(&loose).family, KvLook::Family::macOS);
    QWidget other;
    // This manager is created after the choice and is never told the family, yet its tree has to
    // report macOS.
    new ThemeManager(&other, ThemeMode::light);
    EXPECT_EQ(KvLook::of(&other).family, KvLook::Family::macOS);
    manager->setMode(ThemeMode::light);
    // Finishes the blend before reading. The selection colour must equal the light set's raised2,
    // which shows that the look is derived again from the new theme while the family stays as
    // chosen.
    manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
    EXPECT_EQ(KvLook::of(&child).selection, KvTokens::light().raised2);
}

// Menus, context menus and file dialogs are windows of their own: they follow the window's theme,
// also once the program's root (made as a window) has been placed in the host's view.
TEST(ThemeManager, MenusAndDialogsFollowTheTheme) {
    // Runs the same checks with root as a window of its own and as a child of another widget. The
    // manager is attached before the move, so its hold on root has to survive the new parent.
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "root placed in a host" : "root window");
        QWidget host;
        auto* root = new QWidget;
        auto* manager = new ThemeManager(root, ThemeMode::light);
        if (placed) root->setParent(&host);
        // The manager starts light, so going to dark first makes both passes real changes. The
        // menu and dialog are created anew in each pass, after the blend has ended.
        for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
            manager->setMode(mode);
            manager->animation()->setCurrentTime(200);
            const KvTokens& t = mode == ThemeMode::dark ? KvTokens::dark() : KvTokens::light();
            QMenu menu(root);
            QFileDialog dialog(root);
            // Qt's own dialog is made of widgets and takes its colours from the palette; a native
            // one is drawn by the platform and would not show the theme.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            for (QWidget* w : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&dialog)}) {
                SCOPED_TRACE(w->metaObject()->className());
                EXPECT_EQ(w->palette().color(QPalette::Window), t.background);
                EXPECT_EQ(w->palette().color(QPalette::WindowText), t.ink);
                EXPECT_EQ(w->palette().color(QPalette::Text), t.ink);
            }
        }
        // Once placed, root belongs to host and is deleted with it at the end of the pass. Only
        // the root that stayed a window has no owner and must be deleted here.
        if (!placed) delete root;
    }
}

// Two routes lead to the condensed family: large and heavy text, and small spaced text with
// tabular figures. Both scale the size by 1.15 and set the weight to 600.
TEST(KvTheme, SansStyleRules) {
    const auto tnum = QList<FontFeature>{FontFeature::tabularFigures()};
    // 20 and 700 are the lowest values that qualify: 20 * 1.15 = 23. The cases below miss by one
    // property each, with size 19.9, weight 600 or no weight, and keep Barlow with what was asked.
    TextStyle s = KvTheme::sansStyle({.fontSize = 20, .fontWeight = 700});
    EXPECT_EQ(s.family, QStringLiteral("BarlowCondensed"));
    EXPECT_DOUBLE_EQ(*s.fontSize, 23);
    EXPECT_EQ(s.fontWeight, 600);
    EXPECT_TRUE(s.tabularFigures());
    s = KvTheme::sansStyle({.fontSize = 19.9, .fontWeight = 900});
    EXPECT_EQ(s.family, QStringLiteral("Barlow"));
    EXPECT_EQ(s.fontWeight, 900);
    s = KvTheme::sansStyle({.fontSize = 24, .fontWeight = 600});
    EXPECT_EQ(s.family, QStringLiteral("Barlow"));
    s = KvTheme::sansStyle({.fontSize = 24});
    EXPECT_EQ(s.family, QStringLiteral("Barlow"));
    EXPECT_FALSE(s.fontWeight.has_value());
    // 12 * 1.15 = 13.8. The requested spacing is dropped and comes back unset, not as zero, so a
    // style merged with this one can still supply its own.
    s = KvTheme::sansStyle({.fontSize = 12, .letterSpacing = 1, .fontFeatures = tnum});
    EXPECT_EQ(s.family, QStringLiteral("BarlowCondensed"));
    EXPECT_NEAR(*s.fontSize, 13.8, 1e-9);
    EXPECT_EQ(s.fontWeight, 600);
    EXPECT_FALSE(s.letterSpacing.has_value());
    // A weight without a size must not invent a size; the field stays unset.
    EXPECT_FALSE(KvTheme::sansStyle({.fontWeight = 900}).fontSize.has_value());
}

// Widely spaced text leaves the mono family: at 1.0 it becomes Barlow at weight 600 with the
// spacing cut to 0.4. At 0.8 the mono family and the spacing are kept.
TEST(KvTheme, MonoStyleRules) {
    TextStyle s = KvTheme::monoStyle({.fontWeight = 400, .letterSpacing = 1.0});
    EXPECT_EQ(s.family, QStringLiteral("Barlow"));
    EXPECT_EQ(s.fontWeight, 600);
    EXPECT_NEAR(*s.letterSpacing, 0.4, 1e-12);
    s = KvTheme::monoStyle({.letterSpacing = 0.8});
    EXPECT_EQ(s.family, QStringLiteral("KvMono"));
    EXPECT_DOUBLE_EQ(*s.letterSpacing, 0.8);
    EXPECT_EQ(KvTheme::monoStyle().family, QStringLiteral("KvMono"));
}

TEST(KvTheme, BaseFunctionsAndTextTheme) {
    // A label asked for at 10 is drawn at 11, but its spacing is taken from the requested size: 10
    // * 0.05 = 0.5, where 11 would give 0.55.
    const TextStyle l10 = KvTheme::label(10);
    EXPECT_EQ(*l10.fontSize, 11);
    EXPECT_DOUBLE_EQ(*l10.letterSpacing, 0.5);
    EXPECT_EQ(l10.fontWeight, 600);
    EXPECT_DOUBLE_EQ(*KvTheme::label(12).letterSpacing, 0.6);
    const TextStyle d = KvTheme::display(Qt::red, 48);
    EXPECT_EQ(d.family, QStringLiteral("BarlowCondensed"));
    // display() goes through the condensed scaling as well: 48 * 1.15 = 55.2.
    EXPECT_NEAR(*d.fontSize, 55.2, 1e-9);
    const KvThemeData light = KvTheme::light();
    EXPECT_EQ(light.textTheme.bodySmall.color, KvTokens::light().inkMuted);
    EXPECT_EQ(light.textTheme.headlineLarge.fontWeight, 800);
    EXPECT_EQ(light.textTheme.labelSmall.color, KvTokens::light().inkSubtle);
    EXPECT_EQ(light.colorScheme.tertiary, KvTokens::light().amber);
    // Pure black, although onFill() on the light amber gives the light ink 0xFF111317. This colour
    // therefore does not follow the onFill() rule.
    EXPECT_EQ(light.colorScheme.onTertiary.rgba(), 0xFF000000);
    EXPECT_EQ(light.button.filledForeground, KvTokens::light().onAccent());
    // The card shadow colour of the component settings has its own opacities, 0.12 light and 0.5
    // dark, separate from the two layers of KvShape::cardShadow().
    EXPECT_NEAR(light.card.shadow.alphaF(), 0.12, 0.003);
    EXPECT_NEAR(KvTheme::dark().card.shadow.alphaF(), 0.5, 0.003);
    EXPECT_EQ(light.tokens, KvTokens::light());
}

// Condensed sizes are the nominal ones times 1.15, for instance 32 to 36.8, 40 to 46 and 48 to
// 55.2. The third heading stays in Barlow at its plain size of 20.
TEST(AppTypography, SizesByScreenType) {
    using R = AppTypography::Role;
    struct Case { R role; ScreenType type; const char* family; double size; int weight; };
    const Case cases[] = {
        {R::display, ScreenType::mobile, "BarlowCondensed", 36.8, 600},
        {R::display, ScreenType::tablet, "BarlowCondensed", 46, 600},
        {R::display, ScreenType::desktop, "BarlowCondensed", 55.2, 600},
        {R::heading1, ScreenType::mobile, "BarlowCondensed", 27.6, 600},
        {R::heading1, ScreenType::desktop, "BarlowCondensed", 36.8, 600},
        {R::heading3, ScreenType::tablet, "Barlow", 20, 600},
        {R::body, ScreenType::desktop, "Barlow", 16, 400},
        {R::small, ScreenType::mobile, "Barlow", 12, 400},
        {R::extraSmall, ScreenType::tablet, "Barlow", 11, 400},
    };
    for (const auto& c : cases) {
        const TextStyle& s = AppTypography::forScreen(c.role, c.type);
        EXPECT_EQ(s.family, QLatin1String(c.family));
        EXPECT_NEAR(*s.fontSize, c.size, 1e-9);
        EXPECT_EQ(s.fontWeight, c.weight);
    }
    // Compares addresses: repeated calls must return the same stored style, so that a caller may
    // hold the reference instead of a copy.
    EXPECT_EQ(&AppTypography::forScreen(R::body, ScreenType::mobile), &AppTypography::forScreen(R::body, ScreenType::mobile));
    QWidget phone;
    // 400 is below the 600 breakpoint, so the widget overloads must choose the mobile styles.
    phone.resize(400, 800);
    EXPECT_NEAR(*AppTypography::heading1(&phone).fontSize, 27.6, 1e-9);
    EXPECT_EQ(AppTypography::bodyBold(&phone).fontWeight, 600);
}

// These styles do not go through the size and weight rules of sansStyle(): the 700 headline stays
// in Barlow at its own weight.
TEST(KorvaneTypography, FixedStyles) {
    const TextStyle ls = KorvaneTypography::labelSmall(Qt::red);
    EXPECT_EQ(ls.family, QStringLiteral("KvMono"));
    EXPECT_EQ(*ls.fontSize, 11);
    EXPECT_EQ(ls.fontWeight, 500);
    EXPECT_DOUBLE_EQ(*ls.height, 1.35);
    const TextStyle hl = KorvaneTypography::headlineLarge(Qt::blue);
    EXPECT_EQ(hl.family, QStringLiteral("Barlow"));
    EXPECT_EQ(hl.fontWeight, 700);
    // Takes no colour argument; the style brings its own black at alpha 0xDE, about 87 %.
    EXPECT_EQ(KorvaneTypography::headlineSmall().color->rgba(), 0xDE000000);
    EXPECT_EQ(KorvaneTypography::displayMedium().fontWeight, 900);
    EXPECT_DOUBLE_EQ(*KorvaneTypography::displayMedium().letterSpacing, -0.25);
}

// Each breakpoint belongs to the larger type: 600 is already tablet and 1024 already desktop. The
// scaler cases lie below, above and inside the range 1.0 to 1.4, and only the inner one passes
// unchanged.
TEST(ResponsiveHelper, ScreenTypesSpacingAndScaler) {
    EXPECT_EQ(ResponsiveHelper::screenTypeForWidth(599), ScreenType::mobile);
    EXPECT_EQ(ResponsiveHelper::screenTypeForWidth(600), ScreenType::tablet);
    EXPECT_EQ(ResponsiveHelper::screenTypeForWidth(1023), ScreenType::tablet);
    EXPECT_EQ(ResponsiveHelper::screenTypeForWidth(1024), ScreenType::desktop);
    EXPECT_EQ(AppSpacing::forScreen(ScreenType::mobile, AppSpacingSize::md), 12);
    EXPECT_EQ(AppSpacing::forScreen(ScreenType::tablet, AppSpacingSize::xl), 32);
    EXPECT_EQ(AppSpacing::forScreen(ScreenType::desktop, AppSpacingSize::xxl), 48);
    EXPECT_EQ(cappedTextScaler({0.85}, 1.4).factor, 1.0);
    EXPECT_EQ(cappedTextScaler({2.0}, 1.4).factor, 1.4);
    EXPECT_EQ(cappedTextScaler({1.2}, 1.4).factor, 1.2);
}

// Border, surface and text are fixed colours picked by brightness and differ from the token
// values: the dark border is 0xFF333333 while the line token is 0xFF262B32. Only the primary
// colour is compared with a token.
TEST(KorvaneTheme, ColoursByBrightness) {
    QWidget root;
    ThemeManager manager(&root, ThemeMode::dark);
    EXPECT_TRUE(KorvaneColors::isDarkMode(&root));
    EXPECT_EQ(KorvaneTheme::getBorderColor(&root).rgba(), 0xFF333333);
    EXPECT_EQ(KorvaneTheme::getSurface(&root).rgba(), 0xFF262626);
    manager.setMode(ThemeMode::light);
    manager.animation()->setCurrentTime(200);
    EXPECT_EQ(KorvaneTheme::getTextColor(&root).rgba(), 0xFF0D0F12);
    EXPECT_EQ(KorvaneColors::getPrimary(&root), KvTokens::light().accent);
}

// Loading comes first because family resolution depends on which fonts are available. If Barlow
// could not be loaded, any non-empty substitute is accepted.
TEST(KvFonts, FamiliesResolve) {
    KvFonts::ensureLoaded();
    const QString sans = KvFonts::resolveFamily(QStringLiteral("Barlow"));
    EXPECT_FALSE(sans.isEmpty());
    if (KvFonts::barlowLoaded()) {
        EXPECT_EQ(sans, QStringLiteral("Barlow"));
    }
    EXPECT_FALSE(KvFonts::resolveFamily(QStringLiteral("KvMono")).isEmpty());
    const QFont f = KvTheme::sans(13, 700).font();
    // QFontInfo reports the font that was really matched, not the one requested, so this fails if
    // the resolved family is not usable on the machine. Size 13 stays below the condensed limit.
    EXPECT_EQ(QFontInfo(f).family(), sans);
    EXPECT_EQ(f.weight(), QFont::Bold);
}

// The texts contain the type name, a dot and the enumerator. The one-argument kvIntensityTone()
// needs no token set, so it names a tone role where the other overload gives finished colours.
TEST(KvDesignEnums, EnumerationTexts) {
    EXPECT_EQ(toString(KvButtonVariant::ghost), QStringLiteral("KvButtonVariant.ghost"));
    EXPECT_EQ(toString(KvChipTone::defaultTone), QStringLiteral("KvChipTone.defaultTone"));
    EXPECT_EQ(toString(KvSearchVariant::comfortable), QStringLiteral("KvSearchVariant.comfortable"));
    EXPECT_EQ(toString(KvNavId::adminProfile), QStringLiteral("KvNavId.adminProfile"));
    EXPECT_EQ(toString(KvIntensity::amber), QStringLiteral("KvIntensity.amber"));
    EXPECT_EQ(kvIntensityTone(KvIntensity::red).label, QStringLiteral("RED"));
    EXPECT_EQ(kvIntensityTone(KvIntensity::amber).color, KvToneColor::amber);
    EXPECT_EQ(kvIntensityTone(KvIntensity::green).label, QStringLiteral("GREEN"));
}

// Samples each band edge and a value just past or before it, so the theme's bands cannot drift
// from AcwrRisk, the source of the levels.
TEST(KvRisk, BandsAreTheLoadMetricsBands) {
    for (double acwr : {0.0, 0.5, 0.7999, 0.8, 1.0, 1.3, 1.3001, 1.5, 1.5001, 2.4}) {
        SCOPED_TRACE(acwr);
        EXPECT_EQ(KvRisk::levelFor(acwr), AcwrRisk::levelOf(acwr));
    }
    EXPECT_EQ(KvRisk::levelFor(std::nullopt), QStringLiteral("INSUFFICIENT_DATA"));
    EXPECT_EQ(KvRisk::labelFor(1.5001), QStringLiteral("High risk"));
}
