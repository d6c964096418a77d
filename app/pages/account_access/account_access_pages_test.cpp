// The team access screens, the invite and member sheets and the invitation page, driven as a
// user would against the local backend.
#include "app/design_system/recording_navigator.h"
#include "app/pages/account_access/accept_invitation_page.h"
#include "app/pages/account_access/access_controls.h"
#include "app/pages/account_access/access_sheets.h"
#include "app/pages/account_access/team_access_page.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/root/routes/router_redirect.h"
#include "app/models/account.h"
#include "app/providers/account/account_access_provider.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"
#include "app/components/kv_label_test_support.h"
#include "platform/testing/run_task.h"
#include "app/components/components_test_window.h"
#include "platform/testing/widget_actions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {
namespace {

using devserver::test::coachA;
using devserver::test::coachB;
using devserver::test::teamA;
using test::runTask;

// Fixed ids let the tests name a seeded row without querying for it first. The account id also
// goes into the viewer's token, so the seeded rows and the token must keep using the same value.
const std::string kPagesAccount = "7a000000-0000-4000-8000-00000000000a";
const std::string kPagesCarl = "0c000000-0000-4000-8000-00000000000c";
const std::string kPagesTeamCubs = "1a000000-0000-4000-8000-0000000000a2";
const std::string kPagesCarlMember = "8c000000-0000-4000-8000-00000000000c";
const std::string kPagesBobMember = "8b000000-0000-4000-8000-00000000000b";
const std::string kPagesPending = "8e000000-0000-4000-8000-00000000000e";
const std::string kPagesExpired = "8f000000-0000-4000-8000-00000000000f";

// Runs the event loop until the condition holds (or about five seconds pass).
bool pagesWaitFor(const std::function<bool()>& condition) {
    // The condition runs before the first wait, so one that already holds returns at once. 500
    // passes of 10 ms give the five seconds, plus whatever time the events and the condition
    // itself take.
    for (int i = 0; i < 500 && !condition(); ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    // Asked once more because the last wait may have made it true. A condition therefore runs
    // several times and must tolerate that; many callers also assign a captured pointer inside it
    // and use the value from this last call.
    return condition();
}

// A themed top-level window holding one widget.
struct PagesWindow {
    // Adding the content to the layout makes it a child of the window, so a page created with new
    // is deleted together with this struct. Callers must not delete it themselves or use it
    // afterwards.
    PagesWindow(QWidget* content, int w, int h, ThemeMode mode = ThemeMode::dark) : window(std::make_unique<QWidget>()) {
        manager = new ThemeManager(window.get(), mode);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(content);
        window->resize(w, h);
        window->show();
        // Qt gives keyboard focus only to widgets in the active window. Without this the checks on
        // hasFocus and focusWidget would depend on how the platform treats a newly shown window.
        QApplication::setActiveWindow(window.get());
        test::settle(5, 10);
    }
    // The open sheet or dialog alone (the page behind its barrier is not part of it).
    void sheetSnapshots(const QString& name) {
        KvDialog* dialog = nullptr;
        // If several dialogs are visible, the last one found wins.
        for (auto* d : window->findChildren<KvDialog*>())
            if (d->isVisible()) dialog = d;
        // ASSERT leaves only this helper, not the calling test: the failure is recorded and the
        // test carries on without the snapshot.
        ASSERT_NE(dialog, nullptr);
        test::snapshotBothThemes(manager, dialog, name, [] { test::settle(2, 10); });
    }
    void snapshots(const QString& name) {
        test::snapshotBothThemes(manager, window.get(), name, [] { test::settle(2, 10); });
    }
    std::unique_ptr<QWidget> window;
    ThemeManager* manager;
};

// Alice owns the account (Lions and Cubs); Bob may manage people and reaches Lions; Carl reaches
// nothing yet; two invitations wait, one expired.
class AccountAccessPagesTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // Called on the class and not on an object, so whatever it holds would outlast one test.
        // It is cleared on both sides, here and in TearDown, so no test starts with a client left
        // by its neighbour.
        UnAuthClient::clearClient();
        insertUser(kPagesCarl, "Carl");
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", kPagesTeamCubs}, {"name", "Cubs"}, {"coach_user_id", coachA}});
        insertRow("account", {{"id", kPagesAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
        // The invited_at values step one day at a time from Alice to the expired invitation, the
        // same order in which the list test expects the names.
        insertRow("account_member", {{"account_id", kPagesAccount}, {"user_id", coachA}, {"role", "owner"}, {"invited_at", "2025-01-01T00:00:00Z"}});
        insertRow("account_member", {{"id", kPagesBobMember}, {"account_id", kPagesAccount}, {"user_id", coachB}, {"role", "admin"},
                                     {"invited_email", "Bob@example.com"}, {"invited_at", "2025-01-02T00:00:00Z"}});
        // Refers to Bob's member row and to the Lions team, so both are inserted before it. This
        // single scope is what makes his summary read "Lions · Write".
        insertRow("member_scope", {{"account_member_id", kPagesBobMember}, {"team_id", teamA}, {"level", "write"}});
        // Carl gets neither a scope nor an all_teams_level, so he starts with no reach. His
        // accepted_at is left unset too; the test of the invitation page states fills it in when
        // it needs a used link.
        insertRow("account_member", {{"id", kPagesCarlMember}, {"account_id", kPagesAccount}, {"user_id", kPagesCarl}, {"role", "member"},
                                     {"invited_email", "Carl@example.com"}, {"invited_at", "2025-01-03T00:00:00Z"}});
        // There is no user_id, because nobody has taken this invitation up. The far expiry keeps
        // it open on whatever day the tests run, and all_teams_level gives it reach without any
        // scope rows.
        insertRow("account_member", {{"id", kPagesPending}, {"account_id", kPagesAccount}, {"invited_email", "dee@example.com"},
                                     {"role", "member"}, {"all_teams_level", "read"}, {"expires_at", "2099-01-01T00:00:00Z"},
                                     {"invited_by_user_id", coachA}, {"invited_at", "2025-01-04T00:00:00Z"}});
        insertRow("account_member", {{"id", kPagesExpired}, {"account_id", kPagesAccount}, {"invited_email", "old@example.com"},
                                     {"role", "member"}, {"expires_at", "2020-01-01T00:00:00Z"}, {"invited_at", "2025-01-05T00:00:00Z"}});
        // Comes last so that the account is invalidated after all the rows are in place, and the
        // first read sees them all.
        viewAs(coachA, "Alice@example.com");
    }
    void TearDown() override {
        UnAuthClient::clearClient();
        ServiceBackendTest::TearDown();
    }
    // Switches the viewer inside a running test. The account id is put into the token for whoever
    // is named, member or not; a test that needs a token without the account has to set
    // auth->token itself.
    void viewAs(const std::string& id, const QString& email) {
        auth->token = QString::fromStdString(tokenFor(id, {"coach"}, {kPagesAccount}));
        // Dropped after the token is swapped, so a client made under the previous viewer's token
        // is not reused.
        Graph::clearClient();
        UserModel u;
        u.id = QString::fromStdString(id);
        u.email = email;
        container.notifier(authStateProvider).set(AuthState::loggedIn);
        container.notifier(userStateProvider).set(u);
        // Without this a later read could return the account as the previous viewer loaded it.
        container.invalidate(myAccountProvider);
    }
    // The user is cleared before the auth state changes, so anything reacting to the logged-out
    // state no longer finds the old user.
    void signedOut() {
        signOut();
        container.notifier(userStateProvider).clear();
        container.notifier(authStateProvider).set(AuthState::loggedOut);
    }
    // Returns null while the row is not there, which the waiting conditions rely on. Call it again
    // after a reload instead of keeping the pointer, since the list may have built new rows.
    MemberRow* rowOf(TeamAccessBody* body, const QString& name) {
        for (auto* r : body->rows())
            if (r->member().displayName() == name) return r;
        return nullptr;
    }
    // The member as the account holder reads it (empty when it is not there).
    AccountMember accountMember(const std::string& id) {
        // Read through the current viewer's provider, so the answer depends on the last viewAs.
        // The member() helper below reads the row with adminRow instead, whoever is viewing.
        const std::optional<Account> account = runTask(container.future(myAccountProvider));
        if (account)
            for (const auto& m : account->members)
                if (m.id == QString::fromStdString(id)) return m;
        return {};
    }
    // Scopes come back oldest first, so scopes[0] is the one created first. For a deleted row the
    // result is a null Json, which the removal tests check.
    Json member(const std::string& id) {
        return adminRow("account_member", id, "id role all_teams_level user_id scopes(order_by: {created_at: asc}) { team_id level }");
    }
    // Returns null after the timeout, so callers assert the result before using it. The search
    // covers all descendants of the root, which is why a sheet can be found from the top-level
    // window.
    template <typename W>
    W* waitForWidget(QWidget* root) {
        W* found = nullptr;
        pagesWaitFor([&] { return (found = root->findChild<W*>()) != nullptr; });
        return found;
    }
    // Each test gets its own fixture object and so starts with fresh provider state. As a member
    // it also outlives the windows and bodies that are local to a test and were given a reference
    // to it.
    ProviderContainer container;
};

TEST_F(AccountAccessPagesTest, TheListShowsPeopleInvitationsAndTheirReach) {
    auto* page = new TeamAccessPage(container);
    PagesWindow w(page, 1400, 900);
    // The page fills itself asynchronously; reading labels before the rows exist would check an
    // empty list.
    ASSERT_TRUE(pagesWaitFor([&] { return !page->body()->rows().isEmpty(); }));
    test::settle(5, 10);
    const QStringList texts = test::visibleLabelTexts(page);
    // Each summary follows from one seeded row: the owner role gives "Everything on this account",
    // Bob's scope "Lions · Write", Carl's lack of scopes "No teams yet", and dee's all_teams_level
    // "All teams · Read". The texts hold non-ASCII characters, hence fromUtf8.
    for (const char* t : {"Team Access", "PEOPLE ON THIS ACCOUNT", "INVITED, NOT YET ACCEPTED", "Everything on this account",
                          "Lions · Write", "No teams yet — they will see nothing", "All teams · Read", "Invitation expired",
                          "Invitation sent, not yet accepted"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t << " in " << texts.join(" | ").toStdString();
    QStringList order;
    for (auto* r : page->body()->rows()) order << r->member().displayName();
    // Members are shown by their user's name, while an invitation without a user falls back to the
    // invited address.
    EXPECT_EQ(order, (QStringList{"Alice Aliceson", "Bob Bobson", "Carl Carlson", "dee@example.com", "old@example.com"}));
    ASSERT_NE(page->body()->inviteButton(), nullptr);
    // The owner's row and the viewer's own never offer the manage button.
    EXPECT_EQ(rowOf(page->body(), "Alice Aliceson")->manageButton(), nullptr);
    EXPECT_NE(rowOf(page->body(), "Carl Carlson")->manageButton(), nullptr);
    // A member who reaches nothing is pointed out in amber. The expected colour comes from the
    // dark tokens because PagesWindow starts in dark mode unless told otherwise.
    EXPECT_EQ(rowOf(page->body(), "Carl Carlson")->summaryLabel()->resolvedColor(),
              KvTokens::dark().readable(KvTokens::dark().amber, KvTokens::dark().surface));
    const auto pills = page->findChildren<AccessPill*>();
    QStringList pillTexts;
    for (auto* p : pills) pillTexts << p->text();
    for (const char* t : {"OWNER", "ADMIN", "MEMBER", "PENDING", "EXPIRED"}) EXPECT_TRUE(pillTexts.contains(t)) << t;
    w.snapshots(QStringLiteral("team_access_page_1400"));
    w.window->resize(1024, 768);
    test::settle(5, 10);
    w.snapshots(QStringLiteral("team_access_page_1024"));
}

// An account with nobody on it says so instead of an empty box.
TEST_F(AccountAccessPagesTest, AnAccountWithNobodyOnItSaysSo) {
    // An empty where matches every row, so even the owner's membership goes while the account
    // itself stays. It runs before the body is built, so the first load already finds nobody.
    seed("mutation { delete_account_member(where: {}) { affected_rows } }");
    TeamAccessBody body(container, true);
    KvLabel* empty = nullptr;
    ASSERT_TRUE(pagesWaitFor([&] { return (empty = body.findChild<KvLabel*>("peopleEmpty")) != nullptr; }));
    EXPECT_EQ(empty->text(), QStringLiteral("Nobody else is on this account yet. Use INVITE to give an assistant or another coach "
                                            "access to your teams."));
}

// Bob, an admin, gets the invite button and can manage Carl and both invitations. Carl, a plain
// member, sees the rows but no buttons at all.
TEST_F(AccountAccessPagesTest, WhoSeesTheInviteAndManageButtons) {
    struct Viewer {
        std::string id;
        const char* email;
        bool invite;
        QStringList manageable;
    };
    const std::vector<Viewer> viewers = {
        {coachB, "Bob@example.com", true, {"Carl Carlson", "dee@example.com", "old@example.com"}},
        {kPagesCarl, "Carl@example.com", false, {}},
    };
    for (const auto& v : viewers) {
        viewAs(v.id, QString::fromUtf8(v.email));
        TeamAccessBody body(container, true);
        ASSERT_TRUE(pagesWaitFor([&] { return !body.rows().isEmpty(); })) << v.email;
        EXPECT_EQ(body.inviteButton() != nullptr, v.invite) << v.email;
        QStringList manageable;
        for (auto* r : body.rows())
            if (r->manageButton()) manageable << r->member().displayName();
        EXPECT_EQ(manageable, v.manageable) << v.email;
    }
    viewAs(devserver::test::coachB, "Bob@example.com");
    auth->token = QString::fromStdString(tokenFor(coachB)); // a token without the account
    // viewAs has already invalidated the account, but before the token was replaced. Doing it
    // again makes sure nothing read under the earlier token is kept.
    container.invalidate(myAccountProvider);
    TeamAccessBody none(container, false);
    ASSERT_TRUE(pagesWaitFor([&] { return !none.messageTitle().isEmpty(); }));
    EXPECT_EQ(none.messageTitle(), QStringLiteral("No account to manage"));
}

TEST_F(AccountAccessPagesTest, SummariesAndFailureSentences) {
    AccountMember m;
    // Four scopes, but the last has no team. With names for t1 and t2 the summary spells those out
    // and counts t3 as "1 more"; with no names it counts t1, t2 and t3 as "3 teams". The scope
    // without a team is left out both times.
    m.scopes = {MemberScope("s1", "write", QStringLiteral("t1")), MemberScope("s2", "read", QStringLiteral("t2")),
                MemberScope("s3", "read", QStringLiteral("t3")), MemberScope("s4", "read", std::nullopt)};
    const std::map<QString, QString> names = {{"t1", "Lions"}, {"t2", "Cubs"}};
    EXPECT_EQ(scopeSummary(m, names), QStringLiteral("Lions · Write, Cubs · Read, 1 more"));
    EXPECT_EQ(scopeSummary(m, {}), QStringLiteral("3 teams"));
    // The same member is changed step by step from here, so the order of the checks matters. Only
    // the t1 scope remains, which tests the singular form.
    m.scopes.resize(1);
    EXPECT_EQ(scopeSummary(m, {}), QStringLiteral("1 team"));
    // The t1 scope is still present, so this shows that a level for all teams takes precedence
    // over single scopes.
    m.allTeamsLevel = QStringLiteral("write");
    EXPECT_EQ(scopeSummary(m, names), QStringLiteral("All teams · Write"));
    // The all-teams level is still set as well, so the owner role is shown to override both.
    m.role = QStringLiteral("owner");
    EXPECT_EQ(scopeSummary(m, names), QStringLiteral("Everything on this account"));

    // The two uniqueness errors differ only in the constraint they name, so the wording has to
    // follow the constraint. An unknown message such as "boom" is appended to a general sentence
    // so that its detail is not lost.
    const std::vector<std::pair<QString, QString>> invite = {
        {"Uniqueness violation \"idx_account_member_pending_invite\"", "That address already has an invitation waiting on this account."},
        {"field 'send_account_invitation' not found in type: 'mutation_root'",
         "The invitation row was created, but email sending is not available on this environment yet. Open the person in the list and use Resend invitation once sending is deployed."},
        {"Uniqueness violation \"account_member_pkey\"", "That person is already on this account."},
        {"boom", "Could not send the invitation. boom"}};
    for (const auto& [in, out] : invite) EXPECT_EQ(inviteFailureText(in), out);
    // A field missing from the schema means a lack of permission here, whereas the invite table
    // above reads the missing send_account_invitation field as email sending not being available.
    const std::vector<std::pair<QString, QString>> change = {
        {"check constraint of an update permission has failed", "You do not have permission to change this. Ask the account owner."},
        {"field 'x' not found in type: 'y'", "You do not have permission to change this. Ask the account owner."},
        {"Failed host lookup: api", "Could not reach the server. Check your connection and try again."},
        {"boom", "Could not save that change. boom"}};
    for (const auto& [in, out] : change) EXPECT_EQ(memberChangeFailureText(in), out);
    EXPECT_EQ(teamLoadFailureText("missing session variable: x"),
              QStringLiteral("Could not load teams: this session is missing account access. Sign out and sign back in, then try again."));
    EXPECT_EQ(teamLoadFailureText("boom"), QStringLiteral("Could not load teams: boom"));
    // The general sentence in the last entry is the one the refusal at the end of the invitation
    // page states test is expected to start with.
    const std::vector<std::pair<QString, QString>> accept = {
        {"you are already a member of this account", "You are already on this account."},
        {"the invitation is not open", "This invitation is no longer open."},
        {"not signed in: sign in", "Sign in first, then open the link again."},
        {"boom", "Could not accept the invitation. boom"}};
    for (const auto& [in, out] : accept) EXPECT_EQ(acceptFailureText(in), out);
}

TEST_F(AccountAccessPagesTest, TheInviteSheetChecksSendsAndCloses) {
    auto* page = new TeamAccessPage(container);
    PagesWindow w(page, 1400, 900);
    ASSERT_TRUE(pagesWaitFor([&] { return page->body()->inviteButton() != nullptr; }));
    test::click(page->body()->inviteButton());
    InviteSheet* sheet = waitForWidget<InviteSheet>(w.window.get());
    ASSERT_NE(sheet, nullptr);
    // Two rows stand for Lions and Cubs. The teams arrive after the sheet itself, so finding the
    // sheet is not enough.
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->teamRows().size() == 2; }));
    test::settle(5, 10);
    EXPECT_TRUE(sheet->emailField()->editor()->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("They do not need an account yet — the invitation waits for them to sign up."));
    w.sheetSnapshots(QStringLiteral("invite_sheet_1400"));

    auto* line = qobject_cast<QLineEdit*>(sheet->emailField()->editor());
    // An address of spaces only counts as empty, and pressing Return in the field submits just as
    // the send button does.
    QTest::keyClicks(line, "   ");
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->error().has_value(); }));
    EXPECT_EQ(sheet->error(), QStringLiteral("An email address is needed to send the invitation."));
    // Removes the spaces so that the address is exactly what the later query and the outbox check
    // look for, capitals included.
    line->clear();
    QTest::keyClicks(line, "New@Example.com");
    test::click(sheet->sendButton());
    // Waits for this exact sentence, since merely having an error could still be true from the
    // empty address before.
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->error() == QStringLiteral("Pick at least one team, or choose All teams."); }));

    // Cubs, then Lions, then Cubs to write: sent in the order first chosen.
    auto rowNamed = [&](const QString& name) -> TeamScopeRow* {
        // Looked up on every call and not kept, because a click can make the sheet build its rows
        // anew. The conditions test for null before using the result.
        for (auto* r : sheet->teamRows())
            if (r->teamName() == name) return r;
        return nullptr;
    };
    test::click(rowNamed("Cubs")->toggleRow());
    ASSERT_TRUE(pagesWaitFor([&] { return rowNamed("Cubs") && rowNamed("Cubs")->isPresent(); }));
    test::click(rowNamed("Lions")->toggleRow());
    ASSERT_TRUE(pagesWaitFor([&] { return rowNamed("Lions") && rowNamed("Lions")->isPresent(); }));
    test::click(rowNamed("Cubs")->levelChoice()->writeCard());
    // Cubs stays at index 0 although its level was changed after Lions was picked: changing a
    // level does not move a team.
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->chosenTeams().size() == 2 && sheet->chosenTeams()[0].second == "write"; }));
    // All teams and back keeps the chosen teams.
    test::click(sheet->reachChoice()->allCard());
    // The sheet's own level choice is there when all teams are chosen, so its presence shows that
    // the switch has taken effect.
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->levelChoice() != nullptr; }));
    test::click(sheet->reachChoice()->specificCard());
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->teamRows().size() == 2 && rowNamed("Cubs")->isPresent(); }));
    test::click(sheet->managePeopleChoice());
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->managePeopleChoice()->isSelected(); }));

    // Becomes null when the sheet is deleted, which is how closing is detected. The plain sheet
    // pointer must not be used after that.
    QPointer<InviteSheet> alive(sheet);
    test::click(sheet->sendButton());
    ASSERT_TRUE(pagesWaitFor([&] { return alive.isNull(); })) << "the sheet closes after the invitation";
    // The backend chose the new row's id, so it is found by address. Sorting the scopes by
    // creation time lets the checks below confirm that they were stored in the order chosen.
    Json rows = adminRows("account_member", "id role scopes(order_by: {created_at: asc}) { team_id level }",
                          {{"invited_email", {{"_eq", "New@Example.com"}}}});
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["role"], "admin");
    ASSERT_EQ(rows[0]["scopes"].size(), 2u);
    EXPECT_EQ(rows[0]["scopes"][0]["team_id"], kPagesTeamCubs);
    EXPECT_EQ(rows[0]["scopes"][0]["level"], "write");
    EXPECT_EQ(server->outbox().back().email, "New@Example.com");
    ASSERT_TRUE(pagesWaitFor([&] { return rowOf(page->body(), "New@Example.com") != nullptr; })); // the list reloaded
}

// Here each control saves its change at once, with no send button. The waits therefore pair
// !isBusy() with the expected result: a sheet that has not yet started on the click is not busy
// either.
TEST_F(AccountAccessPagesTest, TheMemberSheetChangesAccessControlByControl) {
    auto* page = new TeamAccessPage(container);
    PagesWindow w(page, 1400, 900);
    ASSERT_TRUE(pagesWaitFor([&] { return rowOf(page->body(), "Carl Carlson") != nullptr; }));
    test::click(rowOf(page->body(), "Carl Carlson")->manageButton());
    MemberAccessSheet* sheet = waitForWidget<MemberAccessSheet>(w.window.get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(pagesWaitFor([&] { return sheet->teamRows().size() == 2; }));
    auto lions = [&]() -> TeamScopeRow* {
        for (auto* r : sheet->teamRows())
            if (r->teamName() == "Lions") return r;
        return nullptr;
    };
    test::click(lions()->toggleRow());
    ASSERT_TRUE(pagesWaitFor([&] { return !sheet->isBusy() && lions() && lions()->isPresent(); }))
        << sheet->error().value_or("no error").toStdString() << " " << member(kPagesCarlMember).dump();
    test::click(lions()->levelChoice()->writeCard());
    // The idle check comes first, so the backend is asked only when no save is running. The
    // previous step created the scope, so scopes[0] exists.
    ASSERT_TRUE(pagesWaitFor([&] { return !sheet->isBusy() && member(kPagesCarlMember)["scopes"][0]["level"] == "write"; }));
    test::settle(5, 10);
    w.sheetSnapshots(QStringLiteral("member_access_sheet_1400"));

    test::click(sheet->reachChoice()->allCard());
    ASSERT_TRUE(pagesWaitFor([&] { return !sheet->isBusy() && sheet->levelChoice() != nullptr; }));
    // Switching to all teams starts at read, even though the Lions scope was just raised to write.
    EXPECT_EQ(member(kPagesCarlMember)["all_teams_level"], "read");
    test::click(sheet->reachChoice()->specificCard());
    ASSERT_TRUE(pagesWaitFor([&] { return !sheet->isBusy() && lions() && lions()->isPresent(); })); // the scope applies again
    // The level has to be cleared and not just hidden, because a level for all teams takes
    // precedence over single scopes, as the summary checks show.
    EXPECT_TRUE(member(kPagesCarlMember)["all_teams_level"].is_null());
    test::click(sheet->managePeopleChoice());
    ASSERT_TRUE(pagesWaitFor([&] { return !sheet->isBusy() && member(kPagesCarlMember)["role"] == "admin"; }));
    EXPECT_FALSE(sheet->error().has_value());
    // Resending is for invitations still waiting. Carl has a user, so the button is missing, while
    // the pending invitation in the next test has it.
    EXPECT_EQ(sheet->resendButton(), nullptr);
    EXPECT_EQ(sheet->removeButton()->title(), QStringLiteral("Remove from account"));

    QPointer<MemberAccessSheet> alive(sheet);
    test::click(sheet->removeButton());
    KvDialog* confirm = nullptr;
    ASSERT_TRUE(pagesWaitFor([&] { return (confirm = w.window->findChild<KvDialog*>("confirmRemove")) != nullptr; }));
    test::settle(5, 10);
    EXPECT_EQ(confirm->shownTitle(), QStringLiteral("REMOVE FROM ACCOUNT?"));
    EXPECT_TRUE(test::visibleLabelTexts(confirm).contains("Remove Carl Carlson from this account?"));
    test::click(confirm->primaryButton());
    // Confirming must close the sheet behind the dialog too, not only the dialog, so the wait is
    // on the sheet.
    ASSERT_TRUE(pagesWaitFor([&] { return alive.isNull(); }));
    EXPECT_TRUE(member(kPagesCarlMember).is_null());
}

TEST_F(AccountAccessPagesTest, ResendAndWithdrawAPendingInvitation) {
    const AccountMember pending = accountMember(kPagesPending);
    // accountMember returns an empty member when nothing matches; this check keeps the test from
    // opening a sheet on a blank one.
    ASSERT_EQ(pending.id, QString::fromStdString(kPagesPending));
    auto* holder = new QWidget;
    PagesWindow w(holder, 1024, 768, ThemeMode::light);
    // The task finishes when the sheet closes. It is held while the test works the controls and is
    // run to its end only after the withdrawal is confirmed.
    auto task = showMemberAccessSheet(holder, &container, pending);
    MemberAccessSheet* sheet = waitForWidget<MemberAccessSheet>(w.window.get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->resendButton(), nullptr);
    ASSERT_NE(sheet->levelChoice(), nullptr); // reaches every team
    QStringList snacks;
    // The lambda captures snacks by reference, so the list must live as long as the sheet can
    // send. The message is collected from the signal, and the visible bar is checked separately.
    QObject::connect(sheet, &MemberAccessSheet::snackShown, [&](const QString& m) { snacks << m; });
    test::click(sheet->resendButton());
    ASSERT_TRUE(pagesWaitFor([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks[0], QStringLiteral("Invitation sent again to dee@example.com"));
    const KvSnackBar* bar = w.window->findChild<KvSnackBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->type(), SnackbarType::success);
    EXPECT_FALSE(sheet->error().has_value());
    test::settle(5, 10);
    w.sheetSnapshots(QStringLiteral("member_access_sheet_pending_1024"));
    test::click(sheet->removeButton());
    KvDialog* confirm = nullptr;
    ASSERT_TRUE(pagesWaitFor([&] { return (confirm = w.window->findChild<KvDialog*>("confirmRemove")) != nullptr; }));
    EXPECT_EQ(confirm->shownTitle(), QStringLiteral("WITHDRAW INVITATION?"));
    test::click(confirm->primaryButton());
    runTask(std::move(task));
    EXPECT_TRUE(member(kPagesPending).is_null());
}

// The sheet rebuilds itself around the pressed button: Escape still closes it.
TEST_F(AccountAccessPagesTest, EscapeClosesTheMemberSheetAfterAResend) {
    const AccountMember pending = accountMember(kPagesPending);
    ASSERT_EQ(pending.id, QString::fromStdString(kPagesPending));
    // This time the page has a focusable control of its own, so focus has somewhere outside the
    // sheet to go when the pressed button is rebuilt.
    auto* holder = new QWidget;
    (new QVBoxLayout(holder))->addWidget(new QPushButton(QStringLiteral("Under the sheet"), holder)); // the page's own control
    PagesWindow w(holder, 1400, 900, ThemeMode::light);
    auto task = showMemberAccessSheet(holder, &container, pending);
    MemberAccessSheet* sheet = waitForWidget<MemberAccessSheet>(w.window.get());
    ASSERT_NE(sheet, nullptr);
    QStringList snacks;
    QObject::connect(sheet, &MemberAccessSheet::snackShown, [&](const QString& m) { snacks << m; });
    test::click(sheet->resendButton());
    ASSERT_TRUE(pagesWaitFor([&] { return !snacks.isEmpty(); }));
    test::settle(5, 10);
    QPointer<MemberAccessSheet> alive(sheet);
    // The key goes to whatever holds focus after the rebuild, as a real key press would, and to
    // the window if nothing does.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : w.window.get(), Qt::Key_Escape);
    const bool closed = pagesWaitFor([&] { return alive.isNull(); });
    EXPECT_TRUE(closed);
    // If Escape did not work, the route is closed by hand. Otherwise runTask below would wait for
    // a sheet that stays open, instead of the test just reporting its failure.
    if (!closed) closeRouteOf(sheet);
    runTask(std::move(task));
}

TEST_F(AccountAccessPagesTest, TheInvitationPageFromAColdStartToAcceptance) {
    // Read from the backend as the link's secret part; the page under test is given it in
    // capitals, so the lookup must work regardless of letter case.
    const std::string token = adminRow("account_member", kPagesPending, "invite_token")["invite_token"];
    signedOut();
    test::RecordingNavigator nav;
    // A reference, not a copy, so later navigation shows up in it.
    QStringList& trail = nav.went;
    auto* page = new AcceptInvitationPage(container, QString::fromStdString(token).toUpper(), nav, [this]() -> QCoro::Task<void> {
        signedOut();
        co_return;
    });
    PagesWindow w(page, 1400, 900);
    ASSERT_TRUE(pagesWaitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->shownTitle(), QStringLiteral("ALICE ALICESON HAS INVITED YOU TO JOIN LIONS RFC"));
    EXPECT_EQ(page->shownBody(),
              QStringLiteral("You will be able to see the teams you are given. The coach decides which ones, and whether you can edit them."
                             "\n\nTo accept, sign in or create an account with dee@example.com. You will come straight back here."));
    w.snapshots(QStringLiteral("accept_invitation_signed_out_1400"));
    test::click(page->action("Sign in"));
    EXPECT_EQ(trail, QStringList{"/login"});
    const QString link = QStringLiteral("/invite/") + QString::fromStdString(token).toUpper();
    // A plain read of the provider does not expose the link. It is reached through the notifier,
    // and peek leaves it in place: the redirect further down still finds it.
    EXPECT_EQ(container.read(returnUrlProvider), std::monostate{});
    EXPECT_EQ(container.notifier(returnUrlProvider).peek(), link);
    // After signing in the redirect brings the user back to the link.
    insertUser("0d000000-0000-4000-8000-00000000000d", "Dee");
    // The backend's user record must carry the invited address as well, because the backend
    // refuses an acceptance from another address.
    seed("mutation { update_user_by_pk(pk_columns: {id: \"0d000000-0000-4000-8000-00000000000d\"}, _set: {email: \"dee@example.com\"}) { id } }");
    UserModel dee;
    dee.id = QStringLiteral("0d000000-0000-4000-8000-00000000000d");
    // The capitals differ from the invited address on purpose: the page must still offer "Accept
    // invitation" and not treat Dee as somebody else.
    dee.email = QStringLiteral("Dee@Example.com");
    dee.role_id = 2;
    RedirectInputs in{AuthState::loggedIn, &dee, &container.notifier(returnUrlProvider)};
    // Dee was heading for /home, and the remembered link wins.
    EXPECT_EQ(routerRedirect(in, QStringLiteral("/home")), link);

    // Set by hand because viewAs would put the account into the token, and Dee is not a member
    // yet. The user is set before the auth state, so anything reacting to the login finds Dee
    // already there.
    auth->token = QString::fromStdString(tokenFor("0d000000-0000-4000-8000-00000000000d"));
    container.notifier(userStateProvider).set(dee);
    container.notifier(authStateProvider).set(AuthState::loggedIn);
    // The same page object is still open and reloads after the login. Both parts are needed, since
    // the page had also finished loading while signed out.
    ASSERT_TRUE(pagesWaitFor([&] { return !page->isLoading() && page->action("Accept invitation"); }));
    EXPECT_EQ(page->shownTitle(), QStringLiteral("ALICE ALICESON HAS INVITED YOU TO JOIN LIONS RFC"));
    w.window->resize(1024, 768);
    test::settle(5, 10);
    w.snapshots(QStringLiteral("accept_invitation_open_1024"));
    test::click(page->action("Accept invitation"));
    ASSERT_TRUE(pagesWaitFor([&] { return page->isDone(); }));
    EXPECT_EQ(page->shownTitle(), QStringLiteral("YOU'RE IN"));
    // Accepting fills in the user on the invitation's own row, so the same member id now belongs
    // to Dee.
    EXPECT_EQ(member(kPagesPending)["user_id"], "0d000000-0000-4000-8000-00000000000d");
    test::click(page->action("Go to Korvane"));
    EXPECT_EQ(trail.back(), QStringLiteral("/"));
}

TEST_F(AccountAccessPagesTest, TheInvitationPageStates) {
    const std::string pendingToken = adminRow("account_member", kPagesPending, "invite_token")["invite_token"];
    const std::string expiredToken = adminRow("account_member", kPagesExpired, "invite_token")["invite_token"];
    const std::string usedToken = adminRow("account_member", kPagesCarlMember, "invite_token")["invite_token"];
    // Setting accepted_at is what turns Carl's link into a used one; the fixture leaves it empty.
    seed("mutation { update_account_member(where: {id: {_eq: \"" + kPagesCarlMember + "\"}}, _set: {accepted_at: \"now()\"}) { affected_rows } }");
    struct Row {
        std::string token;
        bool signedIn;
        const char* title;
        QStringList actions;
    };
    // The first token is malformed and the second is well formed but matches no row; both get the
    // same title. The used link differs only in its action, by whether someone is signed in. Carl
    // opening dee's link gets two ways on: switch account or accept anyway.
    const std::vector<Row> rows = {
        {"not-a-token", false, "THIS INVITATION LINK DOESN'T WORK", {}},
        {"9f000000-0000-4000-8000-00000000009f", false, "THIS INVITATION LINK DOESN'T WORK", {}},
        {expiredToken, false, "THIS INVITATION HAS EXPIRED", {}},
        {usedToken, false, "THIS INVITATION HAS ALREADY BEEN USED", {"Sign in"}},
        {usedToken, true, "THIS INVITATION HAS ALREADY BEEN USED", {"Go to Korvane"}},
        {pendingToken, true, "THIS INVITATION IS FOR DEE@EXAMPLE.COM", {"Switch account", "Accept as Carl@example.com instead"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.token + (r.signedIn ? " signed in" : " signed out"));
        // Set on every round, before the page is built, because the state left by the previous row
        // would otherwise carry over.
        if (r.signedIn) viewAs(kPagesCarl, "Carl@example.com");
        else signedOut();
        test::RecordingNavigator nav;
        // The callback can stay empty because these rounds only read the labels and never press
        // "Switch account".
        AcceptInvitationPage page(container, QString::fromStdString(r.token), nav, {});
        ASSERT_TRUE(pagesWaitFor([&] { return !page.isLoading(); }));
        EXPECT_EQ(page.shownTitle(), QString::fromUtf8(r.title));
        QStringList labels;
        for (auto* b : page.actions()) labels << b->title();
        EXPECT_EQ(labels, r.actions);
        if (r.token == "not-a-token") {
            // A link that cannot work is looked up once, without repeated tries.
            EXPECT_EQ(page.lookups(), 1);
        }
    }
    // Eve, not on the account, accepts anyway: the backend refuses another address.
    insertUser("0e000000-0000-4000-8000-00000000000e", "Eve");
    // Eve is used and not Carl because he is already on the account, which could be refused for
    // that reason instead of for the address.
    viewAs("0e000000-0000-4000-8000-00000000000e", "Eve@example.com");
    test::RecordingNavigator nav;
    AcceptInvitationPage page(container, QString::fromStdString(pendingToken), nav, {});
    ASSERT_TRUE(pagesWaitFor([&] { return page.action("Accept as Eve@example.com instead") != nullptr; }));
    test::click(page.action("Accept as Eve@example.com instead"));
    // The error is awaited together with the end of the work, so the checks below do not run
    // halfway through the request.
    ASSERT_TRUE(pagesWaitFor([&] { return !page.isBusy() && page.shownError().has_value(); }))
        << page.shownTitle().toStdString() << " " << page.shownError().value_or("none").toStdString();
    // This refusal has no sentence of its own, so the general one is used with the backend's text
    // appended, which is what the next check looks into.
    EXPECT_TRUE(page.shownError()->startsWith("Could not accept the invitation. ")) << page.shownError()->toStdString();
    EXPECT_TRUE(page.shownError()->contains("another e-mail address"));
    EXPECT_FALSE(page.isDone());
}

} // namespace
} // namespace kv
