#pragma once

// The themed top-level window of the widget tests and their snapshots in both themes.

#include "app/theme/kv/kv_tokens.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"

#include <QCoreApplication>
#include <QPalette>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

namespace kv::test {

// Saves target in the current theme and then in the other one (<name>_dark and <name>_light),
// switching with manager and running afterSwitch (by default one turn of the event loop) after
// each switch; the manager ends in the theme it started in.
inline void snapshotBothThemes(ThemeManager* manager, QWidget* target, const QString& name,
                               const std::function<void()>& afterSwitch = {}) {
    for (int i = 0; i < 2; ++i) {
        const bool dark = KvTokens::of(static_cast<QWidget*>(manager->parent())).isDark();
        saveSnapshot(target, name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
        manager->setMode(dark ? ThemeMode::light : ThemeMode::dark);
        manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
        if (afterSwitch) afterSwitch();
        else QCoreApplication::processEvents();
    }
}

// While it lives, the application's look is family: a hidden window's theme manager holds it,
// and the theme managers made meanwhile (the test's windows) take it.
struct LookScope {
    explicit LookScope(KvLook::Family family) : widget(std::make_unique<QWidget>()) {
        (new ThemeManager(widget.get()))->setLookFamily(family);
    }
    std::unique_ptr<QWidget> widget;
};

// A top-level window with a theme, its background the theme's; show() shows it on the offscreen
// platform.
struct ThemedWindow {
    ThemedWindow(int w, int h, ThemeMode mode) : widget(std::make_unique<QWidget>()) {
        manager = new ThemeManager(widget.get(), mode);
        widget->resize(w, h);
        widget->setAutoFillBackground(true);
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, KvTokens::of(widget.get()).background);
        widget->setPalette(p);
    }
    void show() {
        widget->show();
        QCoreApplication::processEvents();
    }
    QWidget* operator->() const { return widget.get(); }
    QWidget* get() const { return widget.get(); }
    // Saves <name>_dark and <name>_light (the window's theme first), each checked for readability.
    void snapshotBothThemes(QWidget* target, const QString& name) { test::snapshotBothThemes(manager, target, name); }

    std::unique_ptr<QWidget> widget;
    ThemeManager* manager;
};

} // namespace kv::test
