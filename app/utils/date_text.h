#pragma once

// Every date a screen shows is written here: in English, from the date's local calendar fields,
// in one of the patterns below. A screen told how to write a date names that pattern; a screen
// free to choose uses DatePattern::standard, so that free choices read alike everywhere.

#include "platform/base/date_time.h"

#include <QDate>
#include <QString>

namespace kv {

enum class DatePattern {
    standard,              // "Dec 8, 2026": every date whose look is not fixed elsewhere
    monthDayYear,          // "Dec 8, 2026"
    monthPaddedDayYear,    // "Dec 08, 2026"
    weekdayMonthDayYear,   // "Tuesday, December 8, 2026"
    weekdayDayMonthYear,   // "Tuesday, 8 December 2026"
    shortWeekdayDayMonthYear, // "Tue, 8 Dec 2026"
    monthDay,              // "Dec 8"
};

QString formatDate(QDate date, DatePattern pattern);
QString formatDate(const DateTime& date, DatePattern pattern);
// "Dec 8, 2026 3:05 PM", in local time.
QString formatDateTime12h(const DateTime& date);
// How long ago `past` was, in whole units: "0m ago" … "59m ago", "1h ago" … "23h ago", "1d ago" …
// "6d ago", then the day as "Dec 8".
QString formatAgo(const DateTime& past, const DateTime& now);

} // namespace kv
