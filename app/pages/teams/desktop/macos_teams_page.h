#pragma once
// The coach's teams on the desktop: the toolbar, the counters and search, the sport chips and
// sort chip, and the table of the teams that pass the filter and search, sorted by the sort key;
// row menus, the delete confirmation and the create dialog.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <vector>

class QStackedWidget;

namespace kv {

class MacOSTeamsCountersRow;
class MacOSTeamsSportFilter;
class MacOSTeamsTable;
class MacOSTeamsToolbar;
class SessionRowMenu;

// The teams whose sport (as stored, ignoring case) is the filter ("all" passes all) and whose
// name, sport, level, age group or location contains the search (ignoring case, untrimmed).
std::vector<TeamModel> filterTeams(const std::vector<TeamModel>& teams, const QString& sportFilter, const QString& search);
// A sorted copy by "name", "players", "sessions", "newest" or "sport"; another key keeps the order.
std::vector<TeamModel> sortTeams(std::vector<TeamModel> teams, const QString& key);

class MacOSTeamsPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, table };

    MacOSTeamsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSTeamsPage() override;

    Content content() const { return content_; }
    const std::vector<TeamModel>& shownTeams() const { return shown_; }
    QString searchText() const { return search_; }
    void setSearchText(const QString& text);
    // The empty view's title, "" while another content shows.
    QString emptyTitle() const { return emptyTitle_; }

    MacOSTeamsToolbar* toolbar() const { return toolbar_; }
    MacOSTeamsCountersRow* counters() const { return counters_; }
    MacOSTeamsSportFilter* sportFilter() const { return filter_; }
    MacOSTeamsTable* table() const { return table_; }
    QWidget* body() const;

    void openCreateTeam();
    void openTeam(const TeamModel& team);
    SessionRowMenu* openContextMenu(const TeamModel& team, QPoint globalPosition);
    SessionRowMenu* openMenu() const;
    QCoro::Task<void> confirmDelete(QString teamId);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void runMenuChoice(const QString& value, const TeamModel& team);

    ProviderContainer& container_;
    KvNavigator& navigation_;
    QString search_;
    Content content_ = Content::loading;
    std::vector<TeamModel> shown_;
    QString emptyTitle_;
    QString emptyFilter_;
    MacOSTeamsToolbar* toolbar_;
    MacOSTeamsCountersRow* counters_;
    MacOSTeamsSportFilter* filter_;
    QStackedWidget* body_;
    QWidget* loading_;
    QWidget* error_;
    QWidget* emptyHost_;
    QWidget* empty_ = nullptr;
    QWidget* tableHost_;
    MacOSTeamsTable* table_;
    QPointer<SessionRowMenu> menu_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
