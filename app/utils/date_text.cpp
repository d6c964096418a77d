/*
 * Turns dates, times and durations into display text by editing the locale's own format patterns
 * instead of keeping a pattern per language. DateTime overloads convert to local time first and
 * then share the QDate and QTime versions. Both the locale and the minute rounding have a single
 * source here, which keeps all the formatters consistent. The recorded times of a session are read
 * from its metrics JSON, and the span is derived from that window.
 */
#include "app/utils/date_text.h"

#include "app/models/session_data_model.h"
#include "platform/base/date_format.h"

#include <QRegularExpression>

namespace kv {

namespace {

// Empty means that the system locale applies. ScopedDisplayLocale is what fills and restores it.
std::optional<QLocale>& displayLocaleOverride() {
    static std::optional<QLocale> locale;
    return locale;
}

// Conversion must come before the day is taken: 23:30 UTC is already the next day at UTC+2.
QDate localDay(const DateTime& date) {
    const DateTime local = date.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

// The short form is the locale's long one without the weekday and with the short month name.
QString shortDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Four d's are the weekday name, so the day number (d or dd) is left alone. "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy" here and "MMM d, yyyy" after the month is shortened.
    static const QRegularExpression weekday(QStringLiteral("\\s*d{4}[,.\\s]*"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

// The short form without the year, and with the separators next to it.
QString shortWithoutYearPattern(const QLocale& locale) {
    QString pattern = shortDatePattern(locale);
    // The match stops at d, M and quotes, so it cannot eat the day, the month or quoted words.
    // "MMM d, yyyy" loses ", yyyy" and leaves "MMM d".
    static const QRegularExpression year(QStringLiteral("[^dM']*y+[^dM']*"));
    pattern.remove(year);
    // A quoted word that led to the year would be left dangling: "d 'de' MMM 'de' yyyy" is "d 'de'
    // MMM 'de'" by now, and becomes "d 'de' MMM".
    static const QRegularExpression trailingLiteral(QStringLiteral("\\s*'[^']*'\\s*$"));
    pattern.remove(trailingLiteral);
    return pattern.trimmed();
}

// The short form without the day, and with the separators next to it.
QString monthPattern(const QLocale& locale) {
    QString pattern = shortDatePattern(locale);
    // Takes the day and what follows it up to the month, year or a quote: "MMM d, yyyy" gives "MMM
    // yyyy", and "d. MMM yyyy" gives the same.
    static const QRegularExpression day(QStringLiteral("d{1,2}[^yM']*"));
    const QRegularExpressionMatch first = day.match(pattern);
    if (first.hasMatch()) pattern.remove(first.capturedStart(), first.capturedLength());
    return pattern.trimmed();
}

// The locale's short time with hours and minutes only.
QString timePattern(const QLocale& locale) {
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds, and the space with the zone: "HH:mm:ss t" ends as
    // "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    pattern.remove(seconds);
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    pattern.remove(zone);
    return pattern.trimmed();
}

} // namespace

QLocale displayLocale() {
    const QLocale locale = displayLocaleOverride().value_or(QLocale::system());
    // The check follows the override, so a "C" locale set by a test is replaced as well.
    if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The previous value is saved before it is overwritten, so scopes can nest as long as they end in
// reverse order.
ScopedDisplayLocale::ScopedDisplayLocale(const QLocale& locale) : previous_(displayLocaleOverride()) {
    displayLocaleOverride() = locale;
}

ScopedDisplayLocale::~ScopedDisplayLocale() { displayLocaleOverride() = previous_; }

QString formatDate(QDate date, DateForm form) {
    const QLocale locale = displayLocale();
    switch (form) {
    case DateForm::longForm: return locale.toString(date, QLocale::LongFormat);
    case DateForm::shortForm: return locale.toString(date, shortDatePattern(locale));
    case DateForm::shortWithoutYear: return locale.toString(date, shortWithoutYearPattern(locale));
    }
    return {};
}

QString formatMonth(QDate date) {
    const QLocale locale = displayLocale();
    return locale.toString(date, monthPattern(locale));
}

QString formatMonth(const DateTime& date) { return formatMonth(localDay(date)); }

QString formatDate(const DateTime& date, DateForm form) { return formatDate(localDay(date), form); }

QString formatTime(QTime time) {
    const QLocale locale = displayLocale();
    return locale.toString(time, timePattern(locale));
}

QString formatTime(const DateTime& time) {
    const DateTime local = time.toLocal();
    return formatTime(QTime(local.hour(), local.minute()));
}

QString formatDateTime(const DateTime& date, DateForm form) { return formatDate(date, form) + QLatin1Char(' ') + formatTime(date); }

QString isoDate(const DateTime& date) { return formatDatePattern(date.toLocal(), u"yyyy-MM-dd"); }

QString isoDateTime(const DateTime& date) { return formatDatePattern(date.toLocal(), u"yyyy-MM-dd HH:mm:ss"); }

QString formatAgo(const DateTime& past, const DateTime& now) {
    // Whole minutes are cut off, not rounded: 119 s is "1m ago". The limits follow from that: 1439
    // minutes read "23h ago", 1440 "1d ago", and 10080 (seven days) give the date.
    const int64_t minutes = (now.microsecondsSinceEpoch() - past.microsecondsSinceEpoch()) / 60'000'000;
    if (minutes < 60) return QStringLiteral("%1m ago").arg(minutes);
    if (minutes < 24 * 60) return QStringLiteral("%1h ago").arg(minutes / 60);
    if (minutes < 7 * 24 * 60) return QStringLiteral("%1d ago").arg(minutes / (24 * 60));
    return formatDate(past, DateForm::shortWithoutYear);
}

int64_t roundedMinutes(Duration length) {
    const int64_t us = length.inMicroseconds();
    if (us <= 0) return 0;
    // Adding half a minute before the truncating division rounds to the nearest: 89 s becomes 119
    // s and gives 1, while 90 s becomes 120 s and gives 2.
    return (us + 30'000'000) / 60'000'000;
}

QString minutesText(Duration length) { return QString::number(roundedMinutes(length)) + QLatin1Char('\''); }

QString hoursMinutesText(Duration length) {
    // Rounding before the split keeps the minutes part below 60: 59 min 30 s reads "1H 0M".
    const int64_t minutes = roundedMinutes(length);
    if (minutes < 60) return QString::number(minutes) + QLatin1Char('M');
    return QString::number(minutes / 60) + QStringLiteral("H ") + QString::number(minutes % 60) + QLatin1Char('M');
}

std::optional<std::pair<DateTime, DateTime>> recordedWindow(const SessionDataModel& row) {
    if (!row.detailed_metrics || !row.detailed_metrics->is_object()) return std::nullopt;
    const auto when = [&](const char* key) -> std::optional<DateTime> {
        // The row was checked to be an object, which value() needs, and the string check has to
        // precede get_ref. A missing key yields a null value and so no time.
        const Json& v = row.detailed_metrics->value(key, Json());
        return v.is_string() ? DateTime::tryParse(std::string_view(v.get_ref<const std::string&>())) : std::nullopt;
    };
    const std::optional<DateTime> start = when("start_time"), end = when("end_time");
    if (!start || !end) return std::nullopt;
    // Also rejects an end before the start, whose difference is negative. 999 ms gives nothing,
    // 1000 ms passes.
    if (end->difference(*start).inMilliseconds() < 1000) return std::nullopt;
    return std::pair{*start, *end};
}

std::optional<Duration> recordedSpan(const SessionDataModel& row) {
    const auto window = recordedWindow(row);
    if (!window) return std::nullopt;
    return window->second.difference(window->first);
}

} // namespace kv
