// The account access holders over the real cloud client against the local backend.
#include "app/providers/account/account_access_provider.h"
#include "app/providers/account/invitation_lookup.h"

#include "app/providers/auth_providers.h"
#include "app/services/cloud_test_support.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

namespace kv {
namespace {

using devserver::test::coachA;
using devserver::test::coachB;
using devserver::test::teamA;
using devserver::test::teamB;
using test::runTask;

// Fixed ids, so that the rows inserted by SetUp, the sign-ins and the assertions can name the same
// account, user and team.
const std::string kAccessAccount = "7a000000-0000-4000-8000-00000000000a";
const std::string kAccessCarl = "0c000000-0000-4000-8000-00000000000c";
const std::string kAccessTeamA2 = "1a000000-0000-4000-8000-0000000000a2";

// Alice (coach A) owns the account and its teams; Bob and Carl are coaches of their own.
class AccountAccessTest : public test::CloudBackendTest {
protected:
    // Gives each test an auth client over an empty in-memory store, installs it as the
    // AuthSessionSource instance, then fills the backend. The users go in before the teams and the
    // account, whose rows refer to them as coach or owner.
    void SetUp() override {
        CloudBackendTest::SetUp();
        UnAuthClient::clearClient();
        cloudAuth = std::make_shared<CloudAuth>(std::make_shared<InMemorySecureStore>());
        cloudAuth->configure(F::amplifyConfig());
        AuthSessionSource::setInstance(cloudAuth);
        for (const auto& [id, name] : {std::pair{coachA, "Alice"}, {coachB, "Bob"}, {kAccessCarl, "Carl"}}) {
            insertUser(id, name);
            server->putConfirmedUser(id, std::string(name) + "@example.com", "Password-1");
        }
        // The five teams differ in what decides whether Alice may grant them: two are her own, one
        // is another coach's, one of hers is deleted and one is generic without a coach.
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", kAccessTeamA2}, {"name", "Cubs"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Bears"}, {"coach_user_id", coachB}});
        insertRow("teams", {{"name", "Old"}, {"coach_user_id", coachA}, {"deleted_at", "2026-01-01T00:00:00Z"}});
        insertRow("teams", {{"name", "Academy"}, {"is_generic", true}});
        // Only the account row is made, with no member rows, so the tests start from an empty
        // member list.
        insertRow("account", {{"id", kAccessAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
    }
    // The client is held statically, outside the fixture, so it is cleared here instead of being
    // carried into the next test.
    void TearDown() override {
        UnAuthClient::clearClient();
        CloudBackendTest::TearDown();
    }
    // Switches the whole test to another user: the cloud session, the GraphQL client and the user
    // state have to change together, or requests and holders would disagree about who is signed
    // in. The id and address must belong to a user added in SetUp.
    void signInAs(const std::string& id, const QString& email) {
        if (container.read(userStateProvider)) runTask(cloudAuth->signOut());
        runTask(cloudAuth->signIn(email, QStringLiteral("Password-1")));
        // Drops a client built for the previous user, so the next request builds one for the new
        // session.
        Graph::clearClient();
        UserModel u;
        u.id = QString::fromStdString(id);
        u.email = email;
        container.notifier(userStateProvider).set(u);
    }
    // Invalidates before reading, so each call asks the backend again and a check cannot pass on a
    // value cached before the change.
    std::optional<Account> account() {
        container.invalidate(myAccountProvider);
        return runTask(container.future(myAccountProvider));
    }
    AccountAccess& access() { return container.notifier(accountAccessProvider); }
    // The outbox keeps growing during a test and may hold mail of other purposes, so the
    // invitations are picked out by purpose and counted in total: 1 after the first send, 2 after
    // a resend.
    std::vector<devserver::OutboxMessage> invitationMails() {
        std::vector<devserver::OutboxMessage> out;
        for (auto& m : server->outbox())
            if (m.purpose == "account_invitation") out.push_back(m);
        return out;
    }
    // invite() returns only the member's id, so the token that the mail would carry is read from
    // the row itself.
    std::string tokenOf(const QString& memberId) {
        return seed("query($id: uuid!) { account_member_by_pk(id: $id) { invite_token } }", {{"id", memberId.toStdString()}})
            ["account_member_by_pk"]["invite_token"];
    }

    ProviderContainer container;
    std::shared_ptr<CloudAuth> cloudAuth;
};

// Runs the task and returns the exception's text. A task that succeeds gives "no failure", which
// contains none of the texts the tests search for, so an unexpected success fails the check.
template <typename T>
std::string accessFailure(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// Takes one invitation through its whole life as the owner sees it. The steps depend on each
// other: each one works on the row as the previous steps left it.
TEST_F(AccountAccessTest, TheOwnerInvitesGrantsChangesAndRemoves) {
    signInAs(coachA, QStringLiteral("Alice@example.com"));
    ASSERT_TRUE(account().has_value());
    EXPECT_TRUE(account()->members.empty());

    // Cubs comes before Lions, the reverse of the order in which SetUp inserted the teams, so the
    // scope order checked below follows the choice and not the insertion.
    const TeamLevels teams = {{QString::fromStdString(kAccessTeamA2), QStringLiteral("write")}, {QString::fromStdString(teamA), QStringLiteral("read")}};
    // The blanks around the address are deliberate: the stored address must come back trimmed but
    // with its capital B kept.
    auto id = runTask(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral(" Bob@example.com "), QStringLiteral("member"),
                                      std::nullopt, QString::fromStdString(coachA), teams));
    ASSERT_TRUE(id.has_value());
    auto acc = account();
    ASSERT_EQ(acc->pending().size(), 1u);
    const AccountMember m = acc->pending()[0];
    EXPECT_EQ(m.invitedEmail, QStringLiteral("Bob@example.com"));
    ASSERT_EQ(m.scopes.size(), 2u);
    EXPECT_EQ(m.scopes[0].teamId, QString::fromStdString(kAccessTeamA2)); // in the order chosen
    EXPECT_EQ(m.scopes[0].level, QStringLiteral("write"));
    ASSERT_TRUE(m.expiresAt.has_value());
    // A lower bound of 13 days in microseconds: 13 * 86400 * 1000000 = 1,123,200,000,000. That
    // does not fit in 32 bits, hence the int64_t on the first factor.
    EXPECT_GT(m.expiresAt->difference(DateTime::nowFromSystem()).inMicroseconds(), int64_t(13) * 86400 * 1000000);
    ASSERT_EQ(invitationMails().size(), 1u);
    EXPECT_EQ(invitationMails()[0].email, "Bob@example.com");

    // The same address again (another case) resends that invitation: same row, same role.
    auto again = runTask(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral("BOB@EXAMPLE.COM"), QStringLiteral("admin"),
                                         std::nullopt, QString::fromStdString(coachA), {{QString::fromStdString(teamA), QStringLiteral("read")}}));
    // Lions is already attached from the first call, yet reusing the invitation succeeds, while a
    // direct grantTeam for the same team is refused further down. Reuse therefore has to cope with
    // teams the member already has.
    EXPECT_EQ(again, id);
    EXPECT_EQ(account()->members.size(), 1u);
    EXPECT_EQ(account()->members[0].role, QStringLiteral("member"));
    EXPECT_EQ(invitationMails().size(), 2u);

    // The role and the all-teams level are both set, then only the level is cleared. The member is
    // still an admin afterwards but no longer reaches the whole account, so the reach does not
    // come from the role.
    runTask(access().setRole(*id, QStringLiteral("admin")));
    runTask(access().setAllTeamsLevel(*id, QStringLiteral("write")));
    EXPECT_TRUE(account()->members[0].reachesWholeAccount());
    runTask(access().setAllTeamsLevel(*id, std::nullopt));
    acc = account();
    EXPECT_EQ(acc->members[0].role, QStringLiteral("admin"));
    EXPECT_FALSE(acc->members[0].reachesWholeAccount());
    ASSERT_EQ(acc->members[0].scopes.size(), 2u); // the scopes apply again
    // Both scope ids come from the same snapshot in acc, so the indexes stay valid although the
    // rows change in between. Scope 1 is raised from read to write and scope 0 is revoked, leaving
    // one.
    runTask(access().setScopeLevel(acc->members[0].scopes[1].id, QStringLiteral("write")));
    runTask(access().revokeScope(acc->members[0].scopes[0].id));
    acc = account();
    ASSERT_EQ(acc->members[0].scopes.size(), 1u);
    EXPECT_EQ(acc->members[0].scopes[0].level, QStringLiteral("write"));
    // Granting a team twice is refused by its constraint.
    EXPECT_NE(accessFailure(access().grantTeam(*id, QString::fromStdString(teamA))).find("member_scope_unique_team"), std::string::npos);
    runTask(access().remove(*id));
    EXPECT_TRUE(account()->members.empty());
}

// The member row is written before the mail goes out, so a failed mail leaves a pending invitation
// behind that can be resent.
TEST_F(AccountAccessTest, AMailThatCannotBeSentLeavesTheInvitationPending) {
    signInAs(coachA, QStringLiteral("Alice@example.com"));
    // An address of blanks is stored but cannot be mailed.
    const std::string text = accessFailure(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral("   "),
                                                           QStringLiteral("member"), QStringLiteral("read"), std::nullopt, {}));
    // Compared with the exception's own text, so the wording can change without touching this
    // test.
    EXPECT_EQ(text, InvitationCreatedButNotSent().what());
    EXPECT_EQ(account()->pending().size(), 1u);
}

// Carl neither owns the account nor belongs to it. Sending and inviting fail with a permission
// error, whereas removing a row he cannot reach succeeds without effect, so callers cannot take a
// successful remove as proof of a deletion.
TEST_F(AccountAccessTest, OthersCannotChangeTheAccount) {
    signInAs(coachA, QStringLiteral("Alice@example.com"));
    auto id = runTask(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral("bob@example.com"), QStringLiteral("member"),
                                      QStringLiteral("read"), std::nullopt, {}));
    signInAs(kAccessCarl, QStringLiteral("Carl@example.com"));
    EXPECT_FALSE(account().has_value());
    EXPECT_NE(accessFailure(access().sendInvitation(*id)).find("permission"), std::string::npos);
    EXPECT_NE(accessFailure(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral("eve@example.com"), QStringLiteral("member"),
                                            QStringLiteral("read"), std::nullopt, {})).find("permission"),
              std::string::npos);
    runTask(access().remove(*id)); // no row of Carl's: nothing happens
    // Counted through seed because account() is empty for Carl. One row means that Alice's
    // invitation survived and the one for eve was not added.
    EXPECT_EQ(seed("query { account_member { id } }")["account_member"].size(), 1u);
}

TEST_F(AccountAccessTest, AcceptingRefreshesTheTokenSoTheNextRequestSeesTheAccount) {
    signInAs(coachA, QStringLiteral("Alice@example.com"));
    auto id = runTask(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral("bob@EXAMPLE.com"), QStringLiteral("member"),
                                      QStringLiteral("read"), std::nullopt, {}));
    const QString token = QString::fromStdString(tokenOf(*id));
    // Checked only after both attempts below: a count of 1 means that Carl's refused attempt
    // invalidated nothing and Bob's acceptance did so once.
    int dependents = 0;
    addAccessDependent([&dependents](ProviderContainer&) { ++dependents; });

    // Carl's address differs: refused.
    signInAs(kAccessCarl, QStringLiteral("Carl@example.com"));
    EXPECT_NE(accessFailure(access().acceptInvitation(token)).find("another e-mail address"), std::string::npos);

    signInAs(coachB, QStringLiteral("Bob@example.com"));
    EXPECT_FALSE(account().has_value());
    // Taken with the same call as the token after acceptance, so the two can be compared directly.
    const std::string before = runTask(cloudAuth->fetchAuthSession(false)).idToken->toStdString();
    runTask(access().acceptInvitation(token));
    EXPECT_FALSE(Graph::hasClient()); // the next request builds a client with the new token
    EXPECT_EQ(dependents, 1);
    const std::string after = runTask(cloudAuth->fetchAuthSession(false)).idToken->toStdString();
    EXPECT_NE(after, before);
    // The new token must verify with the server's key, issuer and audience. The account id is then
    // searched for in the whole Hasura claims block, so the check does not depend on which claim
    // holds it.
    devserver::VerifyOptions vo;
    vo.issuer = server->options().issuer;
    vo.audience = server->options().audience;
    auto claims = devserver::verifyToken(server->signingKey(), after, vo, nullptr);
    ASSERT_TRUE(claims.has_value());
    EXPECT_NE((*claims)["https://hasura.io/jwt/claims"].dump().find(kAccessAccount), std::string::npos);
    ASSERT_TRUE(account().has_value());
    EXPECT_EQ(account()->id, QString::fromStdString(kAccessAccount));
    // A token works once: the second use by the same user is refused, not silently accepted.
    EXPECT_NE(accessFailure(access().acceptInvitation(token)).find("already a member"), std::string::npos);
}

TEST_F(AccountAccessTest, ScopableTeamsAreTheUsersOwnAndTheGenericOnes) {
    EXPECT_TRUE(runTask(container.future(scopableTeamsProvider)).empty()); // nobody signed in: no request
    signInAs(coachA, QStringLiteral("Alice@example.com"));
    std::vector<QString> names;
    for (const auto& t : runTask(container.future(scopableTeamsProvider))) names.push_back(t.name.value_or(QString()));
    // Sorted by name. Bears is missing because it is Bob's, and Old because it is deleted.
    EXPECT_EQ(names, (std::vector<QString>{"Academy", "Cubs", "Lions"}));
}

TEST_F(AccountAccessTest, PendingInviteLookupAndDuplicateText) {
    // Three members share one address, but m1 already has a user and m2 has declined, so only m3
    // is still pending.
    Account a = Account::fromMap(Json::parse(R"({"id": "a", "owner_user_id": "u", "members": [
        {"id": "m1", "user_id": "u2", "invited_email": "x@y.com"},
        {"id": "m2", "declined_at": "2026-01-01T00:00:00Z", "invited_email": "x@y.com"},
        {"id": "m3", "invited_email": "x@y.com"}]})"));
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("  X@Y.com "), QStringLiteral("m3")}, {QStringLiteral("   "), QString()}, {QStringLiteral("z@y.com"), QString()}};
    for (const auto& [email, want] : cases) {
        auto m = pendingInviteForEmail(a, email);
        EXPECT_EQ(m ? m->id : QString(), want) << email.toStdString();
    }
    EXPECT_FALSE(pendingInviteForEmail(std::nullopt, QStringLiteral("x@y.com")).has_value());
    // The index name decides, not the general phrase, so a violation of some other constraint is
    // not mistaken for a repeated invitation.
    EXPECT_TRUE(isPendingInviteDuplicate(QStringLiteral("Uniqueness violation ... \"idx_account_member_pending_invite\"")));
    EXPECT_FALSE(isPendingInviteDuplicate(QStringLiteral("Uniqueness violation")));
}

TEST_F(AccountAccessTest, InvitationLookupBeforeAndAfterSignIn) {
    signInAs(coachA, QStringLiteral("Alice@example.com"));
    auto id = runTask(access().invite(QString::fromStdString(kAccessAccount), QStringLiteral("bob@example.com"), QStringLiteral("admin"),
                                      QStringLiteral("read"), QString::fromStdString(coachA), {}));
    const QString token = QString::fromStdString(tokenOf(*id));
    auto lookup = container.read(invitationLookupProvider);
    // The upper-case token has to pass the form check and still find the row.
    auto signedIn = runTask(lookup->lookUp(token.toUpper(), true));
    ASSERT_TRUE(signedIn.has_value());
    EXPECT_EQ(signedIn->status, InvitationStatus::open);
    EXPECT_EQ(signedIn->headline(), QStringLiteral("Alice Aliceson has invited you to join Lions RFC"));
    runTask(cloudAuth->signOut());
    // The same lookup object serves both states, since the client is chosen on each call by the
    // flag.
    auto signedOut = runTask(lookup->lookUp(token, false));
    ASSERT_TRUE(signedOut.has_value());
    EXPECT_EQ(signedOut->invitedEmail, QStringLiteral("bob@example.com"));
    // Two ways to get none: the first token fails the uuid check and nothing is sent, the second
    // is well formed but matches no invitation.
    EXPECT_FALSE(runTask(lookup->lookUp(QStringLiteral("not-a-uuid"), false)).has_value());
    EXPECT_FALSE(runTask(lookup->lookUp(QStringLiteral("9f000000-0000-4000-8000-00000000009f"), false)).has_value());
}

} // namespace
} // namespace kv
