#pragma once

#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <exception>

namespace kv {

// Opens an address in the system's default handler (the browser for web pages).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the platform took the address; may throw for a malformed address.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;

    // The process-wide launcher (the desktop one unless a test installed another).
    static UrlLauncher& instance();
    // Installs a launcher (not owned; nullptr restores the desktop one).
    static void setInstance(UrlLauncher* launcher);
};

// QDesktopServices on Linux (xdg-open).
class DesktopUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override;
};

// Records every address; answers with the configured result or throws the configured error.
class RecordingUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override;
    QList<QUrl> launched;
    bool result = true;
    std::exception_ptr error;
};

} // namespace kv
