#pragma once

#include "app/theme/kv/kv_tokens.h"

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <any>
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace kv {

// Where a route's result goes: the value it closed with (empty when dismissed).
struct RouteState {
    std::any result{};
    bool done = false;
    std::coroutine_handle<> waiter{};
};

// How a route places and frames its content over the host's surface.
struct RouteStyle {
    enum class Kind { dialog, sheet };
    Kind kind = Kind::dialog;
    QMargins insets{};                                         // dialog: space kept to the surface's edges
    double maxWidth = std::numeric_limits<double>::infinity(); // content width limit
    double maxHeight = std::numeric_limits<double>::infinity();
    double maxHeightFactor = 1.0; // of the surface height
    double minHeightFactor = 0;   // of the surface height (full-height sheets)
    double fixedWidth = 0;        // when > 0 the content is exactly this wide (within the insets)
    QColor background = Qt::transparent;
    std::optional<KvColor> backgroundRole{}; // when set, the token of the theme in effect (follows theme changes)
    double radius = 0;            // dialog: all corners; sheet: top corners
    QColor border = Qt::transparent;
    bool barrierDismissible = true; // a click outside the content closes it
    bool escapeDismissible = true;  // Escape closes it (unless the content takes the key)
    bool dragDismissible = false; // sheets: drag down to close
    QColor barrierColor = QColor(0, 0, 0, 138);
    int enterMs = 150;
    std::optional<QRect> fixedGeometry{}; // the frame's place on the surface, when fixed
};

class OverlayHost;

// One modal layer over a window: a barrier and the content, placed by its style. Closing it
// completes the state with the result; destroying it unclosed completes it as dismissed.
class OverlayRoute : public QWidget {
    Q_OBJECT
public:
    OverlayRoute(QWidget* content, RouteStyle style);
    ~OverlayRoute() override;

    // Closes with a result (std::any{} is "dismissed"); later calls do nothing. A plain
    // QWidget::close() closes the route as dismissed.
    void closeWith(std::any result = {});
    bool isClosed() const { return state_->done; }
    std::shared_ptr<RouteState> state() const { return state_; }
    QWidget* content() const { return content_; }
    QWidget* frame() const { return frame_; }
    const RouteStyle& style() const { return style_; }
    // The route a widget lies in, if any.
    static OverlayRoute* of(const QWidget* widget);
    // Places the frame for the current surface size.
    void relayout();
    // Asked before Escape or a click outside closes the route: false keeps it open (the content
    // may ask the user and close it itself).
    void setDismissGuard(std::function<bool()> guard) { dismissGuard_ = std::move(guard); }
    // A dialog that changes its width while shown.
    void setFixedWidth(double width);
    QRect contentRect() const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After closing: the focus goes back where it was before the route opened, else to the
    // route below, else to the surface, so the keyboard keeps working without a click.
    void restoreFocus();
    // Takes the focus back when it left for the page below (a focused control inside was hidden or
    // replaced), so that the keyboard, Escape included, still reaches this route.
    void keepFocus(QWidget* now);
    bool isTopmost() const;

    RouteStyle style_;
    QPointer<QWidget> returnFocus_;
    std::function<bool()> dismissGuard_;
    QWidget* frame_;
    QPointer<QWidget> content_;
    std::shared_ptr<RouteState> state_;
    QVariantAnimation* enter_;
    double progress_ = 1.0;
    double dragOffset_ = 0;
    std::optional<double> dragStart_;
};

// Opens routes over a surface (a window, or later a router branch's navigator).
class OverlayHost {
public:
    virtual ~OverlayHost() = default;
    virtual QWidget* surface() const = 0;
    // Shows the route topmost and takes ownership of it.
    virtual void push(OverlayRoute* route) = 0;
    // Closes the top route as dismissed; false when there is none.
    virtual bool maybePop() = 0;
    virtual QList<OverlayRoute*> routes() const = 0;
    // Height of an on-screen keyboard over the surface (none on the desktop).
    virtual double keyboardInset() const { return 0; }
    virtual QMargins safeInsets() const { return {}; }

    // The host registered on the nearest ancestor, else the window's own host (made on demand).
    static OverlayHost* of(const QWidget* widget);
    // The registered host of the nearest ancestor, without making one.
    static OverlayHost* find(const QWidget* widget);
    static void registerHost(QWidget* anchor, OverlayHost* host);
    static void unregisterHost(QWidget* anchor);
};

// The host of a top-level window: routes are children of the window covering its area.
class WindowOverlayHost : public QObject, public OverlayHost {
    Q_OBJECT
public:
    explicit WindowOverlayHost(QWidget* window);
    ~WindowOverlayHost() override;
    QWidget* surface() const override { return window_; }
    void push(OverlayRoute* route) override;
    bool maybePop() override;
    QList<OverlayRoute*> routes() const override;
    void setKeyboardInset(double inset) { keyboard_ = inset; }
    double keyboardInset() const override { return keyboard_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QList<QPointer<OverlayRoute>> routes_;
    double keyboard_ = 0;
};

namespace detail {
struct RouteAwaiter {
    std::shared_ptr<RouteState> state{};
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    std::any await_resume() const { return state->result; }
};
} // namespace detail

// Awaits the route's result as a T; none when it was dismissed or closed with another type.
template <typename T>
QCoro::Task<std::optional<T>> awaitRoute(std::shared_ptr<RouteState> state) {
    // A named awaiter: GCC 12 mishandles braced temporaries inside co_await.
    detail::RouteAwaiter awaiter{state};
    std::any result = co_await awaiter;
    if (const T* value = std::any_cast<T>(&result)) co_return *value;
    co_return std::nullopt;
}

// Pushes the route on the host of context and awaits its result.
template <typename T>
QCoro::Task<std::optional<T>> showRoute(const QWidget* context, OverlayRoute* route) {
    auto state = route->state();
    OverlayHost::of(context)->push(route);
    return awaitRoute<T>(state);
}

// Closes the route that holds widget with a result.
void closeRouteOf(const QWidget* widget, std::any result = {});

} // namespace kv
