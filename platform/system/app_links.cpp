/*
 * Turns invitation links into in-app paths and passes them between processes of one desktop user
 * over a local socket. A new process finds the first link in its arguments, sends the path as one
 * line and blocks until a reply or a timeout. The listening process works from its event loop: it
 * checks the line again with the same parser, answers, and emits the path as a signal. Both sides
 * have to agree on the socket name.
 */
#include "platform/system/app_links.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

namespace kv {

namespace {

QString& nameOverride() {
    static QString name;
    return name;
}

// A handed-over link is one line of text; anything longer is not ours.
constexpr qint64 maxLinkBytes = 2048;

} // namespace

std::optional<QString> AppLinks::pathOf(const QString& link) {
    const QString text = link.trimmed();
    if (text.isEmpty() || text.size() > maxLinkBytes) return std::nullopt;
    QString path;
    if (text.startsWith(QLatin1Char('/'))) {
        path = text;
    } else {
        // Text without a leading slash must parse as a URL; of a web address only the path counts,
        // so host and port play no part in the result.
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("korvane")) path = QLatin1Char('/') + url.host() + url.path(); // korvane://invite/<token>
        else if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) path = url.path();
        else return std::nullopt;
    }
    static const QRegularExpression invite(
        QStringLiteral("^/invite/([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})/?$"));
    // The pattern is anchored at both ends, so text after the token fails apart from one slash.
    // The result is rebuilt from the captured token, which drops that slash and makes equal tokens
    // compare equal whatever their case.
    const QRegularExpressionMatch m = invite.match(path);
    if (!m.hasMatch()) return std::nullopt;
    return QStringLiteral("/invite/") + m.captured(1).toLower();
}

std::optional<QString> AppLinks::pathInArguments(const QStringList& arguments) {
    // Links as a desktop hands them over (an address); options and their paths are not links.
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) || argument.trimmed().startsWith(QLatin1Char('/'))) continue;
        if (auto path = pathOf(argument)) return path;
    }
    return std::nullopt;
}

QString AppLinks::serverName() {
    if (!nameOverride().isEmpty()) return nameOverride();
    // The user id keeps the programs of different users on one machine from sharing a name.
    return QStringLiteral("korvane-links-%1").arg(static_cast<qulonglong>(::getuid()));
}

void AppLinks::setServerName(const QString& name) { nameOverride() = name; }

// The timeout applies to each of the three waits separately, so with the default of 1000 ms a call
// can block for about three seconds.
bool AppLinks::handOver(const QStringList& arguments, int timeoutMs) {
    const std::optional<QString> path = pathInArguments(arguments);
    if (!path) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(path->toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running program answers once it has the link.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

AppLinks& AppLinks::instance() {
    static AppLinks* links = new AppLinks();
    return *links;
}

bool AppLinks::listen() {
    if (server_ && server_->isListening()) return true;
    {
        // A program that answers keeps the name; a socket file nobody answers on is left over
        // from a program that ended without closing it.
        QLocalSocket probe;
        probe.connectToServer(serverName());
        if (probe.waitForConnected(200)) return false;
    }
    // This deletes the socket file, so it must come after the probe has found nobody answering;
    // otherwise it would take the name from a running program.
    QLocalServer::removeServer(serverName());
    // The server object survives close(), so listening again reuses it and its handler is not
    // connected a second time.
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    // readyRead can fire with only part of a line; the handler then waits for
                    // more, unless the unfinished line already exceeds the limit.
                    if (!socket->canReadLine()) {
                        if (socket->bytesAvailable() > maxLinkBytes) socket->abort();
                        return;
                    }
                    const QString line = QString::fromUtf8(socket->readLine(maxLinkBytes + 1));
                    const std::optional<QString> path = pathOf(line);
                    socket->write(path ? "ok\n" : "no\n");
                    // The answer is pushed out before the signal below, so the waiting sender is
                    // not held up by whatever the receivers of the link do.
                    socket->flush();
                    socket->disconnectFromServer();
                    if (path) emit opened(*path);
                });
            }
        });
    }
    return server_->listen(serverName());
}

void AppLinks::close() {
    if (server_) server_->close();
}

bool AppLinks::isListening() const { return server_ && server_->isListening(); }

} // namespace kv
