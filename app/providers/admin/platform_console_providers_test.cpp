// The platform settings and audit holders against the local backend, signed in as an
// administrator.
#include "app/providers/admin/audit_security_provider.h"
#include "app/providers/admin/system_settings_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/services/system_settings_service.h"
#include "platform/base/clock.h"
#include "app/providers/admin/admin_holder_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;
using test::waitUntil;

// Fixed ids let the tests toggle, delete and look up the seeded flags by primary key.
const std::string kTemplates = "f0000000-0000-4000-8000-000000000001";
const std::string kLoad = "f0000000-0000-4000-8000-000000000002";

// Runs the real holders in a container and checks them from two sides: the state they publish, and
// the rows read back from the database. settings() and audit() hand out a notifier only once its
// first load has ended, so rows meant for that load must be inserted before calling them.
class PlatformConsoleHoldersTest : public test::AdminContainerTest {
protected:
    // The maintenance row is not seeded here, because one test needs the platform without it; the
    // others add it themselves.
    void SetUp() override {
        AdminContainerTest::SetUp();
        c = test::adminContainer(adminAda);
        // Insertion order differs from display order on purpose of the checks below: templates
        // goes in first but is listed second, at index 1, because its category coach sorts after
        // analytics.
        insertRow("feature_flags", {{"id", kTemplates}, {"key", "templates"}, {"name", "Session templates"}, {"category", "coach"}, {"enabled", true}});
        insertRow("feature_flags", {{"id", kLoad}, {"key", "load_management"}, {"name", "Load management"}, {"category", "analytics"}, {"enabled", true}});
    }
    // The value is stored as text, not as a boolean. Call this before settings() if the first load
    // is to see the row.
    void addMaintenanceRow(const std::string& value = "false") {
        insertRow("system_settings", {{"key", "maintenance_mode"}, {"name", "Maintenance mode"}, {"value", value}, {"category", "platform"}});
    }
    // Watches the holder and waits for its first load.
    SystemSettings& settings() {
        // The callback does nothing; the subscription is kept in subs so that the holder stays
        // watched after this function returns.
        subs.push_back(c->listen(systemSettingsProvider, [](const SystemSettingsState&) {}));
        // Not loading is not enough by itself, since an empty state with no load behind it would
        // pass too. Flags or an error prove that a reply arrived, and the two flags from SetUp
        // guarantee that a successful load has some.
        EXPECT_TRUE(waitUntil([this] {
            const auto& s = c->read(systemSettingsProvider);
            return !s.isLoading && (!s.featureFlags.empty() || s.error);
        }, 10000));
        return c->notifier(systemSettingsProvider);
    }
    // Statistics serve as the sign of a finished load because they arrive even when the trail has
    // no entries; waiting for log rows would hang in a test that adds none.
    AuditSecurity& audit() {
        subs.push_back(c->listen(auditSecurityProvider, [](const AuditSecurityState&) {}));
        EXPECT_TRUE(waitUntil([this] { const auto& s = c->read(auditSecurityProvider); return s.statistics.has_value() || s.error; }, 10000));
        return c->notifier(auditSecurityProvider);
    }
    // Matches the action exactly and asks for no order, so a test that expects several rows must
    // not rely on their sequence.
    Json auditRows(const std::string& action) {
        return adminRows("audit_logs", "action entity_type entity_id entity_name severity description metadata user_id",
                         {{"action", {{"_eq", action}}}});
    }
    // A larger minutesAgo makes an older entry. The time comes from Clock and is written in UTC,
    // and the description repeats the action.
    void addLog(const std::string& action, int minutesAgo) {
        insertRow("audit_logs", {{"user_id", adminAda}, {"user_name", "Ada Adason"}, {"action", action}, {"entity_type", "user"}, {"severity", "low"},
                                 {"description", action}, {"timestamp", Clock::instance().now().subtract(Duration::fromMinutes(minutesAgo)).toUtc().toIso8601String().toStdString()}});
    }
};

TEST_F(PlatformConsoleHoldersTest, TheFirstLoadBringsFlagsSettingsAndTheSwitch) {
    addMaintenanceRow();
    SystemSettings& holder = settings();
    const SystemSettingsState& s = c->read(systemSettingsProvider);
    ASSERT_EQ(s.featureFlags.size(), 2u);
    EXPECT_EQ(s.featureFlags[0].key, "load_management"); // analytics before coach
    EXPECT_EQ(s.featureFlags[1].key, "templates");
    ASSERT_EQ(s.systemSettings.size(), 1u);
    // Stops the test here if the optional is empty, before the next line dereferences it.
    ASSERT_TRUE(s.maintenanceMode);
    EXPECT_FALSE(s.maintenanceMode->enabled);
    EXPECT_FALSE(s.error);
    // A refresh while flags are shown keeps them on screen.
    bool sawEmpty = false;
    // The flag latches: one empty state during the refresh is enough to set it, while a read after
    // the refresh would miss a list that was emptied and filled again.
    subs.push_back(c->listen(systemSettingsProvider, [&sawEmpty](const SystemSettingsState& st) { sawEmpty = sawEmpty || st.featureFlags.empty(); }));
    runTask(holder.refresh());
    EXPECT_FALSE(sawEmpty);
}

TEST_F(PlatformConsoleHoldersTest, AToggleReloadsAndItsConfigChangeRowIsReadBack) {
    addMaintenanceRow();
    SystemSettings& holder = settings();
    // The task ends after the list has been read again, so the state can be checked at once,
    // without waiting.
    runTask(holder.toggleFeatureFlag(QString::fromStdString(kTemplates), false));
    EXPECT_FALSE(c->read(systemSettingsProvider).featureFlags[1].enabled);
    EXPECT_EQ(adminRow("feature_flags", kTemplates, "enabled")["enabled"], false);
    // The audit row is not part of what the toggle task waits for, so it is polled for.
    ASSERT_TRUE(waitUntil([this] { return auditRows("configChange").size() == 1; }, 10000));
    const Json row = auditRows("configChange")[0];
    EXPECT_EQ(row["entity_type"], "featureFlag");
    EXPECT_EQ(row["entity_id"], kTemplates);
    EXPECT_EQ(row["entity_name"], "templates");
    EXPECT_EQ(row["description"], "Disabled flag templates");
    EXPECT_EQ(row["severity"], "medium");
    // Compares the whole object, so an additional metadata key would fail as well.
    EXPECT_EQ(row["metadata"], (Json{{"enabled", false}}));
    EXPECT_EQ(row["user_id"], adminAda);
    // The public read every coach makes follows.
    EXPECT_EQ(runTask(SystemSettingsService(Graph::api().client()).getFlagStates()),
              (std::map<QString, bool>{{"load_management", true}, {"templates", false}}));
}

TEST_F(PlatformConsoleHoldersTest, MaintenanceOnAndOffIsRecordedAsCritical) {
    addMaintenanceRow();
    SystemSettings& holder = settings();
    runTask(holder.updateMaintenanceMode(true));
    EXPECT_TRUE(c->read(systemSettingsProvider).maintenanceMode->enabled);
    // Asks through the service instead of the holder, which shows that the switch reached the
    // database and not just the holder's state.
    EXPECT_TRUE(runTask(SystemSettingsService(Graph::api().client()).isUnderMaintenance()));
    runTask(holder.updateMaintenanceMode(false));
    EXPECT_FALSE(c->read(systemSettingsProvider).maintenanceMode->enabled);
    // Both rows must be there before the loop, or it could check one and pass over the other.
    ASSERT_TRUE(waitUntil([this] { return auditRows("configChange").size() == 2; }, 10000));
    QStringList descriptions;
    for (const Json& r : auditRows("configChange")) {
        EXPECT_EQ(r["severity"], "critical");
        EXPECT_EQ(r["entity_type"], "setting");
        EXPECT_EQ(r["entity_name"], "maintenance_mode");
        // A setting is identified in the trail by its name, and the entity id stays null.
        EXPECT_TRUE(r["entity_id"].is_null());
        descriptions << QString::fromStdString(r["description"].get<std::string>());
    }
    // The rows come back in no promised order, so the texts are sorted before comparing; "Put"
    // sorts before "Took".
    descriptions.sort();
    EXPECT_EQ(descriptions, (QStringList{"Put the platform into maintenance mode", "Took the platform out of maintenance mode"}));
}

// Switching maintenance with no setting row changes nothing: a visible failure, no audit row.
TEST_F(PlatformConsoleHoldersTest, AMissingMaintenanceRowFailsVisiblyAndRecordsNothing) {
    SystemSettings& holder = settings();
    // Without a row the state still carries a maintenance value, and it reads as off.
    EXPECT_FALSE(c->read(systemSettingsProvider).maintenanceMode->enabled);
    // The failure reaches the caller as an exception and also stays in the state as text, which is
    // checked next.
    EXPECT_THROW(runTask(holder.updateMaintenanceMode(true)), std::exception);
    const SystemSettingsState& s = c->read(systemSettingsProvider);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(*s.error, "The platform has no maintenance setting, so nothing was changed");
    EXPECT_FALSE(s.maintenanceMode->enabled);
    // The absence of a row cannot be polled for, so pending work gets time to finish before the
    // count.
    test::settle(30, 10);
    EXPECT_EQ(auditRows("configChange").size(), 0u);
    // The next successful change clears the strip.
    runTask(holder.toggleFeatureFlag(QString::fromStdString(kLoad), false));
    EXPECT_FALSE(c->read(systemSettingsProvider).error);
}

// The stored text is compared with its case: "TRUE" does not switch maintenance on. The holder and
// the public service must agree, or the console would show another state than the one users meet.
TEST_F(PlatformConsoleHoldersTest, AStoredCapitalTrueCountsAsOffForBothReaders) {
    addMaintenanceRow();
    // Changes the row before settings() runs, so the first load already reads the capital form.
    seed("mutation { update_system_settings(where: {key: {_eq: \"maintenance_mode\"}}, _set: {value: \"TRUE\"}) { affected_rows } }");
    settings();
    EXPECT_FALSE(c->read(systemSettingsProvider).maintenanceMode->enabled);
    EXPECT_FALSE(runTask(SystemSettingsService(Graph::api().client()).isUnderMaintenance()));
}

TEST_F(PlatformConsoleHoldersTest, AFailedFlagChangeKeepsTheListAndAVanishedFlagIsRecordedById) {
    addMaintenanceRow();
    SystemSettings& holder = settings();
    // No flag has this id, so the change matches nothing and must throw.
    EXPECT_THROW(runTask(holder.toggleFeatureFlag(QStringLiteral("f0000000-0000-4000-8000-0000000000ff"), false)), std::exception);
    EXPECT_TRUE(c->read(systemSettingsProvider).error);
    // Index 1 is templates, still enabled: the error is added beside the old list and does not
    // replace it.
    EXPECT_TRUE(c->read(systemSettingsProvider).featureFlags[1].enabled);
    test::settle(20, 10);
    EXPECT_EQ(auditRows("configChange").size(), 0u);
    // A flag the shown list no longer has: its id stands in for the key.
    seed("mutation($id: uuid!) { delete_feature_flags_by_pk(id: $id) { id } }", {{"id", kLoad}});
    // The row is inserted behind the holder's back. Its list still shows the two flags of the
    // first load, so it finds no key for this id.
    insertRow("feature_flags", {{"id", "f0000000-0000-4000-8000-000000000003"}, {"key", "late"}, {"name", "Late"}, {"enabled", false}});
    runTask(holder.toggleFeatureFlag(QStringLiteral("f0000000-0000-4000-8000-000000000003"), true));
    // The successful toggle also clears the error left by the failed one above.
    EXPECT_FALSE(c->read(systemSettingsProvider).error);
    ASSERT_TRUE(waitUntil([this] { return auditRows("configChange").size() == 1; }, 10000));
    const Json row = auditRows("configChange")[0];
    EXPECT_EQ(row["description"], "Enabled flag f0000000-0000-4000-8000-000000000003");
    // The holder sends no name; the backend names the flag the entry is about.
    EXPECT_EQ(row["entity_name"], "late");
}

TEST_F(PlatformConsoleHoldersTest, TheTrailPagesFiltersAndReturnsToTheFirstPage) {
    // Makes 20 entries aged 1 to 20 minutes: 19 updates and, at i = 3, one bulkUpdate aged 4
    // minutes. That fills one page of 20 exactly, the boundary where a second page must not appear
    // yet.
    for (int i = 0; i < 20; ++i) addLog(i == 3 ? "bulkUpdate" : "update", i + 1);
    AuditSecurity& holder = audit();
    EXPECT_EQ(c->read(auditSecurityProvider).totalLogs, 20);
    EXPECT_EQ(c->read(auditSecurityProvider).pageCount(), 1);
    EXPECT_FALSE(c->read(auditSecurityProvider).hasNextPage());
    // Entry 21 is the oldest at 30 minutes, so it lands alone on the second page: 21 entries at 20
    // a page make 2 pages, and 21 - 20 = 1 row is left over.
    addLog("login", 30);
    runTask(holder.loadAll());
    EXPECT_EQ(c->read(auditSecurityProvider).pageCount(), 2);
    runTask(holder.nextPage());
    // Pages count from 0, so 1 is the second page.
    EXPECT_EQ(c->read(auditSecurityProvider).currentPage, 1);
    EXPECT_EQ(c->read(auditSecurityProvider).auditLogs.size(), 1u);
    runTask(holder.nextPage()); // the last page: nothing
    EXPECT_EQ(c->read(auditSecurityProvider).currentPage, 1);
    // Filtering starts from page 1 and must go back to page 0. The update filter takes in
    // bulkUpdate too, which gives 19 + 1 = 20 and leaves out the login.
    runTask(holder.filterByAction(AuditAction::update));
    EXPECT_EQ(c->read(auditSecurityProvider).currentPage, 0);
    EXPECT_EQ(c->read(auditSecurityProvider).totalLogs, 20);
    bool bulk = false;
    for (const AuditLog& l : c->read(auditSecurityProvider).auditLogs) bulk = bulk || l.action == AuditAction::bulkUpdate;
    EXPECT_TRUE(bulk);
    // "Entries" follows the filter, the other counts do not.
    EXPECT_EQ(c->read(auditSecurityProvider).stat("totalLogs"), 21);
    // The 20 filtered entries fill a single page, so this call changes nothing.
    runTask(holder.nextPage());
    // An empty action lifts the filter, and the login counts again.
    runTask(holder.filterByAction(std::nullopt));
    EXPECT_FALSE(c->read(auditSecurityProvider).actionFilter);
    EXPECT_EQ(c->read(auditSecurityProvider).currentPage, 0);
    EXPECT_EQ(c->read(auditSecurityProvider).totalLogs, 21);
}

TEST_F(PlatformConsoleHoldersTest, ResolvingMovesTheEventAndNamesTheAdministrator) {
    const std::string assistant = "0c000000-0000-4000-8000-0000000000c1";
    insertUser(assistant, "Asa");
    server->putConfirmedUser(assistant, "asa@example.com", "Asa-password-1");
    // Five wrong passwords in a row make the backend lock the sign-in and write one security
    // event. This happens before audit(), so the first load brings it.
    for (int i = 0; i < 5; ++i) signIn("asa@example.com", "Wrong-password-1");
    AuditSecurity& holder = audit();
    ASSERT_EQ(c->read(auditSecurityProvider).securityEvents.size(), 1u);
    EXPECT_EQ(c->read(auditSecurityProvider).stat("unresolvedSecurityEvents"), 1);
    // Taken as a copy, because the later loads replace the list and the id is still needed at the
    // end.
    const SecurityEvent e = c->read(auditSecurityProvider).securityEvents[0];
    EXPECT_EQ(e.eventType, "sign_in_locked");
    runTask(holder.resolveSecurityEvent(*e.id, QString::fromStdString(coachA))); // a forged resolver
    // The list shows unresolved events by default, so the resolved one leaves it.
    EXPECT_TRUE(c->read(auditSecurityProvider).securityEvents.empty());
    EXPECT_EQ(c->read(auditSecurityProvider).stat("unresolvedSecurityEvents"), 0);
    runTask(holder.toggleShowResolvedEvents());
    ASSERT_EQ(c->read(auditSecurityProvider).securityEvents.size(), 1u);
    EXPECT_TRUE(c->read(auditSecurityProvider).securityEvents[0].resolved);
    // The resolver is the signed-in administrator, not the coach id passed as the argument.
    EXPECT_EQ(c->read(auditSecurityProvider).securityEvents[0].resolvedBy, QString::fromStdString(adminAda));
    // A failure (here a token without the administrator role) keeps the list and shows the text.
    signInAs(coachA);
    EXPECT_THROW(runTask(holder.resolveSecurityEvent(*e.id, QString::fromStdString(adminAda))), std::exception);
    EXPECT_TRUE(c->read(auditSecurityProvider).error);
    EXPECT_EQ(c->read(auditSecurityProvider).securityEvents.size(), 1u);
}

TEST_F(PlatformConsoleHoldersTest, OnlyTheNewestLoadIsApplied) {
    // One entry of each action makes the loads distinguishable: 2 entries without a filter, 1 with
    // it.
    addLog("update", 5);
    addLog("delete", 6);
    AuditSecurity& holder = audit();
    // Two loads in flight: the first (all actions) answers later than it was overtaken.
    auto first = holder.loadAll();
    // Started before the first load has been awaited, so it overtakes that one.
    auto second = holder.filterByAction(AuditAction::delete_);
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(c->read(auditSecurityProvider).actionFilter, AuditAction::delete_);
    // A total of 2 would mean that the overtaken reply had been applied.
    EXPECT_EQ(c->read(auditSecurityProvider).totalLogs, 1);
    // The overtaken load must not leave the loading mark set either.
    EXPECT_FALSE(c->read(auditSecurityProvider).isLoading);
}

TEST_F(PlatformConsoleHoldersTest, TheWindowIsThirtyDaysAndStaysPut) {
    AuditSecurity& holder = audit();
    const AuditSecurityState& s = c->read(auditSecurityProvider);
    // 30 days of 24 hours of 3600 seconds make 2592000 seconds.
    EXPECT_EQ(s.endDate.difference(s.startDate), Duration::fromSeconds(2592000));
    // Copied before the reload, to compare with the state afterwards: reloading must not slide the
    // window forward.
    const DateTime start = s.startDate;
    runTask(holder.loadAll());
    EXPECT_EQ(c->read(auditSecurityProvider).startDate, start);
    EXPECT_EQ(c->read(auditSecurityProvider).pageSize, 20);
}

} // namespace
} // namespace kv
