// The role choice, the role page and the role-profile forms driven as a user would, against the
// local backend; and a new coach's whole way in, from registration to the home page.
#include "app/design_system/recording_navigator.h"
#include "app/pages/auth/role_profile_pages.h"
#include "app/pages/auth/role_select_pages.h"

#include "app/pages/auth/auth_pages_test_support.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_button.h"
#include "app/design_system/standard_snackbar.h"
#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/pages/auth/desktop_auth_layout.h"
#include "app/pages/auth/kv_auth_checkbox.h"
#include "app/pages/auth/register_pages.h"
#include "app/pages/onboarding/onboarding_page.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "devserver/test_support.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"
#include "app/components/kv_label_test_support.h"

#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kv {
namespace {

using kv::test::runTask;

using test::AuthPagesWindow;

// Where the pages asked to go.
struct RolePagesTrail {
    // Declared before the reference below it, which binds to this object's trail. A copy of the
    // struct would still point at the first one's list.
    test::RecordingNavigator navigator;
    // An alias, not a copy: clearing it between steps empties the navigator's own list, so the
    // next non-empty trail is a new request.
    QStringList& steps = navigator.trail;
    KvNavigator& navigation() { return navigator; }
    // The extra of the last push that carried one.
    std::any lastExtra() const { return navigator.extras.empty() ? std::any() : navigator.extras.back().extra; }
};

// Takes the first visible bar and gives an empty string when there is none, so tests can wait for
// a message with isEmpty().
QString rolePagesSnackbar(QWidget* window) {
    for (auto* bar : window->findChildren<KvSnackBar*>())
        if (bar->isVisible()) return bar->message();
    return QString();
}

// Without a position the click lands in the middle of the widget. A null QPoint is (0, 0), so an
// explicit click on the top left corner also goes to the middle.
void rolePagesClick(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

// Each test gets the backend and container of the base fixture, plus a trail and at most one
// window. Tests either sign in through the backend or put a UserModel straight into
// userStateProvider when only the drawing matters.
class RolePagesTest : public test::AuthFlowBackendTest {
protected:
    void SetUp() override {
        AuthFlowBackendTest::SetUp();
        // The sports must be in the backend before a form loads its options: the add-role test
        // waits for exactly these two and expects rugby to come before soccer in the keyboard
        // order.
        insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
        insertRow("sports_enum", {{"value", "soccer"}, {"title", "Soccer"}});
        insertRow("sport_positions", {{"position", "Hooker"}, {"sport", "rugby"}});
    }
    void TearDown() override {
        // The pages hold on to the container and the navigator, so the window goes before the base
        // fixture takes its side down.
        window.reset();
        AuthFlowBackendTest::TearDown();
    }
    void signIn(const QString& email) { signInAs(email, QStringLiteral("Ola Berg")); }
    template <typename P>
    P* show(P* page, int w = 1400, int h = 900, ThemeMode mode = ThemeMode::dark) {
        // The old window goes before the new one is built; assigning alone would have both alive
        // for a moment. The new page is an argument, so it is constructed while the old window
        // still stands. Don't use pointers into an earlier page after this call.
        window.reset();
        window = std::make_unique<AuthPagesWindow>(page, w, h, mode);
        return page;
    }
    template <typename Pred>
    bool waitFor(Pred done, int ms = 10000) {
        // Polls in steps of 25 ms while events keep running: the default 10000 ms gives 400 turns.
        // A condition that already holds costs no wait. It is asked once more after settling, so
        // it must be repeatable and must still hold then.
        for (int i = 0; i < ms / 25 && !done(); ++i) QTest::qWait(25);
        AuthPagesWindow::settle();
        return done();
    }
    // Sends real key events, so the change handlers and checks of the field run as they do for a
    // user; setting the text directly could pass them by.
    void type(QWidget* editor, const QString& text) {
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }
    // Reads the row from the backend rather than from the provider, to prove that a change was
    // stored and not only shown. Needs a signed-in user, because the id is dereferenced unchecked.
    Json userRow() {
        return seed("query($id: uuid!) { user_by_pk(id: $id) { role_id coach_id } }",
                    {{"id", container.read(userStateProvider)->id->toStdString()}})["user_by_pk"];
    }

    // Declared before the window, so it is destroyed after it and the pages never outlive the
    // navigator they refer to.
    RolePagesTrail trail;
    std::unique_ptr<AuthPagesWindow> window;
};

// Starts the save, tries to disturb it while it runs, then checks the result in four places: the
// trail, the providers, the stored row and the session.
TEST_F(RolePagesTest, ChoosingCoachStoresTheRoleOnceAndOpensTheOnboarding) {
    signIn(QStringLiteral("ola@club.com"));
    auto* screen = show(new RoleSelectScreen(container, trail.navigation()));
    const QStringList texts = test::visibleLabelTexts(screen);
    for (const char* t : {"Korvane", "Welcome! Sign up as a coach to manage your team's performance tracking.", "Coach-Centric Platform"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    // Keyboard: Tab reaches the card, Enter chooses it; a second choice and the sign-out wait.
    screen->coachCard()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->coachCard(), Qt::Key_Return);
    // Holds right after the key because the event loop has not run since, so the answer to the
    // save cannot have been handled yet.
    EXPECT_TRUE(screen->isSaving());
    EXPECT_FALSE(screen->signOutButton()->isActive());
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("role_select_saving_dark_1400x900"));
    // Both calls come while the save is under way and must have no effect. The proof is below: a
    // single push in the trail and a session that is still logged in.
    screen->chooseCoach();
    screen->signOut();
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    // The whole list is compared, so a second push from the repeated choice would fail here.
    EXPECT_EQ(trail.steps, QStringList{"push /onboarding"});
    // The cast needs exactly an int: an extra of another type, or none at all, throws
    // std::bad_any_cast instead of comparing unequal.
    EXPECT_EQ(std::any_cast<int>(trail.lastExtra()), 2);
    EXPECT_EQ(container.read(userStateProvider)->role_id, 2);
    // The provider and the stored row must agree; checking only the provider would miss a role
    // that was never saved.
    EXPECT_EQ(userRow()["role_id"], 2);
    EXPECT_TRUE(container.read(firstTimeOnboardingProvider));
    EXPECT_EQ(container.read(selectedValueProvider), QStringLiteral("Coach"));
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);

    // Sign out: the whole sign-out, then the welcome page.
    trail.steps.clear();
    rolePagesClick(screen->signOutButton());
    ASSERT_TRUE(waitFor([&] { return !trail.steps.isEmpty(); }));
    EXPECT_EQ(trail.steps, QStringList{"go /welcome"});
    // Has no wait of its own: once the welcome page has been asked for, the session and the user
    // must already be gone.
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);
    EXPECT_FALSE(container.read(userStateProvider).has_value());
}

TEST_F(RolePagesTest, ARoleThatWasNotStoredKeepsTheScreenReady) {
    // Nobody signed in: the role cannot be stored.
    auto* screen = show(new RoleSelectScreen(container, trail.navigation()));
    // The failed save must undo the busy state and nothing else: no navigation, no first-run flag,
    // and a sign-out button that works again so the user is not stuck.
    screen->chooseCoach();
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    EXPECT_EQ(rolePagesSnackbar(window->window.get()), QStringLiteral("Couldn't save your role. Please check your connection and try again."));
    EXPECT_TRUE(trail.steps.isEmpty());
    EXPECT_FALSE(container.read(firstTimeOnboardingProvider));
    EXPECT_TRUE(screen->signOutButton()->isActive());
}

// Needs no backend or window, since the cards are worked out from the user record alone.
TEST(RoleCards, OrderVisibilityAndOnlyCoachAndPlayerOffered) {
    struct Case {
        const char* name;
        std::optional<int64_t> role;
        bool coach, player;
        QStringList shown; // visible cards, in order
    };
    // Visibility follows the profile ids, order follows the current role. With both ids, role 2
    // gives Coach, Player and role 1 gives Player, Coach. Role 3 with only a coach id still shows
    // Coach, as the role number by itself hides nothing.
    const Case cases[] = {
        {"no role", std::nullopt, false, false, {}},
        {"coach", 2, true, false, {"Coach"}},
        {"coach and player", 2, true, true, {"Coach", "Player"}},
        {"player first", 1, true, true, {"Player", "Coach"}},
        {"parent role", 3, true, false, {"Coach"}},
    };
    for (const Case& c : cases) {
        UserModel u;
        u.id = QStringLiteral("u1");
        u.role_id = c.role;
        if (c.coach) u.coachId = QStringLiteral("c1");
        if (c.player) u.playerId = QStringLiteral("p1");
        QStringList shown;
        // The list also holds cards that are not to be shown, hence the filter; a caller that
        // skips it would draw roles the user doesn't have.
        for (const RoleCardModel& m : roleCardsFor(u))
            if (m.isVisible) shown << m.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        // The administrator role is never a card.
        for (const RoleCardModel& m : roleCardsFor(u)) EXPECT_NE(m.id, RoleId::admin);
    }
    EXPECT_EQ(roleCardsFor(std::nullopt).front().name, QStringLiteral("Player"));
}

TEST_F(RolePagesTest, TheRolePageHeadingsAddButtonPaddingAndRoleSwitch) {
    // A record with neither a role nor a profile id, set straight into the provider, gives the
    // empty state. Nothing in this test asks the backend to store anything.
    UserModel u;
    u.id = QStringLiteral("u1");
    container.notifier(userStateProvider).set(u);
    auto* page = show(new UserRoleSelect(container, trail.navigation()), 999, 800);
    EXPECT_TRUE(page->emptyMessageShown());
    EXPECT_FALSE(page->addButtonShown());
    EXPECT_TRUE(test::visibleLabelTexts(page).contains(QStringLiteral("No profiles added")));
    // 999 is the last width with the narrow padding; one pixel more, below, moves the wanted
    // padding from 32 to 400.
    EXPECT_EQ(page->sidePadding(), 32);
    window->window->resize(1000, 800);
    AuthPagesWindow::settle();
    EXPECT_EQ(page->sidePadding(), 400);
    // Inside the 720-wide page the padding leaves the cards their width.
    EXPECT_EQ(page->appliedPadding(), 200);

    // A coach profile: the add button, the current role under its heading.
    u.role_id = 2;
    u.coachId = QStringLiteral("c1");
    // Only the provider changes here. The page on screen must pick up the new record by itself,
    // without being shown again.
    container.notifier(userStateProvider).set(u);
    AuthPagesWindow::settle();
    EXPECT_FALSE(page->emptyMessageShown());
    EXPECT_TRUE(page->addButtonShown());
    QStringList texts = test::visibleLabelTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Current Role")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Secondary Roles")));
    // The record has a coach id and no player id, so a second card would mean that a hidden one
    // slipped through.
    ASSERT_EQ(page->cards().size(), 1);
    EXPECT_TRUE(page->cards()[0]->isCurrent());
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("role_page_coach_dark_1000x800"));

    // The edit button opens the role's profile page; the back button goes home.
    UserRoleCard* card = page->cards()[0];
    // The edit button is an area inside the card, so the click goes to the card with a position. A
    // click without one would hit the middle, which is the tap that switches the role.
    rolePagesClick(card, card->editButtonRect().center());
    // The chosen value is how the profile page learns which role to show; the route carries no
    // role of its own.
    EXPECT_EQ(container.read(selectedValueProvider), QStringLiteral("Coach"));
    EXPECT_EQ(trail.steps, QStringList{"go /profile/view-role"});
}

TEST_F(RolePagesTest, TappingARoleCardSwitchesTheSignedInUsersRole) {
    signIn(QStringLiteral("switch@club.com"));
    runTask(container.notifier(userProvider).updateUserRole(2));
    const std::string id = container.read(userStateProvider)->id->toStdString();
    // These rows go in behind the container's back, so the refresh below is needed before the user
    // record knows of both profiles.
    insertRow("coaches", {{"user_id", id}});
    insertRow("players", {{"user_id", id}, {"first_name", "Ola"}});
    runTask(container.notifier(userProvider).refresh());
    auto* page = show(new UserRoleSelect(container, trail.navigation()));
    ASSERT_EQ(page->cards().size(), 2);
    EXPECT_EQ(page->cards()[0]->card().name, QStringLiteral("Coach"));
    // The second card is the player, as role 2 puts the coach first. Tapping it must store role 1.
    rolePagesClick(page->cards()[1]);
    ASSERT_TRUE(waitFor([&] { return container.read(userStateProvider)->role_id == 1; }));
    // The page follows the record: the player card comes first now.
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 2 && page->cards()[0]->card().name == QStringLiteral("Player"); }));
}

TEST_F(RolePagesTest, TheAddRoleFormsCheckBeforeSending) {
    signIn(QStringLiteral("form@club.com"));
    // No role chosen.
    auto* none = show(new AddProfileFormPage(container, trail.navigation()));
    EXPECT_EQ(none->titleText(), QStringLiteral("Add Profile"));
    EXPECT_TRUE(test::visibleLabelTexts(none).contains(QStringLiteral("Something Went Wrong")));

    // Set before the page is built, because the title and the fields depend on it.
    container.notifier(selectedValueProvider).set(QStringLiteral("Player"));
    auto* page = show(new AddProfileFormPage(container, trail.navigation()));
    EXPECT_EQ(page->titleText(), QStringLiteral("Add Player"));
    // The options arrive from the backend later; toggling or moving through them before that would
    // have nothing to act on.
    ASSERT_TRUE(waitFor([&] { return page->sportsSelector()->optionValues().size() == 2; }));
    // No sport: the sports error, nothing sent.
    page->submit();
    EXPECT_EQ(page->sportsError(), QStringLiteral("Select at least one sport"));
    // One sport then removed: the position field goes and the pending sport is none.
    page->sportsSelector()->toggle(QStringLiteral("rugby"));
    // Choosing a sport clears the error at once, without another submit. A single chosen sport
    // also becomes the preferred one.
    EXPECT_FALSE(page->sportsError().has_value());
    EXPECT_TRUE(page->positionField()->isVisibleTo(page));
    EXPECT_EQ(container.read(createPlayerStateProvider).preferred_sport, QStringLiteral("rugby"));
    page->sportsSelector()->toggle(QStringLiteral("rugby"));
    EXPECT_FALSE(page->positionField()->isVisibleTo(page));
    // The pending record must be emptied together with the selection, or a later submit would send
    // a sport that is no longer chosen.
    EXPECT_FALSE(container.read(createPlayerStateProvider).preferred_sport.has_value());
    // Sports chosen, the age group empty: its error, nothing sent.
    page->sportsSelector()->setFocus();
    // The keyboard mark starts on rugby, so Down reaches soccer. Soccer is chosen first and rugby
    // second, so rugby as the preferred sport cannot come from being first; the P key sets it.
    QTest::keyClick(page->sportsSelector(), Qt::Key_Down);
    QTest::keyClick(page->sportsSelector(), Qt::Key_Space); // soccer
    QTest::keyClick(page->sportsSelector(), Qt::Key_Up);
    QTest::keyClick(page->sportsSelector(), Qt::Key_Space); // rugby
    QTest::keyClick(page->sportsSelector(), Qt::Key_P);     // rugby primary
    ASSERT_EQ(page->selectedSports().size(), 2u);
    EXPECT_EQ(container.read(createPlayerStateProvider).preferred_sport, QStringLiteral("rugby"));
    page->submit();
    EXPECT_EQ(page->ageGroupField()->shownError(), QStringLiteral("This field is required."));
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("add_role_player_errors_dark_1400x900"));
    // Asks the backend itself, so this covers both rejected submits above: neither may have left a
    // row.
    EXPECT_TRUE(seed("query { players { id } }")["players"].empty());

    // Filled in: the row and its sports; a new coach's first run goes home.
    container.notifier(firstTimeOnboardingProvider).set(true);
    type(page->ageGroupField()->editor(), QStringLiteral("U18"));
    type(page->clubField()->editor(), QStringLiteral("Harbour"));
    rolePagesClick(page->submitButton());
    ASSERT_TRUE(waitFor([&] { return !trail.steps.isEmpty(); }));
    // The order matters: the first step puts the profile branch back at its start, the second
    // leaves the user on the home page.
    EXPECT_EQ(trail.steps, (QStringList{"go /profile", "go /home"}));
    EXPECT_EQ(rolePagesSnackbar(window->window.get()), QStringLiteral("Profile Updated Successfully"));
    const Json players = seed("query { players { age_group club preferred_sport player_sports { sport_value } } }")["players"];
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]["age_group"], "U18");
    EXPECT_EQ(players[0]["club"], "Harbour");
    // Both sports get a row, the preferred one included; preferred_sport on the player comes in
    // addition to these.
    EXPECT_EQ(players[0]["player_sports"].size(), 2u);

    // The parent form always ends with the error.
    trail.steps.clear();
    container.notifier(selectedValueProvider).set(QStringLiteral("Parent"));
    // A new window also gets rid of the success message from the player form, which would
    // otherwise satisfy the wait below too early.
    auto* parent = show(new AddProfileFormPage(container, trail.navigation()));
    parent->submit();
    ASSERT_TRUE(waitFor([&] { return !rolePagesSnackbar(window->window.get()).isEmpty(); }));
    EXPECT_EQ(rolePagesSnackbar(window->window.get()), QStringLiteral("An error occurred. Please try again."));
    EXPECT_TRUE(trail.steps.isEmpty());
}

TEST_F(RolePagesTest, TheViewRolePageShowsTheProfileAndChecksIt) {
    UserModel u;
    u.id = QStringLiteral("u1");
    container.notifier(userStateProvider).set(u);
    container.notifier(selectedValueProvider).set(QStringLiteral("Player"));
    auto* page = show(new UserProfilePage(container));
    EXPECT_EQ(page->titleText(), QStringLiteral("Player Profile"));
    EXPECT_EQ(page->sportField()->text(), QStringLiteral("Select Sport"));
    EXPECT_EQ(page->positionField()->text(), QStringLiteral("Select Position"));
    // Looked up by its label, so renaming the field breaks this test; the null check stops it
    // before the pointer is used.
    KvFormField* contact = page->field(QStringLiteral("Contact Number"));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->text(), QString());
    type(contact->editor(), QStringLiteral("12ab"));
    // The error appears while typing, before any submit.
    EXPECT_EQ(contact->shownError(), QStringLiteral("Please enter a valid number"));
    // One submit checks the whole form: it is refused, and the untouched age group gets its own
    // error.
    EXPECT_FALSE(page->submit());
    EXPECT_EQ(page->field(QStringLiteral("Age Group"))->shownError(), QStringLiteral("This field is required."));
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("view_role_player_errors_light_1024x768"));
}

// Registration, the mailed code, the role, the onboarding pages, the coach profile, home.
TEST_F(RolePagesTest, ANewCoachRegistersAndReachesHome) {
    // Each stage shows the page that the previous one asked for, and clears the trail first so
    // that the next wait sees only the new step. The container stays the same throughout, so each
    // page works with the state left by those before it.
    auto* reg = show(new DesktopRegisterPage(container, *flow,
                                             trail.navigation()));
    type(reg->nameField()->input(), QStringLiteral("Nia Dube"));
    type(reg->emailField()->input(), QStringLiteral("nia@club.com"));
    type(reg->passwordField()->input(), QStringLiteral("Strong-pass-1"));
    type(reg->confirmField()->input(), QStringLiteral("Strong-pass-1"));
    rolePagesClick(reg->termsBox()->box());
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !trail.steps.isEmpty(); }));
    ASSERT_EQ(trail.steps, QStringList{"push /otp"});

    trail.steps.clear();
    auto* otp = show(new DesktopOTPPage(container, *flow,
                                        trail.navigation(),
                                        QString()));
    // The last mail in the local server's outbox is the one this registration caused.
    const QString code = QString::fromStdString(server->outbox().back().code);
    // One character per cell. There is no button to press afterwards: the last character sends the
    // code.
    for (int i = 0; i < code.size(); ++i) QTest::keyClicks(otp->cells()[i], code.mid(i, 1));
    ASSERT_TRUE(waitFor([&] { return !trail.steps.isEmpty(); }));
    ASSERT_EQ(trail.steps, QStringList{"go /role-select"});

    trail.steps.clear();
    auto* screen = show(new RoleSelectScreen(container, trail.navigation()));
    rolePagesClick(screen->coachCard());
    ASSERT_TRUE(waitFor([&] { return !trail.steps.isEmpty(); }));
    ASSERT_EQ(trail.steps, QStringList{"push /onboarding"});

    trail.steps.clear();
    // The reader is static and so shared by all onboarding pages in the process. Here it is
    // pointed at the real flag, which the role choice has just set.
    OnboardingPageView::setFirstTimeReader([](ProviderContainer& c) { return c.read(firstTimeOnboardingProvider); });
    auto* intro = show(new OnboardingPageView(container, trail.navigation()));
    intro->pressButton(); // skip to the end
    intro->pressButton(); // continue
    // Put back before the assertion below, because a failing ASSERT leaves the test at once and
    // would carry the reader over into later tests.
    OnboardingPageView::setFirstTimeReader([](ProviderContainer&) { return false; });
    ASSERT_EQ(trail.steps, QStringList{"push /profile/add-role"});

    trail.steps.clear();
    // The title proves that the role chosen two pages earlier is still held; nothing sets it again
    // here.
    auto* form = show(new AddProfileFormPage(container, trail.navigation()));
    EXPECT_EQ(form->titleText(), QStringLiteral("Add Coach"));
    // The preferred sport is picked from its sheet and stored with the profile.
    ASSERT_TRUE(waitFor([&] { return container.read(updatedSportOptionsModelProvider).has_value(); }));
    rolePagesClick(form->sportField());
    KvOptionRow* rugby = nullptr;
    // The sheet opens over the form, so its rows are searched from the window. Only visible rows
    // count, and the pointer is filled in by the condition itself once the row is there.
    ASSERT_TRUE(waitFor([&] {
        for (KvOptionRow* row : window->window->findChildren<KvOptionRow*>())
            if (row->isVisible() && row->accessibleName().contains(QStringLiteral("Rugby"))) rugby = row;
        return rugby != nullptr;
    }));
    rolePagesClick(rugby);
    ASSERT_TRUE(waitFor([&] { return form->sportField()->text() == QStringLiteral("Rugby"); }));
    type(form->ageGroupField()->editor(), QStringLiteral("Senior"));
    type(form->schoolField()->editor(), QStringLiteral("Hill High"));
    rolePagesClick(form->submitButton());
    ASSERT_TRUE(waitFor([&] { return !trail.steps.isEmpty(); }));
    ASSERT_EQ(trail.steps, (QStringList{"go /profile", "go /home"}));
    // Finishing the first profile ends the first run; left on, the flag would keep treating the
    // coach as new.
    EXPECT_FALSE(container.read(firstTimeOnboardingProvider));
    // The user record catches up after the navigation, so the id is waited for before the coach
    // profile is dereferenced.
    ASSERT_TRUE(waitFor([&] { return container.read(userStateProvider)->coachId.has_value(); }));
    EXPECT_EQ(container.read(userStateProvider)->coachProfile->school, QStringLiteral("Hill High"));
    EXPECT_EQ(userRow()["role_id"], 2);
    // The sport is stored in its own table and may land after the profile. Exactly one row is
    // expected, so a double save fails as well.
    ASSERT_TRUE(waitFor([&] {
        return seed("query { user_preferred_sports { sport_value } }")["user_preferred_sports"].size() == 1u;
    }));
    EXPECT_EQ(seed("query { user_preferred_sports { sport_value } }")["user_preferred_sports"][0]["sport_value"], "rugby");
    // What the profile's sports section reads has it too ("1 of 2 selected", not "0 of 2").
    const ProviderSubscription heldSports =
        container.listen(preferredSportsProvider, [](const AsyncValue<std::vector<UserPreferredSportModel>>&) {});
    // The subscription above has an empty callback; it is there to keep the provider listened to
    // while this waits. The value is null until data has arrived.
    EXPECT_TRUE(waitFor([&] {
        const auto* held = container.read(preferredSportsProvider).valueOrNull();
        return held && held->size() == 1u && held->front().sport_value == QStringLiteral("rugby");
    }));

    trail.steps.clear();
    auto* roles = show(new UserRoleSelect(container, trail.navigation()));
    ASSERT_EQ(roles->cards().size(), 1);
    EXPECT_TRUE(roles->cards()[0]->isCurrent());
    rolePagesClick(roles->findChild<QWidget*>(QStringLiteral("roleBack")));
    // Home, with the profile branch back at its start for the sidebar's PROFILE.
    EXPECT_EQ(trail.steps, (QStringList{"go /profile", "go /home"}));
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
}

// The mean brightness (0..255) of the upper half of a picture, and how many distinct colours it has.
std::pair<double, int> introPictureLook(QWidget* picture) {
    // Grabbing renders the widget into a picture, which also works for pages that are not the
    // current one.
    const QImage img = picture->grab().toImage();
    double sum = 0;
    QSet<QRgb> colours;
    int n = 0;
    // Every third pixel in both directions is enough and about nine times quicker. A picture of
    // 900 by 600 gives 100 rows of 300 samples, so n is 30000.
    for (int y = 0; y < img.height() / 2; y += 3)
        for (int x = 0; x < img.width(); x += 3) {
            const QRgb c = img.pixel(x, y);
            sum += qGray(c);
            colours.insert(c);
            ++n;
        }
    // An empty picture has no samples; it counts as brightness 0 with no colours and so fails the
    // caller's limits instead of dividing by zero.
    return {n ? sum / n : 0, int(colours.size())};
}

TEST_F(RolePagesTest, IntroductionShowsPicturesAndAnswersNextArrowKeysAndDots) {
    auto* intro = show(new OnboardingPageView(container, trail.navigation()));
    // Key events and focus depend on an active window, which a test run does not get by itself on
    // every platform.
    QApplication::setActiveWindow(window->window.get());
    AuthPagesWindow::settle();
    // Every page has a picture, not a black panel, and no two pictures are the same.
    const QList<OnboardingInfo*> pictures = intro->findChildren<OnboardingInfo*>();
    ASSERT_EQ(pictures.size(), 5);
    QSet<QByteArray> seen;
    for (OnboardingInfo* picture : pictures) {
        // Pages that are not showing may not have been laid out. One common size for all also
        // means that differing bytes come from the content and not from the dimensions.
        picture->resize(intro->width(), intro->height() - 88);
        const auto [brightness, colours] = introPictureLook(picture);
        // A black panel has brightness 0 and a flat one a single colour, so the two limits
        // together rule out a missing picture.
        EXPECT_GT(brightness, 25) << picture->page().title.toStdString();
        EXPECT_GT(colours, 20) << picture->page().title.toStdString();
        const QImage img = picture->grab().toImage();
        // This constructor copies the pixels, so the set's entries stay valid after the image is
        // gone.
        seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())));
    }
    EXPECT_EQ(seen.size(), 5);
    // The page has the focus: the arrow keys turn the pages.
    EXPECT_EQ(QApplication::focusWidget(), intro);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(intro->currentPage(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(intro->currentPage(), 0);
    // A dot goes to its page; Next goes one on and is gone on the last page.
    rolePagesClick(intro, intro->dotRect(3).center().toPoint());
    // Dots count from 0, so dot 3 is the fourth of five pages and one Next reaches the last, page
    // 4.
    EXPECT_EQ(intro->currentPage(), 3);
    ASSERT_TRUE(intro->hasNext());
    rolePagesClick(intro, intro->nextRect().center().toPoint());
    EXPECT_EQ(intro->currentPage(), 4);
    EXPECT_FALSE(intro->hasNext());
    // Turning pages stays inside the widget; reaching the last one must not navigate by itself.
    EXPECT_EQ(trail.steps, QStringList());
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        show(new OnboardingPageView(container, trail.navigation()), 1024, 768, mode);
        kv::test::saveSnapshot(window->window.get(), QStringLiteral("intro_%1_1024x768").arg(mode == ThemeMode::dark ? "dark" : "light"));
    }
}

// Has no expectations of its own; it draws pictures to look at. Seven per theme and size, over two
// themes and two sizes, makes 28.
TEST_F(RolePagesTest, SnapshotsInBothThemesAndSizes) {
    UserModel u;
    u.id = QStringLiteral("u1");
    u.role_id = 2;
    u.coachId = QStringLiteral("c1");
    container.notifier(userStateProvider).set(u);
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        for (const auto& [w, h] : {std::pair{1400, 900}, std::pair{1024, 768}}) {
            // Gives for example dark_1400x900, which keeps each combination in a file of its own.
            const QString suffix = QStringLiteral("%1_%2x%3").arg(mode == ThemeMode::dark ? "dark" : "light").arg(w).arg(h);
            show(new RoleSelectScreen(container, trail.navigation()), w, h, mode);
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("role_select_") + suffix);
            show(new UserRoleSelect(container, trail.navigation()), w, h, mode);
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("role_page_") + suffix);
            for (const char* role : {"Coach", "Player"}) {
                container.notifier(selectedValueProvider).set(QString::fromLatin1(role));
                show(new AddProfileFormPage(container, trail.navigation()), w, h, mode);
                // The result is ignored on purpose: the wait only lets the sports load so the
                // picture isn't taken half filled, and after 3 seconds it is taken anyway.
                waitFor([&] { return !container.read(sportOptionStateProvider).isLoading(); }, 3000);
                kv::test::saveSnapshot(window->window.get(), QStringLiteral("add_role_%1_").arg(QString::fromLatin1(role).toLower()) + suffix);
                show(new UserProfilePage(container), w, h, mode);
                kv::test::saveSnapshot(window->window.get(), QStringLiteral("view_role_%1_").arg(QString::fromLatin1(role).toLower()) + suffix);
            }
            auto* sheet = new RoleSelectCustomBottomSheet(QStringLiteral("The Coach role lets you track all of your players data."));
            // The sheet is drawn at 420 by 200 every time, so the size in its file name is that of
            // the loop and not its own.
            show(sheet, 420, 200, mode);
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("role_info_sheet_") + suffix);
        }
    }
}

} // namespace
} // namespace kv
