#include "fuzz/fuzz_targets.h"

#include "devserver/connection_limits.h"
#include "platform/base/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace kv::fuzz {

namespace {

// The listening socket's entry, handed one end of a socket pair: the gate sits on it as on an
// accepted connection, without ports or a network.
class LimitsServer : public devserver::LimitedTcpServer {
public:
    void accept(qintptr descriptor) { incomingConnection(descriptor); }
};

void limitsEnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "fuzz_connection_limits";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The client's end: what has arrived so far, and whether the other end has closed.
struct LimitsClient {
    int fd;
    QByteArray received;
    bool closed = false;
    void read() {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                received.append(buf, qsizetype(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
            return;
        }
    }
};

// Whether `answer` is one whole refusal: a 4xx status line, a Content-Length that its body has,
// and a JSON body when it says so; none while it is still arriving.
std::optional<bool> limitsAnswerComplete(const QByteArray& answer) {
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    const QList<QByteArray> lines = answer.left(end).split('\n');
    const QByteArray status = lines[0].trimmed();
    if (!status.startsWith("HTTP/1.1 ")) return false;
    const int code = status.mid(9, 3).toInt();
    if (code != 400 && code != 411 && code != 413 && code != 431) return false;
    std::optional<qsizetype> length;
    QByteArray type;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) return false;
        const QByteArray name = line.left(colon).toLower(), value = line.mid(colon + 1).trimmed();
        if (name == "content-length") length = value.toLongLong();
        if (name == "content-type") type = value;
    }
    if (!length) return false;
    const QByteArray body = answer.mid(end + 4);
    if (body.size() < *length) return std::nullopt;
    if (body.size() > *length) return false;
    if (type.contains("json") && !Json::accept(body.constData(), body.constData() + body.size())) return false;
    return true;
}

} // namespace

// The first byte is the size of the pieces the bytes arrive in (0: all at once), the rest what a
// client sends on one connection. The server reads what the gate lets through: all of it, or,
// when the gate refuses a request, a beginning of it, and the client then gets one whole error.
int fuzzConnectionLimits(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    limitsEnsureApp();
    // Listening (on loopback, where nothing connects) only so that it hands connections out;
    // kept for the whole run, past the application object.
    static LimitsServer* server = [] {
        auto* s = new LimitsServer;
        if (!s->listen(QHostAddress::LocalHost, 0)) std::abort();
        return s;
    }();
    const size_t step = data[0] == 0 ? size : size_t(data[0]);
    const QByteArray sent(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    server->accept(fds[0]);
    QTcpSocket* socket = server->nextPendingConnection();
    if (!socket) std::abort();
    // The server: connected after the gate, it reads every byte the gate lets it see.
    QByteArray seen;
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, &seen] { seen += socket->readAll(); });
    LimitsClient client{fds[1], {}, false};

    QElapsedTimer clock;
    clock.start();
    qsizetype written = 0;
    while (written < sent.size() && !client.closed && client.received.isEmpty()) {
        const qsizetype n = std::min<qsizetype>(qsizetype(step), sent.size() - written);
        const ssize_t put = ::send(client.fd, sent.constData() + written, size_t(n), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) written += put;
        else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        // Until the server has read it all, or the gate has answered.
        while (seen.size() < written && client.received.isEmpty() && !client.closed) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            client.read();
            if (clock.elapsed() > 20000) std::abort(); // neither read nor answered
        }
    }
    const bool refused = !client.received.isEmpty() || client.closed;
    if (!refused && seen != sent) std::abort();
    if (seen.size() > sent.size() || sent.left(seen.size()) != seen) std::abort();
    if (refused) {
        std::optional<bool> whole;
        while (!(whole = limitsAnswerComplete(client.received)) && !client.closed) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            client.read();
            if (clock.elapsed() > 20000) std::abort();
        }
        if (!whole || !*whole) std::abort();
    }
    delete socket;
    ::close(client.fd);
    return 0;
}

} // namespace kv::fuzz
