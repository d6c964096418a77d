#pragma once

#include "app/theme/kv/kv_tokens.h"
#include "app/theme/kv/text_style.h"

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QSizeF>
#include <optional>

class QWidget;

namespace kv {

struct KvColorScheme {
    Brightness brightness = Brightness::dark;
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
    QColor secondaryContainer, onSecondaryContainer, tertiary, onTertiary;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest, outline, outlineVariant;
    std::optional<QColor> onSurfaceVariant; // not set by the builder
};

struct KvTextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

// One application theme: the colour scheme, text theme and component settings built from a
// token set, with the set attached (or, for a theme built elsewhere, no tokens).
struct KvThemeData {
    Brightness brightness = Brightness::dark;
    KvColorScheme colorScheme;
    KvTextTheme textTheme;
    QString fontFamily = QStringLiteral("Barlow");
    QColor scaffoldBackground, canvas, divider;
    std::optional<KvTokens> tokens; // the theme extension

    struct Card { QColor color, shadow, border; double elevation = 1, radius = 8; } card;
    struct AppBar { QColor background, foreground; double elevation = 0; TextStyle title; } appBar;
    struct Input {
        TextStyle label, hint;
        QColor fill, border, focusedBorder, errorBorder;
        QMargins contentPadding{14, 12, 14, 12};
        double radius = 6;
    } input;
    struct Button {
        QSizeF minimumSize{64, 40};
        QMargins padding{14, 10, 14, 10};
        TextStyle text;
        double radius = 6;
        QColor filledBackground, filledForeground, filledBorder, outlinedForeground, outlinedBorder, textForeground;
    } button;
    struct Chip { QColor background, selected, checkMark, border; TextStyle label, secondaryLabel; double radius = 6; } chip;
    struct Segmented { QColor selectedBackground, background, selectedForeground, foreground, border; TextStyle text; double radius = 6; } segmented;
    struct Dialog { QColor background, border; double radius = 8; } dialog;
    struct BottomSheet { QColor background; double topRadius = 8; } bottomSheet;
    struct SnackBar { QColor background; TextStyle content; double radius = 6; } snackBar;
    struct TabBar { QColor indicator, selectedLabel, unselectedLabel; double indicatorWeight = 2; TextStyle label; } tabBar;
    struct Icon { double size = 18; QColor color; } icon;
};

namespace KvTheme {

KvThemeData dark();
KvThemeData light();
// The builder both themes go through.
KvThemeData build(const KvTokens& tokens);
// The theme in effect at the widget (the nearest theme manager); a dark theme when none.
const KvThemeData& of(const QWidget* widget);

TextStyle sans(std::optional<double> fontSize = {}, std::optional<int> fontWeight = {},
               std::optional<QColor> color = {}, std::optional<double> height = {},
               std::optional<double> letterSpacing = {});
TextStyle label(double size, std::optional<QColor> color = {});
TextStyle display(const QColor& color, double size);

// The properties asked of a theme style: a partial text style (the theme picks the family).
using StyleArgs = TextStyle;
TextStyle sansStyle(const StyleArgs& args = {});
TextStyle monoStyle(const StyleArgs& args = {});

} // namespace KvTheme

enum class ScreenType { mobile, tablet, desktop };
enum class AppSpacingSize { xs, sm, md, lg, xl, xxl };

namespace ResponsiveHelper {
ScreenType screenTypeForWidth(double width);
ScreenType getScreenType(const QWidget* context);
bool isDesktop(const QWidget* context);
} // namespace ResponsiveHelper

namespace AppSpacing {
double forScreen(ScreenType type, AppSpacingSize step);
double responsive(const QWidget* context, AppSpacingSize step);
} // namespace AppSpacing

// The window's logical size (the top-level widget's), and its width.
QSizeF displaySize(const QWidget* context);
double displayWidth(const QWidget* context);

// A linear text scale.
struct TextScaler {
    double factor = 1.0;
    double scale(double fontSize) const { return fontSize * factor; }
    bool operator==(const TextScaler&) const = default;
};
// The user's scale of a 14-pixel font, clamped to 1.0..max.
TextScaler cappedTextScaler(const TextScaler& scaler, double max);

namespace AppTypography {
enum class Role { display, heading1, heading3, body, small, extraSmall };
const TextStyle& forScreen(Role role, ScreenType type);
const TextStyle& display(const QWidget* context);
const TextStyle& heading1(const QWidget* context);
const TextStyle& heading3(const QWidget* context);
const TextStyle& body(const QWidget* context);
const TextStyle& small(const QWidget* context);
const TextStyle& extraSmall(const QWidget* context);
TextStyle bodyBold(const QWidget* context);
} // namespace AppTypography

namespace KorvaneTypography {
TextStyle labelSmall(const QColor& color);
TextStyle bodySmall(const QColor& color);
TextStyle bodyMedium(const QColor& color);
TextStyle bodyLarge(const QColor& color);
TextStyle titleMedium(const QColor& color);
TextStyle headlineSmall();
TextStyle headlineLarge(const QColor& color);
TextStyle displayMedium();
} // namespace KorvaneTypography

namespace KorvaneColors {
bool isDarkMode(const QWidget* context);
QColor getMacOSBackground(const QWidget* context);
QColor getPrimary(const QWidget* context);
} // namespace KorvaneColors

namespace KorvaneTheme {
QColor getBorderColor(const QWidget* context);
QColor getTextColor(const QWidget* context);
QColor getSurface(const QWidget* context);
} // namespace KorvaneTheme

// The Qt palette of a token set, so plain Qt widgets inside a themed tree (labels, editors,
// lists) draw token colours instead of the platform's defaults.
QPalette kvPalette(const KvTokens& tokens);

} // namespace kv
