#pragma once

#include "app/models/session_comparison.h"
#include "app/theme/kv/kv_tokens.h"

#include <QColor>
#include <array>
#include <optional>

namespace kv {

// The colour of a change: muted when flat (none, or below 0.1 in magnitude); a neutral metric
// subtle either way; a load metric muted when it falls, amber when it rises below 10 %, red from 10 %.
QColor comparisonDeltaColor(const KvTokens& tokens, std::optional<double> delta, ComparisonDeltaKind kind);
// The accents of the sessions in chronological order: the session at place i takes entry i % 4.
std::array<QColor, 4> comparisonSessionAccentColors(const KvTokens& tokens);

} // namespace kv
