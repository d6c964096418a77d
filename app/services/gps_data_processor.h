#pragma once

#include "app/models/gps_import.h"
#include "app/services/gps_data_processing/gps_core_processor.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Recognises the vendor of a GPS export by its header row and hands a file to its reader.
class GPSDataProcessor {
public:
    // Header names in file order, each trimmed; none for the summary export and unknown files.
    static std::optional<GPSProvider> detectProviderFromHeaders(const std::vector<QString>& headers);
    // The rows of the provider's reader, unchanged; its failures pass through.
    static QCoro::Task<std::vector<SessionDataModel>> processProviderExport(
        QString path, QString sessionId, GPSProvider provider, std::optional<PlayerIdMap> playerIds = std::nullopt,
        std::optional<QString> selectedSplit = std::nullopt);
    // One row from a pod raw file, for the first player of the map (or no player).
    static QCoro::Task<std::vector<SessionDataModel>> _parseKorvaneRaw(QString path, QString sessionId,
                                                                       std::optional<PlayerIdMap> playerIds);
};

} // namespace kv
