#pragma once
// Test fixture of the devserver tests: a server on an ephemeral port, a blocking HTTP client
// and seed helpers. Included by the *_test.cpp files only.

#include "devserver/devserver.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <string>

namespace kv::devserver::test {

inline std::shared_ptr<SigningKey> sharedKey() {
    static std::shared_ptr<SigningKey> key = SigningKey::generate();
    return key;
}

struct HttpReply {
    int status = 0;
    Json body;
};

// Waits for a reply to finish (the server runs its own thread), at most timeoutMs.
inline QNetworkReply* waitForReply(QNetworkReply* reply, int timeoutMs = 20000) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return reply;
}

// POSTs to the server and waits for the answer.
inline HttpReply postRaw(QNetworkAccessManager& nam, const QString& url, const QByteArray& body,
                         const std::string& token = {}, const std::string& role = {}) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.empty()) req.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + token));
    if (!role.empty()) req.setRawHeader("x-hasura-role", QByteArray::fromStdString(role));
    QNetworkReply* reply = waitForReply(nam.post(req, body));
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return out;
}

// POSTs a pool or identity operation (the X-Amz-Target header names it) to the server at base.
inline HttpReply amzPost(QNetworkAccessManager& nam, const QString& base, const std::string& target, const QByteArray& body) {
    QNetworkRequest req{QUrl(base + "/")};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    req.setRawHeader("X-Amz-Target", QByteArray::fromStdString(target));
    QNetworkReply* reply = waitForReply(nam.post(req, body), 60000);
    HttpReply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  Json::parse(reply->readAll().toStdString(), nullptr, false)};
    reply->deleteLater();
    return out;
}

// Holds back the GraphQL requests over HTTP whose body holds a text (any request with none)
// until released: they neither run nor are answered meanwhile. Safe from any thread.
class RequestGate {
public:
    void hold(std::string match = {}) {
        std::lock_guard lock(mutex_);
        holding_ = true;
        match_ = std::move(match);
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    // Requests waiting at the gate now.
    int held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // The server's hook.
    void pass(const QByteArray& body) {
        std::unique_lock lock(mutex_);
        if (!holding_ || (!match_.empty() && !body.contains(QByteArray::fromStdString(match_)))) return;
        ++held_;
        released_.wait(lock, [this] { return !holding_; });
        --held_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::string match_;
    int held_ = 0;
};

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevServerOptions o = serverOptions;
        o.signingKey = sharedKey();
        if (!o.beforeRequest) o.beforeRequest = [g = gate](const QByteArray& body) { g->pass(body); };
        server = std::make_unique<DevServer>(o);
        server->start();
    }
    void TearDown() override {
        gate->release();
        server->stop();
    }

    std::string tokenFor(const std::string& userId, std::vector<std::string> roles = {"coach"},
                         std::vector<std::string> accounts = {}) {
        TokenSpec s;
        s.userId = userId;
        s.allowedRoles = std::move(roles);
        s.accountIds = std::move(accounts);
        return server->mintToken(s);
    }

    // A GraphQL request over HTTP.
    Json gql(const std::string& query, const Json& variables = Json::object(), const std::string& token = {},
             const std::string& role = {}) {
        Json body = {{"query", query}, {"variables", variables}};
        return postRaw(nam, server->graphqlUrl(), QByteArray::fromStdString(body.dump()), token, role).body;
    }
    // As a coach with the given id.
    Json as(const std::string& userId, const std::string& query, const Json& variables = Json::object()) {
        return gql(query, variables, tokenFor(userId));
    }
    // As an administrator, straight into the server; fails the test on errors.
    Json seed(const std::string& query, const Json& variables = Json::object()) {
        Json r = server->execute(query, variables, Access::admin());
        EXPECT_FALSE(r.contains("errors")) << r.dump();
        return r.contains("data") ? r["data"] : Json();
    }
    static std::string firstError(const Json& r) {
        if (!r.contains("errors") || r["errors"].empty()) return {};
        return r["errors"][0]["message"].get<std::string>();
    }
    static std::string firstCode(const Json& r) {
        if (!r.contains("errors") || r["errors"].empty()) return {};
        return r["errors"][0]["extensions"]["code"].get<std::string>();
    }

    std::string insertUser(const std::string& id, const std::string& name, int roleId = 2) {
        seed("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
             {{"o", {{"id", id}, {"name", name}, {"surname", name + "son"}, {"email", name + "@example.com"}, {"role_id", roleId}}}});
        return id;
    }
    std::string insertRow(const std::string& table, const Json& object) {
        Json d = seed("mutation($o: " + table + "_insert_input!) { insert_" + table + "_one(object: $o) { __typename } }",
                      {{"o", object}});
        return object.contains("id") ? object["id"].get<std::string>() : std::string();
    }

    // The cloud client's configuration document for this server (pools and storage).
    Json amplifyDocument() const {
        const std::string base = server->baseUrl().toStdString();
        return {{"auth",
                 {{"plugins",
                   {{"awsCognitoAuthPlugin",
                     {{"CredentialsProvider",
                       {{"CognitoIdentity", {{"Default", {{"PoolId", kLocalIdentityPoolId}, {"Region", "us-east-2"}, {"Endpoint", base}}}}}}},
                      {"CognitoUserPool",
                       {{"Default",
                         {{"PoolId", "us-east-2_LOCALPOOL"}, {"AppClientId", "korvane-app"}, {"Region", "us-east-2"}, {"Endpoint", base}}}}}}}}}}},
                {"storage",
                 {{"plugins",
                   {{"awsS3StoragePlugin", {{"bucket", "korvane-local"}, {"region", "us-east-2"}, {"endpoint", base + "/storage"}}}}}}}};
    }

    // A user-pool operation ("InitiateAuth", ...) over HTTP.
    HttpReply poolCall(const std::string& operation, const Json& body) {
        return amzPost(nam, server->baseUrl(), "AWSCognitoIdentityProviderService." + operation, QByteArray::fromStdString(body.dump()));
    }
    HttpReply signIn(const std::string& email, const std::string& password) {
        return poolCall("InitiateAuth", {{"AuthFlow", "USER_PASSWORD_AUTH"}, {"ClientId", server->options().audience},
                                         {"AuthParameters", {{"USERNAME", email}, {"PASSWORD", password}}}});
    }

    // Options of the server SetUp starts (a fixture sets them in its constructor).
    DevServerOptions serverOptions;
    // Holds requests back when told to (see RequestGate).
    std::shared_ptr<RequestGate> gate = std::make_shared<RequestGate>();
    std::unique_ptr<DevServer> server;
    QNetworkAccessManager nam;
};

// Fixed ids of the seeded world.
inline const std::string coachA = "0a000000-0000-4000-8000-00000000000a";
inline const std::string coachB = "0b000000-0000-4000-8000-00000000000b";
inline const std::string teamA = "1a000000-0000-4000-8000-00000000000a";
inline const std::string teamB = "1b000000-0000-4000-8000-00000000000b";
inline const std::string teamGeneric = "1c000000-0000-4000-8000-00000000000c";
inline const std::string playerA1 = "2a000000-0000-4000-8000-0000000000a1";
inline const std::string playerA2 = "2a000000-0000-4000-8000-0000000000a2";
inline const std::string playerB1 = "2b000000-0000-4000-8000-0000000000b1";
inline const std::string sessionA = "3a000000-0000-4000-8000-00000000000a";
inline const std::string sessionB = "3b000000-0000-4000-8000-00000000000b";
inline const std::string podA = "4a000000-0000-4000-8000-00000000000a";
inline const std::string adminAda = "0ad00000-0000-4000-8000-0000000000ad"; // an administrator (role 4) when seeded

} // namespace kv::devserver::test
