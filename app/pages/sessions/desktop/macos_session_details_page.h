#pragma once
// One session: its toolbar, information panel, headline strip and the PLAYERS and TEAM
// ANALYTICS tabs with their sections; a state of its own while loading, after a failure and for
// a session without an id.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QString>
#include <map>

class QStackedWidget;
class QVBoxLayout;

namespace kv {

class AdaptiveRefreshIndicator;
class KvFormSlot;
class KvScrollArea;
class MacOSPlayerListSection;
class MacOSSessionDetailsToolbar;
class MacOSSessionEventsSection;
class MacOSSessionMetricsGrid;
class MacOSSessionStructureSection;
class MacOSTeamAnalyticsSection;
class SessionModel;
class SessionSectionStandIn;

class MacOSSessionDetailsPage : public KvWidget {
    Q_OBJECT
public:
    // The fixed accent of this page, in both themes.
    static constexpr quint32 kAccent = 0xFFFF4A3D;
    // From this window width on the information panel stands at the side.
    static constexpr int kSidePanelWidth = 900;

    enum class View { loading, error, notFound, content };

    MacOSSessionDetailsPage(ProviderContainer& container, QString sessionId, KvNavigator& navigation,
                            QWidget* parent = nullptr);
    ~MacOSSessionDetailsPage() override;

    QString sessionId() const { return sessionId_; }
    View view() const { return view_; }

    // 0: PLAYERS, 1: TEAM ANALYTICS.
    int currentTab() const;
    void setCurrentTab(int index);

    // Section keys: "structure", "metrics", "players", "analytics", "events".
    bool isSectionCollapsed(const QString& key) const;
    void toggleSection(const QString& key);

    // Pushes the player's analytics of this session; an empty id does nothing.
    void openPlayerAnalytics(const QString& playerId);
    // Reloads the session list and this session's context, rows and pod data.
    void refresh();

    bool showsSidePanel() const;
    MacOSPlayerListSection* playerList() const { return playerList_; }
    MacOSSessionDetailsToolbar* toolbar() const { return toolbar_; }
    MacOSSessionStructureSection* structureSection() const { return structure_; }
    MacOSSessionEventsSection* eventsSection() const { return events_; }
    MacOSTeamAnalyticsSection* teamAnalytics() const { return analytics_; }
    // The stand-in of a section not built yet, by key; null when not shown (none is left).
    SessionSectionStandIn* standIn(const QString& key) const;
    // What the session-data area shows: "loading", "error" or "rows".
    QString dataAreaState() const { return dataState_; }
    AdaptiveRefreshIndicator* refreshIndicator(int tab) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void onContextChanged();
    void onDataChanged();
    void showState(View view);
    void buildContent();
    void fillSession(const SessionModel& session);
    void applyCollapsed();
    void updateSidePanel();
    QWidget* stateTopBar(bool withTitlePlaceholder);
    QWidget* scrollingTab(AdaptiveRefreshIndicator*& indicator, QVBoxLayout*& column);

    ProviderContainer& container_;
    QString sessionId_;
    KvNavigator& navigation_;
    View view_ = View::loading;
    bool viewShown_ = false;
    std::map<QString, bool> collapsed_;
    QString dataState_;

    QVBoxLayout* root_ = nullptr;
    QWidget* stateWidget_ = nullptr; // loading, error or not-found body
    QWidget* content_ = nullptr;
    KvFormSlot* toolbarSlot_ = nullptr;
    MacOSSessionDetailsToolbar* toolbar_ = nullptr;
    QWidget* panel_ = nullptr;
    KvFormSlot* infoSlot_ = nullptr;
    KvFormSlot* heroSlot_ = nullptr;
    QWidget* tabBar_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    KvFormSlot* structureSlot_ = nullptr;
    KvFormSlot* dataSlot_ = nullptr;
    MacOSSessionMetricsGrid* metricsGrid_ = nullptr;
    AdaptiveRefreshIndicator* playersRefresh_ = nullptr;
    AdaptiveRefreshIndicator* analyticsRefresh_ = nullptr;
    MacOSPlayerListSection* playerList_ = nullptr;
    MacOSTeamAnalyticsSection* analytics_ = nullptr;
    MacOSSessionStructureSection* structure_ = nullptr;
    MacOSSessionEventsSection* events_ = nullptr;
    std::map<QString, SessionSectionStandIn*> slotStandIns_;

    ProviderSubscription contextWatch_;
    ProviderSubscription dataWatch_;
};

} // namespace kv
