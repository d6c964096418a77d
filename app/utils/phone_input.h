#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kv {

// A phone number: country (ISO 3166 two-letter code) and national significant number (digits).
struct PhoneNumber {
    QString isoCode;
    QString nsn;
    bool operator==(const PhoneNumber&) const = default;
    QString toString() const;
};

struct PhoneCountry {
    QString isoCode;     // "ZA"
    QString callingCode; // "27"
    QString name;        // "South Africa"
};

namespace phone_input {

inline const QString kDefaultCountry = QStringLiteral("ZA");

// Every country with its calling code, by English name; the favourite (South Africa) first.
const QList<PhoneCountry>& countries();
std::optional<PhoneCountry> countryByIso(const QString& isoCode);
// Parses international ("+27…", "0027…") and South African national ("082…") numbers.
std::optional<PhoneNumber> parse(const QString& text);

// A stored contact number as a phone number: the empty South African number when it is none,
// blank or cannot be parsed.
PhoneNumber parseStoredPhone(const std::optional<QString>& stored);
// "+", the calling code and the digits; none for no number or no digits.
std::optional<QString> phoneForStorage(const std::optional<PhoneNumber>& number);

} // namespace phone_input
} // namespace kv
