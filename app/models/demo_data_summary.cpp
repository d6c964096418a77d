/*
 * Formats the sample recording's distance and duration as short text, each switching to the larger
 * unit at a threshold.
 */
#include "app/models/demo_data_summary.h"

#include "platform/base/number_format.h"

namespace kv {

QString DemoDataSummary::formattedDistance() const {
    // The unit is chosen before rounding, so 999.6 gives "1000 m" and 1000 gives "1.00 km".
    if (totalDistance >= 1000) return toStringAsFixed(totalDistance / 1000.0, 2) + QStringLiteral(" km");
    return toStringAsFixed(totalDistance, 0) + QStringLiteral(" m");
}

QString DemoDataSummary::formattedDuration() const {
    if (durationMinutes < 60) return QStringLiteral("%1m").arg(durationMinutes);
    return QStringLiteral("%1h %2m").arg(durationMinutes / 60).arg(durationMinutes % 60);
}

} // namespace kv
