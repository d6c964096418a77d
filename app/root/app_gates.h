#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/windows_update_manifest.h"
#include "platform/state/provider.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kv {

// Replaces its child with the maintenance screen while the platform is in maintenance mode,
// except for platform administrators. A failed or first check shows the child. The screen
// offers "Try again" (checks at once) and "Sign out"; the window's activation checks again too.
class MaintenanceGate : public QWidget {
    Q_OBJECT
public:
    MaintenanceGate(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    bool showsMaintenance() const;
    QWidget* maintenanceScreen() const { return screen_; }

protected:
    bool event(QEvent* e) override;

private:
    void follow();
    ProviderContainer& container_;
    QWidget* child_;
    QWidget* screen_;
    ProviderSubscription user_;
    ProviderSubscription maintenance_;
};

// Puts the update banner above its child, or replaces it with the blocking update-required
// screen, from the last update check.
class WindowsUpdateGate : public QWidget {
    Q_OBJECT
public:
    WindowsUpdateGate(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    ~WindowsUpdateGate() override;

    bool isDismissed() const { return dismissed_; }
    bool isInstalling() const { return installing_; }
    const std::optional<QString>& errorMessage() const { return error_; }
    // The banner or the blocking screen when shown, else null.
    QWidget* banner() const { return banner_; }
    QWidget* requiredScreen() const { return required_; }

    void dismiss();
    void install(const WindowsUpdateManifest& manifest);

    // What ends the process once the package is handed on (tests replace it).
    using ExitHandler = std::function<void(int)>;
    static void setExitHandler(ExitHandler handler);
    // Where the package is downloaded to (the system's temporary folder unless set).
    static void setDownloadFolder(const QString& folder);

private:
    static QCoro::Task<void> runInstall(QPointer<WindowsUpdateGate> self, ProviderContainer* container,
                                        WindowsUpdateManifest manifest);
    void rebuild();

    ProviderContainer& container_;
    QWidget* child_;
    QVBoxLayout* layout_;
    QWidget* banner_ = nullptr;
    QWidget* required_ = nullptr;
    ProviderSubscription check_;
    std::optional<WindowsUpdateCheck> last_;
    bool dismissed_ = false;
    bool installing_ = false;
    std::optional<QString> error_;
};

} // namespace kv
