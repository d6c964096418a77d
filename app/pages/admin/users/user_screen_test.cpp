// The users page and the create-user page against the local backend, signed in as an
// administrator.
#include "app/pages/admin/users/add_user_page.h"
#include "app/pages/admin/users/user_screen.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_phone_field.h"
#include "app/components/kv_status_view.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/admin/user_management_provider.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Dialogs are found by object name among all live widgets of the application. Hidden ones are
// skipped, so a dialog counts as gone once it is no longer visible, even if the object still
// exists. The cast is unchecked: pass only names carried by a KvDialog. Gives null when none is
// shown.
KvDialog* shownDialog(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return static_cast<KvDialog*>(w);
    return nullptr;
}

// Wrap this in ASSERT_TRUE before using shownDialog(name)->…, since the lookup gives null until
// the dialog is up.
bool waitDialog(const char* name) { return waitUntil([name] { return shownDialog(name) != nullptr; }); }

// Shared by the list tests and, through AddUserPageTest, the create-page tests. Rows go straight
// into the backend with addUsers, the page reads them through userManagementProvider, and the
// checks look at the page, the provider or the backend row. Rows added after a page is open stay
// unseen until something reloads the list.
class UserPagesTest : public test::AdminPageTest {
protected:
    void SetUp() override {
        AdminPageTest::SetUp();
        // The signed-in administrator is a row of the list too, so a page shows one user more than
        // addUsers made: 19 added give 20 rows.
        signInAda();
    }
    // `n` more users, coaches unless told, named User01 …
    void addUsers(int n, int roleId = 2, int from = 0) {
        // The number is the key: i = 1 gives an id ending in 000000000001 and the name User01. A
        // second call in one test must start at a fresh `from`, or it would repeat ids already
        // inserted.
        for (int i = from; i < from + n; ++i)
            insertUser(QStringLiteral("3c000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(),
                       QStringLiteral("User%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), roleId);
    }
    template <typename Page>
    Page* open(int w = 1400, int h = 900) {
        return test::openAdminPage<Page>(*container, navigator, window, w, h);
    }
    UserScreen* openUsers(int w = 1400, int h = 900) {
        UserScreen* page = open<UserScreen>(w, h);
        // Both conditions matter: a state that isn't loading may still be empty, and one with
        // users may be reloading. EXPECT rather than ASSERT, because ASSERT can't be used in a
        // function that returns a value.
        EXPECT_TRUE(waitUntil([this] { const auto& s = container->read(userManagementProvider); return !s.isLoading && !s.users.empty(); }, 10000));
        // The wait above watches the provider, not the widgets, so the page gets a moment to show
        // the rows.
        test::settle(5);
        return page;
    }
    void reload() {
        test::runTask(container->notifier(userManagementProvider).refresh());
        test::settle(5);
    }
    // MANAGE is painted by the delegate and is no widget of its own, so a click needs its computed
    // place. visualRect works in viewport coordinates, which is why callers click on
    // list()->viewport() and not on the list. The row must be in view.
    QPoint manageCentre(UserScreen* page, int row) {
        auto* delegate = static_cast<UserRowDelegate*>(page->list()->itemDelegate());
        return delegate->manageRect(page->list()->visualRect(page->model()->index(row))).center();
    }
    // Looks only at the rows of the shown page and compares the whole display name, such as
    // "User01 User01son". Gives -1 when nobody matches, which must not be passed on as a row.
    int rowOf(UserScreen* page, const QString& name) {
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->row(i).displayName() == name) return i;
        return -1;
    }
    test::RecordingNavigator navigator{true};
};

TEST(UserScreenTextsTest, RowDetailsChipsAndEmptyTitles) {
    AdminUserRow coach;
    coach.id = QStringLiteral("c");
    coach.roleId = 2;
    coach.email = QStringLiteral("jo@x.org");
    coach.createdAt = DateTime::utc(2024, 3, 3, 10);
    coach.teamCount = 1;
    // A coach gets the counts, each with its own plural: 1 team but 0 sessions. Without a last
    // sign-in the text says so instead of leaving the part out.
    EXPECT_EQ(userRowDetails(coach), "jo@x.org · joined Mar 3, 2024 · never signed in · 1 team · 0 sessions");
    AdminUserRow player = coach;
    // The copy keeps teamCount = 1, which shows that the role and not a zero count drops the
    // counts. Without a creation date the joined part goes as well.
    player.roleId = 1;
    player.createdAt.reset();
    player.lastSignInAt = DateTime::utc(2025, 1, 20, 9);
    EXPECT_EQ(userRowDetails(player), "jo@x.org · last seen Jan 20, 2025");
    struct Chip {
        int role;
        std::optional<QString> name;
        const char* label;
    };
    // The three steps of the fallback: role 4 without a name takes the table's, role 2 with its
    // own name keeps that over the table's, and role 9 is in neither.
    for (const Chip& k : {Chip{4, std::nullopt, "ADMIN"}, Chip{2, QStringLiteral("Head coach"), "HEAD COACH"}, Chip{9, std::nullopt, "UNKNOWN"}}) {
        AdminUserRow r;
        r.roleId = k.role;
        r.roleName = k.name;
        EXPECT_EQ(userRoleChipLabel(r), k.label);
    }
    struct Empty {
        QString search;
        bool disabled;
        const char* title;
    };
    // The last case sets both a search and the disabled filter: the search decides the title.
    for (const Empty& k : {Empty{QString(), false, "No users yet"}, Empty{QString(), true, "No disabled users"},
                           Empty{QStringLiteral("zz"), true, "Nobody matches that search"}}) {
        UserManagementState s;
        s.searchQuery = k.search;
        s.showDisabled = k.disabled;
        EXPECT_EQ(userEmptyTitle(s), k.title);
    }
    struct Typed {
        const char* text;
        bool enabled;
    };
    // Outer spaces are forgiven; case and extra characters are not.
    for (const Typed& k : {Typed{"delete", false}, Typed{" DELETE ", true}, Typed{"DELETE", true}, Typed{"DELETE!", false}, Typed{"", false}})
        EXPECT_EQ(deleteConfirmationMatches(QString::fromUtf8(k.text)), k.enabled) << k.text;
}

TEST_F(UserPagesTest, ThePagerShowsFromTwentyOneUsers) {
    addUsers(19);
    UserScreen* page = openUsers();
    EXPECT_EQ(page->model()->rowCount(), 20);
    // Twenty users fill exactly one page, so no bar exists and the accessor gives null.
    EXPECT_FALSE(page->paginationBar());
    addUsers(1, 2, 19);
    reload();
    ASSERT_TRUE(page->paginationBar());
    // The page number passed in counts from zero, so 0 reads as PAGE 1.
    EXPECT_EQ(KvPaginationBar::labelText(0, 2, 21, QStringLiteral("USER")), "PAGE 1 OF 2 · 21 USERS");
    EXPECT_FALSE(page->paginationBar()->previousButton()->isActive());
    EXPECT_TRUE(page->paginationBar()->nextButton()->isActive());
    QTest::mouseClick(page->paginationBar()->nextButton(), Qt::LeftButton);
    // 21 users at 20 a page leave one row for the second page.
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() == 1; }, 10000));
}

TEST_F(UserPagesTest, SelectedRowsBringTheBulkBarAndTheFilterEmptiesIt) {
    addUsers(3);
    UserScreen* page = openUsers();
    EXPECT_FALSE(page->bulkBar()->isVisible());
    page->list()->setFocus();
    page->list()->setCurrentIndex(page->model()->index(0));
    // Space toggles the current row, and moving the current index leaves earlier marks alone, so
    // two rows end up selected.
    QTest::keyClick(page->list(), Qt::Key_Space);
    page->list()->setCurrentIndex(page->model()->index(1));
    QTest::keyClick(page->list(), Qt::Key_Space);
    test::settle(3);
    EXPECT_TRUE(page->bulkBar()->isVisible());
    EXPECT_TRUE(page->model()->isSelected(0));
    EXPECT_EQ(page->bulkStatusButton()->label(), "DISABLE");
    window->snapshots(QStringLiteral("admin_users_selected_1400x900"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("admin_users_selected_1024x768"));
    KvFilterChip* disabled = page->filterChips()[1];
    QTest::mouseClick(disabled, Qt::LeftButton);
    // The status view is null until it is first needed, hence the test before isVisible(). Nobody
    // is disabled here, so the filter leaves an empty list; the selection goes with it and the
    // bulk button turns to ENABLE.
    ASSERT_TRUE(waitUntil([page] { return page->statusView() && page->statusView()->isVisible(); }, 10000));
    EXPECT_FALSE(page->bulkBar()->isVisible());
    EXPECT_TRUE(disabled->isSelected());
    EXPECT_EQ(page->bulkStatusButton()->label(), "ENABLE");
}

// Enter manages the focused row, a selection leaves the rows where they are, F5 reloads from the
// search field too, and the page shown again is read again.
TEST_F(UserPagesTest, EnterManagesTheBulkBarKeepsTheRowsAndTheListIsReloaded) {
    addUsers(2);
    UserScreen* page = openUsers();
    page->list()->setFocus();
    page->list()->setCurrentIndex(page->model()->index(1));
    QTest::keyClick(page->list(), Qt::Key_Return);
    ASSERT_TRUE(waitDialog("manageUserDialog"));
    EXPECT_EQ(shownDialog("manageUserDialog")->shownTitle(), page->model()->row(1).displayName().toUpper());
    QTest::mouseClick(shownDialog("manageUserDialog")->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shownDialog("manageUserDialog") == nullptr; }, 10000));

    // The list's top is measured before anything is selected, so that a bulk bar pushing the rows
    // down would show as a different y.
    const int top = page->list()->mapTo(page, QPoint(0, 0)).y();
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Space);
    test::settle(3);
    ASSERT_TRUE(page->bulkBar()->isVisible());
    EXPECT_EQ(page->list()->mapTo(page, QPoint(0, 0)).y(), top);
    container->notifier(userManagementProvider).clearSelection();

    // The row count alone could be met while a load is still running, so the state must have
    // settled too.
    const auto rowsReach = [this, page](int n) {
        return waitUntil([this, page, n] { return !container->read(userManagementProvider).isLoading && page->model()->rowCount() == n; }, 10000);
    };
    addUsers(1, 2, 2);
    // With nothing on the page focused, F5 still reloads.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    QTest::keyClick(page->window(), Qt::Key_F5);
    EXPECT_TRUE(rowsReach(4));
    addUsers(1, 2, 3);
    // Hiding and showing is the only trigger here: no key is pressed, yet the fifth user has to
    // appear.
    page->hide();
    test::settle(2);
    page->show();
    EXPECT_TRUE(rowsReach(5));
}

TEST_F(UserPagesTest, ManageDisablesAfterConfirmingAndTheCurrentRoleDoesNothing) {
    addUsers(2);
    UserScreen* page = openUsers();
    const int row = rowOf(page, QStringLiteral("User01 User01son"));
    ASSERT_GE(row, 0);
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, manageCentre(page, row));
    ASSERT_TRUE(waitDialog("manageUserDialog"));
    KvDialog* manage = shownDialog("manageUserDialog");
    auto* current = manage->findChild<KvOptionRow*>(QStringLiteral("roleOption2"));
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->hasCurrentChip());
    // Choosing the role the user already has must neither close the dialog nor ask for a
    // confirmation.
    QTest::mouseClick(current, Qt::LeftButton);
    test::settle(10);
    EXPECT_TRUE(shownDialog("manageUserDialog"));
    QTest::qWait(300); // the dialog's entrance
    window->snapshots(QStringLiteral("admin_users_manage_1400x900"), manage);
    QTest::mouseClick(manage->findChild<KvOptionRow*>(QStringLiteral("statusAction")), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("consoleConfirmDialog"));
    QTest::mouseClick(shownDialog("consoleConfirmDialog")->primaryButton(), Qt::LeftButton);
    const std::string id = "3c000000-0000-4000-8000-000000000001";
    // The change is read from the backend first; only then is the row expected to leave the list,
    // which goes from 3 to 2 because it shows enabled users.
    ASSERT_TRUE(waitUntil([&] { return adminRow("user", id, "disabled")["disabled"] == true; }, 10000));
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() == 2; }, 10000));
}

TEST_F(UserPagesTest, DeleteWaitsForTheTypedWord) {
    addUsers(1);
    UserScreen* page = openUsers(1024, 768);
    const int row = rowOf(page, QStringLiteral("User00 User00son"));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, manageCentre(page, row));
    ASSERT_TRUE(waitDialog("manageUserDialog"));
    QTest::mouseClick(shownDialog("manageUserDialog")->findChild<KvOptionRow*>(QStringLiteral("deleteAction")), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("deleteUserDialog"));
    KvDialog* dialog = shownDialog("deleteUserDialog");
    auto* field = dialog->findChild<KvFormField*>(QStringLiteral("deleteConfirmField"));
    auto* edit = field->findChild<QLineEdit*>();
    EXPECT_FALSE(dialog->primaryButton()->isActive());
    QTest::keyClicks(edit, QStringLiteral("delete"));
    EXPECT_FALSE(dialog->primaryButton()->isActive());
    // Without clearing, the next keys would be appended to "delete" and the text could never
    // match.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral(" DELETE "));
    EXPECT_TRUE(dialog->primaryButton()->isActive());
    QTest::qWait(300); // the button's colour change
    window->snapshots(QStringLiteral("admin_users_delete_1024x768"), dialog);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    const std::string id = "3c000000-0000-4000-8000-000000000000";
    // A deleted user has no row left, so even its id reads as null.
    ASSERT_TRUE(waitUntil([&] { return adminRow("user", id, "id").is_null(); }, 10000));
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() == 1; }, 10000));
}

TEST_F(UserPagesTest, AFailedActionSaysWhyInASnack) {
    UserScreen* page = openUsers();
    // Ada is the only enabled administrator: disabling her is refused.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, manageCentre(page, 0));
    ASSERT_TRUE(waitDialog("manageUserDialog"));
    QTest::mouseClick(shownDialog("manageUserDialog")->findChild<KvOptionRow*>(QStringLiteral("statusAction")), Qt::LeftButton);
    ASSERT_TRUE(waitDialog("consoleConfirmDialog"));
    QTest::mouseClick(shownDialog("consoleConfirmDialog")->primaryButton(), Qt::LeftButton);
    // Only the start of the message is fixed; the reason follows the colon.
    ASSERT_TRUE(waitUntil([this] { return snack().startsWith(QStringLiteral("Couldn't update the account: ")); }, 10000)) << snack().toStdString();
    EXPECT_EQ(adminRow("user", adminAda, "disabled")["disabled"], false);
}

// ---- the create page ------------------------------------------------------------------------

class AddUserPageTest : public UserPagesTest {
protected:
    // Counts in the backend, not in the page's list, so comparing before and after shows whether a
    // create request took effect.
    int64_t users() { return seed("query { user_aggregate { aggregate { count } } }")["user_aggregate"]["aggregate"]["count"]; }
    // Types at the keyboard into fields that must be empty. The phone number goes in without its
    // country code, and no role is chosen.
    void fill(AddUser* page, const QString& name, const QString& surname, const QString& email, const QString& national) {
        QTest::keyClicks(page->nameField()->editor(), name);
        QTest::keyClicks(page->surnameField()->editor(), surname);
        QTest::keyClicks(page->emailField()->editor(), email);
        QTest::keyClicks(page->phoneField()->editor(), national);
    }
};

TEST_F(AddUserPageTest, AnEmptyFormShowsEveryMessageAndSendsNothing) {
    AddUser* page = open<AddUser>();
    const int64_t before = users();
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    test::settle(5);
    EXPECT_EQ(page->nameField()->shownError(), "Name is required.");
    EXPECT_EQ(page->surnameField()->shownError(), "Surname is required.");
    EXPECT_EQ(page->emailField()->shownError(), "Email is required.");
    EXPECT_EQ(page->phoneMessage()->text(), "Please enter a valid number");
    window->snapshots(QStringLiteral("admin_add_user_errors_1400x900"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("admin_add_user_errors_1024x768"));
    EXPECT_EQ(users(), before);
}

TEST_F(AddUserPageTest, ARoleIsNeededThenTheUserIsCreated) {
    // Brings the user list to life before the page opens. First read at the end, it would load the
    // new user anyway and prove nothing about an existing list being updated.
    container->read(userManagementProvider);
    AddUser* page = open<AddUser>();
    fill(page, QStringLiteral("Kim"), QStringLiteral("Ode"), QStringLiteral(" kim@example.com "), QStringLiteral("821234567"));
    const int64_t before = users();
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(QStringLiteral("Choose a role first")));
    EXPECT_EQ(users(), before);
    // The second row stands for role id 2, as the stored role_id below confirms.
    QTest::mouseClick(page->roleRows()[1], Qt::LeftButton);
    test::settle(3);
    EXPECT_TRUE(page->roleRows()[1]->hasCurrentChip());
    SnackbarMessenger::of(window->window.get())->hideCurrent();
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_add_user_1400x900"));
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return navigator.pops == 1; }, 10000));
    EXPECT_EQ(snack(), "User added");
    // The address was typed with spaces around it and is found without them, so it was trimmed.
    // The phone gained its prefix: 821234567 became +27821234567.
    const Json row = adminRows("user", "name surname contact_number role_id", {{"email", {{"_eq", "kim@example.com"}}}});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["contact_number"], "+27821234567");
    EXPECT_EQ(row[0]["role_id"], 2);
    ASSERT_TRUE(waitUntil([this] {
        for (const AdminUserRow& r : container->read(userManagementProvider).users)
            if (r.email == QStringLiteral("kim@example.com")) return true;
        return false;
    }, 10000));
}

TEST_F(AddUserPageTest, AKnownAddressShowsTheRefusalAndKeepsTheForm) {
    AddUser* page = open<AddUser>();
    fill(page, QStringLiteral("Ada"), QStringLiteral("Again"), QStringLiteral("Ada@example.com"), QStringLiteral("821234567"));
    QTest::mouseClick(page->roleRows()[0], Qt::LeftButton);
    test::settle(3);
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return snack().contains(QStringLiteral("already exists")); }, 10000)) << snack().toStdString();
    EXPECT_EQ(navigator.pops, 0);
    // After a refusal the page stays open with its button active and its text kept, so the address
    // can be corrected and sent again.
    EXPECT_TRUE(page->createButton()->isActive());
    EXPECT_EQ(page->nameField()->text(), "Ada");
}

} // namespace
} // namespace kv
