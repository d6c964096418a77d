#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace kv {

// One band of a banded zone chart.
struct BandedZoneDatum {
    QString label;
    double value = 0;
    QColor color;
    std::optional<QString> subLabel{};
    std::optional<double> percentage{}; // the stored share; computed from the values when absent
    bool operator==(const BandedZoneDatum&) const = default;
};

} // namespace kv
