/*
 * Builds the dashboard's children once, in the constructor; afterwards just the recent-sessions
 * card moves, between two scrolled columns. resizeEvent() calls arrange() when the width crosses
 * 1,200 pixels. arrange() relies on both content widgets having a QVBoxLayout and on the main
 * column ending in a stretch. The planning signals of the header and the two session cards leave
 * as one signal, so the owner connects once.
 */
#include "app/pages/home/desktop/macos_dashboard.h"

#include "app/design_system/kv_scroll_area.h"
#include "app/pages/home/attention_cards.h"
#include "app/pages/home/calendar_strip.h"
#include "app/pages/home/dashboard_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {
class DashboardSidePanel : public KvWidget {
public:
    using KvWidget::KvWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.fillRect(QRect(0, 0, 1, height()), tokens().line);
    }
};
} // namespace

MacOSDashboard::MacOSDashboard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSDashboard"));
    mainContent_ = new QWidget();
    auto* column = new QVBoxLayout(mainContent_);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(16);
    header_ = new DashboardHeader(container, navigation, mainContent_);
    quick_ = new QuickActionCards(container, navigation, mainContent_);
    calendar_ = new CalendarStrip(container, mainContent_);
    sessions_ = new SessionListCard(container, navigation, mainContent_);
    attention_ = new AttentionCollapsedCard(container, navigation, mainContent_);
    recent_ = new RecentSessionsCard(container, navigation, mainContent_);
    connect(header_, &DashboardHeader::planSessionRequested, this, &MacOSDashboard::planSessionRequested);
    connect(sessions_, &SessionListCard::planSessionRequested, this, &MacOSDashboard::planSessionRequested);
    connect(recent_, &RecentSessionsCard::planSessionRequested, this, &MacOSDashboard::planSessionRequested);
    for (QWidget* w : std::initializer_list<QWidget*>{header_, quick_, calendar_, sessions_, attention_}) column->addWidget(w);
    column->addStretch(1);
    mainScroll_ = new KvScrollArea(mainContent_, Qt::Vertical, this);
    mainScroll_->setObjectName(QStringLiteral("homeMainScroll"));

    side_ = new DashboardSidePanel(this);
    side_->setFixedWidth(400);
    auto* sideLayout = new QVBoxLayout(side_);
    // The panel paints its dividing line at x = 0; without this one pixel margin the scroll area
    // would cover it.
    sideLayout->setContentsMargins(1, 0, 0, 0);
    sideContent_ = new QWidget();
    auto* sideColumn = new QVBoxLayout(sideContent_);
    sideColumn->setContentsMargins(20, 24, 20, 24);
    sideColumn->addStretch(1);
    sideScroll_ = new KvScrollArea(sideContent_, Qt::Vertical, side_);
    sideLayout->addWidget(sideScroll_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(mainScroll_, 1);
    row->addWidget(side_);
    // recent_ is in neither layout until this call places it. A window that turns out narrower is
    // put right by resizeEvent().
    arrange(true);

    // Tab runs down the main column, then the side panel.
    setTabOrder(header_->newSessionButton(), header_->bell());
}

void MacOSDashboard::arrange(bool wide) {
    wide_ = wide;
    auto* column = static_cast<QVBoxLayout*>(mainContent_->layout());
    auto* sideColumn = static_cast<QVBoxLayout*>(sideContent_->layout());
    // The card is in one of the two layouts at most; removeWidget() does nothing on the other.
    column->removeWidget(recent_);
    sideColumn->removeWidget(recent_);
    if (wide) {
        recent_->setParent(sideContent_);
        sideColumn->insertWidget(0, recent_);
    } else {
        recent_->setParent(mainContent_);
        // With the card taken out the column holds five cards and the stretch, six items, so it
        // goes in at index 5.
        column->insertWidget(column->count() - 1, recent_); // before the stretch
    }
    // setParent() hides a widget that changes parent, so the card would stay invisible without
    // this.
    recent_->show();
    side_->setVisible(wide);
}

void MacOSDashboard::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    const bool wide = width() >= 1200;
    if (wide != wide_) arrange(wide);
}

void MacOSDashboard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
