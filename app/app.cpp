/*
 * Builds the application's root widget and starts the program around it. runApp settles the
 * flavour, creates App on the process-wide container, puts it into the given view and then spawns
 * the launch services. App takes the router from the container and fills itself with a RouterView
 * on it.
 */
#include "app/app.h"

#include "app/config/routes/app_router.h"
#include "app/launch_services.h"
#include "app/providers/display_preferences.h"
#include "platform/base/task_guard.h"
#include "platform/router/router_view.h"
#include "platform/state/provider.h"

#include <QLayout>
#include <QVBoxLayout>

namespace kv {

struct App::Watches {
    ProviderSubscription theme;
    std::shared_ptr<GoRouter> router;
};

App::App(ProviderContainer& container, QWidget* parent) : QWidget(parent), watches_(std::make_unique<Watches>()) {
    setObjectName(QStringLiteral("App"));
    setWindowTitle(F::title());
    container.attachTo(this);
    // The callback does nothing; the subscription is held in watches_ so that the theme mode stays
    // listened to.
    watches_->theme = container.listen(themeModeProvider, [](const ThemeMode&) {});
    watches_->router = container.read(routerProvider);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new RouterView(*watches_->router, this);
    layout->addWidget(view_);
}

App::~App() = default;

ProviderContainer& rootContainer() {
    // Allocated once and never deleted, so no destructor runs for it at process exit.
    static ProviderContainer* container = new ProviderContainer();
    return *container;
}

int runApp(Flavor flavor, const AppLaunch& launch) {
    // Has to precede the App below, whose constructor reads F::title().
    if (!F::currentFlavor()) F::setCurrentFlavor(flavor);
    auto* app = new App(rootContainer());
    if (launch.view) {
        if (auto* layout = launch.view->layout()) {
            layout->addWidget(app);
        } else {
            auto* l = new QVBoxLayout(launch.view);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(app);
        }
    }
    spawn(initializeLaunchServices(), "initializeLaunchServices");
    return 0;
}

} // namespace kv
