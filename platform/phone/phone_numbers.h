#pragma once
// Phone numbers by the rules of each country (libphonenumber's metadata).

#include <QString>
#include <optional>

namespace kv::phone_numbers {

struct Parsed {
    QString region;         // ISO 3166 two-letter code, "" when the number fits no country
    QString nationalNumber; // national significant number, digits only
    bool operator==(const Parsed&) const = default;
};

// Parses international ("+44 …", "0044 …") and national ("082 …") text, the latter in
// defaultRegion; none when the text is no phone number.
std::optional<Parsed> parse(const QString& text, const QString& defaultRegion);
// Whether the national text (formatting allowed) is a valid number of that country.
bool isValidNumber(const QString& nationalText, const QString& region);
// "+<calling code><national number>" of a valid national text; none otherwise.
std::optional<QString> e164(const QString& nationalText, const QString& region);
// The country's calling code ("27"); empty for an unknown region.
QString callingCode(const QString& region);

} // namespace kv::phone_numbers
