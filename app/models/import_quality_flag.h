#pragma once

#include "app/models/import_cell.h"

#include <QString>
#include <vector>

namespace kv {

// A notice about an import file's data quality.
class ImportQualityFlag {
public:
    QString title{};
    QString detail{};

    // The flags of a file from its header names and data rows; empty when nothing is wrong.
    static std::vector<ImportQualityFlag> detect(const std::vector<QString>& headers, const ImportRows& rows);
    // Whether the file has heart-rate columns and none of their numbers is other than 0.
    static bool _hasEmptyHeartRate(const std::vector<QString>& headers, const ImportRows& rows);

    bool operator==(const ImportQualityFlag&) const = default;
};

} // namespace kv
