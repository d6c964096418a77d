/*
 * Keeps one top-level Qt window for an owner object that can outlive it and create it again.
 * create() builds a hidden Frame, whose events go to handleEvent() before Qt's own handling. The
 * window ends in one of two ways: destroy() deletes it at once, while an unhandled close event
 * leads through windowClosed(), which may also quit the program. Both clear window_ and detach the
 * frame, and the methods that need a window test window_ first.
 */
#include "runner/runner_window.h"

#include "platform/host/color_scheme.h"
#include "platform/host/desktop.h"
#include "platform/host/title_bar.h"
#include "runner/window_geometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace kv {

class RunnerWindow::Frame : public QWidget {
public:
    explicit Frame(RunnerWindow* owner) : owner_(owner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    void detach() { owner_ = nullptr; }

protected:
    bool event(QEvent* e) override {
        // Close is left to closeEvent(), otherwise the owner would be offered the same event
        // twice.
        if (owner_ && e->type() != QEvent::Close && owner_->handleEvent(e)) return true;
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (owner_ && owner_->handleEvent(e)) return;
        e->accept();
        if (owner_) owner_->windowClosed();
    }

private:
    RunnerWindow* owner_;
};

RunnerWindow::RunnerWindow(ColorSchemeSource* colorScheme, TitleBarStyler* titleBar)
    : colorScheme_(colorScheme), titleBar_(titleBar) {
    // Objects passed in stay the caller's and must outlive this one; only the defaults made here
    // are owned.
    if (!colorScheme_) {
        ownColorScheme_ = std::make_unique<PortalColorSchemeSource>();
        colorScheme_ = ownColorScheme_.get();
    }
    if (!titleBar_) {
        ownTitleBar_ = std::make_unique<NativeTitleBarStyler>();
        titleBar_ = ownTitleBar_.get();
    }
}

// A base destructor cannot reach the overrides of onDestroy: subclasses with clean-up call destroy()
// in their own destructor; here only the window itself goes.
RunnerWindow::~RunnerWindow() { releaseWindow(); }

bool RunnerWindow::create(const QString& title, QPoint origin, QSize size) {
    destroy();
    double scale = dpiScaleNear(origin);
    QRect physical = scaledGeometry(origin, size, scale);
    QRect logical = toLogical(physical, scale);

    auto* frame = new Frame(this);
    // windowClosed() deletes the frame itself; deletion by Qt as well would compete with it.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->setWindowTitle(title);
    frame->move(logical.topLeft());
    frame->resize(logical.size());
    window_ = frame;
    frame->winId(); // the native window exists from here on, still hidden
    if (QWindow* handle = frame->windowHandle()) {
        QObject::connect(handle, &QWindow::screenChanged, frame, [this] { updateMinimumSize(); });
    }
    updateMinimumSize();

    applyDarkModePreference();
    // The frame as context ends the connection with it, but after a close the frame lives on until
    // deleteLater() runs, so the handle is kept for cutting it earlier.
    schemeConnection_ = QObject::connect(colorScheme_, &ColorSchemeSource::changed, frame, [this] { applyDarkModePreference(); });
    return onCreate();
}

bool RunnerWindow::show() {
    if (!window_) return false;
    window_->showNormal();
    return true;
}

void RunnerWindow::destroy() {
    // Runs with the window still present, and also when there is none, as in a first create();
    // overrides must cope with both.
    onDestroy();
    releaseWindow();
}

void RunnerWindow::releaseWindow() {
    if (window_) {
        QObject::disconnect(schemeConnection_);
        auto* frame = static_cast<Frame*>(window_.data());
        frame->detach();
        window_ = nullptr;
        delete frame;
    }
}

QRect RunnerWindow::clientArea() const { return window_ ? window_->rect() : QRect(); }

// Needs a window: before create() the child is only remembered, without parent or layout.
// Afterwards the frame owns it and deletes it.
void RunnerWindow::setChildContent(QWidget* child) {
    child_ = child;
    if (!window_ || !child) return;
    child->setParent(window_);
    window_->layout()->addWidget(child);
    child->setFocus();
}

void RunnerWindow::close() {
    if (window_) window_->close();
}

bool RunnerWindow::handleEvent(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && child_) child_->setFocus();
    return false;
}

void RunnerWindow::applyDarkModePreference() {
    if (!window_) return;
    auto preference = colorScheme_->preference();
    if (!preference) return; // nothing stated: the title bar stays as the desktop draws it
    titleBar_->apply(window_, *preference == ColorScheme::dark);
}

void RunnerWindow::updateMinimumSize() {
    if (!window_) return;
    QScreen* screen = window_->screen();
    window_->setMinimumSize(minimumLogicalSize(screen ? screen->devicePixelRatio() : 1.0));
}

void RunnerWindow::windowClosed() {
    // The window goes as it would when destroyed by the window system; the loop ends with it.
    auto* frame = static_cast<Frame*>(window_.data());
    // Cleared first, so unlike in destroy() an override of onDestroy() finds window() null.
    window_ = nullptr;
    QObject::disconnect(schemeConnection_);
    onDestroy();
    if (frame) {
        frame->detach();
        // The frame's closeEvent() is still on the stack here, so it cannot be deleted directly.
        frame->deleteLater();
    }
    if (quitOnClose_) QCoreApplication::quit();
}

} // namespace kv
