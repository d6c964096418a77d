#pragma once
// The coach's landing page: the main column (header, counters, calendar, the week's sessions,
// today's insights) beside a side panel of the recent sessions from 1,200 pixels; narrower, one
// column with the recent sessions last.

#include "app/design_system/kv_widget.h"
#include "app/pages/home/session_cards.h"
#include "platform/state/provider.h"

class QScrollArea;

namespace kv {

class AttentionCollapsedCard;
class CalendarStrip;
class DashboardHeader;

class MacOSDashboard : public KvWidget {
    Q_OBJECT
public:
    MacOSDashboard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);

    bool wide() const { return wide_; }
    DashboardHeader* header() const { return header_; }
    QuickActionCards* quickActions() const { return quick_; }
    CalendarStrip* calendar() const { return calendar_; }
    SessionListCard* sessionList() const { return sessions_; }
    AttentionCollapsedCard* attention() const { return attention_; }
    RecentSessionsCard* recentSessions() const { return recent_; }
    // The main column's scroll area.
    QScrollArea* mainScroll() const { return mainScroll_; }

signals:
    // NEW SESSION or an empty card's PLAN A SESSION.
    void planSessionRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange(bool wide);
    DashboardHeader* header_;
    QuickActionCards* quick_;
    CalendarStrip* calendar_;
    SessionListCard* sessions_;
    AttentionCollapsedCard* attention_;
    RecentSessionsCard* recent_;
    QWidget* mainContent_;
    QScrollArea* mainScroll_;
    QWidget* side_;
    QScrollArea* sideScroll_;
    QWidget* sideContent_;
    bool wide_ = true;
};

} // namespace kv
