#pragma once

#include <QString>

namespace kv {

// A notice about an import file's data quality.
class ImportQualityFlag {
public:
    QString title{};
    QString message{};

    bool operator==(const ImportQualityFlag&) const = default;
};

} // namespace kv
