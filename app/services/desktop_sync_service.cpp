/*
 * Takes a recording from a pod's USB volume or from a picked file and saves it as one player's
 * data in a session. Both entry points follow the same order: settle the pod and its assignment,
 * look for earlier rows, decode on worker threads, trim to the session's window, then hand the
 * points to the processing pipeline. Earlier rows stop the sync unless a resync is forced, in
 * which case a replace scope travels with the points to the save. Failures reach the caller as
 * exceptions, except that a failed pod assignment is only logged. The options supply the client,
 * store and callbacks that the steps share.
 */
#include "app/services/desktop_sync_service.h"
#include "platform/base/log_categories.h"

#include "app/models/player_model.h"
#include "app/services/kv_raw_data_parser.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/pod_service.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_context_service.h"
#include "app/services/sync_log_file.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/number_format.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace kv {

namespace {

// The stage is loading throughout, so 1.0 means that loading is done and not the whole sync; the
// pipeline gets the same callback afterwards. The steps are 0.0, 0.2, 0.4 for binary logs only,
// and 1.0 with the point counts.
void desktopSyncReport(const DesktopSyncService::ProgressCallback& progress, double fraction,
                       std::optional<int64_t> processed = std::nullopt, std::optional<int64_t> total = std::nullopt) {
    if (!progress) return;
    SyncProgress p;
    p.stage = SyncStage::loading;
    p.progress = fraction;
    p.processedPoints = processed;
    p.totalPoints = total;
    progress(p);
}

// A value computed on a worker thread, or the text of what it threw.
template <typename T>
struct DesktopSyncWorkerResult {
    // An empty value is what marks failure; the error text has meaning only then.
    std::optional<T> value;
    QString error;
};

// Runs `fn` on a worker thread; what it throws is thrown here, on the awaiting thread.
template <typename T, typename F>
QCoro::Task<T> desktopSyncOnWorker(F fn) {
    // Exceptions are caught on the worker and carried as text, so their type is lost: a
    // FormatException from reading the file reaches the awaiting code as a std::runtime_error with
    // its message.
    auto guarded = [fn = std::move(fn)]() {
        DesktopSyncWorkerResult<T> r;
        try {
            r.value = fn();
        } catch (const std::exception& e) {
            r.error = exceptionText(e);
        } catch (...) {
            r.error = QStringLiteral("Unknown error");
        }
        return r;
    };
    QFuture<DesktopSyncWorkerResult<T>> future = QtConcurrent::run(std::move(guarded));
    DesktopSyncWorkerResult<T> r = co_await future;
    // Tests the value and not the text, since an exception may carry an empty message.
    if (!r.value) throw std::runtime_error(r.error.toStdString());
    co_return std::move(*r.value);
}

// Runs inside worker lambdas, so it touches nothing but its argument. An empty file is not an
// error here; the callers find out when decoding gives no records.
QByteArray desktopSyncReadFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) throw FormatException("File not found: " + path.toStdString());
    if (!file.open(QIODevice::ReadOnly)) throw FormatException(file.errorString().toStdString() + ": " + path.toStdString());
    return file.readAll();
}

// Builds the exception without throwing it, so that the throw stays visible where it happens.
std::runtime_error desktopSyncError(const QString& text) { return std::runtime_error(text.toStdString()); }

// Records were decoded but every sample lies 366 days or more from today, so none was kept.
QString desktopSyncOutOfRangeText(const std::optional<DateTime>& recorded) {
    // Without a recorded time the date is left out and the wording falls to "old". With one, the
    // first ten characters of the ISO text are the date: a first record of 2031-03-04 read in 2025
    // gives "Recording dated 2031-03-04 is more than 366 days ahead".
    const bool ahead = recorded && *recorded > Clock::instance().now();
    const QString dated = recorded ? QStringLiteral(" dated ") + recorded->toIso8601String().left(10) : QString();
    return QStringLiteral("Recording") + dated + QStringLiteral(" is more than 366 days ") +
           (ahead ? QStringLiteral("ahead") : QStringLiteral("old")) +
           QStringLiteral(" and cannot be synced. Check the pod's date and time.");
}

} // namespace

DesktopSyncService::DesktopSyncService(DesktopSyncOptions options) : options_(std::move(options)) {}


// Besides the debug log, the message goes to the sync log file with the local time in front, so a
// sync can be followed there without debug output.
void DesktopSyncService::_syncLog(const QString& message) {
    qCDebug(kvSync).noquote() << message;
    qCDebug(kvSync).noquote() << QStringLiteral("[SyncDebug] ") + message;
    SyncLogFile::append(SessionDataService::syncLogPath(),
                        Clock::instance().now().toLocal().toIso8601String() + QLatin1Char(' ') + message);
}

// ---- USB sync -------------------------------------------------------------------------------

QCoro::Task<void> DesktopSyncService::syncUsb(UsbPodDevice device, bool forceResync, ProgressCallback progress,
                                              QString playerId, std::optional<UsbPodFile> file, SessionModel session,
                                              QString sessionId) {
    // The parameters are taken by value because the coroutine goes on using them after each
    // co_await, when the caller's own objects may be gone.
    desktopSyncReport(progress, 0.0);
    // A file named by the caller skips both this check and the choice by date.
    if (!file && device.files.empty()) throw desktopSyncError(QStringLiteral("No recordings found on ") + device.name);
    const UsbPodFile chosen = file ? *file : _selectBestUsbFile(device, session);

    // The pod comes first because its id is needed for the assignment, the replace scope and the
    // saved row. These steps are not undone if decoding fails later.
    const std::optional<PodModel> pod = co_await _findOrCreatePod(device.name, session.user_id);
    if (!pod || !pod->id) throw desktopSyncError(QStringLiteral("Failed to register pod ") + device.name);
    const QString podId = *pod->id;
    co_await _ensurePodAssignment(playerId, podId, sessionId, chosen.fileName);

    SessionDataService data(options_.client, options_.rawStore);
    // Asked before the file is read, so a recording that is already saved is refused without the
    // cost of decoding it.
    const ExistingPodSessionDataInfo existing =
        co_await data.checkExistingPodSessionData(sessionId, playerId, chosen.fileName);
    // Stays empty for a first sync, which tells the pipeline that there is nothing to replace.
    std::optional<ResyncScope> replace;
    if (existing.count > 0) {
        if (!forceResync) throw ExistingDataException(device.name);
        // The earlier rows go only when the new row is saved, in the same request.
        qCDebug(kvSync).noquote() << QStringLiteral("Force resync: replacing existing pod data for player ") + playerId +
                                  QStringLiteral(" once the new recording is ready...");
        replace = ResyncScope{.kind = ResyncScope::Kind::pod, .sessionId = sessionId, .playerId = playerId, .podId = podId};
    }

    desktopSyncReport(progress, 0.2);
    _syncLog(QStringLiteral("USB Sync: Reading ") + chosen.fileName + QStringLiteral(" from ") + device.name);
    // The file's own date serves as the start for CSV text; the binary path does not use it.
    std::vector<GPSDataPoint> points =
        co_await decodeFile(QStringLiteral("USB Sync: "), chosen.fileName, chosen.path, chosen.date, progress);

    points = _trimToSessionDuration(std::move(points), session);
    _syncLog(QStringLiteral("USB Sync: %1 GPS points after trim").arg(points.size()));
    // Must come before points.front() below, which is undefined on an empty vector.
    if (points.empty()) throw desktopSyncError(QStringLiteral("No valid GPS data after trimming"));
    // A reference into points, so it must not be used once the vector is moved into
    // _processAndSave.
    const GPSDataPoint& first = points.front();
    _syncLog(QStringLiteral("USB Sync: First point: lat=") +
             (first.latitude() ? numToString(*first.latitude()) : QStringLiteral("null")) + QStringLiteral(", lon=") +
             (first.longitude() ? numToString(*first.longitude()) : QStringLiteral("null")) + QStringLiteral(", vel=") +
             numToString(first.velocity()) + QStringLiteral(", ts=") + first.timestamp().toIso8601String());

    // Counted now because the vector is moved away below while the log text still needs the
    // number.
    const auto count = int64_t(points.size());
    desktopSyncReport(progress, 1.0, count, count);
    _syncLog(QStringLiteral("USB Sync: Starting _processAndSave for session=") + sessionId + QStringLiteral(" player=") +
             playerId + QStringLiteral(" pod=") + podId + QStringLiteral(" with %1 points").arg(count));
    co_await _processAndSave(progress, playerId, podId, session, sessionId, chosen.fileName, std::move(points),
                             std::nullopt, replace);
    _syncLog(QStringLiteral("USB Sync: _processAndSave completed successfully"));
}

// ---- Direct import --------------------------------------------------------------------------

QCoro::Task<void> DesktopSyncService::syncDirectImport(QString fileName, QString filePath, ProgressCallback progress,
                                                       QString playerId, std::optional<QString> podId,
                                                       SessionModel session, QString sessionId,
                                                       DirectImportOptions options) {
    desktopSyncReport(progress, 0.0);
    // A file downloaded from a pod is that pod's recording, as a volume's file is.
    if (!podId && options.podSerial && !options.podSerial->isEmpty()) {
        // The label is the preferred name and the serial the fallback. The serial is also passed
        // on its own, so a pod that was renamed can still be found by it.
        const QString name = options.podLabel.value_or(*options.podSerial);
        const std::optional<PodModel> pod = co_await _findOrCreatePod(name, session.user_id, options.podSerial);
        if (!pod || !pod->id) throw desktopSyncError(QStringLiteral("Failed to register pod ") + name);
        podId = pod->id;
    }
    // A file that belongs to no pod has nothing to assign, and podId stays empty through to the
    // saved row.
    if (podId) co_await _ensurePodAssignment(playerId, *podId, sessionId, fileName);

    auto data = std::make_shared<SessionDataService>(options_.client, options_.rawStore);
    // The rows of a pod's file carry the pod: an earlier sync of it is found and replaced as a
    // volume's; a file of no pod as a direct import's.
    ExistingPodSessionDataInfo existing;
    if (podId) existing = co_await data->checkExistingPodSessionData(sessionId, playerId, fileName);
    else existing = co_await data->checkExistingDirectImport(sessionId, playerId, fileName);
    // The scope has to match the check above: with a pod the earlier data is identified by pod id,
    // without one by the source file name.
    std::optional<ResyncScope> replace;
    if (existing.count > 0) {
        if (!options.forceResync) throw ExistingDataException(fileName);
        qCDebug(kvSync).noquote() << QStringLiteral("Direct import force resync: replacing existing data once the new file is ready...");
        if (podId)
            replace = ResyncScope{.kind = ResyncScope::Kind::pod, .sessionId = sessionId, .playerId = playerId, .podId = podId};
        else
            replace = ResyncScope{.kind = ResyncScope::Kind::directImport,
                                  .sessionId = sessionId,
                                  .sourceFilename = fileName,
                                  .playerId = playerId};
    }

    desktopSyncReport(progress, 0.2);
    _syncLog(QStringLiteral("Direct import: Reading ") + fileName);
    // Only CSV decoding uses this start. A session without a start time falls back to the current
    // local time.
    const DateTime csvStart = session.start_time ? *session.start_time : Clock::instance().now().toLocal();
    std::vector<GPSDataPoint> points =
        co_await decodeFile(QStringLiteral("Direct import: "), fileName, filePath, csvStart, progress);

    points = _trimToSessionDuration(std::move(points), session);
    _syncLog(QStringLiteral("Direct import: %1 GPS points after trim").arg(points.size()));
    // Points were decoded, but none lies inside the session's window, for instance when a file
    // from another day was picked.
    if (points.empty()) throw desktopSyncError(QStringLiteral("No GPS data points overlap with session time window"));

    const auto count = int64_t(points.size());
    desktopSyncReport(progress, 1.0, count, count);
    _syncLog(QStringLiteral("Direct import: Processing session=") + sessionId + QStringLiteral(" player=") + playerId +
             QStringLiteral(" pod=") + podId.value_or(QStringLiteral("null")) + QStringLiteral(" label=") +
             options.podLabel.value_or(QStringLiteral("null")) + QStringLiteral(" with %1 points").arg(count));
    co_await _processAndSave(progress, playerId, podId, session, sessionId, fileName, std::move(points),
                             options.podLabel, replace);

    QueryOptions check;
    // Reads the row back by session, player and file name, the same three values the import was
    // saved under, so that a save which left nothing behind is reported as a failure. By now
    // _processAndSave has already told the listeners about the change.
    check.document = QStringLiteral(
        "query CheckDirectImportSaved($sessionId: uuid!, $playerId: uuid!, $sourceFilename: String) {\n"
        "  session_data(where: {session_id: {_eq: $sessionId}, player_id: {_eq: $playerId}, "
        "source_filename: {_eq: $sourceFilename}}) { id total_distance_m processed_at }\n}");
    check.variables = Json{{"sessionId", sessionId.toStdString()},
                           {"playerId", playerId.toStdString()},
                           {"sourceFilename", fileName.toStdString()}};
    // The answer has to come from the server; a cached result could show rows from before this
    // import, or none.
    check.fetchPolicy = FetchPolicy::networkOnly;
    const QueryResult r = co_await data->client()->query(std::move(check));
    if (r.hasException()) throw *r.exception;
    // Data that is not an object, or that lacks the key, becomes an empty list and so ends in the
    // verification error below.
    const Json rows = r.data.is_object() ? r.data.value("session_data", Json::array()) : Json::array();
    if (!rows.is_array() || rows.empty())
        throw desktopSyncError(QStringLiteral("Import verification failed: session data was not saved to database"));
    const Json distance = rows[0].value("total_distance_m", Json());
    // A missing or non-numeric distance counts as 0. That is logged as a warning and the import
    // still succeeds, since a recording may hold no movement.
    const double metres = distance.is_number() ? distance.get<double>() : 0.0;
    if (metres <= 0)
        _syncLog(QStringLiteral("Direct import: WARNING \u2014 saved with 0 distance (file may have no GPS movement)"));
    _syncLog(QStringLiteral("Direct import: Completed successfully (distance=") + numToString(metres) +
             QStringLiteral("m)"));
}

// ---- Decoding -------------------------------------------------------------------------------

QCoro::Task<std::vector<GPSDataPoint>> DesktopSyncService::decodeFile(QString prefix, QString fileName,
                                                                      QString filePath, DateTime csvStart,
                                                                      ProgressCallback progress) {
    // Reading, parsing, filtering and converting all run on workers: the window stays live.
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        // Lambdas and tasks are named locals: GCC 12 mishandles temporaries inside co_await.
        auto readText = [filePath, csvStart] {
            // The bytes need a name here because the string_view passed to the parser only borrows
            // them; a temporary would be gone before parsing began.
            const QByteArray bytes = desktopSyncReadFile(filePath);
            KVRawDataParser::TextResult r =
                KVRawDataParser::parseText(std::string_view(bytes.constData(), size_t(bytes.size())), csvStart);
            return KVRawDataParser::repairedPoints(std::move(r));
        };
        auto textTask = desktopSyncOnWorker<std::vector<GPSDataPoint>>(std::move(readText));
        std::vector<GPSDataPoint> points = co_await std::move(textTask);
        if (points.empty()) throw desktopSyncError(QStringLiteral("No valid data points found in ") + fileName);
        _syncLog(prefix + QStringLiteral("Parsed %1 GPS points from CSV").arg(points.size()));
        co_return points;
    }

    // A decoder in the options takes precedence; otherwise the standard one for the pod's binary
    // logs is used.
    const PodLogDecoder decoder = options_.logDecoder ? options_.logDecoder : podBinaryLogDecoder();
    auto readBytes = [filePath] { return desktopSyncReadFile(filePath); };
    auto readTask = desktopSyncOnWorker<QByteArray>(std::move(readBytes));
    const QByteArray bytes = co_await std::move(readTask);
    _syncLog(prefix + QStringLiteral("Read %1 bytes").arg(bytes.size()));
    // Captures copies of the parser and the bytes, so the worker does not depend on this frame.
    // QByteArray shares its data, so the recording itself is not duplicated.
    auto parseBytes = [parse = decoder.parseSorted, bytes] { return parse(bytes); };
    auto parseTask = desktopSyncOnWorker<std::shared_ptr<const PodLogRecords>>(std::move(parseBytes));
    const std::shared_ptr<const PodLogRecords> records = co_await std::move(parseTask);
    // Covers both a parser that returns nothing and one that returns an empty set; the filter
    // below dereferences the pointer.
    if (!records || records->count() == 0)
        throw desktopSyncError(QStringLiteral("No valid sensor data found in ") + fileName);
    _syncLog(prefix + QStringLiteral("Parsed %1 sensor logs").arg(records->count()));
    desktopSyncReport(progress, 0.4);

    // The captured shared pointer keeps the records alive for as long as the worker reads them.
    auto filterRecords = [filter = decoder.filterAndConvert, records] { return filter(*records); };
    auto filterTask = desktopSyncOnWorker<PodLogPoints>(std::move(filterRecords));
    PodLogPoints decoded = co_await std::move(filterTask);
    _syncLog(prefix + QStringLiteral("%1 logs after trajectory filter").arg(decoded.filteredCount));
    // With no GPS fix the decoder falls back to the unfiltered records; it is an error only when
    // that fallback used none either.
    if (decoded.usedRawRecords) {
        _syncLog(prefix + QStringLiteral("No GPS fix \u2014 using raw logs"));
        if (decoded.usedCount == 0) throw desktopSyncError(QStringLiteral("No valid sensor data after filtering"));
    }
    // Records were used but gave no points, which is the date range case and gets its own message.
    // If no records were used and there was no raw fallback, an empty list is returned and the
    // caller's check after trimming rejects it.
    if (decoded.points.empty() && decoded.usedCount > 0) {
        const QString text = desktopSyncOutOfRangeText(decoded.firstRecordTime);
        _syncLog(prefix + text);
        throw desktopSyncError(text);
    }
    co_return std::move(decoded.points);
}

// ---- Pipeline -------------------------------------------------------------------------------

QCoro::Task<void> DesktopSyncService::_processAndSave(ProgressCallback progress, QString playerId,
                                                      std::optional<QString> podId, SessionModel session,
                                                      QString sessionId, QString sourceFilename,
                                                      std::vector<GPSDataPoint> points,
                                                      std::optional<QString> podLabel,
                                                      std::optional<ResyncScope> replace) {
    // Stays empty when the session has no player list, the player is not on it, or no weight is
    // recorded; the pipeline accepts that.
    std::optional<double> bodyMass;
    if (session.session_players) {
        const auto& players = *session.session_players;
        const auto it = std::find_if(players.begin(), players.end(),
                                     [&playerId](const SessionPlayerModel& p) { return p.player_id == playerId; });
        if (it != players.end() && it->player) bodyMass = it->player->weight_kg;
    }
    // Only the first team counts when a session has several; with none, the thresholds are
    // resolved from the session alone.
    std::optional<QString> teamId;
    if (session.session_teams && !session.session_teams->empty()) teamId = session.session_teams->front().team_id;

    MetricThresholdService thresholdService(options_.client, options_.preferences);
    // Awaited before the pipeline starts, because the processing takes the finished thresholds as
    // an argument.
    const MetricThresholds thresholds = co_await thresholdService.resolveThresholds(sessionId, teamId);

    // Shared with the pipeline, so reading and saving go through the same client and raw store.
    auto data = std::make_shared<SessionDataService>(options_.client, options_.rawStore);
    SegmentProcessingService pipeline(options_.rawStore, data);
    // The points and the replace scope are moved in and must not be used afterwards. Passing the
    // scope along with the save is what lets the old rows stay until the new one is ready.
    const std::optional<QString> rowId = co_await pipeline.processFullSessionWithProgress(
        std::move(points), progress, playerId, bodyMass, podId, podLabel, sessionId, session.activity, sourceFilename,
        thresholds, nullptr, std::move(replace));
    if (!rowId) throw desktopSyncError(QStringLiteral("Failed to process GPS data"));

    // Reached only with a row id, so listeners are not told of new data after a failed save. Both
    // flags are set because the session's context and its data may have changed.
    changed(sessionId, true, true);
    // The pod may be new or newly synced.
    if (options_.podsChanged) options_.podsChanged();
}

// The callback is optional. A pod assignment reports context alone, a finished save reports
// context and data.
void DesktopSyncService::changed(const QString& sessionId, bool context, bool data) const {
    if (options_.sessionChanged) options_.sessionChanged(sessionId, context, data);
}

// ---- Helpers --------------------------------------------------------------------------------

std::vector<GPSDataPoint> DesktopSyncService::_trimToSessionDuration(std::vector<GPSDataPoint> points,
                                                                     const SessionModel& session) {
    // Without both ends there is no window, so the whole recording is kept.
    if (!session.start_time || !session.end_time) return points;
    const DateTime start = *session.start_time;
    const DateTime end = *session.end_time;
    // A window under one second, which includes an end before the start, is treated as unset;
    // filtering by it would discard nearly everything.
    if (end.difference(start).inMicroseconds() < Duration::fromSeconds(1).inMicroseconds()) return points;
    // The window the session records, not one measured from the recording's first sample: a
    // pod switched on before the start would otherwise shift the whole session.
    std::erase_if(points, [&start, &end](const GPSDataPoint& p) {
        // Both ends are inclusive and compared in microseconds. For a session from 10:00:00 to
        // 11:00:00, a sample at 09:59:59.9 goes and one at exactly 11:00:00 stays.
        const int64_t t = p.timestampUs();
        return t < start.microsecondsSinceEpoch() || t > end.microsecondsSinceEpoch();
    });
    return points;
}

// Picks the file whose date lies nearest the session's start, before or after it. With a start of
// 10:00 and files dated 09:40 and 10:05 the gaps are 20 and 5 minutes, so the second wins.
UsbPodFile DesktopSyncService::_selectBestUsbFile(const UsbPodDevice& device, const SessionModel& session) {
    if (device.files.empty()) throw std::invalid_argument("the pod volume holds no recording");
    // With one file there is no choice to make, and without a start time nothing to measure
    // against, so the first file is taken.
    if (device.files.size() == 1 || !session.start_time) return device.files.front();
    const DateTime start = *session.start_time;
    const UsbPodFile* best = &device.files.front();
    int64_t bestGap = std::llabs(best->date.difference(start).inMicroseconds());
    for (const UsbPodFile& f : device.files) {
        const int64_t gap = std::llabs(f.date.difference(start).inMicroseconds());
        // Strictly smaller, so on a tie the file listed first is kept.
        if (gap < bestGap) {
            best = &f;
            bestGap = gap;
        }
    }
    // Microseconds to whole minutes, rounded down: a gap of 90 seconds is logged as 1min.
    qCDebug(kvSync).noquote() << QStringLiteral("Best USB file: ") + best->fileName +
                              QStringLiteral(" (%1min from session)").arg(bestGap / 60'000'000);
    return *best;
}

// Reports failure as an empty result and not by throwing: a missing user id or any error from the
// pod service is logged here, and the callers turn the empty result into their own message.
QCoro::Task<std::optional<PodModel>> DesktopSyncService::_findOrCreatePod(QString deviceName,
                                                                          std::optional<QString> userId,
                                                                          std::optional<QString> serial) {
    if (!userId) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error: No user_id on session \u2014 cannot find/create pod");
        co_return std::nullopt;
    }
    std::optional<PodModel> found;
    std::exception_ptr failure;
    try {
        PodService pods(options_.client);
        const std::vector<PodModel> list = co_await pods.getPods(*userId);
        // The whole list is searched by serial before any name is compared, so a pod with the
        // right serial wins even when one with the same name stands earlier. Without a serial this
        // loop matches nothing.
        for (const PodModel& p : list) {
            if (serial && p.deviceSerial && p.deviceSerial->compare(*serial, Qt::CaseInsensitive) == 0) {
                found = p;
                break;
            }
        }
        // The name is the second choice, compared without regard to case, and is skipped once the
        // serial has matched.
        for (const PodModel& p : list) {
            if (found) break;
            if (p.name && p.name->compare(deviceName, Qt::CaseInsensitive) == 0) {
                qCDebug(kvSync).noquote() << QStringLiteral("Found existing pod \"") + *p.name + QStringLiteral("\" (") +
                                          p.id.value_or(QString()) + QStringLiteral(")");
                found = p;
                break;
            }
        }
        if (!found) {
            qCDebug(kvSync).noquote() << QStringLiteral("Creating new pod record: ") + deviceName;
            // A pod known only by its volume name gets a serial made from it: a device called "Pod
            // 7" is stored as "USB-Pod 7".
            found = co_await pods.createPod(serial.value_or(QStringLiteral("USB-") + deviceName), deviceName,
                                            QStringLiteral("active"), *userId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error finding/creating pod for ") + deviceName + QStringLiteral(": ") +
                                  exceptionText(failure);
        co_return std::nullopt;
    }
    co_return found;
}

// Ties the pod and file name to the player for this session. A failure is logged and swallowed, so
// the sync goes on to read and save the recording without the assignment.
QCoro::Task<void> DesktopSyncService::_ensurePodAssignment(QString playerId, QString podId, QString sessionId,
                                                           QString fileName) {
    std::exception_ptr failure;
    try {
        SessionContextService context(options_.client);
        const PodAssignmentMap assignment = {{playerId, podId}};
        co_await context.assignPodsToPlayers(assignment, sessionId, std::nullopt, fileName);
        qCDebug(kvSync).noquote() << QStringLiteral("Assigned pod ") + podId + QStringLiteral(" to player ") + playerId +
                                  QStringLiteral(" (file: ") + fileName + QStringLiteral(")");
        // Inside the try, so listeners hear of it only when the assignment went through.
        changed(sessionId, true, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: Pod assignment may already exist: ") + exceptionText(failure);
}

} // namespace kv
