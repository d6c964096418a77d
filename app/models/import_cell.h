#pragma once

#include "platform/base/csv_reader.h"
#include "platform/base/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One cell of an imported table: a whole number, a real, a text (or null for none).
using ImportCell = Json;
using ImportRow = std::vector<ImportCell>;
using ImportRows = std::vector<ImportRow>;

// The cell of a CSV field. With `numbers`, an unquoted field that is a decimal number becomes a
// whole number (no point or exponent, within 64 bits) or a real ("NaN", "Infinity" and
// "-Infinity" too); everything else stays text, its line breaks (CR LF, a lone CR) read as LF.
ImportCell importCell(const CsvField& field, bool numbers);
// The text form of a cell: texts as they are, numbers as written by numToString, null as "null".
std::string importCellText(const ImportCell& cell);
// The text without surrounding white space (blanks, tabs, line ends).
std::string_view importTrim(std::string_view text);
// A decimal number of the whole (already trimmed) text, or none.
std::optional<double> importDecimal(std::string_view text);
// A whole number of the whole (already trimmed) text, or none.
std::optional<int64_t> importWhole(std::string_view text);

} // namespace kv
