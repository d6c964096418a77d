#include "app/utils/date_text.h"

#include "platform/base/date_format.h"

#include <QLocale>

namespace kv {

namespace {

const char* datePatternText(DatePattern pattern) {
    switch (pattern) {
    case DatePattern::standard:
    case DatePattern::monthDayYear: return "MMM d, yyyy";
    case DatePattern::monthPaddedDayYear: return "MMM dd, yyyy";
    case DatePattern::weekdayMonthDayYear: return "dddd, MMMM d, yyyy";
    case DatePattern::weekdayDayMonthYear: return "dddd, d MMMM yyyy";
    case DatePattern::shortWeekdayDayMonthYear: return "ddd, d MMM yyyy";
    case DatePattern::monthDay: return "MMM d";
    }
    return "MMM d, yyyy";
}

} // namespace

QString formatDate(QDate date, DatePattern pattern) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QString::fromLatin1(datePatternText(pattern)));
}

QString formatDate(const DateTime& date, DatePattern pattern) {
    const DateTime local = date.toLocal();
    return formatDate(QDate(local.year(), local.month(), local.day()), pattern);
}

QString formatDateTime12h(const DateTime& date) {
    return formatDatePattern(date.toLocal(), u"MMM d, yyyy h:mm a");
}

QString formatAgo(const DateTime& past, const DateTime& now) {
    const int64_t minutes = (now.microsecondsSinceEpoch() - past.microsecondsSinceEpoch()) / 60'000'000;
    if (minutes < 60) return QStringLiteral("%1m ago").arg(minutes);
    if (minutes < 24 * 60) return QStringLiteral("%1h ago").arg(minutes / 60);
    if (minutes < 7 * 24 * 60) return QStringLiteral("%1d ago").arg(minutes / (24 * 60));
    return formatDate(past, DatePattern::monthDay);
}

} // namespace kv
