/*
 * Measures the time between two moments in seconds and picks an English phrase by thresholds, from
 * a moment up to years.
 */
#include "app/utils/relative_time.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Halves away from zero, as the phrase's counts round.
QString roundedCount(double v) { return QString::number(static_cast<long long>(std::round(v))); }

// The tests run from short to long, so their order matters. Each counted phrase starts where
// rounding already gives 2: 90 seconds is 1.5 minutes and reads "2 minutes", so "1 minutes" cannot
// appear.
QString elapsedPhrase(double s) {
    const double m = s / 60, h = m / 60, d = h / 24;
    if (s < 45) return QStringLiteral("a moment");
    if (s < 90) return QStringLiteral("a minute");
    if (m < 45) return roundedCount(m) + QStringLiteral(" minutes");
    if (m < 90) return QStringLiteral("about an hour");
    if (h < 24) return roundedCount(h) + QStringLiteral(" hours");
    if (h < 48) return QStringLiteral("a day");
    if (d < 30) return roundedCount(d) + QStringLiteral(" days");
    if (d < 60) return QStringLiteral("about a month");
    if (d < 365) return roundedCount(d / 30) + QStringLiteral(" months");
    if (d / 365 < 2) return QStringLiteral("about a year");
    return roundedCount(d / 365) + QStringLiteral(" years");
}

} // namespace

QString relativeTimePhrase(const DateTime& moment, const DateTime& now) {
    // The difference is in microseconds; a negative one is raised to 0.
    const double seconds = std::max<double>(0, double(now.microsecondsSinceEpoch() - moment.microsecondsSinceEpoch()) / 1e6);
    return elapsedPhrase(seconds) + QStringLiteral(" ago");
}

} // namespace kv
