#pragma once
// Shortest round-trip text of a double, without allocation: the same characters as
// std::to_chars(first, last, value) (the shorter of fixed and scientific, fixed on a tie), found
// with the Schubfach method over a table of 128-bit powers of ten.

namespace kv {

// Room a writeShortestDouble needs at its `out` (it may write past the end it gives).
inline constexpr int kShortestDoubleChars = 48;

// Writes `value` at `out` (at least kShortestDoubleChars of room); gives the end. NaN and the
// infinities are written as std::to_chars writes them.
char* writeShortestDouble(double value, char* out);

} // namespace kv
