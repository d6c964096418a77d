#pragma once

// The test window of the component tests: a themed root with a column to add widgets to.

#include "app/theme/kv/theme_manager.h"
#include "app/theme/kv/themed_test_window.h"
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

struct Window : ThemedWindow {
    explicit Window(int w = 1400, int h = 900, kv::ThemeMode mode = kv::ThemeMode::dark) : ThemedWindow(w, h, mode) {
        column = new QVBoxLayout(widget.get());
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        show();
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

    // The window at 1400 x 900 and at 1024 x 768, each in both themes: <name>_1400x900_dark, ...
    void snapshotBothSizes(const QString& name) {
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            widget->resize(size);
            QCoreApplication::processEvents();
            snapshotBothThemes(widget.get(), name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        }
    }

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
