#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class QFont;

namespace kv {

// An OpenType feature switch, such as tabular figures ("tnum", 1).
struct FontFeature {
    QString tag;
    int value = 1;
    static FontFeature tabularFigures() { return {QStringLiteral("tnum"), 1}; }
    bool operator==(const FontFeature&) const = default;
};

// Font family, size (logical pixels), weight (100..900), colour, letter spacing (logical pixels),
// line height (a multiple of the size) and features; unset properties are inherited.
struct TextStyle {
    std::optional<QString> family{};
    std::optional<double> fontSize{};
    std::optional<int> fontWeight{};
    std::optional<QColor> color{};
    std::optional<double> letterSpacing{};
    std::optional<double> height{};
    std::optional<QList<FontFeature>> fontFeatures{};

    // This style with the properties set in patch taken from it.
    TextStyle copyWith(const TextStyle& patch) const { return patch.inheritFrom(*this); }
    // This style with the unset properties taken from base.
    TextStyle inheritFrom(const TextStyle& base) const;
    bool tabularFigures() const;
    double sizeOr(double fallback = 14) const { return fontSize.value_or(fallback); }

    // The Qt font of the style; sizes are logical pixels scaled by textScale.
    QFont font(double textScale = 1.0) const;

    bool operator==(const TextStyle&) const = default;
    QString toString() const;
};

} // namespace kv
