#pragma once

// Test helper: a top-level window holding one page edge to edge.

#include <QApplication>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace kv::test {

// A window of the given size with page filling it, shown and made the active window. prepare
// runs on the empty window before the page goes in (to install a theme, say).
inline std::unique_ptr<QWidget> pageWindow(QWidget* page, QSize size, const std::function<void(QWidget*)>& prepare = {}) {
    auto window = std::make_unique<QWidget>();
    if (prepare) prepare(window.get());
    auto* v = new QVBoxLayout(window.get());
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(page);
    window->resize(size);
    window->show();
    QApplication::setActiveWindow(window.get());
    return window;
}

} // namespace kv::test
