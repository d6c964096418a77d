/*
 * Shows modal layers over a window and delivers their results to waiting coroutines. A host is
 * found through a registry keyed by widget, or made for the window on demand; push() parents the
 * route to the window, sizes it to cover the window and shows it, which starts the entrance and
 * moves the focus. Clicks outside, Escape, a downward drag or a caller end in closeWith(), which
 * stores the result in a shared RouteState, returns the focus and schedules both deletion and
 * resumption. That state outlives the route, so a coroutine can still read the result after the
 * widget is gone.
 */
#include "app/design_system/overlay_host.h"

#include "app/design_system/kv_paint.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Holds plain pointers without owning them, so a host has to be unregistered before it dies, as
// WindowOverlayHost does in its destructor.
QHash<const QWidget*, OverlayHost*>& hosts() {
    static QHash<const QWidget*, OverlayHost*> h;
    return h;
}

// Paints the route's content frame: background, corners and border.
class RouteFrame : public QWidget {
public:
    RouteFrame(const RouteStyle& style, QWidget* parent) : QWidget(parent), style_(style) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // A role is resolved on each paint, so the background follows the theme in effect; the
        // fixed colour is used only when no role is set.
        const QColor background = style_.backgroundRole ? KvTokens::of(this).color(*style_.backgroundRole) : style_.background;
        if (background.alpha() == 0 && style_.border.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        if (style_.kind == RouteStyle::Kind::sheet) {
            const QPainterPath path = KvPaint::roundedPath(r, style_.radius, 0);
            p.fillPath(path, background);
            if (style_.border.alpha() > 0) {
                p.setPen(QPen(style_.border, 1));
                // A sheet gets its border just along the straight part of the top edge: with width
                // 400 and radius 16 it runs from 16 to 384. At y 0.5 the 1 px pen covers exactly
                // the first pixel row.
                p.drawLine(QPointF(style_.radius, 0.5), QPointF(r.width() - style_.radius, 0.5));
            }
        } else {
            KvPaint::box(p, r, style_.radius, background, style_.border);
        }
    }

private:
    RouteStyle style_;
};

void resumeLater(std::coroutine_handle<> h) {
    if (!h) return;
    // Queued on the application object, so the coroutine runs from the event loop and not inside
    // closeWith() or the destructor, and the call still arrives when the route is already deleted.
    QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection);
}

} // namespace

OverlayRoute::OverlayRoute(QWidget* content, RouteStyle style)
    : style_(style), frame_(new RouteFrame(style, this)), content_(content), state_(std::make_shared<RouteState>()),
      enter_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
    // The filter sees the frame's mouse events for dragging and its layout requests for resizing.
    frame_->installEventFilter(this);
    enter_->setStartValue(0.0);
    enter_->setEndValue(1.0);
    enter_->setDuration(style.enterMs);
    enter_->setEasingCurve(QEasingCurve::OutCubic);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
    connect(enter_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        relayout();
        update();
    });
}

OverlayRoute::~OverlayRoute() {
    // Covers a route deleted without closing: the waiter resumes with an empty result and does not
    // hang. After closeWith() done is already set, and the exchange there has emptied the waiter,
    // so it is resumed once.
    if (!state_->done) {
        state_->done = true;
        resumeLater(std::exchange(state_->waiter, {}));
    }
}

void OverlayRoute::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    closeWith({});
}

void OverlayRoute::closeWith(std::any result) {
    if (state_->done) return;
    // Set before anything else, because hide() moves the focus and closed() runs outside code:
    // keepFocus() and a nested closeWith() both return when they see it.
    state_->done = true;
    state_->result = std::move(result);
    QWidget* focused = QApplication::focusWidget();
    // Read before hide(), which would move the focus away. If the focus is on a widget outside
    // this route, closing leaves it there.
    const bool heldFocus = !focused || focused == this || isAncestorOf(focused);
    hide();
    if (heldFocus) restoreFocus();
    emit closed();
    deleteLater();
    resumeLater(std::exchange(state_->waiter, {}));
}

void OverlayRoute::restoreFocus() {
    QWidget* target = returnFocus_ && returnFocus_->isVisible() ? returnFocus_.data() : nullptr;
    if (QWidget* surface = parentWidget(); !target && surface) {
        const QObjectList& siblings = surface->children();
        // Later children are stacked higher, so walking backwards meets the uppermost open route
        // first. Closed routes can still be among the children until their deferred deletion runs.
        for (auto it = siblings.rbegin(); it != siblings.rend() && !target; ++it) {
            auto* below = qobject_cast<OverlayRoute*>(*it);
            if (below && below != this && !below->isClosed() && below->isVisible()) target = below;
        }
        if (!target) target = surface;
    }
    if (target) target->setFocus(Qt::OtherFocusReason);
}

// Walks from the uppermost sibling down: reaching this route first means topmost, while an open,
// visible route met earlier means it is covered. Hidden or closed routes do not count.
bool OverlayRoute::isTopmost() const {
    QWidget* surface = parentWidget();
    if (!surface) return true;
    const QObjectList& siblings = surface->children();
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (*it == this) return true;
        auto* above = qobject_cast<OverlayRoute*>(*it);
        if (above && !above->isClosed() && above->isVisible()) return false;
    }
    return true;
}

void OverlayRoute::keepFocus(QWidget* now) {
    if (state_->done || !isVisible()) return;
    // Focus inside this route is fine, and focus in another window is left alone.
    if (now && (now == this || isAncestorOf(now) || now->window() != window())) return;
    // No focus widget in an inactive window means the user went elsewhere, so nothing is taken
    // back.
    if (!now && !window()->isActiveWindow()) return;
    if (!isTopmost()) return;
    QPointer<OverlayRoute> self(this);
    // Later: the replacement of a control that was just hidden is shown on the next layout pass.
    QMetaObject::invokeMethod(this, [self] {
        // Everything is checked again because the route may have closed, been covered or regained
        // the focus before this queued call runs.
        if (!self || self->state_->done || !self->isVisible() || !self->isTopmost()) return;
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == self || self->isAncestorOf(focused) || focused->window() != self->window())) return;
        self->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

OverlayRoute* OverlayRoute::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* r = qobject_cast<OverlayRoute*>(const_cast<QWidget*>(w))) return r;
    return nullptr;
}

QRect OverlayRoute::contentRect() const { return frame_->geometry(); }

void OverlayRoute::setFixedWidth(double width) {
    style_.fixedWidth = width;
    relayout();
}

// Sizes and places the frame from the style, the content's size and the keyboard inset. It runs on
// surface resizes, on layout requests and on each step of the entrance or a drag, so it must give
// the same result for the same state.
void OverlayRoute::relayout() {
    if (style_.fixedGeometry) {
        frame_->setGeometry(*style_.fixedGeometry);
        return;
    }
    const QSize area = size();
    OverlayHost* host = OverlayHost::find(this);
    const double keyboard = host ? host->keyboardInset() : 0;
    const QRect inner = rect().marginsRemoved(style_.insets);
    double w;
    // A fixed width wins, then a finite maximum, which is taken in full and not as a mere limit:
    // 400 gives 400 even for narrower content, or 360 if only 360 is available. Otherwise a sheet
    // fills the width and a dialog uses its content's size hint.
    if (style_.fixedWidth > 0) w = std::min<double>(style_.fixedWidth, inner.width());
    else if (std::isfinite(style_.maxWidth)) w = std::min<double>(style_.maxWidth, inner.width());
    else w = style_.kind == RouteStyle::Kind::sheet ? inner.width()
                                                    : std::min<double>(content_ ? content_->sizeHint().width() : 0, inner.width());
    w = std::max(0.0, w);
    double h = 0;
    if (content_) {
        // Wrapping content needs its height for the chosen width; -1 marks content without that
        // dependency, which falls back to the size hint.
        const int hfw = content_->hasHeightForWidth() ? content_->heightForWidth(int(w)) : -1;
        h = hfw >= 0 ? hfw : content_->sizeHint().height();
    }
    const double available = (style_.kind == RouteStyle::Kind::sheet ? area.height() - keyboard : inner.height());
    // For a sheet on a surface 800 high with factor 0.9 and a keyboard of 300, the limits are 720
    // and 500, so maxH is 500. A minimum factor of 0.5 gives 400 - 300 = 100.
    double maxH = std::min({style_.maxHeight, style_.maxHeightFactor * area.height(), available});
    double minH = std::max(0.0, style_.minHeightFactor * area.height() - keyboard);
    // std::clamp requires the lower bound not to exceed the upper one, so the maximum wins when
    // the two conflict.
    h = std::clamp(h, std::min(minH, maxH), maxH);
    QRectF r;
    if (style_.kind == RouteStyle::Kind::sheet) {
        // Moves the sheet down by the unfinished part of the entrance plus the drag: at progress
        // 0.25 a sheet 400 high sits 300 below its resting place, where its bottom touches the
        // keyboard's top edge.
        const double slide = (1.0 - progress_) * h + dragOffset_;
        r = QRectF((area.width() - w) / 2, area.height() - keyboard - h + slide, w, h);
    } else {
        const QPointF c = QRectF(inner).center();
        r = QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
    }
    frame_->setGeometry(r.toRect());
}

void OverlayRoute::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = style_.barrierColor;
    // The barrier fades in with the entrance: an alpha of 138 is drawn as 69 at progress 0.5.
    c.setAlphaF(float(c.alphaF() * progress_));
    p.fillRect(rect(), c);
}

void OverlayRoute::mousePressEvent(QMouseEvent* e) {
    // Presses the content ignores are passed up to this widget, hence the test against the frame.
    // The guard is asked last, only when the press would really close the route.
    if (!frame_->geometry().contains(e->position().toPoint()) && style_.barrierDismissible && (!dismissGuard_ || dismissGuard_())) closeWith();
    e->accept();
}

void OverlayRoute::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && style_.escapeDismissible) {
        // A refusing guard still uses up the Escape key, so it does not act on the page below.
        if (!dismissGuard_ || dismissGuard_()) closeWith();
        return;
    }
    e->accept();
}

void OverlayRoute::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Recorded before the content takes the focus below, and kept if the route is shown again, so
    // closing returns to the widget used before the route opened.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused != this && !isAncestorOf(focused) && !returnFocus_)
        returnFocus_ = focused;
    relayout();
    // progress_ starts at 1, so a route with enterMs 0 appears complete at once; an entrance
    // already under way is not restarted.
    if (style_.enterMs > 0 && enter_->state() != QAbstractAnimation::Running && progress_ >= 1.0) {
        progress_ = 0;
        enter_->start();
    }
    if (content_) {
        // Only the widget right after the content in the focus chain is tried. If it lies outside
        // the content or does not accept Tab focus, the route takes the focus itself so that
        // Escape still reaches it.
        QWidget* first = content_->nextInFocusChain();
        if (first && content_->isAncestorOf(first) && first->focusPolicy() & Qt::TabFocus) first->setFocus(Qt::OtherFocusReason);
        else setFocus();
    }
}

bool OverlayRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && style_.dragDismissible) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Global coordinates, because the frame moves with the drag and positions relative to
            // it would shift too.
            dragStart_ = static_cast<QMouseEvent*>(event)->globalPosition().y();
            return true;
        case QEvent::MouseMove:
            if (dragStart_) {
                // Upward movement counts as zero, so the sheet cannot be pulled above its resting
                // place.
                dragOffset_ = std::max(0.0, static_cast<QMouseEvent*>(event)->globalPosition().y() - *dragStart_);
                relayout();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragStart_) {
                dragStart_.reset();
                // A drag of more than a third of the height closes the sheet: one 300 high needs
                // over 100. A shorter drag puts it back at once.
                if (dragOffset_ > frame_->height() / 3.0) {
                    closeWith();
                } else {
                    dragOffset_ = 0;
                    relayout();
                }
                return true;
            }
            break;
        default: break;
        }
    }
    if (watched == frame_ && event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::eventFilter(watched, event);
}

OverlayHost* OverlayHost::find(const QWidget* widget) {
    const auto& h = hosts();
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto it = h.constFind(w);
        if (it != h.constEnd()) return *it;
    }
    return nullptr;
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
    if (!widget) return nullptr;
    if (OverlayHost* host = find(widget)) return host;
    // The constructor registers the new host for the window and makes the window its parent, so
    // the next lookup finds this one and no second is made.
    return new WindowOverlayHost(const_cast<QWidget*>(widget)->window());
}

// Registering the same anchor again replaces its earlier host.
void OverlayHost::registerHost(QWidget* anchor, OverlayHost* host) { hosts().insert(anchor, host); }
void OverlayHost::unregisterHost(QWidget* anchor) { hosts().remove(anchor); }

WindowOverlayHost::WindowOverlayHost(QWidget* window) : QObject(window), window_(window) {
    registerHost(window, this);
    window->installEventFilter(this);
}

// The host can be deleted as a child while the window itself is being destroyed, so window_ serves
// only as a lookup key here.
WindowOverlayHost::~WindowOverlayHost() { unregisterHost(window_); }

void WindowOverlayHost::push(OverlayRoute* route) {
    route->setParent(window_);
    route->setGeometry(window_->rect());
    routes_ << route;
    connect(route, &QObject::destroyed, this, [this] {
        // The pointer to a destroyed route reads as null, which is how its entry is recognised and
        // dropped.
        routes_.removeIf([](const QPointer<OverlayRoute>& r) { return r.isNull(); });
    });
    // Giving a widget a new parent hides it, so it must be shown explicitly.
    route->show();
    // Makes the route the last child, the order isTopmost() and restoreFocus() rely on.
    route->raise();
    route->relayout();
}

bool WindowOverlayHost::maybePop() {
    for (int i = routes_.size() - 1; i >= 0; --i) {
        // Closed routes stay listed until they are deleted, so they are skipped. The dismiss guard
        // is not asked here.
        if (routes_[i] && !routes_[i]->isClosed()) {
            routes_[i]->closeWith();
            return true;
        }
    }
    return false;
}

QList<OverlayRoute*> WindowOverlayHost::routes() const {
    QList<OverlayRoute*> list;
    for (const auto& r : routes_)
        if (r && !r->isClosed()) list << r.data();
    return list;
}

bool WindowOverlayHost::eventFilter(QObject* watched, QEvent* event) {
    // Routes are not in the window's layout, so each one has to be fitted to the new size here.
    if (watched == window_ && event->type() == QEvent::Resize) {
        for (const auto& r : routes_)
            if (r) {
                r->setGeometry(window_->rect());
                r->relayout();
            }
    }
    return QObject::eventFilter(watched, event);
}

void closeRouteOf(const QWidget* widget, std::any result) {
    // Does nothing when the widget lies in no route.
    if (OverlayRoute* r = OverlayRoute::of(widget)) r->closeWith(std::move(result));
}

} // namespace kv
