// The device picker's pod link over the pod holder, the plug-in and a simulated pod: the adapter
// alone, then the real picker listing the pod, its files and downloading one.
#include "app/providers/pod_link/pod_link_files_adapter.h"

#include "app/design_system/overlay_host.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/providers/pod_link/pod_link_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Adds the adapter under test and an optional window to the simulated pod's world; the adapter is
// installed for the picker only by the test that needs it.
class PodLinkFilesTest : public test::SimulatedPodTest {
protected:
    void SetUp() override {
        SimulatedPodTest::SetUp();
        // Held as a member so the notifier has a listener for the whole test.
        keep = container.listen(podNotifierProvider, [](const PodState&) {});
        container.notifier(podNotifierProvider).setTimings(quickTimings());
        link = std::make_shared<PodNotifierLinkFiles>(QStringLiteral("Simulated pod"));
    }
    void TearDown() override {
        // The picker's link is removed and the window destroyed while the container and the
        // simulated pod still exist; the base teardown comes last.
        PodLinkFiles::install(nullptr);
        window.reset();
        SimulatedPodTest::TearDown();
    }
    pod::SimulatedPod::Options podOptions() const override {
        pod::SimulatedPod::Options options;
        options.name = "POD-DEMO";
        return options;
    }
    // A file that cannot be opened gives empty bytes, so the comparison with the log fails instead
    // of crashing.
    QByteArray keptBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ProviderSubscription keep;
    std::shared_ptr<PodNotifierLinkFiles> link;
    std::unique_ptr<QWidget> window;
};

TEST_F(PodLinkFilesTest, ScansListsAndDownloadsAFile) {
    // runTask drives each coroutine to its end, so the steps below run in order on one connection:
    // the id found by the scan serves the list and the download.
    const std::vector<PodLinkPod> pods = test::runTask(link->scan(container));
    ASSERT_EQ(pods.size(), 1u);
    EXPECT_EQ(pods[0].name, "POD-DEMO");
    const QStringList files = test::runTask(link->files(container, pods[0].id));
    EXPECT_EQ(files, QStringList{"LOG_0001.BIN (75.0 KB)"});
    EXPECT_EQ(PodLinkFiles::fileNameOf(files[0]), "LOG_0001.BIN");
    const QString kept = test::runTask(link->download(container, pods[0].id, files[0]));
    // The path must lie in the fixture's temporary folder, which shows that the overridden file
    // store was used and not the default root.
    EXPECT_TRUE(kept.startsWith(dir.path())) << kept.toStdString();
    EXPECT_EQ(keptBytes(kept), log);
    // A write the link refuses is its answer, not a hang.
    pod->failWrites = true;
    // The failed write reaches the adapter as a "Write Error" status, which linkFilesFailed turns
    // into the exception. The pod is still connected, so no new file list is awaited.
    EXPECT_THROW(test::runTask(link->download(container, pods[0].id, QStringLiteral("LOG_0009.BIN (1 KB)"))), PodLinkFilesException);
}

TEST_F(PodLinkFilesTest, ThePickerOffersTheLinkPodAndReturnsTheDownloadedFile) {
    PodLinkFiles::install(link);
    window = std::make_unique<QWidget>();
    auto* manager = new ThemeManager(window.get(), ThemeMode::dark);
    container.attachTo(window.get());
    window->resize(1400, 900);
    window->show();
    QApplication::setActiveWindow(window.get());
    auto task = DesktopDevicePickerDialog::show(window.get(), QStringLiteral("Lucas Turner"));
    DesktopDevicePickerDialog* dialog = nullptr;
    // The dialog is opened by a coroutine, so it is looked up among the window's children until it
    // appears.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = window->findChild<DesktopDevicePickerDialog*>()) != nullptr; }));
    ASSERT_TRUE(dialog->showsPodLink());
    // The rows depend on a real scan through the plug-in, hence the longer limit; on failure the
    // section's own text is printed.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->linkPodRows().isEmpty(); }, 15000)) << dialog->linkSectionText().toStdString();
    EXPECT_EQ(dialog->linkPodRows()[0]->title(), "POD-DEMO");
    EXPECT_EQ(dialog->linkPodRows()[0]->subtitle(), "Simulated pod");
    QTest::qWait(200);
    // Two modes by two sizes give four snapshots. The loop ends in light mode at 1024x768, which
    // is the setup named by the file list snapshot further down.
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light})
        for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            manager->setMode(mode);
            // Jumps the theme change to its end, so the snapshot does not catch colours halfway
            // between the modes.
            manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
            window->resize(size);
            QTest::qWait(50);
            test::saveSnapshot(window.get(), QStringLiteral("device_picker_pod_link_%1_%2x%3")
                                                 .arg(mode == ThemeMode::dark ? "dark" : "light")
                                                 .arg(size.width())
                                                 .arg(size.height()));
        }
    // Choosing the pod makes the picker connect and list its files, which the next wait allows 15
    // s for.
    QTest::mouseClick(dialog->linkPodRows()[0], Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->linkFileRows().isEmpty(); }, 15000)) << dialog->linkSectionText().toStdString();
    EXPECT_EQ(dialog->linkFileRows()[0]->title(), "LOG_0001.BIN");
    EXPECT_EQ(dialog->linkFileRows()[0]->subtitle(), "75.0 KB");
    QTest::qWait(100);
    test::saveSnapshot(window.get(), QStringLiteral("device_picker_pod_link_files_light_1024x768"));
    // Enter on the focused file row downloads it.
    ASSERT_EQ(QApplication::focusWidget(), dialog->linkFileRows()[0]);
    QTest::keyClick(dialog->linkFileRows()[0], Qt::Key_Return);
    // The task from show() finishes once the picker has its result, after the download.
    const std::optional<DevicePickerResult> result = test::runTask(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->type, DeviceType::file);
    EXPECT_EQ(result->deviceName, "LOG_0001.BIN");
    ASSERT_TRUE(result->filePath.has_value());
    // Compares the whole content with the pod's log, not just the name or size.
    EXPECT_EQ(keptBytes(*result->filePath), log);
    EXPECT_FALSE(result->podId.has_value()); // no pod of the coach's is named so: the sync registers it
    EXPECT_EQ(result->podLabel, QStringLiteral("POD-DEMO"));
    // The pod by its link address, the serial its pairing stored.
    ASSERT_TRUE(result->podSerial.has_value());
    EXPECT_EQ(result->podSerial, container.read(podNotifierProvider).connectedDeviceId);
}

} // namespace
} // namespace kv
