/*
 * Derives a session's name, date and sport from one header row and one data row. The provider
 * decides which columns are read and which date form is tried first; year-month-day is the second
 * attempt. Each parser answers none for text it cannot read, and that is what lets the second
 * attempt run.
 */
#include "app/models/gps_import_session_meta.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace kv {

namespace {

// The first header equal to the name, case included, decides. A row too short to reach that column
// gives an empty text, and a later column of the same name is not tried.
QString metaColumn(const std::vector<QString>& headers, const std::vector<QString>& row, const char* name) {
    for (size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] != QLatin1String(name)) continue;
        return i < row.size() ? row[i].trimmed() : QString();
    }
    return {};
}

} // namespace

std::optional<DateTime> gpsImportDayMonthYear(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3) return std::nullopt;
    bool okD = false, okM = false, okY = false;
    const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM), y = parts[2].toInt(&okY);
    if (!okD || !okM || !okY || !QDate::isValid(y, m, d)) return std::nullopt; // no 13th month, no 31 April
    return DateTime::tryLocal(y, m, d); // none for a year past what a time can hold
}

std::optional<DateTime> gpsImportIsoDate(const QString& text) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = iso.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // The pattern admits digits only, so these conversions need no success flag.
    const int y = match.captured(1).toInt(), m = match.captured(2).toInt(), d = match.captured(3).toInt();
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    return DateTime::local(y, m, d);
}

std::optional<DateTime> gpsImportSerialDate(const QString& text) {
    bool ok = false;
    const double serial = text.toDouble(&ok);
    // Must come before the cast below: converting a non-finite or huge double to int64_t is
    // undefined.
    if (!ok || !std::isfinite(serial) || std::abs(serial) > 3e6) return std::nullopt;
    // The fraction, a time of day, is dropped: 45721.75 counts as 45721 days and gives 5 March
    // 2025.
    return DateTime::local(1899, 12, 30).add(Duration::fromHours(int64_t(std::floor(serial)) * 24));
}

std::optional<QString> gpsImportSport(const QString& text) {
    const QString lower = text.toLower();
    // The order of this list decides, not the position in the text: "Football and rugby" gives
    // "rugby".
    for (const char* sport : {"rugby", "cricket", "netball", "soccer", "football", "hockey", "basketball"}) {
        if (!lower.contains(QLatin1String(sport))) continue;
        return QLatin1String(sport) == QLatin1String("football") ? QStringLiteral("soccer") : QString::fromLatin1(sport);
    }
    return std::nullopt;
}

GpsImportSessionMeta extractGpsImportSessionMeta(GPSProvider provider, const std::vector<QString>& headers,
                                                 const std::vector<QString>& row) {
    GpsImportSessionMeta meta;
    if (provider == GPSProvider::statSports) {
        meta.name = metaColumn(headers, row, "Session Type");
        const QString date = metaColumn(headers, row, "Session Date");
        meta.date = gpsImportDayMonthYear(date);
        if (!meta.date) meta.date = gpsImportIsoDate(date);
        meta.sport = gpsImportSport(meta.name);
    } else if (provider == GPSProvider::playerTek || provider == GPSProvider::catapult) {
        meta.name = metaColumn(headers, row, "Session Title");
        const QString date = metaColumn(headers, row, "Date");
        meta.date = gpsImportSerialDate(date);
        if (!meta.date) meta.date = gpsImportIsoDate(date);
        // The blank keeps the end of the title and the start of the tags from joining into a sport
        // word.
        meta.sport = gpsImportSport(meta.name + QLatin1Char(' ') + metaColumn(headers, row, "Tags"));
    }
    // Also reached by korvane, which matches neither branch and so keeps no date and no sport.
    if (meta.name.isEmpty()) meta.name = QStringLiteral("Imported session");
    return meta;
}

} // namespace kv
