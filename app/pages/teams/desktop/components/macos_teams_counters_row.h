#pragma once
// The counters above the team table: ALL TEAMS with the count and the player line of the teams
// shown, and the search box.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"

#include <QString>
#include <functional>
#include <vector>

namespace kv {

class KvLabel;
class KvSearchInput;

// The summed player counts (none counts as 0).
int64_t teamsPlayerTotal(const std::vector<TeamModel>& teams);
// "ACROSS 1 PLAYER", else "ACROSS n PLAYERS".
QString teamsPlayerLine(int64_t total);

class MacOSTeamsCountersRow : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSTeamsCountersRow(const QString& search, QWidget* parent = nullptr);
    void setTeams(const std::vector<TeamModel>& shown);
    void setSearch(const QString& search);
    QString countText() const;
    QString playerLineText() const;
    KvSearchInput* search() const { return search_; }

signals:
    // The search text changed.
    void searchChanged(const QString& text);

private:
    KvLabel* count_;
    KvLabel* players_;
    KvSearchInput* search_;
};

} // namespace kv
