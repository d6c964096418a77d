// A role changed by an administrator reaches the running program: it signs out with the reason,
// for the user to come back in the shell of the new role.
#include "app/graphql/client.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/maintenance_provider.h"
#include "app/root/app_gates.h"
#include "app/root/routes/routes_config.h"
#include "platform/router/router_view.h"

#include <QLabel>
#include <QTest>

namespace kv {
namespace {

using kv::test::runTask;

QCoro::Task<int> roleChangeBurst(std::shared_ptr<GraphQLClient> client, QueryOptions options, int n) {
    std::vector<QCoro::Task<QueryResult>> sent;
    for (int i = 0; i < n; ++i) sent.push_back(client->query(options));
    int refused = 0;
    for (QCoro::Task<QueryResult>& t : sent) {
        const QueryResult r = co_await std::move(t);
        if (r.hasException()) ++refused;
    }
    co_return refused;
}

class RoleChangeTest : public test::AuthFlowBackendTest {
protected:
    Json adminWrite(const std::string& query, const Json& variables) {
        return gql(query, variables, tokenFor(devserver::test::adminAda, {"platform_admin", "user"}), "platform_admin");
    }
    void setRole(const QString& id, int role) {
        const Json r = adminWrite("mutation($id: uuid!, $r: Int!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: $r}) { id } }",
                                  {{"id", id.toStdString()}, {"r", role}});
        ASSERT_FALSE(r.contains("errors")) << r.dump();
    }
    int securityEvents() { return int(seed("query { security_events { id } }")["security_events"].size()); }
    QString signedInId() { return container.read(userStateProvider)->id.value_or(QString()); }
    // The coach Boss made an administrator, signed in again: the console is open in the router's view.
    void openTheConsole() {
        insertUser(devserver::test::adminAda, "Ada", 4);
        router = container.read(routerProvider);
        refresh.emplace(container.listen(authRefreshProvider, [](const int&) {}));
        view = std::make_unique<RouterView>(*router);
        signInAs(email, QStringLiteral("Boss"));
        bossId = signedInId();
        setRole(bossId, 4);
        runTask(flow->signOut(container));
        runTask(flow->signIn(container, email, QStringLiteral("Password-1")));
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == "/admin"; })) << router->location().toStdString();
    }
    void TearDown() override {
        view.reset();
        refresh.reset();
        router.reset();
        AuthFlowBackendTest::TearDown();
    }
    const QString email = QStringLiteral("boss@example.com");
    QString bossId;
    std::shared_ptr<GoRouter> router;
    std::optional<ProviderSubscription> refresh;
    std::unique_ptr<RouterView> view;
};

TEST_F(RoleChangeTest, AChangedRoleSignsOutWithTheReasonAndTheNextSignInOpensTheNewRolesShell) {
    ASSERT_NO_FATAL_FAILURE(openTheConsole());
    const QString id = bossId;

    struct Step {
        int role;
        RequestContext context; // what the open shell asks with
        const char* landsAt;
    };
    // Demoted while the console is open; then promoted while the coach workspace is open.
    for (const Step& step : {Step{2, platformAdminContext, "/home"}, Step{4, RequestContext{}, "/admin"}}) {
        SCOPED_TRACE(step.role);
        setRole(id, step.role);
        QueryOptions options;
        options.document = QStringLiteral("query { user { id } }");
        options.fetchPolicy = FetchPolicy::networkOnly;
        options.context = step.context;
        EXPECT_EQ(runTask(roleChangeBurst(Graph::api().client(), options, 5)), 5);
        EXPECT_TRUE(test::waitUntil([this] { return container.read(authStateProvider) == AuthState::loggedOut; }));
        test::settle(5);
        EXPECT_EQ(container.read(signOutReasonProvider), "Your access has changed. Sign in again.");
        EXPECT_EQ(router->location(), "/login");
        // The refused administrator role leaves one security event for the whole burst (and the
        // console's own refused loads).
        EXPECT_EQ(securityEvents(), 1)
            << seed("query { security_events { event_type metadata ip_address user_id } }").dump();
        runTask(flow->signIn(container, email, QStringLiteral("Password-1")));
        EXPECT_TRUE(test::waitUntil([&] { return router->location() == step.landsAt; })) << router->location().toStdString();
    }
}

// Nothing clicked: the gate's own check, asked with the ended session, takes the console away.
TEST_F(RoleChangeTest, AnOpenConsoleLeavesOnTheGatesNextCheckWithNothingClicked) {
    container.overrideWith(maintenanceCheckIntervalProvider,
                           Provider<std::chrono::milliseconds>([](Ref&) { return std::chrono::milliseconds(300); }, Lifetime::keepAlive));
    ASSERT_NO_FATAL_FAILURE(openTheConsole());
    const QString id = bossId;
    MaintenanceGate gate(container, new QLabel(QStringLiteral("console")));
    gate.show();
    // The window's activation (a check of its own) is over before the role changes.
    QTest::qWait(500);
    setRole(id, 2);
    EXPECT_TRUE(test::waitUntil([this] { return container.read(authStateProvider) == AuthState::loggedOut; }, 5000));
    test::settle(5);
    EXPECT_EQ(container.read(signOutReasonProvider), "Your access has changed. Sign in again.");
    EXPECT_EQ(router->location(), "/login");
}

} // namespace
} // namespace kv
