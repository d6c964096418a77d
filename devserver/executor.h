#pragma once

#include "devserver/access.h"
#include "devserver/mail_outbox.h"
#include "devserver/schema.h"
#include "devserver/store.h"
#include "platform/base/json_fwd.h"

#include <chrono>
#include <functional>
#include <string>

namespace kv::devserver {

// An error of a request: a Hasura-style message and extension code, and the path it concerns.
class RequestError : public std::runtime_error {
public:
    RequestError(const std::string& message, std::string code, std::string path = "$")
        : std::runtime_error(message), code_(std::move(code)), path_(std::move(path)) {}
    const std::string& code() const { return code_; }
    const std::string& path() const { return path_; }

private:
    std::string code_;
    std::string path_;
};

// Runs GraphQL requests ({"query", "variables", "operationName"}) against the store. Every
// table, column, operator and constraint name is checked against the schema before SQL is
// built, and every value is bound as a parameter. The mutation fields of one request run in
// document order in one transaction.
class Executor {
public:
    explicit Executor(Store& store, const Schema& schema = Schema::instance());

    // The response body: {"data": ...} or {"errors": [...]} (with "data": null for mutations).
    // Never throws; a request running past the time limit is stopped with an error.
    Json execute(const Json& request, const Access& access);
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

    // The clock of "now()" and of server defaults (UTC microseconds); the wall clock by default.
    void setClock(std::function<int64_t()> nowMicros) { nowMicros_ = std::move(nowMicros); }
    // Where the messages of the actions (invitations, password resets) go besides the store.
    void setOutbox(OutboxDelivery delivery) { outbox_ = std::move(delivery); }
    Store& store() { return store_; }
    const Schema& schema() const { return schema_; }

private:
    Json executeWithin(const Json& request, const Access& access);
    void rollbackQuietly();
    void ensurePlayerLoadTracking();

    Store& store_;
    const Schema& schema_;
    std::function<int64_t()> nowMicros_;
    std::chrono::milliseconds timeLimit_{10000};
    OutboxDelivery outbox_;
    bool loadTracked_ = false;
};

// "2024-03-05T10:20:30.123456+00:00", the stored form of a time; nullopt for text that is
// not a time. A time without a zone is read as UTC.
std::optional<std::string> canonicalTimestamp(const std::string& text);
std::string timestampFromMicros(int64_t utcMicros);

} // namespace kv::devserver
