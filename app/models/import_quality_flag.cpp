/*
 * Warns about exports that have heart-rate columns but no heart-rate reading. detect builds the
 * notice when _hasEmptyHeartRate finds such columns holding no number other than 0; a file without
 * them gets no flag.
 */
#include "app/models/import_quality_flag.h"

namespace kv {

bool ImportQualityFlag::_hasEmptyHeartRate(const std::vector<QString>& headers, const ImportRows& rows) {
    std::vector<size_t> positions;
    for (const char* name : {"Hr Load", "Hr Max (bpm)", "Time In Red Zone (min)"}) {
        for (size_t i = 0; i < headers.size(); ++i) {
            if (headers[i] == QLatin1String(name)) {
                positions.push_back(i);
                // If a header is repeated, only its first column is checked.
                break;
            }
        }
    }
    if (positions.empty()) return false;
    for (const ImportRow& row : rows) {
        for (const size_t at : positions) {
            // A row may be shorter than the header; its missing cells count as no reading.
            if (at >= row.size()) continue;
            const auto v = importDecimal(importTrim(importCellText(row[at])));
            // One nonzero number settles it, while cells that yield no number are passed over.
            if (v && *v != 0) return false;
        }
    }
    return true;
}

std::vector<ImportQualityFlag> ImportQualityFlag::detect(const std::vector<QString>& headers, const ImportRows& rows) {
    std::vector<ImportQualityFlag> flags;
    if (_hasEmptyHeartRate(headers, rows))
        flags.push_back({QStringLiteral("No heart-rate data"),
                         QStringLiteral("This export has heart-rate columns but every value is zero, which means no "
                                        "straps were worn. Heart-rate metrics will be blank rather than zero.")});
    return flags;
}

} // namespace kv
