/*
 * Drives the phone field as a user would, by key clicks and country changes, and checks the number
 * it reports, its validity, the shown error and the stored form. A table covers typed input, while
 * a second test starts from a stored number and so exercises the constructor's path instead.
 */
#include "app/components/kv_phone_field.h"

#include "app/components/components_test_window.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(KvPhoneField, NumbersByTheCountryRules) {
    struct Case {
        const char* name;
        const char* country; // the country set before typing
        const char* typed;
        const char* changeTo; // a country picked after typing, or null
        const char* iso;
        const char* nsn;
        bool valid;
        // Expected result of phoneForStorage(): calling code plus national digits even for an
        // invalid number, and nullopt only for the empty row.
        std::optional<QString> stored;
    };
    // The leading 0 of "082 123 4567" is dropped, giving 821234567. In the last row those digits
    // survive the switch to GB but fail its rules, so only the prefix and the validity change.
    const Case cases[] = {
        {"ZA national", "ZA", "082 123 4567", nullptr, "ZA", "821234567", true, QStringLiteral("+27821234567")},
        {"international picks GB", "ZA", "+44 7400 123456", nullptr, "GB", "7400123456", true, QStringLiteral("+447400123456")},
        {"too long", "ZA", "082 1234 5678", nullptr, "ZA", "8212345678", false, QStringLiteral("+278212345678")},
        {"empty", "ZA", "", nullptr, "ZA", "", true, std::nullopt},
        {"changed country", "ZA", "082 123 4567", "GB", "GB", "821234567", false, QStringLiteral("+44821234567")},
    };
    for (const Case& k : cases) {
        KvPhoneField field(QStringLiteral("Contact Number"), {QString::fromLatin1(k.country), QString()});
        int changes = 0;
        QObject::connect(&field, &KvPhoneField::changed, [&](const PhoneNumber&) { ++changes; });
        // Each key goes through textEdited, so the international row has its prefix recognised
        // while typing is still under way and the remaining digits land in the rewritten text.
        QTest::keyClicks(field.editor(), QString::fromUtf8(k.typed));
        if (k.changeTo) field.setCountry(QString::fromLatin1(k.changeTo));
        const PhoneNumber n = field.number();
        EXPECT_EQ(n.isoCode, QString::fromLatin1(k.iso)) << k.name;
        EXPECT_EQ(n.nsn, QString::fromLatin1(k.nsn)) << k.name;
        EXPECT_EQ(field.isValid(), k.valid) << k.name;
        EXPECT_EQ(field.validate(), k.valid) << k.name;
        EXPECT_EQ(field.shownError().has_value(), !k.valid) << k.name;
        EXPECT_EQ(phone_input::phoneForStorage(n), k.stored) << k.name;
        // The empty row must stay silent: with no keys and no country change, the signal count has
        // to be zero.
        EXPECT_EQ(changes > 0, std::string(k.typed).size() > 0 || k.changeTo) << k.name;
    }
}

TEST(KvPhoneField, AStoredNumberShowsItsCountryAndDigits) {
    KvPhoneField field(QStringLiteral("Contact Number"), phone_input::parseStoredPhone(QStringLiteral("+44 7400 123456")));
    EXPECT_EQ(field.isoCode(), QStringLiteral("GB"));
    EXPECT_EQ(field.nationalText(), QStringLiteral("7400123456"));
    EXPECT_TRUE(field.countryButton()->labelText().endsWith(QStringLiteral("+44")));
    EXPECT_TRUE(field.isValid());
}

} // namespace
} // namespace kv
