#pragma once

#include "app/components/kv_button.h"
#include "app/design_system/kv_widget.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/merged_player.h"
#include "app/pages/sessions/desktop/components/player_list_item.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvLabel;
class KvTileButton;
class KvSearchInput;
class PlayerListItem;
class PlayerListModel;
class PlayerListView;
class PlayerListMenu;
class PlayerListSync;

enum class LineupFilter { all, starters, subs };
QString toString(LineupFilter f); // "_LineupFilter.all"

// One segment of the lineup chips (object name "segment:<label>"): accent fill when chosen.
KvButton* playerFilterSegment(const QString& label, QWidget* parent = nullptr);

// The players of one session on its details page: lineup filter, search, sort, a row per player
// with its pod sync and actions.
class MacOSPlayerListSection : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerListSection(ProviderContainer& container, QString sessionId, bool isCollapsed, QWidget* parent = nullptr);
    ~MacOSPlayerListSection() override;

    QString sessionId() const { return sessionId_; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return isCollapsed_; }

    // The session's players joined with their full-session rows and pod assignments, sorted.
    static std::vector<MergedPlayer> mergePlayers(const std::vector<SessionPlayerModel>& sessionPlayers,
                                                  const std::vector<SessionDataModel>& sessionDataRows, const QString& sortBy,
                                                  const std::vector<PlayerPodAssignmentModel>& podAssignments);
    // The players that pass the lineup filter and the search.
    static std::vector<MergedPlayer> filterPlayers(const std::vector<MergedPlayer>& players, const QString& query, LineupFilter lineup);
    // "Name", "Distance", "Speed", "Load"; "Sort" for any other key.
    static QString sortLabel(const QString& sortBy);

    QString searchQuery() const { return searchQuery_; }
    QString sortBy() const { return sortBy_; }
    LineupFilter lineupFilter() const { return lineupFilter_; }
    void setSearchQuery(const QString& query);
    void setSortBy(const QString& sortBy);
    void setLineupFilter(LineupFilter filter);

    SessionSectionHeader* toggle() const { return toggle_; }
    QList<KvButton*> segments() const { return segments_; }
    KvSearchInput* searchField() const { return search_; }
    KvTileButton* sortButton() const { return sortButton_; }
    PlayerListMenu* openSortMenu();
    // The rows shown (none unless the list is), and one of them by the player's name.
    QList<PlayerListItem> rows() const;
    std::optional<PlayerListItem> rowOf(const QString& displayName) const;
    // The list's view while rows are shown, and its model.
    PlayerListView* listView() const;
    PlayerListModel* playerModel() const { return model_; }
    // The row of the player in the view's viewport; empty when not shown.
    QRect rowRect(const QString& displayName) const;
    PlayerListSync* sync() const { return sync_; }

    // The row actions; each checks that the section is still there after every wait.
    QCoro::Task<void> handleSetLineup(MergedPlayer player, std::optional<bool> isStarter);
    QCoro::Task<void> handleSetPosition(MergedPlayer player, SessionModel session);
    QCoro::Task<void> handleReassignPod(MergedPlayer player);
    QCoro::Task<void> confirmRemovePlayer(MergedPlayer player);
    QCoro::Task<void> confirmClearData(MergedPlayer player);

signals:
    // A row was tapped, or a first sync finished: the player's analytics open.
    void playerOpened(const QString& playerId);
    // The header was tapped; the host flips the collapsed flag.
    void collapseToggled();

private:
    void rebuild();
    void scheduleRebuild();
    QWidget* buildLoadingState(bool hasError);
    QWidget* buildControls();
    QWidget* showPlayerList(const std::vector<MergedPlayer>& players, const SessionModel& session);
    std::vector<PlayerListItemInput> rowInputs(const std::vector<MergedPlayer>& players, const SessionModel& session) const;
    QWidget* buildEmptyState();
    void wireView(PlayerListView* view);
    // The sync bookkeeping changed: the rows of the players whose state moved change alone.
    void applySyncState();
    QCoro::Task<bool> confirm(QString title, QString text, QString action, QString name);

    ProviderContainer& container_;
    QString sessionId_;
    bool isCollapsed_ = false;

    QString searchQuery_;
    QString sortBy_ = QStringLiteral("name");
    LineupFilter lineupFilter_ = LineupFilter::all;

    PlayerListSync* sync_ = nullptr;
    std::vector<ProviderSubscription> watches_;
    SessionSectionHeader* toggle_ = nullptr;
    QList<KvButton*> segments_;
    QWidget* controls_ = nullptr;
    KvSearchInput* search_ = nullptr;
    KvTileButton* sortButton_ = nullptr;
    QVBoxLayout* bodyColumn_ = nullptr;
    QWidget* bodyState_ = nullptr;
    QPointer<QWidget> listPanel_; // the bordered panel holding the view, while rows are shown
    PlayerListView* view_ = nullptr;
    PlayerListModel* model_ = nullptr;
    QPointer<PlayerListMenu> sortMenu_;
    bool rebuildPending_ = false;
};

} // namespace kv
