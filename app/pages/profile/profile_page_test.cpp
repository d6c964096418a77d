// The profile page: its sidebar and panels, the account removal against the local backend, and
// the help panels.
#include "app/pages/profile/components/account_action_dialog.h"
#include "app/pages/profile/components/profile_link_row.h"
#include "app/pages/profile/desktop/macos_profile_sidebar.h"
#include "app/pages/profile/desktop/panels/glossary_panel.h"
#include "app/pages/profile/desktop/panels/help_panels.h"
#include "app/pages/profile/profile_page.h"
#include "app/pages/profile/profile_pages_test_support.h"

#include "app/components/kv_desktop.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/recording_navigator.h"
#include "app/graphql/operation_exception.h"
#include "app/providers/profile/profile_section_provider.h"
#include "app/utils/legal_pages.h"
#include "app/utils/support_contacts.h"
#include "platform/system/url_launcher.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDate>
#include <QLineEdit>

namespace kv {
namespace {

using test::runTask;
using test::waitUntil;

class ProfilePageTest : public test::RecordingProfilePagesTest {
protected:
    // Call signInCoach() first. The sidebar and panel pointers stay null until the page reaches
    // the loaded state, so tests go through this wait before using them. EXPECT is used because
    // gtest's ASSERT macros cannot return from a function that has a result.
    MacOSProfilePage* openProfile() {
        auto* page = showPage(new MacOSProfilePage(container));
        EXPECT_TRUE(waitUntil([&] { return page->state() == MacOSProfilePage::State::loaded; }, 10000));
        return page;
    }
    // Returns null when no removal dialog is open, which the tests also use to check that it has
    // closed.
    AccountActionDialog* removalDialog() { return window->window->findChild<AccountActionDialog*>(); }
    // Needs an open dialog, and types the exact word that enables its main button. The ASSERT
    // leaves only this helper, so the calling test runs on after a missing dialog.
    void confirmRemoval() {
        AccountActionDialog* dialog = removalDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->confirmField(), QStringLiteral("DELETE"));
        click(dialog->primaryButton());
    }
    // An account owned by owner with member in it.
    void accountWithMember(const std::string& owner, const std::string& member) {
        // The id is fixed, so a second call in the same test would insert the same account again.
        // The owner is entered twice, as owner_user_id and as an accepted member row with the role
        // "owner".
        const std::string account = "7a000000-0000-4000-8000-000000000083";
        insertRow("account", {{"id", account}, {"name", "Moss FC"}, {"owner_user_id", owner}});
        insertRow("account_member", {{"account_id", account}, {"user_id", owner}, {"role", "owner"}, {"accepted_at", "2026-01-01T00:00:00Z"}});
        insertRow("account_member", {{"account_id", account}, {"user_id", member}, {"role", "member"}, {"accepted_at", "2026-01-01T00:00:00Z"}});
    }
};

// Walks through the panel ids with one page, so each row also tests the change from the panel
// before it. Afterwards it checks entries that act without selecting, and then the keyboard.
TEST_F(ProfilePageTest, EachIdShowsItsPanelAndActionsLeaveTheSelection) {
    signInCoach();
    MacOSProfilePage* page = openProfile();
    ASSERT_NE(page->sidebar(), nullptr);
    EXPECT_EQ(page->shownPanelId(), "general");
    int entries = 0;
    for (const ProfileSidebarSection& s : page->sidebar()->sections()) entries += int(s.items.size());
    // Counted over all sections, so adding or removing a sidebar entry means changing this number.
    EXPECT_EQ(entries, 17);

    struct Row {
        const char* id;
        const char* panel;
    };
    // "general" comes late because the page opens on it; here it has to be reached again from
    // "password". The last two ids are unknown and must fall back to the general panel.
    const Row rows[] = {{"appearance", "kv::AppearancePanel"}, {"account", "kv::AccountPanel"},     {"team_access", "kv::TeamAccessPanel"},
                        {"notifications", "kv::NotificationsPanel"}, {"sports", "kv::SportsPanel"}, {"units", "kv::UnitsPanel"},
                        {"metrics", "kv::MetricsPanel"},        {"about", "kv::AboutPanel"},         {"glossary", "kv::GlossaryPanel"},
                        {"support", "kv::SupportPanel"},        {"password", "kv::PasswordPanel"},   {"general", "kv::GeneralPanel"},
                        {"nowhere", "kv::GeneralPanel"},        {"", "kv::GeneralPanel"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const QString id = QString::fromLatin1(row.id);
        // An id without a sidebar entry has no tile to click, so it is written straight to the
        // provider, which the page listens to.
        if (KvButtonBase* tile = page->sidebar()->tile(id))
            click(tile);
        else
            container.notifier(profileSelectedSectionProvider).select(id);
        test::settle(2);
        // The class name comes from the meta object, so a panel class without Q_OBJECT would
        // report its base class here.
        EXPECT_STREQ(page->panel()->metaObject()->className(), row.panel);
        EXPECT_EQ(page->shownPanelId(), MacOSProfilePage::panelIdFor(id));
        // Ids without a tile are skipped, since they would only picture the general panel again.
        if (page->sidebar()->tile(id)) snapshotsBothSizes(QStringLiteral("profile_") + id);
    }

    // Entries that act instead of selecting keep the highlighted entry and the panel.
    click(page->sidebar()->tile(QStringLiteral("units")));
    // The pointer is kept so that the loop can check for the very same panel object, not just
    // another one of the same class.
    QWidget* units = page->panel();
    for (const char* id : {"pods", "privacy", "terms"}) {
        click(page->sidebar()->tile(QString::fromLatin1(id)));
        test::settle(2);
        EXPECT_EQ(page->panel(), units) << id;
        EXPECT_EQ(page->sidebar()->selected(), "units") << id;
    }
    // Of the three entries, "pods" pushes a route, while "privacy" and "terms" open addresses in
    // the order they were clicked. The launches may finish later, hence the wait for two.
    EXPECT_EQ(navigator.pushed, QStringList{"/linked-pods"});
    ASSERT_TRUE(waitUntil([&] { return launcher.launched.size() == 2; }, 5000));
    EXPECT_EQ(launcher.launched[0].toString(), legal_pages::privacyAddress());
    EXPECT_EQ(launcher.launched[1].toString(), legal_pages::termsAddress());

    // Arrows move between entries; Enter chooses.
    page->sidebar()->tile(QStringLiteral("general"))->setFocus(Qt::TabFocusReason);
    // Down moves the focus only. The page is still on "units" at this point, so showing
    // "appearance" at the end proves that Return made the choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->sidebar()->tile(QStringLiteral("appearance")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::settle(2);
    EXPECT_EQ(page->shownPanelId(), "appearance");
}

// Builds the sidebar alone from hand-made users, without signing in or loading a page.
TEST_F(ProfilePageTest, SidebarHeaderNamesTheUser) {
    struct Row {
        const char* name;
        const char* surname;
        const char* email;
        const char* shown;
        bool emailLine;
    };
    // A null entry leaves the model's field at its default. A name of one space counts as no name
    // and gives "User"; an empty email gives no email line.
    const Row rows[] = {{"Ada", "Moss", "ada@example.com", "Ada Moss", true}, {nullptr, nullptr, "", "User", false}, {" ", nullptr, nullptr, "User", false}};
    for (const Row& row : rows) {
        UserModel u;
        if (row.name) u.name = QString::fromLatin1(row.name);
        if (row.surname) u.surname = QString::fromLatin1(row.surname);
        if (row.email) u.email = QString::fromLatin1(row.email);
        auto* bar = showPage(new MacOSProfileSidebar(container, u, QStringLiteral("general"), {}));
        EXPECT_EQ(bar->findChild<KvLabel*>(QStringLiteral("sidebarUserName"))->text(), row.shown);
        // Checks that the label exists at all, so a hidden or empty one would fail the rows
        // without an email.
        EXPECT_EQ(bar->findChild<KvLabel*>(QStringLiteral("sidebarUserEmail")) != nullptr, row.emailLine);
    }
}

TEST(AccountActionRule, TypedWordMustMatchExactlyOnceTrimmed) {
    // Spaces around the word are ignored, so " DELETE " passes, but a space inside it, another
    // case, or one letter more or less is refused.
    const std::pair<const char*, bool> rows[] = {{"DELETE", true},   {"delete", false}, {" DELETE ", true}, {"DeLeTe", false},
                                                 {"DELETEX", false}, {"DEL ETE", false}, {"", false},       {"DELET", false}};
    for (const auto& [typed, ok] : rows) EXPECT_EQ(AccountActionDialog::confirmed(QStringLiteral("DELETE"), QString::fromLatin1(typed)), ok) << typed;
    // Without a required word there is nothing to type, and empty input already confirms.
    EXPECT_TRUE(AccountActionDialog::confirmed(std::nullopt, QString()));
}

// Lets a test hold the dialog's action in its running state and decide when it ends. With failure
// set, the action ends by throwing it; left null, it ends normally.
struct Gate {
    bool open = false;
    std::exception_ptr failure;
};

// The pointer is taken by value so that the coroutine keeps the gate alive while it is suspended.
// It looks at the gate every 5 ms, and an exception rethrown here reaches whoever awaits the
// action.
QCoro::Task<void> waitForGate(std::shared_ptr<Gate> gate) {
    while (!gate->open) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (gate->failure) std::rethrow_exception(gate->failure);
}

// Takes one dialog per row through its whole life: locked until the word is typed, locked again
// while the action runs, then open with a message once it has failed.
TEST_F(ProfilePageTest, RemovalDialogIsBusyWhileRunningAndShowsWhyItFailed) {
    struct Row {
        const char* name;
        std::exception_ptr failure;
        const char* shown;
    };
    const QString refusal = QStringLiteral("This account still has team members. Remove them first.");
    // Only the first row shows the backend's own text. "Has Team Members" differs in case and gets
    // the general message, as does an exception that is not an OperationException.
    const Row rows[] = {
        {"refusal", std::make_exception_ptr(OperationException({GraphQLError{refusal, {}, {}}})), "This account still has team members. Remove them first."},
        {"other capitals", std::make_exception_ptr(OperationException({GraphQLError{QStringLiteral("Has Team Members"), {}, {}}})),
         "Couldn't remove your account. Please try again."},
        {"other failure", std::make_exception_ptr(std::runtime_error("socket closed")), "Couldn't remove your account. Please try again."},
    };
    auto* host = showPage(new QWidget);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh gate for each row starts closed; a reused one would already be open and the
        // running state could not be observed.
        auto gate = std::make_shared<Gate>();
        gate->failure = row.failure;
        // Counts calls of the dialog's last argument, which must not run when the action fails.
        int done = 0;
        AccountActionDialog::Arguments a{QStringLiteral("Remove Account?"), QStringLiteral("Gone for good."), QStringLiteral("REMOVE"),
                                         QStringLiteral("Couldn't remove your account. Please try again."), QStringLiteral("DELETE"),
                                         &removeAccountRefusalReason, [gate]() { return waitForGate(gate); }, [&done] { ++done; }};
        auto* dialog = new AccountActionDialog(std::move(a));
        // Started without waiting for it, because the test itself has to type and click while the
        // dialog is open.
        spawn(dialog->show(host), "test.show");
        test::settle(3);
        EXPECT_FALSE(dialog->primaryButton()->isActive());
        // The confirmation field is the shared text field: focused, it is drawn in the focus colour.
        auto* box = dialog->findChild<KvFormField*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(waitUntil([&] { return box->isFocused(); }));
        EXPECT_EQ(box->box()->borderColor(), box->tokens().focus);
        QTest::keyClicks(dialog->confirmField(), QStringLiteral(" delete "));
        EXPECT_FALSE(dialog->primaryButton()->isActive()); // the word in capitals, as shown
        // Without clearing, the field would hold both words and the button would stay inactive.
        dialog->confirmField()->clear();
        QTest::keyClicks(dialog->confirmField(), QStringLiteral(" DELETE "));
        EXPECT_TRUE(dialog->primaryButton()->isActive());
        click(dialog->primaryButton());
        // From here until the gate opens, the field and both buttons must be locked, so the action
        // can be neither started twice nor cancelled halfway.
        EXPECT_TRUE(dialog->isRunning());
        EXPECT_FALSE(dialog->confirmField()->isEnabled());
        EXPECT_FALSE(dialog->primaryButton()->isActive());
        EXPECT_FALSE(dialog->secondaryButton()->isActive());
        // A click outside does nothing while it runs.
        QTest::mouseClick(window->window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        // Escape must be ignored as well. Finding the same pointer afterwards shows that the
        // dialog was not closed.
        QTest::keyClick(dialog, Qt::Key_Escape);
        test::settle(2);
        ASSERT_EQ(window->window->findChild<AccountActionDialog*>(), dialog);
        // The waiting coroutine sees this at its next look and throws the row's failure into the
        // dialog.
        gate->open = true;
        ASSERT_TRUE(waitUntil([&] { return !dialog->isRunning(); }, 5000));
        EXPECT_EQ(dialog->error().value_or(QString()), row.shown);
        // The typed text survives the failure with its spaces, so the user need not enter the word
        // again.
        EXPECT_EQ(dialog->confirmField()->text(), " DELETE ");
        EXPECT_EQ(done, 0);
        // One picture of the refusal is enough; the other rows differ only in the message.
        if (std::string(row.name) == "refusal") snapshotsBothSizes(QStringLiteral("remove_account_refused"));
        // Once the action has ended CANCEL closes it, and so does Escape.
        if (std::string(row.name) == "other failure") QTest::keyClick(dialog->confirmField(), Qt::Key_Escape);
        else click(dialog->secondaryButton());
        test::settle(3);
        // The dialog pointer must not be used after this, since the widget is no longer in the
        // window.
        EXPECT_EQ(window->window->findChild<AccountActionDialog*>(), nullptr);
    }
}

// The signed-in user is only a member and somebody else owns the account, so the removal goes
// through. The test follows it from the sidebar entry to the database row and a new sign-in.
TEST_F(ProfilePageTest, MemberRemovesTheirAccountAndCannotSignInAgain) {
    const std::string me = signInCoach();
    const std::string owner = insertUser("7b000000-0000-4000-8000-000000000083", "Owner");
    accountWithMember(owner, me);
    MacOSProfilePage* page = openProfile();
    click(page->sidebar()->tile(QStringLiteral("removeaccount")));
    test::settle(3);
    EXPECT_EQ(removalDialog()->shownTitle(), "REMOVE ACCOUNT?");
    confirmRemoval();
    // The route change comes after the work on the backend, which is why the wait is long.
    ASSERT_TRUE(waitUntil([&] { return navigator.went.contains("/welcome"); }, 10000));
    // Asks the backend itself, so a page that merely signed the user out would fail here.
    EXPECT_TRUE(seed("query($id: uuid!) { user_by_pk(id: $id) { id } }", {{"id", me}})["user_by_pk"].is_null());
    bool signedIn = false;
    // A refused sign-in may throw or may return a state that is not signed in; signedIn stays
    // false in both cases, and both are accepted.
    try {
        signedIn = runTask(flow->signIn(container, QStringLiteral("profile@example.com"), QStringLiteral("Password-1"))).isSignedIn;
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(signedIn);
}

// Uses the same rows as the member test with the roles swapped: now the signed-in user owns the
// account and another user is in it, so the backend must refuse.
TEST_F(ProfilePageTest, OwnerWithTeamMembersIsRefusedWordForWord) {
    const std::string me = signInCoach();
    const std::string member = insertUser("7c000000-0000-4000-8000-000000000083", "Member");
    accountWithMember(me, member);
    MacOSProfilePage* page = openProfile();
    click(page->sidebar()->tile(QStringLiteral("removeaccount")));
    test::settle(3);
    confirmRemoval();
    // The dialog stays open after a refusal, so the pointer fetched here remains usable for the
    // checks on its error.
    AccountActionDialog* dialog = removalDialog();
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }, 10000));
    EXPECT_TRUE(dialog->error()->contains("team members")) << dialog->error()->toStdString();
    // A refusal must change nothing: no move to another page, and the user's row is still there.
    EXPECT_TRUE(navigator.went.isEmpty());
    EXPECT_FALSE(seed("query($id: uuid!) { user_by_pk(id: $id) { id } }", {{"id", me}})["user_by_pk"].is_null());
}

// No sign-in comes first, so the dialog is opened directly on a bare host widget instead of from
// the sidebar.
TEST_F(ProfilePageTest, RemovalWithoutSignedInUserSendsNothingAndGoesToWelcome) {
    auto* host = showPage(new QWidget);
    showRemoveAccountDialog(host, container);
    test::settle(3);
    confirmRemoval();
    // Compares the whole list, so a second move to another page would fail as well.
    ASSERT_TRUE(waitUntil([&] { return navigator.went == QStringList{"/welcome"}; }, 5000));
    test::settle(3);
    EXPECT_EQ(removalDialog(), nullptr);
}

// Goes through the dialog twice, first cancelling and then confirming.
TEST_F(ProfilePageTest, SignOutAsksFirstThenGoesToWelcome) {
    signInCoach();
    MacOSProfilePage* page = openProfile();
    click(page->sidebar()->tile(QStringLiteral("signout")));
    test::settle(3);
    auto* dialog = window->window->findChild<KvDialog*>(QStringLiteral("signOutDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownTitle(), "SIGN OUT?");
    click(dialog->secondaryButton());
    test::settle(3);
    // Cancelling must not navigate. The exact list compared further down relies on this too, as it
    // allows one entry in total.
    EXPECT_TRUE(navigator.went.isEmpty());
    click(page->sidebar()->tile(QStringLiteral("signout")));
    test::settle(3);
    // The dialog is looked up again because the earlier pointer belongs to the one that was
    // cancelled.
    click(window->window->findChild<KvDialog*>(QStringLiteral("signOutDialog"))->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return navigator.went == QStringList{"/welcome"}; }, 10000));
    // Reaching the welcome page is not enough; the user state in the container must be empty too.
    EXPECT_FALSE(container.read(userStateProvider).has_value());
}

TEST(GlossaryFilter, MatchesNameDescriptionOrCategoryInAnyCase) {
    // Only one of the six names found for "intensity" contains the word, so the others must match
    // through their description or category. The order counts, as whole lists are compared.
    const std::pair<const char*, QStringList> rows[] = {
        {"intensity",
         {"HMLD (High Metabolic Load Distance)", "Accelerations", "Decelerations", "Work Rate", "Recovery Time", "HIE (High Intensity Efforts)"}},
        {"SPEED", {"HSR (High Speed Running)", "Sprint Distance", "Max Speed"}},
        {"zzz", {}},
    };
    for (const auto& [query, names] : rows) {
        QStringList got;
        for (const GlossaryEntry& e : GlossaryPanel::filter(QString::fromLatin1(query))) got << e.name;
        EXPECT_EQ(got, names) << query;
    }
    EXPECT_EQ(GlossaryPanel::filter(QString()).size(), 12u);
    // A subset of the glossary, counted against the same catalogue the glossary page lists.
    EXPECT_TRUE(GlossaryPanel::subtitle().startsWith(QStringLiteral("12 of 53 metrics"))) << GlossaryPanel::subtitle().toStdString();
    // A single space is a real query and is not trimmed away. The expected number is counted from
    // the entries themselves, so it stays right when their texts change.
    size_t spaced = 0;
    for (const GlossaryEntry& e : GlossaryPanel::entries())
        if (e.name.contains(' ') || e.description.contains(' ') || e.category.contains(' ')) ++spaced;
    EXPECT_EQ(GlossaryPanel::filter(QStringLiteral(" ")).size(), spaced);
}

// Drives the same filter through the search field, checking the empty message, a narrowed list, an
// opened card and the way back to the full list.
TEST_F(ProfilePageTest, GlossaryPanelFiltersAsTypedAndCardsOpen) {
    auto* panel = showPage(new GlossaryPanel);
    QTest::keyClicks(panel->search()->editor(), QStringLiteral("zzz"));
    test::settle(2);
    EXPECT_TRUE(panel->shownNames().isEmpty());
    EXPECT_EQ(panel->emptyText(), "No metrics match \"zzz\".");
    snapshotsBothSizes(QStringLiteral("glossary_panel_no_match"));
    // Typing without clearing would search for "zzzSPEED" and find nothing.
    panel->search()->editor()->clear();
    QTest::keyClicks(panel->search()->editor(), QStringLiteral("SPEED"));
    test::settle(2);
    // The same three names that the filter test lists for "SPEED".
    EXPECT_EQ(panel->shownNames().size(), 3);
    click(panel->cards().first());
    test::settle(20);
    // The description label is looked up inside the first card and must be visible, not merely
    // present.
    EXPECT_TRUE(panel->cards().first()->findChild<KvLabel*>(QStringLiteral("glossaryDescription"))->isVisible());
    snapshotsBothSizes(QStringLiteral("glossary_panel_open"));
    // Empties the field with a key press, as a user would, rather than through the editor's
    // clear(). All 12 entries must come back.
    panel->search()->editor()->selectAll();
    QTest::keyClick(panel->search()->editor(), Qt::Key_Backspace);
    test::settle(2);
    EXPECT_EQ(panel->shownNames().size(), 12);
}

TEST(AboutBadge, ShowsVersionAndBuildOrADash) {
    // The part after "+" is the build. Without one the parentheses stay empty, and without a
    // version the dash is shown even if a build is given, as in "+7".
    const std::pair<const char*, const char*> rows[] = {
        {"1.0.0+53", "VERSION 1.0.0 (53)"}, {"2.1.0", "VERSION 2.1.0 ()"}, {"", "VERSION \u2014"}, {"+7", "VERSION \u2014"}};
    for (const auto& [text, badge] : rows) EXPECT_EQ(AboutPanel::badgeText(PackageInfo::parse(QString::fromLatin1(text))), QString::fromUtf8(badge)) << text;
}

TEST_F(ProfilePageTest, HelpPanelLinksOpenTheirAddresses) {
    auto* about = showPage(new AboutPanel);
    EXPECT_EQ(about->shownBadge(), "VERSION \u2014"); // before the platform answers
    test::settle(2);
    // Sets known version data so that the badge does not depend on what the platform reports.
    about->setPackageInfo(PackageInfo::parse(QStringLiteral("1.0.0+53")));
    EXPECT_EQ(about->shownBadge(), "VERSION 1.0.0 (53)");
    // The year is taken when the test runs, so the check does not expire; the space after it rules
    // out a longer number.
    EXPECT_TRUE(about->credits().startsWith(QString::number(QDate::currentDate().year()) + ' '));
    // All rows are clicked before waiting, so the checks by index also fix the order of the links.
    for (KvTileButton* row : about->links()) click(row);
    ASSERT_TRUE(waitUntil([&] { return launcher.launched.size() == 3; }, 5000));
    EXPECT_EQ(launcher.launched[0].toString(), legal_pages::siteAddress());
    EXPECT_EQ(launcher.launched[1].toString(), legal_pages::privacyAddress());
    EXPECT_EQ(launcher.launched[2].toString(), legal_pages::termsAddress());

    // A legal page the platform refuses says so; the web site row stays silent.
    launcher.result = false;
    click(about->links()[0]);
    test::settle(3);
    // The site row is checked first, while no message has been shown yet; the terms row then has
    // to produce one.
    EXPECT_EQ(snack(about), QString());
    click(about->links()[2]);
    ASSERT_TRUE(waitUntil([&] { return !snack(about).isEmpty(); }, 5000));
    EXPECT_EQ(snack(about), "Couldn't open the page. Go to " + legal_pages::termsAddress() + " in your browser.");
    launcher.result = true;
    // Starts the list afresh, so that the count of four below covers the support panel alone.
    launcher.launched.clear();

    auto* support = showPage(new SupportPanel);
    QStringList titles;
    for (KvTileButton* row : support->rows()) titles << row->title();
    EXPECT_EQ(titles, QStringList({"Email Support", "Live Chat", "Documentation", "FAQ", "Video Tutorials"}));
    for (KvTileButton* row : support->rows()) click(row);
    // Five rows give four addresses, because FAQ pushes a route inside the app instead of opening
    // a link.
    ASSERT_TRUE(waitUntil([&] { return launcher.launched.size() == 4; }, 5000));
    const QString site = legal_pages::siteAddress();
    QStringList urls;
    for (const QUrl& u : launcher.launched) urls << u.toString();
    EXPECT_EQ(urls, QStringList({"mailto:" + legal_pages::supportEmail(), site + "/chat", site + "/docs", site + "/tutorials"}));
    EXPECT_EQ(navigator.pushed, QStringList{"/profile/faq"});
    // A link the platform cannot open leaves only the debug line.
    launcher.error = std::make_exception_ptr(std::runtime_error("no handler"));
    click(support->rows()[1]);
    test::settle(3);
    EXPECT_EQ(snack(support), QString());
}

// Records the addresses it is asked to open and serves its own navigator.
class LinkRecordingDesktop : public KvDesktop {
public:
    // Gives the same navigator for any widget. The pointer leads to a member, so it is valid only
    // as long as this object lives.
    KvNavigator* navigator(const QWidget*) override { return &nav; }
    QCoro::Task<bool> openUrl(QUrl url) override {
        // Notes the address and reports success, so callers take the path of a link that opened.
        opened << url.toString();
        co_return true;
    }
    QStringList opened;
    test::RecordingNavigator nav;
};

// The support panel's links and its FAQ row reach the desktop object of the container around it.
TEST(SupportPanelDesktop, LinksAndNavigationGoToTheContainersDesktop) {
    // Held by the test as well as by the provider, so the recorded lists can be read at the end.
    auto desktop = std::make_shared<LinkRecordingDesktop>();
    ProviderContainer container;
    // The override has to be in place before the clicks, which look up the desktop. The lambda
    // holds its own shared pointer to it.
    container.overrideWith(desktopProvider, Provider<std::shared_ptr<KvDesktop>>(
                                                [desktop](Ref&) -> std::shared_ptr<KvDesktop> { return desktop; }, Lifetime::keepAlive));
    auto* support = new SupportPanel;
    test::PageWindow window(support, 1400, 900);
    // Ties the container to the window that holds the panel. The panel was made without any
    // container argument, so this is how its links find this one.
    container.attachTo(window.window.get());
    for (KvTileButton* row : support->rows()) test::click(row);
    ASSERT_TRUE(waitUntil([&] { return desktop->opened.size() == 4; }, 5000));
    const QString site = legal_pages::siteAddress();
    // The same addresses as in the launcher test, this time received by the container's own
    // desktop object.
    EXPECT_EQ(desktop->opened, QStringList({"mailto:" + legal_pages::supportEmail(), site + "/chat", site + "/docs", site + "/tutorials"}));
    EXPECT_EQ(desktop->nav.pushed, QStringList{"/profile/faq"});
}

} // namespace
} // namespace kv
