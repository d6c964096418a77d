#pragma once
// The listening socket of the local backend. Every connection's bytes are looked at before the
// HTTP server reads them: a request whose header section or declared body is over the caps of
// request_guard.h (the body's cap depends on the endpoint), or whose body has no declared length,
// is answered with a clear error as soon as its header section has arrived, and the server never
// sees it. The rest of such a request is read and thrown away, then the connection is closed.

#include <QTcpServer>

namespace kv::devserver {

class LimitedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

} // namespace kv::devserver
