// The accounts holder, the account and pod fleet services against the local backend.
#include "app/services/pod_oversight_service.h"
#include "app/services/account_oversight_service.h"
#include "app/providers/admin/account_oversight_provider.h"
#include "app/services/client_source.h"
#include "app/providers/admin/pod_fleet_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/services/service_test_support.h"
#include "app/utils/mutation_failure.h"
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

const std::string kOrgNorth = "0c000000-0000-4000-8000-0000000000c1";

// The index is padded to twelve decimal digits, so account 7 ends in 000000000007 and keeps the
// length a UUID needs. Accounts start with "ac" and members with "ae", so the same index never
// gives the same id for both.
std::string oversightAccountId(int i) { return QStringLiteral("ac000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(); }
std::string oversightMemberId(int i) { return QStringLiteral("ae000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(); }

// Hands out a token; the request that asks while `hold` is set waits until release(), so its
// reply comes after those of requests sent later.
class HeldTokenSource final : public AuthSessionSource {
public:
    // A request passes straight through unless `hold` is set when it asks. A held one suspends in
    // the gate and answers only after release() has queued its resumption.
    QCoro::Task<AuthSession> fetchAuthSession(bool) override {
        // Copied before the wait, so a test can change `token` for the next request without
        // altering what the held one will answer.
        const QString mine = token;
        if (hold) {
            // Cleared before suspending, so exactly one request is held and the newer one
            // overtakes it.
            hold = false;
            Gate gate{this};
            co_await gate;
        }
        co_return test::tokenSession(mine);
    }
    // Does nothing when no request waits. The handle is taken out of `waiting` before it is
    // queued, so a second call cannot resume the same coroutine twice.
    void release() {
        if (!waiting) return;
        const std::coroutine_handle<> h = std::exchange(waiting, {});
        // Resumed from the event loop and not from inside this call, so the caller's next
        // statement runs before the held request goes on.
        QTimer::singleShot(0, [h] { h.resume(); });
    }
    QString token;
    bool hold = false;
    // Null unless a request is suspended, which is how a test sees that the gate has been reached.
    // There is one slot, so release a held request before holding another.
    std::coroutine_handle<> waiting;

private:
    // Suspends unconditionally and leaves the coroutine's handle with the source; the token itself
    // was already copied by the caller.
    struct Gate {
        HeldTokenSource* source;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { source->waiting = h; }
        void await_resume() const noexcept {}
    };
};

class AccountOversightTest
    : public test::AdminHolderTest<AccountOversightNotifier, accountOversightProvider, &AccountOversightState::accounts> {
protected:
    // Called by the base SetUp before the container is made. addAccount() names Alice as the owner
    // unless told otherwise, so she has to exist before any account.
    void seedUsers() override {
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
    }
    void TearDown() override {
        // The container goes before the token source is put back, because a test may have
        // installed a HeldTokenSource and the holder should not outlive that arrangement.
        c.reset();
        AuthSessionSource::setInstance(auth);
        AdminHolderTest::TearDown();
    }
    // Account i, created i minutes after a fixed time, so a higher i is newer.
    void addAccount(int i, Json extra = Json::object()) {
        // The minutes are split into hours and minutes: account 50 is dated 00:50 and account 61
        // would be 01:01. The order of the indexes is thus the order of creation.
        Json row = {{"id", oversightAccountId(i)},
                    {"name", "Account " + std::to_string(i)},
                    {"owner_user_id", coachA},
                    {"created_at", QStringLiteral("2025-01-01T%1:%2:00Z").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}};
        // Keys in `extra` replace the defaults of the same name and add the others, so a test can
        // rename an account or give it another owner.
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        insertRow("account", row);
    }
    // The defaults hold neither a user nor an invited address, so `extra` decides whether the row
    // is an open invitation, an expired or declined one, or an accepted member.
    void addMember(int i, int account, Json extra) {
        Json row = {{"id", oversightMemberId(i)}, {"account_id", oversightAccountId(account)}, {"role", "member"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        insertRow("account_member", row);
    }
    // Matches the whole description exactly and gives an empty array when there is no such row, so
    // callers can check both the count and the absence.
    Json auditRows(const std::string& description) {
        return adminRows("audit_logs", "description severity entity_type entity_id entity_name user_id metadata",
                         {{"description", {{"_eq", description}}}});
    }
};

TEST(AccountOversightStateTest, PagesLabelsAndCopies) {
    struct Case {
        int64_t total;
        int page;
        int pages;
        bool next;
    };
    // The totals sit on both sides of a page's edge: 50 accounts fill one page, 51 need a second,
    // and 101 need a third, so page index 1 still has a successor there. No accounts at all still
    // make one page.
    for (const Case& k : {Case{0, 0, 1, false}, Case{50, 0, 1, false}, Case{51, 0, 2, true}, Case{51, 1, 2, false}, Case{101, 1, 3, true}}) {
        AccountOversightState s;
        s.totalCount = k.total;
        s.currentPage = k.page;
        EXPECT_EQ(s.pageCount(), k.pages) << k.total;
        EXPECT_EQ(s.hasNextPage(), k.next) << k.total << " " << k.page;
    }
    AccountOversightState s;
    s = s.copyWith({.searchQuery = QStringLiteral("x"), .error = QStringLiteral("down")});
    EXPECT_EQ(s.error, "down");
    s = s.copyWith({.isLoading = true});
    EXPECT_FALSE(s.error); // every change without an error clears it
    EXPECT_EQ(s.searchQuery, "x");
    // The fields are filled from the last choice to the first, so each step shows the newly set
    // one winning over those already present.
    AdminAccount a;
    a.id = QStringLiteral("id-1");
    EXPECT_EQ(adminAccountLabel(a), "id-1");
    a.ownerEmail = QStringLiteral("o@x.org");
    EXPECT_EQ(adminAccountLabel(a), "o@x.org");
    a.ownerName = QStringLiteral("Olu");
    EXPECT_EQ(adminAccountLabel(a), "Olu");
    a.organisationName = QStringLiteral("North");
    EXPECT_EQ(adminAccountLabel(a), "North");
    a.name = QStringLiteral("Lions");
    EXPECT_EQ(adminAccountLabel(a), "Lions");
}

TEST_F(AccountOversightTest, PagesOfFiftyAndANewSearchStartsAtTheFirst) {
    // With the undated-by-index account 0 below this makes 51 accounts, one more than a page. That
    // account is dated 2024 and is therefore the oldest, so it alone lands on the second page.
    for (int i = 1; i <= 50; ++i) addAccount(i);
    // Without name, owner or organisation: listed while there is no search text.
    insertRow("account", {{"id", oversightAccountId(0)}, {"created_at", "2024-06-01T00:00:00Z"}});
    started();
    EXPECT_EQ(state().totalCount, 51);
    ASSERT_EQ(state().accounts.size(), 50u);
    EXPECT_EQ(state().accounts.front().id.toStdString(), oversightAccountId(50)); // newest first
    EXPECT_TRUE(state().hasNextPage());
    run(holder().nextPage());
    EXPECT_EQ(state().currentPage, 1);
    EXPECT_EQ(shownIds(), std::set<std::string>{oversightAccountId(0)}); // offset 50
    // 51 accounts make two pages, so index 1 is the last and another step forward must change
    // nothing.
    run(holder().nextPage());
    EXPECT_EQ(state().currentPage, 1);
    // Searched from the second page on purpose: had the page index stayed at 1, an offset of 50
    // into 11 matches would show an empty list.
    run(holder().applySearch(QStringLiteral("account 4")));
    EXPECT_EQ(state().currentPage, 0);
    EXPECT_EQ(state().totalCount, 11); // 4 and 40 … 49
    run(holder().applySearch(QStringLiteral("zz")));
    EXPECT_TRUE(state().accounts.empty());
    // Stepping back from the first page must not take the index below 0, even with an empty
    // result.
    run(holder().previousPage());
    EXPECT_EQ(state().currentPage, 0);
}

TEST_F(AccountOversightTest, TheSearchLooksAtNameOwnerEmailAndOrganisation) {
    insertRow("organisation", {{"id", kOrgNorth}, {"name", "Northfield Athletic"}});
    addAccount(1, {{"name", "Lions"}});
    addAccount(2, {{"name", "Tigers"}, {"owner_user_id", coachB}});
    addAccount(3, {{"name", "Bears"}, {"organisation_id", kOrgNorth}});
    started();
    struct Case {
        const char* text;
        std::set<std::string> ids;
    };
    // Each text can match through one field only: "LIONS" through the name and regardless of case,
    // "bob@" through the owner's address, "northfield" through the organisation. The empty text
    // lifts the filter.
    const Case cases[] = {
        {"LIONS", {oversightAccountId(1)}},
        {"bob@", {oversightAccountId(2)}},
        {"northfield", {oversightAccountId(3)}},
        {"", {oversightAccountId(1), oversightAccountId(2), oversightAccountId(3)}},
    };
    for (const Case& k : cases) {
        run(holder().applySearch(QString::fromUtf8(k.text)));
        EXPECT_EQ(shownIds(), k.ids) << k.text;
    }
}

TEST_F(AccountOversightTest, OneRequestPerPauseInTyping) {
    // The pinned clock moves only through advance(), so the 300 ms wait is exact and does not
    // depend on the machine's speed. The base TearDown puts the real timers back.
    auto clock = std::make_shared<test::PinnedTimers>();
    TimerSource::setInstance(clock);
    addAccount(1, {{"name", "Lions"}});
    addAccount(2, {{"name", "Tigers"}});
    started();
    int loads = 0;
    // Subscribed after started(), so the holder's own first load is not counted.
    ProviderSubscription sub = countLoads(loads);
    holder().search(QStringLiteral("t"));
    // The pauses of 150 and 299 ms both fall short of 300, and each call starts the wait anew. By
    // the third call 449 ms have passed since the first, so a wait that was not restarted would
    // already have loaded.
    clock->advance(150);
    holder().search(QStringLiteral("ti"));
    clock->advance(299);
    holder().search(QStringLiteral("tig"));
    expectOneLoadAfterQuietTime(*clock, loads);
    EXPECT_EQ(state().searchQuery, "tig");
    EXPECT_EQ(shownIds(), std::set<std::string>{oversightAccountId(2)});
    // Clearing the field lists everyone again.
    holder().search(QString());
    // The count goes on from the load for "tig", so the second load is the one for the cleared
    // field.
    clock->advance(300);
    ASSERT_TRUE(waitUntil([&] { return loads == 2 && !state().isLoading; }, 10000));
    EXPECT_EQ(state().accounts.size(), 2u);
}

TEST_F(AccountOversightTest, AnOlderReplyArrivingLastIsDroppedAlsoWhenItFails) {
    addAccount(1, {{"name", "Lions"}});
    addAccount(2, {{"name", "Tigers"}});
    started();
    auto held = std::make_shared<HeldTokenSource>();
    AuthSessionSource::setInstance(held);
    const QString admin = *auth->token;
    // Both outcomes of the older load are tried, since its reply and its failure must each be
    // dropped once a newer load has begun.
    for (const bool olderFails : {false, true}) {
        SCOPED_TRACE(olderFails ? "older fails" : "older succeeds");
        // The older load is held back; a coach's token makes its reply an error.
        held->token = olderFails ? QString::fromStdString(tokenFor(coachA)) : admin;
        held->hold = true;
        // The task is kept and not run to its end here, because it cannot finish before release().
        QCoro::Task<void> older = holder().applySearch(QStringLiteral("lions"));
        // The older request must have reached the gate before the token changes. Otherwise it
        // could pick up the administrator's token in the failing case, or the newer request could
        // be the one held.
        ASSERT_TRUE(waitUntil([&] { return bool(held->waiting); }, 10000));
        held->token = admin;
        run(holder().applySearch(QStringLiteral("tigers")));
        // The newer result is shown while the older request is still waiting; the same check after
        // the release proves that the late reply did not replace it.
        EXPECT_EQ(shownIds(), std::set<std::string>{oversightAccountId(2)});
        held->release();
        run(std::move(older));
        test::settle(5);
        EXPECT_EQ(shownIds(), std::set<std::string>{oversightAccountId(2)});
        // In the second pass the older load ended with an error, but the error belongs to a search
        // no longer in force and must not reach the state.
        EXPECT_FALSE(state().error);
        EXPECT_FALSE(state().isLoading);
        EXPECT_EQ(state().searchQuery, "tigers");
    }
}

TEST_F(AccountOversightTest, AFailedLoadKeepsTheAccountsAndTheNextOneClearsTheError) {
    addAccount(1);
    started();
    // A coach's token makes the backend refuse the reload, which stands in for any failed load.
    // The account already listed must survive it.
    auth->token = QString::fromStdString(tokenFor(coachA));
    run(holder().refresh());
    ASSERT_TRUE(state().error);
    EXPECT_FALSE(state().error->isEmpty());
    EXPECT_EQ(state().accounts.size(), 1u);
    signInAsAdmin();
    run(holder().refresh());
    EXPECT_FALSE(state().error);
}

TEST_F(AccountOversightTest, InvitationTotalsCountTheLoadedPageOnly) {
    for (int i = 1; i <= 51; ++i) addAccount(i);
    // Account 1 is the oldest: alone on the second page.
    addMember(1, 1, {{"invited_email", "late@example.com"}});
    // The first page runs from account 51 down to 2. Members 2 and 3 are pending, one without an
    // expiry and one expiring in 2999; member 4 has expired. The declined member 5 and the
    // accepted member 6 count in neither total.
    addMember(2, 51, {{"invited_email", "open@example.com"}});
    addMember(3, 51, {{"invited_email", "open2@example.com"}, {"expires_at", "2999-01-01T00:00:00Z"}});
    addMember(4, 50, {{"invited_email", "old@example.com"}, {"expires_at", "2020-01-01T00:00:00Z"}});
    addMember(5, 50, {{"invited_email", "no@example.com"}, {"declined_at", "2024-01-01T00:00:00Z"}});
    addMember(6, 49, {{"user_id", coachB}, {"accepted_at", "2024-01-01T00:00:00Z"}});
    started();
    EXPECT_EQ(state().totalCount, 51);
    EXPECT_EQ(state().pendingInvites(), 2);
    EXPECT_EQ(state().expiredInvites(), 1);
    run(holder().nextPage());
    // Only member 1 belongs to the account on this page. The totals are taken afresh from the
    // loaded rows, so the two from the first page are gone and not added.
    EXPECT_EQ(state().pendingInvites(), 1);
    EXPECT_EQ(state().expiredInvites(), 0);
}

TEST_F(AccountOversightTest, EachChangeReloadsAndTheBackendRecordsIt) {
    addAccount(1, {{"name", "Lions"}});
    addMember(1, 1, {{"invited_email", "newbie@example.com"}});
    addMember(2, 1, {{"user_id", coachB}, {"accepted_at", "2024-01-01T00:00:00Z"}, {"role", "admin"}});
    started();
    int loads = 0;
    ProviderSubscription sub = countLoads(loads);
    const QString account = QString::fromStdString(oversightAccountId(1));

    // An organisation made alone does not reload; assigning it does.
    const AdminOrganisation north = run(holder().createOrganisation(QStringLiteral("Northfield Athletic")));
    EXPECT_EQ(north.name, "Northfield Athletic");
    EXPECT_EQ(loads, 0);
    // The awaited change includes its reload, so the new count and the organisation's name can be
    // checked at once without polling.
    run(holder().assignOrganisation(account, north.id));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(state().accounts[0].organisationName, "Northfield Athletic");
    // Fetching the organisations does not touch the accounts page: the count was 1 before and the
    // role change below brings it to 2.
    const std::vector<AdminOrganisation> orgs = run(holder().loadOrganisations());
    ASSERT_EQ(orgs.size(), 1u);
    EXPECT_EQ(orgs[0], north);

    run(holder().updateMemberRole(QString::fromStdString(oversightMemberId(2)), QStringLiteral("owner")));
    EXPECT_EQ(loads, 2);
    // Index 1 is the accepted member: the page lists the members with the invited one first.
    EXPECT_EQ(state().accounts[0].members[1].role, "owner");

    EXPECT_EQ(run(holder().resendInvitation(QString::fromStdString(oversightMemberId(1)))), "newbie@example.com");
    EXPECT_EQ(loads, 3);
    // The server's outbox shows that the invitation really went out, not just that the call
    // returned an address.
    EXPECT_EQ(server->outbox().back().email, "newbie@example.com");

    run(holder().removeMember(QString::fromStdString(oversightMemberId(1))));
    EXPECT_EQ(loads, 4);
    EXPECT_EQ(state().accounts[0].members.size(), 1u);

    run(holder().assignOrganisation(account, std::nullopt));
    EXPECT_EQ(loads, 5);
    EXPECT_FALSE(state().accounts[0].organisationId);

    // The server's own rows for the member and organisation changes, in the administrator's name.
    struct Case {
        const char* description;
        const char* entityType;
        std::string entityId;
    };
    // Setting and clearing the organisation go through the same method but leave different
    // descriptions, so the account appears twice. Each description must have exactly one row,
    // which would also catch a change recorded by both client and server.
    const Case cases[] = {
        {"Created an organisation", "organisation", north.id.toStdString()},
        {"Moved an account to an organisation", "account", oversightAccountId(1)},
        {"Changed an account member's role", "accountMember", oversightMemberId(2)},
        {"Removed an account member", "accountMember", oversightMemberId(1)},
        {"Detached an account from its organisation", "account", oversightAccountId(1)},
    };
    for (const Case& k : cases) {
        const Json rows = auditRows(k.description);
        ASSERT_EQ(rows.size(), 1u) << k.description;
        EXPECT_EQ(rows[0]["entity_type"], k.entityType) << k.description;
        EXPECT_EQ(rows[0]["user_id"], adminAda) << k.description;
        EXPECT_EQ(rows[0]["metadata"]["source"], "server") << k.description;
        if (!k.entityId.empty()) {
            EXPECT_EQ(rows[0]["entity_id"], k.entityId) << k.description;
        }
    }
    EXPECT_EQ(auditRows("Created an organisation")[0]["entity_name"], "Northfield Athletic");
    EXPECT_EQ(auditRows("Changed an account member's role")[0]["metadata"]["role"], "owner");
    EXPECT_EQ(auditRows("Moved an account to an organisation")[0]["metadata"]["organisation_id"], north.id.toStdString());
    // The re-send is the client's own row.
    ASSERT_TRUE(waitUntil([&] { return !auditRows("Re-sent an account invitation").empty(); }, 10000));
    // This row is written in the background after the change, hence the polling above. Its entity
    // id is the member row's id although the entity type is "user".
    const Json resent = auditRows("Re-sent an account invitation")[0];
    EXPECT_EQ(resent["entity_type"], "user");
    EXPECT_EQ(resent["entity_id"], oversightMemberId(1));
    EXPECT_EQ(resent["metadata"]["sent_to"], "newbie@example.com");
    EXPECT_EQ(resent["severity"], "medium");
}

TEST_F(AccountOversightTest, ARefusedChangeCarriesTheBackendsTextAndReloadsNothing) {
    addAccount(1, {{"name", "Lions"}});
    addMember(1, 1, {{"user_id", coachB}, {"accepted_at", "2024-01-01T00:00:00Z"}});
    started();
    int loads = 0;
    ProviderSubscription sub = countLoads(loads);
    // The role is refused by the backend, and its text listing the three accepted roles must reach
    // the caller through the MutationFailure.
    const std::string role = test::expectThrows<MutationFailure>(holder().updateMemberRole(QString::fromStdString(oversightMemberId(1)), QStringLiteral("superuser")));
    EXPECT_NE(role.find("\"owner\", \"admin\" or \"member\""), std::string::npos) << role;
    const std::string org = test::expectThrows<MutationFailure>(
        holder().assignOrganisation(QString::fromStdString(oversightAccountId(1)), QStringLiteral("0c000000-0000-4000-8000-00000000dead")));
    EXPECT_FALSE(org.empty());
    // An accepted member's invitation cannot go out again.
    EXPECT_THROW(run(holder().resendInvitation(QString::fromStdString(oversightMemberId(1)))), std::exception);
    // Gives queued work a chance to run, so that a stray reload or background audit write would
    // show up in the checks that follow.
    test::settle(10);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(adminRow("account_member", oversightMemberId(1), "role")["role"], "member");
    EXPECT_TRUE(auditRows("Changed an account member's role").empty());
    EXPECT_TRUE(auditRows("Re-sent an account invitation").empty());
}

TEST_F(AccountOversightTest, ACoachIsRefusedEveryOperation) {
    addAccount(1, {{"name", "Lions"}});
    addMember(1, 1, {{"invited_email", "newbie@example.com"}});
    insertRow("organisation", {{"id", kOrgNorth}, {"name", "North"}});
    insertRow("pod", {{"id", podA}, {"name", "Pod 1"}, {"device_serial", "KV-1"}, {"user_id", coachA}, {"coach_user_id", coachA},
                      {"account_id", oversightAccountId(1)}});
    // The holder is never started here. The services are called directly with a coach's token, so
    // the refusals do not depend on anything the console's state does.
    auth->token = QString::fromStdString(tokenFor(coachA));
    AccountOversightService accounts(ClientSource(&svc::signedInClient));
    PodOversightService pods(ClientSource(&svc::signedInClient));
    const QString account = QString::fromStdString(oversightAccountId(1));
    const QString member = QString::fromStdString(oversightMemberId(1));
    // The listing is tried without and with a search text, so that neither form is open to a
    // coach. Reads may fail with any exception, while the account changes must give a
    // MutationFailure.
    EXPECT_THROW(run(accounts.getAllAccounts(std::nullopt, 0)), std::exception);
    EXPECT_THROW(run(accounts.getAllAccounts(QStringLiteral("li"), 0)), std::exception);
    EXPECT_THROW(run(accounts.getAllOrganisations()), std::exception);
    EXPECT_THROW(run(accounts.getAccountChoices()), std::exception);
    EXPECT_THROW(run(accounts.createOrganisation(QStringLiteral("Mine"))), MutationFailure);
    EXPECT_THROW(run(accounts.setAccountOrganisation(account, QString::fromStdString(kOrgNorth))), MutationFailure);
    EXPECT_THROW(run(accounts.updateMemberRole(member, QStringLiteral("owner"))), MutationFailure);
    EXPECT_THROW(run(accounts.removeMember(member)), MutationFailure);
    EXPECT_THROW(run(pods.getFleet(std::nullopt)), std::exception);
    EXPECT_THROW(run(pods.setDistribution(std::nullopt, std::nullopt, QString::fromStdString(podA))), std::exception);
    // An exception alone does not prove that nothing was written, so the stored rows are read back
    // and must be as seeded. One organisation remains, so "Mine" was not created.
    EXPECT_EQ(adminRow("account", oversightAccountId(1), "organisation_id")["organisation_id"], nullptr);
    EXPECT_EQ(adminRow("account_member", oversightMemberId(1), "role")["role"], "member");
    EXPECT_EQ(adminRow("pod", podA, "account_id")["account_id"], oversightAccountId(1));
    EXPECT_EQ(adminRows("organisation", "id").size(), 1u);
}

TEST_F(AccountOversightTest, SignOutStartsTheNextAdministratorClean) {
    addAccount(1);
    started();
    // Leaves a search text behind, so the empty query after the resets can only come from a state
    // built anew.
    run(holder().applySearch(QStringLiteral("account")));
    runSignOutResets(*c);
    EXPECT_EQ(state().searchQuery, "");
    (void)c->read(podFleetProvider);
    // The pod fleet's holder is put through the same steps in the same container, since it too
    // outlives a single page.
    run(c->notifier(podFleetProvider).applySearch(QStringLiteral("x")));
    runSignOutResets(*c);
    EXPECT_EQ(c->read(podFleetProvider).searchQuery, "");
}

} // namespace
} // namespace kv
