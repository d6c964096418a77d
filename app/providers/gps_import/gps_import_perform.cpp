/*
 * One import run goes from the chosen file to stored rows: it plans which players the file maps
 * to, parses the file in the background, prepares the rows and sends them in a single request.
 * Roster, team links, pod sync logs and personal bests follow, and their failures are only logged
 * because the rows are already stored. The run shares a control object with the notifier, which
 * uses it to cancel or replace the run. After a wait the run first checks that it still counts
 * before it touches the notifier's state.
 */
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/graphql_client_provider.h"
#include "app/services/client_source.h"
#include "app/providers/gps_import/gps_import_internal.h"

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

namespace {

// The prepare loop gives control back to the event loop after this many rows, so a long file does
// not block the interface and a cancel can get through.
constexpr int kImportRowsPerYield = 200;

} // namespace

QCoro::Task<void> GPSImportNotifier::_performImport(QString sessionId) {
    // Both the notifier and this coroutine own the control, so its flags can still be read here
    // after the notifier has dropped it.
    auto control = std::make_shared<ImportRunControl>();
    run_ = control;
    const LivenessGuard alive = guard();
    // Stops without touching the holder once it is gone or another choice replaced this run.
    auto gone = [&] { return !alive || control->superseded; };
    auto endRun = [&] {
        // Clears the handle only if it is still this run's own, so that a late ending cannot drop
        // the handle of a newer run.
        if (run_ == control) run_.reset();
    };

    {
        const ImportStatePatch patch14 = [&] { return ImportStatePatch{.failedRows = 0, .processedRows = 0, .progress = 0.0, .status = ImportStatus::importing, .successfulRows = 0}; }();
        update(patch14);
    }
    // Serves as the start time in the pod sync logs, as the base for the logged duration and as
    // the date of new bests when the session has none.
    const DateTime start = Clock::instance().now().toLocal();
    // The run works on this copy of the state, so the file, provider and mappings stay the same
    // from start to end even if the state changes during a wait.
    const ImportState s = state();
    const std::optional<QString> fileName = s.fileName;
    const bool ownFormat = s.provider == GPSProvider::korvane;
    // The services are fetched before the first wait and held by this coroutine, so the code
    // further down does not need ref() again after the notifier may have gone.
    std::shared_ptr<SessionDataService> store = ref().read(sessionDataServiceProvider);
    std::shared_ptr<PreferencesStore> preferences = ref().read(preferencesStoreProvider);
    SessionContextService context(ref().read(graphQLClientProvider));

    ImportRunPlan plan;
    std::map<QString, double> bests;
    std::optional<DateTime> sessionDate;
    std::vector<SessionDataModel> parsed;
    std::exception_ptr failure;
    try {
        const std::vector<PlayerPodAssignmentModel> assignments = co_await context.getSessionPodAssignments(sessionId);
        if (gone()) co_return;
        // The pod id found in the file takes part in the plan only for the own format. For other
        // providers the plan rests on the mappings and the session's pod assignments.
        plan = planImportRun(*s.playerMappings, assignments, ownFormat ? s.detectedPodId : std::nullopt);
        if (plan.playerIds.empty()) {
            // Rows of nobody are never stored, and nobody's rows are replaced.
            endRun();
            importLog(QStringLiteral("Import stopped: the file maps to no player of session ") + sessionId);
            const ImportStatePatch refused{.errors = SharedList<ImportError>{ImportError::fileError(noMappedPlayersError(ownFormat))},
                                           .progress = 1.0,
                                           .status = ImportStatus::failed};
            update(refused);
            co_return;
        }
        if (!plan.playersWithoutPods.empty()) {
            std::vector<ImportWarning> warnings = *state().warnings;
            ImportWarning podless(podlessPlayersWarning(plan.playersWithoutPods));
            // The warning is added only if an equal one is not yet in the list, so that a retry
            // does not show it twice.
            if (std::find(warnings.begin(), warnings.end(), podless) == warnings.end()) warnings.push_back(podless);
            {
                const ImportStatePatch patch15 = [&] { return ImportStatePatch{.warnings = SharedList<ImportWarning>(std::move(warnings))}; }();
                update(patch15);
            }
        }
        importLog(QStringLiteral("Pod assignments: %1 players with pods, %2 without")
                      .arg(plan.playerPods.size())
                      .arg(plan.playersWithoutPods.size()));
        {
            const ImportStatePatch patch16 = [&] { return ImportStatePatch{.progress = 0.05}; }();
            update(patch16);
        }
        if (!plan.playerIds.empty()) {
            QString bestsFailure;
            // Personal bests are optional for the import. If they cannot be read, the run goes on
            // with an empty map, whereas an error from the session date or the parser ends it
            // through the outer catch.
            try {
                bests = co_await store->getPlayerPersonalBests(plan.playerIds);
            } catch (const std::exception& e) {
                bestsFailure = exceptionText(e);
            }
            // Testing after the inner try covers both ways out of the wait, success and exception.
            if (gone()) co_return;
            if (bestsFailure.isEmpty()) {
                QStringList entries;
                for (const auto& [id, speed] : bests) entries << id + QStringLiteral(": ") + QString::number(speed);
                importLog(QStringLiteral("Fetched personal bests for %1 players: {%2}")
                              .arg(bests.size())
                              .arg(entries.join(QStringLiteral(", "))));
            } else {
                importLog(QStringLiteral("Warning: Failed to fetch player personal bests: ") + bestsFailure);
                bests.clear();
            }
        }
        // New bests are dated with the session, not with the time of the import.
        sessionDate = co_await readImportSessionDate(store->client(), sessionId);
        if (gone()) co_return;
        {
            const ImportStatePatch patch17 = [&] { return ImportStatePatch{.progress = 0.1}; }();
            update(patch17);
        }
        // Last chance to cancel before the parse. The background parser is not handed the control,
        // so a cancel during parsing takes effect only once the parser has returned.
        if (control->cancelled) {
            endRun();
            finishCancelled();
            co_return;
        }
        // An empty mapping is passed on as no mapping at all, not as an empty map.
        std::optional<PlayerIdMap> ids;
        if (!plan.playerIdMapping.empty()) ids = plan.playerIdMapping;
        QCoro::Task<std::vector<SessionDataModel>> parsing =
            parseImportFileInBackground(*s.filePath, sessionId, *s.provider, ids, s.selectedSplit);
        parsed = co_await std::move(parsing);
        if (gone()) co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception skips the checks inside the try block, so the run has to be tested again before
    // the failure is written to the state.
    if (gone()) co_return;
    if (failure) {
        // The handle is released before the failed state is published, so a listener that reacts
        // with a new import is not turned away as already running.
        endRun();
        importLog(QStringLiteral("Error importing data: ") + exceptionText(failure));
        const ImportStatePatch patch27
            {.errors = SharedList<ImportError>{ImportError::fileError(
                 friendlyMessage(failure, QStringLiteral("Import failed. Please try again.")))},
             .progress = 1.0,
             .status = ImportStatus::failed};
        ImportState next = state().copyWith(patch27);
        setState(std::move(next));
        co_return;
    }
    if (control->cancelled) {
        endRun();
        finishCancelled();
        co_return;
    }
    {
        const ImportStatePatch patch18 = [&] { return ImportStatePatch{.progress = 0.5}; }();
        update(patch18);
    }

    // Every row is prepared and tested before anything is written.
    ImportRowPreparer preparer(plan, bests, s.detectedPodId, fileName, s.provider);
    const int64_t total = int64_t(parsed.size());
    // Rows are counted from 1, and the number goes to the preparer along with the row. With 400
    // rows, row 200 gives a progress of 0.5 + 0.3 * 200 / 400 = 0.65. An empty file skips the
    // loop, so there is no division by zero.
    for (int64_t n = 1; n <= total; ++n) {
        preparer.add(std::move(parsed[size_t(n - 1)]), n);
        {
            const ImportStatePatch patch19 = [&] { return ImportStatePatch{.failedRows = int64_t(preparer.result().rowErrors.size()),
                    .processedRows = n,
                    .progress = 0.5 + 0.3 * double(n) / double(total)}; }();
            update(patch19);
        }
        if (n % kImportRowsPerYield == 0) {
            // A sleep of zero still suspends the coroutine. The run may have been replaced in the
            // meantime, hence the check right after it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (gone()) co_return;
        }
        // This is the last place where a cancel is honoured. From the storing request on the flag
        // is no longer read, which keeps the "nothing was saved" message of finishCancelled true.
        if (control->cancelled) {
            endRun();
            finishCancelled();
            co_return;
        }
    }
    PreparedImport prepared = preparer.take();
    std::vector<ImportError> rowErrors = prepared.rowErrors;
    // Starts with the rows refused during preparation; rows that could not be stored are added
    // below. The count can therefore be larger than the number of error entries.
    int64_t failed = int64_t(rowErrors.size());
    std::vector<SessionDataModel> imported;

    // All rows of the session in one request: stored together, or not at all.
    if (!prepared.rows.empty()) {
        std::vector<Json> objects;
        objects.reserve(prepared.rows.size());
        for (const SessionDataModel& row : prepared.rows) objects.push_back(preparer.storable(row));
        std::optional<ResyncScope> scope;
        // The scope is built only after the user has confirmed a resync; otherwise the request
        // carries none.
        if (s.resyncConfirmed) scope = importResyncScope(plan, sessionId, ownFormat, fileName);
        std::exception_ptr saveFailure;
        std::vector<QString> storedIds;
        try {
            storedIds = co_await store->replaceSessionData(scope, std::move(objects));
        } catch (...) {
            saveFailure = std::current_exception();
        }
        if (gone()) co_return;
        if (saveFailure) {
            importLog(QStringLiteral("Handled error: ") + exceptionText(saveFailure));
            ImportError saveError;
            // The user gets a friendly text, while the raw exception goes to the log only.
            saveError.message = friendlyMessage(saveFailure, QStringLiteral("Database error. Please try again."));
            rowErrors.push_back(saveError);
            // The request stores its rows together, so one failure counts for the whole batch: 3
            // refused rows and 97 prepared ones give 100 failed rows, but just one more error
            // entry.
            failed += int64_t(prepared.rows.size());
            // The pod logs below must not report points that were never stored. Rejected counts
            // stay, because those rows had failed before the request.
            for (ImportPodTally& t : prepared.tallies) {
                t.saved = 0;
                t.qualitySum = 0;
                t.qualityCount = 0;
            }
        } else {
            if (s.resyncConfirmed)
                importLog(QStringLiteral("Resync replaced the existing data of session %1").arg(sessionId));
            // The backend may return fewer ids than rows were sent. With 8 ids for 10 rows, 2 are
            // added to the failed count and one error names the shortfall. Taking the smaller
            // number also keeps the loop below inside both lists.
            const size_t stored = std::min(storedIds.size(), prepared.rows.size());
            if (stored < prepared.rows.size()) {
                const int64_t missing = int64_t(prepared.rows.size() - stored);
                ImportError shortfall;
                shortfall.message = QStringLiteral("%1 of %2 rows were not stored: the backend did not allow "
                                                   "changing the existing rows.")
                                        .arg(missing)
                                        .arg(prepared.rows.size());
                rowErrors.push_back(shortfall);
                failed += missing;
            }
            for (size_t i = 0; i < stored; ++i) {
                SessionDataModel row = std::move(prepared.rows[i]);
                // Ids and rows are paired by position, so the order of the request must be kept up
                // to here.
                row.id = storedIds[i];
                imported.push_back(std::move(row));
            }
        }
    }
    const int64_t successful = int64_t(imported.size());
    {
        const ImportStatePatch patch20 = [&] { return ImportStatePatch{.failedRows = failed, .progress = 0.9, .successfulRows = successful}; }();
        update(patch20);
    }

    // Enrolment and team links are tried separately, so a failed enrolment does not prevent the
    // links. Neither failure changes the result of the import.
    if (successful > 0 && !plan.playerIds.empty()) {
        QString enrolFailure;
        try {
            co_await context.enrollPlayersInSession(plan.playerIds, sessionId);
            importLog(QStringLiteral("Enrolled %1 imported players into session %2 roster")
                          .arg(plan.playerIds.size())
                          .arg(sessionId));
        } catch (const std::exception& e) {
            enrolFailure = exceptionText(e);
        }
        if (gone()) co_return;
        if (!enrolFailure.isEmpty()) importLog(QStringLiteral("Failed to enroll imported players in session: ") + enrolFailure);
        QString linkFailure;
        try {
            const int linked = co_await context.linkTeamsOfPlayers(plan.playerIds, sessionId);
            if (linked > 0)
                importLog(QStringLiteral("Linked imported session %1 to %2 team(s) via its players").arg(sessionId).arg(linked));
        } catch (const std::exception& e) {
            linkFailure = exceptionText(e);
        }
        if (gone()) co_return;
        if (!linkFailure.isEmpty()) importLog(QStringLiteral("Failed to link imported session to teams: ") + linkFailure);
    }

    // Pod logs are written even when no row was stored, so a sync in which the rows were refused
    // still leaves a trace.
    for (const ImportPodTally& t : prepared.tallies) {
        const int64_t received = t.saved + t.rejected;
        // Without a single quality value there is no average, and the log entry gets none instead
        // of 0.
        const std::optional<double> quality =
            t.qualityCount > 0 ? std::optional<double>(t.qualitySum / double(t.qualityCount)) : std::nullopt;
        QString logFailure;
        try {
            co_await context.logPodSync(t.podId, sessionId, start, Clock::instance().now().toLocal(), int(received),
                                        int(t.saved), int(t.rejected), quality);
            importLog(QStringLiteral("Logged sync for pod %1: %2 points, avg quality: %3%")
                          .arg(t.podId)
                          .arg(received)
                          .arg(quality ? QString::number(*quality, 'f', 1) : QStringLiteral("null")));
        } catch (const std::exception& e) {
            logFailure = exceptionText(e);
        }
        if (gone()) co_return;
        if (!logFailure.isEmpty()) importLog(QStringLiteral("Failed to log pod sync: ") + logFailure);
    }

    int64_t bestsSet = 0;
    if (successful > 0) {
        // Falls back to the start of the import when the session has no date.
        const DateTime bestDate = sessionDate.value_or(start);
        for (const auto& [playerId, speed] : prepared.newBests) {
            QString pbFailure;
            try {
                const PersonalBestVerdict verdict = co_await store->assessAndUpdatePlayerPB(playerId, speed, bestDate);
                const auto earlier = bests.find(playerId);
                // Counts a best only if the backend accepted it and it beats the one fetched at
                // the start. With an earlier best of 8.9, a speed of 9.1 counts and 8.9 does not.
                // A player without a fetched best counts as soon as the speed is accepted.
                if (verdict.accepted && (earlier == bests.end() || speed > earlier->second)) ++bestsSet;
            } catch (const std::exception& e) {
                pbFailure = exceptionText(e);
            }
            if (gone()) co_return;
            if (!pbFailure.isEmpty()) importLog(QStringLiteral("Failed to update player PB: ") + pbFailure);
        }
        if (bestsSet > 0) importLog(QStringLiteral("Updated %1 player personal bests").arg(bestsSet));
    }

    if (successful == 0) {
        // The general message comes first, followed by the errors that explain it. A file without
        // any rows ends here as well, with this message alone.
        std::vector<ImportError> errors{ImportError::fileError(QStringLiteral("No rows imported successfully"))};
        errors.insert(errors.end(), rowErrors.begin(), rowErrors.end());
        endRun();
        {
            const ImportStatePatch patch21 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(std::move(errors)),
                    .failedRows = failed,
                    .progress = 1.0,
                    .status = ImportStatus::failed}; }();
            update(patch21);
        }
    } else {
        // Only files of the own format have their path remembered for the session.
        if (ownFormat && s.filePath) {
            std::exception_ptr storeFailure;
            try {
                co_await GPSFileStorageService::storeFilePath(preferences, sessionId, *s.filePath);
                importLog(QStringLiteral("Stored GPS file path for session %1: %2").arg(sessionId, *s.filePath));
            } catch (...) {
                storeFailure = std::current_exception();
            }
            if (gone()) co_return;
            if (storeFailure) {
                // The rows are stored; only the remembered file path is missing.
                importLog(QStringLiteral("Error importing data: ") + exceptionText(storeFailure));
            }
        }
        // The summary is built from the rows that got an id, so rows that were not stored do not
        // appear among the imported ones.
        auto summary = std::make_shared<const ImportSummary>(
            ImportSummary::fromImportedRows(imported, prepared.flagged, bestsSet, plan.namesByPlayerId));
        endRun();
        {
            // A run with some failed rows still ends as completed. Its errors stay in the state
            // next to the summary.
            const ImportStatePatch patch22 = [&] { return ImportStatePatch{.errors = SharedList<ImportError>(std::move(rowErrors)),
                    .failedRows = failed,
                    .progress = 1.0,
                    .status = ImportStatus::completed,
                    .successfulRows = successful,
                    .summary = summary}; }();
            update(patch22);
        }
    }
    importLog(QStringLiteral("Import completed: %1 successful, %2 failed, duration: %3s")
                  .arg(successful)
                  .arg(failed)
                  .arg(Clock::instance().now().toLocal().difference(start).inSeconds()));
}

} // namespace kv
