/*
 * Turns the router's current stacks into one visible widget and rebuilds it on each changed
 * signal. The top root entry decides the path: an error state uses the error builder, a plain
 * entry its route's builder, and a shell entry builds the branch's page first and then the shell
 * around it. Exceptions from page and shell builders become error pages.
 */
#include "platform/router/router_view.h"
#include "platform/base/log_categories.h"

#include "platform/router/router.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

namespace kv {

namespace {
QWidget* buildOrError(const GoRouter& router, const PageBuilder& builder, const RouterState& state) {
    try {
        if (builder) return builder(state);
        return new QWidget();
    } catch (const std::exception& e) {
        // Works on a copy, so the state held by the router stays without an error.
        RouterState err = state;
        err.error = QString::fromUtf8(e.what());
        qCWarning(kvRouter).noquote() << "Route page failed for" << state.fullPath << ":" << err.error.value();
        if (router.config().errorBuilder) return router.config().errorBuilder(err);
        return new QLabel(err.error.value());
    }
}
} // namespace

RouterView::RouterView(GoRouter& router, QWidget* parent) : QWidget(parent), router_(router) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&router_, &GoRouter::changed, this, &RouterView::rebuild);
    // The router may already have a page, whose signal came before this connection.
    rebuild();
}

void RouterView::rebuild() {
    if (page_) {
        layout_->removeWidget(page_);
        // Out of sight at once: deletion waits for the event loop, and a page left visible
        // there would still be painted (and take input) under the new one.
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    content_ = nullptr;
    const auto& stack = router_.rootStack();
    if (stack.empty()) return;
    const auto& top = stack.back();
    QWidget* w = nullptr;
    QWidget* content = nullptr;
    if (top.page.state.error) {
        w = buildOrError(router_, router_.config().errorBuilder, top.page.state);
    } else if (!top.shell) {
        w = buildOrError(router_, top.page.route ? top.page.route->builder : PageBuilder(), top.page.state);
    } else {
        const RoutePage& inner = router_.currentPage();
        content = buildOrError(router_, inner.route ? inner.route->builder : PageBuilder(), inner.state);
        // This object lives only until the end of this block, so a shell builder whose widgets
        // switch branches later must copy it, not keep the reference.
        NavigationShell shell(router_, top.shell, router_.currentBranch(top.shell), content);
        if (top.shell->builder) {
            try {
                w = top.shell->builder(inner.state, shell);
            } catch (const std::exception& e) {
                delete content;
                content = nullptr;
                RouterState err = inner.state;
                err.error = QString::fromUtf8(e.what());
                w = buildOrError(router_, router_.config().errorBuilder, err);
            }
        } else {
            w = content;
        }
    }
    page_ = w;
    // The inner page counts as the content only when it sits inside the shell widget; without a
    // shell builder both are the same widget and w is used.
    content_ = content && w && w->isAncestorOf(content) ? content : w;
    if (page_) layout_->addWidget(page_);
}

} // namespace kv
