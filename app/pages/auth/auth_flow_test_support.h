/*
 * Runs the auth pages against a real test server and records their navigation instead of following
 * it. SetUp points the flavor configuration at the server, then builds CloudAuth, CloudStorage and
 * AuthFlow, the later ones holding references to the earlier. A test usually registers a user,
 * opens a page, types or clicks, waits on the event loop and then reads the recorded steps. The
 * fixtures form a chain, so the reset tests can also use the sign-in and registration helpers.
 * Pages refer to the container, flow and navigator, so a window must go before any of these is
 * replaced.
 */
#pragma once
// Test fixtures: the sign-in, registration and reset pages over the local backend, and where they asked to go.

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
#include "platform/testing/widget_actions.h"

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

namespace kv::test {

// Where the pages asked to go.
struct AuthPagesTrail {
    RecordingNavigator navigator;
    // An alias of the navigator's own list: clearing steps between two checks also clears what the
    // navigator has recorded.
    QStringList& steps = navigator.trail;
    KvNavigator& navigation() { return navigator; }
};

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
        // The configuration set next has a "dev" entry and no other, so the flavor has to match
        // it.
        F::setCurrentFlavor(Flavor::dev);
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", server->graphqlUrl().toStdString()}, {"amplify", amplify}}}});
        Graph::clearClient();
        // The in-memory store keeps test sign-ins out of the machine's own secret store. Storage
        // and flow are built on *cloudAuth, so a test that swaps it must rebuild all three.
        cloudAuth = std::make_unique<CloudAuth>(std::make_shared<InMemorySecureStore>());
        storage = std::make_unique<CloudStorage>(*cloudAuth);
        flow = std::make_unique<AuthFlow>(*cloudAuth, *storage);
    }
    void TearDown() override {
        // The page goes first, while the flow and container it refers to are still alive.
        window.reset();
        AuthSessionSource::setInstance(nullptr);
        Graph::clearClient();
        F::setConfiguration(std::nullopt);
        DevServerTest::TearDown();
    }
    void registerUser(const QString& email, const QString& password) {
        // Sign-up needs the configured client, so this comes before the flow itself is configured
        // below.
        cloudAuth->configure(F::amplifyConfig());
        runTask(cloudAuth->signUp(email, password, {{QStringLiteral("email"), email}, {QStringLiteral("name"), QStringLiteral("Ada Obi")}}));
        // Takes the newest mail, which is this sign-up's as long as nothing else is mailed in
        // between; the outbox must not be empty here.
        runTask(cloudAuth->confirmSignUp(email, QString::fromStdString(server->outbox().back().code)));
        runTask(flow->configureAmplify(container));
    }
    DesktopLoginPage* open(int w = 1400, int h = 900, ThemeMode mode = ThemeMode::dark) {
        // Closing the old window first makes the previous page pointer invalid, so tests must use
        // the new one.
        window.reset();
        page = new DesktopLoginPage(container, *flow, trail.navigation());
        window = std::make_unique<AuthPagesWindow>(page, w, h, mode);
        return page;
    }
    // Waits (on the event loop) until the sign-in has finished.
    void waitIdle() {
        // Polls up to 400 times 25 ms, about 10 seconds, and then returns without failing; the
        // checks that follow have to notice a request that never ended.
        for (int i = 0; i < 400 && page->isBusy(); ++i) QTest::qWait(25);
        AuthPagesWindow::settle();
    }
    void type(DesktopAuthTextField* f, const QString& text) {
        // Real key events go to the line edit, so the text passes through the same handling as a
        // user's typing and replaces what was there.
        f->input()->setFocus();
        f->input()->clear();
        QTest::keyClicks(f->input(), text);
    }

    // Members are destroyed in reverse order: the window with its page first, the container last,
    // so nothing outlives what it refers to.
    ProviderContainer container;
    std::unique_ptr<CloudAuth> cloudAuth;
    std::unique_ptr<CloudStorage> storage;
    std::unique_ptr<AuthFlow> flow;
    AuthPagesTrail trail;
    DesktopLoginPage* page = nullptr;
    std::unique_ptr<AuthPagesWindow> window;
};

// The registration and code pages, over the same local backend as the sign-in page.
class RegisterPagesTest : public LoginPageTest {
protected:
    // Shows a page the caller has already built. The page member is cleared because it pointed
    // into the old window, so waitIdle cannot be used after this; waitFor takes its place.
    template <typename P>
    P* show(P* shown, ThemeMode mode = ThemeMode::dark, QSize size = QSize(1400, 900)) {
        window.reset();
        page = nullptr;
        window = std::make_unique<AuthPagesWindow>(shown, size.width(), size.height(), mode);
        return shown;
    }
    DesktopRegisterPage* openRegister() {
        // openCode does not configure the flow, so a test that starts there and needs the backend
        // has to configure it beforehand.
        runTask(flow->configureAmplify(container));
        return show(new DesktopRegisterPage(container, *flow, trail.navigation()));
    }
    DesktopOTPPage* openCode(const QString& email = QString()) {
        return show(new DesktopOTPPage(container, *flow, trail.navigation(), email));
    }
    QString lastCode() { return QString::fromStdString(server->outbox().back().code); }
    // Ends as soon as the condition holds or after about 10 seconds, without reporting which of
    // the two it was.
    template <typename Pred>
    void waitFor(Pred done) {
        for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(25);
        AuthPagesWindow::settle();
    }
    void enterCode(DesktopOTPPage* otp, const QString& code) {
        // Types one character into each cell, so the code must not be longer than the row of
        // cells.
        for (int i = 0; i < code.size(); ++i) QTest::keyClicks(otp->cells()[i], code.mid(i, 1));
    }
};

// The reset and new-password pages; the backend's clock can be moved on to let codes expire.
class ResetPagesTest : public RegisterPagesTest {
protected:
    ResetPagesTest() {
        // Set in the constructor so that it is in place before SetUp runs. The offset is read on
        // each call: storing 3600 in skew moves the clock on by an hour at once.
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
        // Walks from the newest mail back and matches the purpose too, since a sign-up code for
        // the same address may be in the box. The result is empty when nothing matches.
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
    // Seconds added to the real time. Atomic, so the clock may be read from another thread than
    // the one that sets it.
    std::atomic<int64_t> skew{0};
};

} // namespace kv::test
