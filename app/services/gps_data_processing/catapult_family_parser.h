#pragma once

#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/models/vendor_coverage.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Reads the session exports of Catapult OpenField / Vector (metres) and PlayerTek (kilometres),
// keeping the rows of one split.
class CatapultFamilyParser {
public:
    // Rows in file order; a row that fails is logged and left out. Throws on a missing, empty or
    // unreadable file.
    static QCoro::Task<std::vector<SessionDataModel>> parse(QString path, QString sessionId,
                                                            std::optional<PlayerIdMap> playerIds,
                                                            CatapultFamilyProvider provider,
                                                            std::optional<QString> selectedSplit = std::nullopt);
    // The same over a table already read (text cells).
    static std::vector<SessionDataModel> parseTable(const ImportTable& table, const QString& sessionId,
                                                    const std::optional<PlayerIdMap>& playerIds,
                                                    CatapultFamilyProvider provider,
                                                    const std::optional<QString>& selectedSplit);

    // The distinct split names, sorted by character codes; empty when there are none or the file
    // cannot be read.
    static QCoro::Task<std::vector<QString>> splits(QString path);
    static std::vector<QString> splitsOf(const ImportTable& table);

    // The file's records as text cells. Throws FormatException ("CSV file not found: …").
    static QCoro::Task<ImportTable> _readCsv(QString path);
    // Whether a row belongs to the chosen split (or, without a choice, to the whole session).
    static bool _keepSplit(const ImportRow& row, int splitIndex, const std::optional<QString>& selectedSplit);
    // Column name to cell (null past the end of a short row); a repeated name keeps the later cell.
    static Json _rawRowMap(const std::vector<std::string>& columns, const ImportRow& row);
};

} // namespace kv
