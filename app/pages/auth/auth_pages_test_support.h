/*
 * Shows the given page in a window of exact size and theme mode, with the layout already run; the
 * page becomes the window's child and dies with it.
 */
#pragma once
// Test helper: a themed top-level window holding one sign-in page.

#include "app/theme/kv/theme_manager.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kv::test {

struct AuthPagesWindow {
    AuthPagesWindow(QWidget* page, int w, int h, ThemeMode mode) : window(std::make_unique<QWidget>()) {
        new ThemeManager(window.get(), mode);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(page);
        window->resize(w, h);
        window->show();
        settle();
    }
    // Handling one event can post others, so a single pass may leave work queued.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    std::unique_ptr<QWidget> window;
};

} // namespace kv::test
