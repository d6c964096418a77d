#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace kv {

// The platform's connectivity checker: the current list of connection kinds ("wifi",
// "ethernet", "mobile", "other" or "none") and a signal with each changed list.
class ConnectivityChecker : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;
signals:
    void connectivityChanged(const QStringList& kinds);
};

// Over QNetworkInformation; fails when no backend is available.
class QtConnectivityChecker final : public ConnectivityChecker {
    Q_OBJECT
public:
    QtConnectivityChecker();
    QCoro::Task<QStringList> checkConnectivity() override;

private:
    bool connected_ = false;
};

// A checker the test drives.
class FakeConnectivityChecker final : public ConnectivityChecker {
    Q_OBJECT
public:
    QCoro::Task<QStringList> checkConnectivity() override;
    void report(const QStringList& kinds) {
        current = kinds;
        emit connectivityChanged(kinds);
    }
    QStringList current{QStringLiteral("wifi")};
    bool fail = false;
};

// Online/offline for the application (one shared instance).
class ConnectivityService : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityService(std::unique_ptr<ConnectivityChecker> checker);
    ~ConnectivityService() override;

    static ConnectivityService& instance();
    // Replaces the shared instance's checker (before initialize; tests).
    static void setInstanceChecker(std::unique_ptr<ConnectivityChecker> checker);

    // At most once (a failed run can be retried).
    QCoro::Task<void> initialize();
    bool isInitialized() const { return initialized_; }
    const QStringList& lastResults() const { return last_; }

    static bool isConnectedFromResults(const QStringList& kinds);

signals:
    // true = online. Only listeners connected at the time receive a value.
    void onConnectivityChanged(bool online);

private:
    std::unique_ptr<ConnectivityChecker> checker_;
    QStringList last_;
    bool initialized_ = false;
};

} // namespace kv
