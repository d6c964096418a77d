/*
 * Drives the GraphQL clients end to end: queries go through the real HTTP client to a small server
 * on the loopback interface, while the auth source and the retry timer are fakes that count calls
 * and record waits. The fixture points the dev flavour at that server, installs the fakes and
 * drops clients kept from earlier tests, in time for the first client() call to build a new one. A
 * test then scripts the fakes or the server's answer, runs one operation to its end, and compares
 * the result with what the server and the fakes saw. The last test stands apart and checks the
 * flavour settings directly.
 */
#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/graphql/network_failure.h"
#include "app/graphql/token_session_test_support.h"
#include "platform/base/timer_source.h"
#include "platform/cloud/auth_session.h"
#include "platform/testing/run_task.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace kv {
namespace {

// One request as the server received it, so that tests can check what really went over the wire.
struct Recorded {
    std::map<QString, QString> headers; // lower-case names
    Json body;
};

// A GraphQL endpoint on 127.0.0.1 that records what it receives.
class TestEndpoint {
public:
    // The handler captures this, so the endpoint must stay at one address while the server runs;
    // the fixture holds it as a plain member for that reason.
    TestEndpoint() {
        server.route("/v1/graphql", [this](const QHttpServerRequest& req) {
            Recorded r;
            for (const auto& [k, v] : req.headers()) r.headers[QString::fromUtf8(k).toLower()] = QString::fromUtf8(v);
            r.body = parseJson(QString::fromUtf8(req.body()));
            // Recorded before respond is called, so a request counts whatever answer the test has
            // scripted for it.
            requests.push_back(r);
            // Looked up anew for each request, which lets a test replace respond between two
            // operations without restarting the server.
            auto [status, body] = respond(r);
            return QHttpServerResponse("application/json", body.toUtf8(), QHttpServerResponse::StatusCode(status));
        });
        // Port 0 asks the system for a free port, so parallel runs do not collide. The result
        // stays 0 when listening failed, which SetUp turns into a test failure.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(port); }

    QHttpServer server;
    quint16 port = 0;
    std::vector<Recorded> requests;
    // Default answer: the bearer token echoed back as data.
    std::function<std::pair<int, QString>(const Recorded&)> respond = [](const Recorded& r) {
        // A request without the header answers "nobody", while one sent with token-A answers
        // "Bearer token-A". The response alone thus shows which credentials were used, which the
        // cache test relies on.
        auto it = r.headers.find("authorization");
        QString who = it == r.headers.end() ? QStringLiteral("nobody") : it->second;
        return std::pair<int, QString>(200, QStringLiteral("{\"data\":{\"who\":\"%1\"}}").arg(who));
    };
};

// Scripted outcomes are tried in a fixed order: pending network failures first, then an expired
// session, then the token. With networkFailuresLeft = 2, two calls throw and the third returns the
// session.
class FakeAuthSource final : public AuthSessionSource {
public:
    QCoro::Task<AuthSession> fetchAuthSession(bool) override {
        // Counted before any throw, so failed attempts are included and calls equals the number of
        // tries.
        ++calls;
        if (networkFailuresLeft > 0) {
            --networkFailuresLeft;
            throw AuthNetworkException("ClientException: Connection RESET by peer");
        }
        if (expired) throw SessionExpiredException();
        co_return test::tokenSession(token);
    }
    std::optional<QString> token;
    int networkFailuresLeft = 0;
    bool expired = false;
    int calls = 0;
};

// Finishes at once and notes the requested delay in milliseconds, so back-off can be checked
// without the test really waiting.
class RecordingTimer final : public TimerSource {
public:
    QCoro::Task<void> sleep(Duration d) override {
        waits.push_back(d.inMilliseconds());
        co_return;
    }
    std::vector<int64_t> waits;
};

class GraphClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against port 0.
        ASSERT_NE(endpoint.port, 0);
        F::setCurrentFlavor(Flavor::dev);
        // The port differs from test to test, so the endpoint address has to be written into the
        // configuration before any client is built.
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", endpoint.url().toStdString()}}}});
        auth = std::make_shared<FakeAuthSource>();
        auth->token = "token-A";
        AuthSessionSource::setInstance(auth);
        timer = std::make_shared<RecordingTimer>();
        TimerSource::setInstance(timer);
        // The shared clients outlive a single test, and one left over would still hold the
        // previous server's port and cached responses.
        Graph::clearClient();
        UnAuthClient::clearClient();
    }
    void TearDown() override {
        // The clients go before the fakes are uninstalled, so nothing built on this test's set-up
        // is kept for the next one.
        Graph::clearClient();
        UnAuthClient::clearClient();
        AuthSessionSource::setInstance(nullptr);
        TimerSource::setInstance(nullptr);
        F::setConfiguration(std::nullopt);
    }
    // Network-only by default, so that an operation reaches the server even when its response is
    // already cached. Passing std::nullopt leaves the choice to the client.
    static QueryOptions op(QString doc, std::optional<FetchPolicy> policy = FetchPolicy::networkOnly) {
        QueryOptions o;
        o.document = std::move(doc);
        o.fetchPolicy = policy;
        return o;
    }

    TestEndpoint endpoint;
    std::shared_ptr<FakeAuthSource> auth;
    std::shared_ptr<RecordingTimer> timer;
};

TEST_F(GraphClientTest, HeadersOfEachKindOfRequest) {
    auto r = test::runTask(Graph::api().client()->query(op("query Q { who }")));
    ASSERT_FALSE(r.hasException()) << r.exception->toString().toStdString();
    EXPECT_EQ(r.data["who"], "Bearer token-A");

    QueryOptions admin = op("query A { who }");
    admin.context = platformAdminContext;
    test::runTask(Graph::api().client()->query(admin));
    // This client sends no token although the fake could supply one, so the missing authorization
    // header checked below comes from the client and not from a signed-out user.
    test::runTask(UnAuthClient::api().client()->query(op("query P { who }")));

    // runTask finishes one operation before the next starts, so the indices follow the order of
    // the calls: plain, administrator, unauthenticated.
    ASSERT_EQ(endpoint.requests.size(), 3u);
    const auto& plain = endpoint.requests[0].headers;
    EXPECT_EQ(plain.at("authorization"), "Bearer token-A");
    EXPECT_EQ(plain.at("content-type"), "application/json");
    // The role header belongs to one operation's context. Its absence here and presence in the
    // next request show that it is added per operation, beside the token and not in place of it.
    EXPECT_EQ(plain.count("x-hasura-role"), 0u);
    EXPECT_EQ(endpoint.requests[0].body["query"], "query Q { who }");
    EXPECT_EQ(endpoint.requests[1].headers.at("x-hasura-role"), "platform_admin");
    EXPECT_EQ(endpoint.requests[1].headers.at("authorization"), "Bearer token-A");
    EXPECT_EQ(endpoint.requests[2].headers.count("authorization"), 0u);
    EXPECT_EQ(endpoint.requests[2].headers.count("x-hasura-role"), 0u);
}

TEST_F(GraphClientTest, TokenFetchIsRetriedAt400And800MsOnTransientErrors) {
    // Traced: call 1 fails, wait 400; call 2 fails, wait 800; call 3 succeeds. That gives three
    // calls but two waits.
    auth->networkFailuresLeft = 2;
    auto r = test::runTask(Graph::api().client()->query(op("query Q { who }")));
    EXPECT_FALSE(r.hasException());
    EXPECT_EQ(timer->waits, (std::vector<int64_t>{400, 800}));
    EXPECT_EQ(auth->calls, 3);

    // Three failures: the operation fails with the last error, no request goes out.
    timer->waits.clear();
    // The counters run on through a test, so they are reset before the second scenario.
    auth->calls = 0;
    auth->networkFailuresLeft = 3;
    endpoint.requests.clear();
    r = test::runTask(Graph::api().client()->query(op("query Q { who }")));
    ASSERT_TRUE(r.hasException());
    ASSERT_TRUE(r.exception->linkException);
    // The kind separates a failure to get a token from a failure of the GraphQL request itself,
    // though both began as network trouble.
    EXPECT_EQ(r.exception->linkException->kind(), LinkException::Kind::token);
    EXPECT_TRUE(QString(r.exception->what()).contains("Connection RESET"));
    // No third wait: after the last attempt the error is reported straight away.
    EXPECT_EQ(timer->waits, (std::vector<int64_t>{400, 800}));
    EXPECT_EQ(auth->calls, 3);
    EXPECT_TRUE(endpoint.requests.empty());
}

TEST_F(GraphClientTest, SignedOutAndExpiredSessionsFailAtOnce) {
    auth->token.reset();
    auto r = test::runTask(Graph::api().client()->query(op("query Q { who }")));
    ASSERT_TRUE(r.hasException());
    EXPECT_TRUE(QString(r.exception->what()).contains("SignedOutException"));
    EXPECT_TRUE(timer->waits.empty());
    // One call and no waits: being signed out is not a transient state, so it must not cost the
    // user the retry delays.
    EXPECT_EQ(auth->calls, 1);

    auth->calls = 0;
    // The token is still unset here, but the fake checks expired first, so this run meets the
    // expired session and not the signed-out case again.
    auth->expired = true;
    r = test::runTask(Graph::api().client()->query(op("query Q { who }")));
    ASSERT_TRUE(r.hasException());
    EXPECT_TRUE(timer->waits.empty());
    EXPECT_EQ(auth->calls, 1);
    EXPECT_TRUE(endpoint.requests.empty());
}

TEST_F(GraphClientTest, TokenRetriesOnlyNetworkFailures) {
    // The decision rests on the exception's type, or on its kind for a LinkException. A null
    // exception pointer is accepted and counts as no network failure.
    struct Row {
        std::exception_ptr error;
        bool network;
    } rows[] = {
        {std::make_exception_ptr(AuthNetworkException("socket")), true},
        {std::make_exception_ptr(LinkException(LinkException::Kind::network, "x")), true},
        {std::make_exception_ptr(LinkException(LinkException::Kind::timeout, "x")), true},
        {std::make_exception_ptr(std::runtime_error("Connection Reset by peer")), false}, // words do not count
        {std::make_exception_ptr(SessionExpiredException()), false},
        {std::make_exception_ptr(std::runtime_error("Invalid password")), false},
        {nullptr, false},
    };
    for (const auto& row : rows) EXPECT_EQ(isNetworkFailure(row.error), row.network);
}

TEST_F(GraphClientTest, CacheLivesExactlyAsLongAsItsClient) {
    // Request count through this test: this query sends 1, the repeat is answered from the cache,
    // network-only and no-cache bring it to 3, and the default policy reads the cache again.
    auto first = test::runTask(Graph::api().client()->query(op("query Me { who }", FetchPolicy::cacheFirst)));
    auto again = test::runTask(Graph::api().client()->query(op("query Me { who }", FetchPolicy::cacheFirst)));
    EXPECT_EQ(endpoint.requests.size(), 1u);
    EXPECT_EQ(again.data["who"], "Bearer token-A");
    test::runTask(Graph::api().client()->query(op("query Me { who }", FetchPolicy::networkOnly)));
    test::runTask(Graph::api().client()->query(op("query Me { who }", FetchPolicy::noCache)));
    EXPECT_EQ(endpoint.requests.size(), 3u);
    test::runTask(Graph::api().client()->query(op("query Me { who }", std::nullopt))); // default: cache-first
    EXPECT_EQ(endpoint.requests.size(), 3u);

    // Sign-out clears both clients; another user signs in.
    auto before = Graph::api().client();
    Graph::clearClient();
    UnAuthClient::clearClient();
    auth->token = "token-B";
    auto fresh = Graph::api().client();
    // The old client is still held by before, so its address cannot be reused and the comparison
    // really proves that a new object was built.
    EXPECT_NE(fresh, before);
    EXPECT_EQ(fresh->cache().size(), 0u);
    // The same document as before, now cache-first: a surviving entry would answer "Bearer
    // token-A" with no fourth request, showing one user's data to the next.
    auto other = test::runTask(fresh->query(op("query Me { who }", FetchPolicy::cacheFirst)));
    EXPECT_EQ(other.data["who"], "Bearer token-B");
    EXPECT_EQ(endpoint.requests.size(), 4u);
    EXPECT_EQ(Graph::api().client(), fresh); // cached until cleared
}

TEST_F(GraphClientTest, GraphQLAndHttpErrorsReachTheCaller) {
    // HTTP succeeds here and the failure is inside the body, so it must arrive in graphqlErrors
    // with its message and code, not as a link exception.
    endpoint.respond = [](const Recorded&) {
        return std::pair<int, QString>(
            200, R"({"data":null,"errors":[{"message":"Uniqueness violation","extensions":{"code":"constraint-violation"}}]})");
    };
    auto r = test::runTask(Graph::api().client()->mutate(op("mutation M { x }")));
    ASSERT_TRUE(r.hasException());
    ASSERT_EQ(r.exception->graphqlErrors.size(), 1);
    EXPECT_EQ(r.exception->graphqlErrors[0].message, "Uniqueness violation");
    EXPECT_EQ(r.exception->graphqlErrors[0].code(), "constraint-violation");
    EXPECT_TRUE(r.data.is_null());

    // The body is no GraphQL response either, yet the status decides: the caller sees the http
    // kind with 500, not a parse failure.
    endpoint.respond = [](const Recorded&) { return std::pair<int, QString>(500, "upstream failed"); };
    r = test::runTask(Graph::api().client()->query(op("query Q { x }")));
    ASSERT_TRUE(r.hasException());
    ASSERT_TRUE(r.exception->linkException);
    EXPECT_EQ(r.exception->linkException->kind(), LinkException::Kind::http);
    EXPECT_EQ(r.exception->linkException->statusCode(), 500);

    // With status 200 the body is what fails, hence the parse kind.
    endpoint.respond = [](const Recorded&) { return std::pair<int, QString>(200, "<html>not json</html>"); };
    r = test::runTask(Graph::api().client()->query(op("query Q { x }")));
    ASSERT_TRUE(r.hasException());
    EXPECT_EQ(r.exception->linkException->kind(), LinkException::Kind::parse);
}

// Replies of over a megabyte are parsed off the UI thread: the rows arrive whole, and a large
// reply that is not JSON is still a parse failure.
TEST_F(GraphClientTest, ALargeReplyIsReadWhole) {
    endpoint.respond = [](const Recorded&) {
        QString rows;
        // The first arg fills %1, empty for row 0 so that the array has no leading comma; the
        // second fills both places of %2. 40000 rows of up to 35 characters come to about 1.4
        // million, past the size at which parsing moves off the UI thread.
        for (int i = 0; i < 40000; ++i) rows += QStringLiteral("%1{\"id\":%2,\"name\":\"player %2\"}").arg(i ? "," : "").arg(i);
        return std::pair<int, QString>(200, QStringLiteral("{\"data\":{\"rows\":[") + rows + QStringLiteral("]}}"));
    };
    auto r = test::runTask(Graph::api().client()->query(op("query Q { rows { id name } }")));
    ASSERT_FALSE(r.hasException());
    ASSERT_EQ(r.data["rows"].size(), 40000u);
    EXPECT_EQ(r.data["rows"][39999]["name"], "player 39999");
    // The cache holds the rows too (its copy made where they were parsed).
    const Json first = r.data;
    // From now on the server would answer with no rows, so getting the first rows back proves that
    // the cache was read. The document must match the earlier one exactly because it is part of
    // the cache key.
    endpoint.respond = [](const Recorded&) { return std::pair<int, QString>(200, QStringLiteral("{\"data\":{\"rows\":[]}}")); };
    r = test::runTask(Graph::api().client()->query(op("query Q { rows { id name } }", FetchPolicy::cacheFirst)));
    ASSERT_FALSE(r.hasException());
    EXPECT_EQ(r.data, first);

    // The string value is never closed, so its 2097152 characters must be read before the text
    // proves invalid, which takes the large-reply path to its failure.
    endpoint.respond = [](const Recorded&) { return std::pair<int, QString>(200, QStringLiteral("{\"data\":\"") + QString(1 << 21, QLatin1Char('x'))); };
    r = test::runTask(Graph::api().client()->query(op("query Q { rows { id } }")));
    ASSERT_TRUE(r.hasException());
    EXPECT_EQ(r.exception->linkException->kind(), LinkException::Kind::parse);
}

TEST_F(GraphClientTest, UnreachableEndpointIsANetworkError) {
    QTcpServer probe;
    // Listening briefly and closing again yields a port that was free a moment ago and now has no
    // listener, so the connection is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Built directly with a null auth link: no token is fetched, so the failure can come from the
    // transport alone.
    auto client = std::make_shared<GraphQLClient>(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(closedPort)),
                                                  createGraphHttpClient(), nullptr);
    auto r = test::runTask(client->query(op("query Q { x }")));
    ASSERT_TRUE(r.hasException());
    ASSERT_TRUE(r.exception->linkException);
    EXPECT_TRUE(r.exception->linkException->isNetwork());
}

TEST_F(GraphClientTest, ARequestNeverHangsPastTheOverallTimeOut) {
    QTcpServer silent; // accepts and never answers
    silent.listen(QHostAddress::LocalHost, 0);
    std::vector<QTcpSocket*> held;
    // The accepted sockets are kept open and unanswered. They are children of the server and are
    // freed with it, so held does not own them.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.push_back(silent.nextPendingConnection()); });
    GraphHttpSettings s;
    // The connection limit keeps its 30 s default. The connection itself succeeds, so the 200 ms
    // overall limit is the one that ends the request.
    s.requestTimeout = Duration::fromMilliseconds(200);
    auto client = std::make_shared<GraphQLClient>(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(silent.serverPort())),
                                                  createGraphHttpClient(s), nullptr);
    auto r = test::runTask(client->query(op("query Q { x }")));
    ASSERT_TRUE(r.hasException());
    EXPECT_EQ(r.exception->linkException->kind(), LinkException::Kind::timeout);
    EXPECT_TRUE(QString(r.exception->what()).contains("timed out"));
}

TEST(Flavors, TitleEndpointAndManifestFollowTheFlavour) {
    // Only prod has a downloadHost and an amplify section, so the checks below cover both a
    // present and a missing setting.
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", "http://127.0.0.1:9/v1/graphql"}}},
                             {"prod", {{"graphqlEndpoint", "https://api.example.invalid/v1/graphql"},
                                       {"downloadHost", "downloads.example.invalid"},
                                       {"amplify", {{"UserAgent", "aws-amplify-cli/2.0"}}}}}});
    F::setCurrentFlavor(Flavor::prod);
    EXPECT_EQ(F::title(), "Korvane");
    EXPECT_EQ(toString(Flavor::prod), "Flavor.prod");
    EXPECT_EQ(F::graphqlEndpoint(), "https://api.example.invalid/v1/graphql");
    EXPECT_EQ(F::windowsUpdateManifestUrl(), QString("https://downloads.example.invalid/windows/latest.json"));
    EXPECT_EQ(F::amplifyConfig(), R"({"UserAgent":"aws-amplify-cli/2.0"})");
    F::setCurrentFlavor(Flavor::dev);
    EXPECT_EQ(F::title(), "Korvane Dev");
    // Without a downloadHost there is no manifest address at all, rather than one with a gap in
    // it.
    EXPECT_FALSE(F::windowsUpdateManifestUrl());
    EXPECT_EQ(F::graphqlEndpoint(), "http://127.0.0.1:9/v1/graphql");
    EXPECT_EQ(F::graphqlRequestTimeoutSeconds(), 120);

    // Without a document the development flavour uses the local backend.
    qputenv("KV_BACKEND_URL", "http://127.0.0.1:4321/");
    // A path that does not exist keeps a configuration file on the developer's machine from
    // changing the result.
    qputenv("KV_CONFIG_FILE", "/nonexistent/korvane.json");
    F::setConfiguration(std::nullopt);
    // The address was given with a trailing slash, and the result must still have a single one
    // before v1.
    EXPECT_EQ(F::graphqlEndpoint(), "http://127.0.0.1:4321/v1/graphql");
    EXPECT_TRUE(F::amplifyConfig().contains("USER_SRP_AUTH"));
    // The local backend is a fallback for development alone: prod with no configuration gives
    // empty values even while KV_BACKEND_URL is set.
    F::setCurrentFlavor(Flavor::prod);
    EXPECT_TRUE(F::graphqlEndpoint().isEmpty());
    EXPECT_TRUE(F::amplifyConfig().isEmpty());
    // Environment variables and the flavour belong to the whole process, so they are put back for
    // tests that run later.
    qunsetenv("KV_BACKEND_URL");
    qunsetenv("KV_CONFIG_FILE");
    F::setConfiguration(std::nullopt);
    F::setCurrentFlavor(Flavor::dev);
}

} // namespace
} // namespace kv
