#pragma once

namespace kv {

// The fastest speed a player can plausibly reach (m/s). Faster samples or session maxima are
// device glitches: they stay out of metric sums, personal bests and training load.
inline constexpr double kMaxPlausibleSpeedMs = 12.5;

} // namespace kv
