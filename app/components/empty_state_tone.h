#pragma once

namespace kv {

// Accent of an empty state: neutral inkMuted, warning amber, info blue.
enum class EmptyStateTone { neutral, warning, info };

} // namespace kv
