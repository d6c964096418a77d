#pragma once

#include <QColor>
#include <QString>

namespace kv {

// One bar of the compact bar chart.
struct BarChartDataPoint {
    QString label;
    double value = 0;
    QColor color;
    bool operator==(const BarChartDataPoint&) const = default;
};

} // namespace kv
