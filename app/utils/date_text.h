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
};

QString formatDate(QDate date, DatePattern pattern);
QString formatDate(const DateTime& date, DatePattern pattern);

} // namespace kv
