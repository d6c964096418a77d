#pragma once
// Test helper: a themed top-level window holding one sign-in page.

#include "app/components/components_test_window.h"

#include <QCoreApplication>

namespace kv::test {

struct AuthPagesWindow : PageWindow {
    AuthPagesWindow(QWidget* page, int w, int h, ThemeMode mode) : PageWindow(page, w, h, mode) { settle(); }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

} // namespace kv::test
