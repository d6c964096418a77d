// The demo coach of the run script signs in on the sign-in page with the printed password, the
// real router lands on the home page, and the sidebar's Sessions leads to a session's details.
#include "app/root/routes/routes_config.h"

#include "app/root/routes/route_navigator.h"
#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/pages/auth/auth_pages.h"
#include "app/pages/auth/kv_auth_checkbox.h"
#include "app/pages/auth/register_pages.h"
#include "app/pages/auth/role_profile_pages.h"
#include "app/pages/auth/role_select_pages.h"
#include "app/pages/onboarding/onboarding_page.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_button.h"
#include "app/pages/sessions/desktop/components/macos_sessions_list.h"
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/pages/sessions/desktop/macos_sessions_page.h"
#include "app/pages/shells/app_shell.h"
#include "app/pages/shells/desktop_sidebar.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth/auth_flow_test_support.h"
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
#include "platform/testing/widget_actions.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

QCoro::Task<FlagStates> demoSignInFlags(Ref) { co_return FlagStates{}; }

// The development flavour over the test's backend and a sign-in flow of its own, installed; each
// test brings its own container.
class DemoSignInTest : public test::AuthFlowBackendTest {
protected:
    bool configuresAmplify() const override { return false; }
};

// The real router over a container without feature flags, in a view of 1400 x 900.
struct DemoRouterApp {
    DemoRouterApp() {
        container.overrideWith(flagStatesProvider, FutureProvider<FlagStates>(&demoSignInFlags, Lifetime::keepAlive));
        test::runTask(container.future(flagStatesProvider));
        router = container.read(routerProvider);
        refresh = container.listen(authRefreshProvider, [](const int&) {});
        view = std::make_unique<RouterView>(*router);
        view->resize(1400, 900);
        view->show();
    }
    ProviderContainer container;
    std::shared_ptr<GoRouter> router;
    ProviderSubscription refresh;
    std::unique_ptr<RouterView> view;
};

TEST_F(DemoSignInTest, TheDemoCoachSignsInAndLandsOnHome) {
    QTemporaryDir dir;
    ASSERT_TRUE(devserver::seedDemoData(*server));
    const devserver::DemoPasswords passwords = devserver::ensureDemoUsers(*server, dir.path());
    {
        DemoRouterApp app;
        ProviderContainer& container = app.container;
        const std::shared_ptr<GoRouter>& router = app.router;
        RouterView& view = *app.view;
        // The start-up sequence finds no session: the welcome page.
        ASSERT_TRUE(test::waitUntil([&] { return container.read(authStateProvider) == AuthState::loggedOut; }, 10000));
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/welcome"); }, 5000)) << router->location().toStdString();
        router->push(QStringLiteral("/login"));
        ASSERT_TRUE(test::waitUntil([&] { return view.currentContentWidget() && view.currentContentWidget()->objectName() == "DesktopLoginPage"; }));
        // The route's page signs in through the installed flow; this one is the same page over
        // the test's own flow and router.
        RouterNavigator navigation(router);
        auto* page = new DesktopLoginPage(container, *flow, navigation);
        page->resize(1400, 900);
        page->show();
        QTest::keyClicks(page->emailField()->input(), QString::fromLatin1(devserver::demoCoachEmail));
        QTest::keyClicks(page->passwordField()->input(), QString::fromStdString(passwords.coach));
        QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return !page->isBusy(); }, 20000));
        EXPECT_EQ(page->errorMessage(), QString());
        EXPECT_EQ(container.read(authStateProvider), AuthState::loggedIn);
        ASSERT_TRUE(container.read(userStateProvider).has_value());
        EXPECT_EQ(container.read(userStateProvider)->role_id, 2);
        EXPECT_EQ(router->location(), QStringLiteral("/home"));
        delete page;

        // Sessions in the sidebar, then the newest session's row.
        auto* shell = view.findChild<AppShell*>();
        ASSERT_NE(shell, nullptr);
        ASSERT_GE(shell->sidebar()->tiles().size(), 2);
        QTest::mouseClick(shell->sidebar()->tiles()[1], Qt::LeftButton);
        SessionsPage* sessions = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            sessions = qobject_cast<SessionsPage*>(view.currentContentWidget());
            return sessions && sessions->page()->table() && sessions->page()->table()->rowCount() > 0;
        }, 15000));
        EXPECT_EQ(router->location(), QStringLiteral("/sessions"));
        MacOSSessionsList* table = sessions->page()->table();
        QTest::mouseClick(table->canvas(), Qt::LeftButton, {}, table->rowRect(0).center());
        MacOSSessionDetailsPage* details = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            details = qobject_cast<MacOSSessionDetailsPage*>(view.currentContentWidget());
            return details && details->view() == MacOSSessionDetailsPage::View::content;
        }, 15000));
        EXPECT_EQ(router->location(), QStringLiteral("/sessions/details/") + *sessions->page()->shownSessions()[0].id);
    }
}

// A new coach: registration, the mailed code, then the role page, the introduction and the coach
// profile form through the real router, home, and the sidebar's PROFILE.
TEST_F(DemoSignInTest, ANewCoachGoesFromTheCodeToTheRolePageIntroductionAndProfile) {
    {
        DemoRouterApp app;
        ProviderContainer& container = app.container;
        const std::shared_ptr<GoRouter>& router = app.router;
        RouterView& view = *app.view;
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/welcome"); }, 10000));
        QStringList visited;
        QObject::connect(router.get(), &GoRouter::changed, &view, [&] { visited << router->location(); });
        auto shown = [&](const char* name) {
            return test::waitUntil([&] { return view.currentContentWidget() && view.currentContentWidget()->objectName() == name; }, 15000);
        };
        auto click = [](QWidget* w) { kv::test::click(w); };

        // The forms of the signed-out routes over the test's own flow.
        RouterNavigator navigation(router);
        router->push(QStringLiteral("/register"));
        auto* reg = new DesktopRegisterPage(container, *flow, navigation);
        reg->resize(1400, 900);
        reg->show();
        QTest::keyClicks(reg->nameField()->input(), QStringLiteral("Nia Dube"));
        QTest::keyClicks(reg->emailField()->input(), QStringLiteral("nia@club.com"));
        QTest::keyClicks(reg->passwordField()->input(), QStringLiteral("Strong-pass-1"));
        QTest::keyClicks(reg->confirmField()->input(), QStringLiteral("Strong-pass-1"));
        click(reg->termsBox()->box());
        QTest::keyClick(reg->confirmField()->input(), Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/otp"); }, 15000));
        auto* otp = new DesktopOTPPage(container, *flow, navigation, QString());
        otp->resize(1400, 900);
        otp->show();
        visited.clear();
        const QString code = QString::fromStdString(server->outbox().back().code);
        for (int i = 0; i < code.size(); ++i) QTest::keyClicks(otp->cells()[i], code.mid(i, 1));
        ASSERT_TRUE(shown("RoleSelectScreen")) << visited.join(' ').toStdString();
        // Signed in without a role, the coach never passes through home.
        EXPECT_FALSE(visited.contains(QStringLiteral("/home"))) << visited.join(' ').toStdString();
        EXPECT_EQ(router->location(), QStringLiteral("/role-select"));
        delete otp;
        delete reg;

        auto* roleSelect = qobject_cast<RoleSelectScreen*>(view.currentContentWidget());
        click(roleSelect->coachCard());
        ASSERT_TRUE(shown("OnboardingPage"));
        EXPECT_EQ(router->location(), QStringLiteral("/onboarding"));
        auto* intro = qobject_cast<OnboardingPageView*>(view.currentContentWidget());
        intro->pressButton(); // to the last page
        intro->pressButton(); // continue
        ASSERT_TRUE(shown("AddProfileFormPage"));
        EXPECT_EQ(router->location(), QStringLiteral("/profile/add-role"));
        auto* form = qobject_cast<AddProfileFormPage*>(view.currentContentWidget());
        QTest::keyClicks(form->ageGroupField()->editor(), QStringLiteral("Senior"));
        QTest::keyClicks(form->schoolField()->editor(), QStringLiteral("Hill High"));
        click(form->submitButton());
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/home"); }, 15000)) << router->location().toStdString();
        EXPECT_EQ(container.read(userStateProvider)->role_id, 2);
        // The sidebar's PROFILE opens the profile, not a page of the first run; then, from another
        // branch, it comes back to it.
        auto sidebarTile = [&](const QString& label) -> QWidget* {
            auto* shell = view.findChild<AppShell*>();
            if (!shell) return nullptr;
            for (auto* t : shell->sidebar()->tiles())
                if (t->item().label == label) return t;
            return nullptr;
        };
        for (const char* tap : {"Profile", "Home", "Profile"}) {
            SCOPED_TRACE(tap);
            QWidget* tile = nullptr;
            ASSERT_TRUE(test::waitUntil([&] { return (tile = sidebarTile(QString::fromLatin1(tap))) != nullptr; }, 5000));
            QTest::mouseClick(tile, Qt::LeftButton);
            const QString expected = QString::fromLatin1(tap) == QLatin1String("Home") ? QStringLiteral("/home") : QStringLiteral("/profile");
            EXPECT_TRUE(test::waitUntil([&] { return router->location() == expected; }, 5000)) << router->location().toStdString();
        }
    }
}

} // namespace
} // namespace kv
