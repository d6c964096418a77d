// The pod overview, its details panel and the add pod dialog against the local backend.
#include "app/pages/pods/desktop/macos_pod_management_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/text_controller.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/desktop/components/pod_look_parts.h"
#include "app/pages/pods/desktop/macos_add_pod_dialog.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/services/service_test_support.h"
#include "platform/base/clock.h"
#include "platform/base/task_guard.h"
#include "app/pages/pods/desktop/pod_pages_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <cstdio>

namespace kv {
namespace {

using namespace devserver::test;

// Noon UTC on a fixed day. Every age in the rule tests is counted back from this instant, so none
// of them depends on when the test runs.
const DateTime kOverviewNow = DateTime::utc(2026, 3, 12, 12, 0);

// Turns an age in minutes into ISO 8601 text by subtracting it in microseconds. An age of 3000
// minutes is 50 hours, which gives 10:00 UTC on 10 March 2026.
QString overviewAgo(int64_t minutes) {
    return DateTime::fromMicrosecondsSinceEpoch(kOverviewNow.microsecondsSinceEpoch() - minutes * 60'000'000, true).toIso8601String();
}

// The name doubles as the id, so two pods in one list need different names. An argument left out
// leaves its field unset instead of zero or empty, which lets a test tell "never synced" from an
// old sync.
PodModel overviewPod(const char* name, const char* status, std::optional<int64_t> battery, std::optional<int64_t> syncedMinutesAgo = {},
                     const char* serial = nullptr, std::optional<int64_t> batteryMinutesAgo = {}) {
    PodModel p;
    p.id = QString::fromLatin1(name);
    p.name = QString::fromLatin1(name);
    p.status = QString::fromLatin1(status);
    p.batteryPercentage = battery;
    if (syncedMinutesAgo) p.lastSynced = overviewAgo(*syncedMinutesAgo);
    if (serial) p.deviceSerial = QString::fromLatin1(serial);
    if (batteryMinutesAgo) p.batteryUpdatedAt = DateTime::tryParse(overviewAgo(*batteryMinutesAgo));
    return p;
}

QStringList overviewNames(const std::vector<PodModel>& pods) {
    QStringList out;
    for (const PodModel& p : pods) out << p.name.value_or(QString());
    return out;
}

// Freezes the clock for the pure rule tests. What they check depends on how old a sync or battery
// report is, so under a running clock the same pod would in time change its rating.
class PodOverviewRules : public ::testing::Test {
protected:
    void SetUp() override { Clock::setInstance(std::make_shared<FixedClock>(kOverviewNow)); }
    // Takes the fixed clock out again, so a later test in the same program does not run at the
    // frozen time.
    void TearDown() override { Clock::setInstance(nullptr); }
    // good 80 %, low 15 % (critical), stale with a good battery, offline, maintenance, no battery.
    std::vector<PodModel> pods() const {
        // The order matters, because RatingsAndHealthCounts addresses these pods by position. Beta
        // has no sync time but a battery report ten minutes old. The stale pod was synced 50 hours
        // ago and reported its battery 25 hours ago, while bare was synced 48 hours ago with no
        // battery report and still has to count as healthy.
        return {overviewPod("alpha", "active", 80, 5, "SER-A"),       overviewPod("Beta", "active", 15, std::nullopt, "SER-B", 10),
                overviewPod("stale", "active", 90, 3000, nullptr, 25 * 60), overviewPod("off", "inactive", 50, 60),
                overviewPod("fix", "maintenance", 60, 120),           overviewPod("bare", "active", std::nullopt, 2 * 24 * 60)};
    }
};

TEST_F(PodOverviewRules, RatingsAndHealthCounts) {
    const std::vector<PodModel> all = pods();
    using R = podOverview::Rating;
    // Runs parallel to pods(): alpha, Beta, stale, off, fix, bare. The loop below goes by the
    // length of the pod list, so a pod added there needs an entry here, or the read runs past the
    // end of this array.
    const R expected[] = {R::good, R::critical, R::warning, R::critical, R::warning, R::good};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(podOverview::ratingOf(all[i]), expected[i]) << i;
    // Each pod counts once and the counts add up to the pods listed: the stale and the
    // maintenance pod under their own heads.
    const podOverview::HealthCounts counts = podOverview::healthCounts(all);
    // Alpha and bare are the healthy ones. Beta at 15 % is the low battery, off is offline, and
    // stale and fix fill the last two heads: 2 + 1 + 1 + 1 + 1 = 6.
    EXPECT_EQ(counts, (podOverview::HealthCounts{.healthy = 2, .lowBattery = 1, .offline = 1, .stale = 1, .maintenance = 1, .total = 6}));
    EXPECT_EQ(counts.healthy + counts.lowBattery + counts.offline + counts.stale + counts.maintenance, counts.total);
    EXPECT_EQ(all[2].connectionStatusText(), "Stale");
    EXPECT_TRUE(podOverview::isHealthy(all[5]));
    // A pod never seen (no battery report, never synced) is not healthy: it counts as stale.
    const PodModel unseen = overviewPod("new", "active", std::nullopt);
    EXPECT_FALSE(podOverview::isHealthy(unseen));
    EXPECT_EQ(podOverview::ratingOf(unseen), podOverview::Rating::warning);
    // The four heads not named here stay at zero, so this also checks that an unseen pod is not
    // counted a second time as low battery or offline.
    EXPECT_EQ(podOverview::healthCounts({unseen}), (podOverview::HealthCounts{.stale = 1, .total = 1}));
}

TEST_F(PodOverviewRules, SearchAndFilters) {
    // The lists are sorted by name, ascending. The search ignores case ("ALP" finds alpha) and
    // also looks in serials ("ser-" finds the two pods that have one), but the sort is case
    // sensitive and puts "Beta" ahead of "alpha". A filter key that is not known, such as
    // "anything", lists the same pods as "all".
    const struct {
        const char* search;
        const char* filter;
        QStringList names;
    } cases[] = {
        {"", "all", {"Beta", "alpha", "bare", "fix", "off", "stale"}},
        {"ALP", "all", {"alpha"}},
        {"ser-", "all", {"Beta", "alpha"}},
        {" eta", "all", {}}, // untrimmed: a leading blank does not match "Beta"
        {"a", "all", {"Beta", "alpha", "bare", "stale"}},
        {"", "healthy", {"alpha", "bare"}},
        {"", "lowBattery", {"Beta"}},
        {"", "disconnected", {"off"}},
        {"", "maintenance", {"fix"}},
        {"", "anything", {"Beta", "alpha", "bare", "fix", "off", "stale"}},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(overviewNames(podOverview::filterAndSort(pods(), QString::fromLatin1(cs.search), QString::fromLatin1(cs.filter),
                                                           QStringLiteral("name"), true)),
                  cs.names)
            << "'" << cs.search << "' " << cs.filter;
}

TEST_F(PodOverviewRules, FourSortsBothWays) {
    // The added pod has a charge of 40 % but no sync time, so together with Beta there are two
    // unsynced pods whose place among the others can be checked.
    std::vector<PodModel> list = pods();
    list.push_back(overviewPod("never", "active", 40));
    // Ascending battery runs from the fullest pod down (90, 80, 60, 50, 40, 15) with the missing
    // reading last, and descending is its exact mirror. Status only swaps two groups, healthy and
    // the rest, and inside each the pods keep their input order. For the last sync, ascending
    // means newest first, and Beta and never stay at the end in both directions instead of being
    // mirrored.
    const struct {
        const char* key;
        bool ascending;
        QStringList names;
    } cases[] = {
        {"name", true, {"Beta", "alpha", "bare", "fix", "never", "off", "stale"}},
        {"name", false, {"stale", "off", "never", "fix", "bare", "alpha", "Beta"}},
        {"battery", true, {"stale", "alpha", "fix", "off", "never", "Beta", "bare"}},
        {"battery", false, {"bare", "Beta", "never", "off", "fix", "alpha", "stale"}},
        {"status", true, {"alpha", "bare", "never", "Beta", "stale", "off", "fix"}},
        {"status", false, {"Beta", "stale", "off", "fix", "alpha", "bare", "never"}},
        {"lastSynced", true, {"alpha", "off", "fix", "bare", "stale", "Beta", "never"}},
        {"lastSynced", false, {"stale", "bare", "fix", "off", "alpha", "Beta", "never"}},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(overviewNames(podOverview::filterAndSort(list, QString(), QStringLiteral("all"), QString::fromLatin1(cs.key), cs.ascending)),
                  cs.names)
            << cs.key << " " << cs.ascending;
}

TEST_F(PodOverviewRules, Texts) {
    EXPECT_EQ(podOverview::countText(1, 0), "1 pod");
    EXPECT_EQ(podOverview::countText(3, 0), "3 pods");
    // A selection takes the place of the pod count: with two of three selected, the text speaks
    // only of the two.
    EXPECT_EQ(podOverview::countText(3, 2), "2 selected");
    EXPECT_EQ(podOverview::syncDate(std::nullopt), "Never");
    // Text that is not a date comes back unchanged, so a value that cannot be parsed stays
    // visible.
    EXPECT_EQ(podOverview::syncDate(QStringLiteral("soon")), "soon");
    // The formatted time may hold a narrow no-break space (U+202F) before "PM". It is swapped for
    // a plain blank so that the comparison with an ordinary literal holds.
    EXPECT_EQ(podOverview::syncDate(QStringLiteral("2026-03-05T15:30:00")).replace(QChar(0x202f), QLatin1Char(' ')), "Mar 5, 2026 3:30 PM");
    PodModel unnamed;
    // Without a name, the label is built from the first six characters of the id: "abcdef123"
    // becomes "Pod abcdef".
    unnamed.id = QStringLiteral("abcdef123");
    EXPECT_EQ(podOverview::shownName(unnamed), "Pod abcdef");
    EXPECT_EQ(podOverview::filterLabel(QStringLiteral("disconnected")), "Offline");
    // A key that is not known falls back to the default label, here "All" and further down "Name",
    // instead of giving an empty text.
    EXPECT_EQ(podOverview::filterLabel(QStringLiteral("x")), "All");
    EXPECT_EQ(podOverview::sortLabel(QStringLiteral("lastSynced")), "Synced");
    EXPECT_EQ(podOverview::sortLabel(QStringLiteral("x")), "Name");
}

// Opens the real page on rows written to the test backend. A test first inserts its pods, then
// opens the page, and from there drives it by keys, clicks or its own setters. The results are
// read from the page, or from the database through the admin helpers, which also work while the
// coach is signed out.
class PodOverviewPageTest : public test::PodPagesTest {
protected:
    std::string addPod(const char* name, const char* status, std::optional<int> battery, const char* serial = nullptr) {
        char id[40];
        // The text is a 36 character UUID, which fits the buffer of 40 with its closing zero. The
        // counter is raised before use, so the first pod ends in 1, and it starts again with each
        // test because every test gets its own fixture object.
        std::snprintf(id, sizeof id, "9e000000-0000-4000-8000-%012d", ++count);
        Json row = {{"id", id}, {"name", name}, {"linked", true}, {"user_id", coachA}, {"coach_user_id", coachA}, {"status", status}};
        // Without a value the column is left out of the insert altogether, instead of being sent
        // as zero or empty text.
        if (battery) row["battery_percentage"] = *battery;
        if (serial) row["device_serial"] = serial;
        return insertRow("pod", row);
    }
    // One healthy pod, one with a low battery and one offline. Sorted by name they read Beta, Off,
    // alpha, since capitals come first; tests that pick a row by number rely on this.
    void seed() {
        alphaId = addPod("alpha", "active", 80, "SER-A");
        addPod("Beta", "active", 15, "SER-B");
        offId = addPod("Off", "inactive", 60, "SER-O");
        // Listening begins after the inserts, so a load that it starts already finds all three
        // rows.
        keep = c->listen(podProvider, [](const auto&) {});
    }
    KvNavigator& navigation() { return nav; }
    // Waits until the page has left its loading state, then lets the layout settle. The wait also
    // ends on the empty and error states, and a timeout is recorded without stopping the test, so
    // callers assert the content they need. A second call replaces the window held by the fixture.
    MacOSPodManagementPage* openPage(int width = 1400, int height = 900) {
        auto* page = new MacOSPodManagementPage(*c, navigation());
        window = std::make_unique<test::PageWindow>(page, width, height);
        c->attachTo(window->window.get());
        EXPECT_TRUE(test::waitUntil([&] { return page->content() != MacOSPodManagementPage::Content::loading; }, 15000));
        test::settle(3);
        return page;
    }
    // The dialog shown, if any (a closed one may linger until it is deleted).
    KvDialog* dialog() {
        for (KvDialog* d : window->window->findChildren<KvDialog*>())
            if (d->isVisible() && OverlayRoute::of(d) && !OverlayRoute::of(d)->isClosed()) return d;
        return nullptr;
    }
    // An id that is not in the list gives a default pod without an id, not a failure, so the
    // caller has to pass an id that is already loaded.
    PodModel podWithId(const std::string& id) {
        for (const PodModel& p : currentPods(*c))
            if (p.id == QString::fromStdString(id)) return p;
        return {};
    }
    // Unlike dialog(), this also finds a dialog that has closed but is not yet deleted. That is
    // why the tests wait for it to become null before they open the next one.
    MacOSAddPodDialog* addDialog() { return window->window->findChild<MacOSAddPodDialog*>(); }

    test::RecordingNavigator nav;
    // Both names refer to lists inside nav, so nav has to stay declared above them: members are
    // initialised in the order of their declaration.
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
    std::string alphaId, offId;
    int count = 0;
};

TEST_F(PodOverviewPageTest, ShowsCountsKeysAndClearsFilters) {
    seed();
    MacOSPodManagementPage* page = openPage();
    ASSERT_EQ(page->content(), MacOSPodManagementPage::Content::pods);
    EXPECT_TRUE(page->showsHealthStrip());
    // Alpha at 80 % is healthy, Beta at 15 % is low, and Off is offline because of its inactive
    // status, although its battery stands at 60 %.
    EXPECT_EQ(page->shownCounts(), (podOverview::HealthCounts{.healthy = 1, .lowBattery = 1, .offline = 1, .total = 3}));
    EXPECT_EQ(page->badgeText(), "3");
    EXPECT_EQ(page->statusCountText(), "3 pods");
    EXPECT_TRUE(page->lastUpdatedText().startsWith("Last updated: "));
    // The text has to end in a time with AM or PM. The time itself comes from the running clock
    // here, so it is not compared.
    EXPECT_TRUE(page->lastUpdatedText().endsWith("M"));
    bothSizes(QStringLiteral("pod_overview_grid"));
    page->setGridView(false);
    EXPECT_EQ(page->view()->viewMode(), QListView::ListMode);
    bothSizes(QStringLiteral("pod_overview_list"));

    // Meta+A with the offline filter selects the one offline pod shown; Escape clears it.
    page->setStatusFilter(QStringLiteral("disconnected"));
    EXPECT_EQ(page->statusCountText(), "1 pod");
    // The shortcuts go to the page, so it needs the keyboard focus first.
    page->setFocus();
    // Control+A must not select anything; only the Meta key counts as the modifier.
    QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page->selectedPodIds().isEmpty());
    // The last argument marks the event as an auto-repeat, as when the keys are held down.
    // QTest::keyClick sends no such event, so this one is built by hand. It must be ignored, while
    // the plain press below selects.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier, QString(), true);
    QCoreApplication::sendEvent(page, &repeat);
    EXPECT_TRUE(page->selectedPodIds().isEmpty());
    QTest::keyClick(page, Qt::Key_A, Qt::MetaModifier);
    // Selecting all means all that the filter shows: one pod out of three.
    EXPECT_EQ(page->selectedPodIds(), QSet<QString>{QString::fromStdString(offId)});
    EXPECT_EQ(page->statusCountText(), "1 selected");
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(page->selectedPodIds().isEmpty());
    EXPECT_EQ(page->statusCountText(), "1 pod");

    // Nothing left by search: "Clear Filters" keeps sort and view.
    page->setSort(QStringLiteral("battery"), false);
    page->setSearchQuery(QStringLiteral("nothing"));
    ASSERT_EQ(page->content(), MacOSPodManagementPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "No Pods Found");
    bothSizes(QStringLiteral("pod_overview_empty"));
    auto* clear = page->findChild<KvButtonBase*>(QStringLiteral("clearFilters"));
    ASSERT_NE(clear, nullptr);
    clear->activate();
    EXPECT_EQ(page->searchQuery(), "");
    // The text field and the page each hold the search text, so both have to be empty. Otherwise
    // the field would show a search that no longer applies.
    EXPECT_EQ(page->searchInput()->text(), "");
    EXPECT_EQ(page->statusFilter(), "all");
    EXPECT_EQ(page->sortKey(), "battery");
    EXPECT_FALSE(page->sortAscending());
    EXPECT_FALSE(page->isGridView());
    // Descending battery starts with the lowest charge: 15, 60, 80.
    EXPECT_EQ(overviewNames(page->shownPods()), (QStringList{"Beta", "Off", "alpha"}));

    // The sort menu keeps the direction; the arrow flips it.
    QMenu* menu = nullptr;
    page->sortButton()->activate();
    // The menu hangs below the button as a child once it is open. The condition stores it in the
    // variable as it tests it, so the lines below can use it.
    ASSERT_TRUE(test::waitUntil([&] { return (menu = page->sortButton()->findChild<QMenu*>()) != nullptr; }));
    ASSERT_EQ(menu->actions().size(), 4);
    // The second entry is the battery sort set above, and the first is the name sort. Choosing the
    // name must leave the direction descending.
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->actions()[0]->trigger();
    // Triggering the action directly does not go through a click on the menu, so the menu is
    // closed by hand before the next click.
    menu->close();
    EXPECT_EQ(page->sortKey(), "name");
    EXPECT_FALSE(page->sortAscending());
    // The arrow is a separate part of the button: a click there flips the direction and leaves the
    // key alone, where activating the button opens the menu.
    QTest::mouseClick(page->sortButton(), Qt::LeftButton, {}, page->sortButton()->arrowRect().center());
    EXPECT_TRUE(page->sortAscending());
    EXPECT_EQ(page->sortKey(), "name");
}

TEST_F(PodOverviewPageTest, DetailsPanelByWidthAndUnlink) {
    seed();
    MacOSPodManagementPage* page = openPage(1300, 900);
    const QString alpha = QString::fromStdString(alphaId);
    page->setGridView(false);
    QListView* view = page->view();
    // Row 2 is alpha, because Beta and Off sort ahead of it with their capitals. The assertion
    // below stops the test if that order ever changes.
    const QModelIndex alphaIndex = page->model()->index(2, 0);
    ASSERT_EQ(alphaIndex.data().toString(), "alpha");
    // An item view takes its mouse events on the viewport, and visualRect gives its coordinates in
    // that widget.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(alphaIndex).center());
    EXPECT_EQ(page->focusedPodId(), alpha);
    // At 1300 wide the pod is focused but the panel stays hidden. Widening the window to 1366
    // brings it up without another click, so focus and visibility are kept apart.
    EXPECT_FALSE(page->showsDetailsPanel());
    window->window->resize(1366, 900);
    ASSERT_TRUE(test::waitUntil([page] { return page->showsDetailsPanel(); }));
    EXPECT_EQ(page->panelTitle(), "alpha");
    EXPECT_EQ(page->panelValue(QStringLiteral("Battery")), "80%");
    EXPECT_EQ(page->panelValue(QStringLiteral("Status")), "Connected");
    EXPECT_EQ(page->panelValue(QStringLiteral("Serial")), "SER-A");
    EXPECT_EQ(page->panelValue(QStringLiteral("Last Synced")), "Never");
    // Sync is shown disabled; the other actions open the pod's pages on top.
    ASSERT_NE(page->panelAction(QStringLiteral("Sync")), nullptr);
    EXPECT_FALSE(page->panelAction(QStringLiteral("Sync"))->isEnabled());
    QTest::mouseClick(page->panelAction(QStringLiteral("View Data")), Qt::LeftButton);
    QTest::mouseClick(page->panelAction(QStringLiteral("View Details")), Qt::LeftButton);
    EXPECT_EQ(pushed, (QStringList{"/linked-pods/data/" + alpha, "/linked-pods/details/" + alpha}));
    window->window->resize(1400, 900);
    test::settle(4);
    window->snapshots(QStringLiteral("pod_overview_panel_1400x900"));
    // A pod no longer in the list: the placeholder.
    page->focusPod(QStringLiteral("gone"));
    EXPECT_EQ(page->panelTitle(), "Unknown Pod");
    EXPECT_EQ(page->panelValue(QStringLiteral("Status")), "Disconnected");
    EXPECT_EQ(page->panelValue(QStringLiteral("Serial")), "-");

    // A confirmed unlink closes the panel and drops the pod from the selection.
    page->focusPod(alpha);
    // The clicks on the panel may have moved the keyboard focus, so it is put back before the
    // shortcut.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_A, Qt::MetaModifier);
    EXPECT_EQ(page->selectedPodIds().size(), 3);
    // The task waits for an answer in the dialog, so it is started in the background. Running it
    // to its end here would never reach the line that presses the button.
    spawn(page->showDeleteDialog(podWithId(alphaId)), "test.unlink");
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
    auto* message = dialog()->findChild<KvLabel*>(QStringLiteral("podDialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), podUnlinkQuestion(QStringLiteral("alpha")));
    window->snapshots(QStringLiteral("pod_overview_unlink_1400x900"));
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(test::waitUntil([&] { return !page->focusedPodId(); }, 10000));
    // Only the unlinked pod leaves the selection; the other two stay selected.
    EXPECT_FALSE(page->selectedPodIds().contains(alpha));
    EXPECT_EQ(page->selectedPodIds().size(), 2);
    EXPECT_FALSE(page->showsDetailsPanel());
    // The row still exists after the unlink, with its user cleared.
    EXPECT_TRUE(adminRow("pod", alphaId, "user_id")["user_id"].is_null());

    // The same with the backend refusing: the panel still closes.
    page->focusPod(QString::fromStdString(offId));
    // Without a session the backend refuses the change. The panel must close all the same, and the
    // row must keep its user, which the admin read below confirms.
    signOut();
    spawn(page->showDeleteDialog(podWithId(offId)), "test.unlink");
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(test::waitUntil([&] { return !page->focusedPodId(); }, 10000));
    EXPECT_TRUE(adminRow("pod", offId, "user_id")["user_id"].is_string());
    // The error view, with neither strip nor count.
    spawn(c->notifier(podProvider).reloadData(), "test.reload");
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodManagementPage::Content::error; }, 10000));
    EXPECT_FALSE(page->showsHealthStrip());
    EXPECT_EQ(page->statusCountText(), "");
    EXPECT_FALSE(page->errorText().isEmpty());
    // The message is meant for a reader, so the type name of an exception must not show up in it.
    EXPECT_FALSE(page->errorText().contains(QStringLiteral("Exception"))) << page->errorText().toStdString();
    bothSizes(QStringLiteral("pod_overview_error"));
}

// The page beside the sidebar of a 1024 window: the title is whole and no toolbar control is
// squeezed below its least width, in both looks.
TEST_F(PodOverviewPageTest, TheToolbarFitsBesideTheSidebarOfASmallWindow) {
    // Seeded once, outside the loop: both passes open a new page on the same three rows.
    seed();
    for (const bool macOS : {false, true}) {
        SCOPED_TRACE(macOS);
        // Empty on the first pass, which leaves the default look. On the second it holds the macOS
        // look until the end of the pass, so the page is built and closed inside it.
        std::optional<test::LookScope> look;
        if (macOS) look.emplace(KvLook::Family::macOS);
        MacOSPodManagementPage* page = openPage(824, 768);
        window->window->setFixedSize(824, 768); // the shell does not grow past the screen
        test::settle(3);
        ASSERT_EQ(page->width(), 824);
        auto* title = page->findChild<KvLabel*>(QStringLiteral("podPageTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Pod Management");
        EXPECT_GE(title->width(), title->sizeHint().width());
        EXPECT_FALSE(title->isCut());
        auto* toolbar = page->findChild<QWidget*>(QStringLiteral("podOverviewToolbar"));
        ASSERT_NE(toolbar, nullptr);
        // Only the toolbar's own controls are measured, not the parts inside them. The least width
        // is the larger of the set minimum and the size hint, because a widget without a hint
        // reports -1 there.
        for (QWidget* w : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible()) continue;
            EXPECT_GE(w->width(), std::max(w->minimumWidth(), w->minimumSizeHint().width())) << w->objectName().toStdString();
        }
        // The search field takes up the shortage: it gives way below its 220 at 824 and gets the
        // full width back at 1400.
        EXPECT_LT(page->searchInput()->width(), 220);
        window->window->setFixedSize(1400, 900);
        test::settle(3);
        EXPECT_EQ(page->searchInput()->width(), 220);
        // Closes the window while this pass's look is still in force, before the next page is
        // built.
        window.reset();
    }
}

TEST_F(PodOverviewPageTest, NoPodsYetInTheMacOSLook) {
    const test::LookScope mac(KvLook::Family::macOS);
    // Nothing is seeded, so the empty state has to offer a first pod ("No Pods Yet") instead of
    // the "No Pods Found" of a search without results.
    keep = c->listen(podProvider, [](const auto&) {});
    MacOSPodManagementPage* page = openPage(1400, 900);
    ASSERT_EQ(page->content(), MacOSPodManagementPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "No Pods Yet");
    // The macOS look asks for more width: 1400 is enough for the panel in the other look's test,
    // but here it is 40 short, so focusing a pod shows none.
    EXPECT_EQ(MacOSPodManagementPage::detailsPanelBreakpoint(KvLook::of(page)), 1440);
    page->focusPod(QStringLiteral("x"));
    EXPECT_FALSE(page->showsDetailsPanel());
    window->snapshots(QStringLiteral("pod_overview_macos_empty_1400x900"));
}

TEST_F(PodOverviewPageTest, AddPodDialogChecksAndCreates) {
    seed();
    // This pod belongs to another coach and stays out of the list of three, yet its serial has to
    // be refused further down.
    insertRow("pod", {{"name", "Theirs"}, {"device_serial", "TAKEN"}, {"coach_user_id", coachB}});
    MacOSPodManagementPage* page = openPage();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_N, Qt::MetaModifier);
    ASSERT_TRUE(test::waitUntil([&] { return addDialog() != nullptr; }));
    MacOSAddPodDialog* d = addDialog();
    EXPECT_EQ(d->status(), "active");
    EXPECT_EQ(d->statusMenu()->shownText(), "Active");
    EXPECT_TRUE(d->gpsModuleMenu()->showsHint());
    EXPECT_EQ(MacOSAddPodDialog::statusColor(QStringLiteral("active")), QColor(0xFF4CAF50u));
    for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        window->window->resize(size);
        test::settle(4);
        window->snapshots(QStringLiteral("add_pod_dialog_%1x%2").arg(size.width()).arg(size.height()), d);
    }
    // A click outside leaves it open.
    QTest::mouseClick(window->window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    test::settle(3);
    ASSERT_EQ(addDialog(), d);

    const struct {
        const char* typed;
        std::optional<QString> error;
    } names[] = {{"", QStringLiteral("Pod name is required")}, {"  b", QStringLiteral("Name must be at least 2 characters")}, {"pod 10", {}}};
    for (const auto& n : names) {
        d->nameField()->controller()->setText(QString());
        // The name is typed key by key into the editor, because the raising of first letters is
        // checked on typed input.
        QTest::keyClicks(d->nameField()->editor(), QString::fromLatin1(n.typed));
        test::settle(2);
        if (!n.error) {
            // Typing a valid name removes the earlier message without another submit.
            EXPECT_FALSE(d->nameError());
            break;
        }
        run(d->submit());
        EXPECT_EQ(d->nameError(), n.error) << n.typed;
        // A refused name must not create anything, so the list keeps its three pods.
        EXPECT_EQ(currentPods(*c).size(), 3u);
    }
    // Each word's first letter is raised as typed.
    EXPECT_EQ(d->nameField()->text(), "Pod 10");
    run(d->submit());
    ASSERT_TRUE(test::waitUntil([&] { return addDialog() == nullptr; }, 10000));
    // An empty serial is allowed; the snack bar names the pod as stored.
    ASSERT_TRUE(test::waitUntil([&] { return currentPods(*c).size() == 4; }, 10000));
    EXPECT_EQ(snack(), "Pod \"Pod 10\" created successfully");
    const Json created = adminRows("pod", "name device_serial gps_module_type status", {{"name", {{"_eq", "Pod 10"}}}});
    ASSERT_EQ(created.size(), 1u);
    // The serial left empty is stored as null, not as empty text, and so is the module that was
    // never chosen.
    EXPECT_TRUE(created[0]["device_serial"].is_null());
    EXPECT_TRUE(created[0]["gps_module_type"].is_null());
    EXPECT_EQ(created[0]["status"], "active");

    // A registered serial (another coach's, trimmed) refused; clearing it removes the message at once.
    page->showAddPodSheet();
    ASSERT_TRUE(test::waitUntil([&] { return addDialog() != nullptr; }));
    // The earlier dialog is gone, so the pointer has to be fetched again before use.
    d = addDialog();
    d->nameField()->controller()->setText(QStringLiteral("Spare"));
    d->serialField()->controller()->setText(QStringLiteral(" TAKEN "));
    run(d->submit());
    EXPECT_EQ(d->serialError(), "This serial number is already registered");
    d->serialField()->controller()->setText(QString());
    // No wait comes before these two checks: emptying the field drops the message and ends the
    // checking state in the same call.
    EXPECT_FALSE(d->serialError());
    EXPECT_FALSE(d->isCheckingSerial());
    // A stale answer is dropped; submit waits for the last one.
    d->serialField()->controller()->setText(QStringLiteral("TAKEN"));
    d->serialField()->controller()->setText(QStringLiteral("FRESH-1"));
    // A failed check blocks with its reason.
    signOut();
    d->serialField()->controller()->setText(QStringLiteral("FRESH-2"));
    run(d->submit());
    ASSERT_TRUE(d->serialError().has_value());
    // The reason shown must be the failure itself. Calling the serial registered would be a claim
    // that the failed check cannot support.
    EXPECT_NE(*d->serialError(), "This serial number is already registered");
    EXPECT_EQ(addDialog(), d);
    signInAs(coachA);
    d->serialField()->controller()->setText(QStringLiteral(" FRESH-3 "));
    run(d->submit());
    ASSERT_TRUE(test::waitUntil([&] { return addDialog() == nullptr; }, 10000));
    // The serial was typed with a blank on either side and is stored without them.
    EXPECT_EQ(adminRows("pod", "device_serial", {{"name", {{"_eq", "Spare"}}}})[0]["device_serial"], "FRESH-3");
}

} // namespace
} // namespace kv
