/*
 * Builds the root widget and starts the application around it. The root container supplies the
 * router, navigator, theme mode and look; the widget nests the router's view inside the offline
 * indicator, the maintenance gate and the update gate, in that order from the inside out. Starting
 * up sets the flavour, the version and the sign-in flow before the widget exists, because building
 * it already reads providers that may rely on them. Links and launch services follow once the
 * widget is in place.
 */
#include "app/root/app.h"

#include "app/config/route_paths.h"
#include "app/root/app_gates.h"
#include "app/components/analytics/metric_info_sheet.h"
#include "app/pages/sessions/desktop/components/metric_info_hook.h"
#include "app/root/app_theme.h"
#include "app/theme/kv/theme_manager.h"
#include "app/root/back_navigation.h"
#include "app/root/routes/routes_config.h"
#include "app/design_system/offline_indicator.h"
#include "app/root/launch_services.h"
#include "app/root/link_opening.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/windows_update_provider.h"
#include "app/root/router_overlay_host.h"
#include "platform/base/task_guard.h"
#include "platform/host/color_scheme.h"
#include "platform/router/router_view.h"
#include "platform/state/provider.h"
#include "platform/system/connectivity_service.h"

#include "app/root/routes/route_guards.h"

#include <QLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

// Held apart from the child widgets: as a member of App it is destroyed before the QWidget base
// deletes the children that the listeners reach, such as the theme binding.
struct App::Watches {
    ProviderSubscription theme;
    ProviderSubscription look;
    std::shared_ptr<GoRouter> router;
    std::shared_ptr<RouterNavigator> navigator;
};

App::App(ProviderContainer& container, QWidget* parent) : App(container, ConnectivityService::instance(), nullptr, parent) {}

App::App(ProviderContainer& container, ConnectivityService& connectivity, ColorSchemeSource* desktopScheme, QWidget* parent)
    : QWidget(parent), watches_(std::make_unique<Watches>()) {
    setObjectName(QStringLiteral("App"));
    setWindowTitle(F::title());
    container.attachTo(this);
    // The binding has to exist before the two listeners below, since both act through theme_.
    theme_ = new AppThemeBinding(this);
    theme_->followDesktopScheme(desktopScheme);
    watches_->theme = container.listen(
        themeModeProvider, [this](const ThemeMode& mode) { theme_->setMode(mode); }, true);
    // The desktop look is chosen here once for the whole tree; pages read it from the theme.
    watches_->look = container.listen(
        useMacOSStylingProvider,
        [this](const bool& mac) { theme_->manager()->setLookFamily(mac ? KvLook::Family::macOS : KvLook::Family::windows); }, true);
    watches_->router = container.read(routerProvider);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    watches_->navigator = container.read(routerNavigatorProvider);
    KvNavigator::registerFor(this, watches_->navigator.get());
    view_ = new RouterView(*watches_->router, this);
    overlays_ = new RouterOverlayHost(view_, *watches_->router);
    new BackNavigationFilter(this, watches_->navigator.get(), overlays_);
    offline_ = new OfflineIndicator(view_);
    // Without a first result the indicator keeps its own starting state until the service reports
    // a change.
    if (connectivity.isInitialized())
        offline_->setOnline(ConnectivityService::isConnectedFromResults(connectivity.lastResults()));
    connect(&connectivity, &ConnectivityService::onConnectivityChanged, offline_, &OfflineIndicator::setOnline);
    // Each wrapper takes the one before it as its child, so the layout needs the outermost gate
    // alone. An update screen therefore covers the maintenance screen as well.
    maintenanceGate_ = new MaintenanceGate(container, offline_);
    updateGate_ = new WindowsUpdateGate(container, maintenanceGate_, this);
    layout->addWidget(updateGate_);
}

// The registration holds a raw pointer to the navigator, so it is withdrawn before watches_ lets
// go of its share.
App::~App() { KvNavigator::unregister(this); }

ProviderContainer& rootContainer() {
    static ProviderContainer* container = new ProviderContainer();
    return *container;
}

namespace {

// Waits on router changes until the user is signed in, the user's data is there and the route has
// left the root, welcome and sign-in pages. The watch object belongs to the owner, so the wait
// ends with it. The router is captured weakly because the connection lives on the router itself,
// and a strong hold would keep it alive.
void openOnceSignedIn(QObject* owner, const QString& location) {
    std::shared_ptr<GoRouter> router = rootContainer().read(routerProvider);
    auto* watch = new QObject(owner);
    QObject::connect(router.get(), &GoRouter::changed, watch, [watch, location, weak = std::weak_ptr<GoRouter>(router)] {
        auto r = weak.lock();
        if (!r || rootContainer().read(authStateProvider) != AuthState::loggedIn || !rootContainer().read(userStateProvider)) return;
        const QString path = QUrl(r->location()).path();
        if (path == paths::root() || path == paths::welcome() || isAuthRoute(path)) return;
        // This handler runs in the context of the watch, so deletion is deferred; the disconnect
        // below takes effect at once and keeps a further change from opening the location twice.
        watch->deleteLater();
        QObject::disconnect(r.get(), nullptr, watch, nullptr);
        // After the sign-in page's own navigation has finished.
        QTimer::singleShot(0, r.get(), [r, location] {
            if (r->location() != location) r->go(location);
        });
    });
}

} // namespace

std::optional<QString> requestedStartLocation(const QStringList& arguments) {
    static const QString option = QStringLiteral("--location");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString value;
        // The first usable option decides, even when its value is rejected. "--location=/a" is cut
        // after the equals sign and gives "/a", while "--location a" gives nullopt. A bare
        // "--location" at the end has no value and is passed over.
        if (arguments[i] == option && i + 1 < arguments.size()) value = arguments[i + 1];
        else if (arguments[i].startsWith(option + QLatin1Char('='))) value = arguments[i].mid(option.size() + 1);
        else continue;
        value = value.trimmed();
        if (value.startsWith(QLatin1Char('/'))) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

int runApp(Flavor flavor, const AppLaunch& launch) {
    // The flavour comes first because the window title and the manifest address are taken from it.
    if (!F::currentFlavor()) F::setCurrentFlavor(flavor);
    setInstalledVersion(launch.version);
    // The sign-in state configures the cloud client and follows its session from its first read.
    AuthFlow::instance().install();
    // The session tables' information icons open the metric explanation.
    setMetricInfoHandler([](QWidget* context, const QString& metricKey) { MetricInfoSheet::show(context, metricKey); });
    // The system theme mode follows the desktop's preference, as the title bar does.
    auto* desktopScheme = new PortalColorSchemeSource();
    auto* app = new App(rootContainer(), ConnectivityService::instance(), desktopScheme);
    // The scheme source is created before the widget that needs it, and is tied to that widget's
    // lifetime only now.
    desktopScheme->setParent(app);
    if (launch.view) {
        if (auto* layout = launch.view->layout()) {
            layout->addWidget(app);
        } else {
            auto* l = new QVBoxLayout(launch.view);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(app);
        }
    }
    // Development runs only: once signed in and landed, the requested location is opened like
    // any other (the role rules still apply).
    if (F::currentFlavor() == Flavor::dev) {
        if (auto location = requestedStartLocation(launch.arguments)) openOnceSignedIn(app, *location);
    }
    openAppLinks(app, launch.arguments);
    // The services start in the background, so the function returns without waiting for them.
    spawn(initializeLaunchServices(rootContainer()), "initializeLaunchServices");
    return 0;
}

} // namespace kv
