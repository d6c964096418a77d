// The maintenance state and the feature flags reach a running program: a write refused for
// maintenance, the gate's timer, the window's activation and "Try again" read them again.
#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/graphql/client.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/providers/holder_test_support.h"
#include "app/providers/maintenance_provider.h"
#include "app/providers/sign_out.h"
#include "app/root/app_gates.h"
#include "app/root/routes/routes_config.h"
#include "platform/router/router_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>

namespace kv {
namespace {

using namespace std::chrono_literals;

// Runs against the test backend with maintenance off and the templates flag on. Tests change the
// backend's rows directly, so the program learns of a change only by asking again or by having a
// request refused.
class PlatformChecksTest : public test::HolderBackendTest {
protected:
    void SetUp() override {
        HolderBackendTest::SetUp();
        insertRow("system_settings", {{"key", "maintenance_mode"}, {"value", "false"}});
        insertRow("feature_flags", {{"id", kTemplatesFlag}, {"key", "templates"}, {"name", "Templates"}, {"enabled", true}});
    }
    // Call this before the gate is built, so that its timer starts with the test's interval. A
    // short one lets the timer do the work; an hour keeps it out of the test.
    void checkEvery(std::chrono::milliseconds interval) {
        c->overrideWith(maintenanceCheckIntervalProvider,
                        Provider<std::chrono::milliseconds>([interval](Ref&) { return interval; }, Lifetime::keepAlive));
    }
    // The user is set before the auth state, so whatever reacts to the sign-in already finds the
    // coach.
    void signInCoach() {
        UserModel alice;
        alice.id = QString::fromStdString(devserver::test::coachA);
        alice.role_id = 2;
        c->notifier(userStateProvider).set(alice);
        c->notifier(authStateProvider).set(AuthState::loggedIn);
    }
    // The setting is stored as text, so the words \"true\" and \"false\" are written, unlike the
    // feature flag's real boolean.
    void setMaintenance(bool on) {
        seed("mutation($v: String!) { update_system_settings(where: {key: {_eq: \"maintenance_mode\"}}, _set: {value: $v}) { "
             "affected_rows } }",
             {{"v", on ? "true" : "false"}});
    }
    void setTemplates(bool on) {
        seed("mutation($id: uuid!, $on: Boolean!) { update_feature_flags_by_pk(pk_columns: {id: $id}, _set: {enabled: $on}) { id } }",
             {{"id", kTemplatesFlag}, {"on", on}});
    }
    // The gate around a plain page, shown, after its first check.
    std::unique_ptr<MaintenanceGate> shownGate() {
        auto gate = std::make_unique<MaintenanceGate>(*c, new QLabel(QStringLiteral("home")));
        gate->resize(800, 600);
        gate->show();
        // Waits for a loaded answer, so a later look at the gate does not judge the loading state.
        // It is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(test::waitUntil([&] { return c->read(underMaintenanceProvider).kind() == AsyncValue<bool>::Kind::data; }, 10000));
        return gate;
    }
    static constexpr const char* kTemplatesFlag = "f0000000-0000-4000-8000-0000000000f1";
};

TEST_F(PlatformChecksTest, AWriteRefusedForMaintenanceShowsTheMaintenanceScreenAtOnce) {
    // With an hour between checks the timer cannot bring up the screen within the five seconds
    // waited below; the refused write has to.
    checkEvery(1h);
    signInCoach();
    auto gate = shownGate();
    EXPECT_FALSE(gate->showsMaintenance());
    // Only the backend row changes here; the gate still shows the page until the write comes back
    // refused.
    setMaintenance(true);
    MutationOptions write;
    write.document = QStringLiteral("mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { id } }");
    write.variables = Json{{"o", {{"name", "Lions"}, {"coach_user_id", devserver::test::coachA}, {"sport", "rugby"}}}};
    const QueryResult refused = run(Graph::api().client()->mutate(write));
    ASSERT_TRUE(refused.hasException());
    // The refusal must be recognised as maintenance, not just as some failed request.
    EXPECT_TRUE(refusedForMaintenance(refused.exception->graphqlErrors)) << refused.exception->toString().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return gate->showsMaintenance(); }, 5000));
}

TEST_F(PlatformChecksTest, TheGateChecksAgainOnItsTimerWhenTheWindowIsActivatedAndOnTryAgain) {
    enum class Trigger { timer, activation, tryAgain };
    for (Trigger trigger : {Trigger::timer, Trigger::activation, Trigger::tryAgain}) {
        SCOPED_TRACE(int(trigger));
        // Each trigger gets its own container, so no state or override of the previous round
        // carries over.
        c = std::make_unique<ProviderContainer>();
        // Only the timer round checks every 200 ms. In the other two rounds a change seen within
        // five seconds cannot come from the timer.
        checkEvery(trigger == Trigger::timer ? 200ms : 1h);
        setMaintenance(true);
        signInCoach();
        auto gate = shownGate();
        ASSERT_TRUE(gate->showsMaintenance());
        // Does nothing for the timer, which fires by itself. The ASSERT inside leaves only this
        // lambda, not the test.
        auto fire = [&] {
            if (trigger == Trigger::activation) {
                QEvent activated(QEvent::WindowActivate);
                // Sent synchronously, as the event lives on the stack.
                QCoreApplication::sendEvent(gate->window(), &activated);
            } else if (trigger == Trigger::tryAgain) {
                // On the second call the gate is showing the page again, yet its maintenance
                // screen must still hold the button.
                auto* again = gate->maintenanceScreen()->findChild<KvButton*>("tryAgain");
                ASSERT_NE(again, nullptr);
                QTest::mouseClick(again, Qt::LeftButton);
            }
        };
        // Switched off: the coach is back; switched on again: stopped again.
        setMaintenance(false);
        fire();
        EXPECT_TRUE(test::waitUntil([&] { return !gate->showsMaintenance(); }, 5000));
        setMaintenance(true);
        fire();
        EXPECT_TRUE(test::waitUntil([&] { return gate->showsMaintenance(); }, 5000));
        // The gate was built over this container, so it goes first.
        gate.reset();
        c.reset();
    }
}

TEST_F(PlatformChecksTest, SignOutOnTheMaintenanceScreenSignsTheCoachOut) {
    checkEvery(1h);
    setMaintenance(true);
    signInCoach();
    auto gate = shownGate();
    ASSERT_TRUE(gate->showsMaintenance());
    auto* leave = gate->maintenanceScreen()->findChild<KvButton*>("signOut");
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->label(), "Sign out");
    EXPECT_EQ(gate->maintenanceScreen()->findChild<KvButton*>("tryAgain")->label(), "Try again");
    QTest::mouseClick(leave, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return c->read(authStateProvider) == AuthState::loggedOut; }, 5000));
    // The user record has to go along with the auth state, or the former coach would still be
    // readable after signing out.
    EXPECT_FALSE(c->read(userStateProvider).has_value());
}

TEST_F(PlatformChecksTest, TheFlagsAreReadAgainAtSignIn) {
    // Held to the end of the test, so the flag keeps a listener while the sign-in changes things.
    ProviderSubscription flags = c->listen(templatesEnabledProvider, [](const bool&) {});
    // The first load is awaited so that the value checked next comes after an answer from the
    // backend.
    ASSERT_TRUE(test::waitUntil([&] { return c->read(flagStatesProvider).kind() == AsyncValue<FlagStates>::Kind::data; }, 10000));
    EXPECT_TRUE(c->read(templatesEnabledProvider));
    // There is no gate in this test and so no timer of its: the sign-in that follows is what must
    // fetch the new value.
    setTemplates(false);
    signInCoach();
    EXPECT_TRUE(test::waitUntil([&] { return !c->read(templatesEnabledProvider); }, 5000));
}

TEST_F(PlatformChecksTest, AFeatureTurnedOffWhileItsPageIsOpenLeavesForHomeOnTheNextCheck) {
    checkEvery(200ms);
    std::shared_ptr<GoRouter> router = c->read(routerProvider);
    ProviderSubscription refresh = c->listen(authRefreshProvider, [](const int&) {});
    signInCoach();
    auto gate = shownGate();
    ASSERT_TRUE(test::waitUntil([&] { return c->read(flagStatesProvider).kind() == AsyncValue<FlagStates>::Kind::data; }, 10000));
    router->go(QStringLiteral("/templates"));
    // The page must really open while the flag is on; otherwise ending at \"/home\" would prove
    // nothing.
    ASSERT_EQ(router->location(), "/templates");
    setTemplates(false);
    // Nothing navigates here: the gate's next check, at most about 200 ms away, reads the flags
    // again and the router leaves the page.
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == "/home"; }, 5000)) << router->location().toStdString();
    gate.reset();
}

} // namespace
} // namespace kv
