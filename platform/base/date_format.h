#pragma once

#include "platform/base/date_time.h"

#include <QString>
#include <QStringView>

namespace kv {

// A date written by a pattern, in English whatever the locale, from the date's own calendar
// fields (a UTC date in UTC, a local one in local time). Letters: y (year), yy (two digits), yyyy;
// M, MM, MMM ("Jan"), MMMM ("January"); d, dd; E to EEE ("Thu"), EEEE ("Thursday"); H, HH (0–23);
// h, hh (1–12); m, mm; s, ss; a ("AM"/"PM"). Text in single quotes and every other character stand as written
// ("MMM d, y • h:mm a" gives "Mar 5, 2026 • 9:07 PM"). The skeleton "MMMd" reads as "MMM d".
QString formatDatePattern(const DateTime& date, QStringView pattern);

} // namespace kv
