// The accounts page against the local backend, signed in as an administrator.
#include "app/pages/admin/accounts/accounts_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_pagination_bar.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/admin/console_message_view.h"
#include "app/providers/admin/account_oversight_provider.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// The number fills the last group of the id, padded with zeros to twelve digits, so 7 ends in
// 000000000007. Accounts start with ac and members with ae, so account 1 and member 1 never share
// an id.
std::string pageAccountId(int i) { return QStringLiteral("ac000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(); }
std::string pageMemberId(int i) { return QStringLiteral("ae000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(); }

// Searches every widget of the application by object name, and skips hidden ones so that a closed
// dialog that still exists is not found. The cast is unchecked: pass only names that belong to a
// KvDialog. Gives null when none is showing.
KvDialog* accountsDialog(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return static_cast<KvDialog*>(w);
    return nullptr;
}

// Returns false after ten seconds instead of failing the test, so callers wrap it in ASSERT_TRUE
// before they use the pointer from accountsDialog.
bool waitAccountsDialog(const char* name) { return waitUntil([name] { return accountsDialog(name) != nullptr; }, 10000); }

// The member gains one field at a time and none is cleared, which proves the order of preference:
// with the id alone the fallback shows, then the user id, and the invited e-mail wins over both.
TEST(AccountsPageTextsTest, LabelsAndMessages) {
    AccountMemberSummary m;
    m.id = QStringLiteral("m");
    EXPECT_EQ(memberName(m, QStringLiteral("—")), "—");
    m.userId = QStringLiteral("u-1");
    EXPECT_EQ(memberName(m, QStringLiteral("—")), "u-1");
    m.invitedEmail = QStringLiteral("jo@x.org");
    EXPECT_EQ(memberName(m, QStringLiteral("—")), "jo@x.org");
    // "coach" stands for a role the labels do not know; it has to read as Member, not as its raw
    // name.
    for (const auto& [role, label] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("owner"), QStringLiteral("Owner")}, {QStringLiteral("admin"), QStringLiteral("Admin")},
             {QStringLiteral("member"), QStringLiteral("Member")}, {QStringLiteral("coach"), QStringLiteral("Member")}})
        EXPECT_EQ(memberRoleLabel(role), label);
    EXPECT_EQ(resentMessage(QString()), "Invitation re-sent");
    EXPECT_EQ(resentMessage(QStringLiteral("jo@x.org")), "Invitation re-sent to jo@x.org");
    AdminAccount a;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("Lions");
    EXPECT_EQ(accountSubtitle(a), "");
    a.ownerEmail = QStringLiteral("o@x.org");
    // Noon in the middle of a month stays in March in every time zone, so the expected text does
    // not depend on where the test runs.
    a.createdAt = DateTime::utc(2024, 3, 15, 12);
    EXPECT_EQ(accountSubtitle(a), "o@x.org · since Mar 2024");
    AccountMemberSummary owner;
    owner.role = QStringLiteral("owner");
    // With one owner among two members the owner is the last one. The owner pushed afterwards is a
    // copy with the same empty id, so the expected false also shows that member entries are
    // counted, not distinct ids.
    a.members = {owner, m};
    EXPECT_TRUE(isLastOwner(a, owner));
    EXPECT_FALSE(isLastOwner(a, m));
    a.members.push_back(owner);
    EXPECT_FALSE(isLastOwner(a, owner));
    // Without an e-mail or a user id, the message falls back to "this member".
    AccountMemberSummary nobody;
    EXPECT_EQ(removeMemberMessage(a, nobody), "Remove this member from Lions? Access stops immediately.");
}

class AccountsPageTest : public test::AdminPageTest {
protected:
    // The accounts added by the tests name coachA as their owner, so the users are inserted here,
    // before any test body runs.
    void SetUp() override {
        AdminPageTest::SetUp();
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        signInAda();
    }
    // Number i gives the id, the name and the minute of creation: 7 becomes "Club 07" at 00:07,
    // and 75 would be created at 01:15. Each account thus has its own creation time, valid up to i
    // = 1439.
    void addAccount(int i, Json extra = Json::object()) {
        Json row = {{"id", pageAccountId(i)},
                    {"name", "Club " + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                    {"owner_user_id", coachA},
                    {"created_at", QStringLiteral("2025-01-01T%1:%2:00Z").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}};
        // A key in extra replaces the default of the same name or adds a new column, which is how
        // addLions turns "Club 01" into "Lions".
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        insertRow("account", row);
    }
    // The first number is the member's own and the second the account's; they are separate series.
    // Member numbers must differ across all accounts of a test, since the id is made from i alone.
    void addMember(int i, int account, Json extra) {
        Json row = {{"id", pageMemberId(i)}, {"account_id", pageAccountId(account)}, {"role", "member"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        insertRow("account_member", row);
    }
    // Lions with an owner, an invited coach and a member with neither address nor user.
    void addLions() {
        // The tests rely on the order of these members: index 0, 1 and 2 on the card are the
        // members numbered 1, 2 and 3, so a click on member 2 is checked against pageMemberId(3).
        addAccount(1, {{"name", "Lions"}});
        addMember(1, 1, {{"user_id", coachA}, {"accepted_at", "2024-01-01T00:00:00Z"}, {"role", "owner"}});
        addMember(2, 1, {{"invited_email", "newbie@example.com"}, {"role", "admin"}});
        addMember(3, 1, {{"role", "member"}});
    }
    // Pass withRows as false when no account is expected. Otherwise the wait goes on until there
    // are accounts or an error, so an empty state read before the load has begun does not end it
    // early.
    AccountsPage* open(int w = 1400, int h = 900, bool withRows = true) {
        auto* page = new AccountsPage(*container);
        window = std::make_unique<test::PageWindow>(page, w, h);
        container->attachTo(window->window.get());
        // A timeout is recorded as a failure but the page is still returned, because ASSERT_TRUE
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([this, withRows] {
            const auto& s = container->read(accountOversightProvider);
            return !s.isLoading && (!s.accounts.empty() || s.error || !withRows);
        }, 10000));
        test::settle(5);
        return page;
    }
    // Refreshes through the provider, not through a control of the page, to pick up rows inserted
    // or a token changed after open().
    void reload() {
        test::runTask(container->notifier(accountOversightProvider).refresh());
        test::settle(5);
    }
    // Starts at 1 because row 0 holds the totals and has no account to read. Gives -1 when no
    // label matches.
    int rowOf(AccountsPage* page, const QString& label) {
        for (int i = 1; i < page->model()->rowCount(); ++i)
            if (adminAccountLabel(page->model()->account(i)) == label) return i;
        return -1;
    }
    // Clicks the card's button of that kind (for a member: of that member).
    void click(AccountsPage* page, int row, AccountAction kind, int member = -1) {
        // The card must be scrolled into view before its rectangle is read: visualRect is relative
        // to the viewport's current position, and a click outside the viewport would miss the
        // button.
        page->list()->scrollTo(page->model()->index(row));
        test::settle(2);
        const QRect item = page->list()->visualRect(page->model()->index(row));
        // The buttons are painted, not widgets, so their places come from the same function the
        // delegate offers for a card's rectangle. The default member of -1 matches the
        // organisation button, which belongs to no member.
        for (const AccountCardAction& a : AccountCardDelegate::actions(item, page->model()->account(row)))
            if (a.kind == kind && a.member == member) {
                QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, a.rect.center());
                return;
            }
        // This marks the test as failed but lets it run on, so a wait for a dialog after it fails
        // as well.
        ADD_FAILURE() << "no such button";
    }
};

TEST_F(AccountsPageTest, FiftyAccountsAreOnePageAndFiftyOneAreTwo) {
    for (int i = 1; i <= 50; ++i) addAccount(i);
    // One invitation has no expiry and the other expired in the past, so the list holds both
    // kinds.
    addMember(1, 50, {{"invited_email", "open@example.com"}});
    addMember(2, 49, {{"invited_email", "old@example.com"}, {"expires_at", "2020-01-01T00:00:00Z"}});
    AccountsPage* page = open();
    EXPECT_EQ(page->model()->accountCount(), 50);
    // The bar does not exist at all while one page is enough; exactly 50 accounts must not bring
    // it up.
    EXPECT_FALSE(page->paginationBar());
    ASSERT_TRUE(page->totals());
    EXPECT_TRUE(page->totals()->isVisible());
    window->snapshots(QStringLiteral("admin_accounts_1400x900"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("admin_accounts_1024x768"));
    // The loop above used 1 to 50, so 0 is a free number and makes the 51st account, the first
    // that needs a second page.
    addAccount(0);
    reload();
    ASSERT_TRUE(page->paginationBar());
    // This checks the text function directly, not the bar on screen. Its page index counts from
    // zero, so index 0 of 2 reads "PAGE 1 OF 2".
    EXPECT_EQ(KvPaginationBar::labelText(0, 2, 51, QStringLiteral("ACCOUNT")), "PAGE 1 OF 2 · 51 ACCOUNTS");
    EXPECT_FALSE(page->paginationBar()->previousButton()->isActive());
    EXPECT_TRUE(page->paginationBar()->nextButton()->isActive());
    QTest::mouseClick(page->paginationBar()->nextButton(), Qt::LeftButton);
    // The second page holds 51 - 50 = 1 account, so a count of 1 tells that it has replaced the
    // first.
    ASSERT_TRUE(waitUntil([page] { return page->model()->accountCount() == 1; }, 10000));
    test::settle(3);
    ASSERT_TRUE(page->paginationBar());
    EXPECT_TRUE(page->paginationBar()->previousButton()->isActive());
    EXPECT_FALSE(page->paginationBar()->nextButton()->isActive());
}

TEST_F(AccountsPageTest, RemovingTheOnlyOwnerWarnsAndStillRemoves) {
    addLions();
    AccountsPage* page = open();
    const int row = rowOf(page, QStringLiteral("Lions"));
    ASSERT_EQ(row, 1);
    // The member without address or user.
    click(page, row, AccountAction::remove, 2);
    ASSERT_TRUE(waitAccountsDialog("removeMemberDialog"));
    KvDialog* plain = accountsDialog("removeMemberDialog");
    EXPECT_FALSE(plain->findChild<QWidget*>(QStringLiteral("lastOwnerWarning")));
    bool said = false;
    for (KvLabel* l : plain->findChildren<KvLabel*>()) said = said || l->text() == "Remove this member from Lions? Access stops immediately.";
    EXPECT_TRUE(said);
    QTest::mouseClick(plain->secondaryButton(), Qt::LeftButton);
    // The next dialog has the same object name, so the cancelled one must be gone first or the
    // following wait would find it again.
    ASSERT_TRUE(waitUntil([] { return !accountsDialog("removeMemberDialog"); }, 10000));
    // The owner.
    click(page, row, AccountAction::remove, 0);
    ASSERT_TRUE(waitAccountsDialog("removeMemberDialog"));
    KvDialog* dialog = accountsDialog("removeMemberDialog");
    ASSERT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("lastOwnerWarning")));
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_accounts_remove_owner_1400x900"), dialog);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    // The owner was added with a user id and no invited e-mail, so the message names the user id.
    ASSERT_TRUE(waitSnack(QStringLiteral("Removed ") + QString::fromStdString(coachA)));
    EXPECT_TRUE(adminRow("account_member", pageMemberId(1), "id").is_null());
    // The row is already gone from the backend here; the page follows with its own reload, which
    // leaves 3 - 1 = 2 members.
    ASSERT_TRUE(waitUntil([page] { return page->model()->account(1).members.size() == 2; }, 10000));
}

TEST_F(AccountsPageTest, AnUnchangedRoleSendsNothingAndOwnerShowsItsNote) {
    addLions();
    AccountsPage* page = open(1024, 768);
    int loads = 0;
    // Counts only the step from not loading to loading, so further changes during one load add
    // nothing. The previous state may be null. The counter is captured by reference and is
    // declared before the subscription, so it outlives it.
    ProviderSubscription sub = container->listen(accountOversightProvider, [&loads](const AccountOversightState* b, const AccountOversightState& n) {
        if (n.isLoading && !(b && b->isLoading)) ++loads;
    });
    // By keyboard: the first card, then Right past the organisation button to the owner's ROLE.
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Down);
    QTest::keyClick(page->list(), Qt::Key_Right);
    // The focused action is an index into the card's buttons: 0 is the organisation button and 1
    // the owner's ROLE.
    EXPECT_EQ(page->delegate()->focusedAction(), 1);
    window->snapshots(QStringLiteral("admin_accounts_keyboard_1024x768"));
    QTest::keyClick(page->list(), Qt::Key_Return);
    ASSERT_TRUE(waitAccountsDialog("roleDialog"));
    KvDialog* dialog = accountsDialog("roleDialog");
    auto* field = dialog->findChild<KvDropdownField*>(QStringLiteral("roleField"));
    EXPECT_EQ(field->shownText(), "Owner");
    EXPECT_TRUE(dialog->findChild<KvLabel*>(QStringLiteral("ownerNote"))->isVisible());
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !accountsDialog("roleDialog"); }, 10000));
    // Leaves time for a request or message sent by mistake to appear before the two checks that
    // nothing happened.
    test::settle(10);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(snack(), "");
    // The invited admin becomes an owner.
    click(page, 1, AccountAction::role, 1);
    ASSERT_TRUE(waitAccountsDialog("roleDialog"));
    dialog = accountsDialog("roleDialog");
    field = dialog->findChild<KvDropdownField*>(QStringLiteral("roleField"));
    EXPECT_EQ(field->shownText(), "Admin");
    EXPECT_FALSE(dialog->findChild<KvLabel*>(QStringLiteral("ownerNote"))->isVisible());
    // Choice 0 is Owner, and the note has to follow the choice at once, before anything is
    // confirmed.
    field->choose(0);
    test::settle(3);
    EXPECT_TRUE(dialog->findChild<KvLabel*>(QStringLiteral("ownerNote"))->isVisible());
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_accounts_role_1024x768"), dialog);
    // An admin's role change is asked first: cancelled, nothing changes.
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitAccountsDialog("consoleConfirmDialog"));
    QTest::mouseClick(accountsDialog("consoleConfirmDialog")->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !accountsDialog("consoleConfirmDialog"); }, 10000));
    test::settle(10);
    // The backend still has the old role and no load was started, so cancelling the confirmation
    // drops the whole change, not just the dialog.
    EXPECT_EQ(adminRow("account_member", pageMemberId(2), "role")["role"], "admin");
    EXPECT_EQ(loads, 0);
    click(page, 1, AccountAction::role, 1);
    ASSERT_TRUE(waitAccountsDialog("roleDialog"));
    dialog = accountsDialog("roleDialog");
    dialog->findChild<KvDropdownField*>(QStringLiteral("roleField"))->choose(0);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitAccountsDialog("consoleConfirmDialog"));
    QTest::mouseClick(accountsDialog("consoleConfirmDialog")->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(QStringLiteral("Role changed to Owner")));
    EXPECT_EQ(adminRow("account_member", pageMemberId(2), "role")["role"], "owner");
}

TEST_F(AccountsPageTest, AFailedRoleChangeSaysWhatTheBackendSaid) {
    addLions();
    AccountsPage* page = open();
    click(page, 1, AccountAction::role, 2);
    ASSERT_TRUE(waitAccountsDialog("roleDialog"));
    KvDialog* dialog = accountsDialog("roleDialog");
    EXPECT_EQ(dialog->findChildren<KvLabel*>().front()->text().isEmpty(), false);
    dialog->findChild<KvDropdownField*>(QStringLiteral("roleField"))->choose(1);
    // The token changes only after the page has loaded and the dialog is open, so the cards stay
    // usable and the role change is the request that gets refused.
    auth->token = QString::fromStdString(tokenFor(coachA)); // no longer an administrator
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitAccountsDialog("consoleConfirmDialog")); // made an admin: asked first
    QTest::mouseClick(accountsDialog("consoleConfirmDialog")->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return snack().startsWith(QStringLiteral("Could not change role: ")); }, 10000));
    // The text must be longer than its prefix, which shows that a reason was added without fixing
    // its wording.
    EXPECT_GT(snack().size(), QStringLiteral("Could not change role: ").size());
    EXPECT_EQ(adminRow("account_member", pageMemberId(3), "role")["role"], "member");
}

TEST_F(AccountsPageTest, CreateAndAssignWaitsForANameAndTrimsIt) {
    addLions();
    // With one organisation in the backend the dialog must offer one option, and the current mark
    // sits on "none" because Lions has no organisation.
    insertRow("organisation", {{"name", "Harbour Region"}});
    AccountsPage* page = open();
    click(page, 1, AccountAction::organisation);
    ASSERT_TRUE(waitAccountsDialog("organisationDialog"));
    KvDialog* dialog = accountsDialog("organisationDialog");
    EXPECT_EQ(dialog->shownTitle(), "ORGANISATION — LIONS");
    EXPECT_TRUE(dialog->findChild<KvOptionRow*>(QStringLiteral("noOrganisationOption"))->hasCurrentChip());
    EXPECT_EQ(dialog->findChildren<KvOptionRow*>(QStringLiteral("organisationOption")).size(), 1);
    // In this view a click on an option is itself the answer, so the primary button appears only
    // when a new name is being typed.
    EXPECT_FALSE(dialog->primaryButton()->isVisible());
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_accounts_organisation_1400x900"), dialog);
    QTest::mouseClick(dialog->findChild<KvButton*>(QStringLiteral("createNewOrganisation")), Qt::LeftButton);
    test::settle(3);
    EXPECT_EQ(dialog->shownTitle(), "NEW ORGANISATION");
    EXPECT_EQ(dialog->secondaryButton()->label(), "BACK");
    ASSERT_TRUE(dialog->primaryButton()->isVisible());
    EXPECT_FALSE(dialog->primaryButton()->isActive());
    auto* edit = qobject_cast<QLineEdit*>(dialog->findChild<KvFormField*>(QStringLiteral("organisationNameField"))->editor());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->hasFocus());
    // Spaces alone count as no name, so the button stays inactive. They remain in the field and
    // become the leading spaces that must be trimmed later.
    QTest::keyClicks(edit, QStringLiteral("   "));
    EXPECT_FALSE(dialog->primaryButton()->isActive());
    QTest::keyClicks(edit, QStringLiteral("Northfield Athletic "));
    EXPECT_TRUE(dialog->primaryButton()->isActive());
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_accounts_new_organisation_1400x900"), dialog);
    // BACK keeps the typed name.
    QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
    test::settle(3);
    EXPECT_EQ(dialog->shownTitle(), "ORGANISATION — LIONS");
    QTest::mouseClick(dialog->findChild<KvButton*>(QStringLiteral("createNewOrganisation")), Qt::LeftButton);
    test::settle(3);
    // The same line edit is read after going back and forth, so the dialog keeps its field between
    // the two views, and the text is still untrimmed there.
    EXPECT_EQ(edit->text(), "   Northfield Athletic ");
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(QStringLiteral("Lions assigned to Northfield Athletic")));
    // The filter is an exact match, so finding one row shows both that the name was stored trimmed
    // and that it was created once.
    const Json orgs = adminRows("organisation", "id name", {{"name", {{"_eq", "Northfield Athletic"}}}});
    ASSERT_EQ(orgs.size(), 1u);
    EXPECT_EQ(adminRow("account", pageAccountId(1), "organisation_id")["organisation_id"], orgs[0]["id"]);
    ASSERT_TRUE(waitUntil([page] { return page->model()->account(1).organisationName == QStringLiteral("Northfield Athletic"); }, 10000));
    SnackbarMessenger::of(window->window.get())->hideCurrent();
    QTest::qWait(400);
    window->snapshots(QStringLiteral("admin_accounts_assigned_1400x900"));
}

TEST_F(AccountsPageTest, NoOrganisationIsSentAgainAndSaidSo) {
    addLions();
    AccountsPage* page = open();
    click(page, 1, AccountAction::organisation);
    ASSERT_TRUE(waitAccountsDialog("organisationDialog"));
    QTest::mouseClick(accountsDialog("organisationDialog")->findChild<KvOptionRow*>(QStringLiteral("noOrganisationOption")), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(QStringLiteral("Lions is no longer attached to an organisation")));
    // Lions had no organisation to begin with, so the reloaded account would look the same either
    // way. The audit entry is what proves that the request was sent, and sent once.
    EXPECT_EQ(adminRows("audit_logs", "id", {{"description", {{"_eq", "Detached an account from its organisation"}}}}).size(), 1u);
}

TEST_F(AccountsPageTest, ResendSaysWhereTheInvitationWent) {
    addLions();
    AccountsPage* page = open();
    click(page, 1, AccountAction::resend, 1);
    ASSERT_TRUE(waitSnack(QStringLiteral("Invitation re-sent to newbie@example.com")));
    EXPECT_EQ(snackType(), SnackbarType::success);
    // The member without an address has nowhere to send to.
    click(page, 1, AccountAction::resend, 2);
    // An unaccepted member gets the button even without an address; the refusal comes as an error
    // message after the click.
    ASSERT_TRUE(waitUntil([this] { return snack().startsWith(QStringLiteral("Could not re-send: ")); }, 10000));
    EXPECT_NE(snack().indexOf(QStringLiteral("no e-mail address")), -1) << snack().toStdString();
}

TEST_F(AccountsPageTest, EmptyAndFailedLoadsShowTheirMessage) {
    AccountsPage* page = open(1024, 768, false);
    test::settle(10);
    // With withRows false, open() may return before the load has begun, so this waits for the
    // message view as well as for the provider.
    ASSERT_TRUE(waitUntil([this, page] { return !container->read(accountOversightProvider).isLoading && page->messageView() != nullptr; }, 10000));
    EXPECT_EQ(page->messageView()->text(), "No accounts found");
    // An empty result is an answer, so it offers no retry; only the failed load further down does.
    EXPECT_FALSE(page->messageView()->retryButton());
    window->snapshots(QStringLiteral("admin_accounts_empty_1024x768"));
    addAccount(1);
    // The account exists by now, but the reload runs as a user who is no administrator, so the
    // page must show the failure and not the earlier empty message.
    auth->token = QString::fromStdString(tokenFor(coachA));
    reload();
    ASSERT_TRUE(page->messageView());
    ASSERT_TRUE(page->messageView()->retryButton());
    window->snapshots(QStringLiteral("admin_accounts_error_1400x900"));
    auth->token = QString::fromStdString(tokenFor(adminAda, {"platform_admin", "user"}));
    QTest::mouseClick(page->messageView()->retryButton(), Qt::LeftButton);
    // Retry has to bring both changes, the account in the list and the message gone, so the wait
    // asks for them together.
    ASSERT_TRUE(waitUntil([page] { return page->model()->accountCount() == 1 && !page->messageView(); }, 10000));
}

} // namespace
} // namespace kv
