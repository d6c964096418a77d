/*
 * Adapts parts of the interface to the size of the window: sheets that become dialogs, a child
 * that disappears on tablets, page content with a limited width, and a pull-to-refresh wrapper.
 * The route builders decide once, when the route is made, whereas the tablet widgets check again
 * as their window changes. The width limit lives in KvMaxWidthLayout, which the page widgets
 * configure and use to place their child. Pulls and wheel turns reach the refresh wrapper through
 * an event filter on the scroll area's viewport.
 */
#include "app/design_system/adaptive.h"

#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace kv {

OverlayRoute* makeAdaptiveSheetRoute(const QWidget* context, QWidget* content, const AdaptiveSheetOptions& o) {
    const KvThemeData& theme = KvTheme::of(context);
    RouteStyle s;
    // The form is fixed here and doesn't follow later resizing. As a dialog the route takes only
    // dialogMaxWidth from the options; colour, radius and the other limits apply to the sheet.
    if (isTabletWindow(context)) {
        s.kind = RouteStyle::Kind::dialog;
        s.backgroundRole = KvColor::background;
        s.insets = QMargins(24, 24, 24, 24);
        s.radius = 6;
        s.maxWidth = o.dialogMaxWidth;
        s.maxHeightFactor = 0.9;
    } else {
        s.kind = RouteStyle::Kind::sheet;
        s.background = o.backgroundColor.value_or(theme.bottomSheet.background);
        s.radius = o.shapeRadius.value_or(theme.bottomSheet.topRadius);
        s.maxWidth = o.maxWidth.value_or(640);
        if (o.maxHeight) s.maxHeight = *o.maxHeight;
        // Without scroll control the sheet gets at most 9/16 of the height, for example 450 of
        // 800.
        s.maxHeightFactor = o.isScrollControlled ? 1.0 : 9.0 / 16.0;
        s.dragDismissible = true;
        s.enterMs = 250;
    }
    return new OverlayRoute(content, s);
}

namespace AdaptiveSheet {
OverlayRoute* makeRoute(const QWidget* context, QWidget* content, double dialogMaxWidth, double dialogMaxHeight) {
    const KvThemeData& theme = KvTheme::of(context);
    RouteStyle s;
    // Asks for a desktop, not for a tablet window as the builder above does, so the two may choose
    // different forms in the same window.
    if (ResponsiveHelper::isDesktop(context)) {
        s.kind = RouteStyle::Kind::dialog;
        s.background = theme.dialog.background;
        s.radius = 16;
        s.insets = QMargins(40, 24, 40, 24);
        s.maxWidth = dialogMaxWidth;
        s.maxHeight = dialogMaxHeight;
    } else {
        s.kind = RouteStyle::Kind::sheet;
        // A theme may leave surfaceContainerLow unset, which shows as an invalid colour.
        s.background = theme.colorScheme.surfaceContainerLow.isValid() ? theme.colorScheme.surfaceContainerLow : theme.colorScheme.surface;
        s.radius = 16;
        s.maxWidth = 640;
        s.maxHeightFactor = 1.0;
        s.dragDismissible = true;
        s.enterMs = 250;
    }
    return new OverlayRoute(content, s);
}
} // namespace AdaptiveSheet

HideOnTablet::HideOnTablet(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
}

// isHidden() reports the child's own flag, so the answer doesn't depend on whether the ancestors
// are on screen, as isVisible() would.
bool HideOnTablet::childShown() const { return child_ && !child_->isHidden(); }

void HideOnTablet::follow() {
    // The widget may have moved to another window since the last call; the filter moves along, so
    // resizes of the old one no longer count.
    if (window() != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = window();
        window_->installEventFilter(this);
    }
    const bool hide = isTabletWindow(this);
    if (child_) child_->setHidden(hide);
    setFixedSize(hide ? QSize(0, 0) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // setFixedSize above set the minimum to the maximum as well. It has to go back to 0, or the
    // widget would demand the largest possible size.
    if (!hide) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void HideOnTablet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Checked on show because window() may still be a different widget until this one has been
    // placed in its final parent.
    follow();
}

bool HideOnTablet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

// Holds a single item. Infinity stands for no limit, and the methods test isfinite() before
// converting, since casting infinity to int is undefined.
KvMaxWidthLayout::KvMaxWidthLayout(QWidget* parent) : QLayout(parent), max_(std::numeric_limits<double>::infinity()) {
    setContentsMargins(0, 0, 0, 0);
}
KvMaxWidthLayout::~KvMaxWidthLayout() { delete item_; }
void KvMaxWidthLayout::setMaxWidth(double w) {
    max_ = w;
    invalidate();
}
void KvMaxWidthLayout::addItem(QLayoutItem* item) {
    // A second item replaces the first. This deletes the layout item, not the widget it wraps.
    delete item_;
    item_ = item;
}
QLayoutItem* KvMaxWidthLayout::itemAt(int i) const { return i == 0 ? item_ : nullptr; }
QLayoutItem* KvMaxWidthLayout::takeAt(int i) {
    if (i != 0) return nullptr;
    // Ownership passes to the caller; clearing the slot keeps the destructor from deleting the
    // item too.
    return std::exchange(item_, nullptr);
}
QSize KvMaxWidthLayout::sizeHint() const {
    if (!item_) return {};
    QSize s = item_->sizeHint();
    if (std::isfinite(max_)) s.setWidth(std::min(s.width(), int(max_)));
    return s;
}
QSize KvMaxWidthLayout::minimumSize() const {
    if (!item_) return {};
    QSize s = item_->minimumSize();
    if (std::isfinite(max_)) s.setWidth(std::min(s.width(), int(max_)));
    return s;
}
bool KvMaxWidthLayout::hasHeightForWidth() const { return item_ && item_->hasHeightForWidth(); }
int KvMaxWidthLayout::heightForWidth(int w) const {
    // The child is asked for its height at the width it will really get: with a limit of 600 and
    // 1000 available, wrapped text is measured at 600.
    const int cw = std::isfinite(max_) ? std::min(w, int(max_)) : w;
    return item_ ? item_->heightForWidth(cw) : -1;
}
void KvMaxWidthLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    if (!item_) return;
    const int w = std::isfinite(max_) ? std::min(r.width(), int(max_)) : r.width();
    int h = r.height();
    const bool fill = align_ & Qt::AlignTop && item_->expandingDirections() & Qt::Vertical;
    // The height is cut to what the child wants, with two exceptions under AlignTop: a child that
    // expands vertically and a child without height-for-width both keep the full height.
    if (!fill && !(align_ & Qt::AlignTop && !item_->hasHeightForWidth())) {
        const int want = item_->hasHeightForWidth() ? item_->heightForWidth(w) : item_->sizeHint().height();
        h = std::min(r.height(), want);
    }
    // In a rectangle 1000 wide starting at 0, a child of 600 is centred at 200. QRect::right() is
    // the last pixel inside, 999, so right alignment adds 1 to arrive at 400.
    int x = r.x();
    if (align_ & Qt::AlignHCenter) x = r.x() + (r.width() - w) / 2;
    else if (align_ & Qt::AlignRight) x = r.right() - w + 1;
    int y = r.y();
    if (align_ & Qt::AlignVCenter) y = r.y() + (r.height() - h) / 2;
    else if (align_ & Qt::AlignBottom) y = r.bottom() - h + 1;
    item_->setGeometry(QRect(x, y, w, h));
}

KvPageWidth::KvPageWidth(QWidget* child, double maxWidth, Qt::Alignment alignment, bool background, QWidget* parent)
    : KvWidget(parent), layout_(new KvMaxWidthLayout(this)), child_(child), background_(background) {
    layout_->setMaxWidth(maxWidth);
    layout_->setChildAlignment(alignment);
    if (child) layout_->addWidget(child);
}

void KvPageWidth::paintEvent(QPaintEvent*) {
    if (!background_) return;
    QPainter p(this);
    // Fills the whole widget, including the strips beside a child narrower than the page.
    p.fillRect(rect(), tokens().background);
}

KvTabletPageWidth::KvTabletPageWidth(QWidget* child, double maxWidth, QWidget* parent)
    : KvPageWidth(child, maxWidth, Qt::AlignTop | Qt::AlignHCenter, true, parent), tabletMax_(maxWidth) {
    follow();
}

// Off tablets the limit is lifted to infinity and no background is painted, so the child simply
// fills the widget.
void KvTabletPageWidth::follow() {
    limited_ = isTabletWindow(this);
    layout_->setMaxWidth(limited_ ? tabletMax_ : std::numeric_limits<double>::infinity());
    background_ = limited_;
}

void KvTabletPageWidth::resizeEvent(QResizeEvent* e) {
    KvPageWidth::resizeEvent(e);
    follow();
}

void KvTabletPageWidth::showEvent(QShowEvent* e) {
    KvPageWidth::showEvent(e);
    follow();
}

void KvTabletPageWidth::paintEvent(QPaintEvent* e) {
    // Must come before the base call, which reads background_ to decide whether to paint.
    follow();
    KvPageWidth::paintEvent(e);
}

// The second argument has no effect: the spinner is built with 36 and 4 whatever is passed. The
// size limits are opened afterwards so that a layout may stretch it.
AdaptiveLoadingIndicator::AdaptiveLoadingIndicator(std::optional<QColor> color, std::optional<double>, QWidget* parent)
    : KvSpinner(36, 4, parent) {
    setColor(color);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

AdaptiveRefreshIndicator::AdaptiveRefreshIndicator(RefreshHandler onRefresh, QAbstractScrollArea* child, QWidget* parent)
    : KvWidget(parent), onRefresh_(std::move(onRefresh)), child_(child), spinner_(new KvSpinner(28, 2.5, this)) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
    // In a scroll area, wheel and mouse events arrive at the viewport, so the filter goes there.
    // The spinner is a child outside the layout and floats over the content.
    child->viewport()->installEventFilter(this);
    spinner_->hide();
}

bool AdaptiveRefreshIndicator::atTop() const {
    return !child_->verticalScrollBar() || child_->verticalScrollBar()->value() == child_->verticalScrollBar()->minimum();
}

void AdaptiveRefreshIndicator::pull(double amount) {
    if (refreshing_) return;
    // Wheel steps add up. A usual notch of 120 counts as 120 / 6 = 20, so four notches at the top
    // reach the threshold of 80.
    pulled_ = std::max(0.0, pulled_ + amount);
    if (pulled_ >= 80) {
        pulled_ = 0;
        refresh();
    }
}

void AdaptiveRefreshIndicator::refresh() {
    // One refresh at a time: the flag stays set until run() ends, and pulls made meanwhile are
    // ignored.
    if (refreshing_ || !onRefresh_) return;
    refreshing_ = true;
    spinner_->show();
    spinner_->raise();
    // Called without an event just to place the spinner, hence the null check in resizeEvent.
    resizeEvent(nullptr);
    spawn(run(this, onRefresh_), "AdaptiveRefreshIndicator.refresh");
}

// Holds the widget weakly and the handler by value, so the handler can finish even if the widget
// is destroyed in the meantime.
QCoro::Task<void> AdaptiveRefreshIndicator::run(QPointer<AdaptiveRefreshIndicator> self, RefreshHandler handler) {
    // An exception from the handler ends here, so the flag and the spinner are reset after a
    // failed refresh as well.
    try {
        co_await handler();
    } catch (...) {
    }
    if (!self) co_return;
    self->refreshing_ = false;
    self->spinner_->hide();
}

bool AdaptiveRefreshIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == child_->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(event);
            if (atTop() && w->angleDelta().y() > 0) pull(w->angleDelta().y() / 6.0);
            else pulled_ = 0;
            break;
        }
        case QEvent::MouseButtonPress:
            // A drag counts only if it began at the top; otherwise dragY_ stays empty and the
            // moves below are ignored.
            if (atTop()) dragY_ = static_cast<QMouseEvent*>(event)->position().y();
            break;
        case QEvent::MouseMove:
            if (dragY_) {
                const double y = static_cast<QMouseEvent*>(event)->position().y();
                if (y - *dragY_ >= 80) {
                    // Cleared before refreshing, so one long drag triggers a single refresh.
                    dragY_.reset();
                    refresh();
                }
            }
            break;
        case QEvent::MouseButtonRelease: dragY_.reset(); break;
        default: break;
        }
    }
    // The events are watched, not consumed, so the content scrolls as usual.
    return KvWidget::eventFilter(watched, event);
}

void AdaptiveRefreshIndicator::resizeEvent(QResizeEvent* e) {
    if (e) KvWidget::resizeEvent(e);
    spinner_->move((width() - spinner_->width()) / 2, 16);
}

} // namespace kv
