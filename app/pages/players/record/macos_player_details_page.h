#pragma once
// One player's record: the toolbar (back to PLAYERS, the name, TEAMS, EDIT, more), the fixed
// profile panel and four tabs whose bodies are built on their first visit and kept.

#include "app/design_system/kv_widget.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/player_model.h"
#include "app/models/player_performance.h"
#include "app/models/team_player_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QStackedWidget;

namespace kv {

class KvLabel;
class MacOSPlayerProfilePanel;
class SessionRowMenu;

enum class _DetailTab { overview, load, history, profile };
QString detailTabLabel(_DetailTab tab);

// What the record page is opened with.
struct PlayerRecordInput {
    PlayerModel player;
    std::optional<TeamPlayerModel> teamPlayer = std::nullopt;
    std::optional<QString> teamId = std::nullopt;
    std::optional<std::vector<PlayerTeamMembershipSummary>> memberships = std::nullopt;
};

// The analytics of one tab: the player's performance by its state, the tab's blocks once there
// are sessions, else the no-session messages.
class RecordAnalyticsBlock : public KvWidget {
    Q_OBJECT
public:
    using Builder = std::function<QList<QWidget*>(const QString& playerId, const PlayerPerformance& performance, QWidget* parent)>;
    RecordAnalyticsBlock(ProviderContainer& container, QString playerId, Builder builder, QWidget* parent = nullptr);
    ~RecordAnalyticsBlock() override;
    enum class Shows { loading, error, blocks, noSessions, noSessionsAtLevel };
    Shows shows() const { return shows_; }
    QStringList messages() const { return messages_; }
    QWidget* showAllLevelsButton() const { return showAll_; }

private:
    void refresh();
    ProviderContainer& container_;
    QString playerId_;
    Builder builder_;
    Shows shows_ = Shows::loading;
    std::optional<PlayerPerformance> shownPerformance_;
    QStringList messages_;
    QWidget* content_ = nullptr;
    QWidget* showAll_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

class MacOSPlayerDetailsPage : public KvWidget {
    Q_OBJECT
public:
    // The dialogs the toolbar opens; tests replace them. Each completes when its dialog closes.
    struct Dialogs {
        std::function<QCoro::Task<void>(QPointer<QWidget> context, PlayerRecordInput input, std::optional<QString> teamId,
                                        std::optional<QString> sport)>
            editPlayer;
        std::function<QCoro::Task<void>(QPointer<QWidget> context, QString playerId)> manageTeams;
    };
    MacOSPlayerDetailsPage(ProviderContainer& container, PlayerRecordInput input, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPlayerDetailsPage() override;
    void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

    const PlayerModel& player() const { return input_.player; }
    const PlayerRecordInput& input() const { return input_; }
    _DetailTab selectedTab() const { return selected_; }
    const std::set<_DetailTab>& visitedTabs() const { return visited_; }
    void _selectTab(_DetailTab tab);
    bool _isSectionCollapsed(const QString& key) const;
    void _toggleSection(const QString& key);
    // The team id given, else the membership's; the membership's team sport, else the
    // preferred sport.
    std::optional<QString> pageTeamId() const;
    std::optional<QString> pageSport() const;

    QCoro::Task<void> _onRefresh();
    QCoro::Task<void> _openEditPlayer();
    QCoro::Task<void> _openManageTeams();
    // The more-actions menu: VIEW SESSIONS opens HISTORY, VIEW ANALYTICS the performance page.
    SessionRowMenu* openMoreMenu();

    // The built body of a tab, or null while it has never been visited.
    QWidget* tabBody(_DetailTab tab) const;
    QWidget* tabButton(_DetailTab tab) const;
    QWidget* fullPerformanceLink() const { return fullPerformance_; }
    QString headerName() const;
    MacOSPlayerProfilePanel* profilePanel() const { return panel_; }
    QWidget* teamsButton() const { return teams_; }
    QWidget* editButton() const { return edit_; }
    QWidget* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QWidget* buildTab(_DetailTab tab);
    void rebuildShown();
    void styleTabs();
    void followRoster();
    void showRecord(const PlayerModel& player);

    ProviderContainer& container_;
    PlayerRecordInput input_;
    KvNavigator& navigation_;
    Dialogs dialogs_;
    _DetailTab selected_ = _DetailTab::overview;
    std::set<_DetailTab> visited_{_DetailTab::overview};
    std::map<QString, bool> collapsed_;
    KvLabel* name_;
    QWidget* back_;
    QWidget* teams_;
    QWidget* edit_;
    QWidget* more_;
    QWidget* panelHost_;
    MacOSPlayerProfilePanel* panel_ = nullptr;
    std::map<_DetailTab, QWidget*> tabButtons_;
    QWidget* fullPerformance_ = nullptr;
    QStackedWidget* stack_;
    std::map<_DetailTab, QWidget*> bodies_;
    QPointer<SessionRowMenu> menu_;
    std::vector<ProviderSubscription> watches_;
    bool following_ = false;
};

// The page that loads the player by id and then shows the record page.
class PlayerDetailsPageWrapper : public KvWidget {
    Q_OBJECT
public:
    PlayerDetailsPageWrapper(ProviderContainer& container, QString playerId, std::optional<TeamPlayerModel> teamPlayer,
                             KvNavigator& navigation, QWidget* parent = nullptr);
    ~PlayerDetailsPageWrapper() override;
    enum class Shows { loading, error, notFound, record };
    Shows shows() const { return shows_; }
    QString title() const { return title_; }
    MacOSPlayerDetailsPage* page() const { return page_; }
    QWidget* actionButton() const { return action_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void setContent(QWidget* w);
    ProviderContainer& container_;
    QString playerId_;
    std::optional<TeamPlayerModel> teamPlayer_;
    KvNavigator& navigation_;
    Shows shows_ = Shows::loading;
    QString title_;
    bool retrying_ = false;
    QWidget* content_ = nullptr;
    QWidget* action_ = nullptr;
    MacOSPlayerDetailsPage* page_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
