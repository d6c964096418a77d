// The pod fleet page against the local backend, signed in as an administrator.
#include "app/pages/admin/pods/pod_fleet_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/admin/console_message_view.h"
#include "app/providers/admin/account_oversight_provider.h"
#include "app/providers/admin/pod_fleet_provider.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Fixed ids, so that a pod can name its account when it is inserted and a test can compare
// account_id afterwards without looking the account up.
const std::string kFleetLions = "ac000000-0000-4000-8000-0000000000a1";
const std::string kFleetTigers = "ac000000-0000-4000-8000-0000000000a2";

// Searches all widgets of the application, so it does not matter which window or overlay the
// dialog hangs under. Hidden widgets are skipped and null means none is shown, which lets the
// tests wait for both the opening and the closing. The cast is unchecked: the name must belong to
// a KvDialog.
KvDialog* fleetDialog(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return static_cast<KvDialog*>(w);
    return nullptr;
}

// One pod is reused for all the lines, and the loop sets all four fields each time, so nothing
// carries over from one line to the next. The table covers the fallbacks: the holder is the
// coach's name, else the e-mail address, else "not assigned"; a missing serial is dropped, while a
// missing status is spelled out.
TEST(PodFleetTextsTest, RowTextsAsTables) {
    FleetPod p;
    p.id = QStringLiteral("p");
    p.name = QStringLiteral("Unnamed pod");
    struct Holder {
        std::optional<QString> serial, name, email, status;
        const char* line;
    };
    const Holder holders[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "No status · not assigned"},
        {QStringLiteral("KVP-1"), std::nullopt, QStringLiteral("jo@x.org"), QStringLiteral("active"), "KVP-1 · Active · held by jo@x.org"},
        {QStringLiteral("KVP-1"), QStringLiteral("Jo Lee"), QStringLiteral("jo@x.org"), QStringLiteral("inactive"), "KVP-1 · Inactive · held by Jo Lee"},
        {QStringLiteral("KVP-2"), std::nullopt, std::nullopt, QStringLiteral("maintenance"), "KVP-2 · In maintenance · not assigned"},
    };
    for (const Holder& k : holders) {
        p.deviceSerial = k.serial;
        p.coachName = k.name;
        p.coachEmail = k.email;
        p.status = k.status;
        EXPECT_EQ(podHolderLine(p), k.line);
    }
    EXPECT_EQ(podSyncLine(p), "never synced");
    p.lastSynced = DateTime::utc(2025, 3, 3, 12);
    EXPECT_EQ(podSyncLine(p), "last synced Mar 3, 2025");
    // Without a reading the text is absent rather than "0%".
    EXPECT_FALSE(podBatteryText(p));
    p.batteryPercentage = 20;
    EXPECT_EQ(podBatteryText(p), "20%");
}

// Gives each test two coaches with one account each and a signed-in administrator. Pods are not
// part of the set-up, since the empty list is tested too; tests that need them call addFleet().
class PodFleetPageTest : public test::AdminPageTest {
protected:
    void SetUp() override {
        AdminPageTest::SetUp();
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        insertRow("account", {{"id", kFleetLions}, {"name", "Lions"}, {"owner_user_id", coachA}, {"created_at", "2024-01-02T00:00:00Z"}});
        // The Tigers are a day older than the Lions, so accounts created later can push them off a
        // page that starts with the newest.
        insertRow("account", {{"id", kFleetTigers}, {"name", "Tigers"}, {"owner_user_id", coachB}, {"created_at", "2024-01-01T00:00:00Z"}});
        signInAda();
    }
    // Inserts a pod whose creation time comes from the minute, so the pods have a fixed order in
    // time: 3 gives 2025-01-01T00:03:00Z. The minute must stay within 0 to 59. The extra fields
    // are written last and replace defaults of the same name; without them the pod has no account,
    // holder, battery reading or sync time.
    void addPod(const std::string& name, int minute, Json extra = Json::object()) {
        Json row = {{"name", name}, {"device_serial", "KVP-" + name}, {"created_at", QStringLiteral("2025-01-01T00:%1:00Z").arg(minute, 2, 10, QLatin1Char('0')).toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        insertRow("pod", row);
    }
    // Two pods of the Lions (one low, one silent), one of the Tigers, two in stock.
    void addFleet() {
        // Counted back from the app's clock, so that 2 and 70 days stay 2 and 70 days whenever the
        // test runs.
        const std::string recent = Clock::instance().now().subtract(Duration::fromDays(2)).toIso8601String().toStdString();
        const std::string old = Clock::instance().now().subtract(Duration::fromDays(70)).toIso8601String().toStdString();
        addPod("L-1", 1, {{"account_id", kFleetLions}, {"coach_user_id", coachA}, {"user_id", coachA}, {"battery_percentage", 18}, {"last_synced", recent}});
        addPod("L-2", 2, {{"account_id", kFleetLions}, {"coach_user_id", coachA}, {"user_id", coachA}, {"battery_percentage", 64}, {"last_synced", old}});
        addPod("T-1", 3, {{"account_id", kFleetTigers}, {"coach_user_id", coachB}, {"user_id", coachB}, {"battery_percentage", 90}, {"last_synced", recent}});
        addPod("S-1", 4, {{"battery_percentage", 100}});
        addPod("S-2", 5);
    }
    // Shows a new page in a window of the given size and waits for its first load. Pass withRows
    // as false when no pods are expected, otherwise the wait runs into its time limit.
    PodFleetPage* open(int w = 1400, int h = 900, bool withRows = true) {
        auto* page = new PodFleetPage(*container);
        window = std::make_unique<test::PageWindow>(page, w, h);
        container->attachTo(window->window.get());
        // Not loading is not enough, because that may also hold before the load has begun; pods or
        // an error show that it has ended. With withRows false this hint is missing, so the caller
        // has to wait for the page's own sign. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(waitUntil([this, withRows] {
            const auto& s = container->read(podFleetProvider);
            return !s.isLoading && (!s.pods.empty() || s.error || !withRows);
        }, 10000));
        test::settle(5);
        return page;
    }
    // Clicks the button inside a pod's row. The button is painted and is no widget of its own, so
    // its place comes from the delegate, and the click goes to the viewport, whose coordinates
    // visualRect uses. An unknown name is recorded as a failure, but the test runs on.
    void clickButton(PodFleetPage* page, const QString& podName) {
        for (int r = 0; r < page->model()->rowCount(); ++r) {
            // The kind is tested first, since header rows share the model and carry no pod.
            if (page->model()->kind(r) != PodFleetModel::Kind::pod || page->model()->pod(r).name != podName) continue;
            // Scrolls before measuring, so that the click lands inside the visible part of the
            // viewport.
            page->list()->scrollTo(page->model()->index(r));
            test::settle(2);
            const QRect item = page->list()->visualRect(page->model()->index(r));
            QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, PodRowDelegate::buttonRect(item, page->model()->pod(r)).center());
            return;
        }
        ADD_FAILURE() << "no pod " << podName.toStdString();
    }
    QStringList headers(PodFleetPage* page) {
        QStringList out;
        for (int r = 0; r < page->model()->rowCount(); ++r)
            if (page->model()->kind(r) == PodFleetModel::Kind::header) out << page->model()->headerText(r);
        return out;
    }
};

TEST_F(PodFleetPageTest, TheGroupsInTheirOrderWithTheTotals) {
    addFleet();
    PodFleetPage* page = open();
    // Each header is the group's name in capitals and its number of pods, with the stock last: 2 +
    // 1 + 2 makes the total of 5 below.
    EXPECT_EQ(headers(page), (QStringList{"LIONS · 2", "TIGERS · 1", "UNDISTRIBUTED · 2"}));
    const PodFleetState& s = container->read(podFleetProvider);
    EXPECT_EQ(s.totalCount, 5);
    EXPECT_EQ(s.undistributed(), 2);
    // Only L-2, silent for 70 days, counts as stale. S-1 and S-2 have never synced but lie in
    // stock and are not counted.
    EXPECT_EQ(s.stale(), 1);
    // L-1 with 18 is the low one; S-2, which has no reading at all, does not count as low.
    EXPECT_EQ(s.lowBattery(), 1);
    ASSERT_TRUE(page->totals());
    EXPECT_TRUE(page->totals()->isVisible());
    window->snapshots(QStringLiteral("admin_pods_1400x900"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("admin_pods_1024x768"));
}

// After a search the list still fits its width, wide or narrow: no sideways scrolling.
TEST_F(PodFleetPageTest, TheListFitsItsWidthAfterASearch) {
    addFleet();
    for (const int width : {1400, 1024}) {
        SCOPED_TRACE(width);
        PodFleetPage* page = open(width, 768);
        for (const char* typed : {"L-", "", "S"}) {
            QLineEdit* edit = page->searchInput()->editor();
            // Selecting everything and pressing Backspace clears whatever the field holds, so each
            // text replaces the one before. For the empty text this is the whole input.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromLatin1(typed));
            ASSERT_TRUE(waitUntil([this, typed] {
                // The query is compared as well, since a state that is not loading may still
                // belong to the previous text.
                const PodFleetState& s = container->read(podFleetProvider);
                return !s.isLoading && s.searchQuery == QLatin1String(typed);
            }, 10000));
            QTest::qWait(200); // a change of the viewport's width lays the rows out again shortly after
            QScrollBar* sideways = page->list()->horizontalScrollBar();
            EXPECT_FALSE(sideways->isVisible()) << typed;
            // A bar can be hidden while the content is still too wide; a maximum of 0 shows that
            // there is nothing to scroll to.
            EXPECT_EQ(sideways->maximum(), 0) << typed;
            if (page->totals()) {
                EXPECT_LE(page->totals()->width(), page->list()->viewport()->width()) << typed;
            }
        }
    }
}

TEST_F(PodFleetPageTest, StockIsOfferedOnlyWithAnAccountAndAMoveKeepsTheHolder) {
    addFleet();
    PodFleetPage* page = open();
    clickButton(page, QStringLiteral("S-1"));
    ASSERT_TRUE(waitUntil([] { return fleetDialog("distributeDialog") != nullptr; }, 10000));
    KvDialog* dialog = fleetDialog("distributeDialog");
    EXPECT_EQ(dialog->shownTitle(), "DISTRIBUTE S-1");
    // S-1 is already in stock, so returning it there is not offered.
    EXPECT_FALSE(dialog->findChild<KvOptionRow*>(QStringLiteral("stockOption")));
    QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
    // The first dialog must be gone before the next click, or fleetDialog() could find it again in
    // place of the new one.
    ASSERT_TRUE(waitUntil([] { return fleetDialog("distributeDialog") == nullptr; }, 10000));

    clickButton(page, QStringLiteral("L-1"));
    ASSERT_TRUE(waitUntil([] { return fleetDialog("distributeDialog") != nullptr; }, 10000));
    dialog = fleetDialog("distributeDialog");
    EXPECT_EQ(dialog->shownTitle(), "MOVE L-1"); // a pod in an account is moved
    ASSERT_TRUE(dialog->findChild<KvOptionRow*>(QStringLiteral("stockOption")));
    const QList<KvOptionRow*> rows = dialog->findChildren<KvOptionRow*>(QStringLiteral("accountOption"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), "Lions");
    EXPECT_TRUE(rows[0]->hasCurrentChip());
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_pods_move_1400x900"), dialog);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(waitSnack(QStringLiteral("L-1 distributed to Tigers")));
    EXPECT_EQ(snackType(), SnackbarType::success);
    // addPod() sets no id, so the pod is looked up by its name.
    const std::string l1 = adminRows("pod", "id", {{"name", {{"_eq", "L-1"}}}})[0]["id"];
    // Only the account changes: coach A still holds the pod, although the Tigers belong to coach
    // B.
    EXPECT_EQ(adminRow("pod", l1, "account_id coach_user_id"), (Json{{"account_id", kFleetTigers}, {"coach_user_id", coachA}}));
    // The list follows the change a little later, so the headers are waited for. One pod has gone
    // from the Lions to the Tigers, and the stock is unchanged.
    ASSERT_TRUE(waitUntil([this, page] { return headers(page) == QStringList{"LIONS · 1", "TIGERS · 2", "UNDISTRIBUTED · 2"}; }, 10000));

    clickButton(page, QStringLiteral("L-1"));
    ASSERT_TRUE(waitUntil([] { return fleetDialog("distributeDialog") != nullptr; }, 10000));
    QTest::mouseClick(fleetDialog("distributeDialog")->findChild<KvOptionRow*>(QStringLiteral("stockOption")), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(QStringLiteral("L-1 returned to stock")));
    EXPECT_EQ(snackType(), SnackbarType::success);
    // Unlike a move, the return to stock clears the holder together with the account.
    EXPECT_EQ(adminRow("pod", l1, "account_id coach_user_id"), (Json{{"account_id", nullptr}, {"coach_user_id", nullptr}}));
}

TEST_F(PodFleetPageTest, TheDialogsSearchFindsAnAccountOffTheAccountsPage) {
    // 55 newer accounts push the Tigers off the accounts page's first page.
    for (int i = 0; i < 55; ++i)
        insertRow("account", {{"name", "Club " + std::to_string(i)}, {"owner_user_id", coachA},
                              {"created_at", QStringLiteral("2025-02-01T00:%1:00Z").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
    addFleet();
    // Loads the accounts as the accounts page would, to establish that the Tigers are not among
    // them. If they were, finding them in the dialog would prove nothing, hence the ASSERT below.
    test::runTask(container->notifier(accountOversightProvider).load());
    bool onPage = false;
    for (const AdminAccount& a : container->read(accountOversightProvider).accounts) onPage = onPage || a.id == QString::fromStdString(kFleetTigers);
    ASSERT_FALSE(onPage);
    PodFleetPage* page = open(1024, 768);
    // By keyboard: Down to the first pod, Enter.
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Down);
    // The list begins with a group header, so landing on a pod shows that the Down key passes over
    // it.
    ASSERT_EQ(page->model()->kind(page->list()->currentIndex().row()), PodFleetModel::Kind::pod);
    QTest::keyClick(page->list(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return fleetDialog("distributeDialog") != nullptr; }, 10000));
    KvDialog* dialog = fleetDialog("distributeDialog");
    auto* search = dialog->findChild<KvSearchInput*>(QStringLiteral("distributeSearch"));
    // No account has this text in its name; the Tigers are found through their owner, Bob.
    QTest::keyClicks(search->editor(), QStringLiteral("bob@"));
    test::settle(3);
    QList<KvOptionRow*> visible;
    // findChildren also returns hidden rows, so only the visible ones count as matches.
    for (KvOptionRow* r : dialog->findChildren<KvOptionRow*>(QStringLiteral("accountOption")))
        if (r->isVisible()) visible << r;
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible[0]->accessibleName(), "Tigers");
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_pods_distribute_search_1024x768"), dialog);
    QTest::mouseClick(visible[0], Qt::LeftButton);
    // Only the end of the message is compared, because the test does not name the pod that came
    // first.
    ASSERT_TRUE(waitUntil([this] { return snack().endsWith(QStringLiteral(" distributed to Tigers")); }, 10000)) << snack().toStdString();
}

TEST_F(PodFleetPageTest, EmptyAndFailedLoadsShowTheirMessage) {
    // Opened without pods, so open() may return before the load is over; the wait for the message
    // below closes that gap.
    PodFleetPage* page = open(1024, 768, false);
    test::settle(10);
    ASSERT_TRUE(waitUntil([this, page] { return !container->read(podFleetProvider).isLoading && page->messageView() != nullptr; }, 10000));
    EXPECT_EQ(page->messageView()->text(), "No pods found");
    addFleet();
    // With a coach's token the refresh is refused. The pods are already stored by now, so the
    // later retry has something to show.
    auth->token = QString::fromStdString(tokenFor(coachA));
    test::runTask(container->notifier(podFleetProvider).refresh());
    test::settle(5);
    ASSERT_TRUE(page->messageView());
    ASSERT_TRUE(page->messageView()->retryButton());
    window->snapshots(QStringLiteral("admin_pods_error_1024x768"));
    // Restores the administrator's rights without a new sign-in, so that only the retry button
    // stands between the error and the list.
    auth->token = QString::fromStdString(tokenFor(adminAda, {"platform_admin", "user"}));
    QTest::mouseClick(page->messageView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() > 0 && !page->messageView(); }, 10000));
}

} // namespace
} // namespace kv
