/*
 * Runs the scanner against real folders in temporary directories: first names and paths, then a
 * tree of fake volumes read as volumes, as a chosen folder and through the environment setting,
 * and last the time-out and the removable flag. The volume lists and the sys folder are passed in,
 * so the outcome does not depend on the drives of the machine. The fixture builds its tree anew
 * for each test, and the coroutines are run to their end through runTask.
 */
#include "app/services/usb_pod_scanner.h"

#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace kv {
namespace {

// Creates the parent folders as needed. A failed assertion leaves only this helper; the calling
// test is marked as failed but runs on.
void usbTestWrite(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Covers letter case, the optional tail, one-digit and two-digit days and a prefix before "log".
// The name with a four-digit time is still a pod file but has neither date nor time.
TEST(UsbPodScannerTest, FileNames) {
    struct Case {
        const char* name;
        bool podFile;
        std::optional<DateTime> date;
        std::optional<QString> time;
    } cases[] = {
        {"20240315_143000.BIN", true, DateTime::local(2024, 3, 15, 14, 30), QStringLiteral("14:30")},
        {"20240315_143000-a.bin", true, DateTime::local(2024, 3, 15, 14, 30), QStringLiteral("14:30")},
        {"20240315_143000_b.bin", true, DateTime::local(2024, 3, 15, 14, 30), QStringLiteral("14:30")},
        {"20240315_1430.bin", true, std::nullopt, std::nullopt},
        {"log(5-3-2024)time(0930).csv", true, DateTime::local(2024, 3, 5, 9, 30), QStringLiteral("09:30")},
        {"LOG(05-03-2024)TIME(0930).CSV", true, DateTime::local(2024, 3, 5, 9, 30), QStringLiteral("09:30")},
        {"pod7_log(5-13-2024)time(0930).csv", true, DateTime::local(2025, 1, 5, 9, 30), QStringLiteral("09:30")}, // month 13 rolls over
        {"readme.txt", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UsbPodScanner::isPodFile(c.name), c.podFile);
        const auto date = UsbPodScanner::parseDateFromFileName(c.name);
        EXPECT_EQ(date.has_value(), c.date.has_value());
        // The check above does not stop the test, so both values are tested before they are
        // dereferenced.
        if (date && c.date) {
            EXPECT_EQ(date->microsecondsSinceEpoch(), c.date->microsecondsSinceEpoch());
        }
        EXPECT_EQ(UsbPodScanner::parseTimeFromFileName(c.name), c.time);
    }
    EXPECT_EQ(UsbPodScanner::_extractDirectoryName("/media/coach/POD 12/"), "POD 12");
    EXPECT_EQ(UsbPodScanner::_extractDirectoryName("pod"), "pod");
    EXPECT_EQ(UsbPodScanner::_normalizeVolumePath("/media/x//"), "/media/x");
    EXPECT_EQ(UsbPodScanner::_normalizeVolumePath("/"), "/");
}

// A fake mount tree: each volume a folder of the temporary directory.
class UsbPodScannerTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // A pod volume labelled "pod 12" with its recording two levels down.
        usbTestWrite(root + "/volA/sub1/sub2/20240315_143000.BIN", QByteArray(300, 'b'));
        // A data volume with one pod folder and one other folder.
        usbTestWrite(root + "/volB/pod 3/log(5-3-2024)time(0930).csv");
        // One day later than the file above, although both names sort by their day digit, so the
        // order newest first differs from the order by name.
        usbTestWrite(root + "/volB/pod 3/log(6-3-2024)time(1015).csv");
        usbTestWrite(root + "/volB/pod 3/readme.txt");
        usbTestWrite(root + "/volB/photos/a.jpg");
        // A volume without a label whose configuration names the player.
        usbTestWrite(root + "/volC/config.txt", "Player_Number = 9 ; log_interval=200\n=5\nbare\r\nplayer_number=7\n");
        // Has no seconds, so the name gives no date and the scanner must fall back to the
        // modification time.
        usbTestWrite(root + "/volC/20240315_1430.bin");
        // A fixed drive laid out as a pod: never read.
        usbTestWrite(root + "/volD/config.txt", "player_number=4\n");
        usbTestWrite(root + "/volD/20240101_000000.bin");
        // A volume whose "config.txt" is too large to be a pod's.
        usbTestWrite(root + "/volE/config.txt", "player_number=5\n" + QByteArray(100 * 1024, '#'));
    }

    // Labels and flags are set so that each volume takes another path: "DATA" is no pod name and
    // sends the scan into the folders, "POD 4" is a pod name on a fixed drive, and "POD 9" is a
    // pod name whose folder does not exist.
    std::vector<UsbVolume> volumes() const {
        return {{root + "/volA", QStringLiteral("pod 12"), true},
                {root + "/volB", QStringLiteral("DATA"), true},
                {root + "/volC", std::nullopt, true},
                {root + "/volD", QStringLiteral("POD 4"), false},
                {root + "/volE", QStringLiteral("CAM"), true},
                {root + "/missing", QStringLiteral("POD 9"), true}};
    }

    // Deletes the tree when the fixture is destroyed, after each test.
    QTemporaryDir dir;
    QString root;
};

// Three devices remain of six volumes: volA by its label, "pod 3" inside volB, and volC by its
// configuration. volE drops out because its configuration is over the cap and it has neither
// recordings nor a pod name.
TEST_F(UsbPodScannerTreeTest, RemovablePodVolumesOnly) {
    const std::vector<UsbVolume> vols = volumes();
    const UsbScanResult r =
        test::runTask(UsbPodScanner::scanVolumes({}, [vols]() { return vols; }));
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.devices.size(), 3u);

    const UsbPodDevice& a = r.devices[0];
    EXPECT_EQ(a.name, "POD 12");
    EXPECT_EQ(a.path, root + "/volA");
    // The recording lies two levels down; the deeper search runs because the label alone already
    // makes the volume a pod.
    ASSERT_EQ(a.files.size(), 1u);
    EXPECT_EQ(a.files[0].fileName, "20240315_143000.BIN");
    EXPECT_EQ(a.files[0].sizeBytes, 300);
    EXPECT_EQ(a.files[0].time, "14:30");
    EXPECT_FALSE(a.config);

    const UsbPodDevice& b = r.devices[1];
    EXPECT_EQ(b.name, "POD 3");
    EXPECT_EQ(b.path, root + "/volB/pod 3");
    ASSERT_EQ(b.files.size(), 2u); // readme.txt is not a recording
    EXPECT_EQ(b.files[0].fileName, "log(6-3-2024)time(1015).csv"); // newest first
    EXPECT_EQ(b.files[1].fileName, "log(5-3-2024)time(0930).csv");

    const UsbPodDevice& c = r.devices[2];
    EXPECT_EQ(c.name, "Player 7"); // the later player_number wins
    ASSERT_TRUE(c.config);
    EXPECT_EQ(c.config->logInterval(), 200);
    ASSERT_EQ(c.files.size(), 1u);
    // The modification time varies from run to run, so only the length of "HH:mm" can be checked.
    EXPECT_EQ(c.files[0].time.size(), 5); // from the modification time
}

// The file has 16 + 102400 = 102416 bytes: over the default cap of 65536, under the 204800 given
// in the second call. The last check covers a folder without the file.
TEST_F(UsbPodScannerTreeTest, ConfigSizeCap) {
    EXPECT_FALSE(UsbPodScanner::readConfigTxt(root + "/volE"));
    const auto big = UsbPodScanner::readConfigTxt(root + "/volE", 200 * 1024);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->playerNumber(), 5);
    EXPECT_FALSE(UsbPodScanner::readConfigTxt(root + "/volA"));
}

TEST_F(UsbPodScannerTreeTest, ChosenFolder) {
    const UsbScanResult volB = test::runTask(UsbPodScanner::scanDirectory(root + "/volB"));
    ASSERT_FALSE(volB.error);
    // volB has no sign of a pod itself and photos holds no recording, which leaves one folder.
    ASSERT_EQ(volB.devices.size(), 1u);
    EXPECT_EQ(volB.devices[0].name, "POD 3");
    // A chosen folder is read whatever its drive.
    const UsbScanResult volD = test::runTask(UsbPodScanner::scanDirectory(root + "/volD/"));
    ASSERT_EQ(volD.devices.size(), 1u);
    EXPECT_EQ(volD.devices[0].name, "Player 4");
    // The path was given with a trailing slash and comes back without it.
    EXPECT_EQ(volD.devices[0].path, root + "/volD");
    const UsbScanResult missing = test::runTask(UsbPodScanner::scanDirectory(root + "/nothing"));
    EXPECT_TRUE(missing.devices.empty());
    EXPECT_EQ(missing.error, "Directory not found: " + root + "/nothing");
}

// The variable belongs to the whole process, so it is unset at the end to keep it from later
// tests.
TEST_F(UsbPodScannerTreeTest, PodVolumeSettingStandsInForTheMountedDrives) {
    struct Case {
        const char* name;
        QString folder;
        size_t devices;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"a folder of pod folders", root + "/volB", 1, std::nullopt},
        {"a pod folder itself", root + "/volC", 1, std::nullopt},
        {"a missing folder", root + "/nothing", 0, "Directory not found: " + root + "/nothing"},
    };
    for (const auto& c : cases) {
        qputenv("KV_POD_VOLUME", c.folder.toLocal8Bit());
        ASSERT_EQ(UsbPodScanner::podVolumeSetting(), c.folder) << c.name;
        const UsbScanResult r = test::runTask(UsbPodScanner::scanVolumes());
        EXPECT_EQ(r.devices.size(), c.devices) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // A source given by the caller is read as it is.
    const std::vector<UsbVolume> vols = volumes();
    // The setting still names the missing folder of the last case, so three devices show that the
    // given source won.
    EXPECT_EQ(test::runTask(UsbPodScanner::scanVolumes({}, [vols]() { return vols; })).devices.size(), 3u);
    // An empty value and an unset variable must both count as no folder.
    qputenv("KV_POD_VOLUME", "");
    EXPECT_FALSE(UsbPodScanner::podVolumeSetting());
    qunsetenv("KV_POD_VOLUME");
    EXPECT_FALSE(UsbPodScanner::podVolumeSetting());
}

TEST_F(UsbPodScannerTreeTest, TimeOut) {
    // A volume list that hangs (as a stuck drive would): the scan gives up on its own.
    const UsbScanResult stuck = test::runTask(UsbPodScanner::scanVolumes({.timeoutMs = 100}, []() {
        // Sleeps well past the limit: the wait gives up after about 100 + 250 = 350 ms while the
        // worker sleeps on.
        QThread::msleep(1500);
        return std::vector<UsbVolume>{};
    }));
    EXPECT_TRUE(stuck.devices.empty());
    EXPECT_EQ(stuck.error, "Scan timed out after 100 ms");
    // The deadline is also checked between the steps of the walk.
    const UsbScanResult late = UsbPodScanner::scanVolumesNow(volumes(), {.timeoutMs = -1});
    // With -1 even an elapsed time of 0 is too long, so the first check, on volA, throws before
    // anything is found.
    EXPECT_TRUE(late.devices.empty());
    EXPECT_EQ(late.error, "Scan timed out after -1 ms");
}

// Builds a small copy of the sys layout: real device folders, and links to them under class/block.
TEST(UsbPodScannerTest, RemovableFlagFromSys) {
    QTemporaryDir sys;
    const QString s = sys.path();
    usbTestWrite(s + "/devices/usb1/block/sdb/removable", "1\n");
    // The partition folder gets no flag file, so the answer must come from the disk above it.
    QDir().mkpath(s + "/devices/usb1/block/sdb/sdb1");
    usbTestWrite(s + "/devices/pci0/block/nvme0n1/removable", "0\n");
    QDir().mkpath(s + "/devices/pci0/block/nvme0n1/nvme0n1p1");
    QDir().mkpath(s + "/class/block");
    ASSERT_TRUE(QFile::link(s + "/devices/usb1/block/sdb/sdb1", s + "/class/block/sdb1"));
    ASSERT_TRUE(QFile::link(s + "/devices/usb1/block/sdb", s + "/class/block/sdb"));
    ASSERT_TRUE(QFile::link(s + "/devices/pci0/block/nvme0n1/nvme0n1p1", s + "/class/block/nvme0n1p1"));
    // "sdz9" has no entry under class/block; "tmpfs" and "server:/share" fail earlier because they
    // do not start with "/dev/".
    struct Case {
        const char* device;
        bool removable;
    } cases[] = {{"/dev/sdb1", true}, {"/dev/sdb", true}, {"/dev/nvme0n1p1", false},
                 {"/dev/sdz9", false}, {"tmpfs", false}, {"server:/share", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(UsbPodScanner::isRemovableDevice(c.device, s), c.removable);
    }
}

} // namespace
} // namespace kv
