/*
 * Checks the phrases at and around their limits against a fixed clock, then checks that the
 * process-wide clock is used when none is passed.
 */
#include "platform/base/relative_time.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(RelativeTimeTest, PhrasesAgainstAPinnedClock) {
    const DateTime now = DateTime::utc(2026, 6, 1, 12, 0, 0);
    const FixedClock clock(now);
    // Several rows sit on a rounding half: 150 s is 2.5 minutes and reads 3, 75 days is 2.5 months
    // and reads 3. The row with -600 lies in the future.
    const struct {
        int64_t secondsAgo;
        const char* text;
    } cases[] = {
        {30, "a moment ago"},        {-600, "a moment ago"},         {44, "a moment ago"},
        {45, "a minute ago"},        {89, "a minute ago"},           {100, "2 minutes ago"},
        {150, "3 minutes ago"},      {44 * 60, "44 minutes ago"},    {50 * 60, "about an hour ago"},
        {90 * 60, "2 hours ago"},    {23 * 3600, "23 hours ago"},    {36 * 3600, "a day ago"},
        {48 * 3600, "2 days ago"},   {29 * 86400, "29 days ago"},    {45 * 86400, "about a month ago"},
        {75 * 86400, "3 months ago"}, {400 * 86400, "about a year ago"}, {730 * 86400, "2 years ago"},
        {1000 * 86400, "3 years ago"},
    };
    for (const auto& c : cases) {
        const DateTime then = now.subtract(Duration::fromSeconds(c.secondsAgo));
        EXPECT_EQ(relativeTimeAgo(then, clock), QString::fromLatin1(c.text)) << c.secondsAgo;
    }
}

TEST(RelativeTimeTest, UsesTheProcessClockByDefault) {
    const DateTime now = DateTime::utc(2026, 6, 1, 12, 0, 0);
    Clock::setInstance(std::make_shared<FixedClock>(now));
    EXPECT_EQ(relativeTimeAgo(now.subtract(Duration::fromMinutes(10))), QStringLiteral("10 minutes ago"));
    // The clock is shared by the whole process, so a pinned one left here would reach later tests.
    Clock::setInstance(nullptr);
}
