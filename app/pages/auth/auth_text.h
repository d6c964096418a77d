#pragma once
// The two type styles of the signed-out pages with their usual arguments.

#include "app/theme/kv/kv_theme.h"

#include <optional>

namespace kv {

inline TextStyle authTextStyle(bool mono, double size, std::optional<int> weight, std::optional<double> spacing,
                               std::optional<double> height, bool tabular) {
    KvTheme::StyleArgs args;
    args.fontSize = size;
    args.fontWeight = weight;
    args.letterSpacing = spacing;
    args.height = height;
    if (tabular) args.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()};
    return mono ? KvTheme::monoStyle(args) : KvTheme::sansStyle(args);
}

} // namespace kv
