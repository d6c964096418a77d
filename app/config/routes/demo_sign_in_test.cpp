// The demo coach of the run script signs in on the sign-in page with the printed password, the
// real router lands on the home page, and the sidebar's Sessions leads to a session's details.
#include "app/config/routes/routes_config.h"

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/pages/auth/auth_pages.h"
#include "app/pages/sessions/desktop/components/macos_sessions_list.h"
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/pages/sessions/desktop/macos_sessions_page.h"
#include "app/pages/shells/app_shell.h"
#include "app/pages/shells/desktop_sidebar.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "devserver/demo_data.h"
#include "devserver/demo_users.h"
#include "devserver/test_support.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/router/router_view.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Completes at once with default flag states, so the test needs no flag lookup.
QCoro::Task<FlagStates> demoSignInFlags(Ref) { co_return FlagStates{}; }

using DemoSignInTest = devserver::test::DevServerTest;

TEST_F(DemoSignInTest, TheDemoCoachSignsInAndLandsOnHome) {
    QTemporaryDir dir;
    ASSERT_TRUE(devserver::seedDemoData(*server));
    // The passwords are taken from the call that sets up the users, so the test types what was
    // really set and holds no copy of its own.
    const devserver::DemoPasswords passwords = devserver::ensureDemoUsers(*server, dir.path());
    // Flavor and configuration come first, then the client is cleared, so that none built for
    // another endpoint is carried into this test.
    F::setCurrentFlavor(Flavor::dev);
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", server->graphqlUrl().toStdString()}, {"amplify", amplifyDocument()}}}});
    Graph::clearClient();
    // These three stand outside the inner block so that they outlive the container, router and
    // view, which use them. The in-memory store starts empty, which is why no earlier session is
    // found.
    CloudAuth auth(std::make_shared<InMemorySecureStore>());
    CloudStorage storage(auth);
    AuthFlow flow(auth, storage);
    flow.install();
    {
        ProviderContainer container;
        // The override has to be in place before the provider is first read. Running the future to
        // its end here means the flags are settled before the router is built.
        container.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&demoSignInFlags, Lifetime::keepAlive));
        test::runTask(container.future(flagStatesProvider));
        std::shared_ptr<GoRouter> router = container.read(routerProvider);
        // The callback is empty on purpose: the variable just keeps a subscription to the provider
        // open until the block ends.
        ProviderSubscription refresh = container.listen(authRefreshProvider, [](const int&) {});
        RouterView view(*router);
        view.resize(1400, 900);
        view.show();
        // The start-up sequence finds no session: the welcome page.
        ASSERT_TRUE(test::waitUntil([&] { return container.read(authStateProvider) == AuthState::loggedOut; }, 10000));
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/welcome"); }, 5000)) << router->location().toStdString();
        router->push(QStringLiteral("/login"));
        ASSERT_TRUE(test::waitUntil([&] { return view.currentContentWidget() && view.currentContentWidget()->objectName() == "DesktopLoginPage"; }));
        // The route's page signs in through the installed flow; this one is the same page over
        // the test's own flow and router.
        AuthNavigation navigation{[r = router.get()](const QString& l) { r->push(l); }, [r = router.get()](const QString& l) { r->go(l); },
                                  [r = router.get()] { r->pop(); }};
        // The page has no parent, so the test owns it and deletes it below, while the container,
        // flow and router it uses still exist.
        auto* page = new DesktopLoginPage(container, flow, navigation);
        page->resize(1400, 900);
        page->show();
        QTest::keyClicks(page->emailField()->input(), QString::fromLatin1(devserver::demoCoachEmail));
        QTest::keyClicks(page->passwordField()->input(), QString::fromStdString(passwords.coach));
        // Return submits the form. The page must be busy by the time this call returns, or the
        // wait below would end before the sign-in has begun.
        QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return !page->isBusy(); }, 20000));
        EXPECT_EQ(page->errorMessage(), QString());
        EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
        // Stops the test when no user is set, since the next line dereferences the value.
        ASSERT_TRUE(container.read(userStateProvider).has_value());
        EXPECT_EQ(container.read(userStateProvider)->role_id, 2);
        // Checked without a wait: the navigation has to be done by the time the page stops being
        // busy.
        EXPECT_EQ(router->location(), QStringLiteral("/home"));
        delete page;

        // Sessions in the sidebar, then the newest session's row.
        auto* shell = view.findChild<AppShell*>();
        ASSERT_NE(shell, nullptr);
        // Guards the index below, as tile 1 exists only with two tiles or more.
        ASSERT_GE(shell->sidebar()->tiles().size(), 2);
        QTest::mouseClick(shell->sidebar()->tiles()[1], Qt::LeftButton);
        SessionsPage* sessions = nullptr;
        // Each poll looks the page up again, because the content widget changes with the
        // navigation. The conditions run from left to right, so the table is not touched before it
        // exists, and the wait ends only once there is a row to click.
        ASSERT_TRUE(test::waitUntil([&] {
            sessions = qobject_cast<SessionsPage*>(view.currentContentWidget());
            return sessions && sessions->page()->table() && sessions->page()->table()->rowCount() > 0;
        }, 15000));
        EXPECT_EQ(router->location(), QStringLiteral("/sessions"));
        MacOSSessionsList* table = sessions->page()->table();
        // The click goes to the canvas, so the row's rectangle has to be in canvas coordinates.
        QTest::mouseClick(table->canvas(), Qt::LeftButton, {}, table->rowRect(0).center());
        MacOSSessionDetailsPage* details = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            details = qobject_cast<MacOSSessionDetailsPage*>(view.currentContentWidget());
            // Finding the page is not enough; it must also have switched to its content view.
            return details && details->view() == MacOSSessionDetailsPage::View::content;
        }, 15000));
        // Row 0 was clicked, so the location must end in the id of the first shown session.
        EXPECT_EQ(router->location(), QStringLiteral("/sessions/details/") + *sessions->page()->shownSessions()[0].id);
    }
    // Runs after the block has destroyed the view, router and container, but while flow, storage
    // and auth still exist. Clearing the process-wide instances and the configuration keeps them
    // from reaching a later test in the same process.
    AuthFlow::uninstall();
    UserPoolClient::setInstance(nullptr);
    ObjectStorageClient::setInstance(nullptr);
    AuthSessionSource::setInstance(nullptr);
    Graph::clearClient();
    F::setConfiguration(std::nullopt);
}

} // namespace
} // namespace kv
