#include "devserver/devserver.h"

#include "devserver/auth_routes.h"
#include "devserver/executor.h"
#include "devserver/schema.h"
#include "devserver/store.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QThread>

#include <stdexcept>

namespace kv::devserver {

struct DevServer::Impl {
    DevServerOptions options;
    std::unique_ptr<QThread> thread;
    QObject* context = nullptr; // lives in the server thread
    std::unique_ptr<Store> store;
    std::unique_ptr<Executor> executor;
    std::unique_ptr<QHttpServer> http;
    std::unique_ptr<AuthRoutes> auth;
    quint16 port = 0;

    // Runs f in the server thread and waits for it.
    template <typename F>
    void inThread(F&& f) {
        if (!thread || QThread::currentThread() == thread.get()) {
            f();
            return;
        }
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

    Json run(const Json& request, const Access& access) { return executor->execute(request, access); }

    static std::string header(const QHttpServerRequest& req, const char* name) {
        const QByteArray wanted = QByteArray(name).toLower();
        for (const auto& [k, v] : req.headers())
            if (k.toLower() == wanted) return v.trimmed().toStdString();
        return {};
    }

    QHttpServerResponse handle(const QHttpServerRequest& req) {
        auto reply = [](const Json& body, QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok) {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()), status);
        };
        auto error = [](const std::string& message, const std::string& code) {
            return Json{{"errors", Json::array({Json{{"message", message}, {"extensions", Json{{"path", "$"}, {"code", code}}}}})}};
        };
        Json request = Json::parse(req.body().toStdString(), nullptr, false);
        if (request.is_discarded() || !request.is_object())
            return reply(error("the request body is not a JSON object", "invalid-json"), QHttpServerResponse::StatusCode::BadRequest);
        VerifyOptions vo;
        vo.issuer = options.issuer;
        vo.audience = options.audience;
        Access access;
        AccessError denied;
        if (!resolveAccess(*options.signingKey, vo, header(req, "Authorization"), header(req, "x-hasura-role"), &access, &denied))
            return reply(error(denied.message, denied.code));
        return reply(run(request, access));
    }

    void open() {
        std::string path;
        if (!options.dataDir.isEmpty()) {
            QDir().mkpath(options.dataDir);
            path = QDir(options.dataDir).filePath(QStringLiteral("devserver.sqlite")).toStdString();
        }
        store = std::make_unique<Store>(path);
        store->begin(true);
        for (const auto& sql : Schema::instance().createStatements()) store->exec(sql);
        store->commit();
        executor = std::make_unique<Executor>(*store);
        http = std::make_unique<QHttpServer>();
        http->route(QStringLiteral("/v1/graphql"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest& req) { return handle(req); });
        http->route(QStringLiteral("/healthz"), QHttpServerRequest::Method::Get,
                    [] { return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("OK")); });
        installAuth();
        port = http->listen(QHostAddress::LocalHost, options.port);
        if (port == 0) {
            http.reset();
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
        }
    }

    void installAuth() {
        UserPoolOptions o;
        o.issuer = options.issuer;
        o.clientId = options.audience;
        o.clock = options.clock;
        o.printCodes = options.printCodes;
        QString objects;
        if (!options.dataDir.isEmpty()) {
            // The folder holds password verifiers, codes and the signing key: owner only.
            QFile::setPermissions(options.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            o.outboxFile = QDir(options.dataDir).filePath(QStringLiteral("outbox.jsonl")).toStdString();
            objects = QDir(options.dataDir).filePath(QStringLiteral("objects"));
        }
        auth = std::make_unique<AuthRoutes>(*store, *options.signingKey, o, objects);
        auth->install(*http);
    }

    void close() {
        http.reset();
        auth.reset();
        executor.reset();
        store.reset();
        port = 0;
    }
};

DevServer::DevServer(DevServerOptions options) : d(std::make_unique<Impl>()) {
    d->options = std::move(options);
    if (!d->options.signingKey) {
        if (d->options.dataDir.isEmpty()) {
            d->options.signingKey = SigningKey::generate();
        } else {
            QDir().mkpath(d->options.dataDir);
            d->options.signingKey =
                SigningKey::loadOrCreate(QDir(d->options.dataDir).filePath(QStringLiteral("signing_key.pem")).toStdString());
        }
    }
}

DevServer::~DevServer() { stop(); }

quint16 DevServer::start() {
    if (d->thread) return d->port;
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("devserver"));
    d->context = new QObject;
    d->context->moveToThread(d->thread.get());
    QObject::connect(d->thread.get(), &QThread::finished, d->context, &QObject::deleteLater);
    d->thread->start();
    try {
        d->inThread([this] { d->open(); });
    } catch (...) {
        d->inThread([this] { d->close(); });
        d->thread->quit();
        d->thread->wait();
        d->thread.reset();
        throw;
    }
    return d->port;
}

void DevServer::stop() {
    if (!d->thread) return;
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
    Json out;
    d->inThread([&] { out = d->run(request, access); });
    return out;
}

Json DevServer::execute(const std::string& query, const Json& variables, const Access& access) {
    return execute(Json{{"query", query}, {"variables", variables}}, access);
}

std::string DevServer::mintToken(TokenSpec spec) const {
    if (spec.issuer.empty()) spec.issuer = d->options.issuer;
    if (spec.audience.empty()) spec.audience = d->options.audience;
    return devserver::mintToken(*d->options.signingKey, spec);
}

std::vector<OutboxMessage> DevServer::outbox() {
    std::vector<OutboxMessage> out;
    d->inThread([&] { out = d->auth->pool().outbox(); });
    return out;
}

void DevServer::putConfirmedUser(const std::string& userId, const std::string& email, const std::string& password) {
    d->inThread([&] { d->auth->pool().putConfirmedUser(userId, email, password); });
}

QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }

const SigningKey& DevServer::signingKey() const { return *d->options.signingKey; }
const DevServerOptions& DevServer::options() const { return d->options; }

} // namespace kv::devserver
