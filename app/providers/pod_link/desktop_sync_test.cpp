/*
 * Tests the desktop sync from a recording on disk to the rows in the local backend. The fixture
 * writes pod volumes into a temporary folder, scans them, runs the sync and reads the result back
 * through admin queries. A wrapped decoder counts which thread each decoding step ran on. The
 * clock is fixed and the session's window is set by each scenario, so the expected durations and
 * dates can be worked out by hand. The last tests check window trimming and file choice as plain
 * functions, without a backend.
 */
#include "app/services/desktop_sync_service.h"
#include "app/providers/auth_providers.h"
#include "platform/testing/test_output.h"
#include "app/providers/pods/pods_provider.h"
#include "app/providers/session_data/desktop_sync_providers.h"
#include "app/services/pod_service.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_test_support.h"
#include "app/services/usb_pod_scanner.h"
#include "platform/base/clock.h"
#include "platform/storage/preferences_store.h"
#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "platform/testing/scoped_time_zone.h"
#include "app/services/pod_formats/pod_log_decoder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <set>

namespace kv {
namespace {

using test::runTask;

// Where the decoder's two steps ran.
struct DesktopSyncThreads {
    // Atomic because the decoder adds to them from worker threads while the test reads them on the
    // UI thread.
    std::atomic<int> onUiThread{0};
    std::atomic<int> onWorkers{0};
};

// One instance for the whole process, so the decoder's lambdas and the assertions see the same
// counters. SetUp has to zero them before each test.
DesktopSyncThreads& desktopSyncThreads() {
    static DesktopSyncThreads t;
    return t;
}

void desktopSyncNoteThread() {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++desktopSyncThreads().onUiThread;
    else ++desktopSyncThreads().onWorkers;
}

// The pod link's decoder, noting the thread of each call.
PodLogDecoder desktopSyncWatchedDecoder() {
    // The two steps are copied into the lambdas, so the wrapper stays valid after this local
    // decoder is gone. The results are passed through unchanged.
    PodLogDecoder real = podBinaryLogDecoder();
    PodLogDecoder d;
    d.parseSorted = [parse = real.parseSorted](const QByteArray& bytes) {
        desktopSyncNoteThread();
        return parse(bytes);
    };
    d.filterAndConvert = [filter = real.filterAndConvert](const PodLogRecords& records) {
        desktopSyncNoteThread();
        return filter(records);
    };
    return d;
}

QString desktopSyncText(const std::string& s) { return QString::fromStdString(s); }

class DesktopSyncTest : public test::SessionBackendTest {
protected:
    void SetUp() override {
        // The base fixture comes first: the seeds below need its backend and the ids of the
        // session and player.
        SessionBackendTest::SetUp();
        // The pod's converter drops samples more than a year away from now.
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::utc(2024, 5, 18, 16)));
        desktopSyncThreads().onUiThread = 0;
        desktopSyncThreads().onWorkers = 0;
        ASSERT_TRUE(volumeRoot.isValid());
        // The recording runs 14:00:00 to 14:05:00; the session records 14:01:00 to 14:03:00.
        seed("mutation($id: uuid!) { update_sessions(where: {id: {_eq: $id}}, _set: {start_time: "
             "\"2024-05-18T14:01:00Z\", end_time: \"2024-05-18T14:03:00Z\", activity: \"training\"}) { affected_rows } }",
             {{"id", session}});
        seed("mutation($id: uuid!) { update_players(where: {id: {_eq: $id}}, _set: {weight_kg: 72}) { affected_rows } }",
             {{"id", playerA}});
        preferences = std::make_shared<InMemoryPreferencesStore>();
    }
    void TearDown() override {
        // The container goes before the backend fixture that its providers read from.
        holders.reset();
        // Drops the fixed clock, so that it does not carry over into other tests.
        Clock::setInstance(nullptr);
        SessionBackendTest::TearDown();
    }

    // A pod volume folder holding the given files.
    QString writeVolume(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files) {
        const QString path = volumeRoot.filePath(name);
        QDir().mkpath(path);
        for (const auto& [fileName, bytes] : files) {
            QFile f(path + QLatin1Char('/') + fileName);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        return path;
    }
    // The default 3000 samples cover the five minutes from 14:00:00, which makes one sample every
    // 0.1 s. A smaller count shortens the recording at the same rate.
    static QByteArray track(size_t count = 3000) {
        return test::writeBinaryLog(test::makeTrack(count, DateTime::utc(2024, 5, 18, 14, 0, 0)), 64);
    }
    UsbPodDevice scan(const QString& path) {
        UsbScanResult r = runTask(UsbPodScanner::scanDirectory(path));
        EXPECT_FALSE(r.error.has_value());
        EXPECT_EQ(r.devices.size(), 1u);
        // The size check above does not stop the test, so an empty scan gives a blank device
        // instead of reading past the end.
        return r.devices.empty() ? UsbPodDevice{} : r.devices.front();
    }
    // Fetched from the backend on each call, so a window changed by a seed in the middle of a test
    // takes effect in the next sync.
    SessionModel sessionModel() { return runTask(SessionContextService(ClientSource(&svc::signedInClient)).getSessionWithContext(desktopSyncText(session))); }
    DesktopSyncService service() {
        DesktopSyncOptions o;
        o.rawStore = cloud->store;
        o.preferences = preferences;
        o.logDecoder = desktopSyncWatchedDecoder();
        if (!holders) o.client = ClientSource(&svc::signedInClient); // a container gives its own
        return desktopSyncService(holders.get(), o);
    }
    // A coroutine so that the service lives in its frame until the sync has ended. The list behind
    // `seen` belongs to the caller and must outlive the task.
    QCoro::Task<void> syncUsb(UsbPodDevice device, bool force, std::vector<SyncProgress>* seen = nullptr) {
        DesktopSyncService s = service();
        std::function<void(const SyncProgress&)> progress = [seen](const SyncProgress& p) {
            // Progress feeds the user interface, so a report from a worker thread fails the test
            // even when the values are right.
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ADD_FAILURE() << "progress off the UI thread";
            if (seen) seen->push_back(p);
        };
        co_await s.syncUsb(std::move(device), force, std::move(progress), desktopSyncText(playerA), std::nullopt, sessionModel(), desktopSyncText(session));
    }
    // Reads with admin rights and is tied to the fixture's session and playerA; rows of another
    // player have to be queried separately.
    Json playerRows() {
        return adminQuery("query($s: uuid!, $p: uuid!) { session_data(where: {session_id: {_eq: $s}, player_id: {_eq: $p}}) "
                          "{ id pod_id source_filename raw_data_url data_source duration_seconds } }",
                          {{"s", session}, {"p", playerA}})["session_data"];
    }
    // Sorted by time, so the first and last entries are the bounds of the stored window.
    Json cacheTimes(const std::string& rowId) {
        return adminQuery("query($r: uuid!) { gps_data_points_cache(where: {session_data_id: {_eq: $r}}, "
                          "order_by: {timestamp: asc}) { timestamp } }",
                          {{"r", rowId}})["gps_data_points_cache"];
    }
    QString syncLogText() {
        QFile f(logDir.filePath("sync.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // With UTC as the local zone, a time in a file name such as 140000 matches the session's UTC
    // times whichever way it is read.
    test::ScopedTimeZone zone{"UTC"};
    QTemporaryDir volumeRoot;
    std::unique_ptr<ProviderContainer> holders; // the syncs' state container, when a test needs one
    std::shared_ptr<InMemoryPreferencesStore> preferences;
};

// Follows one USB sync through its effects: file choice, stored window, pod registration and
// assignment, progress reports, threads and log. The session starts at 14:01, so the 14:00 file is
// one minute away and the 08:00 file more than six hours.
TEST_F(DesktopSyncTest, UsbSyncFromAPodVolumeStoresTheSessionWindowOffTheUiThread) {
    // Two recordings: the one of the session's morning is far from its start and is not taken.
    const QString path = writeVolume(QStringLiteral("POD 17"), {{QStringLiteral("20240518_140000.bin"), track()},
                                                               {QStringLiteral("20240518_080000.bin"), track(50)}});
    const UsbPodDevice device = scan(path);
    ASSERT_EQ(device.files.size(), 2u);
    EXPECT_EQ(device.name, "POD 17");
    // A page watches the coach's pod list, empty so far.
    holders = std::make_unique<ProviderContainer>();
    holders->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coach}, {"role_id", 2}}));
    ProviderSubscription podList = holders->listen(podProvider, [](const AsyncValue<std::vector<PodModel>>&) {});
    // Gives -1 while there is no value, so that a list not yet loaded is not taken for an empty
    // one.
    const auto podCount = [this] {
        const AsyncValue<std::vector<PodModel>> v = holders->read(podProvider);
        return v.hasValue() ? int(v.requireValue().size()) : -1;
    };
    // The list must have loaded as empty before the sync. Otherwise the later count of 1 could
    // come from a first load and would not prove that the sync refreshed it.
    ASSERT_TRUE(test::waitUntil([&] { return podCount() == 0; }, 15000));

    std::vector<SyncProgress> seen;
    runTask(syncUsb(device, false, &seen));
    // The sync read the list again: the registered pod is in it.
    EXPECT_TRUE(test::waitUntil([&] { return podCount() == 1; }, 15000));

    const Json rows = playerRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["source_filename"], "20240518_140000.bin");
    EXPECT_EQ(rows[0]["data_source"], "pod");
    EXPECT_TRUE(rows[0]["raw_data_url"].is_string());
    // Only the two minutes the session records.
    EXPECT_NEAR(rows[0]["duration_seconds"].get<double>(), 120, 1);
    const Json times = cacheTimes(rows[0]["id"].get<std::string>());
    ASSERT_FALSE(times.empty());
    EXPECT_GE(DateTime::parse(desktopSyncText(times.front()["timestamp"].get<std::string>())), DateTime::utc(2024, 5, 18, 14, 1));
    EXPECT_LE(DateTime::parse(desktopSyncText(times.back()["timestamp"].get<std::string>())), DateTime::utc(2024, 5, 18, 14, 3));

    // The pod was registered for the volume and assigned to the player for that file.
    const Json pods = adminQuery("query { pod { id name device_serial status user_id } }")["pod"];
    // The query has no filter, so one row means that the sync registered a single pod. Its serial
    // is "USB-" followed by the volume name.
    ASSERT_EQ(pods.size(), 1u);
    EXPECT_EQ(pods[0]["name"], "POD 17");
    EXPECT_EQ(pods[0]["device_serial"], "USB-POD 17");
    EXPECT_EQ(pods[0]["status"], "active");
    EXPECT_EQ(rows[0]["pod_id"], pods[0]["id"]);
    EXPECT_EQ(count("player_pod_assignments", {{"pod_id", {{"_eq", pods[0]["id"]}}}, {"player_id", {{"_eq", playerA}}}}), 1);

    // Loading 0, 0.2, 0.4 (binary log), 1.0 with the counts, then the pipeline to complete.
    ASSERT_GE(seen.size(), 5u);
    const std::vector<double> loading = {0.0, 0.2, 0.4, 1.0};
    for (size_t i = 0; i < loading.size(); ++i) {
        EXPECT_EQ(seen[i].stage, SyncStage::loading) << i;
        EXPECT_DOUBLE_EQ(seen[i].progress, loading[i]) << i;
    }
    EXPECT_TRUE(seen[3].totalPoints.has_value());
    EXPECT_EQ(seen.back().stage, SyncStage::complete);

    // Parsing and filtering ran on workers, never on the UI thread.
    EXPECT_EQ(desktopSyncThreads().onUiThread.load(), 0);
    // One parse and one filter call: the 08:00 file was listed by the scan but not decoded.
    EXPECT_EQ(desktopSyncThreads().onWorkers.load(), 2);

    const QString log = syncLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("USB Sync: Reading 20240518_140000.bin from POD 17")));
    // The count is taken before trimming, so it is the full 3000 samples and not the two minutes
    // that were stored.
    EXPECT_TRUE(log.contains(QStringLiteral("USB Sync: Parsed 3000 sensor logs")));
    EXPECT_TRUE(log.contains(QStringLiteral("USB Sync: _processAndSave completed successfully")));
}

// Syncs the same file four times against one stored row: the first stores it, the second is
// refused, the third is forced but fails to decode, and the fourth replaces it. The id of the
// first row shows at each step whether it survived.
TEST_F(DesktopSyncTest, ASecondSyncOfTheFileIsRefusedOrReplacedAndAFailedResyncKeepsTheRows) {
    // Stored in lower case while the volume is called "POD 17". A match that minded case would
    // register a second pod.
    insert("pod", {{"name", "pod 17"}, {"user_id", coach}, {"coach_user_id", coach}, {"status", "active"}});
    const QString path = writeVolume(QStringLiteral("POD 17"), {{QStringLiteral("20240518_140000.bin"), track()}});
    const UsbPodDevice device = scan(path);
    runTask(syncUsb(device, false));
    // The registered pod was found ignoring letter case.
    EXPECT_EQ(count("pod"), 1);
    const std::string first = playerRows()[0]["id"].get<std::string>();

    // Without the flag: refused with the volume's name; nothing changed.
    try {
        runTask(syncUsb(device, false));
        ADD_FAILURE() << "no exception";
    } catch (const ExistingDataException& e) {
        // The exception names the volume, not the recording's file name.
        EXPECT_EQ(e.sourceFilename, "POD 17");
        EXPECT_STREQ(e.what(), "POD 17 already has synced data");
    }
    EXPECT_EQ(playerRows()[0]["id"], first);

    // Forced, but the new file does not decode: the earlier row and its chart cache stay.
    QFile bad(path + QStringLiteral("/20240518_140000.bin"));
    // The file is overwritten in place, so the device scanned earlier still points to it and needs
    // no new scan.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(test::noValidHeadData(6400));
    bad.close();
    try {
        runTask(syncUsb(device, true));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No valid sensor data found in 20240518_140000.bin");
    }
    // A forced sync may remove the old data only once the new file has proved usable. Deleting
    // first would lose the recording here.
    ASSERT_EQ(playerRows().size(), 1u);
    EXPECT_EQ(playerRows()[0]["id"], first);
    EXPECT_FALSE(cacheTimes(first).empty());

    // Forced with a good file: the earlier row is replaced by the new one.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 2000 samples at 0.1 s run from 14:00:00 to about 14:03:20, which still covers the session's
    // window.
    bad.write(track(2000));
    bad.close();
    runTask(syncUsb(device, true));
    const Json rows = playerRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0]["id"], first);
    // The chart cache of the replaced row must go with it, or points of a vanished recording would
    // remain.
    EXPECT_TRUE(cacheTimes(first).empty());
    EXPECT_FALSE(cacheTimes(rows[0]["id"].get<std::string>()).empty());
}

// Imports a picked text file without a pod. The window from 06:55 to 06:57 lies inside the export,
// so 120 s are expected. A second import with a window that misses the file must fail and leave
// the stored row in place.
TEST_F(DesktopSyncTest, DirectImportOfARawTextLogKeepsTheSessionWindow) {
    // The sample export runs 06:53:10 to 07:03:09 on the session's day.
    seed("mutation($id: uuid!) { update_sessions(where: {id: {_eq: $id}}, _set: {start_time: "
         "\"2024-05-18T06:55:00Z\", end_time: \"2024-05-18T06:57:00Z\"}) { affected_rows } }",
         {{"id", session}});
    QFile sample(test::sourcePath("app/services/assets/data/korvane_export.csv"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QString path = writeVolume(QStringLiteral("picked"), {{QStringLiteral("RUN.CSV"), sample.readAll()}});

    DesktopSyncService s = service();
    DesktopSyncService::DirectImportOptions options;
    options.podLabel = QStringLiteral("Pod 4");
    runTask(s.syncDirectImport(QStringLiteral("RUN.CSV"), path + QStringLiteral("/RUN.CSV"), nullptr,
                               desktopSyncText(playerA), std::nullopt, sessionModel(), desktopSyncText(session), options));
    const Json rows = playerRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["source_filename"], "RUN.CSV");
    // A label alone does not make a pod: without podSerial the row is stored with no pod id.
    EXPECT_TRUE(rows[0]["pod_id"].is_null());
    EXPECT_NEAR(rows[0]["duration_seconds"].get<double>(), 120, 1);
    EXPECT_TRUE(syncLogText().contains(QStringLiteral("Direct import: Completed successfully (distance=")));
    // Text logs never reach the binary decoder.
    EXPECT_EQ(desktopSyncThreads().onWorkers.load() + desktopSyncThreads().onUiThread.load(), 0);

    // A session whose window misses the file.
    seed("mutation($id: uuid!) { update_sessions(where: {id: {_eq: $id}}, _set: {start_time: "
         "\"2024-05-18T09:00:00Z\", end_time: \"2024-05-18T10:00:00Z\"}) { affected_rows } }",
         {{"id", session}});
    // With the flag set, the row already stored does not stop the import, and the check of the
    // time window is reached.
    options.forceResync = true;
    const std::string text = test::expectThrows<std::runtime_error>(
        s.syncDirectImport(QStringLiteral("RUN.CSV"), path + QStringLiteral("/RUN.CSV"), nullptr,
                           desktopSyncText(playerA), std::nullopt, sessionModel(), desktopSyncText(session), options));
    EXPECT_EQ(text, "No GPS data points overlap with session time window");
    // The failed import, though forced, has not removed the earlier row.
    EXPECT_EQ(playerRows().size(), 1u);
}

// A file downloaded over the pod link is the pod's recording: found by the serial its pairing
// stored (whatever the pod is called now) or registered with it, assigned, marked synced, and
// listed among the pod's recordings; its second download asks before replacing.
TEST_F(DesktopSyncTest, APodLinkDownloadIsThePodsRecording) {
    const QString linkAddress = QStringLiteral("c4:7f:0e:12:de:01");
    const std::string paired = insert("pod", {{"name", "Training pod"}, {"device_serial", linkAddress.toStdString()},
                                              {"user_id", coach}, {"coach_user_id", coach}, {"linked", true},
                                              {"status", "active"}});
    struct Case {
        const char* what;
        QString serial;           // the link address the download came from
        std::string player;
        std::optional<std::string> pod; // the coach's pod it is; none: a new one
    };
    // The two cases use different players, so the second is not refused because of the first one's
    // row, and each can expect a count of exactly one.
    const Case cases[] = {
        {"the paired pod, renamed since", linkAddress, playerA, paired},
        {"a pod never paired", QStringLiteral("c4:7f:0e:12:de:02"), playerB, std::nullopt},
    };
    const QString path = writeVolume(QStringLiteral("downloads"), {{QStringLiteral("LOG_0001.BIN"), track()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopSyncService s = service();
        DesktopSyncService::DirectImportOptions options;
        // The label differs from the stored name "Training pod", so the paired pod can be found by
        // its serial but not by its name.
        options.podLabel = QStringLiteral("POD-DEMO");
        options.podSerial = c.serial;
        runTask(s.syncDirectImport(QStringLiteral("LOG_0001.BIN"), path + QStringLiteral("/LOG_0001.BIN"), nullptr,
                                   desktopSyncText(c.player), std::nullopt, sessionModel(), desktopSyncText(session),
                                   options));
        const Json pods = adminQuery("query($serial: String!) { pod(where: {device_serial: {_eq: $serial}}) { id name last_synced } }",
                                     {{"serial", c.serial.toStdString()}})["pod"];
        // One pod per serial: a paired pod was not registered again, and an unknown one was
        // registered once.
        ASSERT_EQ(pods.size(), 1u);
        const std::string podId = pods[0]["id"].get<std::string>();
        // A known pod must keep its id. A new one takes the download's label as its name.
        if (c.pod) EXPECT_EQ(podId, *c.pod);
        else EXPECT_EQ(pods[0]["name"], "POD-DEMO");
        EXPECT_TRUE(pods[0]["last_synced"].is_string());
        const Json rows = adminQuery("query($s: uuid!, $p: uuid!) { session_data(where: {session_id: {_eq: $s}, player_id: {_eq: $p}}) "
                                     "{ id pod_id } }",
                                     {{"s", session}, {"p", c.player}})["session_data"];
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["pod_id"], podId);
        EXPECT_EQ(count("player_pod_assignments", {{"pod_id", {{"_eq", podId}}}, {"player_id", {{"_eq", c.player}}}}), 1);
        // Read through the service as the signed-in client, so the recording is also visible to
        // the coach and not just to an admin query.
        const std::vector<PodRecording> recordings =
            runTask(PodService(ClientSource(&svc::signedInClient)).getPodRecordings(desktopSyncText(podId)));
        ASSERT_EQ(recordings.size(), 1u);
        EXPECT_EQ(recordings[0].id, desktopSyncText(rows[0]["id"].get<std::string>()));

        // The same download again: refused without the flag, replaced with it.
        EXPECT_THROW(runTask(s.syncDirectImport(QStringLiteral("LOG_0001.BIN"), path + QStringLiteral("/LOG_0001.BIN"), nullptr,
                                                desktopSyncText(c.player), std::nullopt, sessionModel(),
                                                desktopSyncText(session), options)),
                     ExistingDataException);
        options.forceResync = true;
        runTask(s.syncDirectImport(QStringLiteral("LOG_0001.BIN"), path + QStringLiteral("/LOG_0001.BIN"), nullptr,
                                   desktopSyncText(c.player), std::nullopt, sessionModel(), desktopSyncText(session),
                                   options));
        // Counted for the player across sessions: the forced download replaced the row and did not
        // add a second.
        EXPECT_EQ(count("session_data", {{"player_id", {{"_eq", c.player}}}}), 1);
    }
}

// Measured from the fixed date 2024-05-18, 2023-05-01 is 383 days back and 2025-06-02 is 380 days
// ahead, both beyond the 366 days named in the message. The first recording is tried by both
// routes, which must give the same text.
TEST_F(DesktopSyncTest, ARecordingDatedOverAYearFromTodaySaysWhyNothingWasSynced) {
    // Now is 2024-05-18: the pod's converter keeps no sample of these recordings.
    struct Case {
        const char* what;
        DateTime recorded; // the first sample, on the session's day
        bool usb;          // else a picked file
        const char* text;
    };
    const Case cases[] = {
        {"an old recording from a pod volume", DateTime::utc(2023, 5, 1, 14), true,
         "Recording dated 2023-05-01 is more than 366 days old and cannot be synced. Check the pod's date and time."},
        {"the same recording picked as a file", DateTime::utc(2023, 5, 1, 14), false,
         "Recording dated 2023-05-01 is more than 366 days old and cannot be synced. Check the pod's date and time."},
        {"a pod clock far ahead", DateTime::utc(2025, 6, 2, 14), true,
         "Recording dated 2025-06-02 is more than 366 days ahead and cannot be synced. Check the pod's date and time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The session is moved to the recording's own day, 14:01 to 14:03, so the error concerns
        // the date and not a session held on another day.
        const DateTime start = c.recorded.add(Duration::fromSeconds(60));
        seed("mutation($id: uuid!, $s: timestamptz, $e: timestamptz) { update_sessions(where: {id: {_eq: $id}}, "
             "_set: {start_time: $s, end_time: $e}) { affected_rows } }",
             {{"id", session},
              {"s", start.toIso8601String().toStdString()},
              {"e", start.add(Duration::fromSeconds(120)).toIso8601String().toStdString()}});
        // Builds the pod's file name from the date: "2023-05-01" without its dashes gives
        // 20230501_140000.bin.
        const QString name = c.recorded.toIso8601String().left(10).remove(QLatin1Char('-')) + QStringLiteral("_140000.bin");
        // The folder is named after the case, so each scan finds just that case's file.
        const QString path = writeVolume(QString::fromLatin1(c.what),
                                         {{name, test::writeBinaryLog(test::makeTrack(600, c.recorded), 64)}});
        std::string text;
        if (c.usb) {
            text = test::expectThrows<std::runtime_error>(syncUsb(scan(path), false));
        } else {
            DesktopSyncService s = service();
            text = test::expectThrows<std::runtime_error>(s.syncDirectImport(name, path + QLatin1Char('/') + name, nullptr,
                                                                             desktopSyncText(playerA), std::nullopt,
                                                                             sessionModel(), desktopSyncText(session)));
        }
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(playerRows().size(), 0u);
    }
}

// ---- rules without the backend --------------------------------------------------------------

std::vector<GPSDataPoint> desktopSyncMinutePoints(DateTime from, int seconds) {
    std::vector<GPSDataPoint> out;
    for (int i = 0; i <= seconds; ++i)
        out.emplace_back(GPSDataPoint::Fields{.timestamp = from.add(Duration::fromSeconds(i)), .velocity = 1.0});
    return out;
}

// Both ends of the window are kept: 120 to 420 s gives 301 points, and -60 to 60 s is cut to 0 to
// 60, which gives 61. A missing start or end, or a window under a second, leaves the 601 points
// alone. A window past the recording gives an empty list, not the whole recording.
TEST(DesktopSyncRules, TrimKeepsTheSessionsRecordedWindow) {
    const DateTime t0 = DateTime::utc(2024, 5, 18, 9, 0, 0);
    struct Case {
        const char* name;
        std::optional<int> startSec, endSec; // from t0; the points run t0 .. t0 + 600 s
        size_t kept;
        std::optional<int> firstSec;
    };
    const Case cases[] = {
        {"pod switched on 2 min before the start", 120, 420, 301, 120},
        {"start before the recording", -60, 60, 61, 0},
        {"no end time: unchanged", 120, std::nullopt, 601, 0},
        {"no start time: unchanged", std::nullopt, 300, 601, 0},
        {"window under a second: unchanged", 120, 120, 601, 0},
        {"window after the recording", 700, 800, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SessionModel s;
        if (c.startSec) s.start_time = t0.add(Duration::fromSeconds(*c.startSec));
        if (c.endSec) s.end_time = t0.add(Duration::fromSeconds(*c.endSec));
        const auto kept = DesktopSyncService::_trimToSessionDuration(desktopSyncMinutePoints(t0, 600), s);
        EXPECT_EQ(kept.size(), c.kept) << c.name;
        // The empty result has no first point, so its case carries no expected start.
        if (c.firstSec && !kept.empty()) {
            EXPECT_EQ(kept.front().timestamp(), t0.add(Duration::fromSeconds(*c.firstSec))) << c.name;
        }
    }
}

// With a start at 09:00 the files 0855 and 0905 are both five minutes away, and 0855 is taken,
// which comes first in time and in the list. Without a start time there is no distance to compare,
// and the result is 0810, the first file.
TEST(DesktopSyncRules, BestFileIsTheNearestToTheStartAndTheEarlierOnATie) {
    UsbPodDevice device;
    for (int minute : {10, 55})
        device.files.push_back({QStringLiteral("/v/a"), QStringLiteral("08%1").arg(minute), DateTime::local(2024, 5, 18, 8, minute), {}, 1});
    device.files.push_back({QStringLiteral("/v/b"), QStringLiteral("0905"), DateTime::local(2024, 5, 18, 9, 5), {}, 1});
    SessionModel s;
    s.start_time = DateTime::local(2024, 5, 18, 9, 0);
    EXPECT_EQ(DesktopSyncService::_selectBestUsbFile(device, s).fileName, "0855");
    s.start_time.reset();
    EXPECT_EQ(DesktopSyncService::_selectBestUsbFile(device, s).fileName, "0810");
}

} // namespace
} // namespace kv
