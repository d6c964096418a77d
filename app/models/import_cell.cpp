/*
 * Turns CSV fields into typed cells and cells back into text. importCell trims an unquoted field
 * and tries it as a whole number, then as a real; what neither parser accepts is kept as text. The
 * parsers must consume their entire input, so "12 km" stays text.
 */
#include "app/models/import_cell.h"

#include "platform/base/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv {

namespace {

bool importCellIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

// The result is a view into the caller's characters and must not outlive them. Text of blanks
// alone gives an empty view.
std::string_view importTrim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && importCellIsBlank(s[b])) ++b;
    while (e > b && importCellIsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::optional<double> importDecimal(std::string_view s) {
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    std::string_view body = s;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    // A digit or a point must lead, so "inf", "nan" and hexadecimal are not numbers here.
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) return std::nullopt;
    // std::from_chars accepts a leading minus but no plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value out of range fails too, so "1e999" is no number here.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int64_t> importWhole(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

ImportCell importCell(const CsvField& field, bool numbers) {
    if (numbers && !field.quoted) {
        const std::string_view t = importTrim(field.text);
        if (!t.empty()) {
            // Whole numbers go first so that "12" stays an integer; "12.0" stops at the point and
            // becomes a real, as do digits too large for 64 bits.
            if (const auto w = importWhole(t)) return ImportCell(*w);
            if (const auto d = importDecimal(t)) return ImportCell(*d);
        }
    }
    // Uses the untrimmed field, so text keeps its surrounding blanks.
    const std::string_view t = field.text;
    if (t.find('\r') == std::string_view::npos) return ImportCell(std::string(t));
    // A line break inside a quoted cell reads as LF, whether written CR LF or as a lone CR.
    std::string text;
    text.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\r') {
            text += t[i];
            continue;
        }
        text += '\n';
        // Skips the LF of a CR LF pair, which would otherwise give two line breaks: "a\r\nb\rc"
        // becomes "a\nb\nc".
        if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
    }
    return ImportCell(std::move(text));
}

std::string importCellText(const ImportCell& cell) {
    if (cell.is_string()) return cell.get_ref<const std::string&>();
    if (cell.is_number_integer()) return std::to_string(cell.get<int64_t>());
    if (cell.is_number_unsigned()) return std::to_string(cell.get<uint64_t>());
    if (cell.is_number_float()) {
        const double v = cell.get<double>();
        // These spellings are the ones importDecimal reads, so non-finite values survive a round
        // trip.
        if (std::isnan(v)) return "NaN";
        if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
        return numToString(v).toStdString();
    }
    if (cell.is_boolean()) return cell.get<bool>() ? "true" : "false";
    if (cell.is_null()) return "null";
    return cell.dump();
}

} // namespace kv
