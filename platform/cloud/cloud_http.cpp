/*
 * Sends one JSON request and sorts the outcome three ways: a 2xx answer holding a JSON object is
 * returned, a missing HTTP status becomes AuthNetworkException, and everything else becomes
 * CloudAuthException with the type and message taken from the body where it has them.
 */
#include "platform/cloud/cloud_http.h"

#include "platform/base/json.h"
#include "platform/cloud/auth_session.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace kv {

QCoro::Task<Json> cloudJsonCall(QNetworkAccessManager* nam, QString url, QString target, Json body, int timeoutMs) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    request.setRawHeader("X-Amz-Target", target.toUtf8());
    request.setTransferTimeout(timeoutMs);
    QPointer<QNetworkReply> reply = nam->post(request, QByteArray::fromStdString(body.dump()));
    co_await qCoro(reply.data()).waitForFinished();
    // The reply is released through deleteLater on every way out below, including the throws.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (status == 0) {
        // No HTTP answer at all: the service was not reached.
        throw AuthNetworkException("Network error: " + reply->errorString().toStdString(), serverAddress(request.url()));
    }
    // With exceptions off, a body that is not JSON gives a discarded value, which fails
    // is_object() and so keeps the default type and message.
    Json answer = Json::parse(data.toStdString(), nullptr, false);
    if (status >= 200 && status < 300 && answer.is_object()) co_return answer;
    QString type = QStringLiteral("UnknownException");
    QString message = QStringLiteral("An unknown error occurred");
    if (answer.is_object()) {
        if (answer.contains("__type") && answer["__type"].is_string()) type = toQString(answer["__type"].get<std::string>());
        for (const char* key : {"message", "Message"})
            if (answer.contains(key) && answer[key].is_string()) message = toQString(answer[key].get<std::string>());
    }
    // Strips a namespace up to '#' and anything from ':' on, so "a.b#NotAuthorizedException:x"
    // becomes "NotAuthorizedException".
    const int hash = type.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0) type = type.mid(hash + 1);
    const int colon = type.indexOf(QLatin1Char(':'));
    if (colon >= 0) type = type.left(colon);
    throw CloudAuthException(type, message);
}

} // namespace kv
