// Pairing a pod as the program does it: the pairing page and the scan sheet over the link holder,
// the channel, the plug-in and a simulated pod, storing the pod in the local backend.
#include "app/providers/pod_link/ble_pod_link_adapter.h"

#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_button.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/pod_pairing_page.h"
#include "app/pages/pods/sheets/ble_pod_scan_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/pods/pods_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/services/pod_service.h"
#include "app/services/service_test_support.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/storage/preferences_store.h"
#include "platform/system/app_settings_opener.h"
#include "plugin/core/pod_connector_plugin.h"
#include "plugin/testing/simulated_pod.h"
#include "app/providers/pod_link/pod_notifier.h"

#include <QListView>
#include <QTemporaryDir>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// The text form of the address 0xc47f0e12de01 that startLink gives the simulated pod. The sheet
// selects the device by it and podRows filters device_serial by it, so the two constants must
// change together.
const char* const kDemoSerial = "c4:7f:0e:12:de:01";

// Builds the real chain from page to radio with a simulated pod at the far end. A test calls
// startLink, then openPage, then openSheet or pairThroughTheSheet, since each step uses objects
// the one before created. The navigator and the settings opener are plain members and keep
// counting across pages and links within one test.
class PodPairingTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        AppSettingsOpener::setInstance(&settings);
    }
    // The window goes before the container because its page was built with a reference to it, and
    // the registrar goes before the bus because it holds pointers into it. The static hooks are
    // cleared as well, so that the next test does not find this one's link, messenger or settings
    // opener.
    void TearDown() override {
        window.reset();
        c.reset();
        ble::PodLink::install(nullptr);
        PodConnectorPlatform::useMessenger(nullptr);
        registrar.reset();
        bus.reset();
        AppSettingsOpener::setInstance(nullptr);
        ServiceBackendTest::TearDown();
    }
    // The link with one simulated pod in the given radio state.
    void startLink(pod::PodRadio::State state = pod::PodRadio::State::on, int rssi = -52) {
        bus = std::make_unique<MessageBus>();
        registrar = std::make_unique<PluginRegistrar>(&bus->platform(), &bus->taskRunner());
        pod::SimulatedPod::Options options;
        options.name = "POD-DEMO";
        options.address = 0xc47f0e12de01;
        options.state = state;
        options.rssi = rssi;
        auto radio = std::make_unique<pod::SimulatedPod>(options);
        // Taken before the radio is moved into the plug-in, which owns it from then on. The
        // pointer is for steering the pod from a test and is good only while the plug-in lives.
        pod = radio.get();
        registrar->addPlugin(std::make_unique<PodConnectorPlugin>(registrar.get(), std::move(radio)));
        // The plug-in sits on the platform side of the bus and the application code on the other,
        // so calls and events cross the channel as messages.
        PodConnectorPlatform::useMessenger(&bus->application());
        c = std::make_unique<ProviderContainer>();
        auto prefs = std::make_shared<InMemoryPreferencesStore>();
        // Both overrides are set before the listens below first read the providers. Preferences
        // start empty with each link, and pod files go to the fixture's temporary directory.
        c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                      [prefs](Ref&) -> std::shared_ptr<PreferencesStore> { return prefs; }, Lifetime::keepAlive));
        auto store = std::make_shared<LocalPodFileStore>(dir.path());
        c->overrideWith(podFileStoreProvider, Provider<std::shared_ptr<PodFileStore>>(
                                                  [store](Ref&) -> std::shared_ptr<PodFileStore> { return store; }, Lifetime::keepAlive));
        // The callbacks do nothing. The subscriptions are stored in the fixture so that both
        // providers stay listened to while pages and sheets come and go.
        keepLink = c->listen(podNotifierProvider, [](const PodState&) {});
        keepPods = c->listen(podProvider, [](const auto&) {});
        PodNotifier::Timings t;
        // Shortened so that a scan ends after 600 ms and a connect wait after 1.5 s, well inside
        // the 10 s that the tests allow for each step.
        t.scan = Duration::fromMilliseconds(600);
        t.connectWait = Duration::fromMilliseconds(1500);
        t.settingsDelay = Duration::fromMilliseconds(50);
        t.settingsTimeout = Duration::fromMilliseconds(200);
        c->notifier(podNotifierProvider).setTimings(t);
        ble::PodLink::install(std::make_shared<PodNotifierBleLink>());
        // Pairing runs as coachA; the stored row is later checked for this id in coach_user_id and
        // user_id.
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    }
    // To open a second page, reset the window first: the assignment below builds the new window
    // before it destroys the old one. The navigator is shared, so backs goes on counting from page
    // to page.
    PodPairingPage* openPage(QSize size = QSize(1400, 900)) {
        page = new PodPairingPage(*c, nav);
        window = std::make_unique<test::PageWindow>(page, size.width(), size.height());
        c->attachTo(window->window.get());
        return page;
    }
    // Starts showScanSheet without waiting for its result, because the sheet has to be operated
    // while that task is still running. Gives null when no sheet appears, so callers check it. The
    // check is an EXPECT since ASSERT cannot be used in a function that returns a value.
    BlePodScanSheet* openSheet() {
        spawn(page->showScanSheet(), "test.sheet");
        BlePodScanSheet* sheet = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (sheet = window->window->findChild<BlePodScanSheet*>()) != nullptr; }));
        return sheet;
    }
    // Scan, pick POD-DEMO, Connect: the sheet closes and the page pairs.
    void pairThroughTheSheet() {
        // A failed ASSERT in here leaves only this helper, and the test body carries on to its own
        // checks.
        BlePodScanSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return sheet->area() == BlePodScanSheet::Area::devices; }, 10000)) << sheet->statusText().toStdString();
        sheet->selectDevice(QString::fromLatin1(kDemoSerial));
        ASSERT_TRUE(sheet->connectButton()->isActive());
        // Turns null when the sheet is destroyed, so the wait below sees the sheet gone and not
        // merely hidden. Pairing may still be running at that point; callers wait for backs or a
        // snackbar.
        QPointer<BlePodScanSheet> alive(sheet);
        sheet->connectButton()->activate();
        ASSERT_TRUE(test::waitUntil([&] { return !alive; }, 10000));
    }
    // <name>_<w>x<h>_<theme> of the target (the window when none) at both sizes.
    void bothSizes(const QString& name, QWidget* target = nullptr) {
        // Hides a leftover snackbar so it does not end up in the pictures. Read snack() before
        // calling this, not after.
        if (auto* m = SnackbarMessenger::of(window->window.get())) m->hideCurrent();
        // The window keeps the last size, 1024x768, when the loop ends. The settle between resize
        // and snapshot gives the layout time to follow.
        for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->window->resize(size);
            test::settle(4);
            window->snapshots(name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()), target);
        }
    }
    // Empty while there is no messenger or no snackbar, so a wait can poll it from the start.
    QString snack() {
        auto* m = SnackbarMessenger::of(page);
        return m && m->current() ? m->current()->message() : QString();
    }
    // Filters by serial alone, so another coach's row with the same serial counts too.
    Json podRows() { return adminRows("pod", "id name device_serial linked user_id coach_user_id", {{"device_serial", {{"_eq", kDemoSerial}}}}); }

    QTemporaryDir dir;
    std::unique_ptr<MessageBus> bus;
    std::unique_ptr<PluginRegistrar> registrar;
    pod::SimulatedPod* pod = nullptr;
    std::unique_ptr<ProviderContainer> c;
    ProviderSubscription keepLink, keepPods;
    RecordingAppSettingsOpener settings;
    PodPairingPage* page = nullptr;
    std::unique_ptr<test::PageWindow> window;
    test::RecordingNavigator nav;
    int& backs = nav.backs;
};

// One run through three pairings on the same link, each building on the row the previous one left:
// create, recognise, relink. The id kept from the first pairing proves at the end that the row was
// reused and not replaced. backs rises by one per successful pairing, hence 1, 2 and 3.
TEST_F(PodPairingTest, PairsThenKnowsThePodThenRelinksTheSameRow) {
    startLink();
    openPage();
    bothSizes(QStringLiteral("pod_pairing"));
    pairThroughTheSheet();
    ASSERT_TRUE(test::waitUntil([&] { return backs == 1; }, 10000)) << snack().toStdString();
    EXPECT_EQ(snack(), "Pod \"POD-DEMO\" paired successfully");
    Json rows = podRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "POD-DEMO");
    EXPECT_EQ(rows[0]["linked"], true);
    EXPECT_EQ(rows[0]["coach_user_id"], coachA);
    const std::string id = rows[0]["id"];
    // Connected: a page opened now shows the card and the status twice; the pod stays connected.
    window.reset();
    openPage();
    EXPECT_TRUE(page->showsConnectedCard());
    EXPECT_FALSE(page->statusBlockText().isEmpty());
    bothSizes(QStringLiteral("pod_pairing_connected"));

    // Again: already paired, nothing created.
    pairThroughTheSheet();
    ASSERT_TRUE(test::waitUntil([&] { return backs == 2; }, 10000)) << snack().toStdString();
    EXPECT_EQ(snack(), "This pod is already paired to your account");
    EXPECT_EQ(podRows().size(), 1u);

    // Unlinked, the pod stays the coach's; pairing links that row again.
    run(c->notifier(podProvider).unlinkPod(QString::fromStdString(id)));
    EXPECT_EQ(podRows()[0]["linked"], false);
    pairThroughTheSheet();
    ASSERT_TRUE(test::waitUntil([&] { return backs == 3; }, 10000)) << snack().toStdString();
    rows = podRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], id);
    EXPECT_EQ(rows[0]["linked"], true);
    EXPECT_EQ(rows[0]["user_id"], coachA);
}

// Two ways to fail: the serial belongs to coachB, and the backend refuses a signed-out user. In
// both the page must leave its pairing state, and in the first it must also not navigate back.
TEST_F(PodPairingTest, AnotherCoachsSerialAndAFailedCheckCreateNothing) {
    startLink();
    // Written straight to the backend, so the application meets the row only when it tries to
    // pair.
    insertRow("pod", {{"name", "Theirs"}, {"device_serial", kDemoSerial}, {"coach_user_id", coachB}, {"user_id", coachB}, {"linked", true}});
    openPage();
    pairThroughTheSheet();
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Failed to pair pod"); }, 10000)) << snack().toStdString();
    EXPECT_EQ(snack(), "Failed to pair pod: This serial number is already registered");
    EXPECT_FALSE(page->isPairing());
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(podRows().size(), 1u);

    // The backend cannot be asked: pairing stops with the reason, nothing stored.
    seed(R"G(mutation { delete_pod(where: {}) { affected_rows } })G");
    // The handler is called directly with the id and name of the device, and run waits for it to
    // end, so the snackbar can be read at once. With the foreign row deleted beforehand, zero rows
    // at the end means that nothing was created.
    signOut();
    run(page->handlePairDevice(QVariantMap{{"id", QString::fromLatin1(kDemoSerial)}, {"name", "POD-DEMO"}}));
    EXPECT_TRUE(snack().startsWith("Failed to pair pod: ")) << snack().toStdString();
    EXPECT_FALSE(page->isPairing());
    EXPECT_EQ(podRows().size(), 0u);
}

// Each case builds its own link, because the radio state is an option of the simulated pod given
// at construction.
TEST_F(PodPairingTest, TheDeviceAreaFollowsTheRadio) {
    struct Case {
        pod::PodRadio::State state;
        BlePodScanSheet::Area area;
        const char* title;
    };
    const Case cases[] = {{pod::PodRadio::State::off, BlePodScanSheet::Area::bluetoothOff, "Bluetooth is Turned Off"},
                          {pod::PodRadio::State::unavailable, BlePodScanSheet::Area::unavailable, "Bluetooth Not Available"}};
    for (const Case& cs : cases) {
        startLink(cs.state);
        openPage();
        BlePodScanSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return sheet->area() == cs.area; }, 5000)) << sheet->statusText().toStdString();
        EXPECT_EQ(sheet->areaTexts().value(0), cs.title);
        EXPECT_EQ(sheet->scanButton()->label(), "Scan");
        if (cs.state == pod::PodRadio::State::off) {
            bothSizes(QStringLiteral("pod_scan_sheet_off"), sheet);
            auto* open = sheet->areaView()->findChild<QWidget*>(QStringLiteral("openSettings"));
            ASSERT_NE(open, nullptr);
            static_cast<KvButtonBase*>(open)->activate();
            // The opener is shared by both cases, but only the "off" case presses the button, so
            // exactly one call is expected.
            EXPECT_EQ(settings.opened, 1);
        }
        // A full teardown per case. Without it the next startLink would replace the bus while the
        // old registrar still points into it. TearDown repeats these resets after the loop, which
        // does nothing on null pointers.
        window.reset();
        ble::PodLink::install(nullptr);
        PodConnectorPlatform::useMessenger(nullptr);
        c.reset();
        registrar.reset();
        bus.reset();
    }
}

// Needs no link, page or sheet: areaFor and rssiColor are static and are fed by hand. The table
// fixes the priority: radio and permission statuses win even with a device listed, found devices
// win over a running scan, and letter case does not matter.
TEST_F(PodPairingTest, StatusTextsPickTheAreaWhateverTheDevices) {
    const QVariantMap device{{"id", "aa"}, {"name", "POD-1"}, {"rssi", -60}};
    struct Case {
        const char* status;
        bool scanning;
        bool devices;
        BlePodScanSheet::Area area;
    };
    const Case cases[] = {
        {"Bluetooth Off", false, true, BlePodScanSheet::Area::bluetoothOff},
        {"BLUETOOTH OFF", false, false, BlePodScanSheet::Area::bluetoothOff},
        {"Bluetooth Unauthorized", false, true, BlePodScanSheet::Area::permission},
        {"Bluetooth Unavailable", false, false, BlePodScanSheet::Area::unavailable},
        {"Permissions Denied", false, true, BlePodScanSheet::Area::permission},
        {"Location permission denied", false, false, BlePodScanSheet::Area::permission},
        {"Scanning...", true, false, BlePodScanSheet::Area::scanning},
        {"Scan Complete", false, false, BlePodScanSheet::Area::noPods},
        {"Scanning...", true, true, BlePodScanSheet::Area::devices},
    };
    for (const Case& cs : cases) {
        ble::PodLinkState s;
        s.statusMessage = QString::fromLatin1(cs.status);
        s.isScanning = cs.scanning;
        if (cs.devices) s.scannedDevices = {device};
        EXPECT_EQ(BlePodScanSheet::areaFor(s), cs.area) << cs.status;
    }
    // Both sides of each limit: -50 is still green and -51 amber, -70 is still amber and -71 red.
    const std::pair<int, KvColor> rssi[] = {{-50, KvColor::green}, {-51, KvColor::amber}, {-70, KvColor::amber}, {-71, KvColor::red}};
    for (const auto& [dbm, color] : rssi) EXPECT_EQ(BlePodScanSheet::rssiColor(dbm), color) << dbm;
}

TEST_F(PodPairingTest, AFailedConnectKeepsTheSheetAndDismissingGivesNothing) {
    startLink();
    // Set after startLink, which creates the pod, and before the connect that is to fail.
    pod->connectFailure = pod::PodRadio::ConnectResult::failed;
    openPage();
    BlePodScanSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->area() == BlePodScanSheet::Area::devices; }, 10000));
    EXPECT_FALSE(sheet->footer()->isVisible());
    sheet->selectDevice(QString::fromLatin1(kDemoSerial));
    EXPECT_TRUE(sheet->footer()->isVisible());
    bothSizes(QStringLiteral("pod_scan_sheet_devices"), sheet);
    // Awaited directly instead of pressing the button, so the snackbar and sheet state are final
    // when the checks run. The selection must survive the failure, which lets the user try again
    // without picking the pod anew.
    run(sheet->handleConnect(QString::fromLatin1(kDemoSerial)));
    EXPECT_TRUE(snack().startsWith("Couldn't connect to the pod. Connect Error")) << snack().toStdString();
    EXPECT_FALSE(sheet->isConnecting());
    EXPECT_EQ(sheet->selectedId(), QString::fromLatin1(kDemoSerial));
    EXPECT_EQ(sheet->connectButton()->label(), "Connect");
    // Closed without a connection: the page stays as it was, nothing stored.
    QPointer<BlePodScanSheet> alive(sheet);
    static_cast<KvButtonBase*>(sheet->findChild<QWidget*>(QStringLiteral("scanSheetClose")))->activate();
    // Accepts a sheet that is deleted as well as one that is only hidden.
    ASSERT_TRUE(test::waitUntil([&] { return !alive || !alive->isVisible(); }));
    // Gives the page time to react to the dismissal; otherwise the checks that nothing happened
    // could pass too early.
    test::settle(3);
    EXPECT_FALSE(page->isPairing());
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(podRows().size(), 0u);
}

} // namespace
} // namespace kv
