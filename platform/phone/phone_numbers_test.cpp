/*
 * Checks parsing, validity, E.164 output and calling codes against libphonenumber's real metadata,
 * so a metadata update can change the results.
 */
#include "platform/phone/phone_numbers.h"

#include <gtest/gtest.h>

namespace kv::phone_numbers {
namespace {

TEST(PhoneNumbers, ParsesByCountryRules) {
    struct Case {
        const char* text;
        const char* region;
        std::optional<Parsed> expected;
    };
    // The leading 0 of "082" is a trunk prefix and drops out, while "00" dials abroad from ZA. Two
    // cases share calling code 44 yet end in different regions, so the region must come from the
    // number's range.
    const Case cases[] = {
        {"082 123 4567", "ZA", Parsed{"ZA", "821234567"}},
        {"+44 20 7946 0958", "ZA", Parsed{"GB", "2079460958"}},
        {"0044 7400 123456", "ZA", Parsed{"GB", "7400123456"}},
        {"+44 7911 123456", "ZA", Parsed{"GG", "7911123456"}},
        {"(212) 555-0182", "US", Parsed{"US", "2125550182"}},
        {"", "ZA", std::nullopt},
        {"phone", "ZA", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(parse(QString::fromUtf8(k.text), QString::fromUtf8(k.region)), k.expected) << k.text;
}

TEST(PhoneNumbers, ValidityAndTheInternationalFormPerCountry) {
    EXPECT_TRUE(isValidNumber(QStringLiteral("082 123 4567"), QStringLiteral("ZA")));
    EXPECT_EQ(e164(QStringLiteral("082 123 4567"), QStringLiteral("ZA")), QStringLiteral("+27821234567"));
    // Eleven digits, one more than the valid number above.
    EXPECT_FALSE(isValidNumber(QStringLiteral("082 1234 5678"), QStringLiteral("ZA")));
    EXPECT_FALSE(isValidNumber(QStringLiteral("082 123 4567"), QStringLiteral("GB")));
    EXPECT_EQ(e164(QStringLiteral("07400 123456"), QStringLiteral("GB")), QStringLiteral("+447400123456"));
    EXPECT_FALSE(isValidNumber(QStringLiteral("07911 123456"), QStringLiteral("GB"))); // a Guernsey number
    EXPECT_FALSE(e164(QStringLiteral("12"), QStringLiteral("GB")));
    EXPECT_FALSE(isValidNumber(QStringLiteral("082 123 4567"), QString()));
    // Lower case works because callingCode() raises the region to upper case before the lookup.
    EXPECT_EQ(callingCode(QStringLiteral("za")), QStringLiteral("27"));
    EXPECT_EQ(callingCode(QStringLiteral("XX")), QString());
}

} // namespace
} // namespace kv::phone_numbers
