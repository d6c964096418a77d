#include "app/utils/date_text.h"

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

} // namespace kv
