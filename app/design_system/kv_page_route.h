#pragma once
// A page object pushed without a location over the page of its opener: it fills the opener's
// page area (inside a shell, the branch's area) and closes by its back control, Escape,
// Alt+Left, the mouse's back button or the host's pop; the opener learns when it has closed.

#include <QCoroTask>

class QWidget;

namespace kv {

class OverlayRoute;

// Shows page over the page that holds context and ends once it has closed. The page's
// KvNavigator::of(page) then closes it on back and pop, and hands go and push to the navigator
// of context.
QCoro::Task<void> pushPage(const QWidget* context, QWidget* page);
// The route that pushPage made for page, while it is open.
OverlayRoute* pageRouteOf(const QWidget* page);

} // namespace kv
