#pragma once
// Pairs a pod in reach over Bluetooth: instructions, the link state, the scan sheet, then the pod
// stored as the coach's (or an unlinked pod of theirs linked again).

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/providers/pods/ble_pod_provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>

class QStackedWidget;

namespace kv {

class KvLabel;
class KvButton;

class PodPairingPage : public KvWidget {
    Q_OBJECT
public:
    PodPairingPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~PodPairingPage() override;

    bool isPairing() const { return pairing_; }
    // The status block under the scan button: empty when none shows.
    QString statusBlockText() const;
    bool showsPermissionCard() const;
    bool showsConnectedCard() const;
    KvButton* scanButton() const { return scan_; }

    QCoro::Task<void> showScanSheet();
    QCoro::Task<void> handlePairDevice(QVariantMap device);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    void setPairing(bool pairing);

    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::shared_ptr<ble::PodLink> link_;
    bool pairing_ = false;
    QString watchedStatus_;
    std::optional<QString> watchedConnected_;
    QStackedWidget* stack_;
    QWidget* connectedCard_;
    KvLabel* connectedStatus_;
    KvButton* scan_;
    QWidget* statusHost_;
    QPointer<KvLabel> statusBlock_;
    bool permissionShown_ = false;
    ProviderSubscription watch_;
};

} // namespace kv
