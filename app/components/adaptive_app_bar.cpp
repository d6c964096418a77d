/*
 * Arranges a page's top bar by hand, without a Qt layout. refresh decides which leading control
 * applies and sets the bar's height, then layoutRow places everything; a resize repeats the
 * placement alone. The bar adopts the widgets given in the options as its children. Its own back
 * button pops the navigator and is shown only when no leading control was supplied and there is
 * something to go back to.
 */
#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_desktop.h"

#include "app/components/brutalist_back_button.h"
#include "app/design_system/kv_navigator.h"

#include <QPainter>

namespace kv {

AdaptiveAppBar::AdaptiveAppBar(Options options, QWidget* parent) : KvWidget(parent), options_(std::move(options)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QWidget* w : {options_.title, options_.leading, options_.bottom})
        if (w) w->setParent(this);
    for (QWidget* a : options_.actions) a->setParent(this);
    auto* back = new BrutalistBackButton(this);
    connect(back, &BrutalistBackButton::tapped, this, [this] {
        if (KvNavigator* n = navigatorFor(this)) n->pop();
    });
    back_ = back;
    back_->hide();
    refresh();
}

int AdaptiveAppBar::preferredHeight() const {
    // The bottom widget counts with the larger of its size hint and its minimum height, so a hint
    // of 40 with a minimum of 48 makes the bar 56 + 48 = 104 high.
    return kToolbarHeight + (options_.bottom ? std::max(options_.bottom->sizeHint().height(), options_.bottom->minimumHeight()) : 0);
}

QSize AdaptiveAppBar::sizeHint() const { return QSize(400, preferredHeight()); }

int AdaptiveAppBar::leadingSlotWidth() const { return leadingShown_ ? 64 : kDefaultLeadingWidth; }

void AdaptiveAppBar::refresh() {
    if (options_.leading) {
        leadingShown_ = options_.leading;
    } else {
        // The navigator is looked up afresh each time and may be absent, in which case no back
        // button appears.
        const KvNavigator* n = navigatorFor(this);
        leadingShown_ = options_.showBackButton && n && n->canPop() ? back_ : nullptr;
    }
    back_->setVisible(leadingShown_ == back_);
    setFixedHeight(preferredHeight());
    layoutRow();
}

void AdaptiveAppBar::layoutRow() {
    const int h = kToolbarHeight;
    int left = 16;
    if (leadingShown_) {
        const QSize s = leadingShown_->sizeHint();
        leadingShown_->setGeometry(0, (h - s.height()) / 2, std::min(64, s.width()), s.height());
        leadingShown_->show();
        left = 64;
    }
    int right = width();
    // Runs backwards from the right edge, so the last action ends up outermost and the list order
    // reads left to right.
    for (int i = int(options_.actions.size()) - 1; i >= 0; --i) {
        QWidget* a = options_.actions[i];
        const QSize s = a->sizeHint();
        right -= s.width();
        a->setGeometry(right, (h - s.height()) / 2, s.width(), s.height());
        a->show();
    }
    if (!options_.actions.isEmpty()) right -= 8;
    if (QWidget* t = options_.title) {
        const QSize s = t->sizeHint();
        const int avail = std::max(0, right - left - 16);
        const int w = std::min(s.width(), avail);
        int x = left;
        // Centred on the whole bar, then pushed aside if it would hit its neighbours. With width
        // 400, left 64 and right 300, a title 220 wide would start at 90 but is held at 80, ending
        // where the actions begin. The inner max keeps the upper bound from falling below left,
        // which std::clamp requires.
        if (options_.centerTitle.value_or(false)) x = std::clamp((width() - w) / 2, left, std::max(left, right - w));
        t->setGeometry(x, (h - s.height()) / 2, w, s.height());
        t->show();
    }
    if (QWidget* b = options_.bottom) {
        b->setGeometry(0, h, width(), preferredHeight() - h);
        b->show();
    }
}

void AdaptiveAppBar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().surface); }

void AdaptiveAppBar::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Whether going back is possible may have changed since construction or the last time the bar
    // was shown.
    refresh();
}

void AdaptiveAppBar::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutRow();
}

} // namespace kv
