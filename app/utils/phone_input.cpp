/*
 * Turns typed or stored phone text into a country and national digits, and turns that pair back
 * into "+" text for storage. Both directions read one lookup table, built from the code list on
 * first use and constant afterwards. Parsing finds the country by calling code, while storing
 * finds the calling code by country. Several countries can share a calling code, so a number
 * stored for one of them is read back under the main country of that code.
 */
#include "app/utils/phone_input.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

namespace kv {

QString PhoneNumber::toString() const { return QStringLiteral("PhoneNumber(%1, %2)").arg(isoCode, nsn); }

namespace phone_input {

namespace {

// ISO code and calling code; where countries share a code the main one is listed first.
const char* const kCodes =
    "US1 RU7 EG20 ZA27 GR30 NL31 BE32 FR33 ES34 HU36 IT39 RO40 CH41 AT43 GB44 DK45 SE46 NO47 PL48 DE49 "
    "PE51 MX52 CU53 AR54 BR55 CL56 CO57 VE58 MY60 AU61 ID62 PH63 NZ64 SG65 TH66 JP81 KR82 VN84 CN86 "
    "TR90 IN91 PK92 AF93 LK94 MM95 IR98 SS211 MA212 DZ213 TN216 LY218 GM220 SN221 MR222 ML223 GN224 "
    "CI225 BF226 NE227 TG228 BJ229 MU230 LR231 SL232 GH233 NG234 TD235 CF236 CM237 CV238 ST239 GQ240 "
    "GA241 CG242 CD243 AO244 GW245 IO246 SC248 SD249 RW250 ET251 SO252 DJ253 KE254 TZ255 UG256 BI257 "
    "MZ258 ZM260 MG261 RE262 ZW263 NA264 MW265 LS266 BW267 SZ268 KM269 SH290 ER291 AW297 FO298 GL299 "
    "GI350 PT351 LU352 IE353 IS354 AL355 MT356 CY357 FI358 BG359 LT370 LV371 EE372 MD373 AM374 BY375 "
    "AD376 MC377 SM378 UA380 RS381 ME382 XK383 HR385 SI386 BA387 MK389 CZ420 SK421 LI423 FK500 BZ501 "
    "GT502 SV503 HN504 NI505 CR506 PA507 PM508 HT509 GP590 BO591 GY592 EC593 GF594 PY595 MQ596 SR597 "
    "UY598 CW599 TL670 NF672 BN673 NR674 PG675 TO676 SB677 VU678 FJ679 PW680 WF681 CK682 NU683 WS685 "
    "KI686 NC687 TV688 PF689 TK690 FM691 MH692 KP850 HK852 MO853 KH855 LA856 BD880 TW886 MV960 LB961 "
    "JO962 SY963 IQ964 KW965 SA966 YE967 OM968 PS970 AE971 IL972 BH973 QA974 BT975 MN976 NP977 TJ992 "
    "TM993 AZ994 GE995 KG996 UZ998 "
    // Countries that share a code with one above.
    "CA1 AS1 AI1 AG1 BS1 BB1 BM1 VG1 KY1 DM1 DO1 GD1 GU1 JM1 MS1 MP1 PR1 KN1 LC1 VC1 SX1 TT1 TC1 VI1 "
    "KZ7 GG44 IM44 JE44 SJ47 CX61 CC61 VA39 EH212 YT262 AX358 BL590 MF590 BQ599 GS500 AQ672";

// Three views of the same entries, filled together so that a country in the list can also be found
// by its ISO code.
struct Table {
    QList<PhoneCountry> list;              // by name, the favourite first
    QHash<QString, PhoneCountry> byIso;
    QHash<QString, QString> mainByCode;    // calling code -> ISO code
};

// The static local is built by the first caller and then shared, so the references handed out stay
// valid for the life of the process.
const Table& table() {
    static const Table t = [] {
        Table t;
        const QStringList entries = QString::fromLatin1(kCodes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& e : entries) {
            PhoneCountry c;
            c.isoCode = e.left(2);
            c.callingCode = e.mid(2);
            const QLocale::Territory territory = QLocale::codeToTerritory(c.isoCode);
            // A code that Qt does not know as a territory is shown by its two letters instead of a
            // name.
            c.name = territory == QLocale::AnyTerritory ? c.isoCode : QLocale::territoryToString(territory);
            if (t.byIso.contains(c.isoCode)) continue;
            t.byIso.insert(c.isoCode, c);
            // The first entry of a calling code wins, so the order of the code list matters: US1
            // comes before CA1, and "1" therefore maps to US.
            if (!t.mainByCode.contains(c.callingCode)) t.mainByCode.insert(c.callingCode, c.isoCode);
            t.list << c;
        }
        std::sort(t.list.begin(), t.list.end(), [](const PhoneCountry& a, const PhoneCountry& b) {
            // The favourite is tested before the names, and only when exactly one side is the
            // favourite, which keeps the ordering consistent for std::sort.
            if ((a.isoCode == kDefaultCountry) != (b.isoCode == kDefaultCountry)) return a.isoCode == kDefaultCountry;
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        return t;
    }();
    return t;
}

bool isFormatting(QChar c) {
    return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
           c == QLatin1Char('.') || c == QLatin1Char('/');
}

} // namespace

const QList<PhoneCountry>& countries() { return table().list; }

// The lookup ignores case, as the table's keys are capitals: "za" finds ZA. An unknown code gives
// none.
std::optional<PhoneCountry> countryByIso(const QString& isoCode) {
    const auto& t = table();
    auto it = t.byIso.constFind(isoCode.toUpper());
    if (it == t.byIso.constEnd()) return std::nullopt;
    return *it;
}

// Collects the digits first, then splits off the country. For "+27 82 123" the digits are
// "2782123"; "2" is no calling code, "27" is ZA, and "82123" remains as the national part.
std::optional<PhoneNumber> parse(const QString& text) {
    QString digits;
    bool international = false;
    const QString s = text.trimmed();
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // One plus is accepted, and only before the first digit; a later or second one falls
        // through to the refusal below.
        if (c == QLatin1Char('+') && digits.isEmpty() && !international) {
            international = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            digits += c;
        } else if (!isFormatting(c)) {
            return std::nullopt;
        }
    }
    // A leading "00" stands for the plus, and must go before the calling code is looked up.
    if (!international && digits.startsWith(QLatin1String("00"))) {
        international = true;
        digits = digits.mid(2);
    }
    PhoneNumber n;
    if (international) {
        const auto& t = table();
        // Trying the shortest code first is unambiguous because no calling code in the list is the
        // beginning of another.
        for (int len = 1; len <= 3 && n.isoCode.isEmpty(); ++len) {
            auto it = t.mainByCode.constFind(digits.left(len));
            if (it != t.mainByCode.constEnd()) {
                n.isoCode = *it;
                n.nsn = digits.mid(len);
            }
        }
        if (n.isoCode.isEmpty()) return std::nullopt;
    } else {
        n.isoCode = kDefaultCountry;
        // Only one leading zero, the national trunk prefix, is dropped: "082" becomes "82".
        n.nsn = digits.startsWith(QLatin1Char('0')) ? digits.mid(1) : digits;
    }
    // Applies to the national part alone, so a bare calling code such as "+27" is refused, as is
    // empty text.
    if (n.nsn.size() < 2 || n.nsn.size() > 17) return std::nullopt;
    return n;
}

PhoneNumber parseStoredPhone(const std::optional<QString>& stored) {
    const QString text = stored ? stored->trimmed() : QString();
    const PhoneNumber empty{kDefaultCountry, QString()};
    if (text.isEmpty()) return empty;
    return parse(text).value_or(empty);
}

// An unknown country also gives none, since there is no calling code to write. ZA with "82123"
// becomes "+2782123".
std::optional<QString> phoneForStorage(const std::optional<PhoneNumber>& number) {
    if (!number || number->nsn.isEmpty()) return std::nullopt;
    const auto country = countryByIso(number->isoCode);
    if (!country) return std::nullopt;
    return QStringLiteral("+") + country->callingCode + number->nsn;
}

} // namespace phone_input
} // namespace kv
