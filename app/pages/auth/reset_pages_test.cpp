// The reset and new-password pages driven as a user would, against the local backend.
#include "app/pages/auth/auth_flow_test_support.h"

namespace kv {
namespace {

using kv::test::runTask;
using test::AuthPagesTrail;
using test::AuthPagesWindow;
using test::ResetPagesTest;

// Follows one user through the whole reset with the keyboard, then checks from the sign-in page
// which password counts.
TEST_F(ResetPagesTest, ForgotThenTheMailedCodeSetsANewPasswordThatSignsIn) {
    registerUser(QStringLiteral("ada@club.com"), QStringLiteral("Password-1"));
    // Someone is signed in on this machine: the reset signs them out.
    runTask(flow->signIn(container, QStringLiteral("ada@club.com"), QStringLiteral("Password-1")));
    // Confirms the starting point; without a live session, the signed-out check after the reset
    // would prove nothing.
    ASSERT_TRUE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    auto* reset = openReset(QStringLiteral("ada@club.com"));
    QStringList texts = test::visibleLabelTexts(reset);
    for (const char* t : {"STEP 03 · FORGOT PASSWORD", "Reset your password.", "Enter the email on your account to receive a reset code.", "EMAIL"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(reset->emailField()->text(), QStringLiteral("ada@club.com"));
    // Visibility is asked relative to the page, so the answer reflects the hidden step and not the
    // state of the window.
    EXPECT_FALSE(reset->codeField()->isVisibleTo(reset));

    // Enter in the e-mail field sends the code; a second Enter while it runs sends nothing more.
    const size_t mailed = server->outbox().size();
    QTest::keyClick(reset->emailField()->input(), Qt::Key_Return);
    // Checked without waiting: the key event is handled synchronously and start turns busy on
    // before it returns.
    EXPECT_TRUE(reset->isBusy());
    EXPECT_TRUE(isAuthButtonBusy(reset->sendButton()));
    QTest::keyClick(reset->emailField()->input(), Qt::Key_Return);
    waitFor([&] { return !reset->isBusy(); });
    // Counted from the size taken before the first Enter, so exactly one mail shows that the
    // second Enter was dropped.
    EXPECT_EQ(server->outbox().size(), mailed + 1);
    EXPECT_TRUE(reset->isCodeSent());
    EXPECT_EQ(snackbar(), QStringLiteral("Reset code sent to your email"));
    texts = test::visibleLabelTexts(reset);
    for (const char* t : {"STEP 03 · RESET PASSWORD", "Set a new password.", "Enter the code from your email and choose a new password.", "RESET CODE",
                          "NEW PASSWORD"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(reset->emailField()->isVisibleTo(reset));
    // The step change puts the focus on the code field, so the user can paste straight away.
    EXPECT_TRUE(reset->codeField()->input()->hasFocus());
    EXPECT_EQ(reset->passwordField()->input()->placeholderText(), FormValidators::passwordRuleHint());

    // The code pasted with a space in it; Enter moves on to the new password.
    const QString code = resetCode("ada@club.com");
    ASSERT_EQ(code.size(), 6);
    // A code of 123456 goes on the clipboard as "123 456" with a line break at its end; the field
    // has to drop both the space and the break.
    QGuiApplication::clipboard()->setText(code.left(3) + QStringLiteral(" ") + code.mid(3) + QStringLiteral("\n"));
    QTest::keyClick(reset->codeField()->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(reset->codeField()->text(), code);
    // Sent key by key into a full field: the 7 is one digit too many and the a is no digit, so
    // neither may stay.
    QTest::keyClicks(reset->codeField()->input(), QStringLiteral("7a"));
    EXPECT_EQ(reset->codeField()->text(), code); // six digits at most, letters dropped
    QTest::keyClick(reset->codeField()->input(), Qt::Key_Return);
    EXPECT_TRUE(reset->passwordField()->input()->hasFocus());
    // A password the rule refuses: the banner, the typed texts stay, nothing sent.
    QTest::keyClicks(reset->passwordField()->input(), QStringLiteral("new-pass-12"));
    // "new-pass-12" has eleven characters, small letters and digits, and lacks only a capital.
    QTest::keyClick(reset->passwordField()->input(), Qt::Key_Return);
    // "x" stands for a text that breaks the rule; its message is the expected one, without
    // repeating the wording here.
    EXPECT_EQ(reset->errorMessage(), *FormValidators::passwordRule(QStringLiteral("x")));
    EXPECT_EQ(reset->codeField()->text(), code);
    EXPECT_EQ(reset->passwordField()->text(), QStringLiteral("new-pass-12"));
    // Replaces the field's content, where keyClicks would add to it. The capital N is what makes
    // the password acceptable.
    type(reset->passwordField(), QStringLiteral("New-pass-12"));
    QTest::keyClick(reset->passwordField()->input(), Qt::Key_Return);
    EXPECT_TRUE(isAuthButtonBusy(reset->resetButton()));
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QString());
    // The whole reset leaves a single navigation step, so moving between the page's two steps is
    // no navigation.
    EXPECT_EQ(trail.steps, QStringList{"go /login"});
    EXPECT_EQ(snackbar(), QStringLiteral("Password reset successfully!"));
    // The sign-out has to show in two places: the cloud session here and the app's own auth state
    // in the next check.
    EXPECT_FALSE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);

    // The sign-in page takes the new password; the old one no longer works.
    trail.steps.clear();
    open();
    type(page->emailField(), QStringLiteral("ada@club.com"));
    // The old password goes first, so its refusal is seen before a successful sign-in changes the
    // state.
    type(page->passwordField(), QStringLiteral("Password-1"));
    test::click(page->signInButton());
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString::fromLatin1(kSignInCredentialsText));
    type(page->passwordField(), QStringLiteral("New-pass-12"));
    test::click(page->signInButton());
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    EXPECT_EQ(trail.steps, QStringList{"go /role-select"});
}

// Goes through the refusals on one page instance, so each case also shows that the page can be
// used again after the one before.
TEST_F(ResetPagesTest, BadAddressesWrongAndExpiredCodesAndTheResentCode) {
    registerUser(QStringLiteral("obi@club.com"), QStringLiteral("Password-1"));
    auto* reset = openReset(QString());
    EXPECT_EQ(reset->emailField()->text(), QString());
    // Empty, empty once trimmed, and without an @: the three ways an address fails the page's own
    // check.
    for (const char* email : {"", "   ", "obi.club.com"}) {
        type(reset->emailField(), QString::fromLatin1(email));
        test::click(reset->sendButton());
        // No wait is needed, since the refusal happens inside the click, before a request starts.
        EXPECT_EQ(reset->errorMessage(), QStringLiteral("Please enter a valid email")) << email;
        EXPECT_EQ(reset->emailField()->text(), QString::fromLatin1(email));
        EXPECT_FALSE(reset->isBusy());
    }
    // The spaces around the address are trimmed before sending, which is why the code is found
    // under the bare address below.
    type(reset->emailField(), QStringLiteral(" obi@club.com "));
    test::click(reset->sendButton());
    waitFor([&] { return !reset->isBusy(); });
    ASSERT_TRUE(reset->isCodeSent());
    EXPECT_EQ(reset->errorMessage(), QString());
    const QString first = resetCode("obi@club.com");

    // No code: the banner; a wrong code: the pool's message, the typed texts kept.
    type(reset->passwordField(), QStringLiteral("New-pass-12"));
    // The password is already acceptable, so the missing code is the only thing left to report.
    test::click(reset->resetButton());
    EXPECT_EQ(reset->errorMessage(), QStringLiteral("Please enter the reset code"));
    type(reset->codeField(), otherCode(first));
    test::click(reset->resetButton());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    // A refusal from the cloud must not clear the fields; the user corrects the code without
    // typing the password again.
    EXPECT_EQ(reset->codeField()->text(), otherCode(first));
    EXPECT_EQ(reset->passwordField()->text(), QStringLiteral("New-pass-12"));
    // The right code an hour and more later has expired.
    skew = 3601;
    // This is the code that really was mailed, so only its age can make it fail. The text is the
    // same as for a wrong code.
    type(reset->codeField(), first);
    test::click(reset->resetButton());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    // Neither refusal may leave the page.
    EXPECT_EQ(trail.steps, QStringList());

    // Resend: nothing without an address; with it, a new code (the reset button shows the wait).
    const size_t mailed = server->outbox().size();
    // Set directly because the field is hidden at this step and cannot be typed into.
    reset->emailField()->setText(QStringLiteral("  "));
    test::click(reset->resendButton());
    // The blank address returns before start, so the page never turns busy.
    EXPECT_FALSE(reset->isBusy());
    reset->emailField()->setText(QStringLiteral("obi@club.com"));
    test::click(reset->resendButton());
    EXPECT_TRUE(isAuthButtonBusy(reset->resetButton()));
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(server->outbox().size(), mailed + 1);
    // Starting the resend cleared the banner left by the expired code.
    EXPECT_EQ(reset->errorMessage(), QString());
    EXPECT_EQ(snackbar(), QStringLiteral("Verification code resent to your email"));
    // Looked up again, since the resend mailed a new code and the one in first is out of date.
    type(reset->codeField(), resetCode("obi@club.com"));
    test::click(reset->resetButton());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QString());
    EXPECT_EQ(trail.steps, QStringList{"go /login"});
    // Signs in against the cloud directly: a password that had not been stored would throw here.
    EXPECT_NO_THROW(runTask(cloudAuth->signIn(QStringLiteral("obi@club.com"), QStringLiteral("New-pass-12"))));
}

// The navigation is only recorded, so the page stays open and three ways out can be tried on it in
// turn.
TEST_F(ResetPagesTest, BackChipEscapeAndBackToSignIn) {
    auto* reset = openReset(QStringLiteral("a@b.co"));
    // Asserted rather than expected, because the next line clicks the chip and needs it to exist.
    ASSERT_TRUE(reset->frame()->backChip());
    test::click(reset->frame()->backChip());
    QTest::keyClick(reset, Qt::Key_Escape);
    test::click(reset->signInButton());
    // The chip and Escape both pop, while the link goes to the sign-in route; the order matches
    // the three actions above.
    EXPECT_EQ(trail.steps, (QStringList{"pop", "pop", "go /login"}));
    // The new-password page has no way back: Escape stays.
    trail.steps.clear();
    auto* fresh = openNewPassword();
    // A null chip is how a page without a way back shows itself here.
    EXPECT_FALSE(fresh->frame()->backChip());
    QTest::keyClick(fresh, Qt::Key_Escape);
    EXPECT_EQ(trail.steps, QStringList());
}

// Runs one table of passwords through both pages, so a page that strayed from the shared rule
// would fail on its own.
TEST_F(ResetPagesTest, OnePasswordRuleOnEveryForm) {
    // As typed into the reset page's new password and the new-password page (both fields).
    struct Case { const char* password; const char* message; };
    // Written out in full instead of asked from FormValidators, so a change of wording or limits
    // shows up here.
    const char* rule = "Password must be at least 8 characters and contain 1 uppercase, 1 lowercase and 1 number";
    const Case cases[] = {
        {"", "Password is required."},
        {"Abc123", rule},      // six with every class: the rule wants eight
        {"Abcde12", rule},     // seven
        {"abcdefg1", rule},    // no capital
        {"ABCDEFG1", rule},    // no small letter
        {"Abcdefgh", rule},    // no digit
        {" Abcde12 ", rule},   // seven once the spaces are taken off
        {"Abcdef12", nullptr},
    };
    auto* reset = openReset(QStringLiteral("nobody@club.com"));
    test::click(reset->sendButton());
    waitFor([&] { return !reset->isBusy(); });
    ASSERT_TRUE(reset->isCodeSent()); // an unknown address is answered like any other
    // Just fills the field to get past the check for a missing code; what is tested is the
    // password.
    type(reset->codeField(), QStringLiteral("123456"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        type(reset->passwordField(), QString::fromUtf8(c.password));
        test::click(reset->resetButton());
        // Ends at once for refused passwords, which start no request; only the accepted one has an
        // answer to wait for.
        waitFor([&] { return !reset->isBusy(); });
        // A null message marks the accepted password. The complaint about the code then proves
        // that the page let the password through and asked the pool.
        if (c.message) EXPECT_EQ(reset->errorMessage(), QString::fromUtf8(c.message));
        else EXPECT_EQ(reset->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    }
    auto* fresh = openNewPassword();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        type(fresh->passwordField(), QString::fromUtf8(c.password));
        type(fresh->confirmField(), QString::fromUtf8(c.password));
        // Both fields hold the same text, so a mismatch cannot hide the rule's own message.
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return);
        waitFor([&] { return !fresh->isBusy(); });
        // Accepted by the rule, the pool is asked (and has no pending sign-in here).
        if (c.message) EXPECT_EQ(fresh->errorMessage(), QString::fromUtf8(c.message));
        else EXPECT_NE(fresh->errorMessage(), QString::fromUtf8(rule));
    }
    // None of the cases, on either page, may lead anywhere: even the accepted password fails
    // later, at the pool.
    EXPECT_EQ(trail.steps, QStringList());
}

// Needs no fixture or window, as requirements is a static function of the text.
TEST(PasswordRequirements, TheListFollowsTheRule) {
    struct Case { const char* password; bool length, number, upper, lower; };
    const Case cases[] = {
        {"", false, false, false, false},
        {"abcdefgh", true, false, false, true},
        {"ABC1", false, true, true, false},
        {"Abcdefg1", true, true, true, true},
        {"Ábcdefgh1", true, true, false, true}, // the rule's capitals are A to Z
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.password);
        const QList<PasswordRequirement> r = DesktopConfirmPasswordPage::requirements(text);
        // Asserted first because the four lines are then read by index; their order is part of
        // what is checked.
        ASSERT_EQ(r.size(), 4);
        // The defaulted comparison covers label and flag together, so a wrong wording fails as
        // well as a wrong result.
        EXPECT_EQ(r[0], (PasswordRequirement{"AT LEAST 8 CHARACTERS", c.length})) << c.password;
        EXPECT_EQ(r[1], (PasswordRequirement{"CONTAINS A NUMBER", c.number})) << c.password;
        EXPECT_EQ(r[2], (PasswordRequirement{"CONTAINS UPPERCASE LETTER", c.upper})) << c.password;
        EXPECT_EQ(r[3], (PasswordRequirement{"CONTAINS LOWERCASE LETTER", c.lower})) << c.password;
        // Every line met is exactly what the rule accepts.
        const bool all = c.length && c.number && c.upper && c.lower;
        // Ties the list to the validator in both directions. "Ábcdefgh1" has the length, a digit
        // and small letters, but its accented capital does not count, so one line stays unmet and
        // the rule must refuse it too.
        EXPECT_EQ(all, !FormValidators::passwordRule(text).has_value()) << c.password;
    }
}

// Two accounts that differ in role take the same path and must land on different routes.
TEST_F(ResetPagesTest, AnAdministratorsAccountSetsItsPasswordAndGoesOn) {
    struct Case { const char* id; const char* name; int role; const char* landing; };
    const Case cases[] = {{"5a000000-0000-4000-8000-00000000005a", "mia", 2, "go /home"},
                          {"5b000000-0000-4000-8000-00000000005b", "ivo", 4, "go /admin"}};
    // Done once before the loop; both accounts share the container and the server.
    runTask(flow->configureAmplify(container));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string email = std::string(c.name) + "@example.com";
        // The same id goes into the user table and the pool, so the signed-in account can be
        // matched to its user at the end.
        insertUser(c.id, c.name, c.role);
        server->putUserWithTemporaryPassword(c.id, email, "Temp-pass-1");
        // The sign-in page opens the new-password page for such an account.
        trail.steps.clear();
        open();
        type(page->emailField(), QString::fromStdString(email));
        type(page->passwordField(), QStringLiteral("Temp-pass-1"));
        test::click(page->signInButton());
        waitIdle();
        // Asserted because the rest depends on it: the new-password page finishes the sign-in that
        // this step left pending.
        ASSERT_EQ(trail.steps, QStringList{"push /confirm-new-password"});
        trail.steps.clear();

        // Role 4 runs in the light theme and role 2 in the dark one, so the flow is covered in
        // both.
        auto* fresh = openNewPassword(c.role == 4 ? ThemeMode::light : ThemeMode::dark);
        QStringList texts = test::visibleLabelTexts(fresh);
        for (const char* t : {"STEP 04 · NEW PASSWORD", "Set your new password.",
                              "Your account was created by an admin. Pick a secure password to continue.", "NEW PASSWORD",
                              "CONFIRM PASSWORD", "PASSWORD REQUIREMENTS", "AT LEAST 8 CHARACTERS"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
        // The list follows the typing; Enter in the first field moves to the confirmation.
        type(fresh->passwordField(), QStringLiteral("chosen-pass"));
        EXPECT_EQ(fresh->shownRequirements(), DesktopConfirmPasswordPage::requirements(QStringLiteral("chosen-pass")));
        // "chosen-pass" has eleven characters, so the length line is met; it has no capital, so
        // the third line is not.
        EXPECT_TRUE(fresh->shownRequirements()[0].met);
        EXPECT_FALSE(fresh->shownRequirements()[2].met);
        QTest::keyClick(fresh->passwordField()->input(), Qt::Key_Return);
        EXPECT_TRUE(fresh->confirmField()->input()->hasFocus());
        QTest::keyClicks(fresh->confirmField()->input(), QStringLiteral("chosen-pass"));
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return);
        // The two fields agree here, so the message can only come from the rule.
        EXPECT_EQ(fresh->errorMessage(), *FormValidators::passwordRule(QStringLiteral("x")));
        type(fresh->passwordField(), QStringLiteral("Chosen-pass-2"));
        EXPECT_EQ(fresh->shownRequirements(), DesktopConfirmPasswordPage::requirements(QStringLiteral("Chosen-pass-2")));
        // Now the password fits the rule and the fields differ in the last character alone, which
        // leaves the mismatch as the one thing to report.
        type(fresh->confirmField(), QStringLiteral("Chosen-pass-3"));
        test::click(fresh->setButton());
        EXPECT_EQ(fresh->errorMessage(), QStringLiteral("Passwords do not match"));
        EXPECT_EQ(fresh->confirmField()->text(), QStringLiteral("Chosen-pass-3"));
        type(fresh->confirmField(), QStringLiteral("Chosen-pass-2"));
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return);
        EXPECT_TRUE(fresh->isBusy());
        // As on the reset page, busy shows at once, before the event loop runs.
        EXPECT_TRUE(isAuthButtonBusy(fresh->setButton()));
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return); // no second confirmation
        waitFor([&] { return !fresh->isBusy(); });
        EXPECT_EQ(fresh->errorMessage(), QString());
        EXPECT_EQ(snackbar(), QStringLiteral("Password set successfully!"));
        EXPECT_EQ(trail.steps, QStringList{QString::fromLatin1(c.landing)});
        ASSERT_TRUE(container.read(userStateProvider).has_value());
        EXPECT_EQ(container.read(userStateProvider)->id, QString::fromLatin1(c.id));
        // Clears the app's state as well as the session, so the next account starts signed out.
        runTask(flow->signOut(container));
        // The chosen password signs in from now on, without the extra step.
        EXPECT_TRUE(runTask(cloudAuth->signIn(QString::fromStdString(email), QStringLiteral("Chosen-pass-2"))).isSignedIn);
        // Ends the session opened by the direct sign-in above, before the next pass of the loop.
        runTask(cloudAuth->signOut());
    }
}

TEST_F(ResetPagesTest, SnapshotsBothThemesAndSizes) {
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        // Three window sizes in two themes, with three pictures each, make eighteen snapshots.
        for (const auto& [w, h] : {std::pair{1400, 900}, std::pair{1024, 768}, std::pair{420, 780}}) {
            // Theme and size go into the name, as in "dark_1400x900", so no picture overwrites
            // another.
            const QString suffix = QStringLiteral("%1_%2x%3").arg(mode == ThemeMode::dark ? "dark" : "light").arg(w).arg(h);
            auto* reset = openReset(QStringLiteral("dana.club.com"), mode, QSize(w, h));
            // The address has no @, so the click puts up the error banner without a request, and
            // the first picture shows it.
            test::click(reset->sendButton());
            AuthPagesWindow::settle();
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("reset_email_") + suffix);
            // The second step, for an address the pool does not know (answered like any other).
            type(reset->emailField(), QStringLiteral("dana-%1@club.com").arg(w));
            test::click(reset->sendButton());
            waitFor([&] { return !reset->isBusy(); });
            EXPECT_TRUE(reset->isCodeSent());
            // Four digits are enough to get past the check for a missing code; "secret" then
            // breaks the rule, so the banner appears with nothing sent.
            type(reset->codeField(), QStringLiteral("4821"));
            type(reset->passwordField(), QStringLiteral("secret"));
            test::click(reset->resetButton());
            // The message about the sent code would otherwise still lie over the page in the
            // picture.
            SnackbarMessenger::of(reset)->hideCurrent();
            AuthPagesWindow::settle();
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("reset_code_") + suffix);
            auto* fresh = openNewPassword(mode, QSize(w, h));
            // Seven characters with a capital, small letters and a digit: three lines are met and
            // the length is not, so the picture shows both kinds of mark.
            type(fresh->passwordField(), QStringLiteral("Chosen1"));
            // Scrolled down to the button, as the user would on a short window.
            fresh->findChild<QScrollArea*>()->ensureWidgetVisible(fresh->setButton());
            AuthPagesWindow::settle();
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("new_password_") + suffix);
        }
    }
}

} // namespace
} // namespace kv
