#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"

namespace kv {

QString toString(DeviceType t) {
    return t == DeviceType::usb ? QStringLiteral("DeviceType.usb") : QStringLiteral("DeviceType.file");
}

DesktopDevicePickerDialog::DesktopDevicePickerDialog(const QString& playerName, QWidget* parent)
    : KvWidget(parent), playerName_(playerName) {}

QCoro::Task<std::optional<DevicePickerResult>> DesktopDevicePickerDialog::show(const QWidget*, QString) {
    co_return std::nullopt;
}

} // namespace kv
