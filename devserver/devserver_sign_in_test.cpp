// The sign-in and storage endpoints over HTTP as outside clients drive them: hostile requests,
// the caps on requests and on what strangers may leave in memory, and the protocol's answers.
#include "devserver/request_guard.h"
#include "devserver/test_support.h"
#include "platform/base/uuid.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/sigv4.h"
#include "platform/cloud/srp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace kv::devserver::test {
namespace {

// The key under which an ID token stands in Logins. The identity pool compares it with its own
// provider, so a token under another key is refused even when the token itself is good.
constexpr const char* kProvider = "cognito-idp.us-east-2.amazonaws.com/us-east-2_LOCALPOOL";
// Meets the password rule tested below, with an upper-case letter, lower-case letters and a digit.
// Helpers use it by default, so a stricter rule would break nearly all tests that register an
// account.
const std::string kOwnerPassword = "Owner-pass1";

// One answer read off a socket.
struct RawReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Header names are compared without regard to case, as HTTP requires. The first match wins,
    // and a missing header reads as empty, the same as one with an empty value.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.toLower() == name.toLower()) return v;
        return {};
    }
};

// Reads one HTTP answer (status line, headers, a body of Content-Length bytes) from the socket.
std::optional<RawReply> readRawReply(QTcpSocket& socket, QByteArray& pending) {
    RawReply r;
    qsizetype end = -1;
    // The caller owns pending, so bytes that arrive after this answer are kept for the next call
    // on the same connection. The ten seconds apply to one wait, not to the whole answer. A
    // timeout or a closed connection gives nullopt.
    while ((end = pending.indexOf("\r\n\r\n")) < 0) {
        if (!socket.waitForReadyRead(10000)) return std::nullopt;
        pending += socket.readAll();
    }
    // Splitting at '\n' leaves a '\r' at the end of the lines, which trimmed() removes from the
    // header values. In the status line "HTTP/1.1 413 ..." the second word is the status. value()
    // gives an empty default when a word is missing, so a broken line reads as status 0 and
    // doesn't crash.
    const QList<QByteArray> lines = pending.left(end).split('\n');
    r.status = lines.value(0).split(' ').value(1).toInt();
    // An answer without Content-Length is taken to have no body. Bytes that follow it would stay
    // in pending and be read as the start of the next answer.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        r.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        if (r.headers.back().first.toLower() == "content-length") length = r.headers.back().second.toLongLong();
    }
    // The four bytes are the blank line that ends the headers. Part of the body, or all of it, may
    // already be in pending, so the loop below waits only while bytes are still lacking.
    pending.remove(0, end + 4);
    while (pending.size() < length) {
        if (!socket.waitForReadyRead(10000)) return std::nullopt;
        pending += socket.readAll();
    }
    r.body = pending.left(length);
    pending.remove(0, length);
    return r;
}

// Talks to the pool, the identity pool, GraphQL and the object storage of the server that the base
// fixture provides. The usual path is registered(), tokens(), then credentials() for storage. The
// helpers return the whole answer where tests also look at refusals, and the extracted value where
// success is expected.
class SignInTest : public DevServerTest {
protected:
    HttpReply call(const std::string& target, const QByteArray& body) { return amzPost(nam, server->baseUrl(), target, body); }
    // Adds the server's own client id where the body has none, except for the three operations
    // that identify the caller by an access token. The body is taken by value, so the caller's
    // object stays unchanged.
    HttpReply pool(const std::string& op, Json body) {
        if (!body.contains("ClientId") && op != "GetUser" && op != "ChangePassword" && op != "GlobalSignOut")
            body["ClientId"] = server->options().audience;
        return call("AWSCognitoIdentityProviderService." + op, QByteArray::fromStdString(body.dump()));
    }
    HttpReply identity(const std::string& op, const Json& body) {
        return call("AWSCognitoIdentityService." + op, QByteArray::fromStdString(body.dump()));
    }
    // An answer that has no __type, such as a success, reads as an empty string. The case tables
    // use an empty type for exactly that.
    static std::string typeOf(const HttpReply& r) { return r.body.is_object() ? r.body.value("__type", std::string()) : ""; }
    static std::string messageOf(const HttpReply& r) { return r.body.is_object() ? r.body.value("message", std::string()) : ""; }

    std::string lastCode(const std::string& email) {
        // Goes from the newest message to the oldest and skips those without a code, so after
        // several requests the latest code for the address is returned. Without one the result is
        // empty, and the confirmation that uses it fails.
        const auto box = server->outbox();
        for (auto it = box.rbegin(); it != box.rend(); ++it)
            if (it->email == email && !it->code.empty()) return it->code;
        return {};
    }
    // Signs up and confirms an account; its user id.
    std::string registered(const std::string& email, const std::string& password = kOwnerPassword) {
        // These are EXPECT checks because a gtest ASSERT returns without a value and so can't be
        // used in a function that returns a string. After a failed sign-up the id is therefore
        // empty and the test runs on.
        HttpReply up = pool("SignUp", {{"Username", email}, {"Password", password}});
        EXPECT_EQ(up.status, 200) << up.body.dump();
        HttpReply confirmed = pool("ConfirmSignUp", {{"Username", email}, {"ConfirmationCode", lastCode(email)}});
        EXPECT_EQ(confirmed.status, 200) << confirmed.body.dump();
        return up.body.value("UserSub", std::string());
    }
    // The tokens of a sign-in with the password.
    Json tokens(const std::string& email, const std::string& password = kOwnerPassword) {
        // A sign-in that ends in a challenge has status 200 as well but no AuthenticationResult,
        // so it gives an empty object. Check that a token is there before reading it with
        // operator[] from a const Json.
        HttpReply r = signIn(email, password);
        EXPECT_EQ(r.status, 200) << r.body.dump();
        return r.body.value("AuthenticationResult", Json::object());
    }
    HttpReply refresh(const Json& t) {
        // The whole answer is returned since many tests expect a refusal. The new tokens of a
        // success are under AuthenticationResult, not at the top level.
        return pool("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"}, {"AuthParameters", {{"REFRESH_TOKEN", t["RefreshToken"]}}}});
    }
    // Whether the ID token still reads GraphQL.
    bool readsGraphql(const Json& t) {
        // GraphQL reports errors in the body, so the absence of errors is checked along with the
        // data.
        Json r = gql("query { __typename }", Json::object(), t["IdToken"].get<std::string>());
        return r.contains("data") && !r.contains("errors");
    }
    HttpReply getId(const std::string& idToken) {
        return identity("GetId", {{"IdentityPoolId", kLocalIdentityPoolId}, {"Logins", {{kProvider, idToken}}}});
    }
    // Storage credentials of a signed-in user.
    cloud::AwsCredentials credentials(const Json& t) {
        // Takes two steps, as a client would: the ID token is first exchanged for an identity id,
        // then the id and the same token for temporary keys. A failure doesn't stop here. It gives
        // empty strings, and the first signed request is then refused.
        const std::string id = getId(t["IdToken"]).body.value("IdentityId", std::string());
        const Json c = identity("GetCredentialsForIdentity", {{"IdentityId", id}, {"Logins", {{kProvider, t["IdToken"]}}}})
                           .body.value("Credentials", Json::object());
        // Kept for the object keys, which contain the identity id. Call credentials() before
        // building such a key, or the id in it is empty.
        identityId = id;
        return {QString::fromStdString(c.value("AccessKeyId", "")), QString::fromStdString(c.value("SecretKey", "")),
                QString::fromStdString(c.value("SessionToken", "")), {}};
    }

    // The start of an SRP sign-in: the challenge parameters.
    Json srpChallenge(const std::string& username, cloud::SrpClient& client) {
        // Sends the client's public value A. The matching secret stays inside the client object,
        // so the challenge can be answered only with the same client.
        HttpReply r = pool("InitiateAuth", {{"AuthFlow", "USER_SRP_AUTH"},
                                            {"AuthParameters", {{"USERNAME", username}, {"SRP_A", client.largeAHex().toStdString()}}}});
        EXPECT_EQ(r.status, 200) << r.body.dump();
        return r.body.value("ChallengeParameters", Json::object());
    }
    // Finishes the sign-in with a proof of the password, which itself is not sent. The key is
    // derived from the password, the salt and the server's value B, and signs the pool name, the
    // user id, the secret block and the time.
    HttpReply srpAnswer(const Json& challenge, cloud::SrpClient& client, const std::string& password) {
        const QString poolName = cloud::srpPoolName(QStringLiteral("us-east-2_LOCALPOOL"));
        // The id from the challenge goes into the key and the signature, not the address that was
        // typed. The server works with the same id, so the address would give a signature that
        // doesn't match.
        const QString user = QString::fromStdString(challenge["USER_ID_FOR_SRP"].get<std::string>());
        // The time is made once and used twice, in the signature and in the TIMESTAMP field. Two
        // calls could fall in different seconds and make the signature wrong.
        const QString stamp = cloud::srpTimestamp(QDateTime::currentDateTimeUtc());
        const QByteArray key = client.passwordAuthenticationKey(poolName, user, QString::fromStdString(password),
                                                                QByteArray::fromStdString(challenge["SRP_B"]),
                                                                QByteArray::fromStdString(challenge["SALT"]));
        // The block goes back to the server as the text it came in, but the signature covers the
        // decoded bytes.
        const std::string block = challenge["SECRET_BLOCK"];
        const QByteArray signature =
            cloud::srpClaimSignature(key, poolName, user, QByteArray::fromBase64(QByteArray::fromStdString(block)), stamp);
        return pool("RespondToAuthChallenge",
                    {{"ChallengeName", "PASSWORD_VERIFIER"},
                     {"ChallengeResponses",
                      {{"USERNAME", challenge["USERNAME"]}, {"PASSWORD_CLAIM_SECRET_BLOCK", block},
                       {"TIMESTAMP", stamp.toStdString()}, {"PASSWORD_CLAIM_SIGNATURE", signature.toStdString()}}}});
    }

    // One request written to a fresh connection as raw bytes, and the answer.
    std::optional<RawReply> raw(const QByteArray& request) {
        // The socket closes when it goes out of scope, so no request here depends on the
        // connection of an earlier one. Writing bytes directly allows requests that
        // QNetworkAccessManager would not send, such as two lengths or a body that never comes.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        if (!socket.waitForConnected(5000)) return std::nullopt;
        socket.write(request);
        socket.waitForBytesWritten(5000);
        QByteArray pending;
        return readRawReply(socket, pending);
    }
    // With declared set, Content-Length no longer follows the body: 64 << 20 and an empty body
    // announce 67108864 bytes and send none. The extra headers are inserted as they are, so each
    // one has to end with "\r\n", or it runs into Content-Length.
    static QByteArray rawPost(const QByteArray& path, const QByteArray& extraHeaders, const QByteArray& body,
                              std::optional<qint64> declared = std::nullopt) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders +
               "Content-Length: " + QByteArray::number(declared.value_or(body.size())) + "\r\n\r\n" + body;
    }

    // A storage request signed with the credentials.
    RawReply storage(const QByteArray& method, const QString& key, const cloud::AwsCredentials& c, const QByteArray& body = {},
                     const QByteArray& contentType = {}) {
        const QUrl url(server->baseUrl() + "/storage/korvane-local/" + key);
        cloud::SigV4Headers headers;
        if (!contentType.isEmpty()) headers.append({"content-type", contentType});
        // The signature covers the method, the URL, the headers and the hash of the body. The
        // request sent below must therefore use the same values, content type included, or the
        // server computes another signature.
        headers = cloud::sigV4SignRequest(method, url, headers, cloud::sha256Hex(body), c, QStringLiteral("us-east-2"),
                                          QStringLiteral("s3"), QDateTime::currentDateTimeUtc());
        QNetworkRequest req(url);
        // Qt writes the Host header itself from the URL, so that entry is left out here.
        for (const auto& [k, v] : headers)
            if (k.toLower() != "host") req.setRawHeader(k, v);
        // A HEAD answer may announce a length without sending a body, so it goes through the call
        // made for that method.
        QNetworkReply* reply = waitForReply(method == "HEAD" ? nam.head(req) : nam.sendCustomRequest(req, method, body));
        RawReply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& [k, v] : reply->rawHeaderPairs()) r.headers.append({k, v});
        r.body = reply->readAll();
        reply->deleteLater();
        return r;
    }

    void expectStillServing(const std::string& what) {
        // The token "x" is wrong on purpose. A proper refusal shows that the pool still reads a
        // request and answers it, and the query after it shows the same for GraphQL. Running this
        // after each hostile case ties a broken server to the request that broke it.
        HttpReply r = pool("GetUser", {{"AccessToken", "x"}});
        EXPECT_EQ(typeOf(r), "NotAuthorizedException") << what << ": " << r.body.dump();
        Json g = gql("query { __typename }");
        EXPECT_EQ(g["data"]["__typename"], "query_root") << what;
    }

    // Empty until credentials() has run, and then the id of the last user it was called for.
    std::string identityId;
};

TEST_F(SignInTest, HostileRequestsToThePoolGetClearErrorsAndTheServerGoesOn) {
    registered("owner@example.com");
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        // The two fields after the status are compared differently. The type must be equal, with
        // empty meaning that the answer has no __type. The text in says need only occur in the
        // message, so an empty one accepts any message.
        int status;
        const char* type;
        const char* says;
    };
    const std::string op = "AWSCognitoIdentityProviderService.";
    const std::string client = "\"ClientId\":\"korvane-app\"";
    // deep(3) is "[[[1]]]". At 30,000 levels the array has 60,001 bytes, which is under the cap of
    // 65,536, so the limit on depth refuses it with 400. At 50,000 levels it has 100,001 bytes,
    // and the size refuses it with 413 before the depth matters.
    auto deep = [](int levels) { return std::string(size_t(levels), '[') + "1" + std::string(size_t(levels), ']'); };
    // The letter a is a hex digit, so this value is refused for its length and not for its
    // characters. The next SRP_A case, "zz", is the reverse.
    const std::string longA(2000, 'a');
    const std::vector<Case> cases = {
        {"a non-ASCII address to ForgotPassword", op + "ForgotPassword", "{" + client + ",\"Username\":\"é@x.io\"}", 200, "", ""},
        {"a non-ASCII address to ResendConfirmationCode", op + "ResendConfirmationCode", "{" + client + ",\"Username\":\"é@x.io\"}", 200,
         "", ""},
        {"a non-ASCII address to SignUp", op + "SignUp", "{" + client + ",\"Username\":\"é@x.io\",\"Password\":\"Élan-Pass1\"}", 200, "",
         ""},
        {"a body nested 30,000 deep", op + "InitiateAuth", "{" + client + ",\"AuthParameters\":" + deep(30000) + "}", 400,
         "SerializationException", "deeper than 64"},
        {"100 KB nested 50,000 deep", op + "InitiateAuth", "{" + client + ",\"AuthParameters\":" + deep(50000) + "}", 413,
         "InvalidParameterException", "larger than 65536"},
        {"a body that is not JSON", op + "InitiateAuth", "{\"ClientId\":", 400, "SerializationException", "not valid JSON"},
        {"a body that is not an object", op + "InitiateAuth", "[1,2]", 400, "SerializationException", "not a JSON object"},
        {"a body over the cap", op + "SignUp", "{\"x\":\"" + std::string(kMaxPoolRequestBody, 'x') + "\"}", 413,
         "InvalidParameterException", "larger than 65536"},
        {"an SRP_A of 2,000 digits", op + "InitiateAuth",
         "{" + client + ",\"AuthFlow\":\"USER_SRP_AUTH\",\"AuthParameters\":{\"USERNAME\":\"owner@example.com\",\"SRP_A\":\"" + longA + "\"}}",
         400, "InvalidParameterException", "SRP_A"},
        {"an SRP_A that is not hex", op + "InitiateAuth",
         "{" + client + ",\"AuthFlow\":\"USER_SRP_AUTH\",\"AuthParameters\":{\"USERNAME\":\"owner@example.com\",\"SRP_A\":\"zz\"}}", 400,
         "InvalidParameterException", "SRP_A"},
        {"a user name of 10,000 characters", op + "ForgotPassword", "{" + client + ",\"Username\":\"" + std::string(10000, 'n') + "\"}",
         400, "InvalidParameterException", "user name"},
        {"an unknown operation", op + "DeleteUserPool", "{}", 400, "UnknownOperationException", ""},
    };
    for (const auto& c : cases) {
        const HttpReply r = call(c.target, QByteArray::fromStdString(c.body));
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.body.dump();
        ASSERT_TRUE(r.body.is_object()) << c.what;
        EXPECT_EQ(typeOf(r), c.type) << c.what << " " << r.body.dump();
        EXPECT_NE(messageOf(r).find(c.says), std::string::npos) << c.what << ": " << messageOf(r);
        expectStillServing(c.what);
    }
    // The masked destination keeps its characters whole.
    HttpReply masked = pool("ForgotPassword", {{"Username", "é@x.io"}});
    // The é takes two bytes in UTF-8. A mask that kept the first byte and not the first character
    // would cut it in half, and the answer would no longer be valid UTF-8.
    EXPECT_EQ(masked.body["CodeDeliveryDetails"]["Destination"], "é***@x***") << masked.body.dump();
}

TEST_F(SignInTest, AStoredNameThatIsNotUtf8NeitherStopsTheSignInNorTheServer) {
    // Planted straight into the store, as an older server would have stored it.
    const std::string id = "0c000000-0000-4000-8000-00000000000c";
    // The byte 0xFF occurs nowhere in valid UTF-8. The bad address is only in the user row. The
    // account below has a good one, so the sign-in itself can succeed and the bad text is met when
    // the row is read.
    seed("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
         {{"o", {{"id", id}, {"name", "Zoe"}, {"email", std::string("zo\xff@example.com")}, {"role_id", 2}}}});
    server->putConfirmedUser(id, "zoe@example.com", kOwnerPassword);
    const Json t = tokens("zoe@example.com");
    ASSERT_TRUE(t.contains("AccessToken")) << t.dump();
    HttpReply user = pool("GetUser", {{"AccessToken", t["AccessToken"]}});
    ASSERT_EQ(user.status, 200) << user.body.dump();
    // JSON text has to be valid UTF-8, so the bad byte must come back as the replacement character
    // U+FFFD, which is EF BF BD. The attributes are searched by name, so their order doesn't
    // matter.
    bool replaced = false;
    for (const auto& a : user.body["UserAttributes"])
        replaced = replaced || (a["Name"] == "email" && a["Value"] == "zo\xEF\xBF\xBD@example.com");
    EXPECT_TRUE(replaced) << user.body.dump();
    expectStillServing("after the name");
}

// A confirmed sign-up's user row has what the console lists users by.
TEST_F(SignInTest, AConfirmedSignUpsUserRowTakesTheColumnDefaults) {
    const std::string id = registered("nora@example.com");
    // The filter is part of the test. In SQL a null is not equal to false, so a row whose disabled
    // or is_demo was left null would not be found and the size check would fail.
    const Json r = seed("query($id: uuid!) { user(where: {id: {_eq: $id}, disabled: {_eq: false}, is_demo: {_eq: false}, "
                        "deleted_at: {_is_null: true}}) { id created_at updated_at unsub_notifications } }",
                        {{"id", id}});
    ASSERT_EQ(r["user"].size(), 1u) << r.dump();
    const Json& row = r["user"][0];
    EXPECT_TRUE(row["created_at"].is_string()) << row.dump();
    EXPECT_TRUE(row["updated_at"].is_string()) << row.dump();
    EXPECT_EQ(row["unsub_notifications"], false);
}

TEST_F(SignInTest, SigningUpARegisteredAddressIsRefusedAndNeverChangesItsPassword) {
    // Unconfirmed: a second sign-up neither takes the password nor sends a code.
    ASSERT_EQ(pool("SignUp", {{"Username", "una@example.com"}, {"Password", kOwnerPassword}}).status, 200);
    const std::string code = lastCode("una@example.com");
    // The number of messages is noted before the second sign-up, so the check below fails if that
    // attempt sends mail of any kind.
    const size_t mailed = server->outbox().size();
    // The capitals and the trailing space are deliberate: the address has to be recognised as the
    // registered one in spite of both.
    HttpReply again = pool("SignUp", {{"Username", "UNA@example.com "}, {"Password", "Thief-pass1"}});
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(typeOf(again), "UsernameExistsException");
    EXPECT_EQ(messageOf(again), "An account with the given email already exists.");
    EXPECT_EQ(server->outbox().size(), mailed);
    // The first code still works after the refused attempt. The two sign-ins that follow show
    // which password the account has: the first one, not the one sent later.
    ASSERT_EQ(pool("ConfirmSignUp", {{"Username", "una@example.com"}, {"ConfirmationCode", code}}).status, 200);
    EXPECT_EQ(signIn("una@example.com", kOwnerPassword).status, 200);
    EXPECT_EQ(typeOf(signIn("una@example.com", "Thief-pass1")), "NotAuthorizedException");

    // Confirmed: refused alike, and repeated sign-ups leave the owner's reset codes alone.
    registered("ole@example.com");
    // More attempts than codes are allowed in an hour. If a refused sign-up counted as a code
    // request, the ForgotPassword after the loop would be over the limit and fail.
    for (int i = 0; i < UserPool::maxCodesPerHour + 2; ++i)
        EXPECT_EQ(typeOf(pool("SignUp", {{"Username", "ole@example.com"}, {"Password", "Thief-pass1"}})), "UsernameExistsException");
    HttpReply reset = pool("ForgotPassword", {{"Username", "ole@example.com"}});
    EXPECT_EQ(reset.status, 200) << reset.body.dump();
    EXPECT_FALSE(lastCode("ole@example.com").empty());
    for (const auto& m : server->outbox()) EXPECT_NE(m.purpose, "account_exists");
}

TEST_F(SignInTest, PasswordsFollowTheOneRuleThePagesShowWhereverTheyAreSet) {
    struct Case {
        std::string password;
        const char* says; // empty: taken
    };
    // Length is counted in characters, not bytes: "Aé1ü" is four characters in six bytes and too
    // short. At the upper end, 3 + 253 = 256 characters are taken and 3 + 254 = 257 are refused.
    // "aaaaaaaa" lacks both a capital and a digit, and the message names the capital.
    const std::vector<Case> cases = {
        {"aaaaaaaa", "Password must have uppercase characters"},
        {"AAAAAAA1", "Password must have lowercase characters"},
        {"Aaaaaaaa", "Password must have numeric characters"},
        {"Aa1", "Password not long enough"},
        {"Aé1ü", "Password not long enough"},
        {"Aa1" + std::string(254, 'x'), "Password too long"},
        {"Aa1éééééé", ""},
        {"Aa1" + std::string(253, 'x'), ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new address for each case, since a password that was taken leaves an account behind
        // and the next sign-up with that address would be refused for another reason.
        const std::string email = "p" + std::to_string(n++) + "@example.com";
        HttpReply r = pool("SignUp", {{"Username", email}, {"Password", c.password}});
        if (*c.says == 0) {
            EXPECT_EQ(r.status, 200) << c.password << " " << r.body.dump();
            continue;
        }
        EXPECT_EQ(typeOf(r), "InvalidPasswordException") << c.password;
        EXPECT_EQ(messageOf(r), std::string("Password did not conform with policy: ") + c.says) << c.password;
    }
    // The same rule for a reset, a change and a first password.
    registered("rule@example.com");
    ASSERT_EQ(pool("ForgotPassword", {{"Username", "rule@example.com"}}).status, 200);
    // The code is right, so the password alone can be the reason for the refusal. The sign-in that
    // follows uses the old password and so shows that the failed reset left it in place.
    HttpReply reset = pool("ConfirmForgotPassword",
                           {{"Username", "rule@example.com"}, {"ConfirmationCode", lastCode("rule@example.com")}, {"Password", "aaaaaaaa"}});
    EXPECT_EQ(typeOf(reset), "InvalidPasswordException");
    const Json t = tokens("rule@example.com");
    HttpReply change = pool("ChangePassword", {{"AccessToken", t["AccessToken"]}, {"PreviousPassword", kOwnerPassword}, {"ProposedPassword", "aaaaaaaa"}});
    EXPECT_EQ(typeOf(change), "InvalidPasswordException");
    insertUser("0d000000-0000-4000-8000-00000000000d", "Tem");
    server->putUserWithTemporaryPassword("0d000000-0000-4000-8000-00000000000d", "tem@example.com", "Temp-pass1");
    HttpReply first = signIn("tem@example.com", "Temp-pass1");
    // A temporary password gives a challenge and no tokens. The Session from this answer has to go
    // back with the new password, so the test can't go on without the challenge.
    ASSERT_EQ(first.body.value("ChallengeName", ""), "NEW_PASSWORD_REQUIRED") << first.body.dump();
    HttpReply chosen = pool("RespondToAuthChallenge", {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                                                       {"Session", first.body["Session"]},
                                                       {"ChallengeResponses", {{"USERNAME", "tem@example.com"}, {"NEW_PASSWORD", "aaaaaaaa"}}}});
    EXPECT_EQ(typeOf(chosen), "InvalidPasswordException");
}

TEST_F(SignInTest, GlobalSignOutEndsTheIdTokenForGraphqlAndTheIdentityPool) {
    registered("gus@example.com");
    const Json t = tokens("gus@example.com");
    ASSERT_TRUE(readsGraphql(t));
    HttpReply before = getId(t["IdToken"]);
    ASSERT_EQ(before.status, 200) << before.body.dump();
    // The id is fetched while the token is still good, because GetId is refused after the
    // sign-out. GetCredentialsForIdentity can then be tried by itself with an id that is known to
    // be right.
    const std::string id = before.body["IdentityId"];
    ASSERT_EQ(pool("GlobalSignOut", {{"AccessToken", t["AccessToken"]}}).status, 200);

    // The query is sent directly and not through readsGraphql(), which would hide the reason. The
    // token has not run out, so invalid-jwt comes from the sign-out.
    Json g = gql("query { __typename }", Json::object(), t["IdToken"].get<std::string>());
    EXPECT_EQ(firstCode(g), "invalid-jwt") << g.dump();
    EXPECT_EQ(typeOf(getId(t["IdToken"])), "NotAuthorizedException");
    HttpReply creds = identity("GetCredentialsForIdentity", {{"IdentityId", id}, {"Logins", {{kProvider, t["IdToken"]}}}});
    EXPECT_EQ(typeOf(creds), "NotAuthorizedException") << creds.body.dump();
    EXPECT_EQ(typeOf(refresh(t)), "NotAuthorizedException");
    // A new sign-in works as before.
    EXPECT_TRUE(readsGraphql(tokens("gus@example.com")));
}

TEST_F(SignInTest, ANewPasswordEndsEarlierSessions) {
    registered("ann@example.com");
    // Two separate sign-ins of one user. The password is changed with the access token of the
    // first, so the two must fare differently afterwards.
    const Json mine = tokens("ann@example.com");
    const Json other = tokens("ann@example.com");
    // A change keeps the session that made it and ends the others.
    ASSERT_EQ(pool("ChangePassword", {{"AccessToken", mine["AccessToken"]}, {"PreviousPassword", kOwnerPassword}, {"ProposedPassword", "Second-pass2"}})
                  .status,
              200);
    EXPECT_EQ(typeOf(refresh(other)), "NotAuthorizedException");
    EXPECT_FALSE(readsGraphql(other));
    EXPECT_EQ(typeOf(getId(other["IdToken"])), "NotAuthorizedException");
    EXPECT_TRUE(readsGraphql(mine));
    // Keeping the session covers the refresh token too, not just the tokens already handed out.
    // The access token that the refresh returns has to work as well.
    HttpReply renewed = refresh(mine);
    ASSERT_EQ(renewed.status, 200) << renewed.body.dump();
    EXPECT_EQ(pool("GetUser", {{"AccessToken", renewed.body["AuthenticationResult"]["AccessToken"]}}).status, 200);

    // A reset ends every session.
    ASSERT_EQ(pool("ForgotPassword", {{"Username", "ann@example.com"}}).status, 200);
    ASSERT_EQ(pool("ConfirmForgotPassword", {{"Username", "ann@example.com"}, {"ConfirmationCode", lastCode("ann@example.com")}, {"Password", "Third-pass3"}})
                  .status,
              200);
    // Nobody is signed in when a password is reset by code, so there is no session to spare. The
    // one that survived the change ends here too.
    EXPECT_EQ(typeOf(refresh(mine)), "NotAuthorizedException");
    EXPECT_FALSE(readsGraphql(mine));
    EXPECT_TRUE(readsGraphql(tokens("ann@example.com", "Third-pass3")));
}

TEST_F(SignInTest, TokensAreRefusedForAnotherKeyAudienceClientPoolOrProvider) {
    const std::string sub = registered("kim@example.com");
    const Json t = tokens("kim@example.com");
    // Signed by the server's key, but naming another key.
    auto forged = [&](const Json& header, const Json& claims) {
        // A signed token is header, claims and signature, each in base64url and joined by dots,
        // with the signature made over the first two parts and their dot. It is made with the
        // server's real key, so the signature is good and the header alone is wrong.
        const std::string input = base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
        return input + "." + base64UrlEncode(server->signingKey().sign(input));
    };
    TokenSpec spec;
    spec.userId = coachA;
    spec.issuer = server->options().issuer;
    spec.audience = server->options().audience;
    const Json claims = tokenClaims(spec);
    // The second header has no kid at all. It has to be refused like a wrong one, although the
    // server could check the signature with its own key.
    for (const Json& header : {Json{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", "another-key"}}, Json{{"alg", "RS256"}, {"typ", "JWT"}}}) {
        Json g = gql("query { __typename }", Json::object(), forged(header, claims));
        EXPECT_EQ(firstCode(g), "invalid-jwt") << header.dump();
        EXPECT_NE(firstError(g).find("JWSInvalidKeyId"), std::string::npos) << firstError(g);
    }
    // An access token of another app client does not read the user.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // User, issuer, key and times are all good, so client_id is what makes the pool refuse this
    // token. The user's own token is tried after it as the counterpart.
    const std::string otherClient = mintToken(server->signingKey(), Json{{"sub", sub}, {"iss", server->options().issuer},
                                                                        {"client_id", "another-app"}, {"token_use", "access"},
                                                                        {"iat", now}, {"exp", now + 600}, {"epoch", 0}});
    EXPECT_EQ(typeOf(pool("GetUser", {{"AccessToken", otherClient}})), "NotAuthorizedException");
    EXPECT_EQ(pool("GetUser", {{"AccessToken", t["AccessToken"]}}).status, 200);

    struct Case {
        const char* what;
        Json body;
        const char* type;
    };
    spec.userId = sub;
    // The same specification is used again for the real user with another audience, so the
    // resulting token differs from a good one in that point.
    spec.audience = "another-app";
    const std::string otherAudience = server->mintToken(spec);
    // Each case departs from the good request in one thing: the pool id, the provider key or the
    // token. The good request comes after the loop, so a server that refused everything would fail
    // there.
    const std::vector<Case> cases = {
        {"no identity pool", {{"Logins", {{kProvider, t["IdToken"]}}}}, "ResourceNotFoundException"},
        {"another identity pool", {{"IdentityPoolId", "us-east-2:11111111-1111-4111-8111-111111111111"}, {"Logins", {{kProvider, t["IdToken"]}}}},
         "ResourceNotFoundException"},
        {"a key that is not the pool's provider", {{"IdentityPoolId", kLocalIdentityPoolId}, {"Logins", {{"x", t["IdToken"]}}}},
         "NotAuthorizedException"},
        {"another user pool's provider",
         {{"IdentityPoolId", kLocalIdentityPoolId}, {"Logins", {{"cognito-idp.us-east-2.amazonaws.com/us-east-2_OTHER", t["IdToken"]}}}},
         "NotAuthorizedException"},
        {"an ID token for another app", {{"IdentityPoolId", kLocalIdentityPoolId}, {"Logins", {{kProvider, otherAudience}}}},
         "NotAuthorizedException"},
        {"an access token", {{"IdentityPoolId", kLocalIdentityPoolId}, {"Logins", {{kProvider, t["AccessToken"]}}}}, "NotAuthorizedException"},
    };
    for (const auto& c : cases) EXPECT_EQ(typeOf(identity("GetId", c.body)), c.type) << c.what;
    HttpReply ok = getId(t["IdToken"]);
    EXPECT_EQ(ok.status, 200) << ok.body.dump();
    EXPECT_NE(ok.body.value("IdentityId", std::string()).find("us-east-2:"), std::string::npos);
}

TEST_F(SignInTest, UnknownAddressesAreAnsweredLikeAccounts) {
    // An account that was mailed nothing yet, like the unknown address.
    insertUser(coachA, "Real");
    server->putConfirmedUser(coachA, "real@example.com", kOwnerPassword);
    cloud::SrpClient client;
    // One client serves all three challenges, so its public value is the same in each and
    // differences between the answers come from the server.
    const Json real = srpChallenge("real@example.com", client);
    const Json unknown = srpChallenge("ghost@example.com", client);
    const Json unknownAgain = srpChallenge("ghost@example.com", client);
    EXPECT_TRUE(isUuid(QString::fromStdString(real["USER_ID_FOR_SRP"]))) << real.dump();
    EXPECT_TRUE(isUuid(QString::fromStdString(unknown["USER_ID_FOR_SRP"]))) << unknown.dump();
    // An address without an account must get the same id and salt when asked again. An account has
    // fixed ones, so values that changed would tell the two apart.
    EXPECT_EQ(unknown["USER_ID_FOR_SRP"], unknownAgain["USER_ID_FOR_SRP"]);
    EXPECT_EQ(unknown["SALT"], unknownAgain["SALT"]);
    EXPECT_EQ(unknown["SALT"].get<std::string>().size(), real["SALT"].get<std::string>().size());
    // The difference must not show at the end either: the answer to the made-up challenge is
    // refused with the same type as a wrong password.
    EXPECT_EQ(typeOf(srpAnswer(unknown, client, kOwnerPassword)), "NotAuthorizedException");
    // Code requests reach the limit at the same count for both.
    for (const char* address : {"real@example.com", "ghost@example.com"}) {
        // Both addresses get exactly maxCodesPerHour answers with 200, and the next one is
        // refused. The last check shows that ResendConfirmationCode counts against the same limit
        // as ForgotPassword.
        for (int i = 0; i < UserPool::maxCodesPerHour; ++i)
            EXPECT_EQ(pool("ForgotPassword", {{"Username", address}}).status, 200) << address << " " << i;
        HttpReply over = pool("ForgotPassword", {{"Username", address}});
        EXPECT_EQ(typeOf(over), "LimitExceededException") << address;
        EXPECT_EQ(typeOf(pool("ResendConfirmationCode", {{"Username", address}})), "LimitExceededException") << address;
    }
}

class SignInLimitTest : public SignInTest {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the option is in place by
    // then. The small limit lets four sign-ins go over it.
    SignInLimitTest() { serverOptions.signInPendingLimit = 3; }
};

TEST_F(SignInLimitTest, PendingSignInsAndFailedNamesAreCappedAndTheOldestGoes) {
    registered("lea@example.com");
    // Clients and challenges belong together by index, since a challenge can be answered only by
    // the client that started it.
    std::vector<std::unique_ptr<cloud::SrpClient>> clients;
    std::vector<Json> challenges;
    // With a limit of 3, the fourth start pushes out number 0 and leaves 1, 2 and 3 waiting.
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<cloud::SrpClient>());
        challenges.push_back(srpChallenge("lea@example.com", *clients.back()));
    }
    // The first sign-in was dropped to make room; the last one completes.
    EXPECT_EQ(typeOf(srpAnswer(challenges[0], *clients[0], kOwnerPassword)), "NotAuthorizedException");
    EXPECT_EQ(srpAnswer(challenges[3], *clients[3], kOwnerPassword).status, 200);

    // A locked account stays locked while strangers' names come and go.
    for (int i = 0; i < UserPool::maxFailedSignIns; ++i) signIn("lea@example.com", "Wrong-pass1");
    // Ten other names are more than the limit of 3. If the oldest entry simply made way, the lock
    // on the first account would be lost and the correct password below would work.
    for (int i = 0; i < 10; ++i) signIn("stranger" + std::to_string(i) + "@example.com", "Wrong-pass1");
    EXPECT_EQ(messageOf(signIn("lea@example.com", kOwnerPassword)), "Password attempts exceeded");
    // Names no account can have are never remembered.
    const std::string huge(300, 'h');
    // One more try than an account is allowed. If the name were remembered, the last try would
    // report too many attempts and not the ordinary refusal.
    for (int i = 0; i < UserPool::maxFailedSignIns + 1; ++i)
        EXPECT_EQ(messageOf(signIn(huge, "Wrong-pass1")), "Incorrect username or password.") << i;
}

TEST_F(SignInTest, ObjectsKeepTheirTypeEtagAndTime) {
    registered("obi@example.com");
    // Has to come before the key is built, because it sets identityId.
    const cloud::AwsCredentials c = credentials(tokens("obi@example.com"));
    const QString key = QStringLiteral("protected/") + QString::fromStdString(identityId) + QStringLiteral("/notes/a.json");
    const QByteArray body = R"({"a":1})";
    // The ETag is the MD5 of the content in hex, and the double quotes are part of the value.
    const QByteArray etag = '"' + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + '"';
    const RawReply put = storage("PUT", key, c, body, "application/json");
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
    EXPECT_EQ(put.header("ETag"), etag);
    for (const QByteArray method : {"GET", "HEAD"}) {
        const RawReply got = storage(method, key, c);
        ASSERT_EQ(got.status, 200) << method.toStdString();
        EXPECT_EQ(got.header("ETag"), etag) << method.toStdString();
        EXPECT_EQ(got.header("Content-Type"), "application/json") << method.toStdString();
        // The C locale gives the English names of days and months that HTTP dates use, whatever
        // the system's language. GMT is quoted in the pattern and so is matched as plain text,
        // which leaves the parsed time marked as local.
        QDateTime modified = QLocale::c().toDateTime(QString::fromLatin1(got.header("Last-Modified")),
                                                     QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        // Changes the time zone without moving the clock time, so 12:00 stays 12:00 and is now
        // UTC. Without it the comparison below would be off by the machine's offset from UTC.
        modified.setTimeSpec(Qt::UTC);
        EXPECT_TRUE(modified.isValid()) << got.header("Last-Modified").toStdString();
        EXPECT_LE(std::llabs(modified.secsTo(QDateTime::currentDateTimeUtc())), 120) << got.header("Last-Modified").toStdString();
    }
    EXPECT_EQ(storage("GET", key, c).body, body);
    // Without a type, the generic one.
    const QString plain = QStringLiteral("protected/") + QString::fromStdString(identityId) + QStringLiteral("/notes/b.bin");
    ASSERT_EQ(storage("PUT", plain, c, "xyz").status, 200);
    EXPECT_EQ(storage("GET", plain, c).header("Content-Type"), "application/octet-stream");
}

TEST(DevServerFiles, TheStoreItsWalAndTheObjectsAreTheOwnersOnly) {
    // Declared before the server, so the folder is removed only after the server has been
    // destroyed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    DevServerOptions o;
    o.dataDir = data;
    o.signingKey = sharedKey();
    DevServer server(o);
    server.start();
    const std::string sub = "0e000000-0000-4000-8000-00000000000e";
    Json r = server.execute("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
                            {{"o", {{"id", sub}, {"name", "Una"}, {"role_id", 2}}}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    server.putConfirmedUser(sub, "una@example.com", kOwnerPassword);
    // An object, through the same requests the app sends.
    QNetworkAccessManager nam;
    auto amz = [&](const std::string& target, const Json& body) {
        return amzPost(nam, server.baseUrl(), target, QByteArray::fromStdString(body.dump())).body;
    };
    const Json t = amz("AWSCognitoIdentityProviderService.InitiateAuth",
                       {{"AuthFlow", "USER_PASSWORD_AUTH"}, {"ClientId", "korvane-app"},
                        {"AuthParameters", {{"USERNAME", "una@example.com"}, {"PASSWORD", kOwnerPassword}}}})["AuthenticationResult"];
    const Json logins = {{kProvider, t["IdToken"]}};
    const std::string id = amz("AWSCognitoIdentityService.GetId", {{"IdentityPoolId", kLocalIdentityPoolId}, {"Logins", logins}})["IdentityId"];
    const Json c = amz("AWSCognitoIdentityService.GetCredentialsForIdentity", {{"IdentityId", id}, {"Logins", logins}})["Credentials"];
    const cloud::AwsCredentials creds{QString::fromStdString(c["AccessKeyId"]), QString::fromStdString(c["SecretKey"]),
                                      QString::fromStdString(c["SessionToken"]), {}};
    // The two extra folders, deep and er, make the server create nested directories, whose modes
    // are checked below.
    const QUrl url(server.baseUrl() + "/storage/korvane-local/protected/" + QString::fromStdString(id) + "/deep/er/x.bin");
    const QByteArray body = "bytes";
    QNetworkRequest req(url);
    for (const auto& [k, v] : cloud::sigV4SignRequest("PUT", url, {}, cloud::sha256Hex(body), creds, QStringLiteral("us-east-2"),
                                                      QStringLiteral("s3"), QDateTime::currentDateTimeUtc()))
        if (k.toLower() != "host") req.setRawHeader(k, v);
    QNetworkReply* reply = waitForReply(nam.put(req, body));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
    reply->deleteLater();

    // Read and write for the owner, which is 0600, and with the execute bit 0700 for folders,
    // which need it to be entered. The comparison is exact, so a bit for the group or for others
    // fails the test.
    constexpr auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto folderMode = fileMode | QFileDevice::ExeOwner;
    auto mode = [](const QString& path) {
        // The user's and the owner's bits say the same on Linux; only the owner's count here.
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    // SQLite normally deletes the -wal and -shm files when the last connection closes, so they
    // have to be checked before server.stop().
    for (const char* name : {"devserver.sqlite", "devserver.sqlite-wal", "devserver.sqlite-shm"}) {
        const QString path = QDir(data).filePath(QLatin1String(name));
        ASSERT_TRUE(QFileInfo::exists(path)) << name;
        EXPECT_EQ(mode(path), fileMode) << name;
    }
    // An object is stored under objects at the path it has in the URL after /storage/, so the file
    // to check is korvane-local/protected/<id>/deep/er/x.bin.
    QString folder = url.path().mid(QStringLiteral("/storage/").size());
    const QString objects = QDir(data).filePath(QStringLiteral("objects"));
    EXPECT_EQ(mode(QDir(objects).filePath(folder)), fileMode);
    EXPECT_EQ(mode(data), folderMode);
    // Climbs one folder at a time from .../deep/er to korvane-local. The parent of that last
    // relative path is ".", which ends the loop, so the objects folder itself is checked
    // separately.
    for (folder = QFileInfo(folder).path(); folder != QLatin1String("."); folder = QFileInfo(folder).path())
        EXPECT_EQ(mode(QDir(objects).filePath(folder)), folderMode) << folder.toStdString();
    EXPECT_EQ(mode(objects), folderMode);
    server.stop();
}

TEST_F(SignInTest, BodiesAndHeadersOverTheCapsAreRefusedBeforeTheyArrive) {
    registered("cap@example.com");
    const cloud::AwsCredentials c = credentials(tokens("cap@example.com"));
    const QByteArray objectPath = "/storage/korvane-local/public/x/" + QByteArray::fromStdString(identityId) + ".bin";
    QByteArray manyHeaders;
    // One filler more than the cap, and rawPost adds three headers of its own, so the request is
    // over the limit whichever of them are counted.
    for (int i = 0; i < kMaxRequestHeaderCount + 1; ++i) manyHeaders += "X-Filler-" + QByteArray::number(i) + ": 1\r\n";
    struct Case {
        const char* what;
        QByteArray request; // headers only, or with a short body: the rest is never sent
        int status;
        // Searched for in the raw body, because the form of the error depends on the path: __type
        // for the pool, a code for GraphQL, XML for storage.
        const char* says;
    };
    // The PUT requests carry no signature and still get 413, so the size is judged before the
    // credentials. The case with a length that is not a number turns the 2 for the body "{}" into
    // "2x", and the last one has both 9 and 2.
    const std::vector<Case> cases = {
        {"64 MB announced to the pool", rawPost("/", "X-Amz-Target: AWSCognitoIdentityProviderService.SignUp\r\n", {}, 64 << 20), 413,
         "\"__type\":\"InvalidParameterException\""},
        {"64 MB announced to GraphQL", rawPost("/v1/graphql", {}, {}, 64 << 20), 413, "\"code\":\"invalid-json\""},
        {"a 256 MB object announced",
         "PUT " + objectPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(qint64(256) << 20) + "\r\n\r\n", 413,
         "<Code>EntityTooLarge</Code>"},
        {"an object one byte over the cap",
         "PUT " + objectPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(qint64(kMaxObjectBody) + 1) + "\r\n\r\n",
         413, "larger than 134217728"},
        {"a body to the key document", "GET /.well-known/jwks.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n", 413,
         "larger than 65536"},
        {"a header section of 20 KB", rawPost("/", "X-Big: " + QByteArray(20000, 'b') + "\r\n", "{}"), 431, "header section is larger"},
        {"a header line without its end", "POST / HTTP/1.1\r\nX-Big: " + QByteArray(40000, 'b'), 431, "header section is larger"},
        {"65 header fields", rawPost("/v1/graphql", manyHeaders, "{}"), 431, "more than 64 header fields"},
        {"a chunked body", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 411, "Content-Length"},
        {"a length that is not a number", rawPost("/", {}, "{}", std::nullopt).replace("Content-Length: 2", "Content-Length: 2x"), 400,
         "Content-Length is not valid"},
        {"two lengths", rawPost("/", "Content-Length: 9\r\n", "{}"), 400, "Content-Length is not valid"},
    };
    for (const auto& k : cases) {
        // A server that waited for the announced bytes would never answer, since they are not
        // sent. The read would then time out and give nullopt.
        const std::optional<RawReply> r = raw(k.request);
        ASSERT_TRUE(r.has_value()) << k.what << ": no answer";
        EXPECT_EQ(r->status, k.status) << k.what;
        EXPECT_NE(r->body.indexOf(k.says), -1) << k.what << ": " << r->body.toStdString();
        // The unread rest of the request could be taken for the start of a new one, so the
        // connection can't be used again.
        EXPECT_EQ(r->header("Connection"), "close") << k.what;
        expectStillServing(k.what);
    }
    // Over a real client too: the refused body is read to its end, so the client sees the answer.
    HttpReply big = call("AWSCognitoIdentityProviderService.SignUp", QByteArray(8 << 20, ' '));
    EXPECT_EQ(big.status, 413);
    EXPECT_NE(messageOf(big).find("larger than 65536"), std::string::npos) << big.body.dump();
    // Within the caps: a megabyte object, and two requests on one connection.
    const QString bigKey = QStringLiteral("protected/") + QString::fromStdString(identityId) + QStringLiteral("/big.bin");
    EXPECT_EQ(storage("PUT", bigKey, c, QByteArray(1 << 20, 'o')).status, 200);
    // Requests one after another on one connection, each written in pieces.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray body = R"({"ClientId":"korvane-app","Username":"two@example.com"})";
    // Lives outside the loop, so bytes read beyond one answer are kept for the next.
    QByteArray pending;
    for (const char* op : {"ForgotPassword", "ResendConfirmationCode", "ForgotPassword"}) {
        const QByteArray request = rawPost("/", "X-Amz-Target: AWSCognitoIdentityProviderService." + QByteArray(op) + "\r\n", body);
        // The pieces are 20, size - 30 and 10 bytes long and make up the whole request without
        // overlap. The first ends inside the word Host, three bytes into the second line, and the
        // last cuts the body, so the server has to put both headers and body together.
        for (const QByteArray& piece : {request.left(20), request.mid(20, request.size() - 30), request.right(10)}) {
            socket.write(piece);
            socket.waitForBytesWritten(5000);
            // The pause gives the server time to read one piece before the next arrives. Without
            // it they could come in as a single read and the test would show nothing about pieces.
            QThread::msleep(20);
        }
        const std::optional<RawReply> r = readRawReply(socket, pending);
        ASSERT_TRUE(r.has_value()) << op;
        EXPECT_EQ(r->status, 200) << op << " " << r->body.toStdString();
    }
}

} // namespace
} // namespace kv::devserver::test
