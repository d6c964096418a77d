#pragma once

// Test helpers over a page window: its snapshots at the two window sizes and its snack bar.

#include "app/components/components_test_window.h"
#include "app/design_system/standard_snackbar.h"
#include "platform/state/provider.h"

#include <QSize>
#include <QString>
#include <memory>
#include <functional>

namespace kv::test {

// The page in a new window (in `window`) attached to the container.
template <typename W>
W* openPageWindow(std::unique_ptr<PageWindow>& window, ProviderContainer& container, W* page, int width, int height) {
    window = std::make_unique<PageWindow>(page, width, height);
    container.attachTo(window->window.get());
    return page;
}

// The window's snapshots (of target, the window by default) at 1400 x 900 and at 1024 x 768:
// <name>_1400x900_dark and so on.
inline void snapshotsBothSizes(PageWindow& w, const QString& name, QWidget* target = nullptr) {
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        w.window->resize(size);
        settle(4);
        w.snapshots(name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()), target);
    }
}

// The message of the snack bar shown over the widget, else "".
inline QString shownSnack(const QWidget* w) {
    auto* m = SnackbarMessenger::of(w);
    return m && m->current() ? m->current()->message() : QString();
}
inline QString shownSnack(const PageWindow& w) { return shownSnack(w.window.get()); }

// Snapshots of a themed window in both themes at 1400 x 900 and at 1024 x 768 (<name>_1400x900_dark
// and so on), `settleTurns` turns of the event loop after each resize, `afterSwitch` after each
// switch of theme.
inline void snapshotsBothSizes(ThemeManager* manager, QWidget* window, const QString& name, int settleTurns,
                               const std::function<void()>& afterSwitch) {
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        window->resize(size);
        settle(settleTurns);
        snapshotBothThemes(manager, window, name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()), afterSwitch);
    }
}

} // namespace kv::test
