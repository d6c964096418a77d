/*
 * Checks times, number texts, ids, JSON row readers, the clock and log categories, largely by
 * looping over local tables of inputs and expected results. Tests whose expected values depend on
 * the local zone set one with ScopedTimeZone first, so the machine's own setting does not matter.
 * Fixed-decimal texts are also compared with a slow digit-by-digit reference over pseudo-random
 * values. The clock and logging tests change process-wide state, so their last steps decide what
 * later tests in the same process see.
 */
#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/uuid.h"
#include "platform/testing/scoped_time_zone.h"

#include <gtest/gtest.h>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace kv;

using test::ScopedTimeZone;

TEST(DateTime, ParsesAndPrintsUtc) {
    struct Case { const char* in; const char* iso; int64_t us; };
    const Case cases[] = {
        {"2024-03-05T10:20:30Z", "2024-03-05T10:20:30.000Z", 1709634030000000},
        {"2024-03-05T10:20:30.123456Z", "2024-03-05T10:20:30.123456Z", 1709634030123456},
        {"2024-03-05T10:20:30.5+02:00", "2024-03-05T08:20:30.500Z", 1709626830500000},
        {"2024-03-05 10:20:30+0000", "2024-03-05T10:20:30.000Z", 1709634030000000},
        {"20240305T102030Z", "2024-03-05T10:20:30.000Z", 1709634030000000},
        {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z", -1000},
    };
    // An offset is folded into the moment: 10:20:30.5+02:00 becomes 08:20:30.500Z, 7200 seconds
    // below the first case's count plus its half second. Output has three decimals for whole
    // milliseconds and six otherwise. The 1969 case has a negative count, so its fields must be
    // rounded down, not toward zero.
    for (const auto& c : cases) {
        auto dt = DateTime::tryParse(QString::fromLatin1(c.in));
        ASSERT_TRUE(dt) << c.in;
        EXPECT_TRUE(dt->isUtc()) << c.in;
        EXPECT_EQ(dt->microsecondsSinceEpoch(), c.us) << c.in;
        EXPECT_EQ(dt->toIso8601String(), QString::fromLatin1(c.iso)) << c.in;
    }
}

TEST(DateTime, RejectsNonTimes) {
    // Text is held to stricter rules than numeric fields: month 13 is refused here, while
    // DateTime::utc carries it into the next year. A time without a date is refused too.
    for (const char* s : {"", "yesterday", "2024-13-01", "2024-02-30x", "2024-03-05T25:00:00", "12:00"}) {
        EXPECT_FALSE(DateTime::tryParse(QString::fromLatin1(s))) << s;
    }
    EXPECT_THROW(DateTime::parse(QStringLiteral("nope")), FormatException);
}

TEST(DateTime, YearsBeyondSixtyFourBitMicrosecondsAreRefused) {
    // The last text lies less than a second below the highest 64-bit count, 04:00:54.775807 on
    // that day, and is still refused: parsing stops short of the raw range.
    for (const char* s : {"+300000-01-01T00:00:00Z", "-300000-01-01T00:00:00Z", "+300000-01-01T00:00:00",
                          "+999999-12-31T23:59:59.999999+23:59", "-999999-01-01", "+294247-01-10T04:00:54Z"}) {
        EXPECT_FALSE(DateTime::tryParse(std::string_view(s))) << s;
    }
    // Years that fit print back as they were read.
    for (const char* s : {"+200000-01-01T00:00:00.000Z", "-200000-06-30T12:00:00.000Z", "-000001-01-01T00:00:00.000Z",
                          "0000-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999999Z"}) {
        const auto dt = DateTime::tryParse(std::string_view(s));
        ASSERT_TRUE(dt) << s;
        // The round trip holds because the inputs are already in printed form: a sign and six
        // digits for years outside 0000 to 9999, four digits and no sign within.
        EXPECT_EQ(dt->toIso8601String(), QString::fromLatin1(s));
    }
}

// Calendar fields whose moment lies past the range are refused (none, or out_of_range from the
// plain forms) instead of wrapping; fields that carry over within it still do.
TEST(DateTime, FieldsPastTheRangeAreRefusedNotWrapped) {
    ScopedTimeZone tz("Europe/London");
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    struct Case { int year, month, day, hour; const char* utc; };
    // A null text marks fields that must be refused. The accepted ends lie 8 days and 4 hours
    // inside the raw 64-bit range, and one day further out is refused. The largest hour still
    // fits: 2147483647 hours are 89478485 days and 7 hours, which lands in year 247007 at 07:00,
    // whereas as many days or months go far past the range.
    const Case cases[] = {
        {300000, 1, 1, 0, nullptr},
        {-300000, 1, 1, 0, nullptr},
        {kMax, 1, 1, 0, nullptr},
        {kMin, 1, 1, 0, nullptr},
        {2024, kMax, 1, 0, nullptr},
        {2024, kMin, 1, 0, nullptr},
        {2024, 1, kMax, 0, nullptr},
        {2024, 1, kMin, 0, nullptr},
        {294247, 1, 3, 0, nullptr},
        {-290308, 12, 29, 0, nullptr},
        {294247, 1, 2, 0, "+294247-01-02T00:00:00.000Z"},
        {-290308, 12, 30, 0, "-290308-12-30T00:00:00.000Z"},
        {200000, 1, 1, 0, "+200000-01-01T00:00:00.000Z"},
        {2024, 1, 1, kMax, "+247007-10-10T07:00:00.000Z"},
        {2024, 13, 1, 0, "2025-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                     std::to_string(c.hour));
        const std::optional<DateTime> utc = DateTime::tryUtc(c.year, c.month, c.day, c.hour);
        const std::optional<DateTime> local = DateTime::tryLocal(c.year, c.month, c.day, c.hour);
        // Both families must agree on a refusal: the try forms return nothing and the plain forms
        // throw. The continue keeps the checks below from reading an empty optional.
        if (!c.utc) {
            EXPECT_FALSE(utc);
            EXPECT_FALSE(local);
            EXPECT_THROW(DateTime::utc(c.year, c.month, c.day, c.hour), std::out_of_range);
            EXPECT_THROW(DateTime::local(c.year, c.month, c.day, c.hour), std::out_of_range);
            continue;
        }
        ASSERT_TRUE(utc);
        ASSERT_TRUE(local);
        EXPECT_EQ(utc->toIso8601String(), QString::fromLatin1(c.utc));
        EXPECT_EQ(DateTime::utc(c.year, c.month, c.day, c.hour), *utc);
        // Only the year is compared, because the same fields read in London can be another moment
        // than in UTC, as in October under summer time.
        EXPECT_EQ(local->toUtc().year(), utc->year());
    }
}

// Every 64-bit count has its fields, also in the last second above the lowest count.
TEST(DateTime, FieldsOfTheFarthestCounts) {
    // A zero offset means toLocal has nothing to add to counts that already sit at the ends of the
    // range.
    ScopedTimeZone tz("UTC");
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min(), kHighest = std::numeric_limits<int64_t>::max();
    struct Case { int64_t us; const char* iso; };
    // The lowest count is 224192 microseconds above a whole second, and that second itself is
    // below what 64 bits hold, so computing its start as a count would overflow. Adding 775807
    // reaches .999999 of the same second; one more microsecond starts the next.
    const Case cases[] = {
        {kLowest, "-290308-12-21T19:59:05.224192Z"},
        {kLowest + 775807, "-290308-12-21T19:59:05.999999Z"},
        {kLowest + 775808, "-290308-12-21T19:59:06.000Z"},
        {kHighest, "+294247-01-10T04:00:54.775807Z"},
    };
    for (const Case& c : cases) {
        const DateTime t = DateTime::fromMicrosecondsSinceEpoch(c.us, true);
        EXPECT_EQ(t.toIso8601String(), QString::fromLatin1(c.iso)) << c.us;
        EXPECT_EQ(t.toLocal().fields().microsecond, t.fields().microsecond) << c.us;
    }
}

TEST(DateTime, LocalTimesFollowTheZoneIncludingDaylightSaving) {
    ScopedTimeZone tz("Europe/London");
    auto winter = DateTime::parse(QStringLiteral("2024-01-15T12:00:00"));
    EXPECT_FALSE(winter.isUtc());
    EXPECT_EQ(winter.toUtc().hour(), 12);
    auto summer = DateTime::parse(QStringLiteral("2024-07-15T12:00:00"));
    // London is an hour ahead of UTC in July, so noon there is 11:00 UTC; in January the two
    // agree.
    EXPECT_EQ(summer.toUtc().hour(), 11);
    EXPECT_EQ(summer.timeZoneOffset().inMinutes(), 60);
    // A local time prints without Z or offset, so the text alone does not fix the moment.
    EXPECT_EQ(summer.toIso8601String(), QStringLiteral("2024-07-15T12:00:00.000"));
    // The day the clocks go forward has 23 hours.
    auto d1 = DateTime::local(2024, 3, 31);
    auto d2 = DateTime::local(2024, 4, 1);
    // Midnight on 31 March is 00:00 UTC, but the next midnight is already in summer time and falls
    // at 23:00 UTC. The difference counts elapsed time, not calendar days.
    EXPECT_EQ(d2.difference(d1).inHours(), 23);
}

TEST(DateTime, OutOfRangeFieldsCarryOver) {
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(DateTime::utc(2024, 4, 31).toIso8601String(), QStringLiteral("2024-05-01T00:00:00.000Z"));
    EXPECT_EQ(DateTime::utc(2024, 1, 1, 24).toIso8601String(), QStringLiteral("2024-01-02T00:00:00.000Z"));
    EXPECT_EQ(DateTime::utc(2024, 13, 1).toIso8601String(), QStringLiteral("2025-01-01T00:00:00.000Z"));
    // February 2024 has 29 days, so day 30 is one too many and becomes 1 March. The hour is kept
    // through the carry.
    EXPECT_EQ(DateTime::local(2024, 2, 30, 10).toString(), QStringLiteral("2024-03-01 10:00:00.000"));
    // Weekdays count from 1 for Monday to 7 for Sunday.
    EXPECT_EQ(DateTime::utc(2024, 3, 4).weekday(), 1); // a Monday
    EXPECT_EQ(DateTime::utc(2024, 3, 10).weekday(), 7);
}

TEST(NumberFormat, ShortestRoundTrip) {
    struct Case { double v; const char* text; };
    // Whole numbers keep a ".0", so they still read as doubles. The exponent form is expected for
    // 1e21 and 1.5e-7, but 0.000001 is still written out.
    const Case cases[] = {{1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {100.0, "100.0"}, {1e21, "1e+21"},
                          {1.5e-7, "1.5e-7"}, {123456789.125, "123456789.125"}, {0.000001, "0.000001"},
                          {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {INFINITY, "Infinity"}};
    for (const auto& c : cases) EXPECT_EQ(numToString(c.v), QString::fromLatin1(c.text)) << c.text;
}

TEST(NumberFormat, FixedRoundsExactTiesAwayFromZero) {
    struct Case { double v; int d; const char* text; };
    // Rounding looks at the stored binary value, not the decimal in the source. 2.25 is stored
    // exactly, so it is a true tie and gives 2.3; 1.005 and 9.995 are stored slightly below their
    // decimals and round down. A negative value that rounds to zero keeps its sign.
    const Case cases[] = {{2.25, 1, "2.3"}, {1.005, 2, "1.00"}, {2.5, 0, "3"}, {-2.5, 0, "-3"},
                          {0.125, 2, "0.13"}, {9.995, 2, "9.99"}, {9.9999, 2, "10.00"}, {12.0, 1, "12.0"},
                          {0.0, 2, "0.00"}, {1234.5678, 0, "1235"}, {-0.001, 2, "-0.00"}};
    for (const auto& c : cases) EXPECT_EQ(toStringAsFixed(c.v, c.d), QString::fromLatin1(c.text)) << c.text;
}

// The exact binary value's decimals, rounded half up on its digits: what the fixed texts must be.
static std::string fixedByExactDigits(double v, int d) {
    // 1100 decimals write out any finite double in full, since the smallest needs 1074. With at
    // most 309 whole digits and the point, the text fits in 1500 characters. The sign is left off
    // here and put back at the end.
    std::vector<char> buf(1500);
    std::string s(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, 1100).ptr);
    const size_t dot = s.find('.');
    std::string kept = s.substr(0, dot) + s.substr(dot + 1, size_t(d));
    // One digit decides, because the digits before it are exact and unrounded: 5 or more means at
    // least half. The lookup needs d to stay below 1100.
    if (s[dot + 1 + size_t(d)] >= '5') {
        int i = int(kept.size()) - 1;
        // Nines turn to zeros until a digit can take the carry. For 9.9999 at two decimals, "999"
        // becomes "000" and then "1000", which is split below into "10.00".
        for (; i >= 0 && kept[size_t(i)] == '9'; --i) kept[size_t(i)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[size_t(i)];
    }
    // Taken after the carry, since that may have added a whole digit.
    const size_t whole = kept.size() - size_t(d);
    return (std::signbit(v) ? "-" : "") + kept.substr(0, whole) + (d > 0 ? "." + kept.substr(whole) : "");
}

TEST(NumberFormat, FixedTextIsTheExactValueRounded) {
    // A fixed seed repeats the same random sequence in each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    // 4503599627370495.5 is 2^52 less a half, the largest double with a fraction of one half, and
    // so an exact tie at zero decimals.
    std::vector<double> values = {0.5, 1.5, 2.675, 1e-3, 0.0005, -0.0, 4503599627370495.5, 1099511627775.9, 1e15, 0.045, 8.345};
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, double(int(rng() % 19)) - 6);
        // The shift leaves 53 bits, and the divisor is 2^53, so the quotient is in [0, 1) without
        // rounding. After the shift by a half and the scaling, values have both signs and sizes
        // from about 1e-6 to 1e12.
        const double v = (double(rng() >> 11) / 9007199254740992.0 - 0.5) * magnitude;
        values.push_back(v);
        values.push_back(std::round(v * 1000) / 1000 + 0.0005); // near a tie at 3 decimals
    }
    char text[kFixedTextRoom];
    for (const double v : values)
        for (int d = 0; d <= 12; ++d) {
            const std::string expected = fixedByExactDigits(v, d);
            // The buffer is shared by all calls and read only up to what writeFixed returns, so no
            // terminating zero is relied on.
            ASSERT_EQ(std::string(text, writeFixed(v, d, text)), expected) << v << " at " << d;
            ASSERT_EQ(toStringAsFixed(v, d).toStdString(), expected) << v << " at " << d;
        }
}

TEST(Uuid, VersionFourShape) {
    const QString a = uuidV4();
    const QString b = uuidV4();
    EXPECT_NE(a, b);
    EXPECT_TRUE(isUuid(a));
    // Position 14 holds the version digit and position 19 the variant, whose top two bits are 10,
    // leaving 8, 9, a or b.
    EXPECT_EQ(a[14], QLatin1Char('4'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(a[19]));
    EXPECT_FALSE(isUuid(QStringLiteral("not-a-uuid")));
}

// The three time readers differ only in what they make of text that is no time and of other kinds.
TEST(JsonRow, TimeReadersTable) {
    const Json row = Json::parse(R"({"t":"2024-01-01T00:00:00Z","bad":"soon","n":5,"z":null})");
    enum class Out { time, none, throws };
    struct Case {
        const char* key;
        Out strict, lenient, tryRead;
    };
    const Case cases[] = {
        {"t", Out::time, Out::time, Out::time},
        {"missing", Out::none, Out::none, Out::none},
        {"z", Out::none, Out::none, Out::none},
        {"bad", Out::throws, Out::none, Out::none},
        {"n", Out::throws, Out::throws, Out::none},
    };
    // Only RowFormatException counts as a refusal; another exception type would escape and fail
    // the test.
    auto outcome = [](auto read) {
        try {
            return read() ? Out::time : Out::none;
        } catch (const RowFormatException&) {
            return Out::throws;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(outcome([&] { return row::optDateTime(row, c.key); }), c.strict);
        EXPECT_EQ(outcome([&] { return row::lenientDateTime(row, c.key); }), c.lenient);
        EXPECT_EQ(outcome([&] { return row::tryDateTime(row, c.key); }), c.tryRead);
    }
}

// A loose whole number past what 64 bits hold is refused, not converted.
TEST(JsonRow, LooseWholeNumbersPastTheRangeAreRefused) {
    const Json row = Json::parse(R"({"big":1e30,"low":-1e30,"text":"5.6e19","digits":333333333333933333333333,)"
                                 R"("top":9223372036854775807.0,"bottom":-9223372036854775808.0,"fine":-12.9})");
    struct Case { const char* key; std::optional<int64_t> value; };
    // As a double, 9223372036854775807.0 rounds up to 2^63, one past the highest count, so "top"
    // is refused. "bottom" is exactly -2^63 and fits. -12.9 is cut toward zero to -12, not rounded
    // down.
    const Case cases[] = {{"big", std::nullopt},    {"low", std::nullopt}, {"text", std::nullopt},
                          {"digits", std::nullopt}, {"top", std::nullopt}, {"bottom", std::numeric_limits<int64_t>::min()},
                          {"fine", -12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.value) EXPECT_EQ(row::optIntLoose(row, c.key), c.value);
        else EXPECT_THROW(row::optIntLoose(row, c.key), RowFormatException);
    }
}

TEST(JsonRow, ReadersCheckKinds) {
    const Json row = Json::parse(R"({"name":"Ann","n":3,"x":2,"r":2.5,"s":"4.5","b":true,"t":"2024-01-01T00:00:00Z","z":null})");
    EXPECT_EQ(row::optString(row, "name"), QStringLiteral("Ann"));
    EXPECT_EQ(row::optDouble(row, "x"), 2.0);
    EXPECT_EQ(row::optInt(row, "n"), 3);
    // The loose reader cuts 2.5 to 2, whereas optInt throws for the same field further down.
    EXPECT_EQ(row::optIntLoose(row, "r"), 2);
    EXPECT_EQ(row::optDoubleLoose(row, "s"), 4.5);
    EXPECT_EQ(row::optBool(row, "b"), true);
    // Null and a missing key both read as none; only a value of the wrong kind throws, and
    // reqString refuses a missing key.
    EXPECT_FALSE(row::optString(row, "z"));
    EXPECT_FALSE(row::optString(row, "missing"));
    EXPECT_TRUE(row::optDateTime(row, "t")->isUtc());
    EXPECT_THROW(row::optString(row, "n"), RowFormatException);
    EXPECT_THROW(row::optInt(row, "r"), RowFormatException);
    EXPECT_THROW(row::optDateTime(row, "name"), RowFormatException);
    EXPECT_THROW(row::optMap(row, "name"), RowFormatException);
    EXPECT_FALSE(row::optMap(row, "z"));
    EXPECT_EQ(row::optMap(Json::parse(R"({"m":{"a":1}})"), "m"), Json::parse(R"({"a":1})"));
    EXPECT_THROW(row::reqString(row, "missing"), RowFormatException);
    // EXPECT_THROW would not show the exception's contents, so it is caught by hand to check that
    // it names the field.
    try {
        row::optBool(row, "name");
        FAIL();
    } catch (const RowFormatException& e) {
        EXPECT_EQ(e.field(), "name");
    }
    EXPECT_THROW(parseJson(QStringLiteral("{bad")), FormatException);
    Json out = {{"q", QStringLiteral("héllo")}};
    EXPECT_EQ(out["q"].get<QString>(), QStringLiteral("héllo"));
}

TEST(Clock, FixedClockReplacesTheInstance) {
    auto fixed = std::make_shared<FixedClock>(DateTime::utc(2024, 5, 1));
    // The test keeps its own pointer to the installed clock, so advancing it moves the time that
    // Clock::instance() reports.
    Clock::setInstance(fixed);
    EXPECT_EQ(Clock::instance().now(), DateTime::utc(2024, 5, 1));
    fixed->advance(Duration::fromHours(2));
    EXPECT_EQ(Clock::instance().now().hour(), 2);
    // Null brings back a running clock. Without this step, later tests in the process would keep
    // the fixed time.
    Clock::setInstance(nullptr);
    EXPECT_GT(Clock::instance().now().year(), 2020);
}

// Without rules the program's categories write warnings and info, never debug lines.
TEST(LogCategories, QuietByDefault) {
    QLoggingCategory::setFilterRules(QString());
    for (const QLoggingCategory* category : {&kvRouter(), &kvServices(), &kvSync(), &kvPod(), &kvApp()}) {
        SCOPED_TRACE(category->categoryName());
        // Qt applies the rules of this variable over those set in code, so the defaults cannot be
        // observed while it is set.
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) continue; // the user's own rules win
        EXPECT_FALSE(category->isDebugEnabled());
        EXPECT_TRUE(category->isInfoEnabled());
        EXPECT_TRUE(category->isWarningEnabled());
    }
    // A rule turns one of them on.
    QLoggingCategory::setFilterRules(QStringLiteral("kv.sync.debug=true"));
    EXPECT_TRUE(kvSync().isDebugEnabled());
    EXPECT_FALSE(kvRouter().isDebugEnabled());
    // Filter rules are process-wide and outlast the test, so debug lines of the kv categories stay
    // on afterwards.
    QLoggingCategory::setFilterRules(QStringLiteral("kv.*.debug=true"));
}
