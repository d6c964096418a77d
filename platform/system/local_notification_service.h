#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace kv {

struct NotificationSettings {
    QString appName;        // "Korvane"
    QString appUserModelId; // reverse-domain application id (deployment setting)
    QString activationGuid; // (deployment setting)
};

// The notification service refuses a call before it was initialised.
class NotificationStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The platform's local notifications.
class NotificationBackend {
public:
    virtual ~NotificationBackend() = default;
    virtual QCoro::Task<void> initialize(NotificationSettings settings, std::function<void(QString payload)> onTap) = 0;
    virtual QCoro::Task<void> show(int id, QString title, QString body, QString payload) = 0;
    virtual QCoro::Task<void> cancel(int id) = 0;
};

// Desktop notifications over D-Bus (org.freedesktop.Notifications).
class FreedesktopNotificationBackend final : public QObject, public NotificationBackend {
    Q_OBJECT
public:
    QCoro::Task<void> initialize(NotificationSettings settings, std::function<void(QString)> onTap) override;
    QCoro::Task<void> show(int id, QString title, QString body, QString payload) override;
    QCoro::Task<void> cancel(int id) override;

private slots:
    void onActionInvoked(uint serverId, const QString& action);

private:
    bool initialized_ = false;
    NotificationSettings settings_;
    std::function<void(QString)> onTap_;
    std::map<int, uint> serverIds_;
    std::map<uint, QString> payloads_;
};

// In memory, for tests.
class FakeNotificationBackend final : public NotificationBackend {
public:
    QCoro::Task<void> initialize(NotificationSettings settings, std::function<void(QString)> onTap) override;
    QCoro::Task<void> show(int id, QString title, QString body, QString payload) override;
    QCoro::Task<void> cancel(int id) override;
    void tap(const QString& payload) { if (onTap) onTap(payload); }

    bool fail = false;
    int initializeCalls = 0;
    bool initialized = false;
    NotificationSettings settings;
    std::function<void(QString)> onTap;
    std::map<int, QString> shown; // id -> title
};

// Desktop notifications for the application (one shared instance).
class LocalNotificationService {
public:
    static constexpr int syncProgressNotificationId = 1002;

    LocalNotificationService(std::unique_ptr<NotificationBackend> backend, NotificationSettings settings);
    static LocalNotificationService& instance();
    // Installs the shared instance's backend and settings (before first use).
    static void configureInstance(std::unique_ptr<NotificationBackend> backend, NotificationSettings settings);

    // At most once (a failed run can be retried).
    QCoro::Task<void> initialize();
    QCoro::Task<void> cancelSyncProgressNotification();
    bool isInitialized() const { return initialized_; }
    NotificationBackend& backend() { return *backend_; }

private:
    std::unique_ptr<NotificationBackend> backend_;
    NotificationSettings settings_;
    bool initialized_ = false;
};

} // namespace kv
