/*
 * Shows and withdraws desktop notifications over the D-Bus session bus, with an in-memory backend
 * for tests. The service owns one backend and initialises it before use; showing or cancelling
 * earlier throws. The D-Bus backend translates between the caller's notification ids and the ids
 * the desktop server assigns, and keeps each payload under the server id so that a tap can be
 * traced back to it. Configuration for the shared service waits in a slot until that service is
 * first requested.
 */
#include "platform/system/local_notification_service.h"
#include "platform/base/log_categories.h"

#include <QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace kv {

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

// Holds what the shared service will be built from. An empty backend pointer stands for the D-Bus
// one.
struct SharedSlot {
    std::unique_ptr<NotificationBackend> backend;
    NotificationSettings settings{QStringLiteral("Korvane"), {}, {}};
};
SharedSlot& slot() {
    static SharedSlot s;
    return s;
}
} // namespace

// ---- D-Bus ----------------------------------------------------------------------------------

QCoro::Task<void> FreedesktopNotificationBackend::initialize(NotificationSettings settings, std::function<void(QString)> onTap) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw std::runtime_error("no D-Bus session bus");
    auto* iface = bus.interface();
    if (!iface || !iface->isServiceRegistered(QString::fromLatin1(kService)).value())
        throw std::runtime_error("no desktop notification service on the session bus");
    // State is stored only after both checks above have passed, so a failed call leaves the
    // backend uninitialised.
    settings_ = std::move(settings);
    onTap_ = std::move(onTap);
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    initialized_ = true;
    co_return;
}

QCoro::Task<void> FreedesktopNotificationBackend::show(int id, QString title, QString body, QString payload) {
    if (!initialized_) throw NotificationStateError("notifications are not initialised");
    auto* self = this;
    // In the notification protocol a replaces id of 0 asks for a new notification, while a known
    // server id updates the one already on screen.
    uint replaces = serverIds_.count(id) ? serverIds_[id] : 0;
    auto msg = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                              QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The arguments follow the order Notify expects: name, replaced id, icon, title, body,
    // actions, hints, timeout. The action key "default" is the one servers invoke when the
    // notification itself is clicked, and -1 leaves the display time to the server.
    msg << settings_.appName << replaces << QString() << title << body
        << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap{} << int(-1);
    QDBusPendingReply<uint> reply = QDBusConnection::sessionBus().asyncCall(msg);
    co_await reply;
    if (reply.isError()) throw std::runtime_error(reply.error().message().toStdString());
    // If the server answers 42 for id 1, serverIds_[1] becomes 42 and payloads_[42] holds the
    // payload. Updates and cancelling use the first map, taps the second. An error reply throws
    // above and changes neither.
    self->serverIds_[id] = reply.value();
    self->payloads_[reply.value()] = payload;
}

QCoro::Task<void> FreedesktopNotificationBackend::cancel(int id) {
    if (!initialized_) throw NotificationStateError("notifications are not initialised");
    auto it = serverIds_.find(id);
    // An id that was not shown, or was already cancelled, ends here without a D-Bus call.
    if (it == serverIds_.end()) co_return;
    uint serverId = it->second;
    // Both entries go before the request is sent, so a tap that arrives while it is pending finds
    // no payload and is ignored. The server id is copied first because erasing invalidates the
    // iterator.
    serverIds_.erase(it);
    payloads_.erase(serverId);
    auto msg = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                              QString::fromLatin1(kInterface), QStringLiteral("CloseNotification"));
    msg << serverId;
    QDBusPendingReply<> reply = QDBusConnection::sessionBus().asyncCall(msg);
    co_await reply;
}

// The signal carries server ids, and those without an entry here, such as another program's, are
// passed over. The action key is not needed because a single action is offered.
void FreedesktopNotificationBackend::onActionInvoked(uint serverId, const QString&) {
    auto it = payloads_.find(serverId);
    if (it != payloads_.end() && onTap_) onTap_(it->second);
}

// ---- fake -----------------------------------------------------------------------------------

QCoro::Task<void> FakeNotificationBackend::initialize(NotificationSettings s, std::function<void(QString)> tapHandler) {
    // Counted before the failure check, so failed attempts are included and a test can observe
    // retries.
    ++initializeCalls;
    if (fail) throw std::runtime_error("notification service unavailable");
    settings = std::move(s);
    onTap = std::move(tapHandler);
    initialized = true;
    co_return;
}

QCoro::Task<void> FakeNotificationBackend::show(int id, QString title, QString, QString) {
    if (!initialized) throw NotificationStateError("notifications are not initialised");
    // Showing the same id again overwrites its title, matching the replacement done over D-Bus.
    shown[id] = title;
    co_return;
}

QCoro::Task<void> FakeNotificationBackend::cancel(int id) {
    if (!initialized) throw NotificationStateError("notifications are not initialised");
    shown.erase(id);
    co_return;
}

// ---- service --------------------------------------------------------------------------------

LocalNotificationService::LocalNotificationService(std::unique_ptr<NotificationBackend> backend, NotificationSettings settings)
    : backend_(std::move(backend)), settings_(std::move(settings)) {}

// Built on the first call from whatever the slot then holds, moving the backend out of it. Later
// configuration does not reach this object, which is never deleted.
LocalNotificationService& LocalNotificationService::instance() {
    static LocalNotificationService* service = [] {
        auto& s = slot();
        auto backend = s.backend ? std::move(s.backend) : std::make_unique<FreedesktopNotificationBackend>();
        return new LocalNotificationService(std::move(backend), s.settings);
    }();
    return *service;
}

// Has to run before the shared service is first requested. A null backend selects the D-Bus one
// with the given settings.
void LocalNotificationService::configureInstance(std::unique_ptr<NotificationBackend> backend, NotificationSettings settings) {
    slot().backend = std::move(backend);
    slot().settings = std::move(settings);
}

QCoro::Task<void> LocalNotificationService::initialize() {
    if (initialized_) co_return;
    auto* self = this;
    co_await self->backend_->initialize(self->settings_, [](QString payload) {
        qCDebug(kvApp).noquote() << QStringLiteral("Notification tapped: ") + payload;
    });
    // Set only once the backend has succeeded: an exception from the await skips this line, and
    // the next call tries again.
    self->initialized_ = true;
    qCDebug(kvApp).noquote() << "LocalNotificationService initialized";
}

QCoro::Task<void> LocalNotificationService::cancelSyncProgressNotification() {
    // The service does not check its own state here; both backends above throw
    // NotificationStateError if they have not been initialised.
    co_await backend_->cancel(syncProgressNotificationId);
}

} // namespace kv
