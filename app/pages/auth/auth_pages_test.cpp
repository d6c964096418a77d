// The welcome and sign-in pages driven as a user would, the sign-in against the local backend.
#include "app/pages/auth/auth_pages.h"

#include "app/design_system/recording_navigator.h"
#include "app/pages/auth/auth_pages_test_support.h"
#include "app/components/kv_label.h"
#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/pages/auth/kv_auth_checkbox.h"
#include "app/pages/auth/kv_auth_phone.h"
#include "app/pages/auth/kv_brand_stage.h"
#include "app/pages/auth/register_pages.h"
#include "app/pages/auth/reset_pages.h"
#include "app/design_system/standard_snackbar.h"
#include "app/utils/form_validators.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth_providers.h"
#include "devserver/test_support.h"
#include "platform/base/timer_source.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"
#include "app/components/kv_label_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>

namespace kv {
namespace {

using kv::test::runTask;

// Where the pages asked to go.
struct AuthPagesTrail {
    test::RecordingNavigator navigator;
    QStringList& steps = navigator.trail;
    KvNavigator& navigation() { return navigator; }
};

using test::AuthPagesWindow;

void authPagesClick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(WelcomePage, TextsDoorsAndArrangements) {
    AuthPagesTrail trail;
    auto* page = new DesktopWelcomePage(trail.navigation());
    AuthPagesWindow w(page, 1400, 900, ThemeMode::dark);
    const QStringList texts = test::visibleLabelTexts(page);
    for (const char* t : {"STEP 00 · WELCOME", "Pick a door.", "Sign in to pick up a session, or set up a new locker for your squad in under a minute.",
                          "GPS ANALYTICS", "41", "METRICS", "TEAM MANAGEMENT", "∞", "SQUADS", "LOAD MANAGEMENT", "ACWR", "LIVE", "SUPPORT",
                          "High-fidelity GPS pods + load management for coaches who want to see the work, not just guess at it.", "10Hz",
                          "GPS SAMPLE RATE"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    // SUPPORT has no screen yet: disabled text that says so.
    auto* support = page->findChild<KvLabel*>("authFooterSupport");
    ASSERT_NE(support, nullptr);
    EXPECT_FALSE(support->isEnabled());
    EXPECT_EQ(support->toolTip(), QStringLiteral("Support is not available from here yet."));
    EXPECT_TRUE(page->frame()->isWide());
    EXPECT_EQ(page->findChild<DesktopAuthButton*>("welcomeSignIn")->label(), QStringLiteral("Sign in"));
    authPagesClick(page->findChild<DesktopAuthButton*>("welcomeSignIn"));
    authPagesClick(page->findChild<DesktopAuthButton*>("welcomeCreate"));
    EXPECT_EQ(trail.steps, (QStringList{"push /login", "push /register"}));
    EXPECT_FALSE(page->frame()->backChip());

    // 1100 is wide, one less is the stacked arrangement with the brand band.
    for (const auto& [width, wide] : {std::pair{1100, true}, std::pair{1099, false}, std::pair{1400, true}}) {
        w.window->resize(width, 800);
        AuthPagesWindow::settle();
        EXPECT_EQ(page->frame()->isWide(), wide) << width;
        EXPECT_EQ(page->findChild<KvBrandStageMobile*>() != nullptr && page->findChild<KvBrandStageMobile*>()->isVisibleTo(page), !wide);
    }
}

TEST(AuthCheckbox, ATapAsksForTheOtherValueAndPhonesGetABiggerTarget) {
    // Desktop window: the target is the 14 px box itself; phone-size: at least 48 by 48, all of it live.
    struct Case { int w, h; bool phone; QSize target; };
    const Case cases[] = {{1024, 768, false, QSize(14, 14)}, {600, 800, false, QSize(14, 14)}, {420, 780, true, QSize(48, 48)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        auto* box = new KvAuthCheckbox(false, 14);
        auto* holder = new QWidget();
        auto* row = new QHBoxLayout(holder);
        row->addWidget(box);
        row->addStretch(1);
        AuthPagesWindow win(holder, c.w, c.h, ThemeMode::light);
        EXPECT_EQ(isPhoneWindow(box), c.phone);
        EXPECT_EQ(box->target()->isEnlarged(), c.phone);
        EXPECT_EQ(box->target()->size(), c.target);
        QSignalSpy changed(box, &KvAuthCheckbox::changed);
        QTest::mouseClick(box->target(), Qt::LeftButton, {}, QPoint(1, 1));
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toBool(), true);
        // It does not flip itself: the page sets the value it keeps.
        EXPECT_FALSE(box->value());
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
    win.window->resize(420, 700);
    AuthPagesWindow::settle();
    EXPECT_EQ(box->target()->size(), QSize(48, 48));
    win.window->resize(160, 80);
    kv::test::saveSnapshot(win.window.get(), QStringLiteral("auth_checkbox_on_dark"));
}

TEST(PitchGrid, VerticalLinesStopAtTheWidth) {
    EXPECT_EQ(KvPitchGrid::verticalLines(85), (std::vector<double>{0, 40, 80}));
    EXPECT_EQ(KvPitchGrid::verticalLines(80), (std::vector<double>{0, 40, 80}));
}

TEST(AuthFooter, VersionOrPlaceholder) {
    EXPECT_EQ(AuthFooter::versionFor(QString(), QStringLiteral("v0.0.1")), QStringLiteral("v0.0.1"));
    EXPECT_EQ(AuthFooter::versionFor(QStringLiteral("1.2.0+54"), QString()), QStringLiteral("v1.2.0+54"));
}

class LoginPageTest : public devserver::test::DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        const std::string base = server->baseUrl().toStdString();
        Json amplify = {{"auth",
                         {{"plugins",
                           {{"awsCognitoAuthPlugin",
                             {{"CredentialsProvider", {{"CognitoIdentity", {{"Default", {{"PoolId", devserver::kLocalIdentityPoolId}, {"Endpoint", base}}}}}}},
                              {"CognitoUserPool",
                               {{"Default", {{"PoolId", "us-east-2_LOCALPOOL"}, {"AppClientId", "korvane-app"}, {"Region", "us-east-2"}, {"Endpoint", base}}}}}}}}}}},
                        {"storage", {{"plugins", {{"awsS3StoragePlugin", {{"bucket", "korvane-local"}, {"endpoint", base + "/storage"}}}}}}}};
        F::setCurrentFlavor(Flavor::dev);
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", server->graphqlUrl().toStdString()}, {"amplify", amplify}}}});
        Graph::clearClient();
        cloudAuth = std::make_unique<CloudAuth>(std::make_shared<InMemorySecureStore>());
        storage = std::make_unique<CloudStorage>(*cloudAuth);
        flow = std::make_unique<AuthFlow>(*cloudAuth, *storage);
    }
    void TearDown() override {
        window.reset();
        UserPoolClient::setInstance(nullptr);
        ObjectStorageClient::setInstance(nullptr);
        AuthSessionSource::setInstance(nullptr);
        Graph::clearClient();
        F::setConfiguration(std::nullopt);
        DevServerTest::TearDown();
    }
    void registerUser(const QString& email, const QString& password) {
        cloudAuth->configure(F::amplifyConfig());
        runTask(cloudAuth->signUp(email, password, {{QStringLiteral("email"), email}, {QStringLiteral("name"), QStringLiteral("Ada Obi")}}));
        runTask(cloudAuth->confirmSignUp(email, QString::fromStdString(server->outbox().back().code)));
        runTask(flow->configureAmplify(container));
    }
    DesktopLoginPage* open(int w = 1400, int h = 900, ThemeMode mode = ThemeMode::dark) {
        window.reset();
        page = new DesktopLoginPage(container, *flow, trail.navigation());
        window = std::make_unique<AuthPagesWindow>(page, w, h, mode);
        return page;
    }
    // Waits (on the event loop) until the sign-in has finished.
    void waitIdle() {
        for (int i = 0; i < 400 && page->isBusy(); ++i) QTest::qWait(25);
        AuthPagesWindow::settle();
    }
    void type(DesktopAuthTextField* f, const QString& text) {
        f->input()->setFocus();
        f->input()->clear();
        QTest::keyClicks(f->input(), text);
    }

    ProviderContainer container;
    std::unique_ptr<CloudAuth> cloudAuth;
    std::unique_ptr<CloudStorage> storage;
    std::unique_ptr<AuthFlow> flow;
    AuthPagesTrail trail;
    DesktopLoginPage* page = nullptr;
    std::unique_ptr<AuthPagesWindow> window;
};

// A desktop without a secret service: the secret store refuses everything.
class LoginRefusingStore final : public SecureStore {
public:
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

TEST_F(LoginPageTest, WithoutASecretStoreThePageSaysTheSignInCannotBeKept) {
    open();
    EXPECT_FALSE(page->keepNote()->isVisible());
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
    EXPECT_FALSE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    AuthPagesWindow::settle();
    EXPECT_TRUE(page->keepNote()->isVisible());
    EXPECT_TRUE(test::visibleLabelTexts(page).contains(QString::fromLatin1(kAuthCannotKeepSignIn)));
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark})
        for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            open(size.width(), size.height(), mode);
            EXPECT_TRUE(page->keepNote()->isVisible());
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("login_cannot_keep_%1_%2x%3")
                                                             .arg(mode == ThemeMode::light ? "light" : "dark")
                                                             .arg(size.width())
                                                             .arg(size.height()));
        }
}

TEST_F(LoginPageTest, TextsEmptyFieldsAndPasswordToggle) {
    open();
    const QStringList texts = test::visibleLabelTexts(page);
    for (const char* t : {"STEP 01 · WELCOME BACK", "Sign in to your locker.", "NEW HERE?  ", "CREATE AN ACCOUNT →", "EMAIL ADDRESS", "PASSWORD",
                          "SHOW", "BACK"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t)) || t == std::string("BACK")) << t;
    ASSERT_TRUE(page->frame()->backChip());

    // Empty, or e-mail of spaces only: the banner, nothing sent.
    for (const auto& [email, password] : {std::pair{"", ""}, std::pair{"   ", "secret"}, std::pair{"a@b.co", ""}}) {
        page->emailField()->setText(QString::fromLatin1(email));
        page->passwordField()->setText(QString::fromLatin1(password));
        authPagesClick(page->signInButton());
        EXPECT_EQ(page->errorMessage(), QStringLiteral("Please enter email and password"));
        EXPECT_FALSE(page->isBusy());
        EXPECT_TRUE(page->findChild<DesktopAuthErrorBanner*>()->isVisible());
    }
    EXPECT_FALSE(container.read(loginStateProvider).email.has_value());

    DesktopAuthTextField* pw = page->passwordField();
    EXPECT_EQ(pw->input()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pw->field()->trailingLabel(), QStringLiteral("SHOW"));
    authPagesClick(pw->field()->findChild<KvButtonBase*>("authFieldTrailing"));
    EXPECT_EQ(pw->input()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(pw->field()->trailingLabel(), QStringLiteral("HIDE"));
    type(pw, QStringLiteral("abc")); // typing keeps the revealed state
    EXPECT_EQ(pw->field()->trailingLabel(), QStringLiteral("HIDE"));
    kv::test::saveSnapshot(window->window.get(), QStringLiteral("login_error_dark_1400x900"));
}

TEST_F(LoginPageTest, KeyboardForgotBackAndRegister) {
    open();
    type(page->emailField(), QStringLiteral("  ada+1@club.com "));
    EXPECT_TRUE(page->emailField()->field()->isFocusedField());
    // Enter in the e-mail field moves on to the password; Tab does too.
    QTest::keyClick(page->emailField()->input(), Qt::Key_Return);
    EXPECT_TRUE(page->passwordField()->input()->hasFocus());
    page->emailField()->input()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->passwordField()->input());
    EXPECT_EQ(trail.steps, QStringList());

    authPagesClick(page->findChild<DesktopAuthButton*>("loginForgot"));
    page->findChild<QWidget*>("authSwitchLine")->setFocus();
    QTest::keyClick(page->findChild<QWidget*>("authSwitchLine"), Qt::Key_Return);
    authPagesClick(page->frame()->backChip());
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(trail.steps, (QStringList{"push /reset-password?email=ada%2B1%40club.com", "push /register", "pop", "pop"}));
    // An empty e-mail opens the reset page with an empty query value.
    trail.steps.clear();
    page->emailField()->setText(QString());
    authPagesClick(page->findChild<DesktopAuthButton*>("loginForgot"));
    EXPECT_EQ(trail.steps, QStringList{"push /reset-password?email="});
}

TEST_F(LoginPageTest, WrongPasswordShowsTheErrorAndKeepsTheTexts) {
    registerUser(QStringLiteral("ada@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("ada@club.com"));
    type(page->passwordField(), QStringLiteral("Wrong-pass-9"));
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    EXPECT_TRUE(page->isBusy());
    EXPECT_TRUE(page->signInButton()->isBusy());
    // Enter again while the request runs starts nothing more.
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString::fromLatin1(kSignInCredentialsText));
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("ada@club.com"));
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("Wrong-pass-9"));
    EXPECT_FALSE(page->signInButton()->isBusy());
    EXPECT_EQ(container.read(loginStateProvider).email, QStringLiteral("ada@club.com"));
    EXPECT_EQ(trail.steps, QStringList());
    EXPECT_EQ(container.read(authStateProvider) == AuthState::loggedIn, false);
}

TEST_F(LoginPageTest, RightPasswordSignsInAndAUserWithoutRoleGoesToRoleSelection) {
    registerUser(QStringLiteral("obi@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral(" obi@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    authPagesClick(page->signInButton());
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    ASSERT_TRUE(container.read(userStateProvider).has_value());
    EXPECT_EQ(trail.steps, QStringList{"go /role-select"});
}

// Waits that end at once: the sign-in's time limit runs out before the pool answers.
class AuthPagesNoWait final : public TimerSource {
public:
    QCoro::Task<void> sleep(Duration) override { co_return; }
};

TEST_F(LoginPageTest, ASignInOverItsTimeLimitShowsTheGenericErrorAndStaysSignedOut) {
    registerUser(QStringLiteral("tam@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("tam@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    TimerSource::setInstance(std::make_shared<AuthPagesNoWait>());
    authPagesClick(page->signInButton());
    waitIdle();
    TimerSource::setInstance(nullptr);
    EXPECT_EQ(page->errorMessage(), QStringLiteral("An error occurred. Please try again."));
    EXPECT_FALSE(page->signInButton()->isBusy());
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("Password-1"));
    // The pool's late answer is closed again: the client does not stay signed in behind the error.
    QList<AuthState> states;
    auto watch = container.listen(authStateProvider, [&states](const AuthState& s) { states << s; });
    for (int i = 0; i < 200 && !states.contains(AuthState::loggedIn); ++i) QTest::qWait(25);
    for (int i = 0; i < 200 && container.read(authStateProvider) != AuthState::loggedOut; ++i) QTest::qWait(25);
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);
    EXPECT_FALSE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    EXPECT_EQ(trail.steps, QStringList());
}

TEST_F(LoginPageTest, UnconfirmedAccountOpensTheCodePage) {
    cloudAuth->configure(F::amplifyConfig());
    runTask(cloudAuth->signUp(QStringLiteral("new@club.com"), QStringLiteral("Password-1"),
                              {{QStringLiteral("email"), QStringLiteral("new@club.com")}, {QStringLiteral("name"), QStringLiteral("Noa Lin")}}));
    runTask(flow->configureAmplify(container));
    open();
    type(page->emailField(), QStringLiteral("new@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    authPagesClick(page->signInButton());
    waitIdle();
    EXPECT_EQ(trail.steps, QStringList{"push /otp"});
    EXPECT_EQ(page->errorMessage(), QString());
    EXPECT_EQ(container.read(loginStateProvider).email, QStringLiteral("new@club.com"));
}

TEST_F(LoginPageTest, ClosedWhileSigningInNavigatesNowhere) {
    registerUser(QStringLiteral("kai@club.com"), QStringLiteral("Password-1"));
    open();
    type(page->emailField(), QStringLiteral("kai@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    authPagesClick(page->signInButton());
    window.reset();
    for (int i = 0; i < 200 && container.read(authStateProvider) != AuthState::loggedIn; ++i) QTest::qWait(25);
    QTest::qWait(100);
    EXPECT_EQ(trail.steps, QStringList());
}

// The registration and code pages, over the same local backend as the sign-in page.
class RegisterPagesTest : public LoginPageTest {
protected:
    template <typename P>
    P* show(P* shown, ThemeMode mode = ThemeMode::dark, QSize size = QSize(1400, 900)) {
        window.reset();
        page = nullptr;
        window = std::make_unique<AuthPagesWindow>(shown, size.width(), size.height(), mode);
        return shown;
    }
    DesktopRegisterPage* openRegister() {
        runTask(flow->configureAmplify(container));
        return show(new DesktopRegisterPage(container, *flow, trail.navigation()));
    }
    DesktopOTPPage* openCode(const QString& email = QString()) {
        return show(new DesktopOTPPage(container, *flow, trail.navigation(), email));
    }
    QString lastCode() { return QString::fromStdString(server->outbox().back().code); }
    template <typename Pred>
    void waitFor(Pred done) {
        for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(25);
        AuthPagesWindow::settle();
    }
    void enterCode(DesktopOTPPage* otp, const QString& code) {
        for (int i = 0; i < code.size(); ++i) QTest::keyClicks(otp->cells()[i], code.mid(i, 1));
    }
};

TEST(RegisterForm, TheFirstBrokenRuleIsShown) {
    struct Case { const char *name, *email, *password, *confirmation; bool terms; const char* message; };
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
        EXPECT_EQ(message, c.message ? std::optional<QString>(QString::fromUtf8(c.message)) : std::nullopt) << c.name << c.email << c.password;
    }
}

TEST_F(RegisterPagesTest, RegisterThenTheMailedCodeSignsInAndLeadsToRoleSelection) {
    auto* reg = openRegister();
    type(reg->nameField(), QStringLiteral("  Dana Whitlow "));
    type(reg->emailField(), QStringLiteral("dana@club.com"));
    type(reg->passwordField(), QStringLiteral("Strong-pass-1"));
    type(reg->confirmField(), QStringLiteral("Strong-pass-1"));
    // Enter before the terms are accepted: the banner, nothing sent.
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return);
    EXPECT_EQ(reg->errorMessage(), QStringLiteral("Please accept the terms and conditions"));
    EXPECT_TRUE(server->outbox().empty());
    authPagesClick(reg->termsBox()->box());
    EXPECT_TRUE(reg->termsBox()->value());
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return);
    EXPECT_TRUE(reg->isBusy());
    QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return); // ignored while it runs
    waitFor([&] { return !reg->isBusy(); });
    EXPECT_EQ(reg->errorMessage(), QString());
    EXPECT_EQ(trail.steps, QStringList{"push /otp"});
    ASSERT_EQ(server->outbox().size(), 1u);
    EXPECT_EQ(container.read(loginStateProvider).email, QStringLiteral("dana@club.com"));

    // The code page, opened without an address, takes the registration's.
    trail.steps.clear();
    auto* otp = openCode();
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to dana@club.com"));
    enterCode(otp, lastCode()); // the sixth digit starts the verification
    EXPECT_TRUE(otp->isVerifying());
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    ASSERT_TRUE(container.read(userStateProvider).has_value());
    EXPECT_EQ(container.read(userStateProvider)->email, QStringLiteral("dana@club.com"));
    EXPECT_EQ(trail.steps, QStringList{"go /role-select"});
}

TEST_F(RegisterPagesTest, ThePoolsRefusalsAreShownAndATakenAddressKeepsItsAccount) {
    registerUser(QStringLiteral("taken@club.com"), QStringLiteral("Password-1"));
    auto* reg = openRegister();
    type(reg->nameField(), QStringLiteral("Ada Obi"));
    type(reg->emailField(), QStringLiteral("d@")); // passes the form, refused by the pool
    type(reg->passwordField(), QStringLiteral("Password-2"));
    type(reg->confirmField(), QStringLiteral("Password-2"));
    authPagesClick(reg->termsBox()->box());
    authPagesClick(reg->createButton());
    waitFor([&] { return !reg->isBusy(); });
    EXPECT_EQ(reg->errorMessage(), QStringLiteral("Username should be an email."));
    EXPECT_EQ(reg->emailField()->text(), QStringLiteral("d@"));
    EXPECT_EQ(trail.steps, QStringList());
    // An address that already has an account: the pool's "already registered" answer, nothing
    // mailed, and the account's own password still signs in.
    const size_t mailed = server->outbox().size();
    const QString taken = QStringLiteral("An account with the given email already exists.");
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light})
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            reg = show(new DesktopRegisterPage(container, *flow, trail.navigation()), mode, size);
            type(reg->nameField(), QStringLiteral("Ada Obi"));
            type(reg->emailField(), QStringLiteral("taken@club.com"));
            type(reg->passwordField(), QStringLiteral("Password-2"));
            type(reg->confirmField(), QStringLiteral("Password-2"));
            authPagesClick(reg->termsBox()->box());
            authPagesClick(reg->createButton());
            waitFor([&] { return !reg->isBusy(); });
            EXPECT_EQ(reg->errorMessage(), taken);
            EXPECT_TRUE(reg->findChild<DesktopAuthErrorBanner*>()->isVisible());
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("register_taken_%1_%2x%3")
                                                             .arg(mode == ThemeMode::dark ? "dark" : "light")
                                                             .arg(size.width())
                                                             .arg(size.height()));
        }
    EXPECT_EQ(trail.steps, QStringList());
    EXPECT_EQ(server->outbox().size(), mailed);
    EXPECT_TRUE(runTask(cloudAuth->signIn(QStringLiteral("taken@club.com"), QStringLiteral("Password-1"))).isSignedIn);
}

TEST_F(RegisterPagesTest, APasswordHeldForAnotherAddressNeverSignsIn) {
    runTask(flow->configureAmplify(container));
    runTask(flow->signUp(container, QStringLiteral("first@club.com"), QStringLiteral("First"), QStringLiteral("First-pass-1")));
    // Someone else registers outside this flow; their code is confirmed on the code page.
    runTask(cloudAuth->signUp(QStringLiteral("second@club.com"), QStringLiteral("Second-pass-1"),
                              {{QStringLiteral("email"), QStringLiteral("second@club.com")}, {QStringLiteral("name"), QStringLiteral("Second")}}));
    auto* otp = openCode(QStringLiteral("second@club.com"));
    enterCode(otp, lastCode());
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_NE(container.read(authStateProvider), AuthState::loggedIn);
    EXPECT_FALSE(container.read(userStateProvider).has_value());
}

TEST_F(RegisterPagesTest, CellsPastedCodesWrongCodesAndTheResentCode) {
    runTask(flow->configureAmplify(container));
    runTask(flow->signUp(container, QStringLiteral("lin@club.com"), QStringLiteral("Noa Lin"), QStringLiteral("Strong-pass-1")));
    const QString first = lastCode();
    auto* otp = openCode(QStringLiteral("lin@club.com"));
    auto cells = otp->cells();
    // No cell has the focus at first; letters are dropped, a full cell keeps its digit.
    for (auto* cell : cells) EXPECT_FALSE(cell->hasFocus());
    QTest::keyClicks(cells[0], QStringLiteral("a"));
    EXPECT_EQ(cells[0]->text(), QString());
    QTest::keyClicks(cells[0], QStringLiteral("4"));
    EXPECT_TRUE(cells[1]->hasFocus());
    QTest::keyClicks(cells[0], QStringLiteral("5"));
    EXPECT_EQ(cells[0]->text(), QStringLiteral("4"));
    QTest::keyClicks(cells[1], QStringLiteral("2"));
    QTest::keyClicks(cells[2], QStringLiteral("7"));
    // Deleting the digit of cell 2 moves back to cell 1.
    cells[2]->setFocus();
    QTest::keyClick(cells[2], Qt::Key_Backspace);
    EXPECT_TRUE(cells[1]->hasFocus());
    QTest::keyClick(otp->verifyButton(), Qt::Key_Return);
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Please enter the 6-digit code"));

    // A pasted wrong code fills the row, is refused by the pool and stays in the cells.
    const QString wrong = first == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    QGuiApplication::clipboard()->setText(wrong.left(3) + QStringLiteral(" ") + wrong.mid(3));
    cells[3]->setFocus();
    QTest::keyClick(cells[3], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(otp->code(), wrong);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_FALSE(otp->errorMessage().isEmpty());
    EXPECT_EQ(otp->code(), wrong);

    // A resent code replaces the first: the first no longer works, the new one does.
    authPagesClick(otp->resendButton());
    EXPECT_TRUE(otp->isResending());
    waitFor([&] { return !otp->isResending(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    const QString second = lastCode();
    QGuiApplication::clipboard()->setText(first);
    QTest::keyClick(cells[0], Qt::Key_V, Qt::ControlModifier);
    waitFor([&] { return !otp->isVerifying(); });
    if (first != second) {
        EXPECT_FALSE(otp->errorMessage().isEmpty());
    }
    QGuiApplication::clipboard()->setText(second);
    QTest::keyClick(cells[0], Qt::Key_V, Qt::ControlModifier);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
}

TEST_F(RegisterPagesTest, ASignInCodeIsAnsweredOnTheCodePageAndSignsIn) {
    const std::string id = "6a000000-0000-4000-8000-00000000006a";
    insertUser(id, "zoe", 2);
    server->putUserWithSignInCode(id, "zoe@example.com", "Password-1");
    runTask(flow->configureAmplify(container));
    open();
    type(page->emailField(), QStringLiteral("zoe@example.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    authPagesClick(page->signInButton());
    waitIdle();
    ASSERT_EQ(trail.steps, QStringList{"go /otp"});
    ASSERT_EQ(server->outbox().back().purpose, "sign_in");
    EXPECT_NE(container.read(authStateProvider), AuthState::loggedIn);
    trail.steps.clear();

    auto* otp = openCode();
    auto snackbar = [this] {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->message() : QString();
    };
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to zoe@example.com"));
    // A wrong code: the pool's refusal, the digits kept, still signed out.
    const QString first = lastCode();
    const QString wrong = first == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    enterCode(otp, wrong);
    waitFor([&] { return !otp->isVerifying(); });
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    EXPECT_EQ(otp->code(), wrong);
    EXPECT_NE(container.read(authStateProvider), AuthState::loggedIn);
    EXPECT_EQ(trail.steps, QStringList());

    // Resending starts the sign-in again: a new challenge and a new code.
    const size_t mails = server->outbox().size();
    authPagesClick(otp->resendButton());
    EXPECT_TRUE(otp->isResending());
    waitFor([&] { return !otp->isResending(); });
    EXPECT_EQ(otp->errorMessage(), QString());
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
    EXPECT_EQ(trail.steps, QStringList{"go /home"});
    EXPECT_EQ(snackbar(), QStringLiteral("Logged in successfully"));
    EXPECT_TRUE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
}

TEST_F(RegisterPagesTest, WithoutAnAddressTheCodePageSaysSo) {
    auto* otp = openCode();
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to your email"));
    enterCode(otp, QStringLiteral("123456"));
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Session expired. Please login again."));
    EXPECT_FALSE(otp->isVerifying());
    authPagesClick(otp->resendButton());
    EXPECT_EQ(otp->errorMessage(), QStringLiteral("Email not found. Please try again."));
    EXPECT_FALSE(otp->isResending());
    // The page follows the login state's address.
    container.notifier(loginStateProvider).saveEmail(QStringLiteral("late@club.com"));
    EXPECT_EQ(otp->leadText(), QStringLiteral("Enter the 6-digit code sent to late@club.com"));
    QTest::keyClick(otp, Qt::Key_Escape);
    EXPECT_EQ(trail.steps, QStringList{"pop"});
}

// The reset and new-password pages; the backend's clock can be moved on to let codes expire.
class ResetPagesTest : public RegisterPagesTest {
protected:
    ResetPagesTest() {
        serverOptions.clock = [this] { return QDateTime::currentSecsSinceEpoch() + skew.load(); };
    }
    DesktopResetPasswordPage* openReset(const QString& email, ThemeMode mode = ThemeMode::dark, QSize size = QSize(1400, 900)) {
        runTask(flow->configureAmplify(container));
        return show(new DesktopResetPasswordPage(*cloudAuth, trail.navigation(), email), mode, size);
    }
    DesktopConfirmPasswordPage* openNewPassword(ThemeMode mode = ThemeMode::dark, QSize size = QSize(1400, 900)) {
        return show(new DesktopConfirmPasswordPage(container, *flow, trail.navigation()), mode, size);
    }
    // The newest code mailed to an address for a forgotten password.
    QString resetCode(const std::string& email) {
        const auto box = server->outbox();
        for (auto it = box.rbegin(); it != box.rend(); ++it)
            if (it->email == email && it->purpose == "forgot_password") return QString::fromStdString(it->code);
        return QString();
    }
    QString snackbar() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->message() : QString();
    }
    // A code that is not the given one.
    static QString otherCode(const QString& code) { return code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"); }
    std::atomic<int64_t> skew{0};
};

TEST_F(ResetPagesTest, ForgotThenTheMailedCodeSetsANewPasswordThatSignsIn) {
    registerUser(QStringLiteral("ada@club.com"), QStringLiteral("Password-1"));
    // Someone is signed in on this machine: the reset signs them out.
    runTask(flow->signIn(container, QStringLiteral("ada@club.com"), QStringLiteral("Password-1")));
    ASSERT_TRUE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    auto* reset = openReset(QStringLiteral("ada@club.com"));
    QStringList texts = test::visibleLabelTexts(reset);
    for (const char* t : {"STEP 03 · FORGOT PASSWORD", "Reset your password.", "Enter the email on your account to receive a reset code.", "EMAIL"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(reset->emailField()->text(), QStringLiteral("ada@club.com"));
    EXPECT_FALSE(reset->codeField()->isVisibleTo(reset));

    // Enter in the e-mail field sends the code; a second Enter while it runs sends nothing more.
    const size_t mailed = server->outbox().size();
    QTest::keyClick(reset->emailField()->input(), Qt::Key_Return);
    EXPECT_TRUE(reset->isBusy());
    EXPECT_TRUE(reset->sendButton()->isBusy());
    QTest::keyClick(reset->emailField()->input(), Qt::Key_Return);
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(server->outbox().size(), mailed + 1);
    EXPECT_TRUE(reset->isCodeSent());
    EXPECT_EQ(snackbar(), QStringLiteral("Reset code sent to your email"));
    texts = test::visibleLabelTexts(reset);
    for (const char* t : {"STEP 03 · RESET PASSWORD", "Set a new password.", "Enter the code from your email and choose a new password.", "RESET CODE",
                          "NEW PASSWORD"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(reset->emailField()->isVisibleTo(reset));
    EXPECT_TRUE(reset->codeField()->input()->hasFocus());
    EXPECT_EQ(reset->passwordField()->input()->placeholderText(), FormValidators::passwordRuleHint());

    // The code pasted with a space in it; Enter moves on to the new password.
    const QString code = resetCode("ada@club.com");
    ASSERT_EQ(code.size(), 6);
    QGuiApplication::clipboard()->setText(code.left(3) + QStringLiteral(" ") + code.mid(3) + QStringLiteral("\n"));
    QTest::keyClick(reset->codeField()->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(reset->codeField()->text(), code);
    QTest::keyClicks(reset->codeField()->input(), QStringLiteral("7a"));
    EXPECT_EQ(reset->codeField()->text(), code); // six digits at most, letters dropped
    QTest::keyClick(reset->codeField()->input(), Qt::Key_Return);
    EXPECT_TRUE(reset->passwordField()->input()->hasFocus());
    // A password the rule refuses: the banner, the typed texts stay, nothing sent.
    QTest::keyClicks(reset->passwordField()->input(), QStringLiteral("new-pass-12"));
    QTest::keyClick(reset->passwordField()->input(), Qt::Key_Return);
    EXPECT_EQ(reset->errorMessage(), *FormValidators::passwordRule(QStringLiteral("x")));
    EXPECT_EQ(reset->codeField()->text(), code);
    EXPECT_EQ(reset->passwordField()->text(), QStringLiteral("new-pass-12"));
    type(reset->passwordField(), QStringLiteral("New-pass-12"));
    QTest::keyClick(reset->passwordField()->input(), Qt::Key_Return);
    EXPECT_TRUE(reset->resetButton()->isBusy());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QString());
    EXPECT_EQ(trail.steps, QStringList{"go /login"});
    EXPECT_EQ(snackbar(), QStringLiteral("Password reset successfully!"));
    EXPECT_FALSE(runTask(cloudAuth->fetchAuthSession(false)).isSignedIn);
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);

    // The sign-in page takes the new password; the old one no longer works.
    trail.steps.clear();
    open();
    type(page->emailField(), QStringLiteral("ada@club.com"));
    type(page->passwordField(), QStringLiteral("Password-1"));
    authPagesClick(page->signInButton());
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString::fromLatin1(kSignInCredentialsText));
    type(page->passwordField(), QStringLiteral("New-pass-12"));
    authPagesClick(page->signInButton());
    waitIdle();
    EXPECT_EQ(page->errorMessage(), QString());
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
    EXPECT_EQ(trail.steps, QStringList{"go /role-select"});
}

TEST_F(ResetPagesTest, BadAddressesWrongAndExpiredCodesAndTheResentCode) {
    registerUser(QStringLiteral("obi@club.com"), QStringLiteral("Password-1"));
    auto* reset = openReset(QString());
    EXPECT_EQ(reset->emailField()->text(), QString());
    for (const char* email : {"", "   ", "obi.club.com"}) {
        type(reset->emailField(), QString::fromLatin1(email));
        authPagesClick(reset->sendButton());
        EXPECT_EQ(reset->errorMessage(), QStringLiteral("Please enter a valid email")) << email;
        EXPECT_EQ(reset->emailField()->text(), QString::fromLatin1(email));
        EXPECT_FALSE(reset->isBusy());
    }
    type(reset->emailField(), QStringLiteral(" obi@club.com "));
    authPagesClick(reset->sendButton());
    waitFor([&] { return !reset->isBusy(); });
    ASSERT_TRUE(reset->isCodeSent());
    EXPECT_EQ(reset->errorMessage(), QString());
    const QString first = resetCode("obi@club.com");

    // No code: the banner; a wrong code: the pool's message, the typed texts kept.
    type(reset->passwordField(), QStringLiteral("New-pass-12"));
    authPagesClick(reset->resetButton());
    EXPECT_EQ(reset->errorMessage(), QStringLiteral("Please enter the reset code"));
    type(reset->codeField(), otherCode(first));
    authPagesClick(reset->resetButton());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    EXPECT_EQ(reset->codeField()->text(), otherCode(first));
    EXPECT_EQ(reset->passwordField()->text(), QStringLiteral("New-pass-12"));
    // The right code an hour and more later has expired.
    skew = 3601;
    type(reset->codeField(), first);
    authPagesClick(reset->resetButton());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    EXPECT_EQ(trail.steps, QStringList());

    // Resend: nothing without an address; with it, a new code (the reset button shows the wait).
    const size_t mailed = server->outbox().size();
    reset->emailField()->setText(QStringLiteral("  "));
    authPagesClick(reset->resendButton());
    EXPECT_FALSE(reset->isBusy());
    reset->emailField()->setText(QStringLiteral("obi@club.com"));
    authPagesClick(reset->resendButton());
    EXPECT_TRUE(reset->resetButton()->isBusy());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(server->outbox().size(), mailed + 1);
    EXPECT_EQ(reset->errorMessage(), QString());
    EXPECT_EQ(snackbar(), QStringLiteral("Verification code resent to your email"));
    type(reset->codeField(), resetCode("obi@club.com"));
    authPagesClick(reset->resetButton());
    waitFor([&] { return !reset->isBusy(); });
    EXPECT_EQ(reset->errorMessage(), QString());
    EXPECT_EQ(trail.steps, QStringList{"go /login"});
    EXPECT_NO_THROW(runTask(cloudAuth->signIn(QStringLiteral("obi@club.com"), QStringLiteral("New-pass-12"))));
}

TEST_F(ResetPagesTest, BackChipEscapeAndBackToSignIn) {
    auto* reset = openReset(QStringLiteral("a@b.co"));
    ASSERT_TRUE(reset->frame()->backChip());
    authPagesClick(reset->frame()->backChip());
    QTest::keyClick(reset, Qt::Key_Escape);
    authPagesClick(reset->signInButton());
    EXPECT_EQ(trail.steps, (QStringList{"pop", "pop", "go /login"}));
    // The new-password page has no way back: Escape stays.
    trail.steps.clear();
    auto* fresh = openNewPassword();
    EXPECT_FALSE(fresh->frame()->backChip());
    QTest::keyClick(fresh, Qt::Key_Escape);
    EXPECT_EQ(trail.steps, QStringList());
}

TEST_F(ResetPagesTest, OnePasswordRuleOnEveryForm) {
    // As typed into the reset page's new password and the new-password page (both fields).
    struct Case { const char* password; const char* message; };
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
    authPagesClick(reset->sendButton());
    waitFor([&] { return !reset->isBusy(); });
    ASSERT_TRUE(reset->isCodeSent()); // an unknown address is answered like any other
    type(reset->codeField(), QStringLiteral("123456"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        type(reset->passwordField(), QString::fromUtf8(c.password));
        authPagesClick(reset->resetButton());
        waitFor([&] { return !reset->isBusy(); });
        if (c.message) EXPECT_EQ(reset->errorMessage(), QString::fromUtf8(c.message));
        else EXPECT_EQ(reset->errorMessage(), QStringLiteral("Invalid verification code provided, please try again."));
    }
    auto* fresh = openNewPassword();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        type(fresh->passwordField(), QString::fromUtf8(c.password));
        type(fresh->confirmField(), QString::fromUtf8(c.password));
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return);
        waitFor([&] { return !fresh->isBusy(); });
        // Accepted by the rule, the pool is asked (and has no pending sign-in here).
        if (c.message) EXPECT_EQ(fresh->errorMessage(), QString::fromUtf8(c.message));
        else EXPECT_NE(fresh->errorMessage(), QString::fromUtf8(rule));
    }
    EXPECT_EQ(trail.steps, QStringList());
}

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
        ASSERT_EQ(r.size(), 4);
        EXPECT_EQ(r[0], (PasswordRequirement{"AT LEAST 8 CHARACTERS", c.length})) << c.password;
        EXPECT_EQ(r[1], (PasswordRequirement{"CONTAINS A NUMBER", c.number})) << c.password;
        EXPECT_EQ(r[2], (PasswordRequirement{"CONTAINS UPPERCASE LETTER", c.upper})) << c.password;
        EXPECT_EQ(r[3], (PasswordRequirement{"CONTAINS LOWERCASE LETTER", c.lower})) << c.password;
        // Every line met is exactly what the rule accepts.
        const bool all = c.length && c.number && c.upper && c.lower;
        EXPECT_EQ(all, !FormValidators::passwordRule(text).has_value()) << c.password;
    }
}

TEST_F(ResetPagesTest, AnAdministratorsAccountSetsItsPasswordAndGoesOn) {
    struct Case { const char* id; const char* name; int role; const char* landing; };
    const Case cases[] = {{"5a000000-0000-4000-8000-00000000005a", "mia", 2, "go /home"},
                          {"5b000000-0000-4000-8000-00000000005b", "ivo", 4, "go /admin"}};
    runTask(flow->configureAmplify(container));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string email = std::string(c.name) + "@example.com";
        insertUser(c.id, c.name, c.role);
        server->putUserWithTemporaryPassword(c.id, email, "Temp-pass-1");
        // The sign-in page opens the new-password page for such an account.
        trail.steps.clear();
        open();
        type(page->emailField(), QString::fromStdString(email));
        type(page->passwordField(), QStringLiteral("Temp-pass-1"));
        authPagesClick(page->signInButton());
        waitIdle();
        ASSERT_EQ(trail.steps, QStringList{"push /confirm-new-password"});
        trail.steps.clear();

        auto* fresh = openNewPassword(c.role == 4 ? ThemeMode::light : ThemeMode::dark);
        QStringList texts = test::visibleLabelTexts(fresh);
        for (const char* t : {"STEP 04 · NEW PASSWORD", "Set your new password.",
                              "Your account was created by an admin. Pick a secure password to continue.", "NEW PASSWORD",
                              "CONFIRM PASSWORD", "PASSWORD REQUIREMENTS", "AT LEAST 8 CHARACTERS"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
        // The list follows the typing; Enter in the first field moves to the confirmation.
        type(fresh->passwordField(), QStringLiteral("chosen-pass"));
        EXPECT_EQ(fresh->shownRequirements(), DesktopConfirmPasswordPage::requirements(QStringLiteral("chosen-pass")));
        EXPECT_TRUE(fresh->shownRequirements()[0].met);
        EXPECT_FALSE(fresh->shownRequirements()[2].met);
        QTest::keyClick(fresh->passwordField()->input(), Qt::Key_Return);
        EXPECT_TRUE(fresh->confirmField()->input()->hasFocus());
        QTest::keyClicks(fresh->confirmField()->input(), QStringLiteral("chosen-pass"));
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return);
        EXPECT_EQ(fresh->errorMessage(), *FormValidators::passwordRule(QStringLiteral("x")));
        type(fresh->passwordField(), QStringLiteral("Chosen-pass-2"));
        EXPECT_EQ(fresh->shownRequirements(), DesktopConfirmPasswordPage::requirements(QStringLiteral("Chosen-pass-2")));
        type(fresh->confirmField(), QStringLiteral("Chosen-pass-3"));
        authPagesClick(fresh->setButton());
        EXPECT_EQ(fresh->errorMessage(), QStringLiteral("Passwords do not match"));
        EXPECT_EQ(fresh->confirmField()->text(), QStringLiteral("Chosen-pass-3"));
        type(fresh->confirmField(), QStringLiteral("Chosen-pass-2"));
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return);
        EXPECT_TRUE(fresh->isBusy());
        EXPECT_TRUE(fresh->setButton()->isBusy());
        QTest::keyClick(fresh->confirmField()->input(), Qt::Key_Return); // no second confirmation
        waitFor([&] { return !fresh->isBusy(); });
        EXPECT_EQ(fresh->errorMessage(), QString());
        EXPECT_EQ(snackbar(), QStringLiteral("Password set successfully!"));
        EXPECT_EQ(trail.steps, QStringList{QString::fromLatin1(c.landing)});
        ASSERT_TRUE(container.read(userStateProvider).has_value());
        EXPECT_EQ(container.read(userStateProvider)->id, QString::fromLatin1(c.id));
        runTask(flow->signOut(container));
        // The chosen password signs in from now on, without the extra step.
        EXPECT_TRUE(runTask(cloudAuth->signIn(QString::fromStdString(email), QStringLiteral("Chosen-pass-2"))).isSignedIn);
        runTask(cloudAuth->signOut());
    }
}

TEST_F(ResetPagesTest, SnapshotsBothThemesAndSizes) {
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        for (const auto& [w, h] : {std::pair{1400, 900}, std::pair{1024, 768}, std::pair{420, 780}}) {
            const QString suffix = QStringLiteral("%1_%2x%3").arg(mode == ThemeMode::dark ? "dark" : "light").arg(w).arg(h);
            auto* reset = openReset(QStringLiteral("dana.club.com"), mode, QSize(w, h));
            authPagesClick(reset->sendButton());
            AuthPagesWindow::settle();
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("reset_email_") + suffix);
            // The second step, for an address the pool does not know (answered like any other).
            type(reset->emailField(), QStringLiteral("dana-%1@club.com").arg(w));
            authPagesClick(reset->sendButton());
            waitFor([&] { return !reset->isBusy(); });
            EXPECT_TRUE(reset->isCodeSent());
            type(reset->codeField(), QStringLiteral("4821"));
            type(reset->passwordField(), QStringLiteral("secret"));
            authPagesClick(reset->resetButton());
            SnackbarMessenger::of(reset)->hideCurrent();
            AuthPagesWindow::settle();
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("reset_code_") + suffix);
            auto* fresh = openNewPassword(mode, QSize(w, h));
            type(fresh->passwordField(), QStringLiteral("Chosen1"));
            // Scrolled down to the button, as the user would on a short window.
            fresh->findChild<QScrollArea*>()->ensureWidgetVisible(fresh->setButton());
            AuthPagesWindow::settle();
            kv::test::saveSnapshot(window->window.get(), QStringLiteral("new_password_") + suffix);
        }
    }
}

TEST(AuthPagesSnapshots, BothThemesAndSizes) {
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        // The two desktop sizes and a phone-size window (narrow layout, larger labels).
        for (const auto& [w, h] : {std::pair{1400, 900}, std::pair{1024, 768}, std::pair{420, 780}}) {
            const QString suffix = QStringLiteral("%1_%2x%3").arg(mode == ThemeMode::dark ? "dark" : "light").arg(w).arg(h);
            AuthPagesTrail trail;
            {
                AuthPagesWindow win(new DesktopWelcomePage(trail.navigation()), w, h, mode);
                kv::test::saveSnapshot(win.window.get(), QStringLiteral("welcome_") + suffix);
            }
            {
                ProviderContainer container;
                CloudAuth auth(std::make_shared<InMemorySecureStore>());
                CloudStorage storage(auth);
                AuthFlow flow(auth, storage);
                auto* page = new DesktopLoginPage(container, flow, trail.navigation());
                AuthPagesWindow win(page, w, h, mode);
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
                page->submit();
                AuthPagesWindow::settle();
                kv::test::saveSnapshot(win.window.get(), QStringLiteral("register_") + suffix);
                container.notifier(loginStateProvider).saveEmail(QStringLiteral("dana@club.com"));
                auto* otp = new DesktopOTPPage(container, flow, trail.navigation(), QString());
                AuthPagesWindow codeWin(otp, w, h, mode);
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
