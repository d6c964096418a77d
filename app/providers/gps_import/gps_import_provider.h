#pragma once

#include "app/models/gps_import.h"
#include "app/models/import_cell.h"
#include "app/models/player_model.h"
#include "app/models/demo_data_summary.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

struct ImportRunControl;
struct ImportCsvSource;

// The state of one import of a GPS file into one session, from the choice of its source to the
// stored rows. Every failure ends in the state; no operation throws.
class GPSImportNotifier : public Notifier<ImportState> {
public:
    GPSImportNotifier() = default;
    ~GPSImportNotifier() override;

    ImportState build() override { return ImportState(); }

    // Choosing the file and reading its header, preview and players.
    void selectProvider(GPSProvider provider);
    QCoro::Task<void> fileSelected(QString fileName, QString filePath, int64_t fileSizeBytes,
                                   std::optional<QString> detectedPodId = std::nullopt);
    QCoro::Task<void> parseAndValidate();
    QCoro::Task<void> validateData();
    void mapPlayer(const QString& csvName, const QString& playerName, const QString& playerId);
    void selectSplit(const QString& split);
    void reportFileError(ImportError error);
    QCoro::Task<void> loadDemoFile(QString path);
    void reset();

    // The import run, the check for data the session already holds, and the resync.
    QCoro::Task<void> importData(QString sessionId);
    // True when the import may go on; false when it waits for a resync confirmation.
    QCoro::Task<bool> checkExistingData(QString sessionId);
    QCoro::Task<void> confirmResync(QString sessionId);
    void cancelResync();
    // Runs a failed import again: a file that failed to read is read again first.
    QCoro::Task<void> retryFailed(QString sessionId);
    // Stops the running import before it stores anything; the state goes back to the mapping.
    // Once the rows are being stored (one request), the run finishes.
    void cancelImport();
    bool isImporting() const { return run_ != nullptr; }

    // The players of a file: one unconfirmed mapping per distinct trimmed name of the player column.
    static std::vector<PlayerMapping> _extractPlayerMappings(const std::vector<QString>& headers, const ImportRows& rows,
                                                             const QString& playerColumn,
                                                             const std::optional<QString>& nameColumn = std::nullopt);
    // Whole-name matches (case and surrounding blanks ignored), each player used once; the rest
    // take the next free generic player.
    static std::vector<PlayerMapping> assignMappings(std::vector<PlayerMapping> mappings,
                                                     const std::vector<PlayerModel>& players);

private:
    void update(const ImportStatePatch& patch) { setState(state().copyWith(patch)); }
    void fail(const ImportError& error);
    // Starts a new choice: a running import is dropped and later steps of earlier reads are ignored.
    void newEpoch();

    QCoro::Task<void> _parseCsvFile(const ImportCsvSource& source);
    QCoro::Task<void> _parseKorvaneFile();
    QCoro::Task<std::vector<PlayerMapping>> _autoAssignMappings(std::vector<PlayerMapping> mappings);
    QCoro::Task<void> _performImport(QString sessionId);
    void finishCancelled();

    std::shared_ptr<ImportRunControl> run_;
    uint64_t epoch_ = 0;
};

extern const NotifierProvider<GPSImportNotifier> gPSImportProvider;

// The bundled demo recording's summary; none when the program has none.
QCoro::Task<std::optional<DemoDataSummary>> demoRecordingSummary();
// The bundled demo recording as a file in the user's cache folder; its path, none when it could
// not be written.
QCoro::Task<std::optional<QString>> writeDemoRecordingFile();

} // namespace kv
