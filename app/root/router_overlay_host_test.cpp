/*
 * Runs the whole app widget over a small route table to check three things: the navigator acting
 * on the current branch's stack, overlay routes staying with the place they were opened at, and
 * the offline banner following connectivity. The fixture swaps in its own router and a fake
 * connectivity checker before the app is built, so a test drives both from outside and reads the
 * result from the widgets.
 */
#include "app/root/app.h"
#include "app/root/routes/routes_config.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/offline_indicator.h"
#include "app/design_system/overlay_host.h"
#include "app/root/router_overlay_host.h"
#include "platform/router/router_view.h"
#include "platform/state/provider.h"
#include "platform/system/connectivity_service.h"
#include "platform/testing/run_task.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The branches store the addresses of these keys, so they are globals that outlive every router
// made from the table.
const NavigatorKey branchAKey{QStringLiteral("a")};
const NavigatorKey branchBKey{QStringLiteral("b")};

// The label's text is the location, which lets a test tell from the widget alone which page was
// built.
QWidget* pageFor(const RouterState& state) {
    auto* label = new QLabel(state.uri);
    label->setObjectName(QStringLiteral("page"));
    return label;
}

// A shell of two branches ("/a" with "/a/detail", "/b") under a 40 px tab row, and "/settings"
// outside it.
RouterConfig smallTable() {
    RouterConfig config;
    config.initialLocation = QStringLiteral("/a");
    StatefulShellRoute shell;
    shell.branches = {
        ShellBranch{.navigatorKey = &branchAKey,
                    .routes = {GoRoute{.path = QStringLiteral("/a"),
                                       .builder = &pageFor,
                                       .routes = {GoRoute{.path = QStringLiteral("detail"), .builder = &pageFor}}}}},
        ShellBranch{.navigatorKey = &branchBKey, .routes = {GoRoute{.path = QStringLiteral("/b"), .builder = &pageFor}}},
    };
    shell.builder = [](const RouterState&, NavigationShell& nav) -> QWidget* {
        auto* w = new QWidget();
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* tabs = new QLabel(QStringLiteral("tabs"));
        tabs->setObjectName(QStringLiteral("tabs"));
        // With no margins or spacing, a fixed height makes the page's rectangle exact: it starts
        // at y 40 and takes the rest.
        tabs->setFixedHeight(40);
        layout->addWidget(tabs);
        layout->addWidget(nav.branchContent(), 1);
        return w;
    };
    // The shell must stay first, as the fixture's shell() takes it from index 0.
    config.routes = {shell, GoRoute{.path = QStringLiteral("/settings"), .builder = &pageFor}};
    return config;
}

class RouterApp : public ::testing::Test {
protected:
    // The checker is assigned while the service is being initialised. This works because the
    // pointer is declared before the service; declared after it, its nullptr initialiser would
    // wipe the address. The service owns the object and the tests only borrow it.
    RouterApp() : connectivity(std::unique_ptr<ConnectivityChecker>(checker = new FakeConnectivityChecker())) {
        F::setCurrentFlavor(Flavor::dev);
        container.overrideWith(routerProvider, Provider<std::shared_ptr<GoRouter>>(
                                                   [](Ref&) { return std::make_shared<GoRouter>(smallTable()); },
                                                   Lifetime::keepAlive));
        // Read after the override, so this is the small table's router, the same one the app gets
        // from the container.
        router = container.read(routerProvider);
    }
    // Points into the router's own config: the table holds a copy of the shell first built, and
    // the overlay host tells shells apart by address.
    const StatefulShellRoute* shell() const { return &std::get<StatefulShellRoute>(router->config().routes[0]); }
    // Brings widgets with different parents into the app's coordinates, so their rectangles can be
    // compared.
    static QRect inApp(const QWidget* w, const App& app) { return QRect(w->mapTo(&app, QPoint()), w->size()); }

    FakeConnectivityChecker* checker = nullptr;
    ConnectivityService connectivity;
    ProviderContainer container;
    std::shared_ptr<GoRouter> router;
};

TEST_F(RouterApp, NavigatorGoesAndPopsTheCurrentBranchsStack) {
    App app(container, connectivity);
    KvNavigator* nav = KvNavigator::of(app.routerView()->currentContentWidget());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(router->location(), "/a");
    EXPECT_FALSE(nav->canPop());

    nav->go(QStringLiteral("/a/detail"));
    auto* page = qobject_cast<QLabel*>(app.routerView()->currentContentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "/a/detail");
    EXPECT_TRUE(nav->canPop());

    // Branch B has its own stack; A keeps its own meanwhile.
    KvNavigator::of(page)->go(QStringLiteral("/b"));
    // The navigator answers for the branch shown now, not for the page it was looked up from:
    // \"/b\" is the bottom of its stack.
    EXPECT_FALSE(nav->canPop());
    // With nothing to pop, the call must leave the location alone and not fall back to branch A.
    nav->pop();
    EXPECT_EQ(router->location(), "/b");
    // Branch A returns with its detail page still on top.
    router->goBranch(shell(), 0, false);
    EXPECT_EQ(router->location(), "/a/detail");
    EXPECT_TRUE(nav->canPop());
    nav->pop();
    EXPECT_EQ(router->location(), "/a");
    EXPECT_FALSE(nav->canPop());

    nav->go(QStringLiteral("/settings"));
    EXPECT_EQ(qobject_cast<QLabel*>(app.routerView()->currentContentWidget())->text(), "/settings");
    // Going to \"/settings\" replaces what was there, so nothing lies below it.
    EXPECT_FALSE(nav->canPop());

    // A push stacks the page: back returns to the one below.
    nav->go(QStringLiteral("/a"));
    nav->push(QStringLiteral("/a/detail"));
    EXPECT_EQ(router->location(), "/a/detail");
    EXPECT_TRUE(nav->canPop());
    nav->pop();
    EXPECT_EQ(router->location(), "/a");
}

TEST_F(RouterApp, NavigatorBelongsToTheAppsTree) {
    QWidget outside;
    EXPECT_EQ(KvNavigator::of(&outside), nullptr);
    {
        App app(container, connectivity);
        EXPECT_NE(KvNavigator::of(app.routerView()), nullptr);
    }
    // Gone with the app.
    QWidget later;
    // Asked once the app is destroyed, so a leftover registration would show up here.
    EXPECT_EQ(KvNavigator::of(&later), nullptr);
}

TEST_F(RouterApp, OverlayCoversItsBranchAndStaysWithIt) {
    App app(container, connectivity);
    app.resize(400, 300);
    app.show();
    QWidget* pageA = app.routerView()->currentContentWidget();
    // The geometry checks below need a page that has been laid out, not just created.
    ASSERT_TRUE(test::waitUntil([&] { return pageA->isVisible() && pageA->height() > 0; }));
    ASSERT_EQ(OverlayHost::of(pageA), app.overlayHost());

    auto* body = new QLabel(QStringLiteral("Sure?"));
    // Without an entry animation the route's state can be checked straight after it is shown.
    auto* route = new OverlayRoute(body, RouteStyle{.enterMs = 0});
    // The task stays pending until the route closes and is collected at the end of the test.
    auto result = showRoute<QString>(pageA, route);
    EXPECT_TRUE(route->isVisible());
    EXPECT_EQ(route->parentWidget(), pageA);
    EXPECT_EQ(inApp(route, app), inApp(pageA, app));
    // The shell's tab row stays uncovered.
    const auto* tabs = app.findChild<QLabel*>(QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_FALSE(inApp(route, app).intersects(inApp(tabs, app)));
    // The app is 400 by 300 and the tabs take 40, which leaves 300 - 40 = 260 for the page and the
    // route.
    EXPECT_EQ(inApp(route, app), QRect(0, 40, 400, 260));

    // Branch B shows without it.
    router->goBranch(shell(), 1, false);
    EXPECT_FALSE(route->isVisible());
    EXPECT_TRUE(app.overlayHost()->routes().isEmpty());
    // Back on branch B must not close a route that belongs to A and is out of sight.
    EXPECT_FALSE(app.overlayHost()->maybePop());
    // Hidden is not dismissed: the caller's result is still pending.
    EXPECT_FALSE(route->isClosed());

    // Back on A it covers A's new page, also after a resize.
    router->goBranch(shell(), 0, false);
    QWidget* pageA2 = app.routerView()->currentContentWidget();
    // The route spent the time on branch B parented to the view, and now moves to the page built
    // on return.
    EXPECT_EQ(route->parentWidget(), pageA2);
    EXPECT_EQ(app.overlayHost()->routes(), QList<OverlayRoute*>{route});
    app.resize(500, 420);
    // The new size reaches the page through the layout, and the host refits the route on the
    // page's resize event, so the test waits for both.
    ASSERT_TRUE(test::waitUntil([&] { return inApp(route, app) == inApp(pageA2, app) && pageA2->width() == 500; }));
    EXPECT_TRUE(route->isVisible());

    closeRouteOf(body, QStringLiteral("yes"));
    // The value given on closing comes out of the task begun before the two branch switches.
    EXPECT_EQ(test::runTask(std::move(result)), std::optional<QString>(QStringLiteral("yes")));
    EXPECT_TRUE(app.overlayHost()->routes().isEmpty());
}

TEST_F(RouterApp, OverlayOfAPageOutsideTheShellIsDismissedWithThePage) {
    App app(container, connectivity);
    router->go(QStringLiteral("/settings"));
    QWidget* page = app.routerView()->currentContentWidget();
    auto* route = new OverlayRoute(new QLabel(QStringLiteral("Leave?")), RouteStyle{.enterMs = 0});
    auto result = showRoute<QString>(page, route);
    EXPECT_EQ(app.overlayHost()->surface(), page);
    EXPECT_EQ(app.overlayHost()->routes().size(), 1);
    router->go(QStringLiteral("/a"));
    // Going to \"/a\" puts the shell where the page was, so the route's recorded place is no
    // longer in the root stack. The host closes it without a value, which the caller sees as
    // nullopt.
    EXPECT_EQ(test::runTask(std::move(result)), std::nullopt);
    EXPECT_TRUE(app.overlayHost()->routes().isEmpty());
}

TEST_F(RouterApp, OfflineBannerFollowsTheConnectivityService) {
    App app(container, connectivity);
    QWidget* banner = app.offlineIndicator()->banner();
    EXPECT_EQ(app.offlineIndicator()->child(), app.routerView());
    // The app is never shown here, so isVisible would be false in any case; isHidden tells the
    // banner's own state.
    EXPECT_TRUE(banner->isHidden()); // online at start
    checker->current = {QStringLiteral("none")};
    // The fake's state is set first, because initialising is what makes the service take it up.
    test::runTask(connectivity.initialize());
    EXPECT_FALSE(banner->isHidden());
    // A report stands for a change while running; the banner follows within the call, with no
    // waiting.
    checker->report({QStringLiteral("wifi")});
    EXPECT_TRUE(banner->isHidden());
    checker->report({QStringLiteral("none")});
    EXPECT_FALSE(banner->isHidden());
}

TEST_F(RouterApp, OfflineBannerShowsAtOnceWhenAlreadyOffline) {
    checker->current = {QStringLiteral("none")};
    test::runTask(connectivity.initialize());
    // The service is offline before the app exists and no change follows, so the app has to take
    // the state as it finds it.
    App app(container, connectivity);
    EXPECT_FALSE(app.offlineIndicator()->isOnline());
    EXPECT_FALSE(app.offlineIndicator()->banner()->isHidden());
}

} // namespace
} // namespace kv
