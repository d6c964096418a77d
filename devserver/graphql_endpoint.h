#pragma once

#include "devserver/access.h"
#include "devserver/mail_outbox.h"
#include "devserver/token.h"
#include "platform/base/json_fwd.h"

#include <QHttpServerResponder>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QHttpServerRequest;

namespace kv::devserver {

// POST /v1/graphql: requests run on a few worker threads, each with its own connection to the
// store, so a slow request does not hold up the others; every request has a time limit.
class GraphqlEndpoint {
public:
    struct Settings {
        std::string storePath; // empty: a private store in a temporary folder
        int workers = 4;
        std::chrono::milliseconds timeLimit{10000};
        std::shared_ptr<SigningKey> signingKey;
        std::string issuer;
        std::string audience;
        OutboxDelivery outbox; // where the actions' messages go besides the store
        bool referenceData = false; // add the reference rows the store lacks when it opens
        std::function<void(const QByteArray& body)> beforeRequest; // tests: may block to hold a request back
    };

    // Opens the store (creating its tables, bringing the players' load figures up to date) and
    // the workers' connections; throws on failure.
    explicit GraphqlEndpoint(Settings settings);
    // Waits for the requests that are running.
    ~GraphqlEndpoint();
    GraphqlEndpoint(const GraphqlEndpoint&) = delete;
    GraphqlEndpoint& operator=(const GraphqlEndpoint&) = delete;

    // Answers an HTTP request: the answer is made on a worker thread and written from the
    // thread the endpoint was made in (the HTTP server's). Never throws.
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);

    // Runs a request on the calling thread with the given access. Never throws.
    Json execute(const Json& request, const Access& access);

    // The store's file (a temporary one when the settings named none).
    std::string storePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv::devserver
