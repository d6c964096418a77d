/*
 * Registers three groups of HTTP routes: the pool endpoint at "/", the public signing key, and
 * object storage under "/storage/". Each handler turns the Qt request into the plain form that the
 * pool or the object store takes, and turns the reply back into a Qt response. The pool and the
 * store are built once in the constructor, and the handlers use them through this, so the
 * AuthRoutes object must outlive the server it was installed on.
 */
#include "devserver/auth_routes.h"

#include "devserver/request_guard.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrl>

namespace kv::devserver {

namespace {

// Compares lower-cased names because header names are case-insensitive. The first match wins, and
// a missing header gives the same empty result as an empty one.
QByteArray authRouteHeader(const QHttpServerRequest& req, const char* name) {
    const QByteArray wanted = QByteArray(name).toLower();
    for (const auto& [k, v] : req.headers())
        if (k.toLower() == wanted) return v.trimmed();
    return {};
}

QByteArray authRouteMethod(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Post: return "POST";
    default: return "OTHER";
    }
}

// The client's address, an IPv4 one without its IPv6 mapping.
std::string authRoutePeer(const QHostAddress& a) {
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return (v4 ? QHostAddress(ip4).toString() : a.toString()).toStdString();
}

} // namespace

// objects_ takes pool_, so pool_ has to stay declared before it. The key is held by reference and
// must outlive this object.
AuthRoutes::AuthRoutes(Store& store, const SigningKey& key, UserPoolOptions options, const QString& objectFolder)
    : key_(key), pool_(store, key, std::move(options)), objects_(objectFolder, store, pool_) {
    pool_.createTables();
}

void AuthRoutes::install(QHttpServer& http) {
    http.route(QStringLiteral("/"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& req) {
        const std::string target = authRouteHeader(req, "X-Amz-Target").toStdString();
        const QByteArray text = req.body();
        PoolReply r;
        std::string why;
        // The size is checked before parsing, so an oversized body never reaches the JSON parser.
        if (size_t(text.size()) > kMaxPoolRequestBody) {
            r = {413, Json{{"__type", "InvalidParameterException"},
                           {"message", "the request body is larger than " + std::to_string(kMaxPoolRequestBody) + " bytes"}}};
        } else if (auto body = parseRequestJson(std::string_view(text.constData(), size_t(text.size())), kMaxRequestDepth, &why)) {
            r = pool_.handle(target, *body, authRoutePeer(req.remoteAddress()));
        } else {
            // The parser's own reason, left in why, becomes the message.
            r = {400, Json{{"__type", "SerializationException"}, {"message", why}}};
        }
        return QHttpServerResponse(QByteArrayLiteral("application/x-amz-json-1.1"), QByteArray::fromStdString(responseText(r.body)),
                                   QHttpServerResponse::StatusCode(r.status));
    });
    http.route(QStringLiteral("/.well-known/jwks.json"), QHttpServerRequest::Method::Get, [this] {
        const Json jwks = {{"keys", Json::array({key_.publicJwk()})}};
        return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(responseText(jwks)));
    });
    http.route(QStringLiteral("/storage/<arg>"),
               QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Put | QHttpServerRequest::Method::Delete |
                   QHttpServerRequest::Method::Head,
               [this](const QUrl&, const QHttpServerRequest& req) {
                   StorageRequest s;
                   s.method = authRouteMethod(req.method());
                   s.path = req.url().path(QUrl::FullyDecoded);
                   // The query stays encoded so that an escaped & or = inside a value can still be
                   // told from a separator; the path is handed over decoded.
                   s.rawQuery = req.url().query(QUrl::FullyEncoded);
                   for (const auto& [k, v] : req.headers()) s.headers.append({k, v});
                   s.body = req.body();
                   const StorageReply r = objects_.handle(s);
                   QHttpServerResponse out(r.contentType, r.body, QHttpServerResponse::StatusCode(r.status));
                   for (const auto& [name, value] : r.headers) out.setHeader(name, value);
                   return out;
               });
}

} // namespace kv::devserver
