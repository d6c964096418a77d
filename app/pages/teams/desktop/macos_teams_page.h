#pragma once
// The coach's teams on the desktop: the toolbar, the counters and search, the sport chips and
// sort chip, and the table of the teams that pass the filter and search, sorted by the sort key;
// row menus, the delete confirmation and the create dialog.

#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/coach_list_page.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <vector>

namespace kv {

class MacOSTeamsCountersRow;
class MacOSTeamsSportFilter;
class MacOSTeamsTable;
class MacOSTeamsToolbar;

// The teams whose sport (as stored, ignoring case) is the filter ("all" passes all) and whose
// name, sport, level, age group or location contains the search (ignoring case, untrimmed).
std::vector<TeamModel> filterTeams(const std::vector<TeamModel>& teams, const QString& sportFilter, const QString& search);
// A sorted copy by "name", "players", "sessions", "newest" or "sport"; another key keeps the order.
std::vector<TeamModel> sortTeams(std::vector<TeamModel> teams, const QString& key);

class MacOSTeamsPage : public CoachListPage {
    Q_OBJECT
public:
    MacOSTeamsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSTeamsPage() override;

    const std::vector<TeamModel>& shownTeams() const { return shown_; }
    void setSearchText(const QString& text);

    MacOSTeamsToolbar* toolbar() const { return toolbar_; }
    MacOSTeamsCountersRow* counters() const { return counters_; }
    MacOSTeamsSportFilter* sportFilter() const { return filter_; }
    MacOSTeamsTable* table() const { return table_; }

    void openCreateTeam();
    void openTeam(const TeamModel& team);
    SessionRowMenu* openContextMenu(const TeamModel& team, QPoint globalPosition);
    QCoro::Task<void> confirmDelete(QString teamId);

private:
    void rebuild();
    void runMenuChoice(const QString& value, const TeamModel& team);

    std::vector<TeamModel> shown_;
    QString emptyFilter_;
    MacOSTeamsToolbar* toolbar_;
    MacOSTeamsCountersRow* counters_;
    MacOSTeamsSportFilter* filter_;
    MacOSTeamsTable* table_;
};

} // namespace kv
