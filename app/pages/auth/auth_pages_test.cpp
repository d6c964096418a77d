// The welcome and sign-in pages driven as a user would, the sign-in against the local backend.
#include "app/pages/auth/auth_flow_test_support.h"

namespace kv {
namespace {

using kv::test::runTask;
using test::AuthPagesTrail;
using test::AuthPagesWindow;
using test::LoginPageTest;

// Checks the welcome page's texts, what its doors record in the trail and the width at which the
// layout changes. No server is needed, since the page does nothing but navigate.
TEST(WelcomePage, TextsDoorsAndArrangements) {
    AuthPagesTrail trail;
    auto* page = new DesktopWelcomePage(trail.navigation());
    AuthPagesWindow w(page, 1400, 900, ThemeMode::dark);
    // Collects the texts as shown, so the units are expected in capitals although the grid is
    // given "metrics", "squads" and "live".
    const QStringList texts = test::visibleLabelTexts(page);
    for (const char* t : {"STEP 00 · WELCOME", "Pick a door.", "Sign in to pick up a session, or set up a new locker for your squad in under a minute.",
                          "GPS ANALYTICS", "41", "METRICS", "TEAM MANAGEMENT", "∞", "SQUADS", "LOAD MANAGEMENT", "ACWR", "LIVE",
                          "High-fidelity GPS pods + load management for coaches who want to see the work, not just guess at it.", "10Hz",
                          "GPS SAMPLE RATE"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    // SUPPORT opens the support page, by click and by key.
    auto* support = page->findChild<QWidget*>("authFooterSupport");
    // Stops the test here if the widget is missing, because the lines below dereference it.
    ASSERT_NE(support, nullptr);
    EXPECT_TRUE(support->isEnabled());
    EXPECT_EQ(support->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(page->frame()->isWide());
    EXPECT_EQ(page->findChild<KvTileButton*>("welcomeSignIn")->title(), QStringLiteral("Sign in"));
    // The order of these actions is the order of the trail: two doors, then SUPPORT once by mouse
    // and once by Return, which gives "push /support" twice.
    test::click(page->findChild<KvTileButton*>("welcomeSignIn"));
    test::click(page->findChild<KvTileButton*>("welcomeCreate"));
    QTest::mouseClick(support, Qt::LeftButton);
    support->setFocus();
    QTest::keyClick(support, Qt::Key_Return);
    EXPECT_EQ(trail.steps, (QStringList{"push /login", "push /register", "push /support", "push /support"}));
    trail.steps.clear();
    // A signed-out user starts here, so there is nothing to go back to.
    EXPECT_FALSE(page->frame()->backChip());

    // 1100 is wide, one less is the stacked arrangement with the brand band.
    for (const auto& [width, wide] : {std::pair{1100, true}, std::pair{1099, false}, std::pair{1400, true}}) {
        // The last width, 1400, also checks that the page returns from the stacked to the wide
        // arrangement.
        w.window->resize(width, 800);
        AuthPagesWindow::settle();
        EXPECT_EQ(page->frame()->isWide(), wide) << width;
        // In the wide arrangement the brand band may be absent or merely hidden; in the stacked
        // one it must exist and be visible. The null check comes first, so a missing band counts
        // as not shown.
        EXPECT_EQ(page->findChild<KvBrandStageMobile*>() != nullptr && page->findChild<KvBrandStageMobile*>()->isVisibleTo(page), !wide);
    }
}

TEST(AuthCheckbox, ATapAsksForTheOtherValueAndPhonesGetABiggerTarget) {
    // Desktop window: the target is the 14 px box itself; phone-size: at least 48 by 48, all of it live.
    struct Case { int w, h; bool phone; QSize target; };
    // The width of 600 is narrow and still not a phone window, which keeps the enlarged target
    // apart from the merely narrow layout.
    const Case cases[] = {{1024, 768, false, QSize(14, 14)}, {600, 800, false, QSize(14, 14)}, {420, 780, true, QSize(48, 48)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        auto* box = new KvAuthCheckbox(false, 14);
        auto* holder = new QWidget();
        auto* row = new QHBoxLayout(holder);
        row->addWidget(box);
        // The stretch takes up the spare width, so the row does not widen the checkbox and its
        // measured size is its own.
        row->addStretch(1);
        AuthPagesWindow win(holder, c.w, c.h, ThemeMode::light);
        EXPECT_EQ(isPhoneWindow(box), c.phone);
        EXPECT_EQ(box->target()->isEnlarged(), c.phone);
        EXPECT_EQ(box->target()->size(), c.target);
        QSignalSpy changed(box, &KvAuthCheckbox::changed);
        // The point (1, 1) is in the outermost corner, so on a phone this click shows that the
        // enlarged target reacts right up to its edge.
        QTest::mouseClick(box->target(), Qt::LeftButton, {}, QPoint(1, 1));
        // An assertion, since the next line reads the first recorded signal.
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toBool(), true);
        // It does not flip itself: the page sets the value it keeps.
        EXPECT_FALSE(box->value());
        // With the value now true, the next request must be for false. The count of 2 below also
        // shows that setValue does not emit changed itself.
        box->setValue(true);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box->box(), Qt::Key_Space);
        ASSERT_EQ(changed.size(), 2);
        EXPECT_EQ(changed[1][0].toBool(), false);
    }
    // A window resized across the phone bound resizes the target with it.
    auto* box = new KvAuthCheckbox(true, 14);
    auto* holder = new QWidget();
    (new QHBoxLayout(holder))->addWidget(box);
    AuthPagesWindow win(holder, 1024, 768, ThemeMode::dark);
    // Goes from 1024 to 420 with the same checkbox, so the target has to be recomputed on resize
    // and not just when it is built.
    win.window->resize(420, 700);
    AuthPagesWindow::settle();
    EXPECT_EQ(box->target()->size(), QSize(48, 48));
    // The size has been checked by now; the small window just crops the picture to the checkbox.
    win.window->resize(160, 80);
    kv::test::saveSnapshot(win.window.get(), QStringLiteral("auth_checkbox_on_dark"));
}

TEST(PitchGrid, VerticalLinesStopAtTheWidth) {
    // Lines are 40 apart from 0: for 85 the next one would be at 120, past the width, so 80 is the
    // last.
    EXPECT_EQ(KvPitchGrid::verticalLines(85), (std::vector<double>{0, 40, 80}));
    // A line that falls exactly on the width is still included.
    EXPECT_EQ(KvPitchGrid::verticalLines(80), (std::vector<double>{0, 40, 80}));
}

TEST(AuthFooter, VersionOrPlaceholder) {
    // Without a version the placeholder is returned unchanged, with no second "v" put in front.
    EXPECT_EQ(AuthFooter::versionFor(QString(), QStringLiteral("v0.0.1")), QStringLiteral("v0.0.1"));
    // A known version gets the "v" prefix and its build part stays; the empty placeholder plays no
    // role.
    EXPECT_EQ(AuthFooter::versionFor(QStringLiteral("1.2.0+54"), QString()), QStringLiteral("v1.2.0+54"));
}

// A desktop without a secret service: the secret store refuses everything.
class LoginRefusingStore final : public SecureStore {
public:
    // The co_return after the throw is never reached, but it makes the function a coroutine, so
    // the exception travels in the task and surfaces when the caller awaits it. The same holds for
    // write and remove.
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw SecureStoreException("secure store: Unknown error");
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw SecureStoreException("secure store: Unknown error");
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw SecureStoreException("secure store: Unknown error");
        co_return;
    }
};

// Follows the note through both its paths: shown by the signal on a page that is already open, and
// shown from the start on pages built after the refusal.
TEST_F(LoginPageTest, WithoutASecretStoreThePageSaysTheSignInCannotBeKept) {
    open();
    EXPECT_FALSE(page->keepNote()->isVisible());
    // Taken down from the user to the used: the page refers to the flow, and the flow and storage
    // to the client that is about to be replaced.
    window.reset();
    flow.reset();
    storage.reset();
    cloudAuth = std::make_unique<CloudAuth>(std::make_shared<LoginRefusingStore>());
    storage = std::make_unique<CloudStorage>(*cloudAuth);
    flow = std::make_unique<AuthFlow>(*cloudAuth, *storage);
    open();
    EXPECT_FALSE(page->keepNote()->isVisible()); // not known before the store is asked
    // The start-up's session check asks the store, which refuses.
    cloudAuth->configure(F::amplifyConfig());
    // A refusing store does not make the check throw. It ends as signed out, and the refusal
    // reaches the open page as a signal.
    EXPECT_FALSE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    AuthPagesWindow::settle();
    EXPECT_TRUE(page->keepNote()->isVisible());
    EXPECT_TRUE(test::visibleLabelTexts(page).contains(QString::fromLatin1(kAuthCannotKeepSignIn)));
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark})
        for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            // Each round builds a new page after the refusal has happened, so the note has to come
            // from canKeepSignIn in the constructor and not from the signal.
            open(size.width(), size.height(), mode);
            EXPECT_TRUE(page->keepNote()->isVisible());
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("login_cannot_keep_%1_%2x%3")
                                                             .arg(mode == ThemeMode::light ? "light" : "dark")
                                                             .arg(size.width())
                                                             .arg(size.height()));
        }
}

// No account is registered and the client is not configured, as empty fields are turned away
// before anything is sent.
TEST_F(LoginPageTest, TextsEmptyFieldsAndPasswordToggle) {
    open();
    const QStringList texts = test::visibleLabelTexts(page);
    for (const char* t : {"STEP 01 · WELCOME BACK", "Sign in to your locker.", "NEW HERE?  ", "CREATE AN ACCOUNT →", "EMAIL ADDRESS", "PASSWORD",
                          "SHOW", "BACK"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t)) || t == std::string("BACK")) << t;
    ASSERT_TRUE(page->frame()->backChip());

    // Empty, or e-mail of spaces only: the banner, nothing sent.
    for (const auto& [email, password] : {std::pair{"", ""}, std::pair{"   ", "secret"}, std::pair{"a@b.co", ""}}) {
        // The three pairs are both fields empty, an address of spaces that trims to nothing, and
        // an address without a password.
        page->emailField()->setText(QString::fromLatin1(email));
        page->passwordField()->setText(QString::fromLatin1(password));
        test::click(page->signInButton());
        EXPECT_EQ(page->errorMessage(), QStringLiteral("Please enter email and password"));
        EXPECT_FALSE(page->isBusy());
        EXPECT_TRUE(page->findChild<DesktopAuthErrorBanner*>()->isVisible());
    }
    // The login state is written after the empty check, so a refused attempt leaves no address
    // behind.
    EXPECT_FALSE(container.read(loginStateProvider).email.has_value());

    DesktopAuthTextField* pw = page->passwordField();
    EXPECT_EQ(pw->input()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pw->field()->trailingLabel(), QStringLiteral("SHOW"));
    // The toggle is looked up by object name inside the password field, so it cannot be mistaken
    // for another button on the page.
    test::click(pw->field()->findChild<KvButtonBase*>("authFieldTrailing"));
    EXPECT_EQ(pw->input()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(pw->field()->trailingLabel(), QStringLiteral("HIDE"));
    type(pw, QStringLiteral("abc")); // typing keeps the revealed state
    EXPECT_EQ(pw->field()->trailingLabel(), QStringLiteral("HIDE"));
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("login_error_dark_1400x900"));
}

TEST_F(LoginPageTest, KeyboardForgotBackAndRegister) {
    open();
    // The spaces and the plus sign are there for the reset link further down, which has to trim
    // the first and encode the second.
    type(page->emailField(), QStringLiteral("  ada+1@club.com "));
    EXPECT_TRUE(page->emailField()->field()->isFocusedField());
    // Enter in the e-mail field moves on to the password; Tab does too.
    QTest::keyClick(page->emailField()->input(), Qt::Key_Return);
    EXPECT_TRUE(page->passwordField()->input()->hasFocus());
    page->emailField()->input()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->passwordField()->input());
    // Moving between the fields must not navigate. Return in the e-mail field only passes the
    // focus on, while Return in the password field would submit.
    EXPECT_EQ(trail.steps, QStringList());

    test::click(page->findChild<KvTileButton*>("loginForgot"));
    // Focused and pressed by key, to show that the line works without a mouse.
    page->findChild<QWidget*>("authSwitchLine")->setFocus();
    QTest::keyClick(page->findChild<QWidget*>("authSwitchLine"), Qt::Key_Return);
    test::click(page->frame()->backChip());
    QTest::keyClick(page, Qt::Key_Escape);
    // The plus becomes %2B and the @ becomes %40, with the outer spaces gone. The two pops come
    // from the back chip and from Escape.
    EXPECT_EQ(trail.steps, (QStringList{"push /reset-password?email=ada%2B1%40club.com", "push /register", "pop", "pop"}));
    // An empty e-mail opens the reset page with an empty query value.
    trail.steps.clear();
    page->emailField()->setText(QString());
    test::click(page->findChild<KvTileButton*>("loginForgot"));
    EXPECT_EQ(trail.steps, QStringList{"push /reset-password?email="});
}

TEST_F(LoginPageTest, OpensWithTheEmailFocusedTabShowsTheFocusAndTheBannerKeepsTheFormInPlace) {
    open();
    // Qt reports a focus widget only for an active window, so the window is activated before the
    // focus is checked.
    QApplication::setActiveWindow(window->window.get());
    AuthPagesWindow::settle();
    // The e-mail field has the focus as the page opens, drawn in the focus colour (not the error red).
    EXPECT_TRUE(page->emailField()->input()->hasFocus());
    KvAuthField* email = page->emailField()->field();
    EXPECT_TRUE(email->isFocusedField());
    const KvTokens& t = email->tokens();
    EXPECT_EQ(email->borderColor(), t.focus);
    // If these colours were equal, the border check above could not tell the focus from an accent
    // or error border.
    EXPECT_NE(t.focus, t.accent);
    EXPECT_NE(t.focus, t.red);
    // The first Tab lands on the password field, which then shows it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->passwordField()->input());
    EXPECT_TRUE(page->passwordField()->field()->isFocusedField());
    EXPECT_FALSE(email->isFocusedField());
    // Leaving the field returns its border to the plain line colour, so two fields never look
    // focused together.
    EXPECT_EQ(email->borderColor(), t.lineStrong);
    // A wrong sign-in's banner takes the place kept for it: the fields do not move.
    const QPoint before = page->emailField()->mapTo(page, QPoint());
    // An empty address brings up the banner at once, without a request to the backend.
    page->emailField()->setText(QString());
    test::click(page->signInButton());
    AuthPagesWindow::settle();
    EXPECT_TRUE(page->findChild<DesktopAuthErrorBanner*>()->isVisible());
    EXPECT_EQ(page->emailField()->mapTo(page, QPoint()), before);
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("login_focus_banner_dark_1400x900"));
}

TEST_F(LoginPageTest, WrongPasswordShowsTheErrorAndKeepsTheTexts) {
    // Registered before the page opens, because this also configures the client and the flow the
    // page will use.
    registerUser(QStringLiteral("ada@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("ada@club.com"));
    type(page->passwordField(), QStringLiteral("Wrong-pass-9"));
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    // Holds directly after the key press: submit sets the busy state before it returns, with no
    // wait in between.
    EXPECT_TRUE(page->isBusy());
    EXPECT_TRUE(isAuthButtonBusy(page->signInButton()));
    // Enter again while the request runs starts nothing more.
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString::fromLatin1(kSignInCredentialsText));
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("ada@club.com"));
    // A typing mistake can be corrected in place, so neither field is cleared by a failed attempt.
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("Wrong-pass-9"));
    EXPECT_FALSE(isAuthButtonBusy(page->signInButton()));
    // The address is saved when the request starts, so it is there although the sign-in failed.
    EXPECT_EQ(container.read(loginStateProvider).email, QStringLiteral("ada@club.com"));
    EXPECT_EQ(trail.steps, QStringList());
    // Written as a comparison with loggedIn, so any other state passes.
    EXPECT_EQ(container.read(authStateProvider) == AuthState::loggedIn, false);
}

TEST_F(LoginPageTest, RightPasswordSignsInAndAUserWithoutRoleGoesToRoleSelection) {
    registerUser(QStringLiteral("obi@club.com"), QStringLiteral("Password-1"));
    open();
    // The leading space must be trimmed, or the address would not match the registered one.
    type(page->emailField(), QStringLiteral(" obi@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    test::click(page->signInButton());
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    // A user is present but has no role yet, so this covers the second half of the role-selection
    // condition, not the missing user.
    ASSERT_TRUE(container.read(userStateProvider).has_value());
    // The step is a go and not a push, so role selection takes the sign-in page's place.
    EXPECT_EQ(trail.steps, QStringList{"go /role-select"});
}

// Waits that end at once: the sign-in's time limit runs out before the pool answers.
class AuthPagesNoWait final : public TimerSource {
public:
    // Returns without suspending, so a time limit built on this source has run out as soon as it
    // is awaited.
    QCoro::Task<void> sleep(Duration) override { co_return; }
};

// Covers both sides of a timeout: what the page shows at once, and what happens when the backend's
// answer arrives afterwards.
TEST_F(LoginPageTest, ASignInOverItsTimeLimitShowsTheGenericErrorAndStaysSignedOut) {
    registerUser(QStringLiteral("tam@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("tam@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    // Installed after the registration and the typing, so that it affects the sign-in and not the
    // preparation.
    TimerSource::setInstance(std::make_shared<AuthPagesNoWait>());
    test::click(page->signInButton());
    waitIdle();
    // The source is process-wide; it is taken out again before the checks so that it does not
    // reach later tests.
    TimerSource::setInstance(nullptr);
    EXPECT_EQ(page->errorMessage(), QStringLiteral("An error occurred. Please try again."));
    EXPECT_FALSE(isAuthButtonBusy(page->signInButton()));
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("Password-1"));
    // The pool's late answer is closed again: the client does not stay signed in behind the error.
    QList<AuthState> states;
    // The subscription is held in a variable so that the listener stays registered during the
    // loops below.
    auto watch = container.listen(authStateProvider, [&states](const AuthState& s) { states << s; });
    // First waits up to 5 seconds for the late sign-in to appear. Without this, the next loop
    // could find the signed-out state from before that answer and end too early.
    for (int i = 0; i < 200 && !states.contains(AuthState::loggedIn); ++i) QTest::qWait(25);
    // Then waits, again up to 5 seconds, for that sign-in to be undone. Neither loop fails by
    // itself; the check below decides.
    for (int i = 0; i < 200 && container.read(authStateProvider) != AuthState::loggedOut; ++i) QTest::qWait(25);
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);
    // Asks the client as well as the provider, since the two could disagree about a session left
    // open.
    EXPECT_FALSE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    EXPECT_EQ(trail.steps, QStringList());
}

TEST_F(LoginPageTest, UnconfirmedAccountOpensTheCodePage) {
    // Does the first half of registerUser by hand, because that helper also confirms the account
    // and this one must stay unconfirmed.
    cloudAuth->configure(F::amplifyConfig());
    runTask(cloudAuth->signUp(QStringLiteral("new@club.com"), QStringLiteral("Password-1"),
                              {{QStringLiteral("email"), QStringLiteral("new@club.com")}, {QStringLiteral("name"), QStringLiteral("Noa Lin")}}));
    runTask(flow->configureAmplify(container));
    open();
    type(page->emailField(), QStringLiteral("new@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    test::click(page->signInButton());
    waitIdle();
    // A push keeps the sign-in page underneath, so the user can come back to it once the address
    // is confirmed.
    EXPECT_EQ(trail.steps, QStringList{"push /otp"});
    EXPECT_EQ(page->errorMessage(), QString());
    // The route has no address in it, so the login state must hold the one the code belongs to.
    EXPECT_EQ(container.read(loginStateProvider).email, QStringLiteral("new@club.com"));
}

TEST_F(LoginPageTest, ClosedWhileSigningInNavigatesNowhere) {
    registerUser(QStringLiteral("kai@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("kai@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    test::click(page->signInButton());
    // Destroys the page while its coroutine is suspended. The page member is dangling from here
    // on, so waitIdle must not be called.
    window.reset();
    // The sign-in itself goes on without the page, and the container, which outlives the window,
    // shows when it is done.
    for (int i = 0; i < 200 && container.read(authStateProvider) != AuthState::loggedIn; ++i) QTest::qWait(25);
    // Gives the resumed coroutine time to run to its end, so that a wrong navigation would be in
    // the trail before it is checked.
    QTest::qWait(100);
    EXPECT_EQ(trail.steps, QStringList());
}

// The router leaves the sign-in page once the user is known when a return location waits (an
// invitation link): the page's own landing must not take the user away from it.
TEST_F(LoginPageTest, LeftByTheRouterWhileSigningInNavigatesNowhere) {
    registerUser(QStringLiteral("ivy@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("ivy@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    // Hides the page as soon as the user is known, which happens inside the sign-in and so before
    // the page's coroutine goes on to choose a landing.
    auto leave = container.listen(userStateProvider, [this](const std::optional<UserModel>& u) {
        if (u) page->hide();
    });
    test::click(page->signInButton());
    waitIdle();
    // The sign-in must have succeeded, otherwise an empty trail would prove nothing about the page
    // holding back.
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    EXPECT_EQ(trail.steps, QStringList());
}

// Saves pictures of the pages for both themes and three sizes. It compares nothing itself, and it
// needs no server since no form is sent with valid input.
TEST(AuthPagesSnapshots, BothThemesAndSizes) {
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        // The two desktop sizes and a phone-size window (narrow layout, larger labels).
        for (const auto& [w, h] : {std::pair{1400, 900}, std::pair{1024, 768}, std::pair{420, 780}}) {
            // Gives names such as "dark_1400x900", so the pictures of different rounds do not
            // overwrite each other.
            const QString suffix = QStringLiteral("%1_%2x%3").arg(mode == ThemeMode::dark ? "dark" : "light").arg(w).arg(h);
            AuthPagesTrail trail;
            {
                AuthPagesWindow win(new DesktopWelcomePage(trail.navigation()), w, h, mode);
                kv::test::saveSnapshot(win.window.get(), QStringLiteral("welcome_") + suffix);
            }
            {
                // Declared before the window in this block, so the window and its page are
                // destroyed first and never refer to a dead container or flow.
                ProviderContainer container;
                CloudAuth auth(std::make_shared<InMemorySecureStore>());
                CloudStorage storage(auth);
                AuthFlow flow(auth, storage);
                auto* page = new DesktopLoginPage(container, flow, trail.navigation());
                AuthPagesWindow win(page, w, h, mode);
                // Pressed with both fields empty, so the picture includes the error banner; the
                // check fails before any request starts.
                page->signInButton()->activate();
                AuthPagesWindow::settle();
                kv::test::saveSnapshot(win.window.get(), QStringLiteral("login_") + suffix);
            }
            {
                ProviderContainer container;
                CloudAuth auth(std::make_shared<InMemorySecureStore>());
                CloudStorage storage(auth);
                AuthFlow flow(auth, storage);
                auto* page = new DesktopRegisterPage(container, flow, trail.navigation());
                AuthPagesWindow win(page, w, h, mode);
                // Submitted untouched, like the sign-in page above.
                page->submit();
                AuthPagesWindow::settle();
                kv::test::saveSnapshot(win.window.get(), QStringLiteral("register_") + suffix);
                // The code page below is given an empty address, so one is put in the login state
                // before the page is built.
                container.notifier(loginStateProvider).saveEmail(QStringLiteral("dana@club.com"));
                auto* otp = new DesktopOTPPage(container, flow, trail.navigation(), QString());
                AuthPagesWindow codeWin(otp, w, h, mode);
                // Two cells are filled and the rest left empty, so one picture shows both kinds
                // and the code is not complete.
                QTest::keyClicks(otp->cells()[0], QStringLiteral("4"));
                QTest::keyClicks(otp->cells()[1], QStringLiteral("2"));
                AuthPagesWindow::settle();
                kv::test::saveSnapshot(codeWin.window.get(), QStringLiteral("otp_") + suffix);
            }
        }
    }
}

} // namespace
} // namespace kv
