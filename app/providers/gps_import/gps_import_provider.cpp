/*
 * The notifier decides here whether an import may start, and what becomes of a running one.
 * importData refuses what is not ready, then looks for rows already stored and either goes on to
 * _performImport or stops to ask for a resync; confirmResync and cancelResync answer that
 * question. Runs are tracked by run_, and epoch_ tells a waiting coroutine that a new choice has
 * been made since it started. Two free functions at the end give access to the demo recording.
 */
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/services/demo_data_loader.h"
#include "app/providers/gps_import/gps_import_internal.h"
#include "app/providers/graphql_client_provider.h"

#include "app/models/import_quality_flag.h"
#include "app/providers/gps_import/mappable_players_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/gps_file_storage_service.h"
#include "app/services/gps_import_execution.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>

namespace kv {

// A running import owns its control too and may resume after the notifier is destroyed. The flags
// tell it to stop without touching the notifier.
GPSImportNotifier::~GPSImportNotifier() {
    if (run_) {
        run_->superseded = true;
        run_->cancelled = true;
    }
}

// Makes work in progress stale: coroutines that saved the old epoch stop at their next comparison,
// and a running import sees that it was superseded. Dropping run_ at once lets a new import start
// before the old one has wound down.
void GPSImportNotifier::newEpoch() {
    ++epoch_;
    if (run_) {
        run_->superseded = true;
        run_->cancelled = true;
        run_.reset();
    }
}

// Changes only the errors and the status; the file, the mappings and the counters stay, so a retry
// can build on them.
void GPSImportNotifier::fail(const ImportError& error) {
    {
        const ImportStatePatch patch1 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>{error}, .status = ImportStatus::failed}; }();
        update(patch1);
    }
}

// ---- importing ----------------------------------------------------------------------------

QCoro::Task<void> GPSImportNotifier::importData(QString sessionId) {
    if (!state().canImport()) {
        importLog(QStringLiteral("Cannot import: validation failed or players not mapped"));
        co_return;
    }
    if (!state().filePath) {
        importLog(QStringLiteral("Cannot import: no file selected"));
        co_return;
    }
    // run_ is set inside _performImport and cleared when that run ends, so it is the sign that an
    // import is under way.
    if (run_) {
        importLog(QStringLiteral("Cannot import: an import is already running"));
        co_return;
    }
    const LivenessGuard alive = guard();
    // The epoch is noted before the wait. If the user picks another file while the backend is
    // being asked, the numbers differ and the answer is dropped.
    const uint64_t epoch = epoch_;
    // A resync that was already confirmed needs no second question. Otherwise false from the check
    // means that it has set the state itself, either to the question or to a failure.
    if (!state().resyncConfirmed) {
        const bool goOn = co_await checkExistingData(sessionId);
        if (!alive || epoch != epoch_ || !goOn) co_return;
    }
    co_await _performImport(sessionId);
}

// Gives true when the import may go on at once. False means that it must stop: the notifier is
// gone, the file maps to nobody, or existing rows were found and the user has to decide.
QCoro::Task<bool> GPSImportNotifier::checkExistingData(QString sessionId) {
    const LivenessGuard alive = guard();
    {
        const ImportStatePatch patch10 = [&] { return ImportStatePatch{.status = ImportStatus::checkingExistingData}; }();
        update(patch10);
    }
    const ImportState s = state();
    std::shared_ptr<SessionDataService> store = ref().read(sessionDataServiceProvider);
    // Files of other providers are recognised by name. The own format, or a file without a name,
    // is checked by the players it maps to.
    const bool byFile = s.provider && *s.provider != GPSProvider::korvane && s.fileName && !s.fileName->isEmpty();
    ExistingSessionDataInfo info;
    QString failure;
    try {
        if (byFile) {
            info = co_await store->checkExistingImportByFile(sessionId, *s.fileName);
            if (!alive) co_return false;
            // Rows of the file whose players wore pods carry the pod, so the check above misses
            // them: look for those player by player.
            for (const PlayerMapping& m : s.playerMappings) {
                if (!m.isConfirmed || !m.playerId) continue;
                // A player found by the first check is skipped, so the rows are not counted twice.
                if (std::find(info.playerIds.begin(), info.playerIds.end(), *m.playerId) != info.playerIds.end())
                    continue;
                const ExistingPodSessionDataInfo one =
                    co_await store->checkExistingPodSessionData(sessionId, *m.playerId, *s.fileName);
                if (!alive) co_return false;
                if (one.count < 1) continue;
                // The results add up: 4 rows found by file name and 2 more for one player with a
                // pod make 6, and that player joins the list of those affected.
                info.count += one.count;
                info.playerIds.push_back(*m.playerId);
            }
        } else {
            // Only the rows of the players the file maps to would be replaced: only those count.
            SessionContextService context(ref().read(graphQLClientProvider));
            const std::vector<PlayerPodAssignmentModel> assignments = co_await context.getSessionPodAssignments(sessionId);
            if (!alive) co_return false;
            const bool ownFormat = s.provider == GPSProvider::korvane;
            // Plans in the same way as _performImport does, so the players asked about here are
            // the ones the import will write.
            const ImportRunPlan plan =
                planImportRun(*s.playerMappings, assignments, ownFormat ? s.detectedPodId : std::nullopt);
            if (plan.playerIds.empty()) {
                importLog(QStringLiteral("Import stopped: the file maps to no player of session ") + sessionId);
                fail(ImportError::fileError(noMappedPlayersError(ownFormat)));
                co_return false;
            }
            info = co_await store->checkExistingSessionData(sessionId, plan.playerIds);
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!alive) co_return false;
    // A failed check does not block the import. The run then goes on without a confirmed resync,
    // so it sends no scope for replacing rows.
    if (!failure.isEmpty()) {
        importLog(QStringLiteral("Error checking existing data: ") + failure);
        co_return true;
    }
    if (info.count < 1) co_return true;
    const ImportStatePatch patch25 = [&] { return ImportStatePatch{.status = ImportStatus::confirmingResync}; }();
    ImportState next = state().copyWith(patch25);
    // The details are placed in the same new state as the question, so listeners see both at once.
    next.existingDataInfo = std::make_shared<const ExistingSessionDataInfo>(std::move(info));
    setState(std::move(next));
    co_return false;
}

QCoro::Task<void> GPSImportNotifier::confirmResync(QString sessionId) {
    if (!state().hasExistingData()) {
        importLog(QStringLiteral("No existing data to resync"));
        co_return;
    }
    // The existing rows are replaced by the new ones in the same request that stores them, so a
    // file that fails to import leaves them in place.
    {
        // The confirmation must be in the state before _performImport starts, because that method
        // copies the state and decides from its copy whether to replace rows.
        const ImportStatePatch patch11 = [&] { return ImportStatePatch{.resyncConfirmed = true, .status = ImportStatus::deletingExistingData}; }();
        update(patch11);
    }
    co_await _performImport(sessionId);
}

// Returns to the mapping step and withdraws the confirmation, so a later import checks for
// existing rows again.
void GPSImportNotifier::cancelResync() {
    {
        const ImportStatePatch patch12 = [&] { return ImportStatePatch{.resyncConfirmed = false, .status = ImportStatus::mappingPlayers}; }();
        update(patch12);
    }
}

// Only a failed state is reset; from any other status this is a plain importData call, with its
// usual refusals.
QCoro::Task<void> GPSImportNotifier::retryFailed(QString sessionId) {
    const LivenessGuard alive = guard();
    const uint64_t epoch = epoch_;
    if (state().status == ImportStatus::failed) {
        // The failed run's errors block the import: drop them and start from what the file gave.
        const bool fileWasRead = state().totalRows > 0 && !state().csvHeaders.empty();
        if (fileWasRead) {
            const ImportStatePatch patch26 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(),
                                                 .failedRows = 0,
                                                 .processedRows = 0,
                                                 .progress = 0.0,
                                                 .status = ImportStatus::mappingPlayers,
                                                 .successfulRows = 0}; }();
            ImportState next = state().copyWith(patch26);
            // The summary of an earlier run is cleared directly on the copy, before the state is
            // published.
            next.summary = nullptr;
            setState(std::move(next));
        } else {
            co_await parseAndValidate();
            if (!alive || epoch != epoch_) co_return;
            // Parsing can end in another status than player mapping, for example failed again.
            // That state is left for the user to see and no import is started.
            if (state().status != ImportStatus::mappingPlayers) co_return;
        }
    }
    // The reset of a file that was already read leaves resyncConfirmed alone, so after a confirmed
    // resync the retry goes straight to the import.
    co_await importData(sessionId);
}

// Only sets a flag. The run notices it at its next check and restores the state itself; without a
// run the call has no effect.
void GPSImportNotifier::cancelImport() {
    if (run_) run_->cancelled = true;
}

// Called by the run after it has released its handle, and only at points before the storing
// request. The file and the mappings remain, so the user can start again from the mapping step.
void GPSImportNotifier::finishCancelled() {
    importLog(QStringLiteral("Import cancelled; nothing was saved"));
    // The list is copied before the new entry is added, and the state gets a new list instead of a
    // change to the old one.
    std::vector<ImportWarning> warnings = *state().warnings;
    warnings.emplace_back(QStringLiteral("The import was cancelled; nothing was saved."));
    {
        const ImportStatePatch patch13 = [&] { return ImportStatePatch{.failedRows = 0,
                .processedRows = 0,
                .progress = 0.0,
                .status = ImportStatus::mappingPlayers,
                .successfulRows = 0,
                .warnings = SharedList<ImportWarning>(std::move(warnings))}; }();
        update(patch13);
    }
}

const NotifierProvider<GPSImportNotifier> gPSImportProvider;

QCoro::Task<std::optional<DemoDataSummary>> demoRecordingSummary() {
    DemoDataLoader loader;
    // Without a demo recording the result is an empty optional, and the summary is not asked for.
    if (!co_await loader.isDemoDataAvailable()) co_return std::nullopt;
    co_return co_await loader.getDemoDataSummary();
}

QCoro::Task<std::optional<QString>> writeDemoRecordingFile() {
    // The loader lives in the coroutine's frame, so it stays valid until the awaited call has
    // finished.
    DemoDataLoader loader;
    co_return co_await loader.loadDemoDataToTemp();
}

} // namespace kv
