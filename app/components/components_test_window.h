#pragma once

// The test window of the component tests: a themed root with a column to add widgets to.

#include "app/theme/kv/theme_manager.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"

#include <QApplication>

#include <QCoreApplication>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <QVariantAnimation>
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

struct Window {
    explicit Window(int w = 1400, int h = 900, kv::ThemeMode mode = kv::ThemeMode::dark) {
        widget = std::make_unique<QWidget>();
        manager = new ThemeManager(widget.get(), mode);
        widget->resize(w, h);
        widget->setAutoFillBackground(true);
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, KvTokens::of(widget.get()).background);
        widget->setPalette(p);
        column = new QVBoxLayout(widget.get());
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        widget->show();
        QCoreApplication::processEvents();
    }
    template <typename W>
    W* add(W* w, Qt::Alignment a = Qt::AlignLeft) {
        column->addWidget(w, 0, a);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    void finish() {
        column->addStretch(1);
        QCoreApplication::processEvents();
    }
    QWidget* get() const { return widget.get(); }
    // Saves <name>_dark and <name>_light (the window's theme first), each checked for readability.
    void snapshotBothThemes(QWidget* target, const QString& name) { test::snapshotBothThemes(manager, target, name); }

    // The window at 1400 x 900 and at 1024 x 768, each in both themes: <name>_1400x900_dark, ...
    void snapshotBothSizes(const QString& name) {
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            widget->resize(size);
            QCoreApplication::processEvents();
            snapshotBothThemes(widget.get(), name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        }
    }

    QWidget* operator->() const { return widget.get(); }
    std::unique_ptr<QWidget> widget;
    ThemeManager* manager;
    QVBoxLayout* column;
};

// A themed, active window of a given size holding one page edge to edge.
struct PageWindow {
    PageWindow(QWidget* page, int w, int h) : window(std::make_unique<QWidget>()) {
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(page);
        window->resize(w, h);
        window->show();
        QApplication::setActiveWindow(window.get());
        test::settle(5);
    }
    // <name>_dark and <name>_light of target (the window by default), settling after each switch.
    void snapshots(const QString& name, QWidget* target = nullptr) {
        test::snapshotBothThemes(manager, target ? target : window.get(), name, [] { test::settle(2); });
    }
    std::unique_ptr<QWidget> window;
    ThemeManager* manager;
};

} // namespace kv::test
