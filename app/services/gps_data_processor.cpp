/*
 * Chooses the reader for a GPS export by its provider and hands back the reader's rows. Catapult
 * and PlayerTek share one reader and differ in the family argument, STATSports has its own, and a
 * Korvane pod file goes through _parseKorvaneRaw, which wraps its single row in a vector. Failures
 * reach the caller as exceptions from the awaited task.
 */
#include "app/services/gps_data_processor.h"
#include "platform/base/log_categories.h"

#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "app/services/gps_data_processing/statsports_parser.h"
#include "app/services/kv_raw_data_parser.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace kv {

namespace {

void processorLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

} // namespace

QCoro::Task<std::vector<SessionDataModel>> GPSDataProcessor::_parseKorvaneRaw(QString path, QString sessionId,
                                                                              std::optional<PlayerIdMap> playerIds) {
    processorLog(QStringLiteral("Processing Korvane raw file: ") + path);
    // A pod file holds one wearer's samples, so one id is enough: the map's first entry is taken
    // and its name is ignored. With no map or an empty one the id is an empty string.
    const QString playerId = playerIds && !playerIds->empty() ? playerIds->entries().front().second : QString();
    // Holds the failure until the handler has ended. Rethrowing the pointer keeps the original
    // type, so a FormatException from the reader is still a FormatException for the caller.
    std::exception_ptr failure;
    std::vector<SessionDataModel> rows;
    try {
        rows.push_back(co_await KVRawDataParser::processFile(path, sessionId, playerId));
    } catch (const std::exception& e) {
        processorLog(QStringLiteral("Error processing Korvane raw file: ") + QString::fromUtf8(e.what()));
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    processorLog(QStringLiteral("Successfully processed Korvane raw data"));
    co_return rows;
}

QCoro::Task<std::vector<SessionDataModel>> GPSDataProcessor::processProviderExport(QString path, QString sessionId,
                                                                                   GPSProvider provider,
                                                                                   std::optional<PlayerIdMap> playerIds,
                                                                                   std::optional<QString> selectedSplit) {
    // selectedSplit is passed on for the Catapult family alone; the other two readers take no
    // split.
    switch (provider) {
    case GPSProvider::korvane: co_return co_await _parseKorvaneRaw(path, sessionId, playerIds);
    case GPSProvider::catapult:
        co_return co_await CatapultFamilyParser::parse(path, sessionId, playerIds, CatapultFamilyProvider::catapult,
                                                       selectedSplit);
    case GPSProvider::statSports: co_return co_await STATSportsParser::parseSTATSportsCSV(path, sessionId, playerIds);
    case GPSProvider::playerTek:
        co_return co_await CatapultFamilyParser::parse(path, sessionId, playerIds, CatapultFamilyProvider::playerTek,
                                                       selectedSplit);
    }
    // Reached only when provider holds a value outside the four enumerators; the result is then
    // empty instead of an exception.
    co_return std::vector<SessionDataModel>{};
}

} // namespace kv
