#pragma once
// The desktop as pages ask for it: navigation, confirmations, file choice, image picking, opening
// addresses and the system settings. One object lives in the container (a test container
// overrides desktopProvider with its own); by default it hands each request to the platform.

#include "app/components/kv_form_dialog.h"
#include "platform/image_picker/image_picker.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QWidget;

namespace kv {

class KvNavigator;

class KvDesktop {
public:
    virtual ~KvDesktop() = default;
    // The navigator that serves the widget (its nearest registered ancestor's, else the window's).
    virtual KvNavigator* navigator(const QWidget* widget);
    // The question before a destructive action over context; true when confirmed.
    virtual QCoro::Task<bool> confirm(const QWidget* context, KvConfirmQuestion question);
    // One file to open with one of the extensions (without dots); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(QString title, QStringList extensions);
    // A picked image's local path; none when cancelled. Throws CameraUnavailable.
    virtual QCoro::Task<std::optional<QString>> pickImage(ImageSource source);
    // True when the system took the address.
    virtual QCoro::Task<bool> openUrl(QUrl url);
    // True when the settings page for Bluetooth access was started.
    virtual bool openAppSettings();
};

extern const Provider<std::shared_ptr<KvDesktop>> desktopProvider;

// The container's desktop object.
std::shared_ptr<KvDesktop> desktopOf(ProviderContainer& container);
// The desktop object of the container the widget lives in, else the platform's.
std::shared_ptr<KvDesktop> desktopFor(const QWidget* widget);
// The navigator that desktop object gives for the widget.
KvNavigator* navigatorFor(const QWidget* widget);

} // namespace kv
