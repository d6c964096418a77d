/*
 * Maps session comparison values to theme tokens, without state of its own.
 */
#include "app/design_system/comparison_colors.h"

#include <cmath>

namespace kv {

QColor comparisonDeltaColor(const KvTokens& tokens, std::optional<double> delta, ComparisonDeltaKind kind) {
    // The flat test precedes the kind test, so a neutral change of 0.05 is inkMuted, not
    // inkSubtle.
    if (!delta || std::abs(*delta) < 0.1) return tokens.inkMuted;
    if (kind == ComparisonDeltaKind::neutral) return tokens.inkSubtle;
    if (*delta < 0) return tokens.inkMuted;
    return *delta >= 10 ? tokens.red : tokens.amber;
}

std::array<QColor, 4> comparisonSessionAccentColors(const KvTokens& tokens) {
    return {tokens.blue, tokens.green, tokens.amber, tokens.violet};
}

} // namespace kv
