#pragma once
// One team's page: the toolbar (TEAMS crumb, EDIT), the banner (code tile, facts, name, the
// player and session counts), the tab bar (Players, Sessions, Analytics) and the selected tab's
// body, built when its tab is selected and dropped when another is.

#include "app/design_system/kv_tap_widget.h"
#include "app/models/team_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

class QStackedWidget;
class QVariantAnimation;

namespace kv {

class KvBackLink;
class KvButton;
class MacOSTeamAnalyticsPanel;
class MacOSTeamPlayersTable;
class MacOSTeamSessionsTable;

class MacOSTeamDetailsToolbar : public KvWidget {
    Q_OBJECT
public:
    // EDIT is shown only for a team that is not generic.
    MacOSTeamDetailsToolbar(const TeamModel& team, QWidget* parent = nullptr);
    KvBackLink* crumb() const { return crumb_; }
    KvButton* editButton() const { return edit_; }

signals:
    void backRequested();
    void editRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvBackLink* crumb_;
    KvButton* edit_ = nullptr;
};

class MacOSTeamHeroBanner : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSTeamHeroBanner(TeamModel team, QWidget* parent = nullptr);
    void setTeam(TeamModel team);
    QString codeText() const;
    QString factsText() const;
    QString titleText() const;
    // The tiles' figures: the count, else "—".
    QString playersText() const;
    QString sessionsText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(320, sizeHint().height()); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    TeamModel team_;
};

class MacOSTeamTabBar : public KvTapWidget {
    Q_OBJECT
public:
    struct Tab {
        QString label;
        std::optional<int64_t> count;
    };
    MacOSTeamTabBar(std::vector<Tab> tabs, int selected, QWidget* parent = nullptr);
    void setTabs(std::vector<Tab> tabs);
    void setSelected(int index);
    int selected() const { return selected_; }
    // "PLAYERS 8", "SESSIONS 0", "ANALYTICS".
    QStringList tabTexts() const;
    QRect tabRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A tab was clicked, or the arrow keys moved to it.
    void tabRequested(int index);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    // The tab under pos.
    int partAt(const QPoint& pos) const override;

private:
    std::vector<Tab> tabs_;
    int selected_;
    int hovered_ = -1;
    QVariantAnimation* slide_;
};

class MacOSTeamDetailsPage : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, notFound, team };
    enum Tab { playersTab = 0, sessionsTab = 1, analyticsTab = 2 };
    MacOSTeamDetailsPage(ProviderContainer& container, QString teamId, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSTeamDetailsPage() override;

    QString teamId() const { return teamId_; }
    Shown shown() const { return shown_; }
    int selectedTab() const { return tab_; }
    void selectTab(int index);
    // The body's section card counts ("Players" and "Sessions": the count, 0 when missing).
    static int64_t cardCount(const std::optional<int64_t>& count) { return count.value_or(0); }
    // Players and Sessions with their counts (0 when missing), then Analytics.
    static std::vector<MacOSTeamTabBar::Tab> tabsFor(const TeamModel& team);

    MacOSTeamDetailsToolbar* toolbar() const { return toolbar_; }
    MacOSTeamHeroBanner* banner() const { return banner_; }
    MacOSTeamTabBar* tabBar() const { return tabs_; }
    MacOSTeamPlayersTable* playersTable() const { return players_; }
    MacOSTeamSessionsTable* sessionsTable() const { return sessions_; }
    MacOSTeamAnalyticsPanel* analyticsPanel() const { return analytics_; }
    QWidget* tabBody() const { return body_; }
    QWidget* stateView() const;

    void retry();
    void openEdit();
    void openNewSession();
    // ADD PLAYER: pushes the add-player page; the team reloads when this page shows again.
    void openAddPlayer();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void showState();
    void buildTeamView();
    void buildBody();

    ProviderContainer& container_;
    QString teamId_;
    KvNavigator& navigation_;
    Shown shown_ = Shown::loading;
    int tab_ = playersTab;
    bool reloadOnShow_ = false;
    TeamModel team_;
    QStackedWidget* stack_;
    QWidget* loading_;
    QWidget* error_;
    QWidget* notFound_;
    QWidget* teamView_ = nullptr;
    MacOSTeamDetailsToolbar* stateBar_;
    MacOSTeamDetailsToolbar* toolbar_ = nullptr;
    MacOSTeamHeroBanner* banner_ = nullptr;
    MacOSTeamTabBar* tabs_ = nullptr;
    QWidget* bodyHost_ = nullptr;
    QWidget* body_ = nullptr;
    MacOSTeamPlayersTable* players_ = nullptr;
    MacOSTeamSessionsTable* sessions_ = nullptr;
    MacOSTeamAnalyticsPanel* analytics_ = nullptr;
    ProviderSubscription watch_;
};

} // namespace kv
