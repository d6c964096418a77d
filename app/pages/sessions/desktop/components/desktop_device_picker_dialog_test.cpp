// The device picker driven as a coach would: a fake pod volume folder stands in for the drives,
// the folder and file dialogs are replaced, the pod chooser is the real one.
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/pod_picker_dialog.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/auth_providers.h"
#include "app/providers/pods/pods_provider.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"
#include "platform/testing/widget_actions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {
namespace {

using devserver::test::coachA;
using test::runTask;

// What the replaced platform dialogs answer, and what they were asked.
struct DevicePickerFakes {
    // Unset means that the coach cancelled the dialog. The fakes read both answers at each call,
    // so a test can change them between two clicks.
    std::optional<QString> folder;
    std::optional<QString> file;
    // Grows with each call to either fake, while extensions holds just what the last file dialog
    // was given.
    QStringList titles;
    QStringList extensions;
    bool closePickerWhileOpen = false; // the coach dismisses the picker meanwhile
    // The fake file dialog finds the overlay through this, so it has to be set before
    // closePickerWhileOpen is used; open() does that.
    QWidget* window = nullptr;
};

// One shared instance, because the fakes are plain functions and can hold no state of their own.
// It outlives a test, so SetUp() resets it.
DevicePickerFakes& devicePickerFakes() {
    static DevicePickerFakes f;
    return f;
}

// (Each answer is copied first: co_return moves from what it is given.)
QCoro::Task<std::optional<QString>> devicePickerFakeFolder(const QWidget*, QString title) {
    devicePickerFakes().titles << title;
    std::optional<QString> answer = devicePickerFakes().folder;
    co_return answer;
}

QCoro::Task<std::optional<QString>> devicePickerFakeFile(const QWidget*, QString title, QStringList extensions) {
    DevicePickerFakes& f = devicePickerFakes();
    f.titles << title;
    f.extensions = extensions;
    // The picker is popped before the answer is returned, so its browse step resumes with a valid
    // file although the dialog was dismissed.
    if (f.closePickerWhileOpen) OverlayHost::of(f.window)->maybePop();
    std::optional<QString> answer = f.file;
    co_return answer;
}

// Makes the missing parent folders first. A failed ASSERT leaves this helper alone, not the test
// that called it; the file is flushed and closed when f goes out of scope.
void devicePickerWrite(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test a backend with two pods, a folder of fake drives and the replaced dialogs. A
// test calls open(), acts on the dialog, then calls result(), which uses up that showing; after
// that open() may be called again.
class DesktopDevicePickerTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        ASSERT_TRUE(volume.isValid() && elsewhere.isValid());
        // A pod drive with two recordings and its config, one with a config and no recordings.
        devicePickerWrite(volume.filePath("POD 12345-07/config.txt"), "player_number=7\nlog_interval=100\nbootloader=yes\n");
        // The two recordings add up to 2048 + 100 = 2148 bytes, which the device's row shows as
        // 2.1 KB.
        devicePickerWrite(volume.filePath("POD 12345-07/20240518_140000.bin"), QByteArray(2048, '\1'));
        devicePickerWrite(volume.filePath("POD 12345-07/20240601_093000.bin"), QByteArray(100, '\1'));
        devicePickerWrite(volume.filePath("POD A/config.txt"), "player_number=9\n");
        // Set before open(), because the picker scans the drives as it opens.
        qputenv("KV_POD_VOLUME", volume.path().toLocal8Bit());

        pod7 = insertPod("Pod 07");
        pod12 = insertPod("Pod 12");
        container = std::make_unique<ProviderContainer>();
        // The user is the coach to whom insertPod() gives both pods, so the pod list has them to
        // find.
        container->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));

        // The dialogs are shared by the whole process, so the real ones are kept here and put back
        // in TearDown().
        saved = DevicePickerPlatformDialogs::current();
        DevicePickerPlatformDialogs::current() = {&devicePickerFakeFolder, &devicePickerFakeFile};
        devicePickerFakes() = {};
    }
    void TearDown() override {
        // The window is attached to the container, so it goes first, while the container is still
        // alive.
        window.reset();
        DevicePickerPlatformDialogs::current() = saved;
        qunsetenv("KV_POD_VOLUME");
        container.reset();
        ServiceBackendTest::TearDown();
    }

    // Returns the new pod's id. The check is an EXPECT because gtest's ASSERT macros can't be used
    // in a function that returns a value.
    std::string insertPod(const std::string& name) {
        const Json r = server->execute("mutation($o: pod_insert_input!) { insert_pod_one(object: $o) { id } }",
                                       {{"o", {{"name", name}, {"user_id", coachA}, {"coach_user_id", coachA}}}});
        EXPECT_FALSE(r.contains("errors")) << r.dump();
        return r["data"]["insert_pod_one"]["id"].get<std::string>();
    }

    // The picker open over a themed window, its drive scan done.
    void open(ThemeMode mode = ThemeMode::dark) {
        // A second open() in one test destroys the earlier window here; the container and its
        // providers stay.
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), mode);
        container->attachTo(window.get());
        window->resize(1400, 900);
        window->show();
        QApplication::setActiveWindow(window.get());
        devicePickerFakes().window = window.get();
        // A QCoro task starts running at once, so the dialog comes up here while the unfinished
        // task is kept for result().
        task.emplace(DesktopDevicePickerDialog::show(window.get(), QStringLiteral("Ann Lee")));
        // The condition also stores the pointer it finds, so dialog is set once the wait succeeds.
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = window->findChild<DesktopDevicePickerDialog*>()) != nullptr; }));
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->isScanning(); }, 15000));
        QTest::qWait(200);
    }
    // Moves the task out, so it can be called once for each open(), after the step that closes the
    // picker. An empty result means that it was dismissed.
    std::optional<DevicePickerResult> result() {
        std::optional<DevicePickerResult> r = runTask(std::move(*task));
        task.reset();
        return r;
    }
    // Tests look drives up by name, since the scan's order is not assumed. The place found is also
    // the index into deviceRows(); -1 means that no such device is listed.
    int deviceNamed(const QString& name) const {
        for (size_t i = 0; i < dialog->devices().size(); ++i)
            if (dialog->devices()[i].name == name) return int(i);
        return -1;
    }
    // Saves four pictures, two sizes in two themes, with names such as
    // device_picker_expanded_1400x900_dark. The theme is switched twice for each size, so it ends
    // as it began, and the window gets its first size back.
    void snapshots(const QString& name) {
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->resize(size);
            for (int i = 0; i < 2; ++i) {
                const bool dark = KvTokens::of(window.get()).isDark();
                QTest::qWait(50);
                test::saveSnapshot(window.get(), name + QStringLiteral("_%1x%2_%3").arg(size.width()).arg(size.height())
                                                      .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
                manager->setMode(dark ? ThemeMode::light : ThemeMode::dark);
                // Jumps to the end of the colour change, so that the next picture is not caught
                // between two themes.
                manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
            }
        }
        window->resize(1400, 900);
    }
    // A dismissed chooser may still be a child of the window, so only a visible one counts.
    PodPickerDialog* podPicker() const {
        for (auto* p : window->findChildren<PodPickerDialog*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    // The chooser comes up some time after the click on the browse row, so this waits for it
    // before typing.
    void typeInPodPicker(const QString& text) {
        ASSERT_TRUE(test::waitUntil([&] { return podPicker() != nullptr; }));
        QTest::qWait(200);
        auto* line = qobject_cast<QLineEdit*>(podPicker()->field()->editor());
        QTest::keyClicks(line, text);
        QTest::qWait(250); // the buttons' colour change
    }
    // Waits for the two pods from SetUp(). The list loads in the background, and a file picked
    // before it is there could not be matched to its pod.
    void podsLoaded() {
        ASSERT_TRUE(test::waitUntil([&] { return currentPods(*container).size() == 2; }, 15000));
    }

    QTemporaryDir volume, elsewhere;
    std::string pod7, pod12;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    DesktopDevicePickerDialog* dialog = nullptr;
    std::optional<QCoro::Task<std::optional<DevicePickerResult>>> task;
    DevicePickerPlatformDialogs saved;
};

TEST_F(DesktopDevicePickerTest, ListsThePodDrivesAndChoosesAFileByKeyboard) {
    open();
    EXPECT_EQ(dialog->title(), "ASSIGN POD TO ANN LEE");
    ASSERT_EQ(dialog->devices().size(), 2u);
    ASSERT_EQ(dialog->deviceRows().size(), 2);
    const int pod = deviceNamed(QStringLiteral("POD 12345-07"));
    const int empty = deviceNamed(QStringLiteral("POD A"));
    ASSERT_GE(pod, 0);
    ASSERT_GE(empty, 0);

    // The shortened name, with the full one below; a name without a short form stays as it is.
    DeviceRow* podRow = dialog->deviceRows()[pod];
    EXPECT_EQ(podRow->title(), "Pod 7");
    EXPECT_EQ(podRow->detail(), "POD 12345-07");
    EXPECT_EQ(podRow->subtitle(), "2 files · 2.1 KB");
    DeviceRow* emptyRow = dialog->deviceRows()[empty];
    EXPECT_EQ(emptyRow->title(), "POD A");
    EXPECT_FALSE(emptyRow->detail());
    EXPECT_EQ(emptyRow->subtitle(), "0 files · 0 B");
    EXPECT_FALSE(emptyRow->isActive());
    QStringList chips;
    // Collects the chips of all the rows together: PLAYER 9 comes from POD A, which has a config
    // but no recordings, and the other three from POD 12345-07.
    for (auto* c : dialog->findChildren<KvBadge*>()) chips << c->text();
    EXPECT_TRUE(chips.contains("PLAYER 7") && chips.contains("LOG 100MS") && chips.contains("BOOTLOADER ON") &&
                chips.contains("PLAYER 9"))
        << chips.join(", ").toStdString();
    EXPECT_TRUE(dialog->folderRow()->isActive());

    // A device without files does not open; a click opens the other, a second click closes it.
    test::click(emptyRow);
    EXPECT_FALSE(dialog->expandedIndex());
    test::click(podRow);
    ASSERT_EQ(dialog->expandedIndex(), pod);
    ASSERT_EQ(dialog->fileRows().size(), 2);
    // Some locale data puts a narrow no-break space (U+202F) before AM, so it is turned into a
    // plain space in the copy that title() returns.
    EXPECT_EQ(dialog->fileRows()[0]->title().replace(QChar(0x202f), QLatin1Char(' ')), "Jun 1, 2024 · 9:30 AM"); // newest first
    EXPECT_EQ(dialog->fileRows()[0]->subtitle(), "100 B");
    EXPECT_EQ(dialog->fileRows()[0]->detail(), "20240601_093000.bin");
    snapshots(QStringLiteral("device_picker_expanded"));
    // The row is fetched again, because opening a device rebuilds the section and podRow may no
    // longer exist.
    test::click(dialog->deviceRows()[pod]);
    EXPECT_FALSE(dialog->expandedIndex());
    EXPECT_TRUE(dialog->fileRows().isEmpty());

    // Keyboard: Tab from the close button to the first row, Enter opens it, Down reaches a file,
    // Enter chooses it.
    dialog->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->closeButton(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, dialog->deviceRows()[0]) << (qobject_cast<DeviceRow*>(focused) ? qobject_cast<DeviceRow*>(focused)->title().toStdString() : "other");
    // Either drive may be listed first; when the one with recordings is second, one Down moves to
    // it.
    if (pod != 0) {
        QTest::keyClick(focused, Qt::Key_Down);
        focused = QApplication::focusWidget();
    }
    ASSERT_EQ(focused, dialog->deviceRows()[pod]);
    QTest::keyClick(focused, Qt::Key_Return);
    ASSERT_EQ(dialog->fileRows().size(), 2);
    // Keys go to whatever has the focus now, since opening the device rebuilt the rows. The first
    // Down reaches the June file and the second the May one, so Enter chooses 20240518_140000.bin.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), dialog->fileRows()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    const std::optional<DevicePickerResult> r = result();
    ASSERT_TRUE(r);
    EXPECT_EQ(toString(r->type), "DeviceType.usb");
    EXPECT_EQ(r->deviceName, "POD 12345-07");
    ASSERT_TRUE(r->usbDevice && r->usbFile);
    EXPECT_EQ(r->usbDevice->files.size(), 2u);
    EXPECT_EQ(r->usbFile->fileName, "20240518_140000.bin");
    // These fields belong to a file from disk and stay empty for a USB file.
    EXPECT_FALSE(r->filePath || r->podId || r->podLabel);
}

TEST_F(DesktopDevicePickerTest, AFolderScanReplacesTheListAndSaysWhatItFound) {
    open(ThemeMode::light);
    test::click(dialog->deviceRows()[deviceNamed(QStringLiteral("POD 12345-07"))]);
    ASSERT_TRUE(dialog->expandedIndex());

    struct Case {
        std::optional<QString> folder;
        size_t devices;
        QString text; // of the USB section when no device is listed
    };
    // This folder is never created, so elsewhere exists but is empty and "gone" does not exist:
    // two different messages.
    const QString missing = elsewhere.filePath(QStringLiteral("gone"));
    // The order matters, as each case starts from the list the one before it left. The cancelled
    // case comes first, while the device opened above is still open; the second finds the same two
    // drives, but as a new scan, which closes it.
    const std::vector<Case> cases = {
        {std::nullopt, 2, QString()}, // cancelled: nothing changes
        {volume.path(), 2, QString()},
        {elsewhere.path(), 0, QStringLiteral("No pod files found in:\n") + elsewhere.path()},
        {missing, 0, QStringLiteral("Directory not found: ") + missing},
    };
    // While a folder is read the folder row takes no second scan.
    int scanningStates = 0;
    // Checked inside the signal, because a scan can be over before the test looks again. Changes
    // outside a scan are passed over.
    QObject::connect(dialog, &DesktopDevicePickerDialog::changed, dialog, [&] {
        if (!dialog->isScanning()) return;
        ++scanningStates;
        EXPECT_FALSE(dialog->folderRow()->isActive());
        EXPECT_EQ(dialog->usbSectionText(), "SCANNING USB VOLUMES...");
    });
    for (const Case& c : cases) {
        devicePickerFakes().folder = c.folder;
        const int before = scanningStates;
        test::click(dialog->folderRow());
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->isScanning(); }, 15000));
        // A cancelled dialog never enters the scanning state; a chosen folder enters it exactly
        // once, even when it does not exist.
        EXPECT_EQ(scanningStates - before, c.folder ? 1 : 0);
        EXPECT_EQ(dialog->devices().size(), c.devices) << c.text.toStdString();
        EXPECT_EQ(dialog->usbSectionText(), c.text);
        // The open device stays open only while the list it came from is shown.
        EXPECT_EQ(dialog->expandedIndex().has_value(), !c.folder);
    }
    EXPECT_EQ(devicePickerFakes().titles.front(), "Select Pod Folder");
    QTest::qWait(150);
    snapshots(QStringLiteral("device_picker_folder_missing"));

    // Escape dismisses the picker with nothing.
    QTest::keyClick(dialog->browseRow(), Qt::Key_Escape);
    EXPECT_FALSE(result());
}

TEST_F(DesktopDevicePickerTest, APickedFileTakesItsPodFromTheFolderOrFromTheChooser) {
    open();
    podsLoaded();
    // The folder names the pod.
    devicePickerFakes().file = volume.filePath(QStringLiteral("exports/POD 7/log(18-5-2024)time(1400).csv"));
    // No file was written at this path: the pod comes from the path alone, where the 7 of "POD 7"
    // matches "Pod 07".
    test::click(dialog->browseRow());
    std::optional<DevicePickerResult> r = result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, DeviceType::file);
    EXPECT_EQ(r->deviceName, "log(18-5-2024)time(1400).csv");
    EXPECT_EQ(r->filePath, devicePickerFakes().file);
    EXPECT_EQ(r->podId, QString::fromStdString(pod7));
    EXPECT_FALSE(r->podLabel);
    EXPECT_EQ(devicePickerFakes().titles.back(), "Select pod data file");
    EXPECT_EQ(devicePickerFakes().extensions, (QStringList{"csv", "bin"}));

    // A folder without a number: the chooser asks, with the folder as its hint.
    open();
    podsLoaded();
    devicePickerFakes().file = QStringLiteral("/data/Spare/20240518_140000.bin");
    test::click(dialog->browseRow());
    typeInPodPicker(QStringLiteral("12"));
    QStringList hints;
    for (auto* l : podPicker()->findChildren<KvLabel*>()) hints << l->text();
    EXPECT_TRUE(hints.contains("File location: Spare"));
    // The chooser alone: the picker waits behind its barrier.
    for (int i = 0; i < 2; ++i) {
        const bool dark = KvTokens::of(window.get()).isDark();
        test::saveSnapshot(podPicker(), dark ? QStringLiteral("device_picker_pod_chooser_dark") : QStringLiteral("device_picker_pod_chooser_light"));
        manager->setMode(dark ? ThemeMode::light : ThemeMode::dark);
        manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
        QTest::qWait(50);
    }
    // Enter takes the pod that the typed 12 matches, Pod 12, so the result carries its id and no
    // label.
    QTest::keyClick(qobject_cast<QLineEdit*>(podPicker()->field()->editor()), Qt::Key_Return);
    r = result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->podId, QString::fromStdString(pod12));
    EXPECT_FALSE(r->podLabel);

    // No folder at all; a label that matches no pod goes on as the label. Dismissing the chooser
    // first leaves the picker open.
    open();
    devicePickerFakes().file = QStringLiteral("loose.csv");
    test::click(dialog->browseRow());
    typeInPodPicker(QStringLiteral("Bench"));
    QTest::keyClick(qobject_cast<QLineEdit*>(podPicker()->field()->editor()), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return podPicker() == nullptr; }));
    EXPECT_FALSE(task->isReady());
    test::click(dialog->browseRow());
    typeInPodPicker(QStringLiteral("Bench"));
    // Without a folder there is nothing to hint at, so the chooser shows no location line.
    for (auto* l : podPicker()->findChildren<KvLabel*>()) EXPECT_FALSE(l->text().startsWith("File location"));
    // Confirms with the button this time, where the case before used Enter. "Bench" matches
    // neither pod, so it comes back as a label without an id.
    test::click(podPicker()->primaryButton());
    r = result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->deviceName, "loose.csv");
    EXPECT_FALSE(r->podId);
    EXPECT_EQ(r->podLabel, "Bench");
}

TEST_F(DesktopDevicePickerTest, CancelledOrOverlappedFileDialogsReturnNothing) {
    open();
    // Cancelled: the picker stays as it was.
    devicePickerFakes().file = std::nullopt;
    test::click(dialog->browseRow());
    // Gives a picker that closes by mistake the time to do so before the check.
    QTest::qWait(50);
    EXPECT_FALSE(task->isReady());
    EXPECT_EQ(dialog->devices().size(), 2u);

    // The picker was dismissed while the file dialog was up: nothing comes back.
    devicePickerFakes().file = volume.filePath(QStringLiteral("POD 12345-07/20240518_140000.bin"));
    // The file exists and would be a valid choice, so an empty result can come only from the
    // dismissal.
    devicePickerFakes().closePickerWhileOpen = true;
    test::click(dialog->browseRow());
    EXPECT_FALSE(result());

    // The close button and a click beside the dialog close it with nothing too.
    open();
    test::click(dialog->closeButton());
    EXPECT_FALSE(result());
    open();
    QTest::mouseClick(window.get()->findChild<OverlayRoute*>(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(result());
}

// Needs no window or backend, as these functions are static. Both kinds of slash split a path:
// "D:\20240518_140000.bin" gives "D:", while "/loose.csv" has an empty part before the name and so
// no folder.
TEST(DesktopDevicePickerRules, FolderNamesOfPickedPaths) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("/home/coach/POD 7/log.csv"), QStringLiteral("POD 7")},
        {QStringLiteral("C:\\exports\\POD 3\\20240518_140000.bin"), QStringLiteral("POD 3")},
        {QStringLiteral("D:\\20240518_140000.bin"), QStringLiteral("D:")},
        {QStringLiteral("loose.csv"), std::nullopt},
        {QStringLiteral("/loose.csv"), std::nullopt},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(DesktopDevicePickerDialog::folderNameOf(path), folder) << path.toStdString();

    // A value that is neither yes nor no can't be read, so it gives no chip rather than OFF.
    PodConfig none = PodConfig::parse(QStringLiteral("bootloader=maybe"));
    EXPECT_TRUE(PodConfigChips::labels(none).isEmpty());
    // Entries may be split by semicolons as well as by lines. The chips keep their own order, LOG
    // before BOOTLOADER, although the text names them the other way round.
    EXPECT_EQ(PodConfigChips::labels(PodConfig::parse(QStringLiteral("bootloader=no;log_interval=50"))),
              (QStringList{"LOG 50MS", "BOOTLOADER OFF"}));
}

} // namespace
} // namespace kv
