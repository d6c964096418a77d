/*
 * Turns a STATSports CSV export into one SessionDataModel per readable player row.
 * parseSTATSportsCSV() reads the file and hands the table to parseTable(), which finds the column
 * positions once and calls statsRow() for each row that is not blank. Cells pass through small
 * helpers that give an absent value for a missing column or cell, and statsRow() then leaves the
 * figure unset or falls back. A failing row is logged and left out, while an empty table or a
 * failed read ends the whole import.
 */
#include "app/services/gps_data_processing/statsports_parser.h"
#include "platform/base/log_categories.h"

#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "platform/base/date_time.h"

#include <QDebug>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace kv {

namespace {

void statsLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

// Positions of the columns read, found once per file.
struct StatsColumns {
    int player, time, total, perMin, maxSpeed, hml, z5, z6, z26, entries5, entries6, entries5Rel, entries6Rel;
    int acc4, acc5, acc6, dec4, dec5, dec6, maxAcc, collisions, sessionType;

    // The header texts must match the export's column names. A negative position is read by
    // statsCell as a missing cell, so a file without some column still parses.
    explicit StatsColumns(const ImportTable& t)
        : player(t.indexOf("Player Display Name")), time(t.indexOf("Total Time")), total(t.indexOf("Total Distance")),
          perMin(t.indexOf("Distance Per Min")), maxSpeed(t.indexOf("Max Speed")), hml(t.indexOf("HML Distance")),
          z5(t.indexOf("Distance Zone 5 (Absolute)")), z6(t.indexOf("Distance Zone 6 (Absolute)")),
          z26(t.indexOf("Distance Zone 2 - Zone 6 (Absolute)")), entries5(t.indexOf("Entries Zone 5 (Absolute)")),
          entries6(t.indexOf("Entries Zone 6 (Absolute)")), entries5Rel(t.indexOf("Entries Zone 5 (Relative)")),
          entries6Rel(t.indexOf("Entries Zone 6 (Relative)")), acc4(t.indexOf("Accelerations Zone 4 (Absolute)")),
          acc5(t.indexOf("Accelerations Zone 5 (Absolute)")), acc6(t.indexOf("Accelerations Zone 6 (Absolute)")),
          dec4(t.indexOf("Decelerations Zone 4 (Absolute)")), dec5(t.indexOf("Decelerations Zone 5 (Absolute)")),
          dec6(t.indexOf("Decelerations Zone 6 (Absolute)")), maxAcc(t.indexOf("Max Acceleration")),
          collisions(t.indexOf("Collisions")), sessionType(t.indexOf("Session Type")) {}
};

// Also covers a row shorter than the header. The pointer refers into the row and holds only as
// long as the row does.
const ImportCell* statsCell(const ImportRow& row, int at) {
    return at >= 0 && size_t(at) < row.size() ? &row[size_t(at)] : nullptr;
}
std::optional<double> statsDecimal(const ImportRow& row, int at) {
    const ImportCell* c = statsCell(row, at);
    return c ? GPSCoreProcessor::parseDouble(*c) : std::nullopt;
}
std::optional<int64_t> statsWhole(const ImportRow& row, int at) {
    const ImportCell* c = statsCell(row, at);
    return c ? GPSCoreProcessor::parseIntValue(*c) : std::nullopt;
}
// A cell that exists gives a value even when its text is empty; nullopt means there is no cell.
std::optional<QString> statsText(const ImportRow& row, int at) {
    const ImportCell* c = statsCell(row, at);
    return c ? std::optional<QString>(QString::fromStdString(importCellText(*c))) : std::nullopt;
}
// The sum of the counts there are; a row whose sum does not fit 64 bits is refused.
int64_t statsCountSum(std::initializer_list<std::optional<int64_t>> counts) {
    // Absent counts add nothing: {3, none, 2} gives 5, and all absent gives 0, not an absent sum.
    // The exception ends statsRow, and parseTable then skips the row.
    int64_t sum = 0;
    for (const auto& c : counts)
        if (c && __builtin_add_overflow(sum, *c, &sum)) throw FormatException("Count sum out of range");
    return sum;
}
template <typename T>
Json statsOrNull(const std::optional<T>& v) {
    // Keeps the key in the JSON with a null, so a reader can tell that the value was not there.
    return v ? Json(*v) : Json(nullptr);
}

SessionDataModel statsRow(const ImportTable& table, const StatsColumns& c, const ImportRow& row,
                          const QString& sessionId, const std::optional<PlayerIdMap>& playerIds) {
    SessionDataModel r;
    r.session_id = sessionId;
    // Stays empty when there is no id map, no player column or no entry for the name; the row is
    // kept in these cases.
    r.player_id = QString();
    if (playerIds && c.player >= 0) {
        const ImportCell* cell = statsCell(row, c.player);
        // The column exists here, so a missing cell means the row is cut short; it is refused
        // rather than kept without a player.
        if (!cell) throw FormatException("Row has no \"Player Display Name\" cell");
        if (const QString* id = playerIds->find(QString::fromStdString(importCellText(*cell)).trimmed())) r.player_id = *id;
    }
    r.data_source = QStringLiteral("statsports");

    const int64_t seconds = STATSportsParser::parseTime(statsText(row, c.time).value_or(QString())).inSeconds();
    // parseTime gives zero for an unreadable time, so zero and below count as no duration. The
    // per-minute figures then stay unset instead of being divided by zero.
    const std::optional<int64_t> duration = seconds > 0 ? std::optional<int64_t>(seconds) : std::nullopt;
    const double minutes = duration ? double(*duration) / 60.0 : 0.0;

    const auto total = statsDecimal(row, c.total);
    const auto hml = statsDecimal(row, c.hml);
    const auto z5 = statsDecimal(row, c.z5);
    const auto z6 = statsDecimal(row, c.z6);
    const auto z26 = statsDecimal(row, c.z26);
    const auto acc4 = statsWhole(row, c.acc4), acc5 = statsWhole(row, c.acc5), acc6 = statsWhole(row, c.acc6);
    const auto dec4 = statsWhole(row, c.dec4), dec5 = statsWhole(row, c.dec5), dec6 = statsWhole(row, c.dec6);
    const auto collisions = statsWhole(row, c.collisions);
    const auto sessionType = statsText(row, c.sessionType);
    // One zone is enough: 300 m in zone 5 with no zone 6 gives 300. With neither, the distance is
    // absent rather than 0.
    const auto hsr = (z5 || z6) ? std::optional<double>(z5.value_or(0.0) + z6.value_or(0.0)) : std::nullopt;

    r.total_distance_m = total;
    r.distance_per_min = statsDecimal(row, c.perMin);
    r.max_speed_ms = statsDecimal(row, c.maxSpeed);
    r.max_acceleration = statsDecimal(row, c.maxAcc);
    r.hmld_distance_m = hml;
    if (hml && total && *total > 0) r.hmld_percentage = *hml / *total * 100.0;
    if (hml && minutes > 0) r.hmld_per_min = *hml / minutes;
    r.activity_distance_2ms = z26;
    // Without the zone 2-6 column the share falls back to zones 5 and 6: 500 m of 8,000 m gives
    // 6.25 %. With no zones at all it is 0, while activity_distance_2ms stays absent.
    if (total && *total > 0) r.activity_percentage = (z26 ? *z26 : hsr.value_or(0.0)) / *total * 100.0;
    r.hsr_distance_m = hsr;
    r.hsr_efforts = statsWhole(row, c.entries5);
    r.sprint_distance_m = z6;
    r.sprint_efforts = statsWhole(row, c.entries6);
    // HML 900 m and HSR 500 m leave 400 m; the floor at 0 covers rows where HSR is the larger.
    if (hml && hsr) r.explosive_distance_m = std::max(0.0, *hml - *hsr);
    const int64_t accelerations = statsCountSum({acc4, acc5, acc6});
    r.accelerations_3ms = accelerations;
    if (minutes > 0) r.accelerations_per_min = double(accelerations) / minutes;
    r.decelerations_3ms = statsCountSum({dec4, dec5, dec6});
    // Zones 5 and 6 are counted in accelerations_3ms too: zone counts of 10, 4 and 1 give 15 there
    // and 5 here.
    r.power_play_count = statsCountSum({acc5, acc6});
    r.impact_count = collisions;
    r.session_type = sessionType;
    // Has to come after hmld_per_min is set, since the intensity is derived from it.
    r.session_intensity = GPSCoreProcessor::intensityOf(r.hmld_per_min);
    if (z5 || z6) {
        Json zones = GPSCoreProcessor::objectWithRoom(2);
        if (z5) zones["zone_5"] = Json{{"distance_m", *z5}};
        if (z6) zones["zone_6"] = Json{{"distance_m", *z6}};
        r.speed_zone_distribution = std::move(zones);
    }
    r.time_on_pitch_seconds = duration;

    // Built once and copied into each row. It records which zones feed the fields above, so change
    // it together with those assignments.
    static const Json zoneMapping = {{"hsr_distance_m", "distance zones 5-6"},
                                     {"sprint_distance_m", "distance zone 6"},
                                     {"activity_distance_2ms", "distance zones 2-6"},
                                     {"hmld_distance_m", "HML Distance (25.5 W/kg)"}};
    Json d = GPSCoreProcessor::objectWithRoom(12);
    d["provider"] = "statsports";
    d["zone_mapping"] = zoneMapping;
    d["session_type"] = sessionType ? Json(sessionType->toStdString()) : Json(nullptr);
    d["duration_seconds"] = statsOrNull(duration);
    // The two relative counts are left out when absent, unlike the neighbouring keys, which are
    // written as null.
    if (const auto v = statsWhole(row, c.entries5Rel)) d["hsr_efforts_relative"] = *v;
    if (const auto v = statsWhole(row, c.entries6Rel)) d["sprint_efforts_relative"] = *v;
    d["collisions"] = statsOrNull(collisions);
    d["accel_zone4"] = statsOrNull(acc4);
    d["accel_zone5"] = statsOrNull(acc5);
    d["accel_zone6"] = statsOrNull(acc6);
    d["raw"] = CatapultFamilyParser::_rawRowMap(table.columns, row);
    r.detailed_metrics = std::move(d);
    return r;
}

} // namespace

// Reads "H:MM:SS" or "MM:SS"; minutes may pass 59, so "90:15" and "1:30:15" both give 5,415 s.
// Other shapes, parts that are not whole numbers and values out of range give a zero Duration
// instead of an exception.
Duration STATSportsParser::parseTime(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 3) return Duration();
    int64_t values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto v = importWhole(importTrim(parts[i].toStdString()));
        if (!v) {
            statsLog(QStringLiteral("Error parsing STATSports time: ") + text + QStringLiteral(" - ") +
                     QStringLiteral("not a whole number: ") + parts[i]);
            return Duration();
        }
        values[i] = *v;
    }
    // A time whose seconds do not fit a Duration cannot be read.
    constexpr int64_t maxSeconds = INT64_MAX / 1000000;
    int64_t seconds = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Each step moves the sum up one base-60 place: for "1:30:15" it goes 1, 90, 5,415. The
        // overflow checks run before the range test, so that test sees only a true sum.
        if (__builtin_mul_overflow(seconds, i ? 60 : 1, &seconds) || __builtin_add_overflow(seconds, values[i], &seconds) ||
            seconds > maxSeconds || seconds < -maxSeconds) {
            statsLog(QStringLiteral("Error parsing STATSports time: ") + text + QStringLiteral(" - out of range"));
            return Duration();
        }
    }
    return Duration::fromSeconds(seconds);
}

// Rows keep their order, but the result can be shorter than the table, or empty, when rows are
// blank or refused.
std::vector<SessionDataModel> STATSportsParser::parseTable(const ImportTable& table, const QString& sessionId,
                                                           const std::optional<PlayerIdMap>& playerIds) {
    if (table.empty) throw FormatException("CSV file is empty");
    statsLog(QStringLiteral("STATSports CSV Headers: %1 columns").arg(table.columns.size()));
    statsLog(QStringLiteral("Processing %1 rows").arg(table.rows.size()));
    const StatsColumns columns(table);
    std::vector<SessionDataModel> out;
    out.reserve(table.rows.size());
    for (const ImportRow& row : table.rows) {
        // A blank line is no player.
        if (GPSCoreProcessor::isBlankRow(row)) continue;
        // The try sits inside the loop so that one bad row costs only itself and the other players
        // are still imported.
        try {
            out.push_back(statsRow(table, columns, row, sessionId, playerIds));
        } catch (const std::exception& e) {
            statsLog(QStringLiteral("Error processing STATSports row: ") + QString::fromUtf8(e.what()));
        }
    }
    statsLog(QStringLiteral("Successfully processed %1 STATSports records").arg(out.size()));
    return out;
}

// The parameters are taken by value so that the coroutine owns them for as long as it lives. There
// is no co_await inside, so reading and parsing run through without yielding.
QCoro::Task<std::vector<SessionDataModel>> STATSportsParser::parseSTATSportsCSV(QString path, QString sessionId,
                                                                                std::optional<PlayerIdMap> playerIds) {
    statsLog(QStringLiteral("Processing STATSports CSV file: ") + path);
    try {
        co_return parseTable(GPSCoreProcessor::readCsvFile(path, true), sessionId, playerIds);
    } catch (const std::exception& e) {
        statsLog(QStringLiteral("Error processing STATSports CSV: ") + QString::fromUtf8(e.what()));
        // Passed on after logging, so the awaiting caller sees the failure rather than an empty
        // list.
        throw;
    }
}

} // namespace kv
