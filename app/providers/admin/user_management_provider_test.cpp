// The users holder and the user administration service against the local backend.
#include "app/services/admin_service.h"
#include "app/providers/admin/create_admin_provider.h"
#include "app/services/client_source.h"
#include "app/providers/admin/user_management_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/services/service_test_support.h"
#include "platform/base/timer_source.h"
#include "platform/testing/pinned_timers.h"
#include "app/providers/admin/admin_holder_test_support.h"

#include <QTimer>
#include <coroutine>
#include <set>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Fixed ids, so that tests can name the seeded users. kGone is disabled after its insert, and
// kNameless gets neither a name nor an e-mail address.
const std::string kPlayer = "1a000000-0000-4000-8000-0000000000a1";
const std::string kParent = "1a000000-0000-4000-8000-0000000000a3";
const std::string kGone = "1a000000-0000-4000-8000-0000000000d1";
const std::string kNameless = "1a000000-0000-4000-8000-0000000000e1";

// Gives every test five enabled users to list, the administrator Ada among them, and one disabled
// user. The base class is tied to the provider under test and to the users field of its state.
class UserManagementTest
    : public test::AdminHolderTest<UserManagementNotifier, userManagementProvider, &UserManagementState::users> {
protected:
    void seedUsers() override {
        insertUser(coachB, "Bob");
        insertUser(kPlayer, "Pia", 1);
        insertUser(kParent, "Pat", 3);
        insertUser(kGone, "Gil");
        seed("mutation { update_user_by_pk(pk_columns: {id: \"" + kGone + "\"}, _set: {disabled: true}) { id } }");
        // Only the id and role are given, so that the tests meet a row without a name or address.
        seed("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }", {{"o", {{"id", kNameless}, {"role_id", 1}}}});
    }
    // The client's audit rows with this description.
    Json auditRowsLike(const std::string& description) {
        // The description must match in full, which keeps "Disabled a user" apart from "Disabled 1
        // user".
        return adminRows("audit_logs", "description severity entity_id entity_name user_id metadata",
                         {{"description", {{"_eq", description}}}});
    }
    // The notifier does not await the recorder, so the row may arrive after the operation has
    // ended. Hence the polling, for up to ten seconds.
    bool waitAudit(const std::string& description) {
        return waitUntil([&] { return !auditRowsLike(description).empty(); }, 10000);
    }
};

// Covers the steps of the display name: both names joined, the surname alone, the address when the
// name is blank, and a fixed text when there is nothing.
TEST(AdminUserRowTest, DisplayNameAndMissingFields) {
    struct Case {
        Json row;
        const char* name;
    };
    const Case cases[] = {
        {{{"id", "u"}, {"name", "Ada"}, {"surname", "Lee"}}, "Ada Lee"},
        {{{"id", "u"}, {"surname", "Lee"}, {"email", "l@x.org"}}, "Lee"},
        {{{"id", "u"}, {"name", " "}, {"email", "l@x.org"}}, "l@x.org"},
        {{{"id", "u"}}, "Unknown user"},
    };
    for (const Case& k : cases) EXPECT_EQ(AdminUserRow::fromMap(k.row).displayName(), k.name) << k.row.dump();
    // A time that cannot be read leaves createdAt empty instead of throwing, and missing numbers
    // read as 0.
    const AdminUserRow r = AdminUserRow::fromMap({{"id", "u"}, {"created_at", "not a time"}, {"teams_aggregate", {{"aggregate", {{"count", 3}}}}}});
    EXPECT_EQ(r.roleId, 0);
    EXPECT_FALSE(r.createdAt);
    EXPECT_EQ(r.teamCount, 3);
    EXPECT_EQ(r.sessionCount, 0);
    // The id is the one field a row cannot do without.
    EXPECT_THROW(AdminUserRow::fromMap({{"name", "x"}}), std::exception);
}

// Compares the dumped text, so the order of the keys and the explicit nulls are part of the check.
TEST(RegisterPortalUserTest, MapKeepsTheFiveKeysInOrder) {
    const RegisterPortalUser u = RegisterPortalUser{}.copyWith({.name = QStringLiteral("Pat"), .role_id = 2});
    EXPECT_EQ(u.toMap().dump(), R"({"name":"Pat","surname":null,"email":null,"contact_number":null,"role_id":2})");
    EXPECT_EQ(u.copyWith({}), u);
    EXPECT_EQ(u.toString(), "RegisterPortalUser(name: Pat, surname: null, email: null, contact_number: null, role_id: 2)");
}

// All cases run on one holder, so each also checks the change from the filters of the case before.
TEST_F(UserManagementTest, FiltersSelectByRoleAndStatus) {
    started();
    const std::string nameless = kNameless;
    struct Case {
        std::optional<int> role;
        bool disabled;
        std::set<std::string> ids;
    };
    // showDisabled swaps the list and does not add to it: with the flag set and no role, kGone
    // alone is expected. The last case expects an empty page and a total of 0.
    const Case cases[] = {
        {std::nullopt, false, {adminAda, coachB, kPlayer, kParent, nameless}},
        {1, false, {kPlayer, nameless}},
        {2, false, {coachB}},
        {3, false, {kParent}},
        {4, false, {adminAda}},
        {std::nullopt, true, {kGone}},
        {1, true, {}},
    };
    for (const Case& k : cases) {
        // Each setter returns early when its value is already in force. The first case equals the
        // default filters, so it checks the initial load.
        run(holder().setShowDisabled(k.disabled));
        run(holder().setRoleFilter(k.role));
        settled();
        EXPECT_EQ(shownIds(), k.ids) << k.role.value_or(0) << " " << k.disabled;
        EXPECT_EQ(state().totalCount, int64_t(k.ids.size()));
    }
    // A search text is a pattern over names and e-mail addresses, matched in any case.
    run(holder().setShowDisabled(false));
    run(holder().setRoleFilter(std::nullopt));
    // Calls applySearch directly, which avoids the pause that search puts before it.
    run(holder().applySearch(QStringLiteral("BOB@")));
    EXPECT_EQ(shownIds(), std::set<std::string>{coachB});
}

TEST_F(UserManagementTest, OneLoadPerPauseInTyping) {
    auto clock = std::make_shared<test::PinnedTimers>();
    // With a pinned clock the pauses pass only when the test advances it, so the result does not
    // depend on the speed of the machine.
    TimerSource::setInstance(clock);
    started();
    // Selected beforehand to show that the applied search clears it.
    holder().toggleUserSelection(QString::fromStdString(coachB));
    int loads = 0;
    ProviderSubscription sub = countLoads(loads);
    holder().search(QStringLiteral("p"));
    clock->advance(100);
    holder().search(QStringLiteral("pa"));
    // Now 399 ms after "p", whose sleep has run out but whose ticket is old. "pa" has waited 299
    // ms, 1 ms short of its turn, when "pat" takes over.
    clock->advance(299);
    holder().search(QStringLiteral("pat"));
    expectOneLoadAfterQuietTime(*clock, loads);
    EXPECT_EQ(state().searchQuery, "pat");
    EXPECT_EQ(state().currentPage, 0);
    EXPECT_FALSE(state().hasSelection());
    EXPECT_EQ(shownIds(), std::set<std::string>{kParent});
}

TEST_F(UserManagementTest, OnlyTheNewestLoadIsApplied) {
    started();
    // Both loads are under way together; the first reply, whenever it comes, is dropped.
    QCoro::Task<void> older = holder().setRoleFilter(2);
    // A QCoro task starts running when it is called, so both loads are under way before either is
    // waited for, and this one holds the higher generation number.
    QCoro::Task<void> newer = holder().setRoleFilter(4);
    run(std::move(older));
    run(std::move(newer));
    settled();
    EXPECT_EQ(state().roleFilter, 4);
    // Had the reply for role 2 been applied last, Bob would be listed here.
    EXPECT_EQ(shownIds(), std::set<std::string>{adminAda});
}

TEST_F(UserManagementTest, PagingStopsAtBothEndsAndTheSelectionCrossesPages) {
    // Twenty parents on top of the five enabled users make 25, a full page and one of five.
    // Counting from 10 keeps the suffix at two digits, so each id has its full length.
    for (int i = 0; i < 20; ++i) insertUser("2b000000-0000-4000-8000-0000000000" + QString::number(10 + i).toStdString(), "Extra", 3);
    started();
    ASSERT_EQ(state().totalCount, 25);
    ASSERT_EQ(state().users.size(), 20u);
    // Already on page 0, so the call leaves the page as it is.
    run(holder().previousPage());
    EXPECT_EQ(state().currentPage, 0);
    const QString first = state().users.front().id;
    holder().toggleUserSelection(first);
    run(holder().nextPage());
    EXPECT_EQ(state().currentPage, 1);
    EXPECT_EQ(state().users.size(), 5u);
    // With 25 users there are 2 pages, and 1 < 2 - 1 is false, so the call returns without
    // loading.
    run(holder().nextPage());
    EXPECT_EQ(state().currentPage, 1);
    EXPECT_FALSE(state().hasNextPage());
    holder().toggleUserSelection(QString::fromStdString(kParent));
    // The second toggle takes the parent out again, which leaves the first user and Bob in the
    // order they were picked.
    holder().toggleUserSelection(QString::fromStdString(kParent));
    holder().toggleUserSelection(QString::fromStdString(coachB));
    EXPECT_EQ(state().selectedUserIds, (QStringList{first, QString::fromStdString(coachB)}));
    // The first user was picked on page 0 while page 1 is showing, so the change goes by the
    // selection and not by the visible rows.
    run(holder().bulkUpdateRolesForSelected(3));
    EXPECT_FALSE(state().hasSelection());
    EXPECT_EQ(adminRow("user", coachB, "role_id")["role_id"], 3);
    ASSERT_TRUE(waitAudit("Changed 2 users to Parent"));
    EXPECT_EQ(auditRowsLike("Changed 2 users to Parent")[0]["severity"], "high");
}

TEST_F(UserManagementTest, EachChangeLeavesItsAuditRow) {
    started();
    const QString bob = QString::fromStdString(coachB);
    // The steps build on each other: Bob becomes an administrator and then a coach again, which
    // gives one critical and one high entry, and he is disabled before he is enabled.
    run(holder().setRole(bob, 4));
    run(holder().setRole(bob, 2));
    run(holder().disableUser(bob));
    run(holder().enableUser(bob));
    // A reset needs a sign-in: a portal user has one.
    run(AdminService(ClientSource(&svc::signedInClient)).registerPortalUser(RegisterPortalUser{}.copyWith({.email = QStringLiteral("rae@example.com"), .role_id = 1})));
    // The new user's id is looked up by address, since the later calls need it.
    const QString rae = QString::fromStdString(adminRows("user", "id", {{"email", {{"_eq", "rae@example.com"}}}})[0]["id"].get<std::string>());
    EXPECT_EQ(run(holder().resetPassword(rae)), "rae@example.com");
    holder().toggleUserSelection(bob);
    holder().toggleUserSelection(QString::fromStdString(kPlayer));
    run(holder().bulkDisableSelected());
    run(holder().setShowDisabled(true));
    // Bob has to be picked again, because the bulk change and the switch to disabled users both
    // clear the selection.
    holder().toggleUserSelection(bob);
    run(holder().bulkEnableSelected());
    // Built by hand without name or address, so removeUser falls back to the display name "Unknown
    // user" for its sentence and entity name.
    AdminUserRow nameless;
    nameless.id = QString::fromStdString(kNameless);
    nameless.roleId = 1;
    run(holder().removeUser(nameless));
    struct Case {
        const char* description;
        const char* severity;
    };
    const Case cases[] = {
        {"Changed a user to Admin", "critical"},  {"Changed a user to Coach", "high"},   {"Disabled a user", "high"},
        {"Re-enabled a user", "high"},            {"Triggered a password reset", "critical"},
        {"Disabled 2 users", "high"},           {"Re-enabled 1 user", "high"},
        {"Deleted the account for Unknown user", "critical"},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(waitAudit(k.description)) << k.description;
        const Json row = auditRowsLike(k.description)[0];
        EXPECT_EQ(row["severity"], k.severity) << k.description;
        // user_id is the administrator who made the change; the user it was made to is in
        // entity_id or the metadata.
        EXPECT_EQ(row["user_id"], adminAda);
    }
    EXPECT_EQ(auditRowsLike("Triggered a password reset")[0]["metadata"]["sent_to"], "rae@example.com");
    EXPECT_EQ(auditRowsLike("Deleted the account for Unknown user")[0]["entity_name"], "Unknown user");
    EXPECT_TRUE(adminRow("user", kNameless, "id").is_null());
}

TEST_F(UserManagementTest, ARefusedChangeKeepsTheSelectionAndRecordsNothing) {
    started();
    const QString ada = QString::fromStdString(adminAda);
    // Ada is the only enabled administrator.
    holder().toggleUserSelection(ada);
    EXPECT_THROW(run(holder().bulkDisableSelected()), std::exception);
    // The failed call leaves the selection alone and only adds the error tested next.
    EXPECT_EQ(state().selectedUserIds, QStringList{ada});
    ASSERT_TRUE(state().error);
    EXPECT_NE(state().error->indexOf(QStringLiteral("no enabled administrator")), -1) << state().error->toStdString();
    EXPECT_THROW(run(holder().disableUser(ada)), std::exception);
    AdminUserRow self;
    self.id = ada;
    self.email = QStringLiteral("Ada@example.com");
    self.roleId = 4;
    EXPECT_THROW(run(holder().removeUser(self)), std::exception);
    EXPECT_FALSE(adminRow("user", adminAda, "id").is_null());
    // A missing row cannot be waited for, so pending work gets time to finish first; a row
    // recorded by mistake would then show up.
    test::settle(20, 10);
    EXPECT_TRUE(auditRowsLike("Disabled 1 user").empty());
    EXPECT_TRUE(auditRowsLike("Disabled a user").empty());
    EXPECT_TRUE(auditRowsLike("Deleted the account for Ada@example.com").empty());
    EXPECT_EQ(adminRow("user", adminAda, "disabled")["disabled"], false);
}

TEST_F(UserManagementTest, ADisabledUserIsStoppedAtSignInAndAtTheNextRequest) {
    started();
    run(AdminService(ClientSource(&svc::signedInClient)).registerPortalUser(RegisterPortalUser{}.copyWith({.email = QStringLiteral("rae@example.com"), .role_id = 2})));
    const std::string rae = adminRows("user", "id", {{"email", {{"_eq", "rae@example.com"}}}})[0]["id"].get<std::string>();
    // The last message in the local backend's outbox carries the first password.
    const std::string password = server->outbox().back().code;
    // The challenge shows that the password was accepted, though sign-in is not finished.
    ASSERT_EQ(signIn("rae@example.com", password).body["ChallengeName"], "NEW_PASSWORD_REQUIRED");
    // Issued while the user is still enabled. The same token is used before and after the change,
    // which shows that disabling also stops tokens already handed out.
    const std::string open = tokenFor(rae);
    EXPECT_FALSE(gql("query { user { id } }", Json::object(), open).contains("errors"));
    run(holder().disableUser(QString::fromStdString(rae)));
    const HttpReply refused = signIn("rae@example.com", password);
    EXPECT_EQ(refused.status, 400) << refused.body.dump();
    EXPECT_TRUE(gql("query { user { id } }", Json::object(), open).contains("errors"));
    run(holder().enableUser(QString::fromStdString(rae)));
    // Enabling brings back the earlier answer to the same password.
    EXPECT_EQ(signIn("rae@example.com", password).body["ChallengeName"], "NEW_PASSWORD_REQUIRED");
}

TEST_F(UserManagementTest, ACoachIsRefusedEveryOperation) {
    // From here on requests are made as Bob, a coach. The calls go straight to the service, past
    // the notifier.
    auth->token = QString::fromStdString(tokenFor(coachB));
    AdminService s(ClientSource(&svc::signedInClient));
    const QString id = QString::fromStdString(kPlayer);
    RegisterPortalUser u = RegisterPortalUser{}.copyWith({.email = QStringLiteral("new@example.com"), .role_id = 2});
    EXPECT_THROW(run(s.getUsers(false, 0, {1, 2, 3, 4}, std::nullopt)), std::exception);
    EXPECT_THROW(run(s.disableUser(id)), std::exception);
    EXPECT_THROW(run(s.enableUser(id)), std::exception);
    EXPECT_THROW(run(s.bulkDisableUsers({id})), std::exception);
    EXPECT_THROW(run(s.bulkEnableUsers({id})), std::exception);
    EXPECT_THROW(run(s.bulkUpdateUserRoles({id}, 4)), std::exception);
    EXPECT_THROW(run(s.resetUserPassword(id)), std::exception);
    EXPECT_THROW(run(s.removeUser(id)), std::exception);
    EXPECT_THROW(run(s.resendInvitation(QStringLiteral("7c000000-0000-4000-8000-00000000000c"))), std::exception);
    EXPECT_THROW(run(s.registerPortalUser(u)), std::exception);
    // Shows that the refused calls had no effect, beyond the fact that they threw.
    EXPECT_EQ(adminRow("user", kPlayer, "disabled role_id"), (Json{{"disabled", false}, {"role_id", 1}}));
}

TEST_F(UserManagementTest, APortalUserIsCreatedWithItsAuditRow) {
    RegisterPortalUser u = RegisterPortalUser{}.copyWith(
        {.name = QStringLiteral("Kim"), .surname = QStringLiteral("Ode"), .email = QStringLiteral(" kim@example.com "), .role_id = 4});
    run(c->notifier(createAdminStateProvider).signUp(u));
    // Looked up without the spaces that surround the address in the form, so the stored address
    // must have been trimmed.
    const Json rows = adminRows("user", "id role_id", {{"email", {{"_eq", "kim@example.com"}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["role_id"], 4);
    EXPECT_EQ(auditRowsLike("Created a portal user")[0]["severity"], "critical");
    // The same address again is refused by the backend.
    EXPECT_THROW(run(c->notifier(createAdminStateProvider).signUp(u)), std::exception);
}

TEST_F(UserManagementTest, SignOutStartsTheNextAdministratorClean) {
    started();
    holder().toggleUserSelection(QString::fromStdString(coachB));
    run(holder().setRoleFilter(2));
    // The list's reset is registered when its notifier is first made, so started has to come
    // before this.
    runSignOutResets(*c);
    EXPECT_FALSE(state().roleFilter);
    EXPECT_FALSE(state().hasSelection());
}

} // namespace
} // namespace kv
