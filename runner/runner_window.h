#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class QEvent;

namespace kv {

class ColorSchemeSource;
class TitleBarStyler;

// A top-level window: created hidden at a size scaled for its screen, with a title bar that
// follows the desktop's light/dark preference, one child filling it, a minimum size of
// 1024 × 768 physical pixels, and events routed to overridable handlers.
class RunnerWindow {
public:
    // Without a colour-scheme source or styler the desktop's own are used.
    explicit RunnerWindow(ColorSchemeSource* colorScheme = nullptr, TitleBarStyler* titleBar = nullptr);
    virtual ~RunnerWindow();
    RunnerWindow(const RunnerWindow&) = delete;
    RunnerWindow& operator=(const RunnerWindow&) = delete;

    // Origin and size in logical pixels. Destroys a window made before.
    bool create(const QString& title, QPoint origin, QSize size);
    bool show();
    void destroy();
    QRect clientArea() const;
    void setChildContent(QWidget* child);
    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
    // Asks the window to close, as its close button does.
    void close();

    QWidget* window() const { return window_; }
    QWidget* childContent() const { return child_; }

    class Frame;

protected:
    // Offered every event of the window first; true when handled.
    virtual bool handleEvent(QEvent* event);
    virtual bool onCreate() { return true; }
    // Runs on destroy() and when the window system closes the window. The base destructor does not
    // call it (an override would no longer run there): a subclass calls destroy() in its own.
    virtual void onDestroy() {}

private:
    friend class Frame;
    void releaseWindow();
    void applyDarkModePreference();
    void updateMinimumSize();
    void windowClosed();

    ColorSchemeSource* colorScheme_;
    TitleBarStyler* titleBar_;
    std::unique_ptr<ColorSchemeSource> ownColorScheme_;
    std::unique_ptr<TitleBarStyler> ownTitleBar_;
    bool quitOnClose_ = false;
    QPointer<QWidget> window_;
    QPointer<QWidget> child_;
    QMetaObject::Connection schemeConnection_;
};

} // namespace kv
