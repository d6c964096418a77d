// The registration and code pages driven as a user would, against the local backend.
#include "app/pages/auth/auth_flow_test_support.h"

namespace kv {
namespace {

using kv::test::runTask;
using test::AuthPagesTrail;
using test::AuthPagesWindow;
using test::RegisterPagesTest;

// Each row breaks one more rule further down the form, which pins the order of the checks as well
// as their texts. The mismatch row also leaves the terms unaccepted, to show that the passwords
// are reported first.
TEST(RegisterForm, TheFirstBrokenRuleIsShown) {
    struct Case { const char *name, *email, *password, *confirmation; bool terms; const char* message; };
    // Written out in full rather than taken from FormValidators, so a change of the sentence shown
    // to users fails here.
    const char* rule = "Password must be at least 8 characters and contain 1 uppercase, 1 lowercase and 1 number";
    const Case cases[] = {
        {"   ", "dana@club.com", "Abcdef12", "Abcdef12", true, "Please enter your name"},
        {"Dana", "  ", "Abcdef12", "Abcdef12", true, "Please enter your email"},
        {"Dana", "dana.club.com", "Abcdef12", "Abcdef12", true, "Please enter a valid email"},
        {"Dana", "d@", "", "", true, "Please enter a password"},
        {"Dana", "d@", "Abcde12", "Abcde12", true, rule},   // 7 characters
        {"Dana", "d@", "abcdef12", "abcdef12", true, rule}, // no capital: the one rule of every form
        {"Dana", "d@", "Abcdef12", "Abcdef13", false, "Passwords do not match"},
        {"Dana", "d@", "Abcdef12", "Abcdef12", false, "Please accept the terms and conditions"},
        {"Dana", "d@", "Abcdef12", "Abcdef12", true, nullptr}, // "d@" is left to the pool to judge
    };
    for (const Case& c : cases) {
        const auto message = DesktopRegisterPage::formError(QString::fromUtf8(c.name), QString::fromUtf8(c.email),
                                                            QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation), c.terms);
        // A null message stands for a form that may be sent. The inputs are appended to tell the
        // rows apart when one fails.
        EXPECT_EQ(message, c.message ? std::optional<QString>(QString::fromUtf8(c.message)) : std::nullopt) << c.name << c.email << c.password;
    }
}

// Follows a new user from the empty form to role selection, with both pages sharing one container
// and one local server.
TEST_F(RegisterPagesTest, RegisterThenTheMailedCodeSignsInAndLeadsToRoleSelection) {
    auto* reg = openRegister();
    // The spaces around the name are there to be trimmed by submit().
    type(reg->nameField(), QStringLiteral("  Dana Whitlow "));
    type(reg->emailField(), QStringLiteral("dana@club.com"));
    type(reg->passwordField(), QStringLiteral("Strong-pass-1"));
    type(reg->confirmField(), QStringLiteral("Strong-pass-1"));
    // Enter before the terms are accepted: the banner, nothing sent.
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return);
    EXPECT_EQ(reg->errorMessage(), QStringLiteral("Please accept the terms and conditions"));
    // An empty outbox shows that the form was stopped before any code was mailed.
    EXPECT_TRUE(server->outbox().empty());
    test::click(reg->termsBox()->box());
    EXPECT_TRUE(reg->termsBox()->value());
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return);
    // Can be checked without waiting, because submit() sets busy before it starts the request.
    EXPECT_TRUE(reg->isBusy());
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return); // ignored while it runs
    waitFor([&] { return !reg->isBusy(); });
    EXPECT_EQ(reg->errorMessage(), QString());
    EXPECT_EQ(trail.steps, QStringList{"push /otp"});
    // One mail in total: neither the Return before the terms nor the one during the request led to
    // another.
    ASSERT_EQ(server->outbox().size(), 1u);
    EXPECT_EQ(container.read(loginStateProvider).email, QStringLiteral("dana@club.com"));

    // The code page, opened without an address, takes the registration's.
    trail.steps.clear();
    auto* otp = openCode();
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to dana@club.com"));
    enterCode(otp, lastCode()); // the sixth digit starts the verification
    // No button was pressed. Filling the last cell calls verify(), which is busy by the time
    // enterCode() returns.
    EXPECT_TRUE(otp->isVerifying());
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    ASSERT_TRUE(container.read(userStateProvider).has_value());
    EXPECT_EQ(container.read(userStateProvider)->email, QStringLiteral("dana@club.com"));
    // The new account is signed in but is led to role selection, not to the home page.
    EXPECT_EQ(trail.steps, QStringList{"go /role-select"});
}

// Covers an address the form accepts but the pool does not, then an address that is already in
// use. In both cases the page stays where it is and shows the pool's own sentence.
TEST_F(RegisterPagesTest, ThePoolsRefusalsAreShownAndATakenAddressKeepsItsAccount) {
    registerUser(QStringLiteral("taken@club.com"), QStringLiteral("Password-1"));
    auto* reg = openRegister();
    type(reg->nameField(), QStringLiteral("Ada Obi"));
    type(reg->emailField(), QStringLiteral("d@")); // passes the form, refused by the pool
    type(reg->passwordField(), QStringLiteral("Password-2"));
    type(reg->confirmField(), QStringLiteral("Password-2"));
    test::click(reg->termsBox()->box());
    test::click(reg->createButton());
    waitFor([&] { return !reg->isBusy(); });
    EXPECT_EQ(reg->errorMessage(), QStringLiteral("Username should be an email."));
    // A refusal leaves what was typed in place, so the user can correct it.
    EXPECT_EQ(reg->emailField()->text(), QStringLiteral("d@"));
    EXPECT_EQ(trail.steps, QStringList());
    // An address that already has an account: the pool's "already registered" answer, nothing
    // mailed, and the account's own password still signs in.
    const size_t mailed = server->outbox().size();
    const QString taken = QStringLiteral("An account with the given email already exists.");
    // Two themes and two sizes give four runs, each on a fresh page so that no banner is left over
    // from the run before.
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light})
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            reg = show(new DesktopRegisterPage(container, *flow, trail.navigation()), mode, size);
            type(reg->nameField(), QStringLiteral("Ada Obi"));
            type(reg->emailField(), QStringLiteral("taken@club.com"));
            type(reg->passwordField(), QStringLiteral("Password-2"));
            type(reg->confirmField(), QStringLiteral("Password-2"));
            test::click(reg->termsBox()->box());
            test::click(reg->createButton());
            waitFor([&] { return !reg->isBusy(); });
            EXPECT_EQ(reg->errorMessage(), taken);
            EXPECT_TRUE(reg->findChild<DesktopAuthErrorBanner*>()->isVisible());
            // The name carries theme and size, for example register_taken_dark_1400x900, so the
            // four pictures do not overwrite each other.
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("register_taken_%1_%2x%3")
                                                             .arg(mode == ThemeMode::dark ? "dark" : "light")
                                                             .arg(size.width())
                                                             .arg(size.height()));
        }
    EXPECT_EQ(trail.steps, QStringList());
    EXPECT_EQ(server->outbox().size(), mailed);
    // Signing in with Password-1 shows that four attempts with Password-2 did not replace the
    // account's password.
    EXPECT_TRUE(runTask(cloudAuth->signIn(QStringLiteral("taken@club.com"), QStringLiteral("Password-1"))).isSignedIn);
}

// The banner's place is kept: a message of two lines does not move the fields.
TEST_F(RegisterPagesTest, TheBannerDoesNotPushTheFormDown) {
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        auto* reg = show(new DesktopRegisterPage(container, *flow, trail.navigation()), ThemeMode::dark, size);
        type(reg->nameField(), QStringLiteral("Ada Obi"));
        type(reg->emailField(), QStringLiteral("ada@club.com"));
        // Eight characters, but no capital and no number, so the long rule sentence is what the
        // banner shows. Both entries match, and the terms are accepted, to rule out the other
        // messages.
        type(reg->passwordField(), QStringLiteral("abcdefgh"));
        type(reg->confirmField(), QStringLiteral("abcdefgh"));
        test::click(reg->termsBox()->box());
        // Pending layout work is finished first; otherwise the position taken next could still
        // change for reasons other than the banner.
        QCoreApplication::processEvents();
        const QPoint before = reg->nameField()->mapTo(reg, QPoint());
        test::click(reg->createButton());
        QCoreApplication::processEvents();
        // Stops the test if the banner has no message, as equal positions would then prove
        // nothing.
        ASSERT_TRUE(reg->errorMessage().startsWith(QStringLiteral("Password must be")));
        QCoreApplication::processEvents();
        EXPECT_EQ(reg->nameField()->mapTo(reg, QPoint()), before);
    }
    // The form was refused locally at both sizes, so no request reached the server.
    EXPECT_TRUE(server->outbox().empty());
}

// The login flow has just handled First's password when Second's address is confirmed. The
// confirmation itself must succeed, but First's password must not be used to sign Second in.
TEST_F(RegisterPagesTest, APasswordHeldForAnotherAddressNeverSignsIn) {
    runTask(flow->configureAmplify(container));
    // Goes through the flow, unlike the second registration, which calls the cloud client directly
    // so that the flow never sees its password.
    runTask(flow->signUp(container, QStringLiteral("first@club.com"), QStringLiteral("First"), QStringLiteral("First-pass-1")));
    // Someone else registers outside this flow; their code is confirmed on the code page.
    runTask(cloudAuth->signUp(QStringLiteral("second@club.com"), QStringLiteral("Second-pass-1"),
                              {{QStringLiteral("email"), QStringLiteral("second@club.com")}, {QStringLiteral("name"), QStringLiteral("Second")}}));
    // The address is passed as the route's, which knownEmail() prefers to any address in the login
    // state.
    auto* otp = openCode(QStringLiteral("second@club.com"));
    enterCode(otp, lastCode());
    waitFor([&] { return !otp->isVerifying(); });
    // An empty banner together with the signed-out state below separates "confirmed but not signed
    // in" from a failed confirmation.
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_NE(container.read(authStateProvider), AuthState::loggedIn);
    EXPECT_FALSE(container.read(userStateProvider).has_value());
}

// One page goes through typing, deleting, pasting and resending in turn, so each part starts from
// the cells the part before it left behind.
TEST_F(RegisterPagesTest, CellsPastedCodesWrongCodesAndTheResentCode) {
    runTask(flow->configureAmplify(container));
    runTask(flow->signUp(container, QStringLiteral("lin@club.com"), QStringLiteral("Noa Lin"), QStringLiteral("Strong-pass-1")));
    const QString first = lastCode();
    auto* otp = openCode(QStringLiteral("lin@club.com"));
    auto cells = otp->cells();
    // The first cell has the focus as the page opens; letters are dropped, a full cell keeps its digit.
    QApplication::setActiveWindow(window->window.get());
    // Focus changes need an active window and a turn of the event loop before they can be checked.
    AuthPagesWindow::settle();
    EXPECT_EQ(QApplication::focusWidget(), cells[0]);
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(cells[i]->hasFocus()) << i;
    // The validator refuses the letter, so no edit is reported and the focus stays where it is.
    QTest::keyClicks(cells[0], QStringLiteral("a"));
    EXPECT_EQ(cells[0]->text(), QString());
    QTest::keyClicks(cells[0], QStringLiteral("4"));
    EXPECT_TRUE(cells[1]->hasFocus());
    // The keys are sent to cell 0 although the focus has moved on. The length limit keeps the 4,
    // and the refused key causes no focus move.
    QTest::keyClicks(cells[0], QStringLiteral("5"));
    EXPECT_EQ(cells[0]->text(), QStringLiteral("4"));
    QTest::keyClicks(cells[1], QStringLiteral("2"));
    QTest::keyClicks(cells[2], QStringLiteral("7"));
    // Deleting the digit of cell 2 moves back to cell 1.
    cells[2]->setFocus();
    // Leaves 4 and 2 in the row, so the Return on the button next meets an incomplete code and
    // gets the message instead of a request.
    QTest::keyClick(cells[2], Qt::Key_Backspace);
    EXPECT_TRUE(cells[1]->hasFocus());
    QTest::keyClick(otp->verifyButton(), Qt::Key_Return);
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Please enter the 6-digit code"));

    // A pasted wrong code fills the row, is refused by the pool and stays in the cells.
    const QString wrong = first == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // A space in the middle, as in "000 000", checks that pasting keeps the digits alone.
    QGuiApplication::clipboard()->setText(wrong.left(3) + QStringLiteral(" ") + wrong.mid(3));
    cells[3]->setFocus();
    // Pasted into cell 3 on purpose: six digits must still fill the row from cell 0.
    QTest::keyClick(cells[3], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(otp->code(), wrong);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_FALSE(otp->errorMessage().isEmpty());
    // The refused digits are kept, so a single wrong one can be corrected.
    EXPECT_EQ(otp->code(), wrong);

    // A resent code replaces the first: the first no longer works, the new one does.
    test::click(otp->resendButton());
    EXPECT_TRUE(otp->isResending());
    waitFor([&] { return !otp->isResending(); });
    // resend() clears the refusal of the earlier code, and a successful resend sets no new
    // message.
    EXPECT_EQ(otp->errorMessage(), QString());
    const QString second = lastCode();
    QGuiApplication::clipboard()->setText(first);
    // The row is still full of the wrong code. Pasting overwrites it and starts the verification
    // again, with no need to empty the cells first.
    QTest::keyClick(cells[0], Qt::Key_V, Qt::ControlModifier);
    waitFor([&] { return !otp->isVerifying(); });
    // Two generated codes can be equal by chance, and the first would then be accepted, so the
    // refusal is expected only when they differ.
    if (first != second) {
        EXPECT_FALSE(otp->errorMessage().isEmpty());
    }
    QGuiApplication::clipboard()->setText(second);
    QTest::keyClick(cells[0], Qt::Key_V, Qt::ControlModifier);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
}

// The same page is used here for an existing account whose sign-in the pool answers with a code
// request. It covers a wrong answer, a restarted challenge and the final sign-in.
TEST_F(RegisterPagesTest, ASignInCodeIsAnsweredOnTheCodePageAndSignsIn) {
    // The same id is given to the database row and to the pool's user, so the signed-in user can
    // be compared with it at the end.
    const std::string id = "6a000000-0000-4000-8000-00000000006a";
    insertUser(id, "zoe", 2);
    server->putUserWithSignInCode(id, "zoe@example.com", "Password-1");
    runTask(flow->configureAmplify(container));
    open();
    type(page->emailField(), QStringLiteral("zoe@example.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    test::click(page->signInButton());
    waitIdle();
    ASSERT_EQ(trail.steps, QStringList{"go /otp"});
    // The purpose tells a sign-in code from a sign-up code; the outbox would look alike by its
    // size alone.
    ASSERT_EQ(server->outbox().back().purpose, "sign_in");
    EXPECT_NE(container.read(authStateProvider), AuthState::loggedIn);
    trail.steps.clear();

    // Opened after the sign-in attempt, since the page asks the flow in its constructor whether a
    // challenge is waiting. No address is passed, so the lead must take it from the login state.
    auto* otp = openCode();
    auto snackbar = [this] {
        // There may be no snack bar at the moment of asking, in which case the helper gives an
        // empty text.
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->message() : QString();
    };
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to zoe@example.com"));
    // A wrong code: the pool's refusal, the digits kept, still signed out.
    const QString first = lastCode();
    // Picks a code that is certain to be wrong: if the real one is all zeros, all ones are used
    // instead.
    const QString wrong = first == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    enterCode(otp, wrong);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    EXPECT_EQ(otp->code(), wrong);
    EXPECT_NE(container.read(authStateProvider), AuthState::loggedIn);
    // The refusal must not navigate, so the trail stays empty since it was cleared above.
    EXPECT_EQ(trail.steps, QStringList());

    // Resending starts the sign-in again: a new challenge and a new code.
    const size_t mails = server->outbox().size();
    test::click(otp->resendButton());
    EXPECT_TRUE(otp->isResending());
    waitFor([&] { return !otp->isResending(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    // Exactly one more mail: restarting the sign-in sends a single new code.
    ASSERT_EQ(server->outbox().size(), mails + 1);
    EXPECT_EQ(server->outbox().back().purpose, "sign_in");
    EXPECT_EQ(snackbar(), QStringLiteral("New code sent to your email"));

    // The new code signs in, and the page goes on as the sign-in page does.
    QGuiApplication::clipboard()->setText(lastCode());
    QTest::keyClick(otp->cells()[0], Qt::Key_V, Qt::ControlModifier);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    ASSERT_TRUE(container.read(userStateProvider).has_value());
    EXPECT_EQ(container.read(userStateProvider)->id, QString::fromStdString(id));
    // An account that already exists in the database goes home, whereas the newly registered one
    // above was sent to role selection.
    EXPECT_EQ(trail.steps, QStringList{"go /home"});
    EXPECT_EQ(snackbar(), QStringLiteral("Logged in successfully"));
    // Asks the cloud client as well, so that the signed-in state is not just the app's own record.
    EXPECT_TRUE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
}

// Neither the route nor the login state has an address. Both actions must stop before any request
// and leave the page usable.
TEST_F(RegisterPagesTest, WithoutAnAddressTheCodePageSaysSo) {
    auto* otp = openCode();
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to your email"));
    enterCode(otp, QStringLiteral("123456"));
    // Checked without waiting: verify() finds no address and returns before it sets busy or starts
    // a task.
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Session expired. Please login again."));
    EXPECT_FALSE(otp->isVerifying());
    test::click(otp->resendButton());
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Email not found. Please try again."));
    // The early return in resend() has to clear the flag itself; left set, it would block every
    // later resend.
    EXPECT_FALSE(otp->isResending());
    // The page follows the login state's address.
    container.notifier(loginStateProvider).saveEmail(QStringLiteral("late@club.com"));
    // The lead changes as soon as the address is saved, through the page's subscription, without
    // the page being opened again.
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to late@club.com"));
    // Escape on the page goes back one step, which the trail records as a pop.
    QTest::keyClick(otp, Qt::Key_Escape);
    EXPECT_EQ(trail.steps, QStringList{"pop"});
}

} // namespace
} // namespace kv
