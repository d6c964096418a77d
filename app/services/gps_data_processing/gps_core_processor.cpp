/*
 * Reads CSV text into an ImportTable and turns its cells into numbers, zone distributions and
 * session records. readCsvFile checks the file and passes its text to readCsvText; the parse
 * functions then read single cells, and the zone functions find theirs by exact or partial header
 * name. For the summary export, readRawExport carries the table through readRawExportTable, which
 * renames the headers to fixed keys, builds a map per row, converts it to a SessionDataModel and
 * logs what validation finds. Absent values travel as nullopt throughout, so a missing measurement
 * is not mistaken for 0.
 */
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "platform/base/log_categories.h"

#include "app/models/load_management/metric_validator.h"
#include "platform/base/date_time.h"

#include <QDebug>
#include <QFile>
#include <QStringList>
#include <cmath>

namespace kv {

namespace {

void coreLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

// The length is passed explicitly because a string_view need not end in a null character.
QString coreText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Commas in a number are read only as thousands separators ("6,512.4"); any other comma
// ("7,5", a decimal comma) would change the value when removed.
bool coreThousandsGrouped(std::string_view s) {
    // A leading sign is dropped so that "-6,512" is judged by its digits alone.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    size_t i = 0;
    size_t group = 0;
    bool first = true;
    while (i < s.size() && s[i] != '.' && s[i] != 'e' && s[i] != 'E') {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            ++group;
            // Four digits in a row rule out grouping, so "1234,567" is refused.
            if (group > 3) return false;
        } else if (c == ',') {
            // A comma needs digits before it, and each group after the first must have exactly
            // three: "1,234,567" passes, ",500" and "1,23,456" do not.
            if (group == 0 || (!first && group != 3)) return false;
            first = false;
            group = 0;
        } else {
            return false;
        }
        ++i;
    }
    // The last group has no comma after it and is checked here. "6,512.4" arrives with a group of
    // 3 and passes; "7,5" arrives with a group of 1 and fails. With no comma seen, first is still
    // true and the answer is false.
    if (first || group != 3) return false;
    // i stands at the decimal point, the exponent or the end; a comma after that, as in
    // "1,234.5,6", is no thousands separator.
    return s.substr(i).find(',') == std::string_view::npos;
}

// The text of a cell made ready for reading as a number: commas of thousands removed, trimmed.
// None (with one log line) when the commas are not thousands separators.
std::optional<std::string> coreNumberText(const std::string& text) {
    const std::string_view trimmed = importTrim(text);
    // Text without a comma skips the grouping test, which would answer false for it.
    if (trimmed.find(',') == std::string_view::npos) return std::string(trimmed);
    std::string removed;
    removed.reserve(trimmed.size());
    for (const char c : trimmed)
        if (c != ',') removed.push_back(c);
    if (!coreThousandsGrouped(trimmed)) {
        // Only text that would read as a number once its commas were gone is logged; ordinary
        // words with a comma are dropped silently.
        if (importDecimal(importTrim(removed)))
            coreLog(QStringLiteral("Number \"") + coreText(trimmed) +
                    QStringLiteral("\" left out: its comma is not a thousands separator (a decimal comma?)"));
        return std::nullopt;
    }
    return std::string(importTrim(removed));
}

// These labels are part of the header names looked up and of the keys written to the distribution,
// so changing one changes both.
const char* const kCorePowerBands[] = {"0 - 5",   "5 - 10",  "10 - 15", "15 - 20", "20 - 25", "25 - 30",
                                       "30 - 35", "35 - 40", "40 - 45", "45 - 50", "> 50"};
// An index into kCorePowerBands: adding or removing a band before "25 - 30" means moving this
// number too.
constexpr int kCoreHmldFirstBand = 5; // "25 - 30": from 25 W/kg
const char* const kCoreImpactBands[] = {"3 - 5 G", "5 - 10 G", "10 - 15 G", "15 - 20 G", "> 20 G"};
// Paired by position with kCoreImpactBands. The closed bands use their midpoint, such as 7.5 for 5
// to 10 G, and the open last band uses 25.
constexpr double kCoreImpactWeights[] = {4.0, 7.5, 12.5, 17.5, 25.0};
const char* const kCoreHeartRateColumns[] = {"Hr Load", "Hr Max (bpm)", "Time In Red Zone (min)"};
// Matched as part of a header rather than as the whole of it; see _heartRateZoneCell. They also
// serve as keys in the result.
const char* const kCoreHeartRateZones[] = {"0% - 60% Max HR", "60% - 75% Max HR", "75% - 85% Max HR",
                                           "85% - 96% Max HR", "96% - 100% Max HR"};

// Column names of the summary export and their row-map keys.
struct CoreExportKey {
    const char* column;
    const char* key;
};
// The keys are tied to convertToSessionData and playerKeyOf only by their spelling, so a key
// renamed here without them leaves its field unset, with no error.
const CoreExportKey kCoreExportKeys[] = {
    {"Name", "player_name"},
    {"Surname", "player_surname"},
    {"Position", "position"},
    {"Player Display Name", "player_id"},
    {"Session Date", "session_date"},
    {"Session Type", "session_type"},
    {"Total Time", "duration"},
    {"Distance Total", "total_distance"},
    {"Distance Per Min", "distance_per_min"},
    {"Max Speed", "max_speed"},
    {"% Max", "personal_max_percentage"},
    {">90% Max Speed", "above_90_percent"},
    {"HML Distance", "hmld_distance"},
    {"% HMLD of Total Distance", "hmld_percentage"},
    {"HMLD Per Min", "hmld_per_min"},
    {"Activity >2m/s", "activity_distance_2ms"},
    {"% Activity of Total Distance", "activity_percentage"},
    {"HSR >5.5m/s", "hsr_distance"},
    {"HSR Efforts", "hsr_efforts"},
    {"Sprint >7m/s", "sprint_distance"},
    {"Sprint Efforts", "sprint_efforts"},
    {"Explosive Distance", "explosive_distance"},
    {"Accelerations >3m/s/s", "accelerations_3ms"},
    {"Accelerations Per Min", "accelerations_per_min"},
    {"Max Acceleration", "max_acceleration"},
    {"Decelerations >3m/s/s", "decelerations_3ms"},
    {"HIE", "hie_count"},
    {"HIE Per Min", "hie_per_min"},
    {"Red or Green", "session_intensity"},
    {"Full or Drill", "full_or_drill"},
    {"BIP", "ball_in_play"},
};

std::string coreExportKeyOf(const std::string& column) {
    const std::string_view name = importTrim(column);
    for (const auto& k : kCoreExportKeys)
        if (name == k.column) return k.key;
    // Unlisted headers are lowercased with underscores for spaces, so "Body Load" becomes
    // "body_load", and a header already written like a key, such as "hsr_distance", still reaches
    // its field.
    return coreText(name).toLower().replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
}

Json coreRowMap(const std::vector<std::string>& keys, const ImportRow& row) {
    Json map = GPSCoreProcessor::objectWithRoom(keys.size());
    // A short row simply lacks its last keys, which the lookups below report as nullopt; extra
    // cells are ignored. When two headers give the same key, the later cell wins.
    for (size_t i = 0; i < keys.size() && i < row.size(); ++i) map[keys[i]] = row[i];
    return map;
}

const Json* coreMapValue(const Json& map, const char* key) {
    const auto it = map.find(key);
    // The pointer refers into the map, so it is good only while the map lives unchanged.
    return it == map.end() ? nullptr : &*it;
}

std::optional<double> coreMapDouble(const Json& map, const char* key) {
    const Json* v = coreMapValue(map, key);
    return v ? GPSCoreProcessor::parseDouble(*v) : std::nullopt;
}

std::optional<int64_t> coreMapInt(const Json& map, const char* key) {
    const Json* v = coreMapValue(map, key);
    return v ? GPSCoreProcessor::parseIntValue(*v) : std::nullopt;
}

std::optional<QString> coreMapText(const Json& map, const char* key) {
    const Json* v = coreMapValue(map, key);
    if (!v) return std::nullopt;
    // A key that is present gives a text even when the cell is blank; nullopt means that the
    // column or the cell was missing.
    return coreText(importCellText(*v));
}

std::optional<double> coreCellDouble(const std::vector<std::string>& columns, const ImportRow& row,
                                     std::string_view column) {
    const ImportCell* c = GPSCoreProcessor::_cellFor(columns, row, column);
    return c ? GPSCoreProcessor::parseDouble(*c) : std::nullopt;
}

QString coreNameList(const std::vector<std::string>& columns) {
    QStringList names;
    for (const auto& c : columns) names << coreText(c);
    return QStringLiteral("[") + names.join(QStringLiteral(", ")) + QStringLiteral("]");
}

} // namespace

PlayerIdMap::PlayerIdMap(std::initializer_list<std::pair<QString, QString>> entries) {
    // Going through insert means that a name given twice keeps one entry with the last id.
    for (const auto& [name, id] : entries) insert(name, id);
}

// entries_ holds the pairs in order of first insertion and index_ maps each name to its position
// there. A known name gets the new id in its old place, so the positions of the others stay right.
void PlayerIdMap::insert(const QString& name, const QString& id) {
    if (const auto it = index_.constFind(name); it != index_.constEnd()) {
        entries_[size_t(*it)].second = id;
        return;
    }
    // The size is taken before the pair is appended, which makes it the position the new pair will
    // have.
    index_.insert(name, qsizetype(entries_.size()));
    entries_.emplace_back(name, id);
}

const QString* PlayerIdMap::find(const QString& name) const {
    const auto it = index_.constFind(name);
    // The result points into entries_; copy the id before inserting again, since an insert may
    // move the pairs.
    return it == index_.constEnd() ? nullptr : &entries_[size_t(*it)].second;
}

// Compares exactly, case included, and returns the first of several columns with the same name.
int ImportTable::indexOf(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return int(i);
    return -1;
}

std::vector<QString> ImportTable::columnNames() const {
    std::vector<QString> out;
    out.reserve(columns.size());
    for (const auto& c : columns) out.push_back(coreText(c));
    return out;
}

ImportTable GPSCoreProcessor::readCsvText(std::string_view text, bool numbers) {
    ImportTable table;
    CsvReader reader(text);
    std::vector<CsvField> fields;
    // Text without a single record returns the table as constructed; callers recognise this by its
    // empty flag.
    if (!reader.next(fields)) return table;
    // The header alone clears the flag, so a table may have columns and no rows.
    table.empty = false;
    table.columns.reserve(fields.size());
    // Headers are trimmed at the ends only, which lets lookups compare exactly; spaces inside a
    // name are kept and do matter.
    for (const CsvField& f : fields) table.columns.emplace_back(importTrim(f.text));
    // A rough guess of 64 bytes per row that only saves reallocations; 6400 bytes reserve room for
    // 101 rows.
    table.rows.reserve(text.size() / 64 + 1);
    while (reader.next(fields)) {
        ImportRow row;
        row.reserve(fields.size());
        for (const CsvField& f : fields) row.push_back(importCell(f, numbers));
        table.rows.push_back(std::move(row));
        // lines runs parallel to rows, so both must be appended together.
        table.lines.push_back(reader.lineNumber());
    }
    return table;
}

ImportTable GPSCoreProcessor::readCsvFile(const QString& path, bool numbers) {
    QFile file(path);
    if (!file.exists()) throw FormatException(("CSV file not found: " + path).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw FormatException((file.errorString() + QStringLiteral(": ") + path).toStdString());
    const QByteArray bytes = file.readAll();
    // readAll reports no failure of its own and may return part of the file, so the error state is
    // checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw FormatException((file.errorString() + QStringLiteral(": ") + path).toStdString());
    // Only a view of bytes, which therefore has to stay alive until readCsvText returns.
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (!CsvReader::isUtf8(text)) throw FormatException(("CSV file is not UTF-8 text: " + path).toStdString());
    return readCsvText(text, numbers);
}

std::optional<double> GPSCoreProcessor::parseDouble(const ImportCell& cell) {
    if (cell.is_number_float()) return cell.get<double>();
    if (cell.is_number_integer()) return double(cell.get<int64_t>());
    if (cell.is_number_unsigned()) return double(cell.get<uint64_t>());
    if (cell.is_string()) {
        // Text that is not a number gives nullopt, as do null and boolean cells; nothing is thrown
        // here.
        const auto t = coreNumberText(cell.get_ref<const std::string&>());
        return t ? importDecimal(*t) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<int64_t> GPSCoreProcessor::parseIntValue(const ImportCell& cell) {
    if (cell.is_number_integer()) return cell.get<int64_t>();
    if (cell.is_number_unsigned()) return int64_t(cell.get<uint64_t>());
    if (cell.is_number_float()) {
        // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
        const double v = std::trunc(cell.get<double>());
        // Beyond ±2^63 (or not finite) a real has no whole-number value.
        if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
            throw FormatException("Cannot convert " + importCellText(cell) + " to a whole number");
        return int64_t(v);
    }
    if (cell.is_string()) {
        const auto t = coreNumberText(cell.get_ref<const std::string&>());
        // Unreadable text gives nullopt, unlike an out-of-range real above, which throws and so
        // can cost the caller its row.
        return t ? importWhole(*t) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> GPSCoreProcessor::parseBool(const ImportCell& cell) {
    if (cell.is_boolean()) return cell.get<bool>();
    // Whole numbers other than 0 count as true. Reals are not accepted and end as nullopt.
    if (cell.is_number_integer()) return cell.get<int64_t>() != 0;
    if (cell.is_number_unsigned()) return cell.get<uint64_t>() != 0;
    if (cell.is_string()) {
        const QString t = coreText(importTrim(cell.get_ref<const std::string&>())).toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1")) return true;
        // Any other text is unknown rather than false.
        if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0")) return false;
    }
    return std::nullopt;
}

// The first column with the name settles the answer: if the row ends before it, the result is
// nullptr even if the name occurs again.
const ImportCell* GPSCoreProcessor::_cellFor(const std::vector<std::string>& columns, const ImportRow& row,
                                             std::string_view column) {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == column) return i < row.size() ? &row[i] : nullptr;
    return nullptr;
}

std::optional<double> GPSCoreProcessor::distanceInMetres(const std::vector<std::string>& columns, const ImportRow& row,
                                                         std::string_view metresColumn,
                                                         std::string_view kilometresColumn) {
    // The metres column has priority, and an unreadable metres cell falls through to kilometres,
    // where 6.5 becomes 6500.
    if (const auto m = coreCellDouble(columns, row, metresColumn)) return m;
    if (const auto km = coreCellDouble(columns, row, kilometresColumn)) return *km * 1000.0;
    return std::nullopt;
}

std::optional<Json> GPSCoreProcessor::speedZoneDistribution(const std::vector<std::string>& columns,
                                                            const ImportRow& row) {
    Json zones = objectWithRoom(5);
    for (int n = 1; n <= 5; ++n) {
        const std::string z = std::to_string(n);
        const auto d = distanceInMetres(columns, row, "Distance in Speed Zone " + z + "  (metres)",
                                        "Distance in Speed Zone " + z + "  (km)");
        const auto t = coreCellDouble(columns, row, "Time in Speed Zone " + z + " (secs)");
        // A zone is written when it has a distance or a time, and its entry holds just the parts
        // that were found. A value of 0 counts as found.
        if (!d && !t) continue;
        Json entry = Json::object();
        if (d) entry["distance_m"] = *d;
        if (t) entry["time_s"] = *t;
        zones["zone_" + z] = std::move(entry);
    }
    // No zone at all gives nullopt, so callers never receive an empty object.
    return zones.empty() ? std::nullopt : std::optional<Json>(std::move(zones));
}

std::optional<Json> GPSCoreProcessor::powerZoneDistribution(const std::vector<std::string>& columns,
                                                            const ImportRow& row) {
    Json zones = objectWithRoom(std::size(kCorePowerBands));
    for (const char* band : kCorePowerBands) {
        const std::string b = band;
        // The distance headers have two spaces before the unit and the time headers one; both are
        // matched exactly.
        const auto d = distanceInMetres(columns, row, "Distance in Power Zone: " + b + " w/kg  (metres)",
                                        "Distance in Power Zone: " + b + " w/kg  (km)");
        const auto t = coreCellDouble(columns, row, "Time in Power Zone: " + b + " w/kg (secs)");
        if (!d && !t) continue;
        Json entry = Json::object();
        if (d) entry["distance_m"] = *d;
        if (t) entry["time_s"] = *t;
        zones[b + " w/kg"] = std::move(entry);
    }
    return zones.empty() ? std::nullopt : std::optional<Json>(std::move(zones));
}

std::optional<double> GPSCoreProcessor::hmldFromPowerZones(const std::vector<std::string>& columns,
                                                           const ImportRow& row) {
    std::optional<double> sum;
    // Adds the bands from index 5 to the last, "> 50". With 300 m in "25 - 30" and 120 m in "30 -
    // 35" the sum is 420; if none of these bands has a value it stays nullopt.
    for (int i = kCoreHmldFirstBand; i < int(std::size(kCorePowerBands)); ++i) {
        const std::string b = kCorePowerBands[i];
        if (const auto d = distanceInMetres(columns, row, "Distance in Power Zone: " + b + " w/kg  (metres)",
                                            "Distance in Power Zone: " + b + " w/kg  (km)"))
            sum = sum.value_or(0.0) + *d;
    }
    return sum;
}

std::optional<Json> GPSCoreProcessor::impactZoneDistribution(const std::vector<std::string>& columns,
                                                             const ImportRow& row) {
    Json zones = objectWithRoom(std::size(kCoreImpactBands));
    for (const char* band : kCoreImpactBands) {
        const ImportCell* c = _cellFor(columns, row, "Impact Zones: " + std::string(band) + " (Impacts)");
        const auto n = c ? parseIntValue(*c) : std::nullopt;
        // A count of 0 is stored too; only a missing or unreadable cell leaves the band out.
        if (n) zones[band] = Json{{"count", *n}};
    }
    return zones.empty() ? std::nullopt : std::optional<Json>(std::move(zones));
}

std::optional<double> GPSCoreProcessor::collisionLoadFromZones(const std::optional<Json>& zones) {
    // Takes the result of impactZoneDistribution and relies on its band names and its "count" key.
    if (!zones || !zones->is_object() || zones->empty()) return std::nullopt;
    std::optional<double> load;
    for (size_t i = 0; i < std::size(kCoreImpactBands); ++i) {
        const auto it = zones->find(kCoreImpactBands[i]);
        if (it == zones->end() || !it->is_object()) continue;
        const auto count = it->find("count");
        if (count == it->end() || !count->is_number()) continue;
        // Each count is weighted by its band: 10 impacts at 3 - 5 G and 2 above 20 G give 10 * 4 +
        // 2 * 25 = 90. Counts that are all 0 give a load of 0, not nullopt.
        load = load.value_or(0.0) + count->get<double>() * kCoreImpactWeights[i];
    }
    return load;
}

const ImportCell* GPSCoreProcessor::_heartRateZoneCell(const std::vector<std::string>& columns, const ImportRow& row,
                                                       std::string_view zoneLabel) {
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& c = columns[i];
        // Requiring "secs" as well as the label passes over columns that mention the same zone in
        // another unit. The first match is final, even when the row is too short to hold it.
        if (c.find(zoneLabel) != std::string::npos && c.find("secs") != std::string::npos)
            return i < row.size() ? &row[i] : nullptr;
    }
    return nullptr;
}

// One non-zero value in a summary or zone column is enough. Zeros count as no data, so a row
// filled with zeros is treated like one without heart-rate columns.
bool GPSCoreProcessor::hasHeartRateData(const std::vector<std::string>& columns, const ImportRow& row) {
    for (const char* column : kCoreHeartRateColumns)
        if (const auto v = coreCellDouble(columns, row, column); v && *v != 0) return true;
    for (const char* zone : kCoreHeartRateZones) {
        const ImportCell* c = _heartRateZoneCell(columns, row, zone);
        if (const auto v = c ? parseDouble(*c) : std::nullopt; v && *v != 0) return true;
    }
    return false;
}

std::optional<Json> GPSCoreProcessor::heartRateZoneTimes(const std::vector<std::string>& columns,
                                                         const ImportRow& row) {
    if (!hasHeartRateData(columns, row)) return std::nullopt;
    Json zones = objectWithRoom(std::size(kCoreHeartRateZones));
    for (const char* zone : kCoreHeartRateZones) {
        const ImportCell* c = _heartRateZoneCell(columns, row, zone);
        // Once the row has some heart-rate data, a zone of 0 seconds is kept as a real value.
        if (const auto v = c ? parseDouble(*c) : std::nullopt) zones[zone] = Json{{"seconds", *v}};
    }
    return zones.empty() ? std::nullopt : std::optional<Json>(std::move(zones));
}

std::optional<QString> GPSCoreProcessor::intensityOf(const std::optional<double>& hmldPerMin) {
    if (!hmldPerMin) return std::nullopt;
    // The limits belong to the higher level: 9.9 is GREEN, 10 is AMBER and 15 is RED.
    if (*hmldPerMin < 10) return QStringLiteral("GREEN");
    if (*hmldPerMin < 15) return QStringLiteral("AMBER");
    return QStringLiteral("RED");
}

Json GPSCoreProcessor::objectWithRoom(size_t entries) {
    Json j = Json::object();
    // Needs the object type of Json to offer reserve, which the std::map default of nlohmann::json
    // does not.
    j.get_ref<Json::object_t&>().reserve(entries);
    return j;
}

bool GPSCoreProcessor::isBlankRow(const ImportRow& row) {
    if (row.empty()) return true;
    // Only a single blank text cell counts as a blank line; a row of several empty cells does not
    // and is processed.
    return row.size() == 1 && row[0].is_string() && importTrim(row[0].get_ref<const std::string&>()).empty();
}

Json GPSCoreProcessor::parseRowToMap(const std::vector<std::string>& columns, const ImportRow& row) {
    std::vector<std::string> keys;
    keys.reserve(columns.size());
    // Derives the keys anew on each call; readRawExportTable does it once for the whole table
    // instead.
    for (const auto& c : columns) keys.push_back(coreExportKeyOf(c));
    return coreRowMap(keys, row);
}

// Names are used only when the player_id key is missing. A blank display name is still present and
// gives an empty key.
QString GPSCoreProcessor::playerKeyOf(const Json& m) {
    // The import's player mappings are keyed by the trimmed name, so the key is trimmed too.
    if (const auto id = coreMapText(m, "player_id")) return id->trimmed();
    const auto name = coreMapText(m, "player_name");
    const auto surname = coreMapText(m, "player_surname");
    // A missing part is written as "null", so a row with only the surname Smith gives "null
    // Smith".
    return name.value_or(QStringLiteral("null")) + QLatin1Char(' ') + surname.value_or(QStringLiteral("null"));
}

// Reads the map by the keys of kCoreExportKeys and computes nothing itself: percentages and
// per-minute values are taken as exported. A count too large for 64 bits throws, which
// readRawExportTable handles row by row.
SessionDataModel GPSCoreProcessor::convertToSessionData(const Json& m, const QString& sessionId,
                                                        const PlayerIdMap& playerIds) {
    SessionDataModel r;
    r.session_id = sessionId;
    const QString* id = playerIds.find(playerKeyOf(m));
    // An unknown player gives an empty id instead of an unset one, and readRawExportTable depends
    // on that when it dereferences player_id.
    r.player_id = id ? *id : QString();
    r.session_type = coreMapText(m, "session_type");
    r.total_distance_m = coreMapDouble(m, "total_distance");
    r.distance_per_min = coreMapDouble(m, "distance_per_min");
    r.max_speed_ms = coreMapDouble(m, "max_speed");
    r.personal_max_percentage = coreMapDouble(m, "personal_max_percentage");
    r.above_90_percent_max = coreMapInt(m, "above_90_percent");
    r.hmld_distance_m = coreMapDouble(m, "hmld_distance");
    r.hmld_percentage = coreMapDouble(m, "hmld_percentage");
    r.hmld_per_min = coreMapDouble(m, "hmld_per_min");
    r.activity_distance_2ms = coreMapDouble(m, "activity_distance_2ms");
    r.activity_percentage = coreMapDouble(m, "activity_percentage");
    r.hsr_distance_m = coreMapDouble(m, "hsr_distance");
    r.hsr_efforts = coreMapInt(m, "hsr_efforts");
    r.sprint_distance_m = coreMapDouble(m, "sprint_distance");
    r.sprint_efforts = coreMapInt(m, "sprint_efforts");
    r.explosive_distance_m = coreMapDouble(m, "explosive_distance");
    r.accelerations_3ms = coreMapInt(m, "accelerations_3ms");
    r.accelerations_per_min = coreMapDouble(m, "accelerations_per_min");
    r.max_acceleration = coreMapDouble(m, "max_acceleration");
    r.decelerations_3ms = coreMapInt(m, "decelerations_3ms");
    r.hie_count = coreMapInt(m, "hie_count");
    r.hie_per_min = coreMapDouble(m, "hie_per_min");
    r.session_intensity = coreMapText(m, "session_intensity");
    r.full_or_drill = coreMapText(m, "full_or_drill");
    if (const Json* bip = coreMapValue(m, "ball_in_play")) r.ball_in_play = parseBool(*bip);
    return r;
}

RawExportResult GPSCoreProcessor::readRawExportTable(const ImportTable& table, const QString& sessionId,
                                                     const PlayerIdMap& playerIds) {
    if (table.empty) throw FormatException("CSV file is empty");
    coreLog(QStringLiteral("CSV Headers: ") + coreNameList(table.columns));
    coreLog(QStringLiteral("Processing %1 rows").arg(table.rows.size()));
    std::vector<std::string> keys;
    keys.reserve(table.columns.size());
    for (const auto& c : table.columns) keys.push_back(coreExportKeyOf(c));

    RawExportResult out;
    out.rows.reserve(table.rows.size());
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // The header counts as row 1, so the first data row is 2. Since the number comes from the
        // index, skipped blank rows do not shift the ones after them.
        const int64_t n = int64_t(i) + 2;
        const ImportRow& row = table.rows[i];
        if (isBlankRow(row)) continue;
        // The try stands inside the loop so that a bad row is logged and left out while the rest
        // are still read.
        try {
            const Json map = coreRowMap(keys, row);
            SessionDataModel r = convertToSessionData(map, sessionId, playerIds);
            // A player not in the map keeps the row with an empty player_id, so the
            // rows and the count match the file; the import refuses such a row, visibly.
            if (r.player_id->isEmpty()) out.unmatched.push_back({n, playerKeyOf(map)});
            // Validation only writes to the log; a row with errors is still returned.
            const ValidationResult v = MetricValidator::validateMetrics(r);
            if (!v.isValid)
                coreLog(QStringLiteral("Row %1 validation errors: ").arg(n) +
                        QStringList(v.errors.begin(), v.errors.end()).join(QStringLiteral(", ")));
            if (!v.warnings.empty())
                coreLog(QStringLiteral("Row %1 validation warnings: ").arg(n) +
                        QStringList(v.warnings.begin(), v.warnings.end()).join(QStringLiteral(", ")));
            out.rows.push_back(std::move(r));
        } catch (const std::exception& e) {
            coreLog(QStringLiteral("Error processing row %1: ").arg(n) + QString::fromUtf8(e.what()));
        }
    }
    coreLog(QStringLiteral("Successfully processed %1 records").arg(out.rows.size()));
    return out;
}

RawExportResult GPSCoreProcessor::readRawExport(const QString& path, const QString& sessionId,
                                                const PlayerIdMap& playerIds) {
    coreLog(QStringLiteral("Processing GPS CSV file: ") + path);
    try {
        // Passing true asks for number cells where catapult_family_parser.cpp asks for text, which
        // is why the parse functions accept both.
        return readRawExportTable(readCsvFile(path, true), sessionId, playerIds);
    } catch (const std::exception& e) {
        coreLog(QStringLiteral("Error processing GPS CSV: ") + QString::fromUtf8(e.what()));
        // Only failures of the file or an empty table get this far, as row errors end in
        // readRawExportTable.
        throw;
    }
}

QCoro::Task<std::vector<SessionDataModel>> GPSCoreProcessor::processRawExport(QString path, QString sessionId,
                                                                              PlayerIdMap playerIds) {
    // Passes on the rows alone; without the unmatched list, a caller recognises an unknown player
    // by the empty player_id.
    co_return readRawExport(path, sessionId, playerIds).rows;
}

} // namespace kv
