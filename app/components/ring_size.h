#pragma once

namespace kv {

// Sizes of the workload-ratio ring: small 40 px (stroke 4), large 96 px and extraLarge 120 px
// (stroke 8).
enum class RingSize { small, large, extraLarge };

} // namespace kv
