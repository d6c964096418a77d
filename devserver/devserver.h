#pragma once

#include "devserver/access.h"
#include "devserver/token.h"
#include "devserver/user_pool.h"
#include "platform/base/json.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace kv::devserver {

struct DevServerOptions {
    // Folder of the store and the signing key; empty keeps the store in a temporary folder
    // removed at stop.
    QString dataDir;
    // 0 picks a free port.
    quint16 port = 0;
    // The key tokens are verified against; null: kept in dataDir (made at first start), or a
    // new one in memory without a dataDir.
    std::shared_ptr<SigningKey> signingKey;
    std::string issuer = "korvane-devserver";
    std::string audience = "korvane-app"; // also the user pool's app client id
    // Time a request may run before its statement is interrupted and an error returned.
    int requestTimeLimitMs = 10000;
    // Sign-in half: the clock of codes, tokens and signatures (null: the system clock) and
    // whether codes are also printed on stdout.
    std::function<int64_t()> clock;
    bool printCodes = false;
    // Add the reference rows (sports, positions, playing categories, roster rules, help
    // questions, system templates, feature flags, system settings) the store lacks at start.
    // The program does; tests start with an empty store.
    bool referenceData = false;
    // Sign-ins, challenges and user names with failed attempts the pool keeps, each.
    size_t signInPendingLimit = 10000;
    // Tests only: called on a worker with the body of each GraphQL request over HTTP before it
    // runs; a test blocks in it to hold the request (and its answer) back.
    std::function<void(const QByteArray& body)> beforeRequest;
};

// The local backend on 127.0.0.1: POST /v1/graphql over one SQLite store. It runs its own
// thread, so callers on any thread (tests with blocking or event-loop clients) can talk to it;
// requests run on a few workers of their own, so a slow one does not hold up the others.
class DevServer {
public:
    explicit DevServer(DevServerOptions options = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Opens the store and listens; returns the port. Throws std::runtime_error on failure.
    quint16 start();
    void stop();
    bool isRunning() const;

    quint16 port() const;
    QString graphqlUrl() const;

    // Runs a request on the calling thread, as over HTTP but with the given access
    // (tests seed rows with Access::admin()).
    Json execute(const Json& request, const Access& access);
    Json execute(const std::string& query, const Json& variables = Json::object(), const Access& access = Access::admin());

    // A token the server accepts (issuer and audience filled in when empty).
    std::string mintToken(TokenSpec spec) const;
    const SigningKey& signingKey() const;
    const DevServerOptions& options() const;

    // Sign-in half: the codes the user pool would have mailed, and a confirmed pool user
    // (the user row must exist) with the given password.
    std::vector<OutboxMessage> outbox();
    void putConfirmedUser(const std::string& userId, const std::string& email, const std::string& password);
    // A pool user whose first sign-in must choose a new password (an administrator's account).
    void putUserWithTemporaryPassword(const std::string& userId, const std::string& email, const std::string& password);
    // A pool user whose sign-in, after the password, asks for a code mailed to them.
    void putUserWithSignInCode(const std::string& userId, const std::string& email, const std::string& password);
    QString baseUrl() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv::devserver
