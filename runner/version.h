#pragma once

namespace kv::runner_info {

// The program's version block.
inline constexpr char companyName[] = "vesmark";
inline constexpr char productName[] = "korvane_app";
// Version, "+", build number; the application reads the part after "+" as its build number.
inline constexpr char version[] = "1.0.0+53";
inline constexpr char windowTitle[] = "Korvane";

} // namespace kv::runner_info
