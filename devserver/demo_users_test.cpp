/*
 * Runs ensureDemoUsers against the fixture's server with a temporary data folder, then signs in
 * over the server's own routes to show that the passwords work. The demo data is seeded first,
 * because the coach's row comes from there. A last test fetches the published key set and compares
 * it with the server's signing key.
 */
#include "devserver/demo_data.h"
#include "devserver/demo_users.h"
#include "devserver/test_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace kv::devserver::test {
namespace {

using DemoUsersTest = DevServerTest;

// Calls ensureDemoUsers twice on one folder: the first call makes the passwords, the second must
// read the same ones back. The sign-ins then use the first result.
TEST_F(DemoUsersTest, PasswordsAreMadeOnceKeptOwnerOnlyAndSignIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(seedDemoData(*server));
    const DemoPasswords first = ensureDemoUsers(*server, dir.path());
    EXPECT_TRUE(first.generated);
    // A lower bound only; the passwords made now have 20 characters.
    EXPECT_GE(first.coach.size(), 16u);
    EXPECT_NE(first.coach, first.admin);
    const QString file = dir.filePath(QStringLiteral("demo_passwords.json"));
    const auto perms = QFile::permissions(file);
    EXPECT_TRUE(perms & QFile::ReadOwner);
    // In Qt's permission flags the low byte holds the group (0x0070) and other (0x0007) bits,
    // while the owner bits such as ReadOwner (0x4000) lie above it.
    EXPECT_EQ(int(perms & 0x00FF), 0) << "group or others may read it";
    const DemoPasswords again = ensureDemoUsers(*server, dir.path());
    EXPECT_FALSE(again.generated);
    EXPECT_EQ(again.coach, first.coach);

    const HttpReply coach = signIn(demoCoachEmail, first.coach);
    ASSERT_EQ(coach.status, 200) << coach.body.dump();
    const std::string idToken = coach.body["AuthenticationResult"]["IdToken"];
    VerifyOptions vo;
    vo.issuer = server->options().issuer;
    vo.audience = server->options().audience;
    // Issuer and audience come from the server's options, so a token made out for another pool
    // would fail here.
    const auto claims = verifyToken(server->signingKey(), idToken, vo, nullptr);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["sub"], demoCoachId);
    EXPECT_EQ((*claims)["custom:role_name"], "coach");
    EXPECT_EQ((*claims)["https://hasura.io/jwt/claims"]["x-hasura-user-id"], demoCoachId);
    // The demo coach owns the demo account, to which the assistant can be invited.
    EXPECT_NE((*claims)["https://hasura.io/jwt/claims"].dump().find(demoAccountId), std::string::npos) << claims->dump();
    EXPECT_EQ(signIn(demoAssistantEmail, first.assistant).status, 200);

    const HttpReply admin = signIn(demoAdminEmail, first.admin);
    ASSERT_EQ(admin.status, 200) << admin.body.dump();
    const auto adminClaims = verifyToken(server->signingKey(), admin.body["AuthenticationResult"]["IdToken"].get<std::string>(), vo, nullptr);
    EXPECT_EQ((*adminClaims)["https://hasura.io/jwt/claims"]["x-hasura-default-role"], "platform_admin");
    // A valid password of another user must not open the administrator's account.
    EXPECT_EQ(signIn(demoAdminEmail, first.coach).body["__type"], "NotAuthorizedException");
}

TEST_F(DemoUsersTest, AnOlderPasswordFileGainsOnlyTheMissingUsers) {
    QTemporaryDir dir;
    ASSERT_TRUE(seedDemoData(*server));
    QFile old(dir.filePath(QStringLiteral("demo_passwords.json")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Two of the three users are named, so the file passes the check for required entries and only
    // the assistant's password is made.
    old.write(QByteArray::fromStdString(Json{{demoCoachEmail, "Kv-old-coach-pw1"}, {demoAdminEmail, "Kv-old-admin-pw1"}}.dump()));
    old.close();
    const DemoPasswords p = ensureDemoUsers(*server, dir.path());
    EXPECT_EQ(p.made, std::vector<std::string>{demoAssistantEmail});
    EXPECT_EQ(p.coach, "Kv-old-coach-pw1");
    EXPECT_EQ(signIn(demoAssistantEmail, p.assistant).status, 200);
    // The call before wrote the third password back, so now nothing is missing.
    EXPECT_TRUE(ensureDemoUsers(*server, dir.path()).made.empty());
}

TEST_F(DemoUsersTest, JwksServesThePublicKey) {
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(server->baseUrl() + "/.well-known/jwks.json")));
    // The reply arrives through the event loop, so the test spins one until finished; the server
    // answers from its own thread meanwhile.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const Json jwks = Json::parse(reply->readAll().toStdString());
    reply->deleteLater();
    ASSERT_EQ(jwks["keys"].size(), 1u);
    // Compares the whole entry, so an extra or changed field fails as well.
    EXPECT_EQ(jwks["keys"][0], server->signingKey().publicJwk());
    EXPECT_FALSE(jwks["keys"][0].contains("d")); // no private part
}

} // namespace
} // namespace kv::devserver::test
