/*
 * Prepares the import of a GPS file: parsing on a worker thread, a plan of which player and pod
 * each file name belongs to, the scope of the data to replace, and rows checked for storing.
 * planImportRun comes first, since both importResyncScope and ImportRowPreparer work from its
 * plan. The preparer then takes the parsed rows one at a time through add and gathers accepted
 * rows, errors, per-pod tallies and new personal bests in one result. storable turns a row into
 * the JSON to be saved; nothing here writes to the backend.
 */
#include "app/services/gps_import_execution.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"
#include "app/models/player_model.h"
#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "app/services/gps_data_processor.h"
#include "app/models/load_management/metric_validator.h"
#include "app/models/load_management/personal_best_guard.h"
#include "platform/base/exception_text.h"

#include <QCoroFuture>
#include <QDebug>
#include <QSet>
#include <QtConcurrent/QtConcurrent>
#include <exception>
#include <stdexcept>

namespace kv {

namespace {

void importRunLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

// Drives a reader's task on the calling thread: the readers never suspend, so the task has
// ended when its first step returns.
template <typename T>
QCoro::Task<void> importRunEagerly(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
    // The three pointers lead into importRunNow's frame, so the task must end before that function
    // returns. *done is set after a value and after a failure alike.
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// Turns a task into a plain call for code that already runs on a worker thread. It relies on QCoro
// starting a task at once: by the time importRunEagerly returns, value or error has been filled. A
// reader that really suspended would leave done false and end in the logic_error.
template <typename T>
T importRunNow(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<void> run = importRunEagerly<T>(std::move(task), &value, &error, &done);
    if (!done) throw std::logic_error("the file reader did not finish on its thread");
    if (error) std::rethrow_exception(error);
    // With done set and no error, value is certain to be filled.
    return std::move(*value);
}

// Work done on a worker thread: its value, or the failure it met.
template <typename T>
struct ImportWorkOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// The failure travels inside the outcome as an exception_ptr. Left to QFuture, an exception not
// derived from QException would arrive as QUnhandledException, and callers could no longer catch
// the reader's own type.
template <typename T, typename F>
QFuture<ImportWorkOutcome<T>> importStartWork(F work) {
    return QtConcurrent::run([work]() mutable {
        ImportWorkOutcome<T> o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
}

// The wait suspends the caller without blocking its thread. The stored failure is rethrown after
// the resume, so it surfaces at the caller's own co_await.
template <typename T>
QCoro::Task<T> importAwaitWork(QFuture<ImportWorkOutcome<T>> future) {
    ImportWorkOutcome<T> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Runs the work on a worker thread; the failure it met is raised to the awaiting caller. (Not a
// coroutine itself: closures as temporaries inside coroutine bodies are not safe with GCC 12.)
template <typename T, typename F>
QCoro::Task<T> importOnWorker(F work) {
    return importAwaitWork<T>(importStartWork<T>(std::move(work)));
}

const char* const kImportSessionDateDoc = R"(query ImportSessionDate($id: uuid!) {
  sessions_by_pk(id: $id) { id date }
})";

} // namespace

// ---- the run's plan -----------------------------------------------------------------------

const QString* ImportRunPlan::podOf(const QString& playerId) const {
    // The pointer leads into playerPods and holds only while that vector is unchanged. Null means
    // the player has no pod in this plan.
    for (const auto& [player, pod] : playerPods)
        if (player == playerId) return &pod;
    return nullptr;
}

// Builds the plan in two passes: first the owner of the pod that recorded the file, if a pod id is
// given, then the confirmed name mappings. The set seen spans both, so each player is listed once
// however many names lead to the same id.
ImportRunPlan planImportRun(const std::vector<PlayerMapping>& mappings,
                            const std::vector<PlayerPodAssignmentModel>& assignments,
                            const std::optional<QString>& ownFilePodId) {
    ImportRunPlan plan;
    QSet<QString> seen;
    if (ownFilePodId && !ownFilePodId->isEmpty()) {
        for (const auto& a : assignments) {
            // Ended assignments and those without a player are passed over, and the break below
            // makes the first open one win.
            if (a.pod_id != *ownFilePodId || a.unassigned_at || a.player_id.isEmpty()) continue;
            // A pod file names no player, so the owner is entered under an empty name. This
            // happens before the mappings are added because the Korvane reader takes the first
            // entry of the map it is given.
            plan.playerIdMapping.insert(QString(), a.player_id);
            plan.playerIds.push_back(a.player_id);
            plan.playerPods.emplace_back(a.player_id, a.pod_id);
            plan.namesByPlayerId.insert(a.player_id, a.player ? a.player->displayName() : a.player_id);
            seen.insert(a.player_id);
            break;
        }
    }
    for (const PlayerMapping& m : mappings) {
        // An unconfirmed or unmapped name stays out of the plan entirely, including the list of
        // players without pods.
        if (!m.isConfirmed || !m.playerId || m.playerId->isEmpty()) continue;
        const QString& id = *m.playerId;
        // Both spellings are entered before the check on seen, so a second name for a known player
        // still resolves. "Anna" and "Anna B", both mapped to p1, give two map entries but one
        // entry in playerIds.
        plan.playerIdMapping.insert(m.importedName, id);
        if (m.importedFullName) plan.playerIdMapping.insert(*m.importedFullName, id);
        // The first name found for a player stays, so the name from the pod assignment wins over
        // one from the file.
        if (!plan.namesByPlayerId.contains(id)) plan.namesByPlayerId.insert(id, m.playerName.value_or(m.importedName));
        if (seen.contains(id)) continue;
        seen.insert(id);
        plan.playerIds.push_back(id);
        // Looks for the player's first open assignment. Without one the player is still imported,
        // and the file's name for them goes into the list meant for podlessPlayersWarning.
        const PlayerPodAssignmentModel* pod = nullptr;
        for (const auto& a : assignments) {
            if (a.player_id == id && !a.unassigned_at) {
                pod = &a;
                break;
            }
        }
        if (pod)
            plan.playerPods.emplace_back(id, pod->pod_id);
        else
            plan.playersWithoutPods.push_back(m.importedName);
    }
    return plan;
}

QString podlessPlayersWarning(const std::vector<QString>& names) {
    // An empty list still gives the heading and the closing advice, so whether a warning is due
    // has to be decided before the call.
    QStringList lines;
    for (const QString& n : names) lines << QStringLiteral("• ") + n;
    return QStringLiteral("Players without pod assignments:\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\n\u26A0\uFE0F GPS data will be imported but not linked to pods.\n"
                          "Assign pods in the Pods tab for proper tracking.");
}

QString noMappedPlayersError(bool podFile) {
    if (podFile)
        return QStringLiteral("This pod is not assigned to a player in this session, so nothing was imported and no "
                              "existing data was replaced.\nAssign the pod to the player who wore it in the Pods tab, "
                              "then import again.");
    return QStringLiteral("None of the players in this file is mapped to a player of this session, so nothing was "
                          "imported and no existing data was replaced.\nMap the file's players, then import again.");
}

// Chooses what a repeated import replaces. A vendor file with a name is scoped to that name within
// the session; a pod file, or a file without a name, is scoped to the planned players.
std::optional<ResyncScope> importResyncScope(const ImportRunPlan& plan, const QString& sessionId, bool podFile,
                                             const std::optional<QString>& fileName) {
    ResyncScope scope;
    scope.sessionId = sessionId;
    if (!podFile && fileName && !fileName->isEmpty()) {
        scope.kind = ResyncScope::Kind::file;
        scope.sourceFilename = fileName;
        return scope;
    }
    // With neither a file name nor a player to limit it, the scope would cover no definite rows,
    // so none is given.
    if (plan.playerIds.empty()) return std::nullopt;
    scope.playerIds = plan.playerIds;
    return scope;
}

// ---- rows ---------------------------------------------------------------------------------

ImportRowPreparer::ImportRowPreparer(const ImportRunPlan& plan, std::map<QString, double> personalBests,
                                     std::optional<QString> detectedPodId, std::optional<QString> fileName,
                                     std::optional<GPSProvider> provider)
    : plan_(plan), bests_(std::move(personalBests)), detectedPodId_(std::move(detectedPodId)),
      fileName_(std::move(fileName)), provider_(provider) {}

// The pointer leads into a vector that push_back can move, so it must not be kept across another
// call with create set; add looks the tally up afresh each time. The search is linear over the
// pods met so far.
ImportPodTally* ImportRowPreparer::tallyFor(const QString& podId, bool create) {
    for (auto& t : out_.tallies)
        if (t.podId == podId) return &t;
    if (!create) return nullptr;
    out_.tallies.push_back(ImportPodTally{podId});
    return &out_.tallies.back();
}

// Takes one parsed row, with n as its number for error messages, through four steps: find the pod,
// require a player, rate the top speed against the personal best, validate the metrics. A row ends
// either in rows or in rowErrors, never in both.
void ImportRowPreparer::add(SessionDataModel row, int64_t n) {
    std::optional<QString> pod;
    if (row.player_id) {
        if (const QString* p = plan_.podOf(*row.player_id)) pod = *p;
    }
    // The pod detected for the file is only a fallback; the player's own pod from the plan comes
    // first.
    if (!pod && detectedPodId_ && !detectedPodId_->isEmpty()) pod = detectedPodId_;
    if (pod) {
        row.pod_id = pod;
        // The tally is made before any check, so a pod whose rows are all rejected still shows up,
        // with nothing saved.
        tallyFor(*pod, true);
    }
    auto reject = [&](const QString& message) {
        out_.rowErrors.push_back(ImportError::rowError(n, message));
        if (row.pod_id) {
            // No tally is created here. A row that brought its own pod_id, with no pod found
            // above, may have none yet; its rejection is then recorded in rowErrors alone.
            if (ImportPodTally* t = tallyFor(*row.pod_id, false)) ++t->rejected;
        }
    };
    // A row without a player cannot be told apart from another player's row: it is never stored.
    if (!row.player_id || row.player_id->trimmed().isEmpty()) {
        reject(QStringLiteral("No player is mapped for this row, so it was not imported."));
        return;
    }
    const QString playerId = *row.player_id;
    // A row without a top speed skips the personal-best step and goes straight to validation.
    if (row.max_speed_ms) {
        const double top = *row.max_speed_ms;
        const auto best = bests_.find(playerId);
        const std::optional<double> stored =
            best == bests_.end() ? std::nullopt : std::optional<double>(best->second);
        // Zero or less is no usable speed: the share is set to 0 and the value never reaches the
        // personal-best check.
        if (top <= 0) {
            importRunLog(QStringLiteral("Warning: Invalid max speed %1 for player %2").arg(top).arg(playerId));
            row.personal_max_percentage = 0.0;
        } else {
            // A stored best of 0 counts as none, which also avoids a division by zero. The
            // comparison is with the best given at construction, not with earlier rows: with 8.0
            // stored, tops of 8.8 and 9.0 m/s give 110 and 112.5 percent.
            if (stored && *stored > 0) {
                row.personal_max_percentage = top / *stored * 100.0;
            } else {
                importRunLog(QStringLiteral("First PB for player %1: %2 m/s").arg(playerId).arg(top, 0, 'f', 2));
                row.personal_max_percentage = 100.0;
            }
            const PersonalBestVerdict verdict = PersonalBestGuard::assess(top, stored);
            // A refused speed does not reject the row. The flagged copy goes on to validation and
            // can still be stored, but its speed stays out of newBests.
            if (!verdict.accepted) {
                row = PersonalBestGuard::flag(row, verdict);
                ++out_.flagged;
                importRunLog(QStringLiteral("Flagged implausible top speed for player %1: %2 m/s (%3)")
                                 .arg(playerId)
                                 .arg(top, 0, 'f', 2)
                                 .arg(verdict.rejection == PersonalBestRejection::implausibleJump
                                          ? QStringLiteral("implausible_jump")
                                          : QStringLiteral("implausible_speed")));
            } else {
                // Keeps one entry per player with the highest accepted speed of the run: 8.1, 8.6
                // and 8.3 leave 8.6.
                bool found = false;
                for (auto& [player, speed] : out_.newBests) {
                    if (player != playerId) continue;
                    found = true;
                    if (top > speed) speed = top;
                }
                if (!found) out_.newBests.emplace_back(playerId, top);
            }
        }
    }
    const ValidationResult test = MetricValidator::validateMetrics(row);
    if (!test.isValid) {
        // Only the first validation message is reported, so a rejected row gives one error however
        // many metrics are wrong.
        reject(test.errors.empty() ? QStringLiteral("Invalid metrics") : test.errors.front());
        return;
    }
    if (row.pod_id) {
        // Here the tally is created if needed, for a row whose pod_id came with it and not from
        // the plan or the detected pod.
        ImportPodTally* t = tallyFor(*row.pod_id, true);
        ++t->saved;
        // Quality has its own count because not every saved row carries it. Rows with 80, none and
        // 90 give a sum of 170 over 2, an average of 85, where dividing by the saved rows would
        // give about 57.
        if (row.gps_quality_percentage) {
            t->qualitySum += *row.gps_quality_percentage;
            ++t->qualityCount;
        }
    }
    // rows and rowNumbers grow together, so the same index in both means the same row; code that
    // adds or removes in one must do so in the other.
    out_.rows.push_back(std::move(row));
    out_.rowNumbers.push_back(n);
}

Json ImportRowPreparer::storable(const SessionDataModel& row) const {
    Json map = row.toMap();
    if (fileName_ && !fileName_->isEmpty()) map["source_filename"] = fileName_->toStdString();
    // Looked up after the file name is set, because adding a member can invalidate iterators in a
    // JSON object that keeps insertion order.
    const auto source = map.find("data_source");
    // A source set by the reader is kept. Only a missing or null one is filled in, and only for
    // pod files.
    if ((source == map.end() || source->is_null()) && provider_ == GPSProvider::korvane) map["data_source"] = "pod";
    return map;
}

// ---- parsing ------------------------------------------------------------------------------

std::vector<SessionDataModel> parseImportFileNow(const QString& path, const QString& sessionId, GPSProvider provider,
                                                 const std::optional<PlayerIdMap>& playerIds,
                                                 const std::optional<QString>& selectedSplit) {
    // Blocks the calling thread for the whole parse, which is why the background variant below
    // runs it on a worker.
    return importRunNow(GPSDataProcessor::processProviderExport(path, sessionId, provider, playerIds, selectedSplit));
}

QCoro::Task<std::vector<SessionDataModel>> parseImportFileInBackground(QString path, QString sessionId,
                                                                       GPSProvider provider,
                                                                       std::optional<PlayerIdMap> playerIds,
                                                                       std::optional<QString> selectedSplit) {
    // The closure copies its arguments: this function is no coroutine and returns at once, so its
    // parameters are gone while the worker still reads the path and the map.
    return importOnWorker<std::vector<SessionDataModel>>(
        [=] { return parseImportFileNow(path, sessionId, provider, playerIds, selectedSplit); });
}

QCoro::Task<ImportTable> readImportTableInBackground(QString path, bool numbers) {
    // readCsvFile is an ordinary call, so it needs no importRunNow, unlike the split reader below.
    return importOnWorker<ImportTable>([=] { return GPSCoreProcessor::readCsvFile(path, numbers); });
}

QCoro::Task<std::vector<QString>> readImportSplitsInBackground(QString path) {
    // The split reader is a task; importRunNow drives it to its end on the worker thread.
    return importOnWorker<std::vector<QString>>([=] { return importRunNow(CatapultFamilyParser::splits(path)); });
}

// ---- backend reads ------------------------------------------------------------------------

QCoro::Task<std::optional<DateTime>> readImportSessionDate(std::shared_ptr<GraphQLClient> client, QString sessionId) {
    QueryOptions o;
    o.document = QString::fromUtf8(kImportSessionDateDoc);
    o.variables = Json{{"id", sessionId.toStdString()}};
    // Asks the backend itself, so a session date changed elsewhere is not answered from the cache.
    o.fetchPolicy = FetchPolicy::networkOnly;
    QString failure;
    QueryResult r;
    // A query can fail in two ways, by throwing or by a result that carries an exception. Both end
    // up as text in failure, so one branch logs them and returns nothing; a failed read does not
    // throw to the importer.
    try {
        r = co_await client->query(std::move(o));
        if (r.hasException()) failure = r.exception->toString();
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!failure.isEmpty()) {
        importRunLog(QStringLiteral("Could not read the date of session %1: %2").arg(sessionId, failure));
        co_return std::nullopt;
    }
    // An unknown id comes back as null under sessions_by_pk, and a missing key gives the null
    // default; neither is an object, so both end as no date.
    const Json session = r.data.is_object() ? r.data.value("sessions_by_pk", Json()) : Json();
    // The checks must keep this order: session is const, and operator[] on a const JSON object
    // requires the key to exist.
    if (!session.is_object() || !session.contains("date") || !session["date"].is_string()) co_return std::nullopt;
    co_return DateTime::tryParse(session["date"].get<std::string>());
}

} // namespace kv
