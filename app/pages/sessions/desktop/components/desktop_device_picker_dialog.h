#pragma once

#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/models/pod_volume.h"
#include "app/providers/pods/pod_link_files.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace kv {

class ProviderContainer;
class ProviderSubscription;

enum class DeviceType { usb, file };

QString toString(DeviceType t); // "DeviceType.usb"

// Where one player's pod recording comes from: a USB pod and one of its files, or a file on disk.
struct DevicePickerResult {
    DeviceType type = DeviceType::usb;
    QString deviceName; // the USB device's name, or the picked file's name
    std::optional<UsbPodDevice> usbDevice;
    std::optional<UsbPodFile> usbFile;
    std::optional<QString> filePath;
    std::optional<QString> podId;
    std::optional<QString> podLabel;
    std::optional<QString> podSerial; // a download's pod by its link address, when no pod matched
};

// The desktop's folder and file dialogs as the picker opens them; replaceable (tests).
struct DevicePickerPlatformDialogs {
    // The chosen folder, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(const QWidget* context, QString title)> selectFolder;
    // One chosen file with one of the extensions (without the dot), or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(const QWidget* context, QString title, QStringList extensions)> openFile;

    // What the picker uses; starts with the desktop's own dialogs.
    static DevicePickerPlatformDialogs& current();
    static DevicePickerPlatformDialogs desktop();
};

// A row of the picker: icon, upper-case title, optional subtitle and detail lines, chevron.
// Without a tap action it is disabled and dimmed. Hovering tints it with the accent.
class DeviceRow : public KvButtonBase {
    Q_OBJECT
public:
    DeviceRow(KvIcon icon, QString title, QString subtitle, std::optional<QString> detail, bool tappable,
              QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    std::optional<QString> detail() const { return detail_; }
    // Drawn hanging from the row above it (a file of an open device).
    void setAttached(bool attached);
    bool isAttached() const { return attached_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    // Up and down move to the row above or below, as Shift+Tab and Tab do.
    void keyPressEvent(QKeyEvent*) override;

private:
    KvIcon icon_;
    QString title_;
    QString subtitle_;
    std::optional<QString> detail_;
    bool attached_ = false;
};

// The small square that closes the picker with no result.
KvButton* devicePickerCloseButton(QWidget* parent = nullptr);

// A pod's configuration as chips ("PLAYER 7", "LOG 100MS", "BOOTLOADER ON"), wrapping; each
// only when its value can be read.
class PodConfigChips : public KvWidget {
    Q_OBJECT
public:
    explicit PodConfigChips(const PodConfig& config, QWidget* parent = nullptr);
    static QStringList labels(const PodConfig& config);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
};

// The modal dialog in which the coach chooses the source of a player's pod recording: a file of
// a USB pod (the drives are scanned when it opens, or a folder chosen by hand), a file of a pod
// the pod link reaches (when the application offers the link, as development runs with the
// simulated pod do; the file is downloaded first), or a pod file on disk whose pod is recognised
// from its folder's name or asked for. It only chooses.
class DesktopDevicePickerDialog : public KvWidget {
    Q_OBJECT
public:
    explicit DesktopDevicePickerDialog(const QString& playerName, QWidget* parent = nullptr);
    ~DesktopDevicePickerDialog() override;

    // Presents the dialog over context; none when it is dismissed.
    static QCoro::Task<std::optional<DevicePickerResult>> show(const QWidget* context, QString playerName);

    // The folder holding a picked file: the path's second-to-last part, when not empty.
    static std::optional<QString> folderNameOf(const QString& path);
    // A device row's title: the short pod name when the name has one, else the name.
    static QString deviceTitle(const UsbPodDevice& device);
    // "3 files · 12.4 MB".
    static QString deviceSubtitle(const UsbPodDevice& device);

    QString title() const;
    const std::vector<UsbPodDevice>& devices() const { return devices_; }
    bool isScanning() const { return isScanning_; }
    std::optional<QString> scanError() const { return scanError_; }
    // The open device's place in devices(), when one is open.
    std::optional<int> expandedIndex() const;
    // The text of the USB section when it lists no device (scanning, the error, or none found).
    QString usbSectionText() const;

    QList<DeviceRow*> deviceRows() const { return deviceRows_; }
    QList<DeviceRow*> fileRows() const { return fileRows_; }
    DeviceRow* folderRow() const { return folderRow_; }
    DeviceRow* browseRow() const { return browseRow_; }
    KvButton* closeButton() const { return close_; }

    // The pod link's section, shown only when the application offers the link: its pods, and the
    // files of the one opened; the text shown in their place (scanning, connecting, the link's
    // answer) or empty.
    bool showsPodLink() const { return linkSection_ != nullptr; }
    const std::vector<PodLinkPod>& linkPods() const { return linkPods_; }
    QList<DeviceRow*> linkPodRows() const { return linkPodRows_; }
    QList<DeviceRow*> linkFileRows() const { return linkFileRows_; }
    QString linkSectionText() const { return linkStatus_; }
    // Lists the files of a link pod (connecting to it), or closes them when it is the open one.
    void toggleLinkPod(int index);
    // Downloads that file of the open link pod and closes the dialog with it.
    void chooseLinkFile(int fileIndex);

    // Opens or closes a device's file list (at most one is open).
    void toggleDevice(int index);
    // Closes the dialog with that file of the device.
    void chooseFile(int deviceIndex, int fileIndex);
    void selectFolderManually();
    void browseForFile();

signals:
    // The state shown changed (a scan ended, a device opened or closed).
    void changed();
    // The dialog closed with a result.
    void chosen();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    static QCoro::Task<void> runVolumeScan(QPointer<DesktopDevicePickerDialog> self);
    static QCoro::Task<void> runFolderScan(QPointer<DesktopDevicePickerDialog> self);
    static QCoro::Task<void> runBrowse(QPointer<DesktopDevicePickerDialog> self);
    static QCoro::Task<void> runLinkScan(QPointer<DesktopDevicePickerDialog> self);
    static QCoro::Task<void> runLinkFiles(QPointer<DesktopDevicePickerDialog> self, int index);
    static QCoro::Task<void> runLinkDownload(QPointer<DesktopDevicePickerDialog> self, int fileIndex);
    static bool isOpen(const QPointer<DesktopDevicePickerDialog>& self);
    void holdPodList(ProviderContainer* container);
    void applyScan(UsbScanResult result, std::optional<QString> folder);
    void rebuildUsbSection();
    void rebuildLinkSection();
    void updateTabOrder();
    // After a section's rows changed: tab order, the new rows shown, focus kept in the dialog.
    void sectionRebuilt(QWidget* owner, bool hadFocus);
    void finish(DevicePickerResult result);

    QString playerName_;
    std::vector<UsbPodDevice> devices_;
    bool isScanning_ = true;
    std::optional<QString> scanError_;
    // The open device, by the scan that listed it and its place there.
    uint64_t scanGeneration_ = 0;
    std::optional<std::pair<uint64_t, int>> expanded_;

    QVBoxLayout* usbSection_ = nullptr;
    QList<DeviceRow*> deviceRows_;
    QList<DeviceRow*> fileRows_;
    QString usbSectionText_;
    DeviceRow* folderRow_ = nullptr;
    DeviceRow* browseRow_ = nullptr;
    KvButton* close_ = nullptr;
    // Keeps the coach's pod list loaded while the dialog is open.
    std::unique_ptr<ProviderSubscription> podList_;

    // The pod link's section: its pods, the open one and its files, and what stands in their
    // place while the link works (with a spinner) or after it answered.
    QVBoxLayout* linkSection_ = nullptr;
    ProviderContainer* linkContainer_ = nullptr;
    std::vector<PodLinkPod> linkPods_;
    std::optional<int> linkOpen_;
    QStringList linkFiles_;
    QString linkStatus_;
    bool linkWorking_ = false;
    QList<DeviceRow*> linkPodRows_;
    QList<DeviceRow*> linkFileRows_;
};

} // namespace kv
