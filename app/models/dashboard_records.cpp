/*
 * Spells the two dashboard enums as type name, dot and value name, from tables indexed by the
 * enum's value that must follow its declaration order.
 */
#include "app/models/dashboard_records.h"

namespace kv {

QString toString(DashboardPeriod p) {
    static const char* const names[] = {"week", "month", "season"};
    return QStringLiteral("DashboardPeriod.") + QLatin1String(names[int(p)]);
}
QString toString(PlayerMetricType t) {
    static const char* const names[] = {"distance", "speed", "sprints", "load"};
    return QStringLiteral("PlayerMetricType.") + QLatin1String(names[int(t)]);
}

} // namespace kv
