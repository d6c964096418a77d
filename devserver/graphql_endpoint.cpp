/*
 * Answers GraphQL requests over HTTP from a fixed set of store connections. A request goes from
 * handle() to a pool thread, where answer() checks its size, JSON and token, and run() borrows a
 * connection, checks the session and executes it. The reply then travels back as a queued call to
 * the thread that made the endpoint. The threads share the idle list, which the mutex guards, and
 * whoever takes a connection from it must put it back. execute() enters at run() directly, without
 * the HTTP and token steps.
 */
#include "devserver/graphql_endpoint.h"

#include "devserver/console_records.h"
#include "devserver/executor.h"
#include "devserver/request_guard.h"
#include "devserver/schema.h"
#include "devserver/store.h"
#include "devserver/store_upgrade.h"
#include "devserver/player_load.h"
#include "devserver/reference_data.h"
#include "devserver/user_pool.h"

#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTemporaryDir>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kv::devserver {

namespace {

// The executor works on the store it was built with, so it is declared after it: members are
// destroyed in reverse order and the executor goes first.
struct EndpointConnection {
    std::unique_ptr<Store> store;
    std::unique_ptr<Executor> executor;
};

// The reply has the shape
// {"errors":[{"message":"...","extensions":{"path":"$","code":"invalid-jwt"}}]}; clients tell the
// cases apart by the code.
Json endpointError(const std::string& message, const std::string& code) {
    return Json{{"errors", Json::array({Json{{"message", validUtf8(message)}, {"extensions", Json{{"path", "$"}, {"code", code}}}}})}};
}

struct EndpointReply {
    QByteArray body;
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
};

// The status stays 200 for errors told in the GraphQL body, a refused token among them. Callers
// pass another one for a body that is too large (413) or is not a JSON object (400), and for an
// exception that escapes answer() (500).
EndpointReply endpointReply(const Json& body, QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok) {
    return {QByteArray::fromStdString(responseText(body)), status};
}

// Names are compared without regard to case and the first match wins. A missing header and an
// empty one both give an empty string.
std::string endpointHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const char* name) {
    const QByteArray wanted = QByteArray(name).toLower();
    for (const auto& [k, v] : headers)
        if (k.toLower() == wanted) return v.trimmed().toStdString();
    return {};
}

// The peer's address as text, an IPv4 address mapped into IPv6 in its IPv4 form.
std::string endpointPeer(const QHostAddress& a) {
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return (v4 ? QHostAddress(ip4).toString() : a.toString()).toStdString();
}

} // namespace

struct GraphqlEndpoint::Impl {
    Settings settings;
    std::string path;
    // Declared before the connections, so that they close their files before the temporary folder
    // is removed.
    std::unique_ptr<QTemporaryDir> scratch;
    std::vector<std::unique_ptr<EndpointConnection>> connections;
    // Borrowed pointers into connections. One is listed here exactly while no thread is using it.
    std::vector<EndpointConnection*> idle;
    std::mutex mutex;
    std::condition_variable released;
    QThreadPool pool;
    QObject context; // in the thread the endpoint was made in

    // Blocks until a connection is idle, then takes the one released last. A thread must not call
    // this while it already holds a connection: with one worker it would wait for itself forever.
    EndpointConnection* acquire() {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return !idle.empty(); });
        EndpointConnection* c = idle.back();
        idle.pop_back();
        return c;
    }
    void release(EndpointConnection* c) {
        {
            std::lock_guard lock(mutex);
            idle.push_back(c);
        }
        // Notified after the lock is gone, so the woken thread does not run straight into a mutex
        // that is still held.
        released.notify_one();
    }

    // Runs a request; with the claims of its token, only while the token's session is on.
    Json run(const Json& request, const Access& access, const Json* claims = nullptr) {
        EndpointConnection* c = acquire();
        Json out;
        // Exceptions end here as error replies so that release() below is reached. A connection
        // that was not returned would be lost to later requests, and with none left acquire()
        // would never return.
        try {
            std::optional<AccessError> refused;
            // What the account may do now comes first: a session ended by a change of access
            // says so, rather than only that it ended.
            if (claims && (refused = standingRefusal(*c->store, access, *claims, nowMicros())))
                out = endpointError(refused->message, refused->code);
            else if (claims && !UserPool::sessionCurrent(*c->store, *claims))
                out = roleChangedSince(*c->store, access, *claims)
                          ? endpointError("access denied: the role of this account has changed", "access-denied")
                          : endpointError("Could not verify JWT: the session of the token has ended", "invalid-jwt");
            else
                out = c->executor->execute(request, access);
        } catch (const std::exception& e) {
            out = endpointError(std::string("internal error: ") + e.what(), "unexpected");
        } catch (...) {
            out = endpointError("internal error", "unexpected");
        }
        release(c);
        return out;
    }

    // The clock is read in milliseconds and scaled, so the last three digits are zeros:
    // 1700000000123 ms becomes 1700000000123000.
    static int64_t nowMicros() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

    // A refused token or role leaves a security event.
    void recordRefusal(const AccessError& denied, const Access& partial, const std::string& roleHeader, const std::string& ip) {
        // Two kinds of refusal are recorded: a token or headers that do not verify, and a refused
        // request for platform_admin. Others return before a connection is taken, so there is
        // nothing to release on that path.
        SecurityEventRow e;
        if (denied.code == "invalid-jwt" || denied.code == "invalid-headers") {
            e = {"invalid_token", "medium", "A request carried a token that does not verify", {}, ip, Json{{"reason", denied.message}}};
        } else if (roleHeader == "platform_admin") {
            e = {"admin_role_denied", "high", "The administrator role was asked for by a user who is not an administrator",
                 partial.userId, ip, Json{{"requested_role", roleHeader}}};
        } else {
            return;
        }
        EndpointConnection* c = acquire();
        try {
            recordSecurityEvent(*c->store, e, nowMicros());
        } catch (const std::exception&) {
            // The refusal stands whether or not its row could be written.
        }
        release(c);
    }

    EndpointReply answer(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers, const std::string& ip) {
        // The size is checked before parsing, so an oversized body costs no parsing. A body of
        // exactly kMaxRequestBody bytes is still accepted.
        if (size_t(body.size()) > kMaxRequestBody)
            return endpointReply(endpointError("the request body is larger than " + std::to_string(kMaxRequestBody) + " bytes",
                                               "invalid-json"),
                                 QHttpServerResponder::StatusCode::PayloadTooLarge);
        std::string why;
        // The parser reads the body in place through a view, and the depth limit bounds nesting.
        // The reason in why is used only when parsing fails; JSON that parses but is, say, a list
        // gets its own message.
        auto request = parseRequestJson(std::string_view(body.constData(), size_t(body.size())), kMaxRequestDepth, &why);
        if (!request || !request->is_object())
            return endpointReply(endpointError(request ? "the request body is not a JSON object" : why, "invalid-json"),
                                 QHttpServerResponder::StatusCode::BadRequest);
        VerifyOptions vo;
        vo.issuer = settings.issuer;
        vo.audience = settings.audience;
        Access access;
        AccessError denied;
        Json claims;
        const std::string roleHeader = endpointHeader(headers, "x-hasura-role");
        // On refusal, access may be partly filled; recordRefusal() takes the user's id from it for
        // the event's row. No connection is held at this point, so recordRefusal() can borrow one.
        if (!resolveAccess(*settings.signingKey, vo, endpointHeader(headers, "Authorization"), roleHeader, &access, &denied,
                           &claims)) {
            recordRefusal(denied, access, roleHeader, ip);
            return endpointReply(endpointError(denied.message, denied.code));
        }
        access.ipAddress = ip;
        // The client chooses this text, so it is cut to 512 bytes.
        access.userAgent = endpointHeader(headers, "User-Agent").substr(0, 512);
        // An anonymous request has no session behind it; null claims make run() skip the standing
        // and session checks.
        return endpointReply(run(*request, access, access.kind == Access::Kind::anonymous ? nullptr : &claims));
    }
};

GraphqlEndpoint::GraphqlEndpoint(Settings settings) : d(std::make_unique<Impl>()) {
    d->settings = std::move(settings);
    std::string path = d->settings.storePath;
    if (path.empty()) {
        // Several connections share one store, so even a private store lives in a file.
        d->scratch = std::make_unique<QTemporaryDir>();
        if (!d->scratch->isValid()) throw std::runtime_error("cannot make a temporary folder for the store");
        path = QDir(d->scratch->path()).filePath(QStringLiteral("devserver.sqlite")).toStdString();
    }
    d->path = path;
    // Zero or a negative setting still gives one worker; without a connection each request would
    // wait forever.
    const int workers = std::max(1, d->settings.workers);
    for (int i = 0; i < workers; ++i) {
        auto c = std::make_unique<EndpointConnection>();
        c->store = std::make_unique<Store>(path);
        // Only the first connection prepares the store, in one transaction that is committed
        // before the second connection opens, so the others find finished tables. The steps depend
        // on their order: tables must exist before reference rows go in, and the load figures are
        // refreshed after those rows.
        if (i == 0) {
            c->store->begin(true);
            upgradeStore(*c->store, Schema::instance());
            for (const auto& sql : Schema::instance().createStatements()) c->store->exec(sql);
            UserPool::createTables(*c->store);
            const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
            if (d->settings.referenceData) seedReferenceData(*c->store, now);
            refreshAllPlayerLoad(*c->store, now);
            c->store->commit();
        }
        c->executor = std::make_unique<Executor>(*c->store);
        c->executor->setTimeLimit(d->settings.timeLimit);
        c->executor->setOutbox(d->settings.outbox);
        // The raw pointer is taken before the move below. It stays valid because moving a
        // unique_ptr does not move the object it owns.
        d->idle.push_back(c.get());
        d->connections.push_back(std::move(c));
    }
    // There are as many threads as connections and each task holds at most one at a time, so pool
    // tasks alone never wait for one. Calls to execute() from other threads compete for the same
    // connections.
    d->pool.setMaxThreadCount(workers);
}

// Tasks use Impl through a plain pointer, so they must finish before its members go.
GraphqlEndpoint::~GraphqlEndpoint() { d->pool.waitForDone(); }

std::string GraphqlEndpoint::storePath() const { return d->path; }

void GraphqlEndpoint::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    // The responder can only be moved, while the lambdas that carry it must be copyable, hence the
    // shared pointer. Body, headers and peer are captured by value because the request reference
    // is not kept beyond this call.
    auto out = std::make_shared<QHttpServerResponder>(std::move(responder));
    Impl* impl = d.get();
    d->pool.start([impl, out, body = request.body(), headers = request.headers(),
                   ip = endpointPeer(request.remoteAddress())] {
        EndpointReply reply;
        // The hook and answer() run inside the try, so a throw from either becomes a 500 reply
        // instead of leaving the thread's function.
        try {
            if (impl->settings.beforeRequest) impl->settings.beforeRequest(body);
            reply = impl->answer(body, headers, ip);
        } catch (const std::exception& e) {
            reply = endpointReply(endpointError(std::string("internal error: ") + e.what(), "unexpected"),
                                  QHttpServerResponder::StatusCode::InternalServerError);
        } catch (...) {
            reply = endpointReply(endpointError("internal error", "unexpected"),
                                  QHttpServerResponder::StatusCode::InternalServerError);
        }
        // The queued call runs in the thread context belongs to, once that thread's event loop
        // gets to it. The worker does not wait for the write.
        QMetaObject::invokeMethod(
            &impl->context, [out, reply = std::move(reply)] { out->write(reply.body, QByteArrayLiteral("application/json"), reply.status); },
            Qt::QueuedConnection);
    });
}

// No claims are passed, so the standing and session checks are skipped and the caller's access is
// taken as given.
Json GraphqlEndpoint::execute(const Json& request, const Access& access) { return d->run(request, access); }

} // namespace kv::devserver
