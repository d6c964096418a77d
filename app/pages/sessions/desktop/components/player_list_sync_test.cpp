/*
 * Runs PlayerListSync against a test backend and checks both what the coach would see and what
 * ends up in the database. The fixture builds one session whose four players wear known jersey
 * numbers, and puts a picker with a ready answer in place of the source dialog. Tests tap a
 * player, let the event loop run until the sync has left the state or a sheet or dialog is up, and
 * then compare stored rows, the snackbar text, the opened players and the progress entries. The
 * clock, the time zone and the sync options are set before a sync starts, because the sync reads
 * them while it runs.
 */
#include "app/pages/sessions/desktop/components/player_list_sync.h"
#include "platform/testing/test_output.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/sheets/assign_pods_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/desktop_sync_service.h"
#include "app/services/session_data_test_support.h"
#include "app/services/usb_pod_scanner.h"
#include "devserver/demo_data.h"
#include "platform/base/clock.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/scoped_time_zone.h"

#include <optional>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <time.h>

namespace kv {
namespace {

using test::runTask;

QString playerSyncTestText(const std::string& s) { return QString::fromStdString(s); }

// The picker's answer, as the dialog would give it.
QCoro::Task<std::optional<DevicePickerResult>> playerSyncTestPicked(std::optional<DevicePickerResult> result) {
    // Nothing is awaited, so the task is finished when the call returns. A tap therefore runs on
    // past the picker in the same call, and several tests read the state or the snackbar right
    // after the tap without waiting.
    co_return result;
}

// Session, coach, playerA, playerB, cloud and server are inherited from the base fixture; Cat and
// Dan are added here so that a shared jersey number can be tested.
class PlayerListSyncTest : public test::SessionBackendTest {
protected:
    void SetUp() override {
        SessionBackendTest::SetUp();
        // The log's file name gives a day and a time but no zone, while the session times end in
        // Z. A fixed UTC zone lets the two line up on every machine.
        zone.emplace("UTC");
        // 16:00 on the day of the session and of the log, so both lie in the past of the same day.
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::utc(2024, 5, 18, 16)));
        // A fatal failure in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with members that were never filled.
        ASSERT_TRUE(volumeRoot.isValid());
        // The sample log runs 06:53:10 to 07:03:09; the session records 06:55 to 06:57.
        seed("mutation($id: uuid!) { update_sessions(where: {id: {_eq: $id}}, _set: {date: \"2024-05-18T06:00:00Z\", "
             "start_time: \"2024-05-18T06:55:00Z\", end_time: \"2024-05-18T06:57:00Z\", activity: \"training\"}) "
             "{ affected_rows } }",
             {{"id", session}});
        // Ann wears 7, Ben 9; Cat (not in the session) and Dan share 11.
        const std::string team = insert("teams", {{"name", "Firsts"}, {"coach_user_id", coach}});
        playerC = insert("players", {{"first_name", "Cat"}, {"coach_id", coach}});
        playerD = insert("players", {{"first_name", "Dan"}, {"coach_id", coach}});
        // The empty filter matches every player, so this has to come after Cat and Dan are
        // inserted.
        seed("mutation { update_players(where: {}, _set: {is_managed: true}) { affected_rows } }");
        const std::vector<std::pair<std::string, std::string>> jerseys = {
            {playerA, "7"}, {playerB, "9"}, {playerC, "11"}, {playerD, "11"}};
        for (const auto& [player, number] : jerseys)
            insert("team_players", {{"team_id", team}, {"player_id", player}, {"jersey_number", number}});
        // Ties the team to the session, which makes the numbers stored above jersey numbers of
        // this session's team.
        insert("session_teams", {{"session_id", session}, {"team_id", team}});

        UserModel u;
        u.id = playerSyncTestText(coach);
        // The user is set before the session context is first listened to, so its load starts with
        // the coach signed in.
        container.notifier(userStateProvider).set(u);
        // The subscription is kept in a member so that the context stays listened to for the whole
        // test. The sync takes the session record from that holder, and a sync without a record
        // ends in "Session not loaded".
        contextWatch = container.listen(sessionContextProvider(sid()), [](const AsyncValue<SessionModel>&) {});
        ASSERT_TRUE(test::waitUntil([&] { return container.read(sessionContextProvider(sid())).hasValue(); }));

        window = std::make_unique<test::Window>(1400, 900);
        section = window->add(new QWidget);
        section->setFixedSize(600, 300);
        sync = std::make_unique<PlayerListSync>(container, sid(), section);
        // The connection has no context object and lasts until the sync is destroyed, which
        // TearDown does before the vector it fills goes away.
        QObject::connect(sync.get(), &PlayerListSync::playerOpened, [this](const QString& id) { opened.push_back(id); });
        syncOptions.rawStore = cloud->store;
        // Preferences in memory start empty, so nothing one test leaves there can change the sync
        // of the next.
        syncOptions.preferences = std::make_shared<InMemoryPreferencesStore>();
        // The options are copied when the provider builds its value, so a test that wants other
        // options has to set syncOptions before its first sync.
        container.overrideWith(desktopSyncOptionsProvider, Provider<std::shared_ptr<const DesktopSyncOptions>>([this](Ref&) {
            return std::make_shared<const DesktopSyncOptions>(syncOptions);
        }));
        // 30 ms in place of the default 5 s lets a test wait for the clean-up itself; the failure
        // test raises it to an hour to keep the entry.
        sync->setProgressClearDelay(std::chrono::milliseconds(30));
    }
    void TearDown() override {
        // The sync goes first because it refers to the container and the section, then the window
        // that holds the section, then the subscription. Clock and zone apply to the whole process
        // and are put back before the base fixture ends.
        sync.reset();
        window.reset();
        contextWatch.close();
        Clock::setInstance(nullptr);
        zone.reset();
        SessionBackendTest::TearDown();
    }

    QString sid() const { return playerSyncTestText(session); }
    // Static because it serves as the default argument of fileSource, where a non-static member
    // could not be called.
    static QByteArray sampleLog() {
        QFile f(test::sourcePath("app/services/assets/data/korvane_export.csv"));
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns one. The other helpers follow the same rule.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // A pod volume "POD 7" whose configuration names the jersey number (none: no config).
    DevicePickerResult usbSource(std::optional<int> jersey) {
        // The same directory is used by each call, so a second call in one test has to undo what
        // the first one wrote: the log is truncated and the config removed.
        const QString path = volumeRoot.filePath(QStringLiteral("POD 7"));
        QDir().mkpath(path);
        // The name carries day and start time: 18-5-2024 and 0653 fit the sample's first entry at
        // 06:53:10.
        QFile log(path + QStringLiteral("/log(18-5-2024)time(0653).csv"));
        EXPECT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(sampleLog());
        log.close();
        // Without this, usbSource(std::nullopt) after usbSource(9) would still report number 9.
        // Removing a file that is not there does no harm.
        QFile::remove(path + QStringLiteral("/config.txt"));
        if (jersey) {
            // The file closes at the end of this block, so its text is on disk before the scan
            // below reads it. For jersey 7 the line is "player_number=7".
            QFile config(path + QStringLiteral("/config.txt"));
            EXPECT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(QStringLiteral("player_number=%1\n").arg(*jersey).toUtf8());
        }
        // The device comes from the real scanner and not from fields filled by hand, so the tests
        // also cover how name, log and config are read from a volume.
        const UsbScanResult scan = runTask(UsbPodScanner::scanDirectory(path));
        EXPECT_EQ(scan.devices.size(), 1u);
        DevicePickerResult r;
        r.type = DeviceType::usb;
        // The count above is only an EXPECT, so the code goes on with no device; front() on an
        // empty vector would be undefined.
        r.deviceName = scan.devices.empty() ? QString() : scan.devices.front().name;
        if (!scan.devices.empty()) r.usbDevice = scan.devices.front();
        return r;
    }
    DevicePickerResult fileSource(const QByteArray& bytes = sampleLog()) {
        // The path is the same for each call, so a later call replaces the content. The stream
        // closes when the function returns, before a sync can open the file.
        const QString path = volumeRoot.filePath(QStringLiteral("RUN.CSV"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        DevicePickerResult r;
        r.type = DeviceType::file;
        r.deviceName = QStringLiteral("RUN.CSV");
        r.filePath = path;
        r.podLabel = QStringLiteral("Pod 4");
        return r;
    }
    void pick(std::optional<DevicePickerResult> result) {
        // The answer is captured by value and given again on each tap until pick is called anew,
        // which lets one test import the same file several times.
        sync->setDevicePicker([this, result](const QWidget*, QString name) {
            ++picks;
            pickedFor = name;
            return playerSyncTestPicked(result);
        });
    }
    // With withData the player carries a row whose id "row" exists in no table; it only makes the
    // list entry look like that of a player with data.
    MergedPlayer player(const std::string& id, const QString& name, bool withData = false) {
        MergedPlayer p;
        p.playerId = playerSyncTestText(id);
        p.displayName = name;
        if (withData) {
            SessionDataModel row;
            row.id = QStringLiteral("row");
            p.sessionData = row;
        }
        return p;
    }
    // This turns true only while the section is shown. After the section is hidden the player
    // stays in syncingPlayers, so such a test has to wait for something else.
    bool idle() const { return sync->state().syncingPlayers.empty(); }
    QString message() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }
    // Asks the database directly and not the app's providers, so it shows what was really stored,
    // whatever the list believes.
    Json rowsOf(const std::string& player) {
        return adminQuery("query($s: uuid!, $p: uuid!) { session_data(where: {session_id: {_eq: $s}, player_id: {_eq: $p}}) "
                          "{ id pod_id pod_label source_filename } }",
                          {{"s", session}, {"p", player}})["session_data"];
    }
    QList<OverlayRoute*> routes() const { return OverlayHost::of(window->get())->routes(); }
    OverlayRoute* topRoute() const {
        // Walks from the newest route down and passes over closed ones, which can still be in the
        // list after closeWith.
        const QList<OverlayRoute*> r = routes();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (*it && !(*it)->isClosed()) return *it;
        return nullptr;
    }
    // Null while no sheet is on top, so it can be polled with waitUntil as well as read.
    AssignPodsSheet* openSheet() const {
        OverlayRoute* r = topRoute();
        return r ? qobject_cast<AssignPodsSheet*>(r->content()) : nullptr;
    }
    KvDialog* resyncDialog() const {
        OverlayRoute* r = topRoute();
        auto* d = r ? qobject_cast<KvDialog*>(r->content()) : nullptr;
        // The object name tells the resync question from another KvDialog that might be on top.
        return d && d->objectName() == QStringLiteral("resyncConfirmation") ? d : nullptr;
    }
    static QWidget* byAccessibleName(QWidget* root, const QString& name) {
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->accessibleName() == name && w->isVisible()) return w;
        return nullptr;
    }
    static KvButton* buttonLabelled(QWidget* root, const QString& label) {
        for (KvButton* b : root->findChildren<KvButton*>())
            if (b->shownLabel() == label) return b;
        return nullptr;
    }

    // Declared first and so destroyed last, after the subscription, the window and the sync that
    // depend on it.
    ProviderContainer container;
    ProviderSubscription contextWatch;
    QTemporaryDir volumeRoot;
    std::unique_ptr<test::Window> window;
    QWidget* section = nullptr;
    std::unique_ptr<PlayerListSync> sync;
    DesktopSyncOptions syncOptions; // what the syncs talk to
    std::vector<QString> opened;
    int picks = 0;
    QString pickedFor;
    std::string playerC, playerD;
    // An optional, so that the zone begins in SetUp and ends in TearDown instead of lasting as
    // long as the fixture object.
    std::optional<test::ScopedTimeZone> zone;
};

// A pod whose number is the clicked player's: the row is stored for that player, progress runs
// to complete, the success message names the pod and the player, the analytics open, and a
// second tap during the sync is ignored. The progress entry goes after the clean-up delay.
TEST_F(PlayerListSyncTest, AUsbSyncStoresTheRowAndOpensTheAnalytics) {
    pick(usbSource(7));
    // The session's rows as the player's analytics hold them: read again after the sync.
    const QString sessionText = QString::fromStdString(session);
    // Held to the end of the test so that the provider stays listened to. The test never refreshes
    // it, so holdsAnn can only turn true when the sync itself causes a new read.
    auto allRows = container.listen(allSessionDataProvider(sessionText), [](const auto&) {});
    ASSERT_TRUE(test::waitUntil([&] { return container.read(allSessionDataProvider(sessionText)).hasValue(); }, 20000));
    const auto holdsAnn = [&] {
        const auto* rows = container.read(allSessionDataProvider(sessionText)).valueOrNull();
        if (!rows) return false;
        for (const SessionDataModel& r : *rows)
            if (r.player_id == playerSyncTestText(playerA)) return true;
        return false;
    };
    EXPECT_FALSE(holdsAnn());
    std::vector<SyncStage> stages;
    QObject::connect(sync.get(), &PlayerListSync::changed, [&] {
        // A stage is noted only when it differs from the last one: loading, loading, complete
        // gives two entries. The clean-up also emits changed, but then there is no entry and
        // nothing is noted.
        auto it = sync->state().syncProgress.find(playerSyncTestText(playerA));
        if (it != sync->state().syncProgress.end() && (stages.empty() || stages.back() != it->second.stage))
            stages.push_back(it->second.stage);
    });
    sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann")));
    // The player is marked before the first tap returns, and that mark is what makes the second
    // tap do nothing: the picker has still been asked once.
    EXPECT_EQ(sync->state().syncingPlayers.count(playerSyncTestText(playerA)), 1u);
    sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann")));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(pickedFor, QStringLiteral("Ann"));

    ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 20000));
    const Json rows = rowsOf(playerA);
    ASSERT_EQ(rows.size(), 1u);
    // The stored name is that of the log file on the pod, while the message below names the pod.
    EXPECT_EQ(rows[0]["source_filename"], "log(18-5-2024)time(0653).csv");
    EXPECT_EQ(message(), QStringLiteral("POD 7 synced for Ann"));
    EXPECT_EQ(opened, std::vector<QString>{playerSyncTestText(playerA)});
    // The provider's new read may end after the sync has left the state, hence a wait of its own.
    EXPECT_TRUE(test::waitUntil(holdsAnn, 20000));
    EXPECT_EQ(sync->state().syncedPlayers.count(playerSyncTestText(playerA)), 1u);
    // Only the first and the last stage are fixed; which stages lie between them is left open.
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), SyncStage::loading);
    EXPECT_EQ(stages.back(), SyncStage::complete);
    EXPECT_TRUE(rowsOf(playerB).empty());
    ASSERT_TRUE(test::waitUntil([&] { return sync->state().syncProgress.empty(); }));
}

// A pod numbered for another member: the data go to that member with an UNDO notice; the
// standard message replaces it. UNDO ends the member's pod assignments, keeps the row and opens
// the assignment sheet with the member preselected.
TEST_F(PlayerListSyncTest, AJerseyOfAnotherMemberRedirectsAndUndoOpensTheReview) {
    // The pod's number 9 is Ben's, although Ann's row is tapped.
    pick(usbSource(9));
    sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann")));
    // Read without waiting: picker, match and notice all happen inside the tap.
    KvSnackBar* notice = SnackbarMessenger::of(window->get())->current();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->message(), QStringLiteral("Auto-assigned to Ben #9"));
    EXPECT_EQ(notice->type(), SnackbarType::success);
    EXPECT_EQ(notice->actionLabel(), QStringLiteral("UNDO"));
    EXPECT_TRUE(notice->isPersistent());
    // A short file syncs at once: the message that ends the sync waits until the notice has been
    // shown its 6 s, so that UNDO can be read and pressed.
    EXPECT_EQ(notice->minimumShown(), std::chrono::milliseconds(6000));
    // The mark is on Ben, who receives the data, and not on Ann, who was tapped.
    EXPECT_EQ(sync->state().syncingPlayers, std::set<QString>{playerSyncTestText(playerB)});

    ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 20000));
    EXPECT_TRUE(rowsOf(playerA).empty());
    ASSERT_EQ(rowsOf(playerB).size(), 1u);
    // A wait apart from idle(), because the sync may end before the notice has had its 6 s and the
    // success message comes only after it.
    ASSERT_TRUE(test::waitUntil([&] { return message() == QStringLiteral("POD 7 synced for Ben"); }, 20000)) << message().toStdString();
    EXPECT_EQ(opened, std::vector<QString>{playerSyncTestText(playerB)});
    // An open assignment is one whose unassigned_at is null. There is one now, and after UNDO the
    // same count has to be 0.
    EXPECT_EQ(count("player_pod_assignments", {{"player_id", {{"_eq", playerB}}}, {"unassigned_at", {{"_is_null", true}}}}), 1);

    // The notice again, and its UNDO pressed as the coach would.
    const std::string benRow = rowsOf(playerB)[0]["id"].get<std::string>();
    // The first notice has been replaced by now, so the step is called directly with the same
    // player and number.
    sync->showAutoAssignSnackbar(MatchedSessionPlayer{playerSyncTestText(playerB), QStringLiteral("Ben"), QStringLiteral("Firsts")}, 9);
    KvSnackBar* again = SnackbarMessenger::of(window->get())->current();
    ASSERT_NE(again, nullptr);
    QTest::qWait(400); // the bar's entrance, so that the picture shows it settled
    window->snapshotBothThemes(window->get(), QStringLiteral("player_list_sync_auto_assign_notice"));
    QTest::mouseClick(again, Qt::LeftButton, {}, again->actionRect().center());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    AssignPodsSheet* sheet = openSheet();
    EXPECT_EQ(sheet->hint(), QStringLiteral("Auto-assign undone — pick a player for #9"));
    EXPECT_EQ(sheet->preselectedPlayerIds(), std::optional<std::set<QString>>(std::set<QString>{playerSyncTestText(playerB)}));
    EXPECT_EQ(count("player_pod_assignments", {{"player_id", {{"_eq", playerB}}}, {"unassigned_at", {{"_is_null", true}}}}), 0);
    // The same id as before shows that UNDO left the row alone and did not delete and store it
    // again.
    EXPECT_EQ(rowsOf(playerB)[0]["id"], benRow);
    // openAssignSheetForReview ends only when its sheet closes, so the test closes it.
    topRoute()->closeWith();
}

// Jersey numbers that nobody or several people wear open the sheet instead of syncing; a
// picked file never carries a number.
TEST_F(PlayerListSyncTest, AnUnclearJerseyOpensTheSheetAndSyncsNothing) {
    // No preselected set means that nobody matched, which is not the same as an empty set.
    struct Case {
        std::optional<int> jersey;
        std::optional<std::set<std::string>> preselected;
        QString hint;
    };
    // Nobody wears 42, so nobody is preselected; 11 is worn by Cat and Dan, so both are.
    const Case cases[] = {
        {42, std::nullopt, QStringLiteral("No player with jersey #42 in this session — pick manually")},
        {11, std::set<std::string>{playerC, playerD}, QStringLiteral("Multiple players have jersey #11 — pick one")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        pick(usbSource(c.jersey));
        sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann")));
        ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
        AssignPodsSheet* sheet = openSheet();
        EXPECT_EQ(sheet->hint(), c.hint);
        std::optional<std::set<QString>> expected;
        if (c.preselected) {
            expected.emplace();
            for (const auto& id : *c.preselected) expected->insert(playerSyncTestText(id));
        }
        EXPECT_EQ(sheet->preselectedPlayerIds(), expected);
        // Nobody is marked as syncing, neither the tapped player nor one of the matches.
        EXPECT_TRUE(sync->state().syncingPlayers.empty());
        topRoute()->closeWith();
        // Lets the close be handled before the next case waits for a sheet of its own.
        QCoreApplication::processEvents();
    }
    // Counted without a filter, so a row stored for any player would show.
    EXPECT_EQ(count("session_data"), 0);
    EXPECT_TRUE(opened.empty());
}

// A second import of the same file is refused and the coach is asked: declining drops the
// progress at once and keeps the row; confirming replaces it, keeps the typed pod label, says
// "re-synced" and opens nothing.
TEST_F(PlayerListSyncTest, ASecondSyncIsRefusedThenTheResyncDialogDecides) {
    pick(fileSource());
    sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann")));
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 20000));
    ASSERT_EQ(rowsOf(playerA).size(), 1u);
    const Json first = rowsOf(playerA)[0];
    EXPECT_EQ(first["pod_label"], "Pod 4");
    EXPECT_EQ(message(), QStringLiteral("RUN.CSV synced for Ann"));
    ASSERT_EQ(opened.size(), 1u);

    // The row menu's resync of a player with data: a file is never forced on the first try.
    for (const bool confirm : {false, true}) {
        // Declining has to come first: it leaves the first row in place, so the confirmed round
        // still has a row to be refused for and to replace.
        SCOPED_TRACE(confirm ? "confirmed" : "declined");
        sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann"), true));
        ASSERT_TRUE(test::waitUntil([&] { return resyncDialog() != nullptr; }, 20000));
        KvDialog* dialog = resyncDialog();
        EXPECT_EQ(dialog->shownTitle(), QStringLiteral("RESYNC RUN.CSV?"));
        EXPECT_EQ(dialog->options().width, 360);
        // The player stays marked while the question is open, so a further tap on the row is
        // ignored until it is answered.
        EXPECT_EQ(sync->state().syncingPlayers.count(playerSyncTestText(playerA)), 1u);
        if (!confirm) {
            // Hides the earlier success message so that the picture shows the dialog alone.
            SnackbarMessenger::of(window->get())->hideCurrent();
            window->snapshotBothSizes(QStringLiteral("player_list_sync_resync_dialog"));
            QTest::mouseClick(buttonLabelled(dialog, QStringLiteral("CANCEL")), Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
            // Checked without waiting for the clean-up delay, since declining removes the entry
            // itself.
            EXPECT_EQ(sync->state().syncProgress.count(playerSyncTestText(playerA)), 0u);
            ASSERT_EQ(rowsOf(playerA).size(), 1u);
            EXPECT_EQ(rowsOf(playerA)[0]["id"], first["id"]);
        } else {
            QWidget* resync = byAccessibleName(dialog, QStringLiteral("RESYNC"));
            ASSERT_NE(resync, nullptr);
            QTest::mouseClick(resync, Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 20000));
            const Json rows = rowsOf(playerA);
            ASSERT_EQ(rows.size(), 1u);
            // A new id shows that the row was replaced and not updated; the typed label has to
            // survive that.
            EXPECT_NE(rows[0]["id"], first["id"]);
            EXPECT_EQ(rows[0]["pod_label"], "Pod 4");
            EXPECT_EQ(message(), QStringLiteral("RUN.CSV re-synced for Ann"));
            EXPECT_EQ(sync->state().syncProgress.at(playerSyncTestText(playerA)).stage, SyncStage::complete);
        }
    }
    // Still the one from the first sync: neither declining nor re-syncing opens the analytics.
    EXPECT_EQ(opened.size(), 1u);
}

// Failures: the message drops every "Exception: " while the row keeps the text; a session that
// is not loaded marks the row without a message; a section hidden during the sync gets nothing.
TEST_F(PlayerListSyncTest, FailuresAreShownOnlyWhileTheSectionIsShown) {
    // Long enough that the error entries are still there when they are checked.
    sync->setProgressClearDelay(std::chrono::hours(1));
    // A raw log without one valid line, whose name carries the prefix the message drops.
    DevicePickerResult broken = fileSource(QByteArray("not a pod log\n"));
    // The source's name goes into the error text, so the prefix ends up in the middle of it: the
    // row keeps "found in Exception: RUN.CSV", the message reads "found in RUN.CSV".
    broken.deviceName = QStringLiteral("Exception: RUN.CSV");
    pick(broken);
    sync->handlePlayerSyncTap(player(playerA, QStringLiteral("Ann")));
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 20000));
    EXPECT_EQ(message(), QStringLiteral("Sync failed: No valid data points found in RUN.CSV"));
    const SyncProgress& failed = sync->state().syncProgress.at(playerSyncTestText(playerA));
    EXPECT_EQ(failed.stage, SyncStage::error);
    EXPECT_EQ(failed.error, QStringLiteral("No valid data points found in Exception: RUN.CSV"));
    EXPECT_TRUE(opened.empty());

    // No session record in the holder.
    PlayerListSync unloaded(container, QStringLiteral("00000000-0000-4000-8000-000000000000"), section, {});
    unloaded.setDevicePicker([](const QWidget*, QString) {
        DevicePickerResult r;
        r.type = DeviceType::file;
        r.deviceName = QStringLiteral("RUN.CSV");
        // No such file exists. The error expected below is the missing session and not the missing
        // file, so the session has to be checked first.
        r.filePath = QStringLiteral("/nonexistent/RUN.CSV");
        return playerSyncTestPicked(r);
    });
    unloaded.handlePlayerSyncTap(player(playerB, QStringLiteral("Ben")));
    // Read right after the tap, as this failure comes before anything that has to be waited for.
    const SyncProgress& notLoaded = unloaded.state().syncProgress.at(playerSyncTestText(playerB));
    EXPECT_EQ(notLoaded.stage, SyncStage::error);
    EXPECT_EQ(notLoaded.error, QStringLiteral("Session not loaded"));
    EXPECT_TRUE(unloaded.state().syncingPlayers.empty());
    // Still the text of the failure above, so the missing session showed no message of its own.
    EXPECT_EQ(message(), QStringLiteral("Sync failed: No valid data points found in RUN.CSV"));

    // The section goes away while Ben's sync runs: the sync ends in the service, the list stays as it was.
    // The service reloads the session context when it assigns the pod and, last, after the save.
    int reloads = 0;
    ProviderSubscription reloaded = container.listen(sessionContextProvider(sid()), [&reloads](const AsyncValue<SessionModel>& v) {
        if (v.isLoading()) ++reloads;
    });
    // Without a number in the config there is nothing to match, so the data go to the tapped
    // player.
    pick(usbSource(std::nullopt));
    sync->handlePlayerSyncTap(player(playerB, QStringLiteral("Ben")));
    section->hide();
    // Copied after the tap and the hiding, so it holds Ben as syncing; the end of the sync must
    // not take him out.
    const PlayerListSyncState during = sync->state();
    // idle() would never come true here, so the end is read from the service: the second reload of
    // the context and the stored row.
    ASSERT_TRUE(test::waitUntil([&] { return reloads >= 2 && rowsOf(playerB).size() == 1u; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(sync->state().syncingPlayers, during.syncingPlayers);
    EXPECT_EQ(message(), QStringLiteral("Sync failed: No valid data points found in RUN.CSV"));
    EXPECT_TRUE(opened.empty());
}

// The README's demo: the sample pod volume of scripts/, its log dated to the day of the demo
// session "U16 Speed & Finishing", clicked for Lucas Turner (absent, no data, jersey 6).
TEST_F(PlayerListSyncTest, TheSamplePodVolumeSyncsIntoTheDemoSession) {
    // The demo data are laid out around the given time, here the fixed clock's, so the session's
    // day is read back from the database and not written down here.
    ASSERT_TRUE(devserver::seedDemoData(*server, Clock::instance().now()));
    signInAs(devserver::demoCoachId);
    const Json found = adminQuery("query { sessions(where: {name: {_eq: \"U16 Speed & Finishing\"}}) { id start_time } "
                                  "players(where: {first_name: {_eq: \"Lucas\"}}) { id } }");
    ASSERT_EQ(found["sessions"].size(), 1u);
    const std::string demoSession = found["sessions"][0]["id"].get<std::string>();
    const std::string lucas = found["players"][0]["id"].get<std::string>();
    const DateTime start = DateTime::parse(playerSyncTestText(found["sessions"][0]["start_time"].get<std::string>()));

    // cp -r scripts/sample-pod-volume, then touch the log to the session's day at 17:10.
    const QString volume = volumeRoot.filePath(QStringLiteral("pods/POD 6"));
    QDir().mkpath(volume);
    for (const QString& name : {QStringLiteral("RUN.CSV"), QStringLiteral("config.txt")})
        ASSERT_TRUE(QFile::copy(test::sourcePath("scripts/sample-pod-volume/POD 6/") + name, volume + QLatin1Char('/') + name));
    QFile log(volume + QStringLiteral("/RUN.CSV"));
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    // The name RUN.CSV holds no date, unlike the log of usbSource, so the file's modification time
    // has to place it on the session's day.
    const auto day = start.fields();
    const QDateTime touched(QDate(day.year, day.month, day.day), QTime(17, 10), Qt::UTC);
    ASSERT_TRUE(log.setFileTime(touched, QFileDevice::FileModificationTime));
    // Closed before the scan, so that the new time is on disk when the scanner reads it.
    log.close();
    // Scans the directory above the pod, whereas usbSource scans the pod's own directory; the
    // single pod has to be found either way.
    const UsbScanResult scan = runTask(UsbPodScanner::scanDirectory(volumeRoot.filePath(QStringLiteral("pods"))));
    ASSERT_EQ(scan.devices.size(), 1u);
    EXPECT_EQ(scan.devices[0].name, QStringLiteral("POD 6"));

    ProviderSubscription watch = container.listen(sessionContextProvider(playerSyncTestText(demoSession)),
                                                  [](const AsyncValue<SessionModel>&) {});
    ASSERT_TRUE(test::waitUntil([&] { return container.read(sessionContextProvider(playerSyncTestText(demoSession))).hasValue(); }));
    std::vector<QString> demoOpened;
    // A second sync for the demo session over the same section. The fixture's own sync stays idle,
    // so opened players are gathered in a vector of their own.
    PlayerListSync demo(container, playerSyncTestText(demoSession), section);
    QObject::connect(&demo, &PlayerListSync::playerOpened, [&](const QString& id) { demoOpened.push_back(id); });
    syncOptions.rawStore = cloud->store;
    syncOptions.preferences = std::make_shared<InMemoryPreferencesStore>();
    DevicePickerResult picked;
    picked.type = DeviceType::usb;
    picked.deviceName = scan.devices[0].name;
    picked.usbDevice = scan.devices[0];
    demo.setDevicePicker([picked](const QWidget*, QString) { return playerSyncTestPicked(picked); });
    demo.handlePlayerSyncTap(player(lucas, QStringLiteral("Lucas Turner")));
    ASSERT_TRUE(test::waitUntil([&] { return demo.state().syncingPlayers.empty(); }, 20000));
    EXPECT_EQ(message(), QStringLiteral("POD 6 synced for Lucas Turner"));
    EXPECT_EQ(demoOpened, std::vector<QString>{playerSyncTestText(lucas)});
    const Json rows = adminQuery("query($s: uuid!, $p: uuid!) { session_data(where: {session_id: {_eq: $s}, player_id: {_eq: $p}}) "
                                 "{ source_filename duration_seconds } }",
                                 {{"s", demoSession}, {"p", lucas}})["session_data"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["source_filename"], "RUN.CSV");
    EXPECT_NEAR(rows[0]["duration_seconds"].get<double>(), 120, 1);
}

} // namespace
} // namespace kv
