#pragma once

#include <QString>

namespace kv {

// Shortest text that reads back to the same double, keeping ".0" on whole numbers
// ("1.0", "0.1", "1e+21", "1e-7", "NaN", "Infinity").
QString numToString(double value);
// The text of an integer.
QString numToString(long long value);
// Fixed decimals of the exact binary value; exact ties round away from zero (2.25 -> "2.3",
// 1.005 -> "1.00" since 1.005 lies below the tie).
QString toStringAsFixed(double value, int fractionDigits);
// Room for writeFixed's text of any double at up to 20 digits.
inline constexpr int kFixedTextRoom = 352;
// toStringAsFixed's text as Latin-1 at `out` (at most kFixedTextRoom bytes, digits clamped to
// 0-20); gives the end.
char* writeFixed(double value, int fractionDigits, char* out);

} // namespace kv
