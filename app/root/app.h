#pragma once

#include "platform/host/app_entry.h"
#include "app/flavors.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace kv {

class AppThemeBinding;
class ColorSchemeSource;
class ConnectivityService;
class MaintenanceGate;
class WindowsUpdateGate;
class OfflineIndicator;
class ProviderContainer;
class RouterOverlayHost;
class RouterView;

// The root component: hosts the router's current page in the flavour's title under the
// offline banner, inside the maintenance gate inside the update gate, in the light or dark
// theme, and keeps the whole-run holders (theme mode, router) watched. Its widgets navigate
// through the router and open dialogs and sheets over the current page.
class App : public QWidget {
    Q_OBJECT
public:
    // Follows the shared connectivity service.
    explicit App(ProviderContainer& container, QWidget* parent = nullptr);
    // `desktopScheme` is the desktop's light/dark preference the system theme mode follows;
    // without one that mode is light.
    App(ProviderContainer& container, ConnectivityService& connectivity, ColorSchemeSource* desktopScheme = nullptr,
        QWidget* parent = nullptr);
    ~App() override;
    RouterView* routerView() const { return view_; }
    RouterOverlayHost* overlayHost() const { return overlays_; }
    OfflineIndicator* offlineIndicator() const { return offline_; }
    MaintenanceGate* maintenanceGate() const { return maintenanceGate_; }
    WindowsUpdateGate* updateGate() const { return updateGate_; }
    AppThemeBinding* theme() const { return theme_; }

private:
    struct Watches;
    std::unique_ptr<Watches> watches_;
    RouterView* view_ = nullptr;
    RouterOverlayHost* overlays_ = nullptr;
    OfflineIndicator* offline_ = nullptr;
    MaintenanceGate* maintenanceGate_ = nullptr;
    WindowsUpdateGate* updateGate_ = nullptr;
    AppThemeBinding* theme_ = nullptr;
};

// The root scope of the application (lives for the whole process).
ProviderContainer& rootContainer();

// The location a development run asks to open through the router ("--location PATH" or
// "--location=PATH"), for screens nothing opens yet; absent, or not a path, gives nullopt.
std::optional<QString> requestedStartLocation(const QStringList& arguments);

// Starts the application in `flavor` (unless an entry point set one already): the root
// component on the view at once, then the launch services. Returns 0 once it runs.
int runApp(Flavor flavor, const AppLaunch& launch);

} // namespace kv
