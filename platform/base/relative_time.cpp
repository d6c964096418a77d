/*
 * Turns an elapsed time into an English phrase by walking a ladder of limits from seconds up to
 * years, the first match winning; the clock variant measures the gap in milliseconds first.
 */
#include "platform/base/relative_time.h"

#include <cmath>

namespace kv {

namespace {
QString relativeCount(double value, const char* unit) {
    return QString::number(int64_t(std::round(value))) + QLatin1Char(' ') + QLatin1String(unit);
}
} // namespace

QString relativeTimePhrase(double s) {
    const double m = s / 60, h = m / 60, d = h / 24;
    // Negated because NaN fails every comparison and would otherwise fall through to the years.
    if (!(s >= 45)) return QStringLiteral("a moment"); // also the future and NaN
    if (s < 90) return QStringLiteral("a minute");
    // Counts start at 2, so the plural always fits: 90 to 149 s gives 2, and anything below 90 s
    // has already returned.
    if (m < 45) return relativeCount(m, "minutes");
    if (m < 90) return QStringLiteral("about an hour");
    if (h < 24) return relativeCount(h, "hours");
    if (h < 48) return QStringLiteral("a day");
    if (d < 30) return relativeCount(d, "days");
    if (d < 60) return QStringLiteral("about a month");
    if (d < 365) return relativeCount(d / 30, "months");
    if (d / 365 < 2) return QStringLiteral("about a year");
    return relativeCount(d / 365, "years");
}

QString relativeTimeAgo(const DateTime& then, const Clock& clock) {
    const int64_t ms = clock.now().millisecondsSinceEpoch() - then.millisecondsSinceEpoch();
    return relativeTimePhrase(double(ms) / 1000.0) + QStringLiteral(" ago");
}

} // namespace kv
