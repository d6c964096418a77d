// A session the backend ends signs the program out at once, with the reason.
#include "app/graphql/client.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth/auth_flow_test_support.h"

#include <functional>

namespace kv {
namespace {

using kv::test::runTask;

// Has three requests in flight together: a QCoro task runs from its creation to its first
// suspension, so all three have started before the first is awaited. Returns how many were
// refused. Client and options are taken by value, so they live in the coroutine frame across the
// awaits.
QCoro::Task<int> sessionEndBurst(std::shared_ptr<GraphQLClient> client, QueryOptions options) {
    QCoro::Task<QueryResult> a = client->query(options);
    QCoro::Task<QueryResult> b = client->query(options);
    QCoro::Task<QueryResult> c = client->query(options);
    int refused = 0;
    for (QCoro::Task<QueryResult>* t : {&a, &b, &c}) {
        const QueryResult r = co_await std::move(*t);
        if (r.hasException()) ++refused;
    }
    co_return refused;
}

// Each test signs a user in through the flow, ends that user's right to the session on the
// backend, and then checks what the program makes of the next refusal.
class SessionEndTest : public test::AuthFlowBackendTest {
protected:
    // Only for use while signed in: it dereferences the optional record.
    QString signedInId() { return container.read(userStateProvider)->id.value_or(QString()); }

public:
    // Goes to the backend with an administrator's own token and so leaves the program's session
    // alone. Errors come back inside the Json, so callers check for "errors".
    Json adminWrite(const std::string& query, const Json& variables) {
        return gql(query, variables, tokenFor(devserver::test::adminAda, {"platform_admin", "user"}), "platform_admin");
    }
};

// Each case runs the same course: sign in, end the session, send three requests at once, then
// expect three refusals but a single expiry event and a single reason.
TEST_F(SessionEndTest, ARefusedTokenSignsOutOnceWithTheReason) {
    insertUser(devserver::test::adminAda, "Ada", 4);
    struct Case {
        const char* what;
        std::function<void(SessionEndTest&, const QString& email, const std::string& id)> end;
        RequestContext context;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"signed out everywhere from another machine",
         [](SessionEndTest&, const QString& email, const std::string&) {
             // A second client with its own store stands for the other machine; its sign-out does
             // not touch the tokens held by cloudAuth.
             CloudAuth other(std::make_shared<InMemorySecureStore>());
             other.configure(F::amplifyConfig());
             runTask(other.signIn(email, QStringLiteral("Password-1")));
             runTask(other.signOut(true));
         },
         {}, "You were signed out."},
        {"disabled by an administrator",
         [](SessionEndTest& t, const QString&, const std::string& id) {
             const Json r = t.adminWrite("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }",
                                         {{"id", id}});
             // A failed ASSERT leaves only this lambda, not the test, which then goes on to the
             // burst.
             ASSERT_FALSE(r.contains("errors")) << r.dump();
         },
         {}, "Your account was disabled."},
        {"asking for a role no longer held", [](SessionEndTest&, const QString&, const std::string&) {}, platformAdminContext,
         "Your access has changed. Sign in again."},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh address per case (ended0, ended1, ended2), because signInAs signs up a new user
        // every time.
        const QString email = QStringLiteral("ended%1@example.com").arg(n++);
        signInAs(email, QStringLiteral("Lee"));
        ASSERT_EQ(container.read(authStateProvider), AuthState::loggedIn) << c.what;
        c.end(*this, email, signedInId().toStdString());
        int expired = 0;
        // Connected after the session was ended, so only events from the burst onwards count.
        const QMetaObject::Connection counting = QObject::connect(cloudAuth.get(), &CloudAuth::hubEvent, [&expired](const QString& e) {
            if (e == QLatin1String(CloudAuth::sessionExpiredEvent)) ++expired;
        });
        QueryOptions options;
        options.document = QStringLiteral("query { teams { id } }");
        // Makes every request reach the backend, since an answer from the cache would hide the
        // refusal.
        options.fetchPolicy = FetchPolicy::networkOnly;
        options.context = c.context;
        EXPECT_EQ(runTask(sessionEndBurst(Graph::api().client(), options)), 3) << c.what;
        // The sign-out that follows runs on its own.
        test::waitUntil([this] { return !container.read(signOutReasonProvider).isEmpty(); });
        // Leaves room for a second expiry event to arrive, which the count of 1 below would
        // expose.
        test::settle(5);
        // The handler refers to this iteration's `expired`, while cloudAuth lives on, so it must
        // go before the next case.
        QObject::disconnect(counting);
        EXPECT_EQ(expired, 1) << c.what;
        EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut) << c.what;
        EXPECT_FALSE(container.read(userStateProvider).has_value()) << c.what;
        EXPECT_EQ(container.read(signOutReasonProvider), QString::fromUtf8(c.reason)) << c.what;
    }
}

TEST_F(SessionEndTest, ADisabledUserIsToldSoAtSignIn) {
    insertUser(devserver::test::adminAda, "Ada", 4);
    const QString email = QStringLiteral("dora@example.com");
    signInAs(email, QStringLiteral("Dora"));
    const Json r = adminWrite("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }",
                              {{"id", signedInId().toStdString()}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    // Kept beyond the handler so that a sign-in that wrongly succeeds fails the ASSERT below
    // instead of passing unnoticed.
    std::exception_ptr refused;
    try {
        runTask(flow->signIn(container, email, QStringLiteral("Password-1")));
    } catch (...) {
        refused = std::current_exception();
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(signInErrorText(refused), QString::fromLatin1(kSignInDisabledText));
}

} // namespace
} // namespace kv
