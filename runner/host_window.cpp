/*
 * Ties the engine's life to the window's: onCreate() builds the controller in the base window's
 * client area, and onDestroy() takes it down before handing over to the base clean-up. The window
 * stays hidden until the engine's next-frame callback shows it.
 */
#include "runner/host_window.h"
#include "platform/base/log_categories.h"

#include "platform/host/engine.h"
#include "runner/plugin_registration.h"

#include <QDebug>
#include <QGuiApplication>
#include <QWidget>

namespace kv {

HostWindow::HostWindow(EngineProject project, ColorSchemeSource* colorScheme, TitleBarStyler* titleBar)
    : RunnerWindow(colorScheme, titleBar), project_(std::move(project)) {}

// Called here because from the base destructor the virtual onDestroy() of this class can no longer
// be reached.
HostWindow::~HostWindow() { destroy(); }

Engine* HostWindow::engine() const { return controller_ ? controller_->engine() : nullptr; }

bool HostWindow::onCreate() {
    if (!RunnerWindow::onCreate()) return false;
    QRect client = clientArea();
    controller_ = std::make_unique<ViewController>(client.width(), client.height(), project_);
    if (!controller_->engine() || !controller_->view()) return false;

    registerAllPlugins(*controller_->engine());
    setChildContent(controller_->view());
    // Set before forceRedraw() asks for a frame, so the first one cannot pass unnoticed.
    controller_->engine()->setNextFrameCallback([this] {
        show();
        qCDebug(kv::kvApp).noquote() << "[HostWindow] first frame drawn, window shown";
    });
    fontConnection_ = QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, window(), [this] {
        if (controller_ && controller_->engine()) controller_->engine()->reloadSystemFonts();
    });
    controller_->forceRedraw();
    return true;
}

bool HostWindow::handleEvent(QEvent* event) {
    // An event the engine takes does not reach the base window.
    if (controller_ && controller_->engine() && controller_->engine()->offerTopLevelEvent(window(), event)) return true;
    return RunnerWindow::handleEvent(event);
}

void HostWindow::onDestroy() {
    QObject::disconnect(fontConnection_);
    controller_.reset();
    RunnerWindow::onDestroy();
}

} // namespace kv
