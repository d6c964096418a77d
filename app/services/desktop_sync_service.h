#pragma once

#include "app/models/desktop_sync.h"
#include "app/models/gps_data_point.h"
#include "app/models/pod_model.h"
#include "app/models/pod_volume.h"
#include "app/models/session_model.h"
#include "app/models/sync_progress.h"
#include "app/services/pod_formats/pod_log_decoder.h"
#include "app/services/session_data_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv {

class GraphQLClient;
class PreferencesStore;
class RawObjectStore;

// What a sync talks to; empty members take the application's defaults.
struct DesktopSyncOptions {
    std::shared_ptr<RawObjectStore> rawStore = nullptr;       // raw GPS objects (cloud storage)
    ClientSource client = nullptr;                            // the backend (given by the provider)
    std::shared_ptr<PreferencesStore> preferences = nullptr;  // threshold copies (the app's store)
    // Told what a sync changed of a session: its context (a pod assignment), its data rows, or
    // both; and that the pods may have changed (a pod found, registered or synced).
    std::function<void(const QString& sessionId, bool context, bool data)> sessionChanged = nullptr;
    std::function<void()> podsChanged = nullptr;
    PodLogDecoder logDecoder = {}; // the binary pod logs' reader (podBinaryLogDecoder)
};

// Brings one player's recording from a pod volume (or a picked or downloaded file) into a session:
// finds or registers the pod, assigns it, refuses or replaces an earlier import of the file, decodes the
// file off the UI thread, keeps the points inside the session's recorded start and end, and runs
// the full-session pipeline, reporting progress throughout; what changed is told through the
// options. One per sync.
class DesktopSyncService {
public:
    using ProgressCallback = std::function<void(const SyncProgress&)>;

    using DirectImportOptions = DesktopDirectImportOptions;

    explicit DesktopSyncService(DesktopSyncOptions options = {});

    // Throws on failure; ExistingDataException when the file was synced before and
    // `forceResync` is false. No file: the one nearest the session's start.
    QCoro::Task<void> syncUsb(UsbPodDevice device, bool forceResync, ProgressCallback progress, QString playerId,
                              std::optional<UsbPodFile> file, SessionModel session, QString sessionId);
    QCoro::Task<void> syncDirectImport(QString fileName, QString filePath, ProgressCallback progress,
                                       QString playerId, std::optional<QString> podId, SessionModel session,
                                       QString sessionId, DirectImportOptions options = {});

    // Runs the pipeline; with `replace` the scope's earlier rows go in the same request that
    // saves the new row. Throws "Failed to process GPS data" when no row was stored.
    QCoro::Task<void> _processAndSave(ProgressCallback progress, QString playerId, std::optional<QString> podId,
                                      SessionModel session, QString sessionId, QString sourceFilename,
                                      std::vector<GPSDataPoint> points, std::optional<QString> podLabel,
                                      std::optional<ResyncScope> replace);

    // The points from the session's recorded start to its end (both needed; a window under a
    // second keeps everything).
    static std::vector<GPSDataPoint> _trimToSessionDuration(std::vector<GPSDataPoint> points,
                                                            const SessionModel& session);
    // The file nearest the session's start (the earlier in the list on a tie); the device has a file.
    static UsbPodFile _selectBestUsbFile(const UsbPodDevice& device, const SessionModel& session);
    // The coach's pod named `deviceName` (any letter case) or, with `serial`, carrying that serial;
    // else a new one (serial "USB-" + name when none is given).
    QCoro::Task<std::optional<PodModel>> _findOrCreatePod(QString deviceName, std::optional<QString> userId,
                                                          std::optional<QString> serial = std::nullopt);
    QCoro::Task<void> _ensurePodAssignment(QString playerId, QString podId, QString sessionId, QString fileName);
    // The debug log (plainly and after "[SyncDebug] ") and a line of the sync log file.
    static void _syncLog(const QString& message);

private:
    QCoro::Task<std::vector<GPSDataPoint>> decodeFile(QString prefix, QString fileName, QString filePath,
                                                      DateTime csvStart, ProgressCallback progress);
    void changed(const QString& sessionId, bool context, bool data) const;

    DesktopSyncOptions options_;
};

} // namespace kv
