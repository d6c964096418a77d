#pragma once

namespace kv {

// The theme the user chose: follow the desktop, or always light or dark.
enum class ThemeMode { system, light, dark };

} // namespace kv
