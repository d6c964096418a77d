/*
 * Formats optional metric values for display, with one shared dash for a missing value.
 */
#include "app/utils/metric_display.h"

#include "platform/base/number_format.h"

#include <cmath>

namespace kv {

namespace {
const QString kUnmeasured = QStringLiteral("\u2014");
}

QString formatMetricInt(std::optional<int64_t> value) {
    return value ? QString::number(*value) : kUnmeasured;
}

QString formatMetricDouble(std::optional<double> value, int decimals) {
    return value ? toStringAsFixed(*value, decimals) : kUnmeasured;
}

QString formatMetricCount(std::optional<double> value) {
    // Rounding comes before the cast, which alone would cut 2.5 to 2 instead of giving 3.
    return value ? QString::number(static_cast<long long>(std::round(*value))) : kUnmeasured;
}

} // namespace kv
