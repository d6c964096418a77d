/*
 * Fills the page with the dashboard and answers its planning signal by spawning a coroutine that
 * opens the create-session flow.
 */
#include "app/pages/home/home_page.h"

#include "app/pages/home/desktop/macos_dashboard.h"
#include "app/pages/sessions/utils/create_session_launcher.h"
#include "platform/base/task_guard.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {
// The QPointer turns null when the page is destroyed, so a task that starts after that ends at
// once. navigation is held by reference and must outlive the flow.
QCoro::Task<void> homePlanSession(QPointer<QWidget> context, KvNavigator& navigation) {
    if (!context) co_return;
    auto flow = openCreateSessionFlow(context.data(), navigation);
    co_await std::move(flow);
}
} // namespace

HomePage::HomePage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("HomePage"));
    dashboard_ = new MacOSDashboard(container, navigation, this);
    connect(dashboard_, &MacOSDashboard::planSessionRequested, this,
            [this, &navigation] { spawn(homePlanSession(QPointer<QWidget>(this), navigation), "HomePage.planSession"); });
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(dashboard_);
}

} // namespace kv
