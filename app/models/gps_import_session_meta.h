#pragma once

#include "app/models/gps_import.h"
#include "platform/base/date_time.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// What a vendor export says of the session it comes from, read from its header and first data
// row: a name ("Imported session" when the file gives none), a local calendar date and a sport.
struct GpsImportSessionMeta {
    QString name;
    std::optional<DateTime> date;
    std::optional<QString> sport; // "rugby", "cricket", "netball", "soccer", "hockey" or "basketball"

    bool operator==(const GpsImportSessionMeta&) const = default;
};

// STATSports: name and sport from "Session Type", date from "Session Date" (day/month/year);
// PlayerTek and Catapult: name from "Session Title", date from "Date" (a spreadsheet serial day),
// sport from "Session Title" and "Tags". Either date may also be written year-month-day. Headers
// are the trimmed column names.
GpsImportSessionMeta extractGpsImportSessionMeta(GPSProvider provider, const std::vector<QString>& headers,
                                                 const std::vector<QString>& firstDataRow);
// Local midnight of "05/03/2025" (day/month/year), or none (also for a day or month out of range,
// and a year past what DateTime holds).
std::optional<DateTime> gpsImportDayMonthYear(const QString& text);
// Local midnight of "2025-03-05" alone, or none.
std::optional<DateTime> gpsImportIsoDate(const QString& text);
// A spreadsheet serial day number: local midnight of 30 December 1899 plus its whole days.
std::optional<DateTime> gpsImportSerialDate(const QString& text);
// The first sport word the text holds ("football" gives "soccer"), or none.
std::optional<QString> gpsImportSport(const QString& text);

} // namespace kv
