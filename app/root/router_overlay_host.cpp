/*
 * Keeps each overlay route tied to the place it was opened at. Every router change runs one pass
 * that finds the new surface, moves matching routes onto it and parks the others, hidden, on the
 * view. Lookups and back requests compare against the current place, so parked routes take no part
 * in them.
 */
#include "app/root/router_overlay_host.h"

#include "platform/router/router.h"
#include "platform/router/router_view.h"

#include <QEvent>
#include <QStringList>
#include <algorithm>

namespace kv {

RouterOverlayHost::RouterOverlayHost(RouterView* view, GoRouter& router)
    : QObject(view), view_(view), router_(router) {
    registerHost(view, this);
    // Connected after the view's own rebuild, so the new page exists when routes move to it.
    connect(&router_, &GoRouter::changed, this, &RouterOverlayHost::follow);
    follow();
}

RouterOverlayHost::~RouterOverlayHost() { unregisterHost(view_); }

// The guarded pointer turns null when the page is deleted, and the view stands in.
QWidget* RouterOverlayHost::surface() const { return surface_ ? surface_.data() : view_; }

RouterOverlayHost::Place RouterOverlayHost::currentPlace() const {
    const auto& stack = router_.rootStack();
    if (stack.empty()) return {};
    const auto& top = stack.back();
    if (top.shell && !top.page.state.error) return {top.shell, router_.currentBranch(top.shell), {}};
    // With two pages stacked the top one gets index 1.
    return {nullptr, int(stack.size()) - 1, top.page.state.uri};
}

bool RouterOverlayHost::stillStacked(const Place& place) const {
    if (place.shell) return true; // the router keeps every branch's stack
    const auto& stack = router_.rootStack();
    // The location is compared too, since another page may now occupy the same position.
    return place.index >= 0 && place.index < int(stack.size()) && !stack[place.index].shell &&
           stack[place.index].page.state.uri == place.uri;
}

void RouterOverlayHost::fit(OverlayRoute* route) const {
    route->setGeometry(surface()->rect());
    route->relayout();
}

void RouterOverlayHost::follow() {
    QWidget* next = view_->currentContentWidget();
    if (!next) next = view_;
    if (surface_ != next) {
        if (surface_) surface_->removeEventFilter(this);
        surface_ = next;
        // Only the current surface is filtered, so its resizes alone refit routes.
        next->installEventFilter(this);
    }
    const Place here = currentPlace();
    entries_.removeIf([](const Entry& e) { return e.route.isNull() || e.route->isClosed(); });
    // The old page is deleted later: every route leaves it now.
    for (const Entry& e : std::as_const(entries_)) {
        OverlayRoute* route = e.route.data();
        if (e.place == here) {
            route->setParent(surface_);
            fit(route);
            route->show();
            route->raise();
        } else {
            // Parenting to the view keeps the route from being deleted along with its old page.
            route->setParent(view_);
            route->hide();
            if (!stillStacked(e.place)) route->closeWith();
        }
    }
    // Drops the routes the loop has just closed.
    entries_.removeIf([](const Entry& e) { return e.route.isNull() || e.route->isClosed(); });
}

void RouterOverlayHost::push(OverlayRoute* route) {
    route->setParent(surface());
    entries_.push_back({route, currentPlace()});
    connect(route, &QObject::destroyed, this, [this] {
        // Qt clears guarded pointers before it emits destroyed, so the dead route's entry already
        // reads as null.
        entries_.removeIf([](const Entry& e) { return e.route.isNull(); });
    });
    fit(route);
    route->show();
    route->raise();
    route->relayout();
}

bool RouterOverlayHost::maybePop() {
    const QList<OverlayRoute*> open = routes();
    if (open.isEmpty()) return false;
    // The last entry is the topmost, being the latest pushed here.
    open.back()->closeWith();
    return true;
}

QList<OverlayRoute*> RouterOverlayHost::routes() const {
    const Place here = currentPlace();
    QList<OverlayRoute*> list;
    for (const Entry& e : entries_)
        if (e.route && !e.route->isClosed() && e.place == here) list << e.route.data();
    return list;
}

bool RouterOverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == surface_ && event->type() == QEvent::Resize)
        for (OverlayRoute* route : routes()) fit(route);
    return QObject::eventFilter(watched, event);
}

} // namespace kv
