/*
 * Checks the pattern formatter against tables of expected texts. Each test first makes a foreign
 * locale the default, so a month or weekday name taken from the locale would fail, and sets the C
 * locale at its end.
 */
#include "platform/base/date_format.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(DateFormatTest, PatternsInEnglishFromTheDatesOwnFields) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const DateTime evening = DateTime::local(2026, 3, 5, 21, 7, 9);
    // Just after midnight, so that h must give 12 with AM. As a UTC date it must also print the
    // same hour in any time zone.
    const DateTime morning = DateTime::utc(2025, 12, 31, 0, 4, 30); // UTC fields, whatever TZ says
    const struct {
        const DateTime& date;
        const char* pattern;
        const char* text;
    } cases[] = {
        {evening, "yyyy-MM-dd", "2026-03-05"},
        {evening, "MMM d", "Mar 5"},
        {evening, "MMM d, yyyy", "Mar 5, 2026"},
        {evening, "MMM d, y • h:mm a", "Mar 5, 2026 • 9:07 PM"},
        {evening, "yyyy-MM-dd HH:mm", "2026-03-05 21:07"},
        {evening, "yyyy-MM-dd HH:mm:ss", "2026-03-05 21:07:09"},
        {morning, "MMM d, y • h:mm a", "Dec 31, 2025 • 12:04 AM"},
        {morning, "MMMM dd, yy 'at' H:mm's'", "December 31, 25 at 0:04s"},
        {evening, "EEE d MMM", "Thu 5 Mar"},
        {morning, "EEEE d MMM", "Wednesday 31 Dec"},
        {evening, "d MMM", "5 Mar"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDatePattern(c.date, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text)) << c.pattern;
    // The default locale is shared by the whole process and must not leak into other tests. EXPECT
    // does not leave the test on a mismatch, so this line is still reached.
    QLocale::setDefault(QLocale::c());
}

TEST(DateFormatTest, TheAnalyticsScreensPatterns) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const DateTime morning = DateTime::local(2025, 3, 5, 9, 7);
    // Half past twelve checks the other edge of the twelve-hour clock: 12 PM, not 0 PM.
    const DateTime noon = DateTime::local(2025, 11, 23, 12, 30);
    const struct {
        const DateTime& date;
        const char* pattern;
        const char* text;
    } cases[] = {
        {morning, "MMM", "Mar"},
        {morning, "MMMd", "Mar 5"},
        {morning, "MMM d", "Mar 5"},
        {morning, "MMM dd", "Mar 05"},
        {morning, "MMM d, y", "Mar 5, 2025"},
        {morning, "MMM dd, yyyy", "Mar 05, 2025"},
        {morning, "MMMM dd, yyyy", "March 05, 2025"},
        {morning, "MMM dd, HH:mm", "Mar 05, 09:07"},
        {morning, "EEE, MMM d", "Wed, Mar 5"},
        {morning, "EEE HH:mm", "Wed 09:07"},
        {noon, "EEEE", "Sunday"},
        {morning, "h:mm a", "9:07 AM"},
        {noon, "h:mm a", "12:30 PM"},
        {morning, "M/d", "3/5"},
        {morning, "MM/dd", "03/05"},
    };
    // Patterns and texts pass through fromUtf8 because the tables hold plain char strings; the
    // pattern is printed when a case fails.
    for (const auto& c : cases) EXPECT_EQ(formatDatePattern(c.date, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text)) << c.pattern;
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace kv
