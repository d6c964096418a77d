/*
 * Resolves partly set text styles: unset properties are filled from a base style, and the result
 * becomes a Qt font or a debug string. The font carries family, size, weight and letter spacing;
 * colour, line height and features stay in the style for the caller to apply.
 */
#include "app/theme/kv/text_style.h"

#include "app/theme/kv/kv_fonts.h"

#include <QFont>
#include <QStringList>

namespace kv {

TextStyle TextStyle::inheritFrom(const TextStyle& b) const {
    TextStyle s = *this;
    // Only an unset property inherits: a letterSpacing explicitly set to 0 stays 0. Features are
    // taken as a whole list, never merged.
    if (!s.family) s.family = b.family;
    if (!s.fontSize) s.fontSize = b.fontSize;
    if (!s.fontWeight) s.fontWeight = b.fontWeight;
    if (!s.color) s.color = b.color;
    if (!s.letterSpacing) s.letterSpacing = b.letterSpacing;
    if (!s.height) s.height = b.height;
    if (!s.fontFeatures) s.fontFeatures = b.fontFeatures;
    return s;
}

bool TextStyle::tabularFigures() const {
    return fontFeatures && fontFeatures->contains(FontFeature::tabularFigures());
}

QFont TextStyle::font(double textScale) const {
    QFont f(KvFonts::resolveFamily(family.value_or(QStringLiteral("Barlow"))));
    // With no size set and textScale 1.5, 14 becomes 21 pixels before the conversion to points.
    f.setPointSizeF(KvFonts::pixelsToPoints(fontSize.value_or(14) * textScale));
    const int w = fontWeight.value_or(400);
    f.setWeight(QFont::Weight(std::clamp(w, 100, 900)));
    // Absolute spacing does not follow the font size, so it is scaled here too.
    if (letterSpacing && *letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing * textScale);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QString TextStyle::toString() const {
    QStringList p;
    if (family) p << QStringLiteral("family: ") + *family;
    if (fontSize) p << QStringLiteral("size: %1").arg(*fontSize);
    if (fontWeight) p << QStringLiteral("weight: %1").arg(*fontWeight);
    if (color) p << QStringLiteral("color: 0x%1").arg(color->rgba(), 8, 16, QLatin1Char('0'));
    if (letterSpacing) p << QStringLiteral("letterSpacing: %1").arg(*letterSpacing);
    if (height) p << QStringLiteral("height: %1").arg(*height);
    if (tabularFigures()) p << QStringLiteral("tnum");
    return QStringLiteral("TextStyle(") + p.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace kv
