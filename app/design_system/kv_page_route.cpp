/*
 * Wraps a page in a body widget, puts that body in a full-height overlay route and suspends the
 * caller until the route closes. The body registers its own navigator, so a lookup from inside the
 * page finds it before the opener's. Back and pop close the route, while go and push are passed to
 * the opener's navigator.
 */
#include "app/design_system/kv_page_route.h"

#include "app/design_system/kv_navigator.h"
#include "app/design_system/overlay_host.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The page's way back: closing its route; other locations go to the opener's navigator.
class PageRouteNavigator final : public KvNavigator {
public:
    PageRouteNavigator(QWidget* body, KvNavigator* outer) : body_(body), outer_(outer) {}
    void go(const QString& location) override {
        // The navigator is a member of the body, so closing the route may destroy it; the pointer
        // is copied first to stay usable afterwards.
        KvNavigator* outer = outer_;
        close();
        if (outer) outer->go(location);
    }
    void push(const QString& location) override {
        if (outer_) outer_->push(location);
    }
    bool canPop() const override { return true; }
    void pop() override { close(); }
    void back() override { close(); }

private:
    void close() {
        if (body_) closeRouteOf(body_);
    }
    QPointer<QWidget> body_;
    // Not owned and not guarded, so the opener's navigator must outlive the open page.
    KvNavigator* outer_;
};

// Holds the page, registers its navigator, and takes Alt+Left and the mouse's back button.
class PageRouteBody : public QWidget {
public:
    PageRouteBody(QWidget* page, KvNavigator* outer) : navigator_(this, outer) {
        setObjectName(QStringLiteral("pageRouteBody"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(page);
        KvNavigator::registerFor(this, &navigator_);
    }
    // Runs before navigator_ is destroyed, so no lookup can return a dead navigator.
    ~PageRouteBody() override { KvNavigator::unregister(this); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) {
            navigator_.back();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::BackButton) {
            navigator_.back();
            return;
        }
        QWidget::mousePressEvent(e);
    }

private:
    PageRouteNavigator navigator_;
};

} // namespace

OverlayRoute* pageRouteOf(const QWidget* page) {
    if (!page) return nullptr;
    // The body's layout made it the page's parent; the object name tells it from other parents, so
    // both places must use the same name.
    auto* body = page->parentWidget();
    if (!body || body->objectName() != QLatin1String("pageRouteBody")) return nullptr;
    return OverlayRoute::of(body);
}

QCoro::Task<void> pushPage(const QWidget* context, QWidget* page) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::sheet;
    style.minHeightFactor = 1.0;
    style.maxHeightFactor = 1.0;
    style.backgroundRole = KvColor::surface;
    style.barrierColor = Qt::transparent;
    style.barrierDismissible = true; // Escape
    style.enterMs = 0;
    auto* body = new PageRouteBody(page, KvNavigator::of(context));
    auto* route = new OverlayRoute(body, style);
    route->setObjectName(QStringLiteral("pageRoute"));
    // Taken before the push so that the wait depends on the shared state and not on the route
    // pointer.
    auto state = route->state();
    OverlayHost::of(context)->push(route);
    page->setFocus();
    co_await awaitRoute<bool>(state);
}

} // namespace kv
