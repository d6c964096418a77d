/*
 * Puts libphonenumber behind QString functions that keep no state of their own. Text goes through
 * parseIn() into the library's number type, from which region, national number or E.164 form are
 * read; e164() asks isValidNumber() first.
 */
#include "platform/phone/phone_numbers.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace kv::phone_numbers {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

std::optional<PhoneNumber> parseIn(const QString& text, const QString& region) {
    PhoneNumber n;
    const std::string r = region.toUpper().toStdString();
    // "ZZ" is the library's unknown region: without a default region, only text with an
    // international "+" prefix can be parsed.
    if (util().Parse(text.trimmed().toStdString(), r.empty() ? "ZZ" : r, &n) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    return n;
}

QString nationalOf(const PhoneNumber& n) {
    std::string nsn;
    util().GetNationalSignificantNumber(n, &nsn);
    return QString::fromStdString(nsn);
}

} // namespace

std::optional<Parsed> parse(const QString& text, const QString& defaultRegion) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<PhoneNumber> n = parseIn(text, defaultRegion);
    if (!n) return std::nullopt;
    std::string region;
    util().GetRegionCodeForNumber(*n, &region);
    // A number that fits no region comes back as "ZZ", which callers see as an empty string.
    if (region == "ZZ") region.clear();
    return Parsed{QString::fromStdString(region), nationalOf(*n)};
}

bool isValidNumber(const QString& nationalText, const QString& region) {
    if (nationalText.trimmed().isEmpty() || region.isEmpty()) return false;
    const std::optional<PhoneNumber> n = parseIn(nationalText, region);
    // The region itself must match, not just the calling code, as several countries can share one.
    return n && util().IsValidNumberForRegion(*n, region.toUpper().toStdString());
}

std::optional<QString> e164(const QString& nationalText, const QString& region) {
    if (!isValidNumber(nationalText, region)) return std::nullopt;
    std::string out;
    // The same input was parsed a moment ago in isValidNumber(), so the optional holds a value
    // here.
    util().Format(*parseIn(nationalText, region), PhoneNumberUtil::E164, &out);
    return QString::fromStdString(out);
}

QString callingCode(const QString& region) {
    // The library answers 0 for a region it does not know.
    const int code = util().GetCountryCodeForRegion(region.toUpper().toStdString());
    return code ? QString::number(code) : QString();
}

} // namespace kv::phone_numbers
