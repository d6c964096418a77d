/*
 * Turns a CSV export into one SessionDataModel per kept row. parse reads the file and hands the
 * table to parseTable, which looks up the columns once, drops blank rows and rows of other splits,
 * and lets catRow build each record. Cells stay text until catRow reads them through
 * GPSCoreProcessor, which also does the unit conversion and the zone sums. An error inside a row
 * costs that row only, while an error with the file or an empty table reaches the caller of parse.
 * splits is the gentler path: it logs a failure and returns an empty list.
 */
#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "platform/base/log_categories.h"

#include "platform/base/date_time.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

namespace kv {

namespace {

// Without noquote, QDebug would wrap the QString in quotes and escape its special characters.
void catLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

struct CatColumns {
    int player, split, duration, sprint, topSpeed, maxAcc, powerScore, perMin, playerLoad, energy, workRatio;
    int powerPlays, impacts, acc34, acc4, dec34, dec4, ima, imaHigh, imaMed;

    // Header names must match exactly, inner spaces and case included; a column that is not found
    // holds -1, which catCell later turns into "no value".
    explicit CatColumns(const ImportTable& t)
        : player(t.indexOf("Player Name")), split(t.indexOf("Split Name")), duration(t.indexOf("Duration")),
          sprint(t.indexOf("Sprint Distance (m)")), topSpeed(t.indexOf("Top Speed (m/s)")),
          maxAcc(t.indexOf("Max Acceleration (m/s/s)")), powerScore(t.indexOf("Power Score (w/kg)")),
          perMin(t.indexOf("Distance Per Min (m/min)")), playerLoad(t.indexOf("Player Load")),
          energy(t.indexOf("Energy (kcal)")), workRatio(t.indexOf("Work Ratio")), powerPlays(t.indexOf("Power Plays")),
          impacts(t.indexOf("Impacts")), acc34(t.indexOf("Accelerations Zone Count: 3 - 4 m/s/s")),
          acc4(t.indexOf("Accelerations Zone Count: > 4 m/s/s")), dec34(t.indexOf("Deceleration Zone Count: 3 - 4 m/s/s")),
          dec4(t.indexOf("Deceleration Zone Count: > 4 m/s/s")), ima(t.indexOf("IMA Count")),
          imaHigh(t.indexOf("IMA High Count")), imaMed(t.indexOf("IMA Medium Count")) {}
};

// A missing column (-1) and a row that ends too early both give nullptr, so callers treat the two
// alike. The sign is tested first because -1 cast to size_t would be a huge index.
const ImportCell* catCell(const ImportRow& row, int at) {
    return at >= 0 && size_t(at) < row.size() ? &row[size_t(at)] : nullptr;
}
std::optional<double> catDecimal(const ImportRow& row, int at) {
    const ImportCell* c = catCell(row, at);
    return c ? GPSCoreProcessor::parseDouble(*c) : std::nullopt;
}
std::optional<int64_t> catWhole(const ImportRow& row, int at) {
    const ImportCell* c = catCell(row, at);
    return c ? GPSCoreProcessor::parseIntValue(*c) : std::nullopt;
}
template <typename T>
Json catOrNull(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
template <typename T>
std::optional<T> catFirst(std::initializer_list<std::optional<T>> values) {
    // Presence decides, not size: {0, 5} gives 0, and only an absent value moves the search on.
    for (const auto& v : values)
        if (v) return v;
    return std::nullopt;
}

std::optional<double> catHeartRateValue(const std::vector<std::string>& columns, const ImportRow& row,
                                        const char* column) {
    // Searches the header by name for this row, since the heart-rate columns are not among the
    // indexes held in CatColumns.
    const ImportCell* c = GPSCoreProcessor::_cellFor(columns, row, column);
    return c ? GPSCoreProcessor::parseDouble(*c) : std::nullopt;
}

// The sum of the counts there are; a row whose sum does not fit 64 bits is refused.
int64_t catCountSum(std::initializer_list<std::optional<int64_t>> counts) {
    int64_t sum = 0;
    // Absent counts add nothing, so {3, none} gives 3 and two absent counts give 0 rather than "no
    // value". The exception is caught in parseTable, which leaves the row out.
    for (const auto& c : counts)
        if (c && __builtin_add_overflow(sum, *c, &sum)) throw FormatException("Count sum out of range");
    return sum;
}

// Optional fields stay unset when their source columns have no value, so "not measured" remains
// distinct from 0; the acceleration, deceleration, power play and impact counts are the exception
// and fall back to 0. A throw from here abandons the whole row.
SessionDataModel catRow(const ImportTable& t, const CatColumns& c, const ImportRow& row, const QString& sessionId,
                        const std::optional<PlayerIdMap>& playerIds, CatapultFamilyProvider provider) {
    const auto& cols = t.columns;
    const QString source = dataSourceOf(provider);
    SessionDataModel r;
    r.session_id = sessionId;
    r.player_id = QString();
    // Without a map, or with a name the map lacks, player_id stays an empty string and the row is
    // still produced.
    if (playerIds) {
        if (const ImportCell* cell = catCell(row, c.player))
            if (const QString* id = playerIds->find(QString::fromStdString(importCellText(*cell)).trimmed())) r.player_id = *id;
    }
    r.data_source = source;

    const auto duration = catWhole(row, c.duration);
    // A missing duration counts as 0 minutes, and the "minutes > 0" tests below then leave the
    // per-minute fields unset instead of dividing by zero. 5400 s gives 90 minutes.
    const double minutes = double(duration.value_or(0)) / 60.0;
    const auto total = GPSCoreProcessor::distanceInMetres(cols, row, "Distance (metres)", "Distance (km)");
    // Six slots let the index equal the zone number; slot 0 stays empty.
    std::optional<double> zone[6];
    for (int n = 1; n <= 5; ++n) {
        const std::string z = std::to_string(n);
        // The two spaces before the unit belong to the header text; the lookup is exact, so a
        // single space would find nothing.
        zone[n] = GPSCoreProcessor::distanceInMetres(cols, row, "Distance in Speed Zone " + z + "  (metres)",
                                                     "Distance in Speed Zone " + z + "  (km)");
    }
    const auto hmld = GPSCoreProcessor::hmldFromPowerZones(cols, row);
    std::optional<double> activity;
    // Zones without a value are skipped: 1000 m in zone 2 and 500 m in zone 3 give 1500 m, and no
    // value in zones 2 to 5 leaves the activity unset.
    for (int n = 2; n <= 5; ++n)
        if (zone[n]) activity = activity.value_or(0.0) + *zone[n];
    // One of the two zones is enough, the other then counting as 0. The sprint column is read only
    // when both are absent.
    const auto hsr = (zone[4] || zone[5]) ? std::optional<double>(zone[4].value_or(0.0) + zone[5].value_or(0.0))
                                          : catDecimal(row, c.sprint);
    const auto acc34 = catWhole(row, c.acc34), acc4 = catWhole(row, c.acc4);
    const auto dec34 = catWhole(row, c.dec34), dec4 = catWhole(row, c.dec4);
    const auto ima = catWhole(row, c.ima), imaHigh = catWhole(row, c.imaHigh), imaMed = catWhole(row, c.imaMed);

    r.total_distance_m = total;
    r.distance_per_min = catDecimal(row, c.perMin);
    r.hmld_distance_m = hmld;
    // A total of 0 leaves the percentage unset; 1200 m of 6000 m gives 20.
    if (hmld && total && *total > 0) r.hmld_percentage = *hmld / *total * 100.0;
    if (hmld && minutes > 0) r.hmld_per_min = *hmld / minutes;
    r.activity_distance_2ms = activity;
    if (activity && total && *total > 0) r.activity_percentage = *activity / *total * 100.0;
    r.hsr_distance_m = hsr;
    r.sprint_distance_m = zone[5];
    // The two distances come from different zone systems, so HSR can exceed HMLD: 900 m less 1100
    // m is stored as 0, not -200.
    if (hmld && hsr) r.explosive_distance_m = std::max(0.0, *hmld - *hsr);
    r.max_speed_ms = catDecimal(row, c.topSpeed);
    const int64_t accelerations = catCountSum({acc34, acc4});
    r.accelerations_3ms = accelerations;
    if (minutes > 0) r.accelerations_per_min = double(accelerations) / minutes;
    r.max_acceleration = catDecimal(row, c.maxAcc);
    r.decelerations_3ms = catCountSum({dec34, dec4});
    // The count of accelerations above 4 m/s/s stands in when there is no power play value; a
    // power play value of 0 is kept as it is.
    r.power_play_count = catFirst({catWhole(row, c.powerPlays), acc4}).value_or(0);
    // The first source with a value wins, in the order listed, so an "Impacts" cell of 0 ends the
    // search.
    r.impact_count = catFirst({catWhole(row, c.impacts), ima, imaHigh, imaMed, dec4}).value_or(0);
    r.energy_kcal = catDecimal(row, c.energy);
    r.player_load = catDecimal(row, c.playerLoad);
    r.work_ratio = catDecimal(row, c.workRatio);
    r.metabolic_power_zone_distribution = GPSCoreProcessor::powerZoneDistribution(cols, row);
    r.speed_zone_distribution = GPSCoreProcessor::speedZoneDistribution(cols, row);
    r.impact_zone_distribution = GPSCoreProcessor::impactZoneDistribution(cols, row);
    // Works on the distribution stored by the line above, so the two must keep this order.
    r.collision_load = GPSCoreProcessor::collisionLoadFromZones(r.impact_zone_distribution);
    // When all heart-rate cells are zero or absent, these three fields stay unset instead of
    // recording zeros.
    if (GPSCoreProcessor::hasHeartRateData(cols, row)) {
        r.hr_load = catHeartRateValue(cols, row, "Hr Load");
        r.time_in_red_zone_min = catHeartRateValue(cols, row, "Time In Red Zone (min)");
        if (const auto max = catHeartRateValue(cols, row, "Hr Max (bpm)")) {
            const double rounded = std::round(*max); // halves away from zero
            // The check has to come before the cast, because converting a double that int64_t
            // cannot hold is undefined behaviour. 182.5 passes and is stored as 183.
            if (!std::isfinite(rounded) || std::abs(rounded) > 1e15)
                throw FormatException("Hr Max (bpm) cannot be rounded: " + std::to_string(*max));
            r.hr_max_bpm = int64_t(rounded);
        }
    }
    r.hr_zone_times = GPSCoreProcessor::heartRateZoneTimes(cols, row);
    // Needs hmld_per_min from above: 1200 m in 90 minutes is about 13.3 per minute, which gives
    // AMBER.
    r.session_intensity = GPSCoreProcessor::intensityOf(r.hmld_per_min);
    // A duration of 0 or less is not stored as time on pitch, though duration_seconds in the
    // details below still shows it.
    if (duration && *duration >= 1) r.time_on_pitch_seconds = duration;

    static const Json zoneMapping = {{"hsr_distance_m", "speed zones 4-5"},
                                     {"sprint_distance_m", "speed zone 5"},
                                     {"activity_distance_2ms", "speed zones 2-5"},
                                     {"hmld_distance_m", "power zones >= 25 W/kg"}};
    Json d = GPSCoreProcessor::objectWithRoom(10);
    d["provider"] = source.toStdString();
    d["zone_mapping"] = zoneMapping;
    const ImportCell* split = catCell(row, c.split);
    d["split_name"] = split ? Json(importCellText(*split)) : Json(nullptr);
    d["duration_seconds"] = catOrNull(duration);
    d["power_score"] = catOrNull(catDecimal(row, c.powerScore));
    // The IMA keys appear only when the row has a value, whereas split_name, duration_seconds and
    // power_score are written as null when absent.
    if (ima) d["ima_count"] = *ima;
    if (imaHigh) d["ima_high"] = *imaHigh;
    if (imaMed) d["ima_med"] = *imaMed;
    d["raw"] = CatapultFamilyParser::_rawRowMap(cols, row);
    r.detailed_metrics = std::move(d);
    return r;
}

} // namespace

Json CatapultFamilyParser::_rawRowMap(const std::vector<std::string>& columns, const ImportRow& row) {
    Json raw = GPSCoreProcessor::objectWithRoom(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        // Columns without a header name have no usable key and are left out, as are cells beyond
        // the last header.
        if (columns[i].empty()) continue;
        raw[columns[i]] = i < row.size() ? row[i] : Json(nullptr);
    }
    return raw;
}

bool CatapultFamilyParser::_keepSplit(const ImportRow& row, int splitIndex, const std::optional<QString>& selectedSplit) {
    // With no split column, or a row too short to reach it, there is nothing to filter on, so the
    // row is kept even when a split was chosen.
    if (splitIndex < 0 || size_t(splitIndex) >= row.size()) return true;
    const QString name = QString::fromStdString(importCellText(row[size_t(splitIndex)])).trimmed().toLower();
    // A chosen split keeps the rows of that split name only: "Drill 1" is not "Drill 10".
    if (selectedSplit) return name == selectedSplit->trimmed().toLower();
    // "all" must be the entire name while "full" may stand anywhere in it: "Full Game" is kept,
    // "Overall" is not.
    return name == QLatin1String("all") || name.contains(QLatin1String("full"));
}

std::vector<QString> CatapultFamilyParser::splitsOf(const ImportTable& table) {
    const int at = table.indexOf("Split Name");
    if (table.empty || at < 0) return {};
    // Names that differ only in case stay separate entries here, although _keepSplit matches
    // either of them to the same rows.
    std::set<QString> names; // QString orders by UTF-16 code units
    for (const ImportRow& row : table.rows) {
        if (size_t(at) >= row.size()) continue;
        const QString name = QString::fromStdString(importCellText(row[size_t(at)])).trimmed();
        if (!name.isEmpty()) names.insert(name);
    }
    return {names.begin(), names.end()};
}

QCoro::Task<ImportTable> CatapultFamilyParser::_readCsv(QString path) {
    // There is no co_await in the body, so the file is read on the calling thread without
    // yielding.
    co_return GPSCoreProcessor::readCsvFile(path, false);
}

QCoro::Task<std::vector<QString>> CatapultFamilyParser::splits(QString path) {
    try {
        co_return splitsOf(GPSCoreProcessor::readCsvFile(path, false));
    } catch (const std::exception& e) {
        catLog(QStringLiteral("Error reading splits: ") + QString::fromUtf8(e.what()));
    }
    co_return std::vector<QString>{};
}

std::vector<SessionDataModel> CatapultFamilyParser::parseTable(const ImportTable& table, const QString& sessionId,
                                                               const std::optional<PlayerIdMap>& playerIds,
                                                               CatapultFamilyProvider provider,
                                                               const std::optional<QString>& selectedSplit) {
    const QString source = dataSourceOf(provider);
    // Empty means not even a header record; a file with a header and no rows passes and returns an
    // empty vector.
    if (table.empty) throw FormatException("CSV file is empty");
    catLog(source + QStringLiteral(" CSV headers: %1 columns").arg(table.columns.size()));
    catLog(QStringLiteral("Processing %1 rows").arg(table.rows.size()));
    const CatColumns columns(table);
    std::vector<SessionDataModel> out;
    out.reserve(table.rows.size());
    for (const ImportRow& row : table.rows) {
        // Has to come before the split test: a blank line is usually too short to reach the split
        // column, and _keepSplit keeps such rows.
        if (GPSCoreProcessor::isBlankRow(row)) continue;
        if (!_keepSplit(row, columns.split, selectedSplit)) continue;
        try {
            out.push_back(catRow(table, columns, row, sessionId, playerIds, provider));
        } catch (const std::exception& e) {
            catLog(QStringLiteral("Error processing ") + source + QStringLiteral(" row: ") + QString::fromUtf8(e.what()));
        }
    }
    catLog(QStringLiteral("Successfully processed %1 ").arg(out.size()) + source + QStringLiteral(" records"));
    return out;
}

QCoro::Task<std::vector<SessionDataModel>> CatapultFamilyParser::parse(QString path, QString sessionId,
                                                                       std::optional<PlayerIdMap> playerIds,
                                                                       CatapultFamilyProvider provider,
                                                                       std::optional<QString> selectedSplit) {
    const QString source = dataSourceOf(provider);
    catLog(QStringLiteral("Processing ") + source + QStringLiteral(" CSV file: ") + path);
    try {
        co_return parseTable(GPSCoreProcessor::readCsvFile(path, false), sessionId, playerIds, provider, selectedSplit);
    } catch (const std::exception& e) {
        catLog(QStringLiteral("Error processing ") + source + QStringLiteral(" CSV: ") + QString::fromUtf8(e.what()));
        // Rethrown after logging so that the caller can tell a failed file from one without
        // matching rows.
        throw;
    }
}

} // namespace kv
