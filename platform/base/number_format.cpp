/*
 * Writes doubles as text, either in the shortest form that reads back to the same value or with a
 * fixed number of fraction digits. Fixed output first tries fixedByToChars, which works in a plain
 * buffer and returns null for cases it leaves alone. Those go to the slower path in
 * toStringAsFixed, which expands the value exactly and rounds its decimal digits by hand, halves
 * away from zero. writeFixed gives the same text in a caller's buffer.
 */
#include "platform/base/number_format.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

QString numToString(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buf[64];
    const double mag = std::fabs(value);
    if (mag >= 1e21 || mag < 1e-6) {
        // Exponent form: "1e+21", "1.5e-7".
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        const auto e = s.find('e');
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        // to_chars writes a sign and at least two exponent digits. For "1.5e-07" the sign is taken
        // off, "07" is stripped to "7", and the result is "1.5e-7".
        const char sign = exp[0];
        exp = exp.substr(1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        return QString::fromStdString(mant + "e" + (sign == '-' ? "-" : "+") + exp);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // Whole numbers keep a fraction, so 5 becomes "5.0".
    if (s.find('.') == std::string::npos) s += ".0";
    return QString::fromStdString(s);
}

QString numToString(long long value) { return QString::number(value); }

namespace {

// The text of a value whose rounding at `digits` is no exact tie, by to_chars (which rounds
// the binary value correctly); none for ties, negative zeros and magnitudes past 2^52 / 10^digits.
char* fixedByToChars(double value, int digits, char* out) {
    // Powers of ten up to 10^20 are exact as doubles, so only the multiplication below can round.
    static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    if (!std::isfinite(value) || digits < 0 || digits > 20) return nullptr;
    const double scaled = std::fabs(value) * kScale[digits];
    // Below 2^40 the product is within 2^-13 of the exact one: a fraction away from one half
    // rounds as the exact value does, and the digits come from the integer.
    if (digits <= 9 && scaled < 1099511627776.0) {
        // Example: 1.26 with one digit scales to about 12.6, so whole is 12 and q rounds up to 13;
        // 13 / 10 and 13 % 10 then give "1.3".
        const double whole = std::floor(scaled), fraction = scaled - whole;
        const uint64_t q = uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
        // The margin of 1e-3 is wider than the product's error, so a fraction that passes lies on
        // the same side of one half as the exact one. A negative value that rounds to zero is left
        // out too.
        if (std::fabs(fraction - 0.5) > 1e-3 && !(q == 0 && std::signbit(value))) {
            static constexpr uint64_t kPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
            char* at = out;
            if (std::signbit(value)) *at++ = '-';
            at = std::to_chars(at, at + 24, q / kPow[digits]).ptr;
            if (digits > 0) {
                *at++ = '.';
                uint64_t f = q % kPow[digits];
                // Filling from the right keeps leading zeros: 1.05 with two digits has q = 105 and
                // f = 5, written as "05".
                for (int i = digits - 1; i >= 0; --i, f /= 10) at[i] = char('0' + f % 10);
                at += digits;
            }
            return at;
        }
    }
    // From 2^52 on a double has no fraction bits, so the tie test would tell nothing. Ties are
    // refused because to_chars rounds them to even, where the exact path rounds them away from
    // zero: 1.25 with one digit must give "1.3".
    if (!(scaled < 4503599627370496.0) || scaled - std::floor(scaled) == 0.5) return nullptr;
    const std::to_chars_result r = std::to_chars(out, out + 64, value, std::chars_format::fixed, digits);
    if (r.ec != std::errc()) return nullptr;
    if (out[0] == '-') // "-0.00": the exact path decides
        for (const char* c = out + 1;; ++c) {
            if (c == r.ptr) return nullptr;
            if (*c != '0' && *c != '.') break;
        }
    return r.ptr;
}

} // namespace

// Returns the end of the text and writes no terminating zero. The buffer needs room for at least
// 64 characters, the span that fixedByToChars hands to to_chars.
char* writeFixed(double value, int digits, char* out) {
    digits = std::clamp(digits, 0, 20);
    if (char* end = fixedByToChars(value, digits, out)) return end;
    const QByteArray text = toStringAsFixed(value, digits).toLatin1();
    const size_t n = std::min<size_t>(size_t(text.size()), size_t(kFixedTextRoom));
    std::memcpy(out, text.constData(), n);
    return out + n;
}

QString toStringAsFixed(double value, int digits) {
    if (digits >= 0 && digits <= 20) {
        char buf[64];
        if (const char* end = fixedByToChars(value, digits, buf)) return QString::fromLatin1(buf, end - buf);
    }
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (digits < 0) digits = 0;
    if (std::fabs(value) >= 1e21) return numToString(value);
    // The exact decimal expansion of a double has at most 1074 fraction digits.
    static thread_local std::vector<char> buf(1500);
    // With 1100 fraction digits nothing is rounded here, so the digits cut below are the value's
    // own.
    auto exact = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1100);
    std::string s(buf.data(), exact.ptr);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    // One digit decides, because the expansion is exact: 1.005 is stored slightly below its name,
    // its third fraction digit is 4, and two digits give "1.00".
    const bool roundUp = frac[size_t(digits)] >= '5';
    std::string kept = intPart + frac.substr(0, size_t(digits));
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0) {
            if (kept[size_t(i)] == '9') {
                kept[size_t(i)] = '0';
                --i;
            } else {
                ++kept[size_t(i)];
                break;
            }
        }
        // The carry ran through every digit: 9.5 with no digits keeps "9", which turns to "0" and
        // gains a leading 1, giving "10".
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    // Counted from the end, so that a digit gained by the carry falls into the integer part.
    const size_t intLen = kept.size() - size_t(digits);
    std::string out;
    out.reserve(kept.size() + 2);
    out.append(kept, 0, intLen);
    if (digits > 0) {
        out.push_back('.');
        out.append(kept, intLen, std::string::npos);
    }
    bool allZero = true;
    for (char c : kept) allZero = allZero && c == '0';
    if (negative && !allZero) out.insert(out.begin(), '-');
    else if (negative && allZero) out.insert(out.begin(), '-'); // "-0.00" like -0.001.toStringAsFixed(2)
    return QString::fromStdString(out);
}

} // namespace kv
