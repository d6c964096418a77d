#pragma once

#include "app/services/gps_data_processing/gps_core_processor.h"
#include "platform/base/duration.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Reads the STATSports APEX session export, one row per player.
class STATSportsParser {
public:
    // Rows in file order; a row that fails is logged and left out. Throws on a missing, empty or
    // unreadable file.
    static QCoro::Task<std::vector<SessionDataModel>> parseSTATSportsCSV(
        QString path, QString sessionId, std::optional<PlayerIdMap> playerIds = std::nullopt);
    // The same over a table already read (numbers recognised).
    static std::vector<SessionDataModel> parseTable(const ImportTable& table, const QString& sessionId,
                                                    const std::optional<PlayerIdMap>& playerIds);
    // "h:mm:ss" or "mm:ss"; zero when the text cannot be read.
    static Duration parseTime(const QString& text);
};

} // namespace kv
