#include "platform/base/number_format.h"

#include <charconv>
#include <cmath>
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
        const char sign = exp[0];
        exp = exp.substr(1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        return QString::fromStdString(mant + "e" + (sign == '-' ? "-" : "+") + exp);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return QString::fromStdString(s);
}

QString numToString(long long value) { return QString::number(value); }

QString toStringAsFixed(double value, int digits) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (digits < 0) digits = 0;
    if (std::fabs(value) >= 1e21) return numToString(value);
    // The exact decimal expansion of a double has at most 1074 fraction digits.
    static thread_local std::vector<char> buf(1500);
    auto exact = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1100);
    std::string s(buf.data(), exact.ptr);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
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
        if (i < 0) kept.insert(kept.begin(), '1');
    }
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
