#pragma once

#include "app/theme/kv/kv_design_enums.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

class QWidget;

namespace kv {

enum class Brightness { dark, light };

// The seventeen colour roles of the palette, in token order, then the keyboard-focus colour.
enum class KvColor {
    background, surface, raised, raised2, line, lineStrong, ink, inkMuted, inkSubtle,
    accent, accentDim, teal, red, amber, green, blue, violet, focus,
};

// The theme tokens: seventeen colours, the keyboard-focus colour (never red-like, so a focused
// field does not read as one in error) and a brightness. Immutable; two constant sets.
struct KvTokens {
    QColor background, surface, raised, raised2, line, lineStrong, ink, inkMuted, inkSubtle;
    QColor accent, accentDim, teal, red, amber, green, blue, violet;
    QColor focus;
    Brightness brightness = Brightness::dark;

    static const KvTokens& dark();
    static const KvTokens& light();

    // Tokens of the theme in effect at the widget (the nearest theme scope); the dark set when none.
    static const KvTokens& of(const QWidget* widget);

    QColor color(KvColor role) const;
    // White or the dark candidate, whichever contrasts more with the fill (ties go to white).
    QColor onFill(const QColor& fill) const;
    QColor onAccent() const { return onFill(accent); }
    // A tone used as text on bg: itself when it reaches minRatio, else blended towards the ink
    // (or the fill's own text colour) just far enough to reach it. bg is taken as opaque.
    QColor readable(const QColor& tone, const QColor& bg, double minRatio = 4.5) const;
    // The hint (placeholder) text of a field on a fill: the lightest muted ink that still reads,
    // so a hint never passes for a typed value.
    QColor hint(const QColor& fill) const;
    // Channel-wise blend towards other; brightness flips at t >= 0.5.
    KvTokens lerp(const KvTokens& other, double t) const;
    // Blend with a theme extension that may not be a token set: none gives this set unchanged.
    KvTokens lerp(const KvTokens* other, double t) const { return other ? lerp(*other, t) : *this; }
    bool isDark() const { return brightness == Brightness::dark; }

    static double luminance(const QColor& c);
    static double contrast(const QColor& a, const QColor& b);

    bool operator==(const KvTokens&) const = default;
    QString toString() const;
};

// Channel-wise blend from a (t = 0) to b (t = 1); t is clamped to 0..1 (NaN gives a).
QColor mixColor(const QColor& a, const QColor& b, double t);
// A colour with its alpha replaced by opacity (0..1).
QColor withOpacity(const QColor& c, double opacity);
// 0xAARRGGBB
inline QColor argb(quint32 v) { return QColor::fromRgba(v); }

struct KvShadow {
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
    QColor color;
    bool operator==(const KvShadow&) const = default;
};

namespace KvShape {
QList<KvShadow> cardShadow(const KvTokens& tokens);
}

namespace KvRisk {
QString levelFor(std::optional<double> acwr);
QColor colorFor(const QWidget* context, std::optional<double> acwr);
QColor colorForLevel(const QWidget* context, const std::optional<QString>& level);
QColor colorForLevel(const KvTokens& tokens, const std::optional<QString>& level);
QString labelFor(double acwr);
QString labelForLevel(const std::optional<QString>& level);
} // namespace KvRisk

// The colours of an intensity band: the tinted fill, the tone itself and its label.
struct KvIntensityToneColors {
    QColor bg;
    QColor fg;
    QString label;
    bool operator==(const KvIntensityToneColors&) const = default;
};
KvIntensityToneColors kvIntensityTone(const KvTokens& tokens, KvIntensity intensity);

} // namespace kv
