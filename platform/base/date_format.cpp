/*
 * Formats a date by walking the pattern once from left to right. The date is broken into calendar
 * fields a single time; then each run of one repeated letter is replaced by a field, with the
 * run's length choosing the width or the long name, and other text is copied. Names come from the
 * fixed English tables, so no locale is consulted.
 */
#include "platform/base/date_format.h"

namespace kv {

namespace {

const char* const kDateFormatMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
const char* const kDateFormatWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The width is a minimum: 5 at width 2 gives 05, while 12 at width 1 stays 12.
void dateFormatNumber(QString& out, int value, int width) { out += QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

} // namespace

QString formatDatePattern(const DateTime& date, QStringView pattern) {
    if (pattern == u"MMMd") pattern = u"MMM d"; // a skeleton: month and day, as English writes them
    const DateTime::Fields f = date.fields();
    QString out;
    out.reserve(pattern.size() + 8);
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) { // quoted text; '' is one quote
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == QLatin1Char('\'')) {
                out += c;
                i = j + 1;
                continue;
            }
            while (j < pattern.size() && pattern[j] != QLatin1Char('\'')) out += pattern[j++];
            // Steps past the closing quote. If none was found, i ends one beyond the pattern and
            // the loop stops.
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        const int n = int(run);
        switch (c.unicode()) {
        case u'y':
            // Two letters keep the last two digits, so 2026 gives 26; other lengths print the full
            // year.
            if (n == 2) dateFormatNumber(out, f.year % 100, 2);
            else dateFormatNumber(out, f.year, n);
            break;
        case u'M':
            if (n >= 4) out += QLatin1String(kDateFormatMonths[f.month - 1]);
            else if (n == 3) out += QLatin1String(kDateFormatMonths[f.month - 1], 3);
            else dateFormatNumber(out, f.month, n);
            break;
        case u'd': dateFormatNumber(out, f.day, n); break;
        case u'E':
            if (n >= 4) out += QLatin1String(kDateFormatWeekdays[f.weekday - 1]);
            else out += QLatin1String(kDateFormatWeekdays[f.weekday - 1], 3);
            break;
        case u'H': dateFormatNumber(out, f.hour, n); break;
        // Hours 0 and 12 both read 12 on a twelve-hour clock; 21 gives 9.
        case u'h': dateFormatNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, n); break;
        case u'm': dateFormatNumber(out, f.minute, n); break;
        case u's': dateFormatNumber(out, f.second, n); break;
        case u'a': out += f.hour < 12 ? QLatin1String("AM") : QLatin1String("PM"); break;
        default: out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

} // namespace kv
