#pragma once

namespace kv {

// Sizes of the percentage ring: small is an 80 px box with an 8 px stroke.
enum class RadialGaugeSize { small };

} // namespace kv
