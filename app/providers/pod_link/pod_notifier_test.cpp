/*
 * Exercises the pod link from scan to processed file, judged by the status text, the rest of the
 * state, the log and the bytes the simulated pod received. The fixture records each change of
 * status text in order, so a test can check both where the link ended and the path it took there.
 * Some tests go through the simulated radio, while others hand raw payloads straight to the
 * notifier and need no connection for that. Work that outlives a call is waited for before its
 * result is checked. The log and the clock are shared by the whole process, so the tests reset
 * them.
 */
#include "app/providers/pod_link/pod_notifier.h"

#include "app/providers/pod_link/pod_link_test_support.h"
#include "app/services/pod_formats/pod_logger.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Stands in for a full disk: every attempt to keep a file fails, which drives the path from a
// finished download to a save error.
class PodFailingFileStore : public PodFileStore {
public:
    QCoro::Task<QString> keep(QString, QString, QByteArray) override {
        throw PodFileStoreException("the disk is full");
        // Never reached, but it makes the body a coroutine. The exception is therefore held in the
        // task and raised where the task is awaited, not at the call.
        co_return QString();
    }
};

// The link holder over the channel client, the plug-in and a simulated pod, as the program runs them.
class PodNotifierTest : public test::SimulatedPodTest {
protected:
    // The log is cleared first because its entries outlive a test, and logged() would otherwise
    // find messages of an earlier one. The listener is added before the notifier is used, so the
    // history begins with the initial "Ready".
    void SetUp() override {
        PodLogger::clear();
        SimulatedPodTest::SetUp();
        sub = container.listen(podNotifierProvider, [this](const PodState& s) {
            if (statuses.isEmpty() || statuses.back() != s.statusMessage) statuses << s.statusMessage;
        });
        notifier = &container.notifier(podNotifierProvider);
        PodNotifier::Timings t = quickTimings();
        // Short enough for a test to sit through a stalled file list, against 60 seconds by
        // default.
        t.fileListSilence = Duration::fromMilliseconds(300);
        notifier->setTimings(t);
        test::waitUntil([] { return false; }, 20);
    }
    const PodState& state() { return notifier->state(); }
    // Looks at the current status only. A status that has already been replaced is not found here
    // and has to be looked up in statuses.
    bool waitStatus(const QString& text, int ms = 10000) {
        return test::waitUntil([&] { return state().statusMessage == text; }, ms);
    }
    // Connects, then waits for the cancel the plug-in writes a second after "Connected" (it would
    // cut a transfer started sooner).
    void connectPod() {
        test::runTask(notifier->connect("c4:7f:0e:12:ab:05"));
        ASSERT_TRUE(waitStatus("File List Updated")) << statuses.join(" | ").toStdString();
        const std::vector<uint8_t> cancel{0xAE, 0x08};
        ASSERT_TRUE(test::waitUntil([&] { return std::count(pod->writes().begin(), pod->writes().end(), cancel) > 0; }));
    }
    // Both texts must match exactly. An empty detail accepts any entry with that message, and an
    // entry without a detail counts as having an empty one.
    bool logged(const QString& message, const QString& detail = {}) const {
        for (const auto& e : PodLogger::entries())
            if (e.message == message && (detail.isEmpty() || e.detail.value_or(QString()) == detail)) return true;
        return false;
    }

    ProviderSubscription sub;
    PodNotifier* notifier = nullptr;
    // Repeats in a row are stored once, so progress updates under one status text add nothing.
    // After a clear() the next state change is recorded whatever its text, even if the status
    // itself did not change.
    QStringList statuses;
};

TEST_F(PodNotifierTest, ConnectSettingsFileListDownloadAndProcessingInOrder) {
    connectPod();
    EXPECT_EQ(statuses, (QStringList{"Ready", "Connecting...", "Connected", "Settings Loaded", "File List Updated"}));
    EXPECT_EQ(state().connectedDeviceId, QString("c4:7f:0e:12:ab:05"));
    EXPECT_EQ(prefs->values[PodNotifier::kLastPodIdKey], "c4:7f:0e:12:ab:05");
    EXPECT_EQ(state().settingsPlayerNumber, 7);
    EXPECT_EQ(state().settingsLogInterval, 100);
    EXPECT_FALSE(state().isLoadingSettings);
    const std::vector<uint8_t> settingsRequest{0xAE, 0x09, 0x00};
    // The request must be written exactly once; a second one would show that connecting asks
    // twice.
    EXPECT_EQ(std::count(pod->writes().begin(), pod->writes().end(), settingsRequest), 1);
    ASSERT_EQ(state().podFiles.size(), 1);
    EXPECT_EQ(state().podFiles[0], "LOG_0001.BIN (75.0 KB)");
    // The size in bytes behind the rounded text: 75.0 KB is 75 * 1024 = 76800.
    EXPECT_EQ(state().storageUsedBytes, 76800);

    statuses.clear();
    // Passes the display text with its size, from which the file name has to be taken; the failure
    // test below passes the bare name instead.
    test::runTask(notifier->downloadFile(state().podFiles[0]));
    ASSERT_TRUE(test::waitUntil([&] { return state().statusMessage.startsWith("Data Verified"); }, 20000))
        << statuses.join(" | ").toStdString();
    // Only the first two statuses and the last are fixed, so further ones may come in between.
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses[0], "Downloading LOG_0001.BIN...");
    EXPECT_EQ(statuses[1], "Processing Trajectory...");
    EXPECT_TRUE(statuses.back().startsWith("Data Verified (Health: ")) << statuses.back().toStdString();
    EXPECT_FALSE(state().isProcessing);
    EXPECT_EQ(state().processingProgress, 1.0);
    // The file is kept before it is reported verified, with its records and points.
    ASSERT_TRUE(notifier->lastDownload().has_value());
    QFile kept(notifier->lastDownload()->keptPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), log);
    EXPECT_EQ(notifier->lastDownload()->fileName, "LOG_0001.BIN");
    EXPECT_FALSE(notifier->lastDownload()->logs.empty());
    EXPECT_FALSE(notifier->lastDownload()->points.empty());

    statuses.clear();
    test::runTask(notifier->disconnect());
    ASSERT_TRUE(waitStatus("Ready"));
    EXPECT_EQ(statuses, (QStringList{"Disconnected", "Ready"})); // "Disconnected" resets the state at once
    EXPECT_FALSE(state().connectedDeviceId.has_value());
    EXPECT_TRUE(state().podFiles.isEmpty());
    // A requested disconnect also forgets the pod. With the id still stored, the next scan that
    // saw the pod would connect to it again.
    EXPECT_EQ(prefs->values.count(PodNotifier::kLastPodIdKey), 0u);
}

TEST_F(PodNotifierTest, ScansListEachPodOnceAndReconnectToTheLastPodOnce) {
    // The simulated pod advertises as well, so three devices are in range. The lower-case "pod-7"
    // has to be listed and "XPOD" left out.
    pod->otherAdvertisers = {{0x112233445566, "XPOD", -50}, {0x112233445567, "pod-7", -66}};
    test::runTask(notifier->startScan());
    EXPECT_TRUE(state().isScanning);
    ASSERT_TRUE(waitStatus("Scan Complete"));
    EXPECT_FALSE(state().isScanning);
    ASSERT_EQ(state().scannedDevices.size(), 2u); // many sightings, one entry per pod; XPOD is not a pod
    EXPECT_EQ(state().scannedDevices[0].value("name").toString(), "POD-0001");
    EXPECT_EQ(state().scannedDevices[1].value("name").toString(), "pod-7");
    // No last pod is stored yet, so seeing pods must not start a connection.
    EXPECT_EQ(pod->connectAttempts(), 0);

    // With a last pod stored, the scan that sees it connects once, however often it is seen.
    prefs->values[PodNotifier::kLastPodIdKey] = "c4:7f:0e:12:ab:05";
    test::runTask(notifier->startScan());
    ASSERT_TRUE(waitStatus("File List Updated"));
    // Gives a wrong second attempt time to show up before the attempts are counted.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(pod->connectAttempts(), 1);
    // Scanning while connected keeps only the connected pod in the list.
    test::runTask(notifier->startScan());
    EXPECT_EQ(state().scannedDevices.size(), 1u);
    test::runTask(notifier->stopScan());
}

TEST_F(PodNotifierTest, FailedAndSupersededAttemptsEndInTheirOwnStatus) {
    // No device answers: its failure statuses show until the wait runs out.
    test::runTask(notifier->connect("00:00:00:00:00:09"));
    // Only the start is compared, because the text goes on with the length of the wait, which
    // depends on the timings set.
    EXPECT_TRUE(state().statusMessage.startsWith("Connect Error: no \"Connected\" from the pod within"))
        << state().statusMessage.toStdString();
    // Looked up in the history because the error at the end of the wait has replaced it by now.
    EXPECT_TRUE(statuses.contains("Device Not Found"));
    EXPECT_TRUE(logged("Connect failed"));
    EXPECT_FALSE(state().connectedDeviceId.has_value());

    // The pod disconnects while the attempt waits.
    pod->connectFailure = pod::PodRadio::ConnectResult::serviceNotFound;
    // Holds the task without waiting for it, so the attempt is still pending when the pod
    // disconnects.
    auto attempt = notifier->connect("c4:7f:0e:12:ab:05");
    ASSERT_TRUE(waitStatus("Service Not Found"));
    // Goes to the connector and not through the notifier, which therefore has to learn of the
    // disconnect from the link while its own attempt is waiting.
    test::runTask(PodConnectorPlatform::instance()->disconnect());
    test::runTask(std::move(attempt));
    EXPECT_EQ(state().statusMessage, "Connect Error: the pod disconnected");
    pod->connectFailure.reset();

    // An older attempt still waiting when a newer one starts must not overwrite the newer status.
    statuses.clear();
    auto older = notifier->connect("00:00:00:00:00:09");
    ASSERT_TRUE(waitStatus("Device Not Found"));
    test::runTask(notifier->connect("c4:7f:0e:12:ab:05"));
    // The replaced attempt must still come to an end; a task that never finished would hold the
    // test here.
    test::runTask(std::move(older));
    ASSERT_TRUE(waitStatus("File List Updated"));
    test::waitUntil([] { return false; }, 1700); // past the older attempt's wait
    EXPECT_EQ(state().statusMessage, "File List Updated");
    // Starts at 1 because the first entry after clear() can still be the "Connect Error" left by
    // the previous attempt.
    for (qsizetype i = 1; i < statuses.size(); ++i) EXPECT_FALSE(statuses[i].startsWith("Connect Error")) << statuses[i].toStdString();
    EXPECT_EQ(state().connectedDeviceId, QString("c4:7f:0e:12:ab:05"));
    // Connecting to the connected pod again does nothing.
    const size_t writes = pod->writes().size();
    test::runTask(notifier->connect("c4:7f:0e:12:ab:05"));
    EXPECT_TRUE(logged("connect() skipped — already connected", "c4:7f:0e:12:ab:05"));
    // An unchanged count shows that the repeated call sent the pod nothing, neither a settings
    // request nor a cancel.
    EXPECT_EQ(pod->writes().size(), writes);
}

TEST_F(PodNotifierTest, ProcessingAndKeepingFailuresEndInAnErrorStatus) {
    connectPod();
    // Throws on the worker thread. The exception has to be carried back to the notifier, where its
    // text becomes the end of the status.
    notifier->setProcessor([](const std::vector<SensorLog>&, const std::function<void(double)>&) -> PodProcessedFile {
        throw std::runtime_error("the filter ran out of memory");
    });
    test::runTask(notifier->downloadFile("LOG_0001.BIN"));
    ASSERT_TRUE(waitStatus("Processing Failed: the filter ran out of memory", 20000)) << statuses.join(" | ").toStdString();
    EXPECT_FALSE(state().isProcessing);
    EXPECT_TRUE(logged("Filter error"));

    notifier->setProcessor(&PodNotifier::processFile);
    useFileStore(std::make_shared<PodFailingFileStore>());
    // Makes the provider build its value again, so that the next download gets the failing store
    // and not one created earlier.
    container.invalidate(podFileStoreProvider);
    test::runTask(notifier->downloadFile("LOG_0001.BIN"));
    ASSERT_TRUE(waitStatus("Save Failed: the disk is full", 20000)) << statuses.join(" | ").toStdString();
    // The result is set only once the file has been kept, so neither the failed processing nor the
    // failed save may leave one behind.
    EXPECT_FALSE(notifier->lastDownload().has_value());
    // Searches the whole history, since a "Data Verified" shown too early would be hidden by the
    // error that follows it.
    for (const auto& s : statuses) EXPECT_FALSE(s.startsWith("Data Verified")) << s.toStdString();
}

TEST_F(PodNotifierTest, AFileListThatStopsShortEndsAfterTheSilenceTime) {
    pod->addFile("LOG_0002.BIN", std::vector<uint8_t>(64, 1));
    pod->addFile("LOG_0003.BIN", std::vector<uint8_t>(64, 2));
    // One entry per message splits the list in three. The first part holds the count byte and one
    // 36-byte entry, 37 bytes; the whole list is 1 + 3 * 36 = 109.
    pod->fileListEntriesPerMessage = 1;
    // Keeps the pod from sending the complete list by itself, so the single part sent below is all
    // that arrives.
    pod->fileListAfterSettings = false;
    test::runTask(notifier->connect("c4:7f:0e:12:ab:05"));
    ASSERT_TRUE(waitStatus("Settings Loaded"));
    // Only the first part of a three-file list arrives.
    const auto parts = pod->fileListPayloads();
    ASSERT_EQ(parts.size(), 3u);
    pod->sendMessage(0x02, parts[0]);
    ASSERT_TRUE(waitStatus("File List Error: the list stopped at 37 of 109 bytes", 5000)) << statuses.join(" | ").toStdString();
    // The next list is joined from the start again.
    pod->sendFileList();
    ASSERT_TRUE(waitStatus("File List Updated"));
    EXPECT_EQ(state().podFiles.size(), 3);
    EXPECT_TRUE(logged("File list reassembly START", "fileCount=3, expected=109 bytes, got=37 bytes"));
    // Exactly 109 bytes shows that the abandoned part was dropped; had its 37 bytes stayed in the
    // buffer, the total would be 146.
    EXPECT_TRUE(logged("File list reassembly COMPLETE", "109 bytes assembled"));
}

TEST_F(PodNotifierTest, PayloadsAreDecodedIntoTheStateAndTelemetryTracksTheClockDrift) {
    // Time stands still at 14:00:00, so the seconds and milliseconds in a record are its drift:
    // second 6 with 500 ms gives 6500 ms.
    auto clock = std::make_shared<FixedClock>(DateTime::local(2024, 5, 18, 14, 0, 0));
    Clock::setInstance(clock);
    // Builds a telemetry payload stamped 14:00 on the clock's day. Year and milliseconds are
    // stored low byte first: 2024 is 0x07E8, written as E8 07, and 600 is 0x0258, written as 58
    // 02.
    auto telemetry = [](int second, int ms, int year = 2024) {
        QByteArray p(73, '\0');
        p[0] = 0x01;
        p[45] = 1;
        p[46] = char(year & 0xFF);
        p[47] = char(year >> 8);
        p[48] = 5;
        p[49] = 18;
        p[50] = 14;
        p[51] = 0;
        p[52] = char(second);
        p[53] = char(ms & 0xFF);
        p[54] = char(ms >> 8);
        return p;
    };
    // Drifts of 6000, 6500 and 7600 ms: warnings for the first and the third.
    for (auto [s, ms] : std::vector<std::pair<int, int>>{{6, 0}, {6, 500}, {7, 600}}) notifier->_handlePayload(telemetry(s, ms));
    int warnings = 0;
    for (const auto& e : PodLogger::entries()) warnings += e.message == "Pod clock drift detected";
    // The step from 6000 to 6500 ms is too small for a new warning, while 7600 ms is far enough
    // from the last one reported.
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(state().clockDriftMs, 7600);
    // A pod without time updates the record and the history, not the drift.
    notifier->_handlePayload(telemetry(1, 0, 0));
    EXPECT_EQ(state().clockDriftMs, 7600);
    EXPECT_EQ(state().latestTelemetry->year, 0);
    for (int i = 0; i < 200; ++i) notifier->_handlePayload(telemetry(8, i));
    // Four records came before these 200, so 204 were received and the oldest four must be gone.
    // The front is then the first of the loop, second 8 with 0 ms.
    ASSERT_EQ(state().telemetryHistory.size(), 200u);
    EXPECT_EQ(state().telemetryHistory.front().millisecond, 0);
    EXPECT_EQ(state().telemetryHistory.front().second, 8);
    // The clock is shared by the process, so the fixed one is taken out before anything else
    // relies on the time.
    Clock::setInstance(nullptr);

    struct Case {
        QByteArray payload;
        QString status; // afterwards
    };
    // The cases run in order on one notifier. Each expected status differs from the one before, so
    // a wait cannot pass on a status left by the previous case. In the first, 07 is the player
    // number and 64 00, low byte first, is the interval 100.
    const std::vector<Case> cases = {
        {QByteArray::fromHex("ae0500076400"), "Settings Loaded"},
        {QByteArray::fromHex("da"), "Skipped: Out of Range"},
        {QByteArray::fromHex("ae"), "Unknown Message"},
        {QByteArray::fromHex("020500"), "File List Updated"},
        {QByteArray::fromHex("03") + test::noValidHeadData(200), "Data Corrupt or Empty"},
    };
    for (const auto& c : cases) {
        notifier->_handlePayload(c.payload);
        EXPECT_TRUE(waitStatus(c.status, 3000)) << c.status.toStdString() << " / " << state().statusMessage.toStdString();
    }
    // Checked after all the cases, so this also shows that the later payloads left the settings
    // alone.
    EXPECT_EQ(state().settingsPlayerNumber, 7);
    EXPECT_EQ(state().settingsLogInterval, 100);
    EXPECT_TRUE(logged("Pod reports 0 files"));
    EXPECT_TRUE(logged("Downloaded file is empty/corrupt", "rawLogs.isEmpty after parse"));
    // Settings of two bytes change nothing; an empty payload is only logged.
    notifier->_handlePayload(QByteArray::fromHex("050007"));
    notifier->_handlePayload(QByteArray());
    EXPECT_EQ(state().statusMessage, "Data Corrupt or Empty");
    EXPECT_TRUE(logged("Empty payload received"));
    EXPECT_TRUE(logged("Raw payload", "3 bytes: [05 00 07]"));
    // A list of three files in messages of 40, 40 and 40 bytes.
    QByteArray entries;
    // Each entry is a name filled up with zeros to 32 bytes and a 4-byte size, low byte first: 00
    // 10 00 00 is 0x1000, or 4096.
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) {
        QByteArray e(name);
        e.append(32 - e.size(), '\0');
        e.append(QByteArray::fromHex("00100000")); // 4096 bytes
        entries += e;
    }
    const QByteArray joined = QByteArray(1, 3) + entries; // 109 bytes
    // The second byte, 0x26, is the length of the part that follows, 38 bytes, and is not joined
    // into the list.
    notifier->_handlePayload(QByteArray::fromHex("0226") + joined.mid(0, 38));
    notifier->_handlePayload(QByteArray::fromHex("0226") + joined.mid(38, 38));
    // Only 33 bytes of the list are left after 76, so five zeros fill the part up to 38. The total
    // becomes 114, and the surplus must not turn into a fourth file.
    notifier->_handlePayload(QByteArray::fromHex("0226") + joined.mid(76) + QByteArray(5, '\0'));
    EXPECT_TRUE(logged("File list reassembly CONTINUATION", "+38 bytes, total=76/109"));
    EXPECT_TRUE(logged("File list reassembly COMPLETE", "114 bytes assembled"));
    EXPECT_EQ(state().podFiles, (QStringList{"A.BIN (4.0 KB)", "B.BIN (4.0 KB)", "C.BIN (4.0 KB)"}));
    EXPECT_EQ(state().storageUsedBytes, 3 * 4096);
}

TEST_F(PodNotifierTest, TheUiThreadKeepsRunningWhileALargeFileIsProcessed) {
    connectPod();
    // 32 MiB of records: parsed, filtered and turned into points off the UI thread.
    const QByteArray big = test::writeBinaryLog(test::makeTrack((32u << 20) / 64), 64);
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    qint64 longestGap = 0, last = 0;
    // Fires on the test's own thread, so it ticks only while that thread's event loop is free.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++ticks;
        // The longest time between two ticks is the longest the thread was held up.
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(10);
    // Hands over the whole download as one payload, so the time measured is that of processing and
    // not of a radio transfer.
    notifier->_handlePayload(QByteArray(1, char(0x03)) + big);
    ASSERT_TRUE(test::waitUntil([&] { return state().statusMessage.startsWith("Data Verified"); }, 240000))
        << state().statusMessage.toStdString();
    // The limit below grows with this time: 10 seconds of processing allow a gap under 5 seconds.
    // The floor of 200 ms keeps a quick run from failing over an ordinary scheduling delay.
    const qint64 took = clock.elapsed();
    beat.stop();
    EXPECT_GT(ticks, 0);
    // Were the work on the UI thread, the timer would stall for the whole processing time.
    EXPECT_LT(longestGap, std::max<qint64>(took / 2, 200)) << "processing took " << took << " ms";
    EXPECT_EQ(notifier->lastDownload()->logs.size() > 0, true);
}

} // namespace
} // namespace kv
