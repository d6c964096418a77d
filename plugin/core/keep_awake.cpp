/*
 * Asks logind over the system bus to block sleep and idle, and keeps the returned descriptor in
 * lock_ for as long as the lock is wanted. Dropping the descriptor is the whole release; no second
 * call is made.
 */
#include "plugin/core/keep_awake.h"
#include "platform/base/log_categories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <cstdio>

namespace kv::pod {
namespace {

// Holds logind's inhibitor lock: the lock lasts as long as its file descriptor stays open.
class LogindKeepAwake : public KeepAwake {
public:
    void setAwake(bool awake) override {
        if (awake == awake_) return;
        // Recorded before the request, so awake() tells what was asked, not whether logind granted
        // it. A repeated true returns above without another call.
        awake_ = awake;
        if (!awake) {
            lock_ = QDBusUnixFileDescriptor(); // closing the descriptor releases the lock
            return;
        }
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                           "org.freedesktop.login1.Manager", "Inhibit");
        call << QStringLiteral("sleep:idle") << QStringLiteral("Korvane") << QStringLiteral("A pod is connected")
             << QStringLiteral("block");
        // Blocks the calling thread for up to 2000 ms while waiting for the answer.
        const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
        if (reply.isValid()) lock_ = reply.value();
        else qCDebug(kv::kvPod).noquote() << "[PodBLECore] keep-awake not available:" << reply.error().message();
    }
    bool awake() const override { return awake_; }

private:
    bool awake_ = false;
    QDBusUnixFileDescriptor lock_;
};

} // namespace

std::unique_ptr<KeepAwake> makeSystemKeepAwake() { return std::make_unique<LogindKeepAwake>(); }

} // namespace kv::pod
