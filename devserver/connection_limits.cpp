/*
 * Watches the raw bytes of each accepted socket before the HTTP server reads them, and refuses
 * requests that break the size limits. The gate alternates between two states, collecting a header
 * section and counting off the body that section declared, so it can follow several requests on
 * one connection. It only peeks while requests are acceptable, which leaves the bytes for the
 * server. On a refusal it cuts the server off the socket, writes the answer itself and drains what
 * is left. This works only if the gate connects to the socket before the server does.
 */
#include "devserver/connection_limits.h"

#include "devserver/request_guard.h"
#include "platform/base/json.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace kv::devserver {

namespace {

enum class Refusal { bodyTooLarge, headersTooLarge, lengthRequired, badLength };

// What a refused request is told, in the form of the endpoint it was sent to.
QByteArray limitsAnswer(Refusal why, const QString& path, const std::string& message) {
    // These defaults are the answer for badLength, which is why its case below changes nothing.
    int status = 400;
    const char* reason = "Bad Request";
    const char* s3Code = "InvalidArgument";
    switch (why) {
    case Refusal::bodyTooLarge:
        status = 413, reason = "Payload Too Large", s3Code = "EntityTooLarge";
        break;
    case Refusal::headersTooLarge:
        status = 431, reason = "Request Header Fields Too Large", s3Code = "RequestHeaderSectionTooLarge";
        break;
    case Refusal::lengthRequired:
        status = 411, reason = "Length Required", s3Code = "MissingContentLength";
        break;
    case Refusal::badLength:
        break;
    }
    QByteArray type = "application/json";
    std::string body;
    // The path picks the error format: GraphQL errors, a pool exception, storage XML, or plain
    // JSON for anything else, including a request line without a usable path.
    if (path == QLatin1String("/v1/graphql")) {
        const char* code = why == Refusal::bodyTooLarge ? "invalid-json" : "invalid-headers";
        body = responseText(Json{{"errors", Json::array({Json{{"message", message}, {"extensions", {{"path", "$"}, {"code", code}}}}})}});
    } else if (path == QLatin1String("/")) {
        type = "application/x-amz-json-1.1";
        body = responseText(Json{{"__type", "InvalidParameterException"}, {"message", message}});
    } else if (path.startsWith(QLatin1String("/storage/"))) {
        type = "application/xml";
        // The message goes into the XML unescaped, so it must not hold < or &. The messages passed
        // in this file are fixed text and numbers.
        body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>") + s3Code + "</Code><Message>" + message +
               "</Message></Error>";
    } else {
        body = responseText(Json{{"message", message}});
    }
    // The whole response is built by hand because the HTTP server takes no part in a refusal.
    // Content-Length counts the bytes of body, so the client knows where the answer ends.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
                     "\r\nContent-Length: " + QByteArray::number(qsizetype(body.size())) + "\r\nConnection: close\r\n\r\n";
    out.append(body.data(), qsizetype(body.size()));
    return out;
}

// The body cap of a request.
size_t limitsBodyCap(const QByteArray& method, const QString& path) {
    // Exact paths are tested first. Under /storage/ only PUT gets the object cap; other methods
    // there fall through to the general one.
    if (path == QLatin1String("/v1/graphql")) return kMaxRequestBody;
    if (path == QLatin1String("/")) return kMaxPoolRequestBody;
    if (method == "PUT" && path.startsWith(QLatin1String("/storage/"))) return kMaxObjectBody;
    return kMaxOtherRequestBody;
}

// Follows the requests of one connection through their header sections and declared bodies.
class RequestGate : public QObject {
public:
    explicit RequestGate(QTcpSocket* socket) : QObject(socket), socket_(socket) {
        // Connected before the HTTP server's own handler, so this sees every byte first.
        connect(socket_, &QIODevice::readyRead, this, &RequestGate::inspect);
    }

private:
    // The bytes not yet read by the server are the ones that arrived since the last call.
    void inspect() {
        const qint64 available = socket_->bytesAvailable();
        if (available <= 0) return;
        // When all waiting bytes belong to the current body, counting them is enough and nothing
        // is copied. Reaching zero means the next byte starts a new header section.
        if (!inHead_ && uint64_t(available) <= bodyLeft_) {
            bodyLeft_ -= uint64_t(available);
            inHead_ = bodyLeft_ == 0;
            return;
        }
        const QByteArray data = socket_->peek(available);
        qsizetype at = 0;
        // One read may hold the end of a body, whole requests and the start of another, so the
        // loop goes on until each peeked byte is assigned to a body or a header section.
        while (at < data.size()) {
            if (!inHead_) {
                const qsizetype take = qsizetype(std::min<uint64_t>(bodyLeft_, uint64_t(data.size() - at)));
                at += take;
                bodyLeft_ -= uint64_t(take);
                inHead_ = bodyLeft_ == 0;
                continue;
            }
            const qsizetype before = head_.size();
            // head_ never grows beyond the cap plus 4 bytes; the 4 leave room for the closing
            // \r\n\r\n.
            head_.append(data.constData() + at, std::min<qsizetype>(data.size() - at, qsizetype(kMaxRequestHeaderBytes) + 4 - before));
            // The search backs up two bytes because the ending can be split between reads: with
            // \n\r already held and \n just arrived, it must start at the held \n.
            const qsizetype end = headEnd(std::max<qsizetype>(0, before - 2));
            if (end < 0) {
                if (size_t(head_.size()) > kMaxRequestHeaderBytes) {
                    refuse(Refusal::headersTooLarge, requestPath(), "the request's header section is larger than " +
                                                                       std::to_string(kMaxRequestHeaderBytes) + " bytes",
                           std::nullopt);
                    return;
                }
                return; // the rest of the header section is still to come
            }
            // Moves past only the newly added bytes that belong to this section. With 100 bytes
            // held before and the end at 130, at advances by 30, and the body starts there.
            at += end - before;
            const QByteArray head = head_.left(end);
            head_.clear();
            if (!readHead(head, data.size() - at)) return;
        }
    }

    // The index just past the empty line that ends the header section in head_, or -1.
    qsizetype headEnd(qsizetype from) const {
        for (qsizetype i = head_.indexOf('\n', from); i >= 0; i = head_.indexOf('\n', i + 1)) {
            // A bare \n\n ends the section as well as \n\r\n, so the two styles of line ending are
            // both recognised.
            if (i + 1 < head_.size() && head_[i + 1] == '\n') return i + 2;
            if (i + 2 < head_.size() && head_[i + 1] == '\r' && head_[i + 2] == '\n') return i + 3;
        }
        return -1;
    }

    QString requestPath() const { return pathOf(head_.left(head_.indexOf('\n'))); }

    // Gives the decoded path without its query: "GET /storage/a%20b?x=1 HTTP/1.1" yields
    // "/storage/a b". A line with fewer than two parts gives an empty path.
    static QString pathOf(QByteArray requestLine) {
        const QList<QByteArray> parts = requestLine.trimmed().split(' ');
        if (parts.size() < 2) return {};
        return QUrl::fromEncoded(parts[1]).path();
    }

    // Checks one complete header section; false when the request was refused.
    bool readHead(QByteArray head, qsizetype bodyBytesHere) {
        // Empty lines between requests are allowed before the request line.
        qsizetype start = 0;
        while (start < head.size() && (head[start] == '\r' || head[start] == '\n')) ++start;
        head = head.mid(start);
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray requestLine = lines.value(0).trimmed();
        const QString path = pathOf(requestLine);
        const QByteArray method = requestLine.left(requestLine.indexOf(' '));
        int count = 0;
        std::optional<uint64_t> length;
        bool badLength = false, chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty()) continue;
            ++count;
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = (colon < 0 ? line : line.left(colon)).trimmed().toLower();
            const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
            // The header's mere presence counts, whatever its value, because the gate can follow a
            // body only by its declared length.
            if (name == "transfer-encoding") chunked = true;
            if (name != "content-length") continue;
            // Only plain digits are taken, so a sign, an inner blank or an empty value fails. The
            // limit of 18 digits keeps the number within 64 bits.
            bool ok = value.size() > 0 && value.size() <= 18;
            for (const char c : value) ok = ok && c >= '0' && c <= '9';
            const uint64_t n = ok ? value.toULongLong() : 0;
            // A repeated Content-Length is accepted if the values agree. Two different values
            // would leave the end of the body ambiguous.
            if (!ok || (length && *length != n)) badLength = true;
            length = n;
        }
        if (count > kMaxRequestHeaderCount) {
            refuse(Refusal::headersTooLarge, path,
                   "the request has more than " + std::to_string(kMaxRequestHeaderCount) + " header fields", std::nullopt);
            return false;
        }
        if (chunked) {
            refuse(Refusal::lengthRequired, path, "a request body needs a Content-Length; chunked bodies are not taken",
                   std::nullopt);
            return false;
        }
        // Must come before the cap check, since a malformed length has been stored as 0 and would
        // pass it.
        if (badLength) {
            refuse(Refusal::badLength, path, "the request's Content-Length is not valid", std::nullopt);
            return false;
        }
        const size_t cap = limitsBodyCap(method, path);
        if (length && *length > cap) {
            // The last argument is the part of the body that has not arrived. With 5000 bytes
            // declared and 200 already here, 4800 are left to drain; if all of it is here, the
            // result is 0.
            refuse(Refusal::bodyTooLarge, path, "the request body is larger than " + std::to_string(cap) + " bytes",
                   *length > uint64_t(bodyBytesHere) ? *length - uint64_t(bodyBytesHere) : 0);
            return false;
        }
        // No Content-Length means no body, so the gate stays in the header state for the next
        // request.
        bodyLeft_ = length.value_or(0);
        inHead_ = bodyLeft_ == 0;
        return true;
    }

    // Answers the request with the error and takes the connection from the server. The body
    // still to come (when known) is read and dropped, so the client gets to read the answer;
    // then, or after a quiet spell, the connection closes.
    void refuse(Refusal why, const QString& path, const std::string& message, std::optional<uint64_t> rest) {
        // Removes every readyRead handler, the server's and this gate's own, so neither sees
        // another byte of this connection.
        disconnect(socket_, &QIODevice::readyRead, nullptr, nullptr);
        // While a read transaction is open, the device keeps the bytes read so that they can be
        // rolled back. Committing it first lets the skip below really discard the input.
        if (socket_->isTransactionStarted()) socket_->commitTransaction();
        socket_->skip(socket_->bytesAvailable());
        socket_->write(limitsAnswer(why, path, message));
        drainLeft_ = rest;
        if (drainLeft_ && *drainLeft_ == 0) {
            // disconnectFromHost sends pending output before closing, so the answer written above
            // still goes out.
            socket_->disconnectFromHost();
            return;
        }
        auto* quiet = new QTimer(this);
        quiet->setSingleShot(true);
        // Each arrival restarts this 2 second timer. It is the normal end of the drain when the
        // remaining length is unknown, and it also covers a client that stops sending early.
        quiet->setInterval(2000);
        connect(quiet, &QTimer::timeout, socket_, &QAbstractSocket::disconnectFromHost);
        quiet->start();
        // A client that keeps trickling data would restart the quiet timer forever, so the
        // connection is cut after 30 seconds regardless.
        QTimer::singleShot(30000, socket_, &QAbstractSocket::abort);
        connect(socket_, &QIODevice::readyRead, this, [this, quiet] {
            const qint64 n = socket_->skip(socket_->bytesAvailable());
            quiet->start();
            if (drainLeft_) {
                *drainLeft_ -= std::min<uint64_t>(*drainLeft_, uint64_t(std::max<qint64>(n, 0)));
                if (*drainLeft_ == 0) socket_->disconnectFromHost();
            }
        });
    }

    QTcpSocket* socket_;
    // True while the next byte belongs to a header section. It is false exactly when bodyLeft_ is
    // above zero.
    bool inHead_ = true;
    // Holds a header section that may arrive over several reads, and is emptied once the section
    // is complete.
    QByteArray head_;
    uint64_t bodyLeft_ = 0;
    // Used only after a refusal; without a value the amount still to come is unknown and only the
    // timers close the connection.
    std::optional<uint64_t> drainLeft_;
};

} // namespace

void LimitedTcpServer::incomingConnection(qintptr socketDescriptor) {
    auto* socket = new QTcpSocket(this);
    // A socket that cannot adopt the descriptor is never announced to the server.
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Answers go out at once: a reply written in pieces would otherwise wait for the client's
    // delayed acknowledgement (tens of milliseconds per request on loopback).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Must be created before addPendingConnection hands the socket out, because Qt calls slots in
    // the order they were connected. The gate is a child of the socket and is deleted with it.
    new RequestGate(socket);
    addPendingConnection(socket);
}

} // namespace kv::devserver
