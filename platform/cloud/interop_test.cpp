// The cloud client and the local backend against peers this project did not write: the user
// pool's JavaScript SRP helper (run with node), a user-pool emulator and an S3-compatible server
// from the npm registry, installed by scripts/setup under the build folder.
#include "platform/cloud/cloud_auth.h"
#include "platform/testing/test_output.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/sigv4.h"
#include "platform/cloud/srp.h"

#include "devserver/devserver.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace kv {
namespace {

using kv::test::runTask;

// Where the peers are, or why they are not there.
struct InteropPeers {
    QString modules;
    QString node;
    // Empty when every peer was found; otherwise the reason, which the tests print when they skip.
    QString missing;

    // Looks for node first and then for each package's package.json. Only the first problem is
    // kept, so a missing node hides missing packages.
    static InteropPeers find(std::initializer_list<const char*> packages) {
        InteropPeers p;
        p.modules = QStringLiteral(KV_INTEROP_DIR "/node_modules");
        p.node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (p.node.isEmpty()) p.missing = QStringLiteral("node is not installed");
        for (const char* pkg : packages)
            if (p.missing.isEmpty() && !QFile::exists(p.modules + QLatin1Char('/') + QLatin1String(pkg) + QStringLiteral("/package.json")))
                p.missing = QStringLiteral("the npm package %1 is not in %2 (scripts/setup fetches it; offline?)")
                                .arg(QLatin1String(pkg), p.modules);
        return p;
    }
};

// A macro rather than a function because GTEST_SKIP returns from the function it is written in,
// which has to be the test body.
#define KV_INTEROP_REQUIRE(peers)                                                             \
    if (!(peers).missing.isEmpty()) GTEST_SKIP() << "interoperability peer missing: " << (peers).missing.toStdString()

// Listening on port 0 makes the system choose a free port; the socket closes on return, which
// frees the number for the peer to bind.
quint16 interopFreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A node program of a peer, stopped with the test.
class InteropProcess {
public:
    // NODE_PATH lets the program find packages in the peers' node_modules although it runs in
    // another directory. Merged channels put error text into output(), which the tests print when
    // the peer does not come up. start() does not wait, so callers need waitForPort() before they
    // talk to the peer.
    InteropProcess(const InteropPeers& peers, const QStringList& args, const QString& dir, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        env.insert(QStringLiteral("NODE_PATH"), peers.modules);
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(peers.node, args);
    }
    // Waits after the kill, for up to five seconds, so that the process is gone before the
    // temporary directory declared ahead of it in the tests is removed.
    ~InteropProcess() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Tries a fresh connection each time, for up to 30 seconds. A process that has ended stops the
    // polling at once, and the state check behind it turns that into false, so a crash at start
    // does not pass for a ready server.
    bool waitForPort(quint16 port) {
        return kv::test::waitUntil([&] {
            if (process_.state() == QProcess::NotRunning) return true;
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port);
            return s.waitForConnected(200);
        }, 30000) && process_.state() == QProcess::Running;
    }
    QByteArray output() { return process_.readAll(); }

private:
    QProcess process_;
};

// Runs the helper script and takes the last line of its standard output as the JSON result, so
// earlier lines may hold other text. When that line is not JSON, the result is an object whose
// "error" is the standard error text, which the tests show in their failure messages.
Json interopRunNode(const InteropPeers& peers, QStringList args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), peers.modules);
    p.setProcessEnvironment(env);
    args.prepend(test::sourcePath("platform/cloud/interop/srp_helper.js"));
    p.start(peers.node, args);
    kv::test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000);
    // Splitting empty output still gives one empty element, so last() is valid and parsing it
    // gives a discarded value.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    Json j = Json::parse(lines.last().toStdString(), nullptr, false);
    return j.is_discarded() ? Json{{"error", p.readAllStandardError().toStdString()}} : j;
}

// Describes one user pool at a local address, with no identity pool or storage section.
// USER_PASSWORD_AUTH is named because the configuration would otherwise default to USER_SRP_AUTH.
QString interopDocument(const QString& endpoint, const QString& poolId, const QString& clientId) {
    Json doc = {{"auth",
                 {{"plugins",
                   {{"awsCognitoAuthPlugin",
                     {{"CognitoUserPool",
                       {{"Default", {{"PoolId", poolId.toStdString()}, {"AppClientId", clientId.toStdString()},
                                     {"Region", "us-east-2"}, {"Endpoint", endpoint.toStdString()}}}}},
                      {"Auth", {{"Default", {{"authenticationFlowType", "USER_PASSWORD_AUTH"}}}}}}}}}}}};
    return QString::fromStdString(doc.dump());
}

// Compares three computations of one SRP exchange: the JavaScript helper and SrpClient must agree
// on A and on the derived key, and SrpServer must reach the same key from its verifier. The helper
// matters because a client and server written together could share a mistake and still agree.
TEST(InteropSrp, SessionKeyMatchesThePoolsJavaScriptHelper) {
    const InteropPeers peers = InteropPeers::find({"amazon-cognito-identity-js"});
    KV_INTEROP_REQUIRE(peers);
    struct Case {
        QString user, password;
        QByteArray salt;
    };
    // The cases aim at encoding differences: a random salt, one whose first byte has its top bit
    // set, one that is nearly all leading zeros, and a password with non-ASCII letters and spaces.
    const Case cases[] = {
        {QStringLiteral("0f1e2d3c-4b5a-4000-8000-000000000001"), QStringLiteral("Analytical1"), cloud::randomBytes(16).toHex()},
        {QStringLiteral("user"), QStringLiteral("pässwörd ☃ with spaces"), QByteArray("ff00ff00ff00ff00ff00ff00ff00ff00")},
        {QStringLiteral("user"), QStringLiteral("x"), QByteArray("00000000000000000000000000000001")},
    };
    const QString pool = QStringLiteral("LOCALPOOL");
    for (const Case& c : cases) {
        // The client's secret value is chosen here and handed to the helper too; with separate
        // random values neither A nor the key could match.
        const QByteArray a = cloud::randomBytes(128).toHex();
        cloud::SrpClient client(a);
        cloud::SrpServer server(cloud::srpVerifierHex(pool, c.user, c.password, c.salt));
        const Json js = interopRunNode(peers, {QStringLiteral("key"), pool, QString::fromLatin1(a), QString::fromLatin1(server.largeBHex()),
                                               QString::fromLatin1(c.salt), c.user, c.password});
        ASSERT_TRUE(js.contains("key")) << js.dump();
        EXPECT_EQ(QByteArray::fromStdString(js["A"]), client.largeAHex());
        const QByteArray ours = client.passwordAuthenticationKey(pool, c.user, c.password, server.largeBHex(), c.salt);
        EXPECT_EQ(QByteArray::fromStdString(js["key"]), ours.toHex()) << c.password.toStdString();
        EXPECT_EQ(server.sessionKey(client.largeAHex()).value_or(QByteArray()), ours);
    }
}

// Turns the pairing round: CloudAuth only registers and confirms the account, and the JavaScript
// client then signs in to DevServer. The sub it gets must be the user id given at sign-up, and a
// wrong password must be refused with NotAuthorizedException.
TEST(InteropSrp, PoolsJavaScriptClientSignsInToTheLocalBackend) {
    const InteropPeers peers = InteropPeers::find({"amazon-cognito-identity-js"});
    KV_INTEROP_REQUIRE(peers);
    devserver::DevServer server;
    server.start();
    CloudAuth auth(std::make_shared<InMemorySecureStore>());
    auth.configure(interopDocument(server.baseUrl(), QStringLiteral("us-east-2_LOCALPOOL"), QStringLiteral("korvane-app")));
    const cloud::SignUpResult up = runTask(auth.signUp(QStringLiteral("js@example.com"), QStringLiteral("Script-Pass1"), {}));
    // The confirmation code comes from the server's outbox, whose last entry has to be the message
    // this sign-up caused.
    runTask(auth.confirmSignUp(QStringLiteral("js@example.com"), QString::fromStdString(server.outbox().back().code)));
    const QString endpoint = server.baseUrl() + QLatin1Char('/');
    const Json ok = interopRunNode(peers, {QStringLiteral("signin"), endpoint, QStringLiteral("us-east-2_LOCALPOOL"),
                                           QStringLiteral("korvane-app"), QStringLiteral("js@example.com"), QStringLiteral("Script-Pass1")});
    EXPECT_EQ(ok.value("ok", false), true) << ok.dump();
    EXPECT_EQ(ok.value("sub", std::string()), up.userId.toStdString());
    const Json bad = interopRunNode(peers, {QStringLiteral("signin"), endpoint, QStringLiteral("us-east-2_LOCALPOOL"),
                                            QStringLiteral("korvane-app"), QStringLiteral("js@example.com"), QStringLiteral("Wrong-Pass1")});
    EXPECT_EQ(bad.value("code", std::string()), "NotAuthorizedException") << bad.dump();
    server.stop();
}

// Takes CloudAuth through sign-up, sign-in, attributes, a session refresh, a password change and
// sign-out against an emulator started for this test. The order matters: the account is confirmed
// before it signs in, and the password is changed while the session is still open.
TEST(InteropUserPoolEmulator, ClientFlowsAgainstCognitoLocal) {
    const InteropPeers peers = InteropPeers::find({"cognito-local"});
    KV_INTEROP_REQUIRE(peers);
    QTemporaryDir dir;
    const quint16 port = interopFreePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(port));
    env.insert(QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    // The emulator learns its port and host from the environment. Its working directory is
    // temporary, so files it writes there vanish with the test.
    InteropProcess emulator(peers, {peers.modules + QStringLiteral("/cognito-local/lib/bin/start.js")}, dir.path(), env);
    ASSERT_TRUE(emulator.waitForPort(port)) << emulator.output().toStdString();
    const QString endpoint = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QNetworkAccessManager nam;
    // Sends an administration operation without going through CloudAuth; "CreateUserPool" becomes
    // the target "AWSCognitoIdentityProviderService.CreateUserPool".
    auto admin = [&](const char* op, Json body) {
        return runTask(cloudJsonCall(&nam, endpoint + QLatin1Char('/'),
                                     QStringLiteral("AWSCognitoIdentityProviderService.") + QLatin1String(op), std::move(body)));
    };
    // The emulator makes up both ids, so CloudAuth can be configured only after these two calls.
    const std::string poolId = admin("CreateUserPool", {{"PoolName", "interop"}})["UserPool"]["Id"];
    const std::string clientId = admin("CreateUserPoolClient", {{"UserPoolId", poolId}, {"ClientName", "korvane"}})["UserPoolClient"]["ClientId"];

    CloudAuth auth(std::make_shared<InMemorySecureStore>());
    auth.configure(interopDocument(endpoint, QString::fromStdString(poolId), QString::fromStdString(clientId)));
    const QString email = QStringLiteral("peer@example.com");
    const cloud::SignUpResult up = runTask(auth.signUp(email, QStringLiteral("Peer-Pass1"), {{QStringLiteral("email"), email}}));
    EXPECT_FALSE(up.isSignUpComplete);
    // Confirming as administrator needs no code, so the test does not have to read one.
    admin("AdminConfirmSignUp", {{"UserPoolId", poolId}, {"Username", email.toStdString()}});

    EXPECT_TRUE(runTask(auth.signIn(email, QStringLiteral("Peer-Pass1"))).isSignedIn);
    const QList<cloud::UserAttribute> attrs = runTask(auth.fetchUserAttributes());
    EXPECT_TRUE(attrs.contains(cloud::UserAttribute{QStringLiteral("email"), email}));
    const AuthSession refreshed = runTask(auth.fetchAuthSession(true));
    EXPECT_TRUE(refreshed.isSignedIn);
    EXPECT_FALSE(refreshed.userPoolTokensError);
    runTask(auth.updatePassword(QStringLiteral("Peer-Pass1"), QStringLiteral("Peer-Pass2")));
    runTask(auth.signOut());
    EXPECT_TRUE(runTask(auth.signIn(email, QStringLiteral("Peer-Pass2"))).isSignedIn);
    runTask(auth.signOut());
    try {
        runTask(auth.signIn(email, QStringLiteral("Peer-Pass1")));
        // Without this line a sign-in that wrongly succeeds would leave the try block quietly and
        // the test would pass.
        ADD_FAILURE() << "the old password still signs in";
    } catch (const CloudAuthException& e) {
        // The emulator answers InvalidPasswordException where the pool says NotAuthorizedException.
        EXPECT_FALSE(e.type().isEmpty());
    }
}

// Sends requests built by the signing functions to a running server. The steps share one object,
// so their order matters: it is written, read back in two ways, refused to an unknown key id,
// deleted and then looked for again.
TEST(InteropS3Server, SignedRequestsAgainstS3rver) {
    const InteropPeers peers = InteropPeers::find({"s3rver"});
    KV_INTEROP_REQUIRE(peers);
    QTemporaryDir dir;
    const quint16 port = interopFreePort();
    // The last option has the server create the bucket at start; its name is the first path
    // segment of the URLs below.
    InteropProcess s3(peers, {peers.modules + QStringLiteral("/s3rver/bin/s3rver.js"), QStringLiteral("-d"), dir.path(),
                              QStringLiteral("-a"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                              QStringLiteral("--silent"), QStringLiteral("--configure-bucket"), QStringLiteral("korvane-local")},
                      dir.path());
    ASSERT_TRUE(s3.waitForPort(port)) << s3.output().toStdString();
    // s3rver's fixed development key.
    const cloud::AwsCredentials creds{QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), {}, {}};
    QNetworkAccessManager nam;
    // Signs and sends one request and returns the status with the body. It follows the steps of
    // CloudStorage::send without CloudAuth, so that credentials can differ from call to call.
    auto send = [&](const QByteArray& method, const QString& key, const QByteArray& body, const cloud::AwsCredentials& c) {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/korvane-local/%2").arg(port).arg(key));
        const cloud::SigV4Headers h = cloud::sigV4SignRequest(method, url, {}, cloud::sha256Hex(body), c, QStringLiteral("us-east-1"),
                                                              QStringLiteral("s3"), QDateTime::currentDateTimeUtc());
        QNetworkRequest req(url);
        for (const auto& [k, v] : h)
            if (k.toLower() != "host") req.setRawHeader(k, v);
        QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
        kv::test::waitUntil([&] { return reply->isFinished(); }, 20000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->readAll();
        reply->deleteLater();
        return std::make_pair(status, data);
    };
    // The space and the colon exercise the path encoding: they are signed as %20 and %3A, while
    // the slashes stay as they are.
    const QString key = QStringLiteral("protected/us-east-2:abc/raw/session 1.gz");
    EXPECT_EQ(send("PUT", key, "gps bytes", creds).first, 200);
    EXPECT_EQ(send("GET", key, {}, creds), std::make_pair(200, QByteArray("gps bytes")));
    const QUrl presigned = cloud::sigV4Presign("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/korvane-local/%2").arg(port).arg(key)),
                                               creds, QStringLiteral("us-east-1"), QStringLiteral("s3"),
                                               QDateTime::currentDateTimeUtc(), 300);
    // A bare request with no added headers, so everything the server needs has to be in the URL's
    // query.
    QNetworkReply* reply = nam.get(QNetworkRequest(presigned));
    kv::test::waitUntil([&] { return reply->isFinished(); }, 20000);
    EXPECT_EQ(reply->readAll(), QByteArray("gps bytes"));
    reply->deleteLater();
    // s3rver parses Signature Version 4 but does not recompute it (the published vectors check
    // the signature itself); it does check the key id.
    const auto unknown = send("GET", key, {}, cloud::AwsCredentials{QStringLiteral("NOSUCHKEY"), QStringLiteral("x"), {}, {}});
    EXPECT_EQ(unknown.first, 403);
    EXPECT_TRUE(unknown.second.contains("InvalidAccessKeyId")) << unknown.second.toStdString();
    EXPECT_EQ(send("DELETE", key, {}, creds).first, 204);
    // The 404 shows that the object is really gone, not just that the delete was accepted.
    EXPECT_EQ(send("GET", key, {}, creds).first, 404);
}

} // namespace
} // namespace kv

#undef KV_INTEROP_REQUIRE
