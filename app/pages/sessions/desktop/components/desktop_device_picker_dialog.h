#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/pod_volume.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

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
};

// The modal dialog in which the coach chooses the source of a player's pod recording.
class DesktopDevicePickerDialog : public KvWidget {
    Q_OBJECT
public:
    explicit DesktopDevicePickerDialog(const QString& playerName, QWidget* parent = nullptr);

    // Presents the dialog over context; none when it is dismissed.
    static QCoro::Task<std::optional<DevicePickerResult>> show(const QWidget* context, QString playerName);

private:
    QString playerName_;
};

} // namespace kv
