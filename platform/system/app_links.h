#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;

namespace kv {

// Links that open a place in the program: an invitation link from an e-mail
// ("korvane://invite/<token>", "https://…/invite/<token>" or "/invite/<token>").
// The first program of a desktop user listens for links; a program started with a link while
// another runs hands the link over and ends.
class AppLinks : public QObject {
    Q_OBJECT
public:
    // The in-app path of a link ("/invite/<token>"), or nullopt when the text is no link we open.
    static std::optional<QString> pathOf(const QString& link);
    // The first link (an address, not a bare path) among the program's arguments, as a path.
    static std::optional<QString> pathInArguments(const QStringList& arguments);

    // The local socket name of this desktop user's program ("korvane-links-<user>" unless set).
    static QString serverName();
    // Overrides the socket name (tests); empty restores the default.
    static void setServerName(const QString& name);

    // Hands the first link of `arguments` to a running program; true when one took it.
    static bool handOver(const QStringList& arguments, int timeoutMs = 1000);

    static AppLinks& instance();

    // Starts listening for links handed over by later programs; false when another program
    // already listens (that one gets the links).
    bool listen();
    void close();
    bool isListening() const;

signals:
    // A link arrived from another program, as a path.
    void opened(const QString& path);

private:
    QLocalServer* server_ = nullptr;
};

} // namespace kv
