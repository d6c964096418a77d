#include "fuzz/fuzz_targets.h"

#include "platform/phone/phone_numbers.h"

#include <cstdlib>

namespace kv::fuzz {

// The first byte picks the country (a few with their own rules, none, unknown ones, or the next
// two bytes as a code), the rest is the number's text as typed. A number is valid exactly when it
// has an international form; that form starts with the country's calling code, reads back as the
// same number and is itself valid for the country.
int fuzzPhoneNumbers(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kRegions[] = {"ZA", "GB", "US", "DE", "AU", "IN", "IT", "gb", "", "ZZ", "XX", "001"};
    size_t at = 1;
    QString region;
    if (data[0] < std::size(kRegions)) {
        region = QString::fromLatin1(kRegions[data[0]]);
    } else if (size >= 3) {
        region = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), 2);
        at = 3;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + at), qsizetype(size - at));

    (void)phone_numbers::parse(text, region);
    const bool valid = phone_numbers::isValidNumber(text, region);
    const std::optional<QString> international = phone_numbers::e164(text, region);
    if (international.has_value() != valid) std::abort();
    if (!international) return 0;
    const QString prefix = QLatin1Char('+') + phone_numbers::callingCode(region);
    if (prefix.size() < 2 || !international->startsWith(prefix)) std::abort();
    const std::optional<phone_numbers::Parsed> back = phone_numbers::parse(*international, QString());
    if (!back || back->nationalNumber != international->mid(prefix.size())) std::abort();
    if (!phone_numbers::isValidNumber(*international, region) || phone_numbers::e164(*international, region) != international)
        std::abort();
    return 0;
}

} // namespace kv::fuzz
