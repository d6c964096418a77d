/*
 * Runs an HTTP server for GraphQL and sign-in on the loopback address, in a thread of its own.
 * start() creates the thread and has open() build the endpoint, store connection, routes and
 * listener inside it; stop() has close() take them down there before the thread ends. Calls that
 * touch the user pool hop into that thread through inThread() and wait, while execute() runs
 * GraphQL directly on the caller's thread. The options, with the signing key, outlast a stop, so
 * the server can be started again with the same key.
 */
#include "devserver/devserver.h"

#include "devserver/auth_routes.h"
#include "devserver/connection_limits.h"
#include "devserver/graphql_endpoint.h"
#include "devserver/owner_only.h"
#include "devserver/store.h"

#include <QDir>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QThread>

#include <stdexcept>

namespace kv::devserver {

// The thread and its context belong to start() and stop(); what runs inside the thread is built by
// open() and dropped by close().
struct DevServer::Impl {
    DevServerOptions options;
    std::unique_ptr<QThread> thread;
    QObject* context = nullptr; // lives in the server thread
    std::unique_ptr<GraphqlEndpoint> graphql;
    std::unique_ptr<Store> authStore; // the sign-in half's own connection, in the server thread
    std::unique_ptr<QHttpServer> http;
    std::unique_ptr<AuthRoutes> auth;
    // 0 while nothing is listening.
    quint16 port = 0;

    // Runs f in the server thread and waits for it.
    template <typename F>
    void inThread(F&& f) {
        // A blocking queued call from the server thread to itself would wait forever, so f runs
        // directly there, and also when there is no thread.
        if (!thread || QThread::currentThread() == thread.get()) {
            f();
            return;
        }
        // An exception must not pass through Qt's event loop, so it is carried back and thrown
        // again in the caller. Capturing this local by reference works because the caller blocks
        // until the lambda is done.
        std::exception_ptr error;
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    }

    // No hop into the server thread: this may run at the same time as a request that arrives over
    // HTTP.
    Json run(const Json& request, const Access& access) { return graphql->execute(request, access); }

    // Runs in the server thread, so that the objects made here live there. The endpoint comes
    // first because installAuth() asks it for the store path, and the listener is bound last, when
    // the routes are in place. Without a data folder the store path and outbox file stay empty.
    void open() {
        std::string path;
        if (!options.dataDir.isEmpty()) {
            makeOwnerOnlyFolder(options.dataDir);
            path = QDir(options.dataDir).filePath(QStringLiteral("devserver.sqlite")).toStdString();
        }
        GraphqlEndpoint::Settings gs;
        gs.storePath = path;
        gs.timeLimit = std::chrono::milliseconds(options.requestTimeLimitMs);
        gs.signingKey = options.signingKey;
        gs.issuer = options.issuer;
        gs.audience = options.audience;
        gs.outbox.print = options.printCodes;
        gs.referenceData = options.referenceData;
        gs.beforeRequest = options.beforeRequest;
        if (!options.dataDir.isEmpty())
            gs.outbox.file = QDir(options.dataDir).filePath(QStringLiteral("outbox.jsonl")).toStdString();
        graphql = std::make_unique<GraphqlEndpoint>(std::move(gs));
        http = std::make_unique<QHttpServer>();
        // The responder is handed over, so the endpoint sends the reply itself instead of
        // returning one here.
        http->route(QStringLiteral("/v1/graphql"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest& req, QHttpServerResponder&& responder) {
                        graphql->handle(req, std::move(responder));
                    });
        http->route(QStringLiteral("/healthz"), QHttpServerRequest::Method::Get,
                    [] { return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("OK")); });
        installAuth();
        // The HTTP server is the parent and deletes the listener with it, also when listen() fails
        // below.
        auto* tcp = new LimitedTcpServer(http.get());
        if (!tcp->listen(QHostAddress::LocalHost, options.port)) {
            http.reset();
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
        }
        http->bind(tcp);
        // Read back from the socket, because with options.port 0 the system picks a free port.
        port = tcp->serverPort();
    }

    // The audience also serves as the pool's client id, and the outbox file is the same one the
    // GraphQL half is given, so codes and messages of both end up in one place.
    void installAuth() {
        UserPoolOptions o;
        o.issuer = options.issuer;
        o.clientId = options.audience;
        o.clock = options.clock;
        o.printCodes = options.printCodes;
        o.maxPending = options.signInPendingLimit;
        QString objects;
        if (!options.dataDir.isEmpty()) {
            o.outboxFile = QDir(options.dataDir).filePath(QStringLiteral("outbox.jsonl")).toStdString();
            objects = QDir(options.dataDir).filePath(QStringLiteral("objects"));
        }
        // The path comes from the endpoint, not from the options, so both connections use the
        // store the endpoint names.
        authStore = std::make_unique<Store>(graphql->storePath());
        auth = std::make_unique<AuthRoutes>(*authStore, *options.signingKey, o, objects);
        auth->install(*http);
    }

    // Takes things down against the order of building: first the HTTP server, whose handlers call
    // into the others, then the routes, then the store they were built on. It also works after an
    // open() that stopped halfway, since resetting an empty pointer does nothing.
    void close() {
        http.reset();
        auth.reset();
        authStore.reset();
        graphql.reset();
        port = 0;
    }
};

// The key is settled here, not in start(), so tokens can be minted before the server runs. A key
// passed in the options wins. Otherwise a data folder keeps one in signing_key.pem, so tokens
// still match the key after a restart, and without a folder each DevServer gets a fresh one.
DevServer::DevServer(DevServerOptions options) : d(std::make_unique<Impl>()) {
    d->options = std::move(options);
    if (!d->options.signingKey) {
        if (d->options.dataDir.isEmpty()) {
            d->options.signingKey = SigningKey::generate();
        } else {
            makeOwnerOnlyFolder(d->options.dataDir);
            d->options.signingKey =
                SigningKey::loadOrCreate(QDir(d->options.dataDir).filePath(QStringLiteral("signing_key.pem")).toStdString());
        }
    }
}

DevServer::~DevServer() { stop(); }

quint16 DevServer::start() {
    // A second start changes nothing and gives the port in use.
    if (d->thread) return d->port;
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("devserver"));
    d->context = new QObject;
    d->context->moveToThread(d->thread.get());
    // The context lives in the server thread, so its deletion is left to that thread as it ends.
    QObject::connect(d->thread.get(), &QThread::finished, d->context, &QObject::deleteLater);
    d->thread->start();
    try {
        d->inThread([this] { d->open(); });
    } catch (...) {
        // Whatever open() had built is dropped in the thread that made it, before that thread
        // ends. Resetting the thread then makes isRunning() false, so start() can be tried again.
        d->inThread([this] { d->close(); });
        d->thread->quit();
        d->thread->wait();
        d->thread.reset();
        throw;
    }
    return d->port;
}

// Does nothing when not running, so the destructor may follow an explicit stop.
void DevServer::stop() {
    if (!d->thread) return;
    // Must come before quit(): the blocking call needs the thread's event loop to be still
    // running.
    d->inThread([this] { d->close(); });
    d->thread->quit();
    d->thread->wait();
    d->thread.reset();
    d->context = nullptr;
}

bool DevServer::isRunning() const { return d->thread != nullptr; }
quint16 DevServer::port() const { return d->port; }

QString DevServer::graphqlUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(d->port);
}

Json DevServer::execute(const Json& request, const Access& access) {
    if (!d->thread) throw std::runtime_error("the devserver is not running");
    return d->run(request, access);
}

Json DevServer::execute(const std::string& query, const Json& variables, const Access& access) {
    return execute(Json{{"query", query}, {"variables", variables}}, access);
}

// Fills in only what the caller left empty, so a token with a different issuer or audience can be
// made on purpose.
std::string DevServer::mintToken(TokenSpec spec) const {
    if (spec.issuer.empty()) spec.issuer = d->options.issuer;
    if (spec.audience.empty()) spec.audience = d->options.audience;
    return devserver::mintToken(*d->options.signingKey, spec);
}

const SigningKey& DevServer::signingKey() const { return *d->options.signingKey; }
const DevServerOptions& DevServer::options() const { return d->options; }

// Needs a started server, as the pool exists only between open() and close(). The list is fetched
// in the server thread, where the sign-in routes use the same pool.
std::vector<OutboxMessage> DevServer::outbox() {
    std::vector<OutboxMessage> out;
    d->inThread([&] { out = d->auth->pool().outbox(); });
    return out;
}

// Returns once the pool has taken the user, so a sign-in may follow at once; an exception from the
// pool reaches the caller.
void DevServer::putConfirmedUser(const std::string& userId, const std::string& email, const std::string& password) {
    d->inThread([&] { d->auth->pool().putConfirmedUser(userId, email, password); });
}

void DevServer::putUserWithTemporaryPassword(const std::string& userId, const std::string& email, const std::string& password) {
    d->inThread([&] { d->auth->pool().putUserWithTemporaryPassword(userId, email, password); });
}

void DevServer::putUserWithSignInCode(const std::string& userId, const std::string& email, const std::string& password) {
    d->inThread([&] { d->auth->pool().putUserWithSignInCode(userId, email, password); });
}

QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }


} // namespace kv::devserver
