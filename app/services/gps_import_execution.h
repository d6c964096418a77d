#pragma once

#include "app/models/gps_import.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/session_data_service.h"
#include "platform/base/date_time.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

class GraphQLClient;

// Who the file's players are and which pods they wear in the session.
struct ImportRunPlan {
    PlayerIdMap playerIdMapping;                        // file name (and full name) -> player id
    std::vector<QString> playerIds;                     // distinct, first seen first
    std::vector<std::pair<QString, QString>> playerPods; // player id -> pod id
    std::vector<QString> playersWithoutPods;            // file names of mapped players without a pod
    QHash<QString, QString> namesByPlayerId;            // for the summary

    const QString* podOf(const QString& playerId) const;
};

// Confirmed mappings against the session's assignments (oldest first): a player's pod is its
// first assignment that has not ended. A pod's own file names no player: with `ownFilePodId`
// its rows go to the player the session gives that pod (when one does).
ImportRunPlan planImportRun(const std::vector<PlayerMapping>& mappings,
                            const std::vector<PlayerPodAssignmentModel>& assignments,
                            const std::optional<QString>& ownFilePodId = std::nullopt);
// The warning about mapped players without a pod.
QString podlessPlayersWarning(const std::vector<QString>& names);
// Why a file that maps to no player of the session imports nothing and replaces nothing: a pod's
// own file (`podFile`) goes to the player the session gives its pod; an export by its mappings.
QString noMappedPlayersError(bool podFile);
// The rows a confirmed re-import replaces, never another player's: of a vendor export the rows of
// that file; else the session's rows of the players the file maps to, and none when it maps to no
// player.
std::optional<ResyncScope> importResyncScope(const ImportRunPlan& plan, const QString& sessionId, bool podFile,
                              const std::optional<QString>& fileName);

// What one pod contributed to a run.
struct ImportPodTally {
    QString podId;
    int64_t saved = 0;
    double qualitySum = 0;
    int64_t qualityCount = 0;
    int64_t rejected = 0;
};

// The rows of a run tested and ready to store, before anything is written.
struct PreparedImport {
    std::vector<SessionDataModel> rows;
    std::vector<int64_t> rowNumbers; // 1-based position among the parsed rows
    std::vector<ImportError> rowErrors;
    std::vector<ImportPodTally> tallies; // `saved` counts prepared rows until the save succeeds
    std::vector<std::pair<QString, double>> newBests; // highest accepted top speed per player
    int64_t flagged = 0;
};

// Sets each parsed row's pod and share of the player's best, holds back implausible top speeds,
// tests the values and refuses rows without a player; one row at a time, in order.
class ImportRowPreparer {
public:
    ImportRowPreparer(const ImportRunPlan& plan, std::map<QString, double> personalBests,
                      std::optional<QString> detectedPodId, std::optional<QString> fileName,
                      std::optional<GPSProvider> provider);
    void add(SessionDataModel row, int64_t n);
    const PreparedImport& result() const { return out_; }
    PreparedImport take() { return std::move(out_); }
    // The row's storable map with the import's own entries.
    Json storable(const SessionDataModel& row) const;

private:
    ImportPodTally* tallyFor(const QString& podId, bool create);

    const ImportRunPlan& plan_;
    std::map<QString, double> bests_;
    std::optional<QString> detectedPodId_;
    std::optional<QString> fileName_;
    std::optional<GPSProvider> provider_;
    PreparedImport out_;
};

// A CSV file read on a worker thread (GPSCoreProcessor::readCsvFile).
QCoro::Task<ImportTable> readImportTableInBackground(QString path, bool numbers);
// The split names of a Catapult-family file, read on a worker thread; none when unreadable.
QCoro::Task<std::vector<QString>> readImportSplitsInBackground(QString path);

// The rows of a file by its source, read and parsed on a worker thread; the reader's failures
// pass through.
QCoro::Task<std::vector<SessionDataModel>> parseImportFileInBackground(QString path, QString sessionId,
                                                                       GPSProvider provider,
                                                                       std::optional<PlayerIdMap> playerIds,
                                                                       std::optional<QString> selectedSplit);
// The same, synchronously, on the calling thread.
std::vector<SessionDataModel> parseImportFileNow(const QString& path, const QString& sessionId, GPSProvider provider,
                                                 const std::optional<PlayerIdMap>& playerIds,
                                                 const std::optional<QString>& selectedSplit);

// The session's date; none when it cannot be read.
QCoro::Task<std::optional<DateTime>> readImportSessionDate(std::shared_ptr<GraphQLClient> client, QString sessionId);

} // namespace kv
