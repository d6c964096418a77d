/*
 * Holds the two built-in colour sets and the colour arithmetic on them: blending, contrast,
 * readable text on a fill, card shadows, and risk and intensity tones. Both sets are built once on
 * first use and shared by reference. Contrast rests on luminance, and the text choices rest on
 * contrast. Risk values first become a level text, which is then matched to a colour or a label.
 * Lookups by widget end in KvTokens::of(), which takes the tokens of the manager in effect or else
 * the dark set.
 */
#include "app/theme/kv/kv_tokens.h"

#include "app/models/acwr_risk.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

KvTokens makeDark() {
    KvTokens t;
    t.background = argb(0xFF0D0F12);
    t.surface = argb(0xFF15181C);
    t.raised = argb(0xFF1C2025);
    t.raised2 = argb(0xFF23282E);
    t.line = argb(0xFF262B32);
    t.lineStrong = argb(0xFF323840);
    t.ink = argb(0xFFF2F3F5);
    t.inkMuted = argb(0xFFA6ABB3);
    t.inkSubtle = argb(0xFF8A9099);
    t.accent = argb(0xFFFF4A3D);
    t.accentDim = argb(0xFFC7362C);
    t.teal = argb(0xFF00FFD9);
    t.red = argb(0xFFEE4A78);
    t.amber = argb(0xFFF9B43C);
    t.green = argb(0xFF3CD39E);
    t.blue = argb(0xFF60A5FA);
    t.violet = argb(0xFFA78BFA);
    t.focus = argb(0xFF60A5FA);
    t.brightness = Brightness::dark;
    return t;
}

KvTokens makeLight() {
    KvTokens t;
    t.background = argb(0xFFF3F4F6);
    t.surface = argb(0xFFFFFFFF);
    t.raised = argb(0xFFF7F8FA);
    t.raised2 = argb(0xFFEEF0F3);
    t.line = argb(0xFFE1E4E9);
    t.lineStrong = argb(0xFFD3D7DD);
    t.ink = argb(0xFF111317);
    t.inkMuted = argb(0xFF575D66);
    t.inkSubtle = argb(0xFF636A73);
    t.accent = argb(0xFFD6342B);
    t.accentDim = argb(0xFFA91F18);
    t.teal = argb(0xFF0891B2);
    t.red = argb(0xFFCF2E61);
    t.amber = argb(0xFFB87400);
    t.green = argb(0xFF059669);
    t.blue = argb(0xFF2563EB);
    t.violet = argb(0xFF7C3AED);
    t.focus = argb(0xFF2563EB);
    t.brightness = Brightness::light;
    return t;
}

// Turns an 8-bit sRGB channel into linear light. Values up to 10 (10 / 255 = 0.0392) take the
// straight part near black, 11 and above the power curve.
double channel(int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QColor mixColor(const QColor& a, const QColor& b, double t) {
    // Clamped: animation curves that overshoot (and NaN) never leave the a..b range.
    if (!(t > 0)) return a;
    // Returns b itself, so the end of a blend equals the target exactly, with no rounding.
    if (t >= 1) return b;
    auto blend = [t](double x, double y) { return float(x + (y - x) * t); };
    QColor c;
    c.setRgbF(blend(a.redF(), b.redF()), blend(a.greenF(), b.greenF()), blend(a.blueF(), b.blueF()),
              blend(a.alphaF(), b.alphaF()));
    return c;
}

// Returns tone, moved no further than needed towards a stronger colour so that it reads on bg. A
// tone that already reads comes back unchanged, with its own alpha.
QColor KvTokens::readable(const QColor& tone, const QColor& bg, double minRatio) const {
    // Contrast ignores alpha, so the search works on an opaque copy; a see-through tone would
    // otherwise yield see-through blends.
    QColor solid = tone;
    solid.setAlphaF(1.0f);
    // A little over the bound, so 8-bit rendering of blended fills still reads as enough.
    if (contrast(solid, bg) >= minRatio + 0.1) return tone;
    // The loop uses the same margin as the test above: a ratio of 4.5 becomes 4.6.
    minRatio += 0.1;
    // Blends towards whichever of ink and onFill(bg) stands out more on bg, as ink alone may be
    // close to a strongly coloured fill.
    const QColor towards = contrast(ink, bg) >= contrast(onFill(bg), bg) ? ink : onFill(bg);
    // The smallest blend (in 1/64 steps) that reads.
    for (int i = 1; i <= 64; ++i) {
        // Step 16 is a quarter of the way and step 64 is the target itself.
        const QColor c = mixColor(solid, towards, i / 64.0);
        if (contrast(c, bg) >= minRatio) return c;
    }
    // Reached when even the target falls short. It is the stronger of the two candidates, but the
    // requested ratio is then not met.
    return towards;
}

// Starts halfway between inkSubtle and the fill for a faint text, then lets readable() strengthen
// it only as far as its default ratio asks.
QColor KvTokens::hint(const QColor& fill) const { return readable(mixColor(inkSubtle, fill, 0.5), fill); }

// Built on the first call and kept until the program ends, so the reference can be held and
// initialisation order between source files does not matter.
const KvTokens& KvTokens::dark() {
    static const KvTokens t = makeDark();
    return t;
}

const KvTokens& KvTokens::light() {
    static const KvTokens t = makeLight();
    return t;
}

// There is no default case, so the compiler can warn about a role that has none. The ink after the
// switch covers numbers cast to KvColor that match no role.
QColor KvTokens::color(KvColor role) const {
    switch (role) {
    case KvColor::background: return background;
    case KvColor::surface: return surface;
    case KvColor::raised: return raised;
    case KvColor::raised2: return raised2;
    case KvColor::line: return line;
    case KvColor::lineStrong: return lineStrong;
    case KvColor::ink: return ink;
    case KvColor::inkMuted: return inkMuted;
    case KvColor::inkSubtle: return inkSubtle;
    case KvColor::accent: return accent;
    case KvColor::accentDim: return accentDim;
    case KvColor::teal: return teal;
    case KvColor::red: return red;
    case KvColor::amber: return amber;
    case KvColor::green: return green;
    case KvColor::blue: return blue;
    case KvColor::violet: return violet;
    case KvColor::focus: return focus;
    }
    return ink;
}

double KvTokens::luminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter, because the lighter colour is always on top. The
// result runs from 1 for equal luminance to 21 for white and black.
double KvTokens::contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor KvTokens::onFill(const QColor& fill) const {
    const QColor white = argb(0xFFFFFFFF);
    // A light ink means a dark set, where the ink would be no alternative to white, so black takes
    // its place. The dark accent 0xFFFF4A3D gives about 3.3 with white and 6.3 with black, so
    // black is chosen.
    const QColor candidate = luminance(ink) > 0.5 ? argb(0xFF000000) : ink;
    return contrast(white, fill) >= contrast(candidate, fill) ? white : candidate;
}

// Every colour needs its own line here; one left out would keep its default in each blended set.
// mixColor() clamps t, so 1.2 gives the colours of o.
KvTokens KvTokens::lerp(const KvTokens& o, double t) const {
    KvTokens r;
    r.background = mixColor(background, o.background, t);
    r.surface = mixColor(surface, o.surface, t);
    r.raised = mixColor(raised, o.raised, t);
    r.raised2 = mixColor(raised2, o.raised2, t);
    r.line = mixColor(line, o.line, t);
    r.lineStrong = mixColor(lineStrong, o.lineStrong, t);
    r.ink = mixColor(ink, o.ink, t);
    r.inkMuted = mixColor(inkMuted, o.inkMuted, t);
    r.inkSubtle = mixColor(inkSubtle, o.inkSubtle, t);
    r.accent = mixColor(accent, o.accent, t);
    r.accentDim = mixColor(accentDim, o.accentDim, t);
    r.teal = mixColor(teal, o.teal, t);
    r.red = mixColor(red, o.red, t);
    r.amber = mixColor(amber, o.amber, t);
    r.green = mixColor(green, o.green, t);
    r.blue = mixColor(blue, o.blue, t);
    r.violet = mixColor(violet, o.violet, t);
    r.focus = mixColor(focus, o.focus, t);
    // Brightness cannot be blended, so it switches at the middle. NaN fails the comparison and
    // keeps this set's value, matching what mixColor() does.
    r.brightness = t >= 0.5 ? o.brightness : brightness;
    return r;
}

QString KvTokens::toString() const {
    QStringList parts;
    // Goes through the roles by enum number, so the text follows the enum's order and stops at
    // violet. Upper-casing also changes the 0x prefix, which is then put back: 0xFF0D0F12.
    for (int i = 0; i <= int(KvColor::violet); ++i)
        parts << QStringLiteral("0x%1").arg(color(KvColor(i)).rgba(), 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
    return QStringLiteral("KvTokens(") + parts.join(QStringLiteral(", ")) +
           (isDark() ? QStringLiteral(", dark)") : QStringLiteral(", light)"));
}

// Replaces the alpha of c instead of multiplying it, so a colour that is already translucent does
// not get fainter still.
QColor withOpacity(const QColor& c, double opacity) {
    QColor r = c;
    r.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return r;
}

namespace KvShape {
// A tight layer for the edge and a wide, lower one for depth. Dark surfaces need far stronger
// shadows to show at all, hence 0.35 against 0.05.
QList<KvShadow> cardShadow(const KvTokens& tokens) {
    const bool dark = tokens.isDark();
    const QColor base = dark ? argb(0xFF000000) : argb(0xFF111317);
    return {KvShadow{QPointF(0, 1), 2, 0, withOpacity(base, dark ? 0.35 : 0.05)},
            KvShadow{QPointF(0, 4), 14, 0, withOpacity(base, dark ? 0.22 : 0.06)}};
}
} // namespace KvShape

namespace KvRisk {

// The bands live in AcwrRisk alone; colours and labels both start from this level, so they cannot
// disagree about an edge.
QString levelFor(std::optional<double> acwr) { return AcwrRisk::levelOf(acwr); }

QColor colorFor(const QWidget* context, std::optional<double> acwr) {
    return colorForLevel(context, levelFor(acwr));
}

QColor colorForLevel(const QWidget* context, const std::optional<QString>& level) {
    return colorForLevel(KvTokens::of(context), level);
}

QColor colorForLevel(const KvTokens& t, const std::optional<QString>& level) {
    // Upper-cased so that any letter case matches. An absent level becomes a null string, which
    // equals none of the names and ends at inkSubtle, as does INSUFFICIENT_DATA.
    const QString l = level ? level->toUpper() : QString();
    if (l == QLatin1String("OPTIMAL")) return t.green;
    if (l == QLatin1String("LOW_LOAD")) return t.blue;
    if (l == QLatin1String("ELEVATED_RISK")) return t.amber;
    if (l == QLatin1String("HIGH_RISK")) return t.red;
    return t.inkSubtle;
}

QString labelFor(double acwr) { return labelForLevel(levelFor(acwr)); }

QString labelForLevel(const std::optional<QString>& level) {
    const QString l = level ? level->toUpper() : QString();
    if (l == QLatin1String("OPTIMAL")) return QStringLiteral("Ready");
    if (l == QLatin1String("LOW_LOAD")) return QStringLiteral("Low load");
    if (l == QLatin1String("ELEVATED_RISK")) return QStringLiteral("Elevated");
    if (l == QLatin1String("HIGH_RISK")) return QStringLiteral("High risk");
    // Separate from the fallback, unlike in colorForLevel(): known missing data and an
    // unrecognised level share a colour but not a label.
    if (l == QLatin1String("INSUFFICIENT_DATA")) return QStringLiteral("No data");
    return QStringLiteral("Unknown");
}

} // namespace KvRisk

KvIntensityToneColors kvIntensityTone(const KvTokens& tokens, KvIntensity intensity) {
    switch (intensity) {
    case KvIntensity::red: return {withOpacity(tokens.red, 0.14), tokens.red, QStringLiteral("RED")};
    case KvIntensity::amber: return {withOpacity(tokens.amber, 0.14), tokens.amber, QStringLiteral("AMBER")};
    // Green leaves the switch for the return below, which also serves as the result for a value
    // outside the enum.
    case KvIntensity::green: break;
    }
    return {withOpacity(tokens.green, 0.14), tokens.green, QStringLiteral("GREEN")};
}

} // namespace kv

#include "app/theme/kv/theme_manager.h"

namespace kv {
// Falls back to the dark set in two cases: no manager applies to the widget, or its theme was
// built without tokens.
const KvTokens& KvTokens::of(const QWidget* widget) {
    if (const ThemeManager* m = ThemeManager::of(widget))
        if (m->theme().tokens) return *m->theme().tokens;
    return dark();
}
} // namespace kv
