// The platform settings page and the audit page against the local backend, signed in as an
// administrator.
#include "app/pages/admin/admin_error_strip.h"
#include "app/pages/admin/audit_security_page.h"
#include "app/pages/admin/platform_settings_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_switch.h"
#include "app/design_system/recording_navigator.h"
#include "app/providers/admin/audit_security_provider.h"
#include "app/providers/admin/system_settings_provider.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "platform/base/clock.h"
#include "app/components/kv_label_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"

#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// The ids are fixed so that tests can read the same rows back: kPlatformTemplates identifies the
// stored flag in the toggle test and doubles as an audit target.
const std::string kPlatformTemplates = "f0000000-0000-4000-8000-000000000001";
const std::string kPlatformLoad = "f0000000-0000-4000-8000-000000000002";
const std::string kPlatformAssistant = "0c000000-0000-4000-8000-0000000000c1";

// Finds an open dialog by object name among all widgets of the application. The visibility check
// skips a dialog that has closed but is not yet destroyed, so nullptr means that none is on
// screen. The cast is unchecked, so the name must belong to a KvDialog.
KvDialog* platformShownDialog(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return static_cast<KvDialog*>(w);
    return nullptr;
}

// Fixture for both admin pages. Each test starts with two flags and two settings but no
// maintenance_mode row and no audit data. A test adds those before it opens a page, so that the
// page's first load already finds them.
class PlatformPagesTest : public test::AdminPageTest {
protected:
    void SetUp() override {
        AdminPageTest::SetUp();
        // This coach has no part in the page data. The failed-load test later signs in as this
        // user to lose the administrator role.
        insertUser(coachA, "Alice");
        signInAda();
        // The templates flag goes in first although the page is expected to list load_management
        // first, so the order check cannot pass by insertion order alone.
        insertRow("feature_flags", {{"id", kPlatformTemplates}, {"key", "templates"}, {"name", "Session templates"}, {"category", "coach"},
                                    {"description", "The session template library and its entries"}, {"enabled", true}});
        insertRow("feature_flags", {{"id", kPlatformLoad}, {"key", "load_management"}, {"name", "Load management"}, {"category", "analytics"},
                                    {"description", "Squad load management and the Load entry"}, {"enabled", true}});
        insertRow("system_settings", {{"key", "support_email"}, {"name", "Support address"}, {"value", "help@korvane.local"},
                                      {"category", "contact"}, {"is_public", true}});
        // This setting has no value, which gives the settings list a row that must show the dash.
        insertRow("system_settings", {{"key", "motd"}, {"name", "Message of the day"}, {"category", "contact"}});
    }
    // Kept out of SetUp so that one test can run without the row. The value is the text "false",
    // not a boolean, and the tests compare it as text when they read it back.
    void addMaintenanceRow() {
        insertRow("system_settings", {{"key", "maintenance_mode"}, {"name", "Maintenance mode"}, {"value", "false"}, {"category", "platform"}});
    }
    template <typename Page>
    Page* open(int w = 1400, int h = 900) {
        return test::openAdminPage<Page>(*container, navigator, window, w, h);
    }
    // Opens the page and waits until its flags are loaded, so that callers can index flagRows()
    // straight away. The check is EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value; after a timeout the page is still returned and the test goes on.
    PlatformSettingsPage* openPlatform(int w = 1400, int h = 900) {
        auto* page = open<PlatformSettingsPage>(w, h);
        EXPECT_TRUE(waitUntil([this] { const auto& s = container->read(systemSettingsProvider); return !s.isLoading && !s.featureFlags.empty(); }, 10000));
        test::settle(5);
        return page;
    }
    // Opens the audit page and waits for the statistics as well as for isLoading to end, since the
    // statistics arrive by a request of their own and the tiles would otherwise be read too early.
    AuditSecurityPage* openAudit(int w = 1400, int h = 900) {
        auto* page = open<AuditSecurityPage>(w, h);
        EXPECT_TRUE(waitUntil([this] { const auto& s = container->read(auditSecurityProvider); return !s.isLoading && s.statistics; }, 10000));
        test::settle(5);
        return page;
    }
    // Takes one snapshot per window size, letting the layout settle after each resize. It leaves
    // the window at 1400x900 whatever size it had before, so a test that needs the small size
    // afterwards must resize again.
    void bothSizes(const QString& name) {
        window->window->resize(1400, 900);
        test::settle(3);
        window->snapshots(name + QStringLiteral("_1400x900"));
        window->window->resize(1024, 768);
        test::settle(3);
        window->snapshots(name + QStringLiteral("_1024x768"));
        window->window->resize(1400, 900);
        test::settle(3);
    }
    // A click starts the dialog through a coroutine, so the tests poll for it here instead of
    // looking it up directly after the click.
    bool waitDialog(const char* name) { return waitUntil([name] { return platformShownDialog(name) != nullptr; }, 10000); }
    // Adds n entries whose optional fields vary by index, so that one list covers rows with and
    // without a user name, target name and description. Entry 0 is the newest, one minute old, and
    // each following entry is a minute older.
    void addLogs(int n) {
        // The remainders decide what is left out: entry 0 has no user name, target name or
        // description, and is a critical bulkUpdate. For n = 8, entries 0 and 4 are bulkUpdate and
        // the other six are update; entry 1 is high and entries 2 to 7 are low.
        for (int i = 0; i < n; ++i)
            insertRow("audit_logs", {{"user_id", adminAda}, {"user_name", i % 3 ? Json("Ada Adason") : Json(nullptr)}, {"action", i % 4 ? "update" : "bulkUpdate"},
                                     {"entity_type", "user"}, {"entity_name", i % 2 ? Json("jo@example.com") : Json(nullptr)},
                                     {"severity", i == 0 ? "critical" : i == 1 ? "high" : "low"},
                                     {"description", i % 5 ? Json("Disabled a user") : Json(nullptr)},
                                     {"timestamp", Clock::instance().now().subtract(Duration::fromMinutes(i + 1)).toUtc().toIso8601String().toStdString()}});
    }
    // Produces a real security event instead of inserting one. The account is confirmed with a
    // known password, then five sign-ins with a wrong one lock it. The tests rely on this giving
    // exactly one sign_in_locked event, not one per attempt.
    void lockAssistant() {
        insertUser(kPlatformAssistant, "Asa");
        server->putConfirmedUser(kPlatformAssistant, "asa@example.com", "Asa-password-1");
        for (int i = 0; i < 5; ++i) signIn("asa@example.com", "Wrong-password-1");
    }
    test::RecordingNavigator navigator{true};
};

TEST_F(PlatformPagesTest, ThePlatformPageListsFlagsAndSettingsByCategory) {
    addMaintenanceRow();
    PlatformSettingsPage* page = openPlatform();
    EXPECT_FALSE(page->showsLoading());
    ASSERT_EQ(page->flagRows().size(), 2);
    // The order fits the categories: analytics comes before coach.
    EXPECT_EQ(page->flagRows()[0]->flag().key, "load_management");
    EXPECT_EQ(page->flagRows()[1]->flag().key, "templates");
    EXPECT_TRUE(test::visibleLabelTexts(page->flagRows()[1]).contains("Session templates"));
    EXPECT_TRUE(page->flagRows()[1]->toggle()->isChecked());
    EXPECT_EQ(page->maintenanceChip()->shownLabel(), "LIVE");
    EXPECT_EQ(page->maintenanceLine()->text(), "The app is serving normally.");
    EXPECT_FALSE(page->maintenanceSwitch()->isChecked());
    EXPECT_FALSE(page->errorStrip()->isVisible());
    const QStringList settings = test::visibleLabelTexts(page->settingsBody());
    EXPECT_TRUE(settings.contains("help@korvane.local"));
    EXPECT_TRUE(settings.contains("—")); // no value
    // The maintenance row is also listed as an ordinary setting, with its stored text.
    EXPECT_TRUE(settings.contains("false"));
    bothSizes(QStringLiteral("admin_platform"));
}

TEST_F(PlatformPagesTest, AFlagSwitchChangesTheStoreAndShowsTheStoredValue) {
    addMaintenanceRow();
    PlatformSettingsPage* page = openPlatform();
    KvSwitch* templates = page->flagRows()[1]->toggle();
    QTest::mouseClick(templates, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return adminRow("feature_flags", kPlatformTemplates, "enabled")["enabled"] == false; }, 10000));
    // The stored row is checked first and the switch second, because the switch does not follow
    // the click and moves only when the new state reaches the page. The row is looked up again
    // each time, so the test does not depend on the page keeping the same widget.
    ASSERT_TRUE(waitUntil([&] { return !page->flagRows()[1]->toggle()->isChecked(); }, 10000));
    // Space on the focused switch flips it back.
    page->flagRows()[1]->toggle()->setFocus();
    QTest::keyClick(page->flagRows()[1]->toggle(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return adminRow("feature_flags", kPlatformTemplates, "enabled")["enabled"] == true; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return page->flagRows()[1]->toggle()->isChecked(); }, 10000));
}

TEST_F(PlatformPagesTest, MaintenanceIsConfirmedBothWaysAndCancelSendsNothing) {
    addMaintenanceRow();
    PlatformSettingsPage* page = openPlatform();
    QTest::mouseClick(page->maintenanceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("maintenanceDialog"));
    // The pointer is good only for this showing of the dialog; each later click opens another one,
    // which is looked up again.
    KvDialog* dialog = platformShownDialog("maintenanceDialog");
    EXPECT_FALSE(page->maintenanceSwitch()->isChecked()); // only the reload moves it
    EXPECT_TRUE(test::visibleLabelTexts(dialog).contains("Every coach on the platform sees the app as read-only until maintenance is ended. "
                                          "Administrators are unaffected."));
    EXPECT_EQ(dialog->primaryButton()->label(), "TAKE PLATFORM READ-ONLY");
    EXPECT_EQ(dialog->secondaryButton()->label(), "CANCEL");
    QTest::qWait(300); // the dialog's entrance
    window->snapshots(QStringLiteral("admin_platform_maintenance_on_dialog_1400x900"), dialog);
    QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !platformShownDialog("maintenanceDialog"); }, 10000));
    // Gives an update sent by mistake the time to arrive, so that the unchanged row below means
    // something.
    test::settle(10);
    EXPECT_EQ(adminRows("system_settings", "value", {{"key", {{"_eq", "maintenance_mode"}}}})[0]["value"], "false");

    QTest::mouseClick(page->maintenanceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("maintenanceDialog"));
    QTest::mouseClick(platformShownDialog("maintenanceDialog")->primaryButton(), Qt::LeftButton);
    // The chip follows the provider's state, so once it has changed the switch, the line and the
    // stored row can be checked without further waits.
    ASSERT_TRUE(waitUntil([page] { return page->maintenanceChip()->shownLabel() == "MAINTENANCE ON"; }, 10000));
    EXPECT_TRUE(page->maintenanceSwitch()->isChecked());
    EXPECT_EQ(page->maintenanceLine()->text(), "Everyone but administrators sees the app as read-only.");
    EXPECT_EQ(adminRows("system_settings", "value", {{"key", {{"_eq", "maintenance_mode"}}}})[0]["value"], "true");
    bothSizes(QStringLiteral("admin_platform_maintenance_on"));

    // bothSizes has put the window back to 1400x900, and the second dialog is to be captured at
    // the small size.
    window->window->resize(1024, 768);
    test::settle(3);
    QTest::mouseClick(page->maintenanceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("maintenanceDialog"));
    dialog = platformShownDialog("maintenanceDialog");
    EXPECT_EQ(dialog->primaryButton()->label(), "GO LIVE");
    EXPECT_TRUE(test::visibleLabelTexts(dialog).contains("The app returns to serving normally for everyone."));
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_platform_maintenance_off_dialog_1024x768"), dialog);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->maintenanceChip()->shownLabel() == "LIVE"; }, 10000));
    EXPECT_EQ(adminRows("system_settings", "value", {{"key", {{"_eq", "maintenance_mode"}}}})[0]["value"], "false");
}

// Runs without addMaintenanceRow. The page treats the missing setting as off and still offers the
// switch, so the failure shows only after the dialog is confirmed.
TEST_F(PlatformPagesTest, AMissingMaintenanceRowShowsTheErrorStrip) {
    PlatformSettingsPage* page = openPlatform();
    EXPECT_EQ(page->maintenanceChip()->shownLabel(), "LIVE");
    QTest::mouseClick(page->maintenanceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("maintenanceDialog"));
    QTest::mouseClick(platformShownDialog("maintenanceDialog")->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->errorStrip()->isVisible(); }, 10000));
    EXPECT_EQ(page->errorStrip()->text(), "The platform has no maintenance setting, so nothing was changed");
    // A failed change must leave the display as it was: the chip is still LIVE and the switch has
    // not moved.
    EXPECT_EQ(page->maintenanceChip()->shownLabel(), "LIVE");
    EXPECT_FALSE(page->maintenanceSwitch()->isChecked());
    QTest::qWait(300);
    bothSizes(QStringLiteral("admin_platform_error"));
    // REFRESH, successful, clears the strip.
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return !page->errorStrip()->isVisible(); }, 10000));
}

TEST_F(PlatformPagesTest, TheAuditPageShowsCountsEventsAndTheTrail) {
    addLogs(21);
    lockAssistant();
    AuditSecurityPage* page = openAudit();
    EXPECT_FALSE(page->showsLoading());
    // With 21 entries the first page holds 20, which leaves exactly one for the second page.
    EXPECT_EQ(page->logModel()->rowCount(), 20);
    ASSERT_TRUE(page->paginationBar());
    // The page argument counts from zero, so page 0 of 2 reads as PAGE 1 OF 2, and ENTRY becomes
    // ENTRIES for a count above one.
    EXPECT_EQ(KvPaginationBar::labelText(0, 2, 21, QStringLiteral("ENTRY")), "PAGE 1 OF 2 · 21 ENTRIES");
    EXPECT_FALSE(page->paginationBar()->previousButton()->isActive());
    EXPECT_TRUE(page->paginationBar()->nextButton()->isActive());
    // The five failed sign-ins add up to a single event.
    EXPECT_EQ(page->eventModel()->rowCount(), 1);
    EXPECT_EQ(page->eventModel()->event(0).eventType, "sign_in_locked");
    EXPECT_EQ(page->eventModel()->index(0).data().toString(), "Sign in locked"); // shown in words
    EXPECT_EQ(page->eventsTitle(), "SECURITY EVENTS — UNRESOLVED");
    EXPECT_EQ(page->eventsToggle()->label(), "SHOW RESOLVED");
    EXPECT_TRUE(page->actionChips()[0]->isSelected());
    // Tiles are found by an object name built from their label, so the argument must match the
    // label exactly, including the space in "Open events".
    auto tile = [page](const char* label) { return test::visibleLabelTexts(page->statsBody()->findChild<KvMetricTile*>(QStringLiteral("auditTile_") + label)); };
    EXPECT_TRUE(tile("Entries").contains("21"));
    // Of the entries from addLogs only the one at index 0 is critical, however many are added.
    EXPECT_TRUE(tile("Critical").contains("1"));
    EXPECT_TRUE(tile("Open events").contains("1"));
    // A row without a user name shows its user id.
    bool idShown = false;
    for (int i = 0; i < page->logModel()->rowCount(); ++i)
        idShown = idShown || auditLogMeta(page->logModel()->log(i)).contains(QString::fromStdString(adminAda));
    EXPECT_TRUE(idShown);
    bothSizes(QStringLiteral("admin_audit"));

    QTest::mouseClick(page->paginationBar()->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->logModel()->rowCount() == 1; }, 10000));
    EXPECT_FALSE(page->paginationBar()->nextButton()->isActive());
    // This chip was already selected, as checked above, so the click shows that choosing it again
    // still leaves the second page.
    QTest::mouseClick(page->actionChips()[0], Qt::LeftButton); // ALL: back to page 0
    ASSERT_TRUE(waitUntil([page] { return page->logModel()->rowCount() == 20; }, 10000));
    EXPECT_EQ(container->read(auditSecurityProvider).currentPage, 0);
}

// The trail reads in words and names each entry's target; an event says who, from where and how
// often.
TEST_F(PlatformPagesTest, TheTrailShowsActionsInWordsWithTheirTargetsAndEventsTheirSource) {
    // All three entries share one timestamp, so their order in the list is not fixed by time. That
    // is why they are compared through a map keyed by title below.
    const std::string at = Clock::instance().now().subtract(Duration::fromMinutes(1)).toUtc().toIso8601String().toStdString();
    insertRow("audit_logs", {{"user_id", adminAda}, {"user_name", "Ada Adason"}, {"action", "bulkUpdate"}, {"entity_type", "user"},
                             {"entity_name", "jo@example.com, al@example.com"}, {"severity", "high"}, {"timestamp", at}});
    // With an entity id but no entity name, the target is expected to fall back to the id.
    insertRow("audit_logs", {{"user_id", adminAda}, {"action", "configChange"}, {"entity_type", "featureFlag"}, {"entity_id", kPlatformTemplates},
                             {"severity", "medium"}, {"description", "Disabled flag"}, {"timestamp", at}});
    // With neither a name nor an id there is nothing to point at, so the target must be empty and
    // the row must not reserve a line for it.
    insertRow("audit_logs", {{"user_id", adminAda}, {"action", "permissionChange"}, {"entity_type", "accountMember"}, {"severity", "low"},
                             {"timestamp", at}});
    lockAssistant();
    AuditSecurityPage* page = openAudit();
    ASSERT_EQ(page->logModel()->rowCount(), 3);
    std::map<QString, QString> shown;
    for (int i = 0; i < 3; ++i) shown[auditLogTitle(page->logModel()->log(i))] = auditLogTarget(page->logModel()->log(i));
    const std::map<QString, QString> expected = {{"Bulk update · User", "Target: jo@example.com, al@example.com"},
                                                 {"Config change · Feature flag", "Target: " + QString::fromStdString(kPlatformTemplates)},
                                                 {"Permission change · Account member", ""}};
    EXPECT_EQ(shown, expected);
    // A row with a target is a line taller.
    for (int i = 0; i < 3; ++i) {
        // The three rows cover different heights: the bulk update has a target only, the config
        // change has a description and a target, and the permission change has neither. The list
        // must use the same height that the delegate calculates.
        const QModelIndex index = page->logModel()->index(i);
        const AuditLog& l = page->logModel()->log(i);
        EXPECT_EQ(page->logList()->visualRect(index).height(), AuditRowDelegate::rowHeight(l.description.has_value(), !auditLogTarget(l).isEmpty()));
    }
    // The names are collected first so that a failed check can print the chips that do exist.
    QStringList chips;
    for (KvFilterChip* c : page->actionChips()) chips << c->objectName();
    EXPECT_TRUE(chips.contains("auditChip_BULK UPDATE")) << chips.join(", ").toStdString();
    EXPECT_TRUE(chips.contains("auditChip_PERMISSION CHANGE"));

    ASSERT_EQ(page->eventModel()->rowCount(), 1);
    const QString meta = securityEventMeta(page->eventModel()->event(0));
    EXPECT_TRUE(meta.contains("127.0.0.1")) << meta.toStdString();
    EXPECT_TRUE(meta.contains("Asa@example.com")) << meta.toStdString();
    // Works on a copy, so the model stays as loaded. Replacing the metadata as a whole leaves only
    // the count, so the line names the user by id and ends with "5 times".
    SecurityEvent repeated = page->eventModel()->event(0);
    repeated.metadata = Json{{"count", 5}};
    EXPECT_TRUE(securityEventMeta(repeated).endsWith(" · " + QString::fromStdString(kPlatformAssistant) + " · 5 times"))
        << securityEventMeta(repeated).toStdString();
    bothSizes(QStringLiteral("admin_audit_targets"));
}

TEST_F(PlatformPagesTest, ResolveLowersOpenEventsAndMovesTheEvent) {
    lockAssistant();
    AuditSecurityPage* page = openAudit(1024, 768);
    ASSERT_EQ(page->eventModel()->rowCount(), 1);
    // The resolve control is not a widget of its own. The delegate works out its rectangle inside
    // the row, so the test asks it for that rectangle and clicks the list's viewport there.
    auto* delegate = static_cast<AuditRowDelegate*>(page->eventList()->itemDelegate());
    const QModelIndex first = page->eventModel()->index(0);
    const QRect resolve = delegate->resolveRect(page->eventList()->visualRect(first), first);
    // An empty rectangle means that no resolve control is offered, and the click below would then
    // hit nothing useful.
    ASSERT_FALSE(resolve.isEmpty());
    QTest::mouseClick(page->eventList()->viewport(), Qt::LeftButton, {}, resolve.center());
    // Both conditions are needed: the event has to leave the model and the page has to replace the
    // list with its empty line.
    ASSERT_TRUE(waitUntil([page] { return page->eventModel()->rowCount() == 0 && page->eventsEmptyLine()->isVisible(); }, 10000));
    EXPECT_EQ(page->eventsEmptyLine()->text(), "No open security events");
    // The statistics come back on a request of their own.
    EXPECT_TRUE(waitUntil([page] {
        return test::visibleLabelTexts(page->statsBody()->findChild<KvMetricTile*>(QStringLiteral("auditTile_Open events"))).contains("0");
    }, 10000));
    // The first row is the right one, since the lockout created the only event.
    const Json row = adminRows("security_events", "resolved resolved_by")[0];
    EXPECT_EQ(row["resolved"], true);
    EXPECT_EQ(row["resolved_by"], adminAda);
    // The toggle switches the list to resolved events, where the same event must turn up again.
    QTest::mouseClick(page->eventsToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->eventModel()->rowCount() == 1; }, 10000));
    EXPECT_EQ(page->eventsTitle(), "SECURITY EVENTS — RESOLVED");
    EXPECT_EQ(page->eventsToggle()->label(), "SHOW OPEN");
    // A resolved event has no resolve control, so it cannot be resolved a second time.
    EXPECT_TRUE(delegate->resolveRect(page->eventList()->visualRect(page->eventModel()->index(0)), page->eventModel()->index(0)).isEmpty());
}

TEST_F(PlatformPagesTest, TheUpdateChipListsBulkUpdatesAndAFailedLoadShowsTheStrip) {
    addLogs(8);
    AuditSecurityPage* page = openAudit();
    KvFilterChip* update = nullptr;
    for (KvFilterChip* c : page->actionChips())
        if (c->objectName() == QLatin1String("auditChip_UPDATE")) update = c;
    ASSERT_TRUE(update);
    QTest::mouseClick(update, Qt::LeftButton);
    // The chip's selection and the end of the load are separate steps, and the rows may be counted
    // only after the second.
    ASSERT_TRUE(waitUntil([update] { return update->isSelected(); }, 10000));
    ASSERT_TRUE(waitUntil([this] { return !container->read(auditSecurityProvider).isLoading; }, 10000));
    // Finding a bulkUpdate row shows that the UPDATE chip covers both actions. All 8 entries are
    // one or the other, so the count below must stay at 8.
    bool bulk = false;
    for (int i = 0; i < page->logModel()->rowCount(); ++i) bulk = bulk || page->logModel()->log(i).action == AuditAction::bulkUpdate;
    EXPECT_TRUE(bulk);
    EXPECT_EQ(page->logModel()->rowCount(), 8);
    // The administrator role is gone: the reload fails and the lists stay.
    signInAs(coachA);
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->errorStrip()->isVisible(); }, 10000));
    EXPECT_EQ(page->logModel()->rowCount(), 8);
    QTest::qWait(400); // the chips' colour changes
    bothSizes(QStringLiteral("admin_audit_error"));
}

TEST_F(PlatformPagesTest, AnAdministratorWithoutAnIdSeesNoResolve) {
    lockAssistant();
    // The signed-in user is replaced before the page opens. The role is set but the id is not, and
    // the id is what a resolve records in resolved_by.
    UserModel nobody;
    nobody.role_id = 4;
    container->notifier(userStateProvider).set(nobody);
    AuditSecurityPage* page = openAudit();
    // The event is still listed: the missing id takes away the control, not the view.
    ASSERT_EQ(page->eventModel()->rowCount(), 1);
    EXPECT_FALSE(page->eventModel()->canResolve());
    const QModelIndex first = page->eventModel()->index(0);
    // The model's answer has to reach the delegate too, which then returns an empty rectangle.
    EXPECT_TRUE(static_cast<AuditRowDelegate*>(page->eventList()->itemDelegate())->resolveRect(page->eventList()->visualRect(first), first).isEmpty());
}

} // namespace
} // namespace kv
