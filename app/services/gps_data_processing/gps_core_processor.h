#pragma once

#include "app/models/import_cell.h"
#include "app/models/session_data_model.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// Player ids by the player's name (or key) in an import file, in insertion order.
class PlayerIdMap {
public:
    PlayerIdMap() = default;
    PlayerIdMap(std::initializer_list<std::pair<QString, QString>> entries);

    // A name given again keeps its place and takes the new id.
    void insert(const QString& name, const QString& id);
    const QString* find(const QString& name) const;
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }

private:
    std::vector<std::pair<QString, QString>> entries_;
    QHash<QString, qsizetype> index_;
};

// A CSV file read whole: the first record's cells trimmed as column names, the rest as data.
struct ImportTable {
    std::vector<std::string> columns;
    ImportRows rows;
    // The file line each data row starts on.
    std::vector<int64_t> lines;
    bool empty = true; // no record at all

    // The first position of a column name, or -1.
    int indexOf(std::string_view name) const;
    std::vector<QString> columnNames() const;
};

// A data row of the summary export whose player is not in the player-id map (the row is kept,
// with an empty player_id).
struct UnmatchedExportRow {
    int64_t row = 0; // numbered from 2, as the file's lines when each row is one line
    QString playerKey;

    bool operator==(const UnmatchedExportRow&) const = default;
};

// The summary export read back: every row that converts, in file order, and which of them have
// a player the map does not know.
struct RawExportResult {
    std::vector<SessionDataModel> rows;
    std::vector<UnmatchedExportRow> unmatched;
};

// The application's own summary export, and the cell conversions and zone readings that the
// vendor export readers share.
class GPSCoreProcessor {
public:
    // Reads a CSV file as UTF-8. With `numbers`, unquoted numeric cells become numbers. Throws
    // FormatException ("CSV file not found: …", or a read or decoding failure).
    static ImportTable readCsvFile(const QString& path, bool numbers);
    static ImportTable readCsvText(std::string_view text, bool numbers);

    // Rows of the summary export, in file order; a row whose player has no id in the map is kept
    // with an empty player_id, a row that fails to convert is logged and left out. Throws on a
    // missing, empty or unreadable file.
    static QCoro::Task<std::vector<SessionDataModel>> processRawExport(QString path, QString sessionId,
                                                                       PlayerIdMap playerIds);
    static RawExportResult readRawExport(const QString& path, const QString& sessionId, const PlayerIdMap& playerIds);
    static RawExportResult readRawExportTable(const ImportTable& table, const QString& sessionId,
                                              const PlayerIdMap& playerIds);

    static Json parseRowToMap(const std::vector<std::string>& columns, const ImportRow& row);
    // Throws FormatException when a whole-number column holds a number that is not finite.
    static SessionDataModel convertToSessionData(const Json& rowMap, const QString& sessionId,
                                                 const PlayerIdMap& playerIds);
    // The key a row map's player is looked up under.
    static QString playerKeyOf(const Json& rowMap);

    static std::optional<double> parseDouble(const ImportCell& cell);
    // Throws FormatException for a real that is not finite.
    static std::optional<int64_t> parseIntValue(const ImportCell& cell);
    static std::optional<bool> parseBool(const ImportCell& cell);

    static const ImportCell* _cellFor(const std::vector<std::string>& columns, const ImportRow& row,
                                      std::string_view column);
    static std::optional<double> distanceInMetres(const std::vector<std::string>& columns, const ImportRow& row,
                                                  std::string_view metresColumn, std::string_view kilometresColumn);
    static std::optional<Json> speedZoneDistribution(const std::vector<std::string>& columns, const ImportRow& row);
    static std::optional<Json> powerZoneDistribution(const std::vector<std::string>& columns, const ImportRow& row);
    static std::optional<double> hmldFromPowerZones(const std::vector<std::string>& columns, const ImportRow& row);
    static std::optional<Json> impactZoneDistribution(const std::vector<std::string>& columns, const ImportRow& row);
    static std::optional<double> collisionLoadFromZones(const std::optional<Json>& zones);
    static bool hasHeartRateData(const std::vector<std::string>& columns, const ImportRow& row);
    static std::optional<Json> heartRateZoneTimes(const std::vector<std::string>& columns, const ImportRow& row);
    static const ImportCell* _heartRateZoneCell(const std::vector<std::string>& columns, const ImportRow& row,
                                                std::string_view zoneLabel);

    // "GREEN" below 10 m/min, "AMBER" below 15, else "RED"; none without a rate.
    static std::optional<QString> intensityOf(const std::optional<double>& hmldPerMin);
    // Whether a data row is blank: no cells, or one cell of white space only.
    static bool isBlankRow(const ImportRow& row);
    // An empty JSON object with room for that many entries: growing one copies every entry
    // (its keys are const), so maps built per row reserve first.
    static Json objectWithRoom(size_t entries);
};

} // namespace kv
