#pragma once

#include "app/models/gps_import.h"
#include "app/services/gps_data_processing/gps_core_processor.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Hands a GPS export to the reader of its vendor (detectGpsProviderFromHeaders tells which).
class GPSDataProcessor {
public:
    // The rows of the provider's reader, unchanged; its failures pass through.
    static QCoro::Task<std::vector<SessionDataModel>> processProviderExport(
        QString path, QString sessionId, GPSProvider provider, std::optional<PlayerIdMap> playerIds = std::nullopt,
        std::optional<QString> selectedSplit = std::nullopt);
    // One row from a pod raw file, for the first player of the map (or no player).
    static QCoro::Task<std::vector<SessionDataModel>> _parseKorvaneRaw(QString path, QString sessionId,
                                                                       std::optional<PlayerIdMap> playerIds);
};

} // namespace kv
