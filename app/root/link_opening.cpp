/*
 * Turns app links into router locations. A link in the start arguments and one handed over later
 * both end in the same helper, which leaves the router alone when it is already there.
 */
#include "app/root/link_opening.h"

#include "app/root/app.h"
#include "app/root/routes/routes_config.h"
#include "platform/router/router.h"
#include "platform/system/app_links.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kv {

namespace {

void go(const QString& path) {
    std::shared_ptr<GoRouter> router = rootContainer().read(routerProvider);
    if (router && router->location() != path) router->go(path);
}

} // namespace

void openAppLinks(QWidget* app, const QStringList& arguments) {
    AppLinks& links = AppLinks::instance();
    links.listen();
    QObject::connect(&links, &AppLinks::opened, app, [app = QPointer<QWidget>(app)](const QString& path) {
        go(path);
        // The navigation just made may have ended the widget, hence the guarded pointer.
        if (!app) return;
        QWidget* window = app->window();
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    });
    // The start link waits for the event loop.
    if (const std::optional<QString> path = AppLinks::pathInArguments(arguments))
        QTimer::singleShot(0, app, [p = *path] { go(p); });
}

} // namespace kv
