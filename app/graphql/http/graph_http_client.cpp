/*
 * Posts one GraphQL request and turns its outcome into either an HTTP response or a LinkException.
 * Two timers run beside the reply, one for the connection phase and one for the whole request;
 * whichever expires sets its flag and aborts the reply, which ends the wait. The flags are read
 * before the HTTP status, because an aborted reply would otherwise look like a plain network
 * failure.
 */
#include "app/graphql/http/graph_http_client.h"

#include "app/flavors.h"
#include "app/graphql/operation_exception.h"
#include "platform/cloud/auth_session.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace kv {

NetworkGraphHttpClient::NetworkGraphHttpClient(GraphHttpSettings settings)
    : nam_(std::make_unique<QNetworkAccessManager>()), settings_(settings) {}

// Defined here, where QNetworkAccessManager is complete; the header only declares it, and the
// unique_ptr could not delete it there.
NetworkGraphHttpClient::~NetworkGraphHttpClient() = default;

QCoro::Task<HttpResponse> NetworkGraphHttpClient::post(QUrl url, std::map<QString, QString> headers, QByteArray body) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name.toUtf8(), value.toUtf8());
    // The reply can be destroyed while the coroutine is suspended, for instance with its manager.
    // The QPointer then turns null instead of dangling.
    QPointer<QNetworkReply> reply = nam_->post(request, body);
    const auto settings = settings_;

    // Connection phase: from the start until the request has gone out.
    bool connectTimedOut = false;
    bool requestTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&connectTimedOut, reply] {
        connectTimedOut = true;
        if (reply) reply->abort();
    });
    // Once the request is out, a slow answer no longer counts as a connection failure; from here
    // the overall timer alone applies.
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    connectTimer.start(std::chrono::milliseconds(settings.connectTimeout.inMilliseconds()));
    QTimer requestTimer;
    requestTimer.setSingleShot(true);
    QObject::connect(&requestTimer, &QTimer::timeout, reply, [&requestTimedOut, reply] {
        requestTimedOut = true;
        if (reply) reply->abort();
    });
    // Started together with the connection timer, so the overall limit includes the time spent
    // connecting.
    requestTimer.start(std::chrono::milliseconds(settings.requestTimeout.inMilliseconds()));

    co_await qCoro(reply.data()).waitForFinished();
    connectTimer.stop();
    requestTimer.stop();
    // The server named by the failures that did not reach it (not by a slow answer's).
    const QString server = serverAddress(url);
    if (!reply) throw LinkException(LinkException::Kind::network, QStringLiteral("Request dropped"), 0, server);
    // Frees the reply on each way out, throws included. It uses deleteLater because the coroutine
    // may be resumed from within one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });

    if (connectTimedOut)
        throw LinkException(LinkException::Kind::timeout,
                            QStringLiteral("Connection timed out after %1 s").arg(settings.connectTimeout.inSeconds()), 0, server);
    if (requestTimedOut)
        throw LinkException(LinkException::Kind::timeout,
                            QStringLiteral("Request timed out after %1 s").arg(settings.requestTimeout.inSeconds()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The presence of a status decides, not the reply's error: a 500 also sets an error in Qt, but
    // is returned with its body for the caller to judge.
    if (!status.isValid()) {
        // No HTTP answer at all: the connection failed.
        throw LinkException(LinkException::Kind::network, QStringLiteral("Network error: ") + reply->errorString(), 0, server);
    }
    co_return HttpResponse{status.toInt(), reply->readAll()};
}

std::shared_ptr<GraphHttpClient> createGraphHttpClient(GraphHttpSettings settings) {
    return std::make_shared<NetworkGraphHttpClient>(settings);
}

std::shared_ptr<GraphHttpClient> createGraphHttpClient() {
    GraphHttpSettings s;
    // Read once, at creation: a client already built keeps its limit if the configuration changes
    // later.
    s.requestTimeout = Duration::fromSeconds(F::graphqlRequestTimeoutSeconds());
    return createGraphHttpClient(s);
}

} // namespace kv
