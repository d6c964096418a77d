/*
 * Reports whether the computer is online, as a boolean signal derived from lists of connection
 * kinds. A checker supplies the lists, either from QNetworkInformation or from a test. The service
 * asks it once during initialisation, publishes that first answer, then follows its change signal
 * and remembers the last list to drop repeats. Listeners should connect before initialisation if
 * they need the first value.
 */
#include "platform/system/connectivity_service.h"

#include <QNetworkInformation>
#include <stdexcept>

namespace kv {

namespace {
QStringList kindsOf(QNetworkInformation* info) {
    // Without a backend object the state is unknown, and "other" counts as online.
    if (!info) return {QStringLiteral("other")};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected: return {QStringLiteral("none")};
    // Only Disconnected gives "none". The remaining levels are described by their medium, so Site
    // over WiFi yields {"wifi"}.
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online: break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    return {QStringLiteral("other")};
}
std::unique_ptr<ConnectivityChecker>& pendingChecker() {
    static std::unique_ptr<ConnectivityChecker> c;
    return c;
}
} // namespace

QtConnectivityChecker::QtConnectivityChecker() = default;

QCoro::Task<QStringList> QtConnectivityChecker::checkConnectivity() {
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        throw std::runtime_error("no network information backend available");
    auto* info = QNetworkInformation::instance();
    // The check can run repeatedly, but the change signals are connected once; otherwise each
    // change would be announced several times.
    if (!connected_) {
        connected_ = true;
        auto notify = [this] { emit connectivityChanged(kindsOf(QNetworkInformation::instance())); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, notify);
        connect(info, &QNetworkInformation::transportMediumChanged, this, notify);
    }
    co_return kindsOf(info);
}

QCoro::Task<QStringList> FakeConnectivityChecker::checkConnectivity() {
    if (fail) throw std::runtime_error("connectivity check failed");
    co_return current;
}

ConnectivityService::ConnectivityService(std::unique_ptr<ConnectivityChecker> checker) : checker_(std::move(checker)) {}
ConnectivityService::~ConnectivityService() = default;

ConnectivityService& ConnectivityService::instance() {
    // A checker set beforehand is moved in on the first call; one set later has no effect on this
    // instance. The object is never deleted, so no destructor runs for it at exit.
    static ConnectivityService* service = new ConnectivityService(
        pendingChecker() ? std::move(pendingChecker()) : std::make_unique<QtConnectivityChecker>());
    return *service;
}

void ConnectivityService::setInstanceChecker(std::unique_ptr<ConnectivityChecker> checker) {
    pendingChecker() = std::move(checker);
}

bool ConnectivityService::isConnectedFromResults(const QStringList& kinds) {
    if (kinds.isEmpty()) return false;
    // One kind other than "none" is enough: {"none", "wifi"} is online, {"none"} and an empty list
    // are offline.
    for (const auto& k : kinds)
        if (k != QLatin1String("none")) return true;
    return false;
}

QCoro::Task<void> ConnectivityService::initialize() {
    if (initialized_) co_return;
    auto* self = this;
    // A failing check throws from here, before anything is stored or connected, which is why
    // initialisation can be tried again.
    QStringList list = co_await self->checker_->checkConnectivity();
    self->last_ = list;
    emit self->onConnectivityChanged(isConnectedFromResults(list));
    connect(self->checker_.get(), &ConnectivityChecker::connectivityChanged, self, [self](const QStringList& kinds) {
        // Reachability and medium can change together and produce the same list twice; the repeat
        // is dropped. A move from wifi to ethernet still emits true again, because the lists
        // differ.
        if (kinds == self->last_) return;
        self->last_ = kinds;
        emit self->onConnectivityChanged(isConnectedFromResults(kinds));
    });
    self->initialized_ = true;
}

} // namespace kv
