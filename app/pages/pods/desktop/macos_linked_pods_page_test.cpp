// The linked pods page, the pod details pages and the edit sheet against the local backend.
#include "app/pages/pods/desktop/macos_linked_pods_page.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/desktop/components/macos_pods_table.h"
#include "app/pages/pods/desktop/components/macos_pods_toolbar.h"
#include "app/pages/pods/desktop/macos_pod_details_page.h"
#include "app/pages/pods/sheets/edit_pod_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/services/service_test_support.h"
#include "platform/base/clock.h"
#include "platform/base/task_guard.h"
#include "app/pages/pods/desktop/pod_pages_test_support.h"

#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <cstdio>

namespace kv {
namespace {

using namespace devserver::test;

// Builds a pod in memory, with the name doubling as the id. What isn't passed stays unset, which
// lets the cases below cover missing batteries, serials and sync times.
PodModel podOf(const char* name, bool linked, std::optional<int64_t> battery = std::nullopt, const char* serial = nullptr,
               const char* synced = nullptr) {
    PodModel p;
    p.id = QString::fromLatin1(name);
    p.name = QString::fromLatin1(name);
    p.linked = linked;
    p.batteryPercentage = battery;
    if (serial) p.deviceSerial = QString::fromLatin1(serial);
    if (synced) p.lastSynced = QString::fromLatin1(synced);
    return p;
}

// Reduces a list to its names in order, so one comparison checks both which pods are there and how
// they are sorted.
QStringList podNames(const std::vector<PodModel>& pods) {
    QStringList out;
    for (const PodModel& p : pods) out << p.name.value_or(QString());
    return out;
}

// "ab" has to find "LAB-1" by name and "Other" by its serial "XAB9", while "Zeta" has no serial to
// search. " ab" finds nothing because the blank is part of the search. "AB" under "active" loses
// "Other" to the status filter, not to the search.
TEST(LinkedPodsList, FilterAndSearch) {
    const std::vector<PodModel> pods{podOf("LAB-1", true, 50, "S1"), podOf("Other", false, 5, "XAB9"), podOf("Zeta", true)};
    const struct {
        const char* filter;
        const char* search;
        QStringList names;
    } cases[] = {
        {"all", "", {"LAB-1", "Other", "Zeta"}}, {"active", "", {"LAB-1", "Zeta"}}, {"inactive", "", {"Other"}},
        {"all", "ab", {"LAB-1", "Other"}},       {"all", " ab", {}},                {"active", "AB", {"LAB-1"}},
        {"all", "nothing", {}},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(podNames(filterPods(pods, QString::fromLatin1(cs.filter), QString::fromLatin1(cs.search))), cs.names)
            << cs.filter << " '" << cs.search << "'";
}

// The input order alpha, Zeta, beta differs from the expected one in each case except "other", the
// unknown key that must leave it alone. "Zeta" has neither battery nor sync time, so it comes
// first ascending, as 0 and as empty text. By name it is also first, since capitals have lower
// character codes.
TEST(LinkedPodsList, SortKeys) {
    const std::vector<PodModel> pods{podOf("alpha", true, 5, nullptr, "2026-03-02T10:00:00"), podOf("Zeta", false, std::nullopt),
                                     podOf("beta", true, 80, nullptr, "2026-03-01T10:00:00")};
    const struct {
        const char* key;
        bool ascending;
        QStringList names;
    } cases[] = {
        {"name", true, {"Zeta", "alpha", "beta"}},       {"name", false, {"beta", "alpha", "Zeta"}},
        {"status", true, {"Zeta", "alpha", "beta"}},     {"battery", true, {"Zeta", "alpha", "beta"}},
        {"battery", false, {"beta", "alpha", "Zeta"}},   {"lastSynced", true, {"Zeta", "beta", "alpha"}},
        {"other", true, {"alpha", "Zeta", "beta"}},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(podNames(sortPods(pods, QString::fromLatin1(cs.key), cs.ascending)), cs.names) << cs.key << cs.ascending;
    // Zero takes the plural and one doesn't. In the list of three, "Zeta" isn't linked, which
    // leaves two active.
    EXPECT_EQ(podCountText({}), "0 pods (0 active)");
    EXPECT_EQ(podCountText({podOf("a", true)}), "1 pod (1 active)");
    EXPECT_EQ(podCountText(pods), "3 pods (2 active)");
    // A linked pod under maintenance or out of service is not active.
    std::vector<PodModel> serviced = pods;
    // Index 0 is "alpha" and index 2 is "beta", the two linked pods. Only "alpha" leaves the
    // count; an explicit "active" on "beta" must not change anything.
    serviced[0].status = QStringLiteral("maintenance");
    serviced[2].status = QStringLiteral("active");
    EXPECT_EQ(podCountText(serviced), "3 pods (1 active)");
    // This holds only if connectionStatus() turns "inactive" into one of the two states
    // podCountText() excludes.
    serviced[0].status = QStringLiteral("inactive");
    EXPECT_EQ(podCountText(serviced), "3 pods (1 active)");
}

// The widths at which columns appear depend on the look. For macOS the cases sit on both sides of
// each limit: 899 and 900 for the sync time, 1439 and 1440 for the serial. For the Windows look
// they show that 1200 is enough for the sync time but not for the serial, which is there at 1366.
TEST(LinkedPodsList, ColumnsByWindowWidth) {
    const struct {
        bool macOS;
        int width;
        bool serial, synced;
    } cases[] = {{false, 1000, false, false}, {false, 1200, false, true}, {false, 1366, true, true},
                 {true, 899, false, false},   {true, 900, false, true},   {true, 1439, false, true}, {true, 1440, true, true}};
    for (const auto& cs : cases) {
        const KvLook look = cs.macOS ? KvLook::macOS(KvTheme::dark()) : KvLook::windows(KvTheme::dark());
        EXPECT_EQ(MacOSPodsTable::showsSerial(look, cs.width), cs.serial) << cs.macOS << " " << cs.width;
        EXPECT_EQ(MacOSPodsTable::showsLastSynced(look, cs.width), cs.synced) << cs.macOS << " " << cs.width;
    }
}

// The texts are relative to the current time, so the clock is fixed at noon on 12 March 2026 and
// each input is derived from it.
TEST(LinkedPodsList, LastSyncedTexts) {
    const DateTime now = DateTime::utc(2026, 3, 12, 12, 0);
    Clock::setInstance(std::make_shared<FixedClock>(now));
    // Steps back in microseconds, 60,000,000 to the minute: ago(59) is 11:01 the same day, and
    // ago(24 * 60) is noon the day before.
    const auto ago = [now](int64_t minutes) {
        return DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - minutes * 60'000'000, true).toIso8601String();
    };
    EXPECT_EQ(PodsTableModel::lastSyncedText(std::nullopt), "Never");
    // Text that isn't a date gives "Unknown" in the table, while podDetailsDate() below hands it
    // back unchanged.
    EXPECT_EQ(PodsTableModel::lastSyncedText(QStringLiteral("soon")), "Unknown");
    EXPECT_EQ(PodsTableModel::lastSyncedText(ago(59)), "59m ago");
    EXPECT_EQ(PodsTableModel::lastSyncedText(ago(24 * 60)), "1d ago");
    EXPECT_EQ(podDetailsDate(std::nullopt), "Never");
    EXPECT_EQ(podDetailsDate(QStringLiteral("soon")), "soon");
    // The clock instance is shared beyond this test, so the fixed one has to be taken out again.
    // The checks above are EXPECTs, which don't return on failure, so this line is still reached.
    Clock::setInstance(nullptr);
}

// Puts pods into the local backend, opens pages on them and records navigation instead of
// performing it. GoogleTest creates a new fixture for each test, so the recorded routes and the id
// counter start afresh.
class LinkedPodsPageTest : public test::PodPagesTest {
protected:
    // Inserts a row straight into the backend. The status is "active" for linked and unlinked pods
    // alike, so in these tests only the link decides who counts as active.
    std::string addPod(const char* name, bool linked, std::optional<int> battery, const char* serial = nullptr) {
        char id[40];
        // The counter fills the last group, so the first id ends in 000000000001. Each id has 36
        // characters, which fits the buffer together with its terminator.
        std::snprintf(id, sizeof id, "9d000000-0000-4000-8000-%012d", ++pods);
        Json row = {{"id", id}, {"name", name}, {"linked", linked}, {"coach_user_id", coachA}, {"status", "active"}};
        // An unlinked pod gets no user_id but keeps coach_user_id, which is how "Zeta" still turns
        // up in the coach's list.
        if (linked) row["user_id"] = coachA;
        if (battery) row["battery_percentage"] = *battery;
        if (serial) row["device_serial"] = serial;
        return insertRow("pod", row);
    }
    // Two linked pods and one unlinked, inserted in an order that isn't sorted. Only the id of
    // "alpha" is kept, as it is the pod the tests open, rename and unlink.
    void seedPods() {
        alphaId = addPod("alpha", true, 80, "SER-A");
        addPod("Zeta", false, std::nullopt, "SER-Z");
        addPod("Beta", true, 20, "SER-B");
        // The callback does nothing; the subscription is held so that podProvider has a listener
        // apart from any page a test opens or closes.
        keep = c->listen(podProvider, [](const auto&) {});
    }
    KvNavigator& navigation() {
        return nav;
    }
    // Waits until the page has left the loading view, which an error or an empty list does too. A
    // test that needs rows therefore has to check content() itself.
    MacOSLinkedPodsPage* openList(int width = 1400, int height = 900) {
        auto* p = open(new MacOSLinkedPodsPage(*c, navigation()), width, height);
        EXPECT_TRUE(test::waitUntil([&] { return p->content() != MacOSLinkedPodsPage::Content::loading; }, 15000));
        test::settle(3);
        return p;
    }
    // The dialog on screen (a closed one may linger hidden until it is deleted).
    KvDialog* dialog() {
        for (auto* d : window->window->findChildren<KvDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    // Dialogs are opened by spawned coroutines, so a test waits here before it calls dialog(),
    // which may return null.
    bool waitDialog() { return test::waitUntil([&] { return dialog() != nullptr; }); }

    test::RecordingNavigator nav;
    // These references are bound to nav, so nav has to be declared before them.
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
    int& backs = nav.backs;
    std::string alphaId;
    // Incremented before use in addPod(), so two pods of one test never share an id.
    int pods = 0;
};

// Follows one page through sorting, searching and filtering, with each step starting from the
// state the last one left. The order of the steps matters: the later empty views rely on the
// filter and search set before them.
TEST_F(LinkedPodsPageTest, ListsFiltersSortsAndCounts) {
    seedPods();
    MacOSLinkedPodsPage* page = openList();
    ASSERT_EQ(page->content(), MacOSLinkedPodsPage::Content::table);
    EXPECT_EQ(page->statusBarText(), "3 pods (2 active)");
    // The default sort is by name, and by character code "alpha" comes after both capitalised
    // names.
    EXPECT_EQ(podNames(page->shownPods()), (QStringList{"Beta", "Zeta", "alpha"}));
    EXPECT_EQ(page->table()->visibleColumns(), (QStringList{"NAME", "STATUS", "BATTERY", "SERIAL", "LAST SYNCED"}));
    bothSizes(QStringLiteral("linked_pods"));
    // Taking the snapshots has left the window at a size too narrow for the serial, so the column
    // is gone compared with the check before.
    EXPECT_EQ(page->table()->visibleColumns(), (QStringList{"NAME", "STATUS", "BATTERY", "LAST SYNCED"}));

    // Header clicks: the active one flips, another sorts ascending; the serial never sorts.
    QMenu* sortMenu = page->toolbar()->openSortMenu();
    ASSERT_EQ(sortMenu->actions().size(), 4);
    // The entry for the current sort key, the name, is the checked one.
    EXPECT_TRUE(sortMenu->actions()[0]->isChecked());
    sortMenu->close();
    test::settle(2);
    // Sets up a descending order, then changes only the key, to show that setSortKey() keeps the
    // direction.
    page->setSort(QStringLiteral("name"), false);
    page->setSortKey(QStringLiteral("battery"));
    EXPECT_FALSE(page->ascending());
    // Battery is already the sort key, so this click turns descending into ascending. "Zeta" has
    // no battery and counts as 0, ahead of 20 and 80.
    page->table()->headerTapped(QStringLiteral("battery"));
    EXPECT_TRUE(page->ascending());
    EXPECT_EQ(podNames(page->shownPods()), (QStringList{"Zeta", "Beta", "alpha"}));
    // Moves to another column, which becomes the sort key.
    page->table()->headerTapped(QStringLiteral("name"));
    EXPECT_EQ(page->sortKey(), "name");
    EXPECT_TRUE(page->ascending());
    // An empty key is how the model marks a column that can't be sorted by.
    EXPECT_TRUE(PodsTableModel::sortKeyOf(PodsTableModel::serialColumn).isEmpty());

    // The toolbar's search and filter; the status bar counts all pods.
    QTest::keyClicks(page->toolbar()->search()->editor(), QStringLiteral("ser-b"));
    // Typed in lower case, it matches the serial "SER-B" and no name.
    EXPECT_EQ(podNames(page->shownPods()), QStringList{"Beta"});
    // Selects all and deletes, so the search is cleared through the editor the way a user would do
    // it.
    QTest::keyClick(page->toolbar()->search()->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(page->toolbar()->search()->editor(), Qt::Key_Backspace);
    EXPECT_EQ(page->searchText(), "");
    page->toolbar()->statusControl()->setSelected(QStringLiteral("inactive"));
    // The signal is emitted by hand after the selection is set, so that the choice travels through
    // the toolbar to the page.
    emit page->toolbar()->statusControl()->changed(QStringLiteral("inactive"));
    EXPECT_EQ(podNames(page->shownPods()), QStringList{"Zeta"});
    // The "inactive" filter is still on, so the title is the one for that filter although it is
    // the search that matches nothing.
    page->setSearchText(QStringLiteral("nothing"));
    EXPECT_EQ(page->content(), MacOSLinkedPodsPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "No Inactive Pods");
    // Only the filter changes; the search text "nothing" stays and keeps the list empty. The
    // status bar still counts the three pods, as it ignores both.
    page->setStatusFilter(QStringLiteral("all"));
    EXPECT_EQ(page->emptyTitle(), "No Pods Linked");
    EXPECT_EQ(page->statusBarText(), "3 pods (2 active)");
    bothSizes(QStringLiteral("linked_pods_empty"));
}

// Drives the real table view with mouse and keyboard, then unlinks through the confirmation dialog
// and checks the backend row as well as the page.
TEST_F(LinkedPodsPageTest, RowsMenuKeysAndUnlink) {
    seedPods();
    MacOSLinkedPodsPage* page = openList();
    QTableView* view = page->table()->view();
    // Sorted by name the rows are "Beta", "Zeta", "alpha", so "alpha" is row 2.
    const QRect alphaRow = view->visualRect(page->table()->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, alphaRow.center());
    // A click followed by a double click must open the details alone. If the first click had
    // already opened the recordings, that route would be at index 0.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, alphaRow.center());
    test::settle(3);
    EXPECT_EQ(pushed.value(0), QString::fromStdString("/linked-pods/details/" + alphaId));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, alphaRow.center());
    // A single click is waited for, not checked at once. Reaching exactly two entries also shows
    // that the double click before pushed only one.
    ASSERT_TRUE(test::waitUntil([&] { return pushed.size() == 2; }));
    EXPECT_EQ(pushed.value(1), QString::fromStdString("/linked-pods/data/" + alphaId));

    // Meta+N pairs; Control+N and N do nothing.
    pushed.clear();
    // The shortcut needs the focus inside the page, and the clicks before may have moved it to the
    // table.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_N);
    EXPECT_TRUE(pushed.isEmpty());
    QTest::keyClick(page, Qt::Key_N, Qt::MetaModifier);
    test::settle(2);
    EXPECT_EQ(pushed, QStringList{"/linked-pods/pair"});

    // Unlink, Cancel: nothing; Unlink: the pod moves to Inactive.
    PodModel alpha = page->shownPods()[2];
    // A copy, because the rebuild after the unlink replaces the list that shownPods() refers to.
    spawn(page->confirmUnlink(alpha), "test.unlink");
    // confirmUnlink() is spawned and stays suspended until the dialog is answered, so the test can
    // go on and press a button itself.
    ASSERT_TRUE(waitDialog());
    window->snapshots(QStringLiteral("linked_pods_unlink_1400x900"));
    dialog()->secondaryButton()->activate();
    test::settle(5);
    // Read from the backend, since a page that merely hadn't updated yet would look the same as a
    // cancelled unlink.
    EXPECT_TRUE(adminRow("pod", alphaId, "linked")["linked"].get<bool>());
    spawn(page->confirmUnlink(alpha), "test.unlink");
    ASSERT_TRUE(waitDialog());
    dialog()->primaryButton()->activate();
    // Nothing tells the page to refresh: the count falls from 2 to 1 because its listener rebuilds
    // when the provider's list changes.
    ASSERT_TRUE(test::waitUntil([&] { return page->statusBarText() == "3 pods (1 active)"; }, 10000)) << page->statusBarText().toStdString();
    EXPECT_FALSE(adminRow("pod", alphaId, "linked")["linked"].get<bool>());
    // Unlinking clears the user as well as the flag, which leaves the row as addPod() writes an
    // unlinked pod.
    EXPECT_TRUE(adminRow("pod", alphaId, "user_id")["user_id"].is_null());
    page->setStatusFilter(QStringLiteral("inactive"));
    EXPECT_EQ(podNames(page->shownPods()), (QStringList{"Zeta", "alpha"}));
}

// The look is in force until mac goes out of scope at the end of the test, so the page is both
// built and checked under it.
TEST_F(LinkedPodsPageTest, MacOSLookColumnsAndTheErrorView) {
    const test::LookScope mac(KvLook::Family::macOS);
    seedPods();
    MacOSLinkedPodsPage* page = openList(1400, 900);
    // At the same width of 1400 the other look shows the serial in the first page test; here the
    // limit is 1440.
    EXPECT_EQ(page->table()->visibleColumns(), (QStringList{"NAME", "STATUS", "BATTERY", "LAST SYNCED"}));
    window->snapshots(QStringLiteral("linked_pods_macos_1400x900"));
    // Without a session the reload fails. The pods were loaded before, so this also checks that an
    // error replaces rows already on screen.
    signOut();
    spawn(c->notifier(podProvider).reloadData(), "test.reload");
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSLinkedPodsPage::Content::error; }, 10000));
    bothSizes(QStringLiteral("linked_pods_error"));
}

// Goes through the details page for a known id, two renames, an id that matches nothing, and the
// plain details page. The renames build on each other, and the last check reads the name the
// second one saved.
TEST_F(LinkedPodsPageTest, DetailsLookupRenameAndTabs) {
    seedPods();
    // The id is passed with a leading colon, and the page must still find the pod.
    auto* page = open(new MacOSPodDetailsPage(*c, QString::fromStdString(":" + alphaId), navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDetailsPage::Content::pod; }, 10000));
    EXPECT_EQ(page->titleText(), "alpha");
    EXPECT_EQ(page->infoValue(QStringLiteral("Battery")), "80%");
    EXPECT_EQ(page->infoValue(QStringLiteral("Linked")), "Yes");
    EXPECT_TRUE(page->showsInfoPanel());
    EXPECT_TRUE(page->showsActionsPanel());
    // Sync is disabled: nothing behind it yet.
    EXPECT_FALSE(static_cast<KvButtonBase*>(page->syncButton())->isActive());
    bothSizes(QStringLiteral("pod_details_overview"));
    page->setTab(QStringLiteral("settings"));
    bothSizes(QStringLiteral("pod_details_settings"));

    // Enter in the name saves it.
    spawn(page->showRenameDialog(), "test.rename.enter");
    ASSERT_TRUE(waitDialog());
    auto* byKey = dialog()->findChild<KvFormField*>(QStringLiteral("renameField"));
    ASSERT_NE(byKey, nullptr);
    byKey->controller()->setText(QStringLiteral("Alpha 1"));
    // Sent to the field's editor, so the name is saved without the dialog's button being used.
    QTest::keyClick(byKey->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return page->titleText() == "Alpha 1"; }, 10000)) << page->titleText().toStdString();
    // The new title can appear before the dialog has gone. Waiting for it to go keeps dialog()
    // from returning the old one in the next step.
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 5000));

    // Rename keeps the blanks typed.
    spawn(page->showRenameDialog(), "test.rename");
    ASSERT_TRUE(waitDialog());
    auto* field = dialog()->findChild<KvFormField*>(QStringLiteral("renameField"));
    ASSERT_NE(field, nullptr);
    field->controller()->setText(QStringLiteral("  Alpha 2 "));
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(test::waitUntil([&] { return page->titleText() == "  Alpha 2 "; }, 10000)) << page->titleText().toStdString();
    // The stored name has its blanks as well, unlike the edit sheet, which trims what it saves.
    EXPECT_EQ(adminRow("pod", alphaId, "name")["name"], "  Alpha 2 ");

    // An id that matches nothing: the placeholder pod.
    window.reset();
    auto* missing = open(new MacOSPodDetailsPage(*c, QStringLiteral("abc"), navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return missing->content() == MacOSPodDetailsPage::Content::pod; }, 10000));
    // The placeholder counts as a pod for content(), so only its values tell it apart from one
    // that was found.
    EXPECT_EQ(missing->titleText(), "Unknown Pod");
    EXPECT_EQ(missing->infoValue(QStringLiteral("Health")), "Needs Attention");
    EXPECT_EQ(missing->infoValue(QStringLiteral("Last Synced")), "Never");
    window.reset();
    // The plain page, given no id at all, shows a message instead of a placeholder.
    auto* plain = open(new PodDetailsPage(*c, std::nullopt, navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return plain->shownTexts() == QStringList{"Pod not found"}; }, 10000));
    window.reset();
    auto* found = open(new PodDetailsPage(*c, QString::fromStdString(alphaId), navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return !found->shownTexts().isEmpty(); }, 10000));
    // The three blanks after "Name:" are the label's own and the two the rename kept. A pod that
    // was never synced shows a dash here, where the other page says "Never".
    EXPECT_EQ(found->shownTexts(), (QStringList{"Name:   Alpha 2 ", "Last synced: \u2014", "Available: Yes"}));
    bothSizes(QStringLiteral("pod_details_plain"));
}

// At a width of 1000 the info panel is shown and the actions panel isn't, so the unlink is started
// by calling its dialog directly.
TEST_F(LinkedPodsPageTest, DetailsUnlinkGoesBackToTheList) {
    seedPods();
    auto* page = open(new MacOSPodDetailsPage(*c, QString::fromStdString(alphaId), navigation()), 1000, 768);
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDetailsPage::Content::pod; }, 10000));
    EXPECT_TRUE(page->showsInfoPanel());
    EXPECT_FALSE(page->showsActionsPanel());
    spawn(page->showUnlinkDialog(), "test.unlink");
    ASSERT_TRUE(waitDialog());
    auto* message = dialog()->findChild<KvLabel*>(QStringLiteral("podDialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Are you sure you want to unlink \"alpha\"? This moves the pod to Inactive, with its recordings, until you pair it again.");
    dialog()->primaryButton()->activate();
    // The route has to be in went and not in pushed, and only once: the page moves to the list
    // instead of stacking it on top of the details of an unlinked pod.
    ASSERT_TRUE(test::waitUntil([&] { return went == QStringList{"/linked-pods"}; }, 10000));
    EXPECT_FALSE(adminRow("pod", alphaId, "linked")["linked"].get<bool>());
}

// Covers the order of the serial check and the save. Several steps reuse what an earlier one
// typed, so they can't be moved around freely.
TEST_F(LinkedPodsPageTest, EditSheetChecksTheTrimmedSerialAndSavesAfterIt) {
    seedPods();
    // This pod belongs to another coach: it isn't among the three pods waited for next, yet its
    // serial counts as taken.
    insertRow("pod", {{"name", "Theirs"}, {"device_serial", "TAKEN"}, {"coach_user_id", coachB}});
    ASSERT_TRUE(test::waitUntil([&] { return currentPods(*c).size() == 3; }, 10000));
    // The provider's order puts "alpha" third, although it was inserted first; the assertion below
    // stops the test if that changes.
    const PodModel alpha = currentPods(*c)[2];
    ASSERT_EQ(alpha.name, "alpha");
    auto* sheet = open(new EditPodSheet(*c, alpha));
    // addPod() gives no location, so this is the value the sheet shows for a pod whose location
    // was never chosen.
    EXPECT_EQ(sheet->selectedLocation(), "storage");
    EXPECT_EQ(sheet->healthBatteryText(), "80%");
    // A stale answer is dropped: "TAKEN" is answered after " FREE " was typed.
    sheet->serialField()->controller()->setText(QStringLiteral("TAKEN"));
    // Follows without returning to the event loop, so the text changes before any answer about
    // "TAKEN" can be handled.
    sheet->serialField()->controller()->setText(QStringLiteral(" FREE "));
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isCheckingSerial(); }, 10000));
    // Leaves time for a late answer about the first text to arrive, so that the check below would
    // notice it being applied.
    test::settle(20, 10);
    EXPECT_FALSE(sheet->serialError());
    // With blanks around it the serial must still be recognised as taken, so it is trimmed before
    // it is compared.
    sheet->serialField()->controller()->setText(QStringLiteral(" TAKEN "));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->serialError().has_value(); }, 10000));
    EXPECT_EQ(*sheet->serialError(), "This serial number is already registered");
    bothSizes(QStringLiteral("edit_pod_sheet"));
    // Back to the starting serial: no check, no message.
    sheet->serialField()->controller()->setText(QStringLiteral("SER-A"));
    // Checked without waiting, since the message has to go as soon as the text is back to the
    // pod's own serial.
    EXPECT_FALSE(sheet->serialError());
    // A taken serial typed just before Save: the save waits for its answer and sends nothing.
    sheet->serialField()->controller()->setText(QStringLiteral("TAKEN"));
    // run() returns when the submit is finished, so the row read next shows its final effect: the
    // old serial is still there.
    run(sheet->submit());
    EXPECT_EQ(adminRow("pod", alphaId, "device_serial")["device_serial"], "SER-A");
    // Name rules, then a save with the firmware changed and the serial trimmed.
    sheet->nameField()->controller()->setText(QStringLiteral("a"));
    // The serial is free this time, so the one-letter name is what stops the save. The text stays
    // in the field and is saved with the next submit.
    sheet->serialField()->controller()->setText(QStringLiteral(" SER-A2 "));
    run(sheet->submit());
    EXPECT_EQ(sheet->nameField()->shownError(), "Name must be at least 2 characters");
    sheet->nameField()->controller()->setText(QStringLiteral(" alpha "));
    sheet->firmwareField()->controller()->setText(QStringLiteral(" 2.0 "));
    run(sheet->submit());
    const Json row = adminRow("pod", alphaId, "name device_serial firmware_version location");
    // The name was trimmed and its first letter capitalised: " alpha " became "Alpha".
    EXPECT_EQ(row["name"], "Alpha");
    EXPECT_EQ(row["device_serial"], "SER-A2");
    EXPECT_EQ(row["firmware_version"], "2.0");
    // The location was never touched in the test, so the save has written the one the sheet
    // started with.
    EXPECT_EQ(row["location"], "storage");
    EXPECT_EQ(snack(), "Pod \"Alpha\" updated successfully");
}

// The length is taken after trimming: three blanks count as no name at all, and " a " is one
// character, which is too short. Known locations get a written label, and an unknown one such as
// "bag" is shown as it is.
TEST(EditPodSheetRules, NamesAndLabels) {
    EXPECT_EQ(EditPodSheet::validateName(std::nullopt), "Pod name is required");
    EXPECT_EQ(EditPodSheet::validateName(QStringLiteral("   ")), "Pod name is required");
    EXPECT_EQ(EditPodSheet::validateName(QStringLiteral(" a ")), "Name must be at least 2 characters");
    EXPECT_FALSE(EditPodSheet::validateName(QStringLiteral("ab")));
    EXPECT_EQ(EditPodSheet::statusLabel(QStringLiteral("retired")), "Retired");
    EXPECT_EQ(EditPodSheet::locationLabel(QStringLiteral("in_use")), "In Use");
    EXPECT_EQ(EditPodSheet::locationLabel(QStringLiteral("bag")), "bag");
}

} // namespace
} // namespace kv
