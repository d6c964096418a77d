#pragma once
// The sheet in which the coach scans for pods over Bluetooth, picks one and connects to it; it
// closes with the connected pod's scan entry ("id", "name", "rssi").

#include "app/design_system/kv_widget.h"
#include "app/providers/pods/ble_pod_provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <optional>

class QListView;

namespace kv {

class KvLabel;
class KvButton;
class BlePodDeviceModel;

class BlePodScanSheet : public KvWidget {
    Q_OBJECT
public:
    // What the device area shows, decided from the link state in this order.
    enum class Area { bluetoothOff, permission, unavailable, scanning, noPods, devices };

    BlePodScanSheet(ProviderContainer& container, QString title, QString subtitle, QWidget* parent = nullptr);
    ~BlePodScanSheet() override;

    static Area areaFor(const ble::PodLinkState& state);
    // Green at -50 dBm and above, amber down to -70, red below.
    static KvColor rssiColor(int rssi);

    Area area() const { return area_; }
    QString statusText() const;
    std::optional<QString> selectedId() const { return selected_; }
    bool isConnecting() const { return connecting_; }
    void selectDevice(const QString& id);
    QCoro::Task<void> handleConnect(QString id);
    QCoro::Task<void> handleDisconnect();

    QListView* deviceList() const { return list_; }
    KvButton* scanButton() const { return scanButton_; }
    KvButton* connectButton() const { return connect_; }
    KvButton* disconnectButton() const { return disconnect_; }
    QWidget* footer() const { return footer_; }
    QWidget* areaView() const { return areaView_; }
    // The texts of the device area's view (its title first).
    QStringList areaTexts() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Watched {
        bool isScanning = false;
        QString status;
        std::optional<QString> connectedId;
        size_t count = 0;
        QString ids;
        bool operator==(const Watched&) const = default;
    };
    static Watched watchedOf(const ble::PodLinkState& s);
    QCoro::Task<void> startScanWhenAllowed();
    // Bluetooth needs no run-time permission on this platform.
    bool requestBluetoothPermissions() const { return true; }
    void rebuild();
    QWidget* buildArea(const ble::PodLinkState& s);
    QWidget* buildMessage(KvIcon icon, KvColor iconColor, const QString& title, const QString& message,
                          const QList<QWidget*>& actions, const QString& note = {});
    void openSettings();

    ProviderContainer& container_;
    std::shared_ptr<ble::PodLink> link_;
    Watched watched_;
    Area area_ = Area::noPods;
    std::optional<QString> selected_;
    bool connecting_ = false;
    KvLabel* status_;
    KvButton* scanButton_;
    QWidget* areaHost_;
    QWidget* areaView_ = nullptr;
    QListView* list_ = nullptr;
    BlePodDeviceModel* model_;
    QWidget* footer_;
    KvButton* disconnect_;
    KvButton* connect_;
    ProviderSubscription watch_;
};

} // namespace kv
