#pragma once

// Every date, time and length of time a screen shows is written here, so that they read alike
// on every page.
//
// Dates come in two forms, both from the desktop's locale (month names, order, 12- or 24-hour
// clock): the long form ("Tuesday, December 15, 2026" in American English, "Tuesday,
// 15 December 2026" in British English) and the short form ("Dec 15, 2026", "15 Dec 2026").
// Files carry ISO dates instead ("2026-12-15", "2026-12-15 17:10:00").
//
// Lengths of time are shown in whole minutes, rounded to the nearest minute (a half minute
// rounds up): 599 s is 10 minutes, 119 s is 2, 89 s is 1 and 29 s is 0.

#include "platform/base/date_time.h"
#include "platform/base/duration.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <utility>

namespace kv {

struct SessionDataModel;

enum class DateForm {
    longForm,  // weekday, day, month name and year
    shortForm, // day, short month name and year
    shortWithoutYear, // the short form without its year, for compact chips
};

// The locale dates are written in: the desktop's, unless a test put another in place. A desktop
// without a configured locale ("C") writes American English.
QLocale displayLocale();

// Puts `locale` in place of the desktop's for as long as it lives (tests).
class ScopedDisplayLocale {
public:
    explicit ScopedDisplayLocale(const QLocale& locale);
    ~ScopedDisplayLocale();
    ScopedDisplayLocale(const ScopedDisplayLocale&) = delete;
    ScopedDisplayLocale& operator=(const ScopedDisplayLocale&) = delete;

private:
    std::optional<QLocale> previous_;
};

// The day of `date` (its local calendar day for a DateTime).
QString formatDate(QDate date, DateForm form);
QString formatDate(const DateTime& date, DateForm form);
// The month of `date` as the short form writes it, without the day ("Dec 2026", "Dez. 2026").
QString formatMonth(QDate date);
QString formatMonth(const DateTime& date);
// The local clock time, hours and minutes, 12- or 24-hour as the locale has it ("5:10 PM", "17:10").
QString formatTime(const DateTime& time);
QString formatTime(QTime time);
// The short or long date, a space and the time.
QString formatDateTime(const DateTime& date, DateForm form);
// ISO forms for files: "2026-12-15" and "2026-12-15 17:10:00", in local time.
QString isoDate(const DateTime& date);
QString isoDateTime(const DateTime& date);

// How long ago `past` was, in whole units: "0m ago" … "59m ago", "1h ago" … "23h ago", "1d ago" …
// "6d ago", then the month and day ("Dec 8").
QString formatAgo(const DateTime& past, const DateTime& now);

// The one rounding of lengths of time: whole minutes, to the nearest (halves up; negative as 0).
int64_t roundedMinutes(Duration length);
// "90'".
QString minutesText(Duration length);
// "45M" below an hour, else "1H 30M".
QString hoursMinutesText(Duration length);
// The recorded span of a metric row: its last sample's time minus its first's, when the row
// carries both; none for a row without them or a span under one second.
std::optional<Duration> recordedSpan(const SessionDataModel& row);
// The times of that row's first and last sample, under the same conditions.
std::optional<std::pair<DateTime, DateTime>> recordedWindow(const SessionDataModel& row);

} // namespace kv
